// SMTP delivery over libcurl.
#include "platform/net/SmtpClient.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace net {

namespace {

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TReader
{
    const QByteArray* data;
    qsizetype pos = 0;
};

size_t ReadChunk(char* buffer, size_t size, size_t nitems, void* user)
{
    auto* r = static_cast<TReader*>(user);
    const size_t n = std::min(size * nitems, size_t(r->data->size() - r->pos));
    std::memcpy(buffer, r->data->constData() + r->pos, n);
    r->pos += qsizetype(n);
    return n;
}

// A host name or address literal; anything else could change what the URL names.
bool ValidHost(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    if (host.contains(u':')) { // IPv6 literal
        for (const QChar c : host)
            if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.'))
                return false;
        return true;
    }
    for (const QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.' && c != u'_')
            return false;
    return true;
}

// Only the address inside angle brackets reaches the SMTP commands.
bool ValidMailbox(const QString& a)
{
    if (a.isEmpty())
        return false;
    for (const QChar c : a)
        if (c.unicode() <= 32 || c == u'<' || c == u'>' || c.unicode() == 127)
            return false;
    return true;
}

// Which recipient the server refused: curl stops at the first refused RCPT (so nothing is
// delivered) but its error names only the reply code. Only RCPT commands and the replies
// that follow them are looked at; nothing else of the dialogue is kept.
struct TRcptWatch
{
    QString pending; // the last RCPT sent, until its reply
    QString refused;
    QString reply;
};

int WatchRcpt(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* w = static_cast<TRcptWatch*>(user);
    const QByteArray text(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT && text.startsWith("RCPT TO:")) {
        const qsizetype abre = text.indexOf('<'), fecha = text.lastIndexOf('>');
        w->pending = abre >= 0 && fecha > abre ? QString::fromUtf8(text.mid(abre + 1, fecha - abre - 1))
                                               : QString::fromUtf8(text.mid(8)).trimmed();
    } else if (type == CURLINFO_HEADER_IN && !w->pending.isEmpty() && text.size() >= 3) {
        if (text.at(0) != '2' && w->refused.isEmpty()) {
            w->refused = w->pending;
            w->reply = QString::fromUtf8(text).trimmed();
        }
        w->pending.clear();
    }
    return 0;
}

bool ConnectPhase(CURLcode code, CURL* curl)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_USE_SSL_FAILED:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        return true;
    case CURLE_OPERATION_TIMEDOUT: {
        double connectTime = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME, &connectTime);
        return connectTime <= 0;
    }
    default:
        return false;
    }
}

long CurlSslVersion(int minTls)
{
    switch (minTls) {
    case 10: return CURL_SSLVERSION_TLSv1_0;
    case 11: return CURL_SSLVERSION_TLSv1_1;
    case 12: return CURL_SSLVERSION_TLSv1_2;
    case 13: return CURL_SSLVERSION_TLSv1_3;
    default: return CURL_SSLVERSION_DEFAULT;
    }
}

} // namespace

TSmtpResult SendSmtp(const TSmtpSettings& s, const QString& envelopeFrom, const QStringList& recipients,
                     const QByteArray& message)
{
    InitCurl();
    if (!ValidHost(s.host))
        return {TSmtpResult::Connect, QStringLiteral("Servidor SMTP inválido: \"%1\"").arg(s.host)};
    if (s.port <= 0 || s.port > 65535)
        return {TSmtpResult::Connect, QStringLiteral("Porta SMTP inválida: %1").arg(s.port)};
    if (!ValidMailbox(envelopeFrom))
        return {TSmtpResult::Send, QStringLiteral("Remetente inválido: \"%1\"").arg(envelopeFrom)};
    if (recipients.isEmpty())
        return {TSmtpResult::Send, QStringLiteral("Nenhum destinatário")};
    for (const QString& r : recipients)
        if (!ValidMailbox(r))
            return {TSmtpResult::Send, QStringLiteral("Destinatário inválido: \"%1\"").arg(r)};

    CURL* curl = curl_easy_init();
    if (!curl)
        return {TSmtpResult::Connect, QStringLiteral("Falha ao iniciar o cliente SMTP")};
    const QString host = s.host.contains(u':') ? u'[' + s.host + u']' : s.host;
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(s.tls == TSmtpTls::Implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"))
                               .arg(host)
                               .arg(s.port)
                               .toUtf8();
    const QByteArray from = (u'<' + envelopeFrom + u'>').toUtf8();
    curl_slist* rcpts = nullptr;
    for (const QString& r : recipients)
        rcpts = curl_slist_append(rcpts, (u'<' + r + u'>').toUtf8().constData());
    const QByteArray user = s.user.toUtf8();
    QByteArray password = s.password.toUtf8();
    const QByteArray caFile = s.caFile.toLocal8Bit();
    char errbuf[CURL_ERROR_SIZE] = {0};
    TReader reader{&message};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
    if (s.authenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    if (s.tls != TSmtpTls::None) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, CurlSslVersion(s.minTlsVersion));
        if (!caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(s.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, s.timeoutMs / 1000)));
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadChunk);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    TRcptWatch watch;
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, WatchRcpt);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &watch);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(curl);
    TSmtpResult result;
    if (code != CURLE_OK) {
        result.phase = ConnectPhase(code, curl) ? TSmtpResult::Connect : TSmtpResult::Send;
        result.text = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(code)).trimmed();
        if (!watch.refused.isEmpty())
            result.text = QStringLiteral("Destinatário recusado pelo servidor: \"%1\" (%2)").arg(watch.refused, watch.reply);
    }
    curl_slist_free_all(rcpts);
    curl_easy_cleanup(curl);
    password.fill('\0');
    return result;
}

} // namespace net
