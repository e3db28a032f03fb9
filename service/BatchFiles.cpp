// The watchdog's helper scripts: their lines and how they are written and run detached.
#include "service/BatchFiles.h"

#include "platform/os/FileAttributes.h"
#include "platform/os/Processes.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Builds shell lines for killing, starting and installing services, then writes them to a script
// file and runs it. Text placed in a line as an argument goes through one quoting function, so
// spaces and shell characters in paths stay literal. The line builders only return text; nothing
// happens until one of the two run functions passes the lines through the common write step and
// starts the result.
QString ShellQuote(const QString& text)
{
    QString out = text;
    // Nothing can be escaped inside single quotes, so each one closes the string, adds a quoted
    // quote and opens it again: it's becomes 'it'\''s'.
    out.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + out + u'\'';
}

// An empty prefix exits at once, since it would match every process. The Perl process skips
// itself, and entries whose exe link cannot be read are passed over. A " (deleted)" ending is cut
// off, so a program whose file was replaced while running still matches.
QString KillLine(const QString& prefix)
{
    // The name compared is the file name of each process's executable (/proc/PID/exe), never
    // its folder nor its command line; the prefix travels as an argument, never as code.
    static const QString program = QStringLiteral(
        "my $p = lc shift; exit unless length $p; "
        "for my $d (glob \"/proc/[0-9]*\") { next if $d eq \"/proc/$$\"; "
        "my $e = readlink \"$d/exe\"; next unless defined $e; "
        "$e =~ s/ \\(deleted\\)\\z//; $e =~ s{.*/}{}s; "
        "kill \"KILL\", substr($d, 6) if index(lc $e, $p) == 0 }");
    return QStringLiteral("perl -e ") + ShellQuote(program) + u' ' + ShellQuote(prefix);
}

QString StartLine(const QString& service, const TSystemdSettings& settings)
{
    return ShellQuote(settings.systemctl) + QStringLiteral(" start ") + ShellQuote(service);
}

QStringList KillServiceLines()
{
    return {KillLine(QStringLiteral("ZEQConnectServer")), KillLine(QStringLiteral("RouterSvc"))};
}

QStringList StartServiceLines(const TSystemdSettings& settings)
{
    // Both starts are tried; the script's status is the last failing one's.
    return {QStringLiteral("s=0"), StartLine(QStringLiteral("ZEQConnectServerSvc"), settings) + QStringLiteral(" || s=$?"),
            StartLine(QStringLiteral("ZEQRouterSvc"), settings) + QStringLiteral(" || s=$?"), QStringLiteral("exit $s")};
}

// sw goes in unquoted and must be one plain shell word. The rm runs whatever the program returned,
// and its status becomes the script's.
QStringList ServiceSwitchLines(const QString& executable, const QString& sw, const QString& deleteName)
{
    return {ShellQuote(executable) + u' ' + sw, QStringLiteral("rm -f ") + ShellQuote(deleteName)};
}

QString EscreverBat(const QString& fileName, const QStringList& lines, const QString& executable)
{
    const QString folder = PrivateTempFolder();
    const QString path = QDir(folder).filePath(fileName);
    // QSaveFile fills a temporary file and renames it on commit, so a failed write leaves an
    // earlier script intact. An error in write also makes commit fail, which is why write's result
    // is not tested.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível criar \"%1\": %2").arg(path, f.errorString()));
    f.write(lines.join(u'\n').toUtf8() + '\n');
    if (!f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(path, f.errorString()));
    ClearFileAttributes(executable);
    return path;
}

QString ExecutarBat(const QString& fileName, const QStringList& lines, const QString& executable)
{
    const QString path = EscreverBat(fileName, lines, executable);
    RunDetachedScript(path, QFileInfo(path).absolutePath());
    return path;
}

QString ExecutarBat(const QString& fileName, const QStringList& lines, const QString& executable, QObject* context,
                    std::function<void(const TProcessResult&)> done)
{
    const QString path = EscreverBat(fileName, lines, executable);
    RunScript(path, QFileInfo(path).absolutePath(), context, std::move(done));
    return path;
}
