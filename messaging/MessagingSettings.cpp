// Reading the messaging settings: the environment first, then the ini file; a bound that is
// missing or not a positive number keeps its default.
#include "messaging/MessagingSettings.h"
#include "platform/rtl/IniFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// A variable that is set but empty counts as missing, so the ini file is asked next, and with
// neither the result is empty. `source` names the ini key even when the key is absent, so it means
// something only beside a non-empty result.
QString Setting(const char* env, TIniFile* ini, const QString& key, QString* source = nullptr)
{
    const QByteArray value = qgetenv(env);
    if (!value.isEmpty()) {
        if (source)
            *source = QString::fromLatin1(env);
        return QString::fromUtf8(value);
    }
    if (source && ini)
        *source = QStringLiteral("%1 de \"%2\"").arg(key, ini->FileName());
    return ini ? ini->ReadString(QStringLiteral("MENSAGERIA"), key, QString()) : QString();
}

} // namespace

TMessagingSettings TMessagingSettings::Load()
{
    // applicationDirPath() needs a living application object. Without one, or without the file,
    // `ini` stays null and Setting reads the environment alone.
    std::unique_ptr<TIniFile> ini;
    if (QCoreApplication::instance()) {
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ZEQMensageria.ini"));
        if (QFileInfo::exists(path))
            ini = std::make_unique<TIniFile>(path);
    }
    TMessagingSettings s;
    QString source;
    const QString portText = Setting("ZEQ_MQTT_PORT", ini.get(), QStringLiteral("PORTA"), &source);
    // A made-up host "h" lets ParseBrokerAddress check the port: " 1884 " is parsed as "h:1884".
    // When it is refused, BrokerPort keeps its 1883.
    if (!portText.isEmpty()) {
        QString host, why;
        quint16 port = 0;
        // The port alone, as an address would carry it.
        if (ParseBrokerAddress(QStringLiteral("h:") + portText.trimmed(), host, port, &why))
            s.BrokerPort = port;
        else
            s.Erros << QStringLiteral("%1: %2").arg(source, why);
    }
    // Blank pieces take no place among the three hosts: "a; ;b,c,d" gives a, b and c, and d is
    // left out.
    for (const QString& h : Setting("ZEQ_MQTT_EXTERNAL_HOSTS", ini.get(), QStringLiteral("HOSTS_EXTERNOS"))
                                .split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        const QString host = h.trimmed();
        if (!host.isEmpty() && s.ExternalHosts.size() < 3)
            s.ExternalHosts << host;
    }
    s.ExternalUser = Setting("ZEQ_MQTT_EXTERNAL_USER", ini.get(), QStringLiteral("USUARIO_EXTERNO"));
    s.ExternalPassword = Setting("ZEQ_MQTT_EXTERNAL_PASSWORD", ini.get(), QStringLiteral("SENHA_EXTERNA"));
    s.ExternalCredential2 = Setting("ZEQ_MQTT_EXTERNAL_CREDENTIAL2", ini.get(), QStringLiteral("CREDENCIAL2"));
    // toLongLong must accept the whole text, so "12x", "0" and "-5" all give the fallback, which
    // is the default `s` still holds.
    const auto bound = [&](const char* env, const char* key, qint64 fallback) {
        bool ok = false;
        const qint64 v = Setting(env, ini.get(), QString::fromLatin1(key)).toLongLong(&ok);
        return ok && v > 0 ? v : fallback;
    };
    // Capped while still 64 bits wide, so that 5000000000 becomes 1073741824 instead of
    // overflowing the int.
    s.MaxAssemblies = int(std::min<qint64>(bound("ZEQ_MSG_MAX_ASSEMBLIES", "MAX_MONTAGENS", s.MaxAssemblies), 1 << 30));
    s.MaxAssemblyBytes = bound("ZEQ_MSG_MAX_ASSEMBLY_BYTES", "MAX_BYTES_MONTAGENS", s.MaxAssemblyBytes);
    s.MaxReceiveQueueBytes = bound("ZEQ_MSG_MAX_RECEIVE_QUEUE_BYTES", "MAX_BYTES_RECEBIMENTO", s.MaxReceiveQueueBytes);
    return s;
}

QList<TBrokerEntry> TMessagingSettings::ExternalEntries(bool secondPair) const
{
    QList<TBrokerEntry> r;
    // The second pair has one stored value, used as both user name and password.
    for (const QString& host : ExternalHosts)
        r << (secondPair ? TBrokerEntry{host, 0, ExternalCredential2, ExternalCredential2}
                         : TBrokerEntry{host, 0, ExternalUser, ExternalPassword});
    return r;
}
