#include "platform/ui/export/AsideFile.h"

#include "platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>

TAsideFile::TAsideFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath())
{
    // A unique name reserved now; the writer truncates and fills it.
    QTemporaryFile reserve(target_ + QStringLiteral(".XXXXXX.part"));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw Exception(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(target, reserve.errorString()));
    temp_ = reserve.fileName();
}

TAsideFile::~TAsideFile()
{
    if (!done_)
        QFile::remove(temp_);
}

void TAsideFile::Commit()
{
    // The reserved file is private to its owner; the export gets what a new file gets, or
    // keeps the mode of the file it replaces.
    struct stat st {};
    const QByteArray target = QFile::encodeName(target_);
    if (::stat(target.constData(), &st) == 0) {
        ::chmod(QFile::encodeName(temp_).constData(), st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(QFile::encodeName(temp_).constData(), 0666 & ~mask);
    }
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(temp_).constData(), target.constData()) != 0)
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(target_));
    done_ = true;
}
