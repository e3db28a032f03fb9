// SMTP delivery over libcurl.
#include "platform/net/SmtpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

namespace net {

namespace {

// Delivers one composed message over SMTP with libcurl and turns each failure into a phase and a
// text for the user. SendSmtp checks host, port and addresses before anything touches the network,
// then builds a TSession, which owns the curl handle and the buffers that handle points into, and
// runs it once. While libcurl talks, its debug callback feeds the command and reply lines to a
// TDialogWatch, and Perform reads that record afterwards to say what was refused. When an address
// is not ASCII, a first session without a message logs in just to learn whether SMTPUTF8 is
// offered. The global libcurl set-up runs once per process, before the first handle is made.
void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Read position over a message owned by the caller, which must outlive the transfer. The position
// is not rewound, so one reader serves one upload.
struct TReader
{
    const QByteArray* data;
    qsizetype pos = 0;
};

size_t ReadChunk(char* buffer, size_t size, size_t nitems, void* user)
{
    auto* r = static_cast<TReader*>(user);
    // Clamped to what is left, so the last call copies the remainder and the next returns 0, which
    // libcurl takes as the end of the message.
    const size_t n = std::min(size * nitems, size_t(r->data->size() - r->pos));
    std::memcpy(buffer, r->data->constData() + r->pos, n);
    r->pos += qsizetype(n);
    return n;
}

// A host name or address literal; anything else could change what the URL names.
bool ValidHost(const QString& host)
{
    // 253 characters is the longest a DNS name can be in text form.
    if (host.isEmpty() || host.size() > 253)
        return false;
    // The literal comes without brackets, since "[" would fail here; TSession adds them. A zone
    // suffix such as "%eth0" is refused too.
    if (host.contains(u':')) { // IPv6 literal
        for (const QChar c : host)
            if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.'))
                return false;
        return true;
    }
    // An internationalised name must already be in its ASCII form. Refusing "@", "/" and "%"
    // matters most: "a@b" would be read as a login and a host.
    for (const QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.' && c != u'_')
            return false;
    return true;
}

// Only the address inside angle brackets reaches the SMTP commands: no control
// character, and blanks and angle brackets only inside a quoted local part.
bool ValidMailbox(const QString& a)
{
    if (a.isEmpty())
        return false;
    bool quoted = false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QChar c = a.at(i);
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
        // A backslash inside quotes takes the next character with it, so an escaped quote does not
        // end the quoted part.
        if (quoted && c == u'\\' && i + 1 < a.size()) {
            ++i;
            if (a.at(i).unicode() < 32 || a.at(i).unicode() == 127)
                return false;
        } else if (c == u'"' && (i == 0 || quoted)) {
            // In "a b"@x.com, written with its quotes, the quote at index 0 opens, the blank
            // passes, and the quote at index 4 closes.
            quoted = !quoted;
        } else if (!quoted && (c == u' ' || c == u'<' || c == u'>')) {
            return false;
        }
    }
    // A quote left open would swallow the closing angle bracket TSession adds.
    return !quoted;
}

bool Ascii(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 128; });
}

// The server's side of the dialogue as far as a failure needs it: whether it offers
// SMTPUTF8, and the first reply that refused something, with the step it answered.
// Only command verbs (and RCPT's address) are kept of what goes out, never AUTH's data.
struct TDialogWatch
{
    QString command;  // "" before the first command: the greeting
    QString rcpt;     // the address of the last RCPT
    bool dataSent = false; // after DATA's 354 the next reply is the message's
    bool utf8 = false;     // the last EHLO offered SMTPUTF8
    QStringList lines;     // of the reply being read
    QString refusedCommand, refusedRcpt, reply;
    bool afterData = false;

    bool Refused() const { return !reply.isEmpty(); }
};

// Notes the command the next reply will answer.
void WatchOut(TDialogWatch& w, const QByteArray& line)
{
    const qsizetype branco = line.indexOf(' ');
    const QByteArray verb = (branco < 0 ? line : line.left(branco)).trimmed().toUpper();
    static const QList<QByteArray> verbs{"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "RSET", "QUIT", "NOOP"};
    if (!verbs.contains(verb))
        return; // AUTH's continuation lines
    // Lines without a known verb leave this as it was, so a 535 after several AUTH steps is still
    // put down to AUTH.
    w.command = QString::fromLatin1(verb);
    // After STARTTLS the client greets again, and only what the server offers in answer to the
    // latest EHLO counts.
    if (verb == "EHLO")
        w.utf8 = false;
    if (verb == "RCPT") {
        // The last ">" is sought because a quoted local part may hold one itself. Without
        // brackets, the address starts after the 8 characters of "RCPT TO:".
        const qsizetype abre = line.indexOf('<'), fecha = line.lastIndexOf('>');
        w.rcpt = abre >= 0 && fecha > abre ? QString::fromUtf8(line.mid(abre + 1, fecha - abre - 1))
                                           : QString::fromUtf8(line.mid(8)).trimmed();
    }
}

// Gathers the lines of one reply and judges it on its last line, the one without a hyphen after
// the code.
void WatchIn(TDialogWatch& w, const QByteArray& line)
{
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line.at(0))))
        return;
    w.lines << QString::fromUtf8(line).trimmed();
    // Tested before the continuation check, since the offer may come in a middle line
    // ("250-SMTPUTF8") or in the last ("250 SMTPUTF8").
    if (w.command == QLatin1String("EHLO") && line.mid(4).trimmed().toUpper() == "SMTPUTF8")
        w.utf8 = true;
    if (line.size() > 3 && line.at(3) == '-')
        return; // more lines of the same reply follow
    const char first = line.at(0);
    // Only the first refusal is kept; replies to later commands, such as QUIT, cannot overwrite
    // the cause.
    if ((first == '4' || first == '5') && !w.Refused()) {
        w.refusedCommand = w.command;
        w.refusedRcpt = w.rcpt;
        w.afterData = w.dataSent;
        // "550-first line", "550 last line": the code once, the texts joined.
        QStringList textos;
        for (const QString& l : std::as_const(w.lines))
            textos << l.mid(4).trimmed();
        // "550-No such" and "550 user" become "550 No such user". The code is always there, so a
        // refusal never leaves the reply empty, which Refused() relies on.
        w.reply = w.lines.constLast().left(3) + u' ' + textos.join(u' ');
        w.reply = w.reply.trimmed();
    }
    // A 554 to DATA itself is thus recorded with afterData false, while a 552 following the
    // message body has it true.
    if (w.command == QLatin1String("DATA") && line.startsWith("354"))
        w.dataSent = true;
    w.lines.clear();
}

int WatchDialog(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* w = static_cast<TDialogWatch*>(user);
    // The message body arrives as CURLINFO_DATA_OUT and is skipped, so a text line starting with
    // "RCPT" is not taken for a command.
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return 0;
    for (const QByteArray& line : QByteArray(data, qsizetype(size)).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.isEmpty())
            continue;
        if (type == CURLINFO_HEADER_OUT)
            WatchOut(*w, l);
        else
            WatchIn(*w, l);
    }
    return 0;
}

// The refusal in words, with the server's code and text.
QString RefusalText(const TDialogWatch& w, const QString& from)
{
    // Checked first, because the last command is still DATA when the server judges the message.
    if (w.afterData)
        return QStringLiteral("Mensagem recusada pelo servidor (%1)").arg(w.reply);
    const QString& c = w.refusedCommand;
    if (c.isEmpty())
        return QStringLiteral("Conexão recusada pelo servidor (%1)").arg(w.reply);
    // Both values go into one arg call, so a "%1" or "%2" inside the server's reply is not
    // replaced in turn.
    if (c == QLatin1String("RCPT"))
        return QStringLiteral("Destinatário recusado pelo servidor: \"%1\" (%2)").arg(w.refusedRcpt, w.reply);
    if (c == QLatin1String("MAIL"))
        return QStringLiteral("Remetente recusado pelo servidor: \"%1\" (%2)").arg(from, w.reply);
    if (c == QLatin1String("AUTH"))
        return QStringLiteral("Login recusado pelo servidor (%1)").arg(w.reply);
    return QStringLiteral("Comando %1 recusado pelo servidor (%2)").arg(c, w.reply);
}

// A refusal before the session could carry mail at all.
bool RefusedOnConnect(const TDialogWatch& w)
{
    const QString& c = w.refusedCommand;
    return !w.afterData && (c.isEmpty() || c == QLatin1String("EHLO") || c == QLatin1String("HELO") ||
                            c == QLatin1String("STARTTLS"));
}

// Classes a failure for which the server sent no refusing reply. CURLE_USE_SSL_FAILED belongs
// here: it is what libcurl returns when STARTTLS is required but not offered.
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
        // This time stays 0 until the TCP connection is made, so a timeout after that counts as
        // Send.
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME, &connectTime);
        return connectTime <= 0;
    }
    default:
        return false;
    }
}

// These constants set the lowest version accepted, not the exact one: 12 also allows TLS 1.3.
// Other values leave the choice to libcurl.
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

namespace {

// One connection with all that libcurl reads during it. The handle keeps pointers to errbuf,
// watch, reader and the recipient list, so the object must stay where it is and cannot be copied.
// A null message makes it a probe that stops after login.
struct TSession
{
    CURL* curl = nullptr;
    curl_slist* rcpts = nullptr;
    QByteArray url, from, user, password, caFile;
    char errbuf[CURL_ERROR_SIZE] = {0};
    TDialogWatch watch;
    TReader reader;

    TSession(const TSmtpSettings& s, const QString& envelopeFrom, const QStringList& recipients,
             const QByteArray* message)
        : reader{message}
    {
        curl = curl_easy_init();
        if (!curl)
            return;
        const QString host = s.host.contains(u':') ? u'[' + s.host + u']' : s.host;
        url = QStringLiteral("%1://%2:%3")
                  .arg(s.tls == TSmtpTls::Implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"))
                  .arg(host)
                  .arg(s.port)
                  .toUtf8();
        from = (u'<' + envelopeFrom + u'>').toUtf8();
        for (const QString& r : recipients)
            rcpts = curl_slist_append(rcpts, (u'<' + r + u'>').toUtf8().constData());
        user = s.user.toUtf8();
        password = s.password.toUtf8();
        caFile = s.caFile.toLocal8Bit();

        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        // Keeps libcurl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
        if (s.authenticate) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        }
        if (s.tls != TSmtpTls::None) {
            // Makes STARTTLS mandatory on an "smtp" URL, instead of going on in clear text when it
            // is missing.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(curl, CURLOPT_SSLVERSION, CurlSslVersion(s.minTlsVersion));
            if (!caFile.isEmpty())
                curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        }
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(s.timeoutMs));
        // This option takes whole seconds: 2500 ms becomes 2, and 500 ms would become 0, which
        // leaves libcurl's own default in force, hence the minimum of 1.
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, s.timeoutMs / 1000)));
        if (message) {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadChunk);
            curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message->size()));
        } else {
            curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L); // greeting, EHLO, TLS, login
        }
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, WatchDialog);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &watch);
        // libcurl calls the debug function only in verbose mode; without this the watch would stay
        // empty, and with it refusals and the SMTPUTF8 offer would go unseen.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    }
    ~TSession()
    {
        curl_slist_free_all(rcpts);
        // Closing the connection may still send QUIT and call WatchDialog; watch is alive then, as
        // members are destroyed after this body.
        if (curl)
            curl_easy_cleanup(curl);
        password.fill('\0');
    }
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    TSmtpResult Perform(const QString& envelopeFrom)
    {
        if (!curl)
            return {TSmtpResult::Connect, QStringLiteral("Falha ao iniciar o cliente SMTP")};
        const CURLcode code = curl_easy_perform(curl);
        // Success outweighs a recorded refusal: a server may refuse EHLO and still take the mail
        // after HELO.
        if (code == CURLE_OK)
            return {};
        TSmtpResult result;
        // The server's own words come before libcurl's code, which says less: a 550 to RCPT yields
        // the address and the reply.
        if (watch.Refused()) {
            result.phase = RefusedOnConnect(watch) ? TSmtpResult::Connect : TSmtpResult::Send;
            result.text = RefusalText(watch, envelopeFrom);
        } else {
            result.phase = ConnectPhase(code, curl) ? TSmtpResult::Connect : TSmtpResult::Send;
            result.text = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(code)).trimmed();
        }
        return result;
    }
};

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

    // An address with non-ASCII characters may go only to a server that offers SMTPUTF8
    // (RFC 6531): asked first, so no such address is ever sent to one that does not.
    QString utf8;
    // Keeps the first such address, the sender before the recipients, to name in the error.
    for (const QString& a : QStringList{envelopeFrom} + recipients)
        if (utf8.isEmpty() && !Ascii(a))
            utf8 = a;
    if (!utf8.isEmpty()) {
        // Sends neither MAIL nor RCPT. Its connection closes at the end of this block, before the
        // real session opens.
        TSession probe(s, envelopeFrom, recipients, nullptr);
        const TSmtpResult r = probe.Perform(envelopeFrom);
        // A failed probe ends the attempt with its own phase and text, so a refused login is
        // reported as such and not as missing SMTPUTF8.
        if (!r.ok())
            return r;
        if (!probe.watch.utf8)
            return {TSmtpResult::Send, QStringLiteral("O servidor não aceita endereços com caracteres fora do ASCII "
                                                      "(SMTPUTF8): \"%1\"")
                                           .arg(utf8)};
    }
    TSession session(s, envelopeFrom, recipients, &message);
    return session.Perform(envelopeFrom);
}

} // namespace net
