#pragma once
// Runs a piece of work in a child process where writing files fails as on a full disk.
#include "tests/support/AddressSpaceLimit.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

enum class TFullDisk {
    FileSizeLimit, // RLIMIT_FSIZE, SIGXFSZ ignored: a write past it fails with EFBIG, on any file
    Tmpfs          // the folder a 4 MB tmpfs of a private mount namespace, filled: ENOSPC
};

inline const char* FullDiskName(TFullDisk kind)
{
    return kind == TFullDisk::Tmpfs ? "tmpfs" : "file size limit";
}

// The system's words for the failure each kind gives.
inline QString FullDiskReason(TFullDisk kind)
{
    return QString::fromLocal8Bit(std::strerror(kind == TFullDisk::Tmpfs ? ENOSPC : EFBIG));
}

// prepare runs in the child before the disk is full (the old files go there), work after.
// Tmpfs needs root and a kernel that lets it mount in a new namespace: the outcome is
// Skipped where it cannot. The mount lives only as long as the child, so what work finds
// on the disk comes back in its result.
inline TLimitedRun RunOnFullDisk(TFullDisk kind, const QString& folder, qint64 limitBytes,
                                 const std::function<void()>& prepare, const std::function<QByteArray()>& work)
{
    const QByteArray pasta = QFile::encodeName(folder);
    return RunInChild(
        [=] {
            if (kind == TFullDisk::FileSizeLimit) {
                prepare();
                ::signal(SIGXFSZ, SIG_IGN);
                rlimit lim{};
                ::getrlimit(RLIMIT_FSIZE, &lim);
                lim.rlim_cur = static_cast<rlim_t>(limitBytes);
                return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
            }
            if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", pasta.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0)
                return false;
            prepare();
            // Every block taken: the next write anywhere on it fails.
            QFile enche(QDir(folder).filePath(QStringLiteral(".enche")));
            if (!enche.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return false;
            const QByteArray bloco(64 * 1024, 'x');
            for (int i = 0; i < 4096 && enche.write(bloco) > 0; ++i) {
            }
            for (int i = 0; i < 65536 && enche.write(bloco.constData(), 1) == 1; ++i) {
            }
            return true;
        },
        work);
}

} // namespace testsupport
