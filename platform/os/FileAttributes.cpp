// Resetting a file's attributes: making it writable by its owner.
#include "platform/os/FileAttributes.h"

#include <QFile>

#include <sys/stat.h>

bool ClearFileAttributes(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || stat(native.constData(), &st) != 0)
        return false;
    if (st.st_mode & S_IWUSR)
        return true;
    return chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
}
