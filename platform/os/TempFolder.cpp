// Creating and checking the private temporary folder: a link or a foreign owner is refused.
#include "platform/os/TempFolder.h"

#include "platform/os/OSError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the error as an argument, so that callers can save errno before close() or another call
// overwrites it.
QString SystemError(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

} // namespace

QString PrivateTempFolder()
{
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStringLiteral("/tmp");
    // Drops trailing slashes but keeps a lone "/". "/var/tmp//" becomes "/var/tmp"; "/" is
    // replaced by an empty prefix below, which gives "/zeq-1000" and not "//zeq-1000" for uid
    // 1000.
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    const uid_t uid = geteuid();
    const QString folder = (base == QLatin1String("/") ? QString() : base) + QStringLiteral("/zeq-%1").arg(uid);
    const QByteArray native = QFile::encodeName(folder);

    // EEXIST is no failure: the entry may be the folder of an earlier run or something else, and
    // the checks below decide which.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw EOSError(QStringLiteral("Cannot create temporary folder \"%1\": %2").arg(folder, SystemError(errno)));

    // Checked through a descriptor opened without following links, so the folder checked
    // is the folder used.
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_DIRECTORY and O_NOFOLLOW, a link or a plain file at this path fails with one of the
    // two codes tested here.
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR)
            throw EOSError(QStringLiteral("Temporary folder \"%1\" is not a folder of its own (a link or a file): refused")
                               .arg(folder));
        throw EOSError(QStringLiteral("Cannot open temporary folder \"%1\": %2").arg(folder, SystemError(err)));
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        throw EOSError(QStringLiteral("Cannot check temporary folder \"%1\": %2").arg(folder, SystemError(err)));
    }
    // Ownership is tested before the mode, because a root process could change the mode of another
    // user's folder successfully.
    if (st.st_uid != uid) {
        close(fd);
        throw EOSError(QStringLiteral("Temporary folder \"%1\" belongs to another user: refused").arg(folder));
    }
    // The mask includes the setuid, setgid and sticky bits, so a mode of 01700 is also reset to
    // 0700.
    if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
        const int err = errno;
        close(fd);
        throw EOSError(QStringLiteral("Cannot make temporary folder \"%1\" private: %2").arg(folder, SystemError(err)));
    }
    close(fd);
    return folder + u'/';
}
