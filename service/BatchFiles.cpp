// The watchdog's helper scripts: their lines and how they are written and run detached.
#include "service/BatchFiles.h"

#include "platform/os/FileAttributes.h"
#include "platform/os/Processes.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString ShellQuote(const QString& text)
{
    QString out = text;
    out.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + out + u'\'';
}

QString KillLine(const QString& prefix)
{
    // pkill -f sees the whole command line: the pattern anchors on its first word, the
    // executable, with or without its folder.
    return QStringLiteral("pkill -KILL -i -f ") + ShellQuote(QStringLiteral("^([^ ]*/)?") + prefix);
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
    return {StartLine(QStringLiteral("ZEQConnectServerSvc"), settings),
            StartLine(QStringLiteral("ZEQRouterSvc"), settings)};
}

QStringList ServiceSwitchLines(const QString& executable, const QString& sw, const QString& deleteName)
{
    return {ShellQuote(executable) + u' ' + sw, QStringLiteral("rm -f ") + ShellQuote(deleteName)};
}

QString ExecutarBat(const QString& fileName, const QStringList& lines, const QString& executable)
{
    const QString folder = PrivateTempFolder();
    const QString path = QDir(folder).filePath(fileName);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível criar \"%1\": %2").arg(path, f.errorString()));
    f.write(lines.join(u'\n').toUtf8() + '\n');
    if (!f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(path, f.errorString()));
    ClearFileAttributes(executable);
    RunDetachedScript(path, folder);
    return path;
}
