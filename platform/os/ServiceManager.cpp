// systemd unit files and systemctl calls; values that systemd would misread are refused.
#include "platform/os/ServiceManager.h"

#include "platform/os/OSError.h"
#include "platform/os/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Installs and removes systemd services: it prepares the program folder, copies the program,
// creates the secret file, writes the unit file and calls systemctl. The steps are separate calls,
// and Install does not run the earlier ones itself. A definition is checked in full and turned
// into text before Install touches the disk. Each failure is thrown as EOSError, so a sequence
// stops at the first step that fails, and earlier steps are not undone. Files are replaced through
// a temporary file, which leaves the previous one intact when writing fails.
constexpr int kSystemctlTimeoutMs = 120000;

// A value on one unit-file line: no line breaks or other control characters, which would
// end the line or start a new setting.
void CheckLine(const QString& what, const QString& value)
{
    // The blank, 0x20, is the lowest character accepted; a tab, 0x09, is refused along with line
    // breaks.
    for (QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw EOSError(QStringLiteral("Valor inválido para %1 de um serviço: caracteres de controle não são aceitos")
                               .arg(what));
}

// "%" starts a systemd specifier in every setting used here.
QString EscapeSpecifiers(const QString& value)
{
    // A description such as "50% load" is written as "50%% load", which systemd reads back as a
    // single percent sign.
    QString out = value;
    out.replace(u'%', QLatin1String("%%"));
    return out;
}

// The executable word of ExecStart. systemd refuses a program path holding a quote, an
// apostrophe or a backslash however it is escaped, expands no variables in it, yet does in
// argv[0]: such paths, "$" and trailing blanks included, are refused instead.
QString QuoteExecutable(const QString& path)
{
    // Only "%" is left to escape after these refusals, so the path needs no C escapes inside its
    // quotes.
    static const QString unsafe = QStringLiteral("\"'\\$");
    for (QChar c : path)
        if (unsafe.contains(c))
            throw EOSError(QStringLiteral("O systemd não executa um programa cujo caminho contém %1: \"%2\"")
                               .arg(QString(c), path));
    if (path.endsWith(u' ') || path.endsWith(u'\t'))
        throw EOSError(QStringLiteral("O systemd não executa um programa cujo caminho termina em branco: \"%1\"").arg(path));
    return u'"' + EscapeSpecifiers(path) + u'"';
}

// One argument word of ExecStart: double-quoted, with C escapes for "\" and the quote, "%%" for a
// literal "%" and "$$" for a literal "$" (systemd expands variables in command lines).
QString QuoteArgument(const QString& word)
{
    // For example, the word a"b $X 5% becomes "a\"b $$X 5%%". Quoting every word also keeps blanks
    // inside it and preserves an empty argument.
    QString out;
    out.reserve(word.size() + 2);
    out += u'"';
    for (QChar c : word) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '%': out += QLatin1String("%%"); break;
        case '$': out += QLatin1String("$$"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace

TServiceManager::TServiceManager(TSystemdSettings settings) : settings_(std::move(settings)) {}

QString TServiceManager::UnitFilePath(const QString& name) const
{
    // The name is not checked here. Install and Uninstall validate it before they use the path,
    // and a new caller must do the same.
    return QDir(settings_.unitDir).filePath(ServiceUnitName(name));
}

// Works on the definition alone, without reading or writing files. The checks come first and
// throw, so a returned text has passed all of them.
QString TServiceManager::UnitFileText(const TServiceDefinition& d)
{
    if (!IsValidUnitName(ServiceUnitName(d.name)))
        throw EOSError(QStringLiteral("Nome de serviço inválido: \"%1\"").arg(d.name));
    CheckLine(QStringLiteral("a descrição"), d.description);
    CheckLine(QStringLiteral("o executável"), d.executable);
    if (!QDir::isAbsolutePath(d.executable))
        throw EOSError(QStringLiteral("O executável do serviço precisa de um caminho absoluto: \"%1\"").arg(d.executable));
    for (const QString& a : d.arguments)
        CheckLine(QStringLiteral("um argumento"), a);
    // Neither value is unquoted by systemd: outer blanks would be lost and a final
    // backslash would join the next line.
    if (d.description.trimmed().endsWith(u'\\'))
        throw EOSError(QStringLiteral("A descrição de um serviço não pode terminar em barra invertida"));
    if (!d.environmentFile.isEmpty()) {
        CheckLine(QStringLiteral("o arquivo de ambiente"), d.environmentFile);
        // This path is written without quotes, so outer blanks or a backslash would change its
        // meaning. Blanks inside it are accepted.
        if (!QDir::isAbsolutePath(d.environmentFile) || d.environmentFile.contains(u'\\')
            || d.environmentFile.trimmed() != d.environmentFile)
            throw EOSError(QStringLiteral("Caminho inválido para o arquivo de ambiente de um serviço: \"%1\"")
                               .arg(d.environmentFile));
    }
    // One quoted word each; systemd unquotes them but takes no escapes of our making.
    for (const QString& w : d.writablePaths) {
        CheckLine(QStringLiteral("uma pasta gravável"), w);
        // The path is wrapped in double quotes below without C escapes, so characters that would
        // need one are refused.
        if (!QDir::isAbsolutePath(w) || w.contains(u'"') || w.contains(u'\'') || w.contains(u'\\')
            || w.trimmed() != w)
            throw EOSError(QStringLiteral("Caminho inválido para uma pasta gravável de um serviço: \"%1\"").arg(w));
    }

    // The program /opt/a b/x with arguments -p and 80 gives "/opt/a b/x" "-p" "80".
    QString exec = QuoteExecutable(d.executable);
    for (const QString& a : d.arguments)
        exec += u' ' + QuoteArgument(a);

    QString t;
    t += QLatin1String("[Unit]\n");
    t += QLatin1String("Description=") + EscapeSpecifiers(d.description.trimmed()) + u'\n';
    // Wants pulls the target in and After sets the order; neither does the other's work.
    t += QLatin1String("Wants=network-online.target\n");
    t += QLatin1String("After=network-online.target\n");
    t += QLatin1String("\n[Service]\n");
    // With this type, systemctl start returns once the process is launched, without waiting until
    // it is ready to work.
    t += QLatin1String("Type=simple\n");
    t += QLatin1String("ExecStart=") + exec + u'\n';
    if (!d.environmentFile.isEmpty())
        t += QLatin1String("EnvironmentFile=") + EscapeSpecifiers(d.environmentFile) + u'\n';
    // A clean exit or a systemctl stop leaves the service stopped; a crash or an error code starts
    // it again after five seconds.
    t += QLatin1String("Restart=on-failure\n");
    t += QLatin1String("RestartSec=5\n");
    // Sandboxing. Left out on purpose: anything that hides other processes (ProtectProc,
    // ProcSubset), limits capabilities or allows only a list of system calls (the service
    // kills other services' processes and has systemctl start them, and its children inherit
    // every limit), forbids writable executable memory, or changes who may read its logs
    // (UMask). Only groups of calls nothing here uses are denied, failing instead of killing.
    t += QLatin1String("NoNewPrivileges=yes\n");
    t += QLatin1String("PrivateTmp=yes\n");
    t += QLatin1String("PrivateDevices=yes\n");
    t += QLatin1String("PrivateMounts=yes\n");
    // Home folders, /root included, are inaccessible to the service, so neither its program nor
    // its data can live there.
    t += QLatin1String("ProtectHome=yes\n");
    // This makes /usr, /boot and /etc read-only for the service. A folder below them that it must
    // write to has to be in writablePaths.
    t += QLatin1String("ProtectSystem=full\n");
    if (!d.writablePaths.isEmpty()) {
        t += QLatin1String("ReadWritePaths=");
        // The paths /a and /b c are written as "/a" "/b c", with a separating blank before each
        // one but the first.
        for (qsizetype i = 0; i < d.writablePaths.size(); ++i)
            t += (i ? QLatin1String(" \"") : QLatin1String("\"")) + EscapeSpecifiers(d.writablePaths[i]) + u'"';
        t += u'\n';
    }
    t += QLatin1String("ProtectKernelTunables=yes\n");
    t += QLatin1String("ProtectKernelModules=yes\n");
    t += QLatin1String("ProtectKernelLogs=yes\n");
    t += QLatin1String("ProtectControlGroups=yes\n");
    t += QLatin1String("ProtectClock=yes\n");
    t += QLatin1String("ProtectHostname=yes\n");
    t += QLatin1String("RestrictRealtime=yes\n");
    t += QLatin1String("RestrictSUIDSGID=yes\n");
    t += QLatin1String("RestrictNamespaces=yes\n");
    t += QLatin1String("LockPersonality=yes\n");
    // AF_NETLINK is needed because getifaddrs lists the interfaces through it, and AF_UNIX because
    // systemctl reaches systemd over a local socket.
    t += QLatin1String("RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n");
    t += QLatin1String("SystemCallArchitectures=native\n");
    // The leading "~" turns the list into a denial: calls in these groups are refused and the rest
    // stay allowed.
    t += QLatin1String("SystemCallFilter=~@clock @cpu-emulation @debug @module @mount @obsolete @raw-io @reboot @swap\n");
    t += QLatin1String("SystemCallErrorNumber=EPERM\n");
    t += QLatin1String("\n[Install]\n");
    // The enable call in Install reads this line to link the service into normal boot. Without it,
    // enable would have nothing to link.
    t += QLatin1String("WantedBy=multi-user.target\n");
    return t;
}

QString TServiceManager::ProgramFolder(const QString& name) const
{
    // The folder is the unit name without its suffix: "abc.service" gives "abc". This relies on
    // ServiceUnitName returning a name that ends in ".service".
    QString base = ServiceUnitName(name);
    base.chop(int(QLatin1String(".service").size()));
    if (!IsValidUnitName(ServiceUnitName(name)))
        throw EOSError(QStringLiteral("Nome de serviço inválido: \"%1\"").arg(name));
    return QDir(settings_.installDir).filePath(base);
}

// Creates the folder when it is missing, then holds new and existing folders to the same rules.
// The owner must be the effective user, and mode & 022 must be 0: 0755 passes, while 0775 leaves
// 020 and is refused.
void TServiceManager::PrepareProgramFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    // lstat examines a symbolic link itself, so a link to a folder fails the folder test below
    // instead of being followed.
    if (::lstat(native.constData(), &st) != 0) {
        if (!QDir().mkpath(folder))
            throw EOSError(QStringLiteral("Não foi possível criar a pasta \"%1\"").arg(folder));
        ::chmod(native.constData(), 0755);
        if (::lstat(native.constData(), &st) != 0)
            throw EOSError(QStringLiteral("Não foi possível criar a pasta \"%1\"").arg(folder));
    }
    if (!S_ISDIR(st.st_mode))
        throw EOSError(QStringLiteral("\"%1\" existe e não é uma pasta").arg(folder));
    // The service runs what is in it, as root on a real machine.
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
        throw EOSError(QStringLiteral("A pasta \"%1\" pode ser alterada por outros usuários (dono %2, modo %3)")
                           .arg(folder)
                           .arg(st.st_uid)
                           .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
}

QString TServiceManager::InstallProgram(const QString& program, const QString& folder)
{
    const QFileInfo source(program);
    const QString target = QDir(folder).filePath(source.fileName());
    // When the program already runs from the target, there is nothing to copy. Canonical paths
    // also recognise the same file reached through links.
    if (QFileInfo::exists(target) && QFileInfo(target).canonicalFilePath() == source.canonicalFilePath())
        return target;
    QFile in(program);
    if (!in.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Não foi possível ler o programa \"%1\": %2").arg(program, in.errorString()));
    // Data goes to a temporary file that takes the target's name only on commit. A throw before
    // that discards it and leaves the installed program as it was.
    QSaveFile out(target);
    // The fallback would write into the target itself, which Linux refuses while that program is
    // running and which could leave it half written. Renaming works, and the running process keeps
    // its old file.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        throw EOSError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(target, out.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read is an error only when the file reports one.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw EOSError(QStringLiteral("Não foi possível ler o programa \"%1\": %2").arg(program, in.errorString()));
        if (out.write(chunk) != chunk.size())
            throw EOSError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(target, out.errorString()));
    }
    // Executable before it takes the program's name.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                            | QFileDevice::ExeOther)
        || !out.commit())
        throw EOSError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(target, out.errorString()));
    return target;
}

// Returns true only when it created the file. An existing file is checked but neither read nor
// changed, so text is ignored and passwords already set survive another installation.
bool TServiceManager::EnsureSecretFile(const QString& path, const QByteArray& text)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw EOSError(QStringLiteral("\"%1\" não é um arquivo comum").arg(path));
        // No group or other bit may be set: 0600 & 077 is 0, while 0640 leaves 040 and is refused.
        if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            throw EOSError(QStringLiteral("O arquivo de senhas \"%1\" pode ser lido ou alterado por outros usuários "
                                          "(dono %2, modo %3): deixe-o só para o dono (chown root e chmod 600)")
                               .arg(path)
                               .arg(st.st_uid)
                               .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
        return false;
    }
    // Only a missing file may be created; another error says nothing about whether one exists.
    if (errno != ENOENT)
        throw EOSError(QStringLiteral("Não foi possível examinar \"%1\": %2").arg(path, QString::fromLocal8Bit(::strerror(errno))));
    // With O_EXCL, a file or link that appears after the lstat makes the open fail instead of
    // being overwritten or followed.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EOSError(QStringLiteral("Não foi possível criar \"%1\": %2").arg(path, QString::fromLocal8Bit(::strerror(errno))));
    // The umask may have removed bits from the mode given to open, so the exact mode is set before
    // any secret is written.
    bool ok = ::fchmod(fd, 0600) == 0;
    // write may take only part of the data, so the loop continues from done. A result of 0 counts
    // as failure, which keeps it from looping forever.
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    // close stands first so that it runs even after a failed write; its own failure also counts.
    ok = ::close(fd) == 0 && ok;
    // A partial file must go, because the next call would accept it as an existing secret file.
    if (!ok) {
        ::unlink(native.constData());
        throw EOSError(QStringLiteral("Não foi possível gravar \"%1\"").arg(path));
    }
    return true;
}

void TServiceManager::Install(const TServiceDefinition& definition) const
{
    // Building the text first also validates the name, before the path made from it is used.
    const QString text = UnitFileText(definition);
    const QString unit = ServiceUnitName(definition.name);
    const QString path = UnitFilePath(definition.name);
    if (!QFileInfo(settings_.unitDir).isDir())
        throw EOSError(QStringLiteral("A pasta de units \"%1\" não existe").arg(settings_.unitDir));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EOSError(QStringLiteral("Não foi possível gravar a unit \"%1\": %2").arg(path, file.errorString()));
    file.write(text.toUtf8());
    // commit also fails when the write before it did, so this one check covers both.
    if (!file.commit())
        throw EOSError(QStringLiteral("Não foi possível gravar a unit \"%1\": %2").arg(path, file.errorString()));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);

    // systemd must reload its units before it can know the new file. enable only arranges the
    // start at boot; the service is not started here.
    Systemctl({QStringLiteral("daemon-reload")}, unit);
    Systemctl({QStringLiteral("enable"), unit}, unit);
}

void TServiceManager::Uninstall(const QString& name) const
{
    const QString unit = ServiceUnitName(name);
    if (!IsValidUnitName(unit))
        throw EOSError(QStringLiteral("Nome de serviço inválido: \"%1\"").arg(name));
    const QString path = UnitFilePath(name);
    if (!QFileInfo::exists(path))
        throw EOSError(QStringLiteral("O serviço \"%1\" não está instalado (não há a unit \"%2\")").arg(unit, path));

    // disable and stop need the unit file, so it is deleted only afterwards. If either fails, the
    // exception leaves the file in place and Uninstall can be called again.
    Systemctl({QStringLiteral("disable"), unit}, unit);
    Systemctl({QStringLiteral("stop"), unit}, unit);
    if (!QFile::remove(path))
        throw EOSError(QStringLiteral("Não foi possível apagar a unit \"%1\"").arg(path));
    // Without this reload systemd would keep the deleted unit's definition in memory.
    Systemctl({QStringLiteral("daemon-reload")}, unit);
}

// Turns a failed start, a timeout, a crash or a non-zero exit code into one exception. The unit is
// passed separately for the message, since daemon-reload does not name one among its arguments.
void TServiceManager::Systemctl(const QStringList& args, const QString& unit) const
{
    const TProcessResult r = RunProcess(settings_.systemctl, args, kSystemctlTimeoutMs);
    if (!r.Ok())
        throw EOSError(QStringLiteral("\"%1 %2\" falhou para %3: %4")
                           .arg(settings_.systemctl, args.join(u' '), unit, r.Describe()));
}
