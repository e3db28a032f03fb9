// systemd unit files and systemctl calls; values that systemd would misread are refused.
#include "platform/os/ServiceManager.h"

#include "platform/os/OSError.h"
#include "platform/os/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int kSystemctlTimeoutMs = 120000;

// A value on one unit-file line: no line breaks or other control characters, which would
// end the line or start a new setting.
void CheckLine(const QString& what, const QString& value)
{
    for (QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw EOSError(QStringLiteral("Invalid %1 for a service unit: control characters are not allowed")
                               .arg(what));
}

// "%" starts a systemd specifier in every setting used here.
QString EscapeSpecifiers(const QString& value)
{
    QString out = value;
    out.replace(u'%', QLatin1String("%%"));
    return out;
}

// The executable word of ExecStart. systemd refuses a program path holding a quote, an
// apostrophe or a backslash however it is escaped, expands no variables in it, yet does in
// argv[0]: such paths, "$" and trailing blanks included, are refused instead.
QString QuoteExecutable(const QString& path)
{
    static const QString unsafe = QStringLiteral("\"'\\$");
    for (QChar c : path)
        if (unsafe.contains(c))
            throw EOSError(QStringLiteral("systemd cannot run a program whose path holds %1: \"%2\"")
                               .arg(QString(c), path));
    if (path.endsWith(u' ') || path.endsWith(u'\t'))
        throw EOSError(QStringLiteral("systemd cannot run a program whose path ends in a blank: \"%1\"").arg(path));
    return u'"' + EscapeSpecifiers(path) + u'"';
}

// One argument word of ExecStart: double-quoted, with C escapes for "\" and the quote, "%%" for a
// literal "%" and "$$" for a literal "$" (systemd expands variables in command lines).
QString QuoteArgument(const QString& word)
{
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
    return QDir(settings_.unitDir).filePath(ServiceUnitName(name));
}

QString TServiceManager::UnitFileText(const TServiceDefinition& d)
{
    if (!IsValidUnitName(ServiceUnitName(d.name)))
        throw EOSError(QStringLiteral("Invalid service name \"%1\"").arg(d.name));
    CheckLine(QStringLiteral("description"), d.description);
    CheckLine(QStringLiteral("executable"), d.executable);
    if (!QDir::isAbsolutePath(d.executable))
        throw EOSError(QStringLiteral("The service executable must be an absolute path: \"%1\"").arg(d.executable));
    for (const QString& a : d.arguments)
        CheckLine(QStringLiteral("argument"), a);
    // Neither value is unquoted by systemd: outer blanks would be lost and a final
    // backslash would join the next line.
    if (d.description.trimmed().endsWith(u'\\'))
        throw EOSError(QStringLiteral("A service description cannot end in a backslash"));
    if (!d.environmentFile.isEmpty()) {
        CheckLine(QStringLiteral("environment file"), d.environmentFile);
        if (!QDir::isAbsolutePath(d.environmentFile) || d.environmentFile.contains(u'\\')
            || d.environmentFile.trimmed() != d.environmentFile)
            throw EOSError(QStringLiteral("Invalid environment file path for a service unit: \"%1\"")
                               .arg(d.environmentFile));
    }

    QString exec = QuoteExecutable(d.executable);
    for (const QString& a : d.arguments)
        exec += u' ' + QuoteArgument(a);

    QString t;
    t += QLatin1String("[Unit]\n");
    t += QLatin1String("Description=") + EscapeSpecifiers(d.description.trimmed()) + u'\n';
    t += QLatin1String("Wants=network-online.target\n");
    t += QLatin1String("After=network-online.target\n");
    t += QLatin1String("\n[Service]\n");
    t += QLatin1String("Type=simple\n");
    t += QLatin1String("ExecStart=") + exec + u'\n';
    if (!d.environmentFile.isEmpty())
        t += QLatin1String("EnvironmentFile=-") + EscapeSpecifiers(d.environmentFile) + u'\n';
    t += QLatin1String("Restart=on-failure\n");
    t += QLatin1String("RestartSec=5\n");
    t += QLatin1String("\n[Install]\n");
    t += QLatin1String("WantedBy=multi-user.target\n");
    return t;
}

void TServiceManager::Install(const TServiceDefinition& definition) const
{
    const QString text = UnitFileText(definition);
    const QString unit = ServiceUnitName(definition.name);
    const QString path = UnitFilePath(definition.name);
    if (!QFileInfo(settings_.unitDir).isDir())
        throw EOSError(QStringLiteral("Unit folder \"%1\" does not exist").arg(settings_.unitDir));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EOSError(QStringLiteral("Cannot write unit file \"%1\": %2").arg(path, file.errorString()));
    file.write(text.toUtf8());
    if (!file.commit())
        throw EOSError(QStringLiteral("Cannot write unit file \"%1\": %2").arg(path, file.errorString()));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);

    Systemctl({QStringLiteral("daemon-reload")}, unit);
    Systemctl({QStringLiteral("enable"), unit}, unit);
}

void TServiceManager::Uninstall(const QString& name) const
{
    const QString unit = ServiceUnitName(name);
    if (!IsValidUnitName(unit))
        throw EOSError(QStringLiteral("Invalid service name \"%1\"").arg(name));
    const QString path = UnitFilePath(name);
    if (!QFileInfo::exists(path))
        throw EOSError(QStringLiteral("Service \"%1\" is not installed (no unit file \"%2\")").arg(unit, path));

    Systemctl({QStringLiteral("disable"), unit}, unit);
    Systemctl({QStringLiteral("stop"), unit}, unit);
    if (!QFile::remove(path))
        throw EOSError(QStringLiteral("Cannot remove unit file \"%1\"").arg(path));
    Systemctl({QStringLiteral("daemon-reload")}, unit);
}

void TServiceManager::Systemctl(const QStringList& args, const QString& unit) const
{
    const TProcessResult r = RunProcess(settings_.systemctl, args, kSystemctlTimeoutMs);
    if (!r.Ok())
        throw EOSError(QStringLiteral("\"%1 %2\" failed for %3: %4")
                           .arg(settings_.systemctl, args.join(u' '), unit, r.Describe()));
}
