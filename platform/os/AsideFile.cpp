#include "platform/os/AsideFile.h"

#include "platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString SystemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

constexpr char kSufixo[] = ".part";
constexpr int kSufixoTamanho = 5;
constexpr int kAleatorio = 6; // the XXXXXX of the template

bool MesmoArquivo(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Writes through the reserved descriptor, in blocks; the first failure is kept and every
// later write refused, so the reason shown is the one that stopped the file.
class TAsideFile::TDevice : public QIODevice
{
public:
    explicit TDevice(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    ~TDevice() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Handle() const { return fd_; }
    int Error() const { return erro_; }

    bool Flush()
    {
        qsizetype feito = 0;
        while (erro_ == 0 && feito < bloco_.size()) {
            const ssize_t n = ::write(fd_, bloco_.constData() + feito, size_t(bloco_.size() - feito));
            if (n < 0) {
                if (errno != EINTR)
                    Falhou(errno);
            } else {
                feito += n;
            }
        }
        bloco_.clear();
        return erro_ == 0;
    }
    bool Sync()
    {
        if (!Flush())
            return false;
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
            Falhou(errno);
        return erro_ == 0;
    }
    bool Close()
    {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR && erro_ == 0)
            Falhou(errno);
        QIODevice::close();
        return erro_ == 0;
    }
    void Falhou(int err)
    {
        if (erro_ == 0) {
            erro_ = err;
            setErrorString(SystemError(err));
        }
    }

    bool seek(qint64 pos) override
    {
        if (!Flush() || ::lseek(fd_, off_t(pos), SEEK_SET) < 0) {
            Falhou(erro_ ? erro_ : errno);
            return false;
        }
        return QIODevice::seek(pos);
    }
    qint64 size() const override { return qMax(tamanho_, pos()); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (erro_ != 0 || fd_ < 0)
            return -1;
        bloco_.append(data, qsizetype(len));
        if (bloco_.size() >= kBloco && !Flush())
            return -1;
        tamanho_ = qMax(tamanho_, pos() + len);
        return len;
    }

private:
    static constexpr qsizetype kBloco = 64 * 1024;
    int fd_ = -1;
    int erro_ = 0;
    qint64 tamanho_ = 0;
    QByteArray bloco_;
};

void RemoveStaleAsideFiles(const QString& target)
{
    const QFileInfo alvo(target);
    const QString prefixo = alvo.fileName() + u'.';
    const QDir pasta = alvo.absoluteDir();
    const QStringList nomes = pasta.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& nome : nomes) {
        if (nome.size() != prefixo.size() + kAleatorio + kSufixoTamanho || !nome.startsWith(prefixo) ||
            !nome.endsWith(QLatin1String(kSufixo)))
            continue;
        const QByteArray caminho = QFile::encodeName(pasta.filePath(nome));
        const int fd = ::open(caminho.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat aberto {}, agora {};
        // A writer that lives holds its lock; a file of someone else's is not ours to remove.
        if (::fstat(fd, &aberto) == 0 && S_ISREG(aberto.st_mode) && aberto.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(caminho.constData(), &agora) == 0 &&
            MesmoArquivo(aberto, agora))
            ::unlink(caminho.constData());
        ::close(fd);
    }
}

TAsideFile::TAsideFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath()), shown_(target)
{
    RemoveStaleAsideFiles(target_);
    int fd = -1;
    for (int tentativa = 0; fd < 0 && tentativa < 3; ++tentativa) {
        QByteArray modelo = QFile::encodeName(target_) + '.' + QByteArray(kAleatorio, 'X') + kSufixo;
        // mkostemps creates with O_EXCL: a link planted under the temporary name fails it.
        fd = ::mkostemps(modelo.data(), kSufixoTamanho, O_CLOEXEC);
        if (fd < 0)
            throw Exception(QStringLiteral("Erro ao criar o arquivo \"%1\": %2").arg(target, SystemError(errno)));
        struct stat aberto {}, agora {};
        // Locked before another writer's clean-up could take it for a leftover; if one
        // did in between, the name is made again.
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &aberto) != 0 || ::lstat(modelo.constData(), &agora) != 0 ||
            !MesmoArquivo(aberto, agora)) {
            ::close(fd);
            fd = -1;
            continue;
        }
        temp_ = QFile::decodeName(modelo);
    }
    if (fd < 0)
        throw Exception(QStringLiteral("Erro ao criar o arquivo \"%1\".").arg(target));
    device_ = std::make_unique<TDevice>(fd);
}

TAsideFile::~TAsideFile()
{
    if (!done_) {
        // Removed while still locked: nobody else takes the name for a leftover meanwhile.
        ::unlink(QFile::encodeName(temp_).constData());
    }
}

QIODevice& TAsideFile::File()
{
    return *device_;
}

QString TAsideFile::Error() const
{
    return device_->Error() ? SystemError(device_->Error()) : QString();
}

QString TAsideFile::TemporaryName() const
{
    return temp_;
}

void TAsideFile::Commit()
{
    auto falha = [&](int err) {
        throw Exception(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(shown_, SystemError(err)));
    };
    if (!device_->Sync())
        falha(device_->Error());
    // The reserved file is private to its owner; the result gets what a new file gets, or
    // keeps the mode of the regular file it replaces (never that of a link's target).
    struct stat st {};
    const QByteArray target = QFile::encodeName(target_);
    mode_t modo;
    if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A file marked read-only is not replaced behind its owner's back.
        if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            throw Exception(QStringLiteral("O arquivo \"%1\" é somente leitura.").arg(shown_));
        modo = st.st_mode & 07777;
        // Only root can give the file back to another owner; otherwise it becomes ours.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            [[maybe_unused]] const int r = ::fchown(device_->Handle(), st.st_uid, st.st_gid);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        modo = 0666 & ~mask;
    }
    if (::fchmod(device_->Handle(), modo) != 0)
        falha(errno);
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(temp_).constData(), target.constData()) != 0)
        falha(errno);
    done_ = true;
    device_->Close(); // synced already: nothing it could report is lost
}
