#include "platform/os/AsideFile.h"

#include "platform/rtl/Exception.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TAsideFile::TAsideFile(const QString& target)
    : target_(QFileInfo(target).absoluteFilePath()),
      temp_(std::make_unique<QTemporaryFile>(target_ + QStringLiteral(".XXXXXX.part")))
{
    // Made with O_EXCL: a link planted under the temporary name fails the creation.
    temp_->setAutoRemove(false);
    if (!temp_->open())
        throw Exception(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(target, temp_->errorString()));
}

TAsideFile::~TAsideFile()
{
    if (!done_) {
        const QString nome = temp_->fileName();
        temp_->close();
        QFile::remove(nome);
    }
}

QFile& TAsideFile::File()
{
    return *temp_;
}

void TAsideFile::Commit()
{
    const QString nome = temp_->fileName();
    if (!temp_->flush())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(target_, temp_->errorString()));
    // The reserved file is private to its owner; the result gets what a new file gets, or
    // keeps the mode of the regular file it replaces (never that of a link's target).
    struct stat st {};
    const QByteArray target = QFile::encodeName(target_);
    mode_t modo;
    if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A file marked read-only is not replaced behind its owner's back.
        if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            throw Exception(QStringLiteral("O arquivo \"%1\" é somente leitura.").arg(target_));
        modo = st.st_mode & 07777;
        // Only root can give the file back to another owner; otherwise it becomes ours.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            [[maybe_unused]] const int r = ::fchown(temp_->handle(), st.st_uid, st.st_gid);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        modo = 0666 & ~mask;
    }
    ::fchmod(temp_->handle(), modo);
    temp_->close();
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(nome).constData(), target.constData()) != 0)
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(target_));
    done_ = true;
}
