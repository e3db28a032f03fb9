// Sending to a real SMTP server (aiosmtpd on loopback): the message arrives intact, and
// each failure is classified without ever retrying in clear text.
#include "platform/net/MailMessage.h"
#include "platform/net/SmtpClient.h"
#include "tests/support/SmtpPeer.h"

#include <QJsonArray>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace net;
using testsupport::TSmtpPeer;

namespace {

// Sends mail with SendSmtp to a local TSmtpPeer and compares the result with what the server
// recorded. Each exchange follows the same path: start the peer, take Settings for it, change what
// the case needs, compose, send, then read the stored mail or the server's state. The result's
// phase tells a failure to reach or secure the server from one that came later, and the peer's
// list of logins shows whether credentials travelled under TLS.
const QString kUser = QStringLiteral("conta@loja.com");
const QString kPassword = QStringLiteral("s3nh@-forte");

// Gives settings that work as they stand: implicit TLS, a login the peer accepts and its own
// certificate as the trusted one. A failure case then differs from a good send in one respect
// only.
TSmtpSettings Settings(const TSmtpPeer& peer, TSmtpTls tls = TSmtpTls::Implicit)
{
    TSmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = peer.Port();
    s.authenticate = true;
    s.user = kUser;
    s.password = kPassword;
    s.tls = tls;
    s.caFile = peer.CertFile();
    s.timeoutMs = 10000;
    return s;
}

TMailMessage SimpleMessage()
{
    TMailMessage m;
    m.from = {QStringLiteral("Loja"), QStringLiteral("loja@x.com")};
    // This is just the To header; the recipient the server acts on is passed to SendSmtp
    // separately.
    m.to = {{QString(), QStringLiteral("cliente@y.com")}};
    m.subject = QStringLiteral("Teste");
    m.plainText = QStringLiteral("corpo");
    return m;
}

QByteArray PartData(const QJsonObject& part)
{
    // The peer reports in JSON, which can't hold arbitrary bytes, so part contents come as base64.
    return QByteArray::fromBase64(part.value(QStringLiteral("data_b64")).toString().toLatin1());
}

// A loopback port nothing listens on: bound, then released.
int FreeClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, which makes bind choose a free one; getsockname then
    // fills in the number, and closing the socket leaves it with no listener.
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The kernel stores the port in network byte order, so it is swapped back for the settings.
    return ntohs(a.sin_port);
}

} // namespace

TEST(Smtp, FullMessageArrivesIntact)
{
    TSmtpPeer peer(QStringLiteral("implicit"), kUser, kPassword);
    ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
    QTemporaryDir dir;
    // Binary content with lines that begin with a dot, a lone CR and every byte value.
    QByteArray binary("first\r\n.\r\n..dots\rlone\n");
    // A line holding a single dot ends the message in SMTP and a leading dot gets special
    // handling, so these bytes would arrive cut or altered if they weren't encoded for transport.
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    const QString pdf = dir.filePath(QStringLiteral("nota fiscal nº1.pdf"));
    const QString txt = dir.filePath(QStringLiteral("relatório.txt"));
    QFile f1(pdf), f2(txt);
    ASSERT_TRUE(f1.open(QIODevice::WriteOnly) && f1.write(binary) == binary.size());
    // Closing flushes the buffered bytes, because ComposeMessage reads the file by its path.
    f1.close();
    ASSERT_TRUE(f2.open(QIODevice::WriteOnly) && f2.write("linha 1\nlinha 2 ção\n") > 0);
    f2.close();
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");

    TMailMessage m;
    m.from = {QStringLiteral("Expedição Loja"), QStringLiteral("loja@x.com")};
    m.to = ParseAddressList(QStringLiteral("Ana <ana@y.com>;bruno@z.com"));
    m.subject = QStringLiteral("Cotação nº 12 — ação");
    m.messageId = QStringLiteral("ABCDEFGHIJKLMNO@x.com");
    m.highPriority = true;
    m.plainText = QStringLiteral("Olá, João");
    m.html = QStringLiteral("<html><body><p>Olá, <b>João</b></p><img src=\"cid:logo@zeq\"></body></html>");
    // The content id is given without brackets and must equal the part after "cid:" in the HTML,
    // or the image wouldn't be found.
    m.inlines = {{QStringLiteral("logo@zeq"), QStringLiteral("logo.png"), QStringLiteral("image/png"), png}};
    m.attachments = {pdf, txt};

    // The envelope recipients are bare addresses listed apart from the To header, which also
    // carries the name Ana.
    const TSmtpResult r = SendSmtp(Settings(peer), m.from.address, {QStringLiteral("ana@y.com"), QStringLiteral("bruno@z.com")},
                                   ComposeMessage(m));
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    const QJsonObject got = peer.WaitMail();
    ASSERT_FALSE(got.isEmpty()) << peer.Errors().toStdString();

    // The peer hands back decoded headers, so the accented text is compared as written rather than
    // in its wire form.
    EXPECT_EQ(got[u"subject"].toString(), m.subject);
    EXPECT_EQ(got[u"from"].toString(), QStringLiteral("Expedição Loja <loja@x.com>"));
    EXPECT_EQ(got[u"message_id"].toString(), QStringLiteral("<ABCDEFGHIJKLMNO@x.com>"));
    // The highest priority is 1, which is what highPriority turns into.
    EXPECT_EQ(got[u"x_priority"].toString(), QStringLiteral("1"));
    EXPECT_EQ(got[u"mail_from"].toString(), QStringLiteral("loja@x.com"));
    EXPECT_EQ(got[u"rcpt_tos"].toArray(), QJsonArray({QStringLiteral("ana@y.com"), QStringLiteral("bruno@z.com")}));
    EXPECT_EQ(got[u"auth_user"].toString(), kUser);
    // Over the whole message no byte is above 127 and no line feed stands without its carriage
    // return, even with the binary attachment inside.
    EXPECT_FALSE(got[u"eight_bit"].toBool());
    EXPECT_FALSE(got[u"bare_lf"].toBool());
    // Order and nesting matter: a mail reader shows the last alternative it can handle, so HTML
    // follows plain text; the image sits in the related group with the HTML that refers to it, and
    // the attachments stay outside in the mixed level.
    EXPECT_EQ(got[u"tree"].toString(),
              QStringLiteral("multipart/mixed[multipart/alternative[text/plain,multipart/related[text/html,image/png]],"
                             "application/pdf,text/plain]"));

    const QJsonArray parts = got[u"parts"].toArray();
    // The leaves of the tree, in order: plain text, HTML, image, PDF, text file. The assertion
    // stops the test before the indexes below could run past the end.
    ASSERT_EQ(parts.size(), 5);
    // Trimmed because the body may gain a line break at its end on the way.
    EXPECT_EQ(parts[0].toObject()[u"text"].toString().trimmed(), m.plainText);
    EXPECT_EQ(parts[0].toObject()[u"charset"].toString(), QStringLiteral("utf-8"));
    EXPECT_TRUE(parts[1].toObject()[u"text"].toString().contains(QStringLiteral("Olá, <b>João</b>")));
    EXPECT_EQ(parts[2].toObject()[u"cid"].toString(), QStringLiteral("<logo@zeq>"));
    EXPECT_EQ(parts[2].toObject()[u"disposition"].toString(), QStringLiteral("inline"));
    EXPECT_EQ(PartData(parts[2].toObject()), png);
    EXPECT_EQ(parts[3].toObject()[u"filename"].toString(), QStringLiteral("nota fiscal nº1.pdf"));
    EXPECT_EQ(parts[3].toObject()[u"disposition"].toString(), QStringLiteral("attachment"));
    EXPECT_EQ(PartData(parts[3].toObject()), binary);
    EXPECT_EQ(parts[4].toObject()[u"filename"].toString(), QStringLiteral("relatório.txt"));
    // An attached text file is compared byte for byte: its plain line feeds must not have become
    // CRLF.
    EXPECT_EQ(PartData(parts[4].toObject()), QByteArray("linha 1\nlinha 2 ção\n"));
}

TEST(Smtp, StartTlsCarriesLoginAndMessage)
{
    TSmtpPeer peer(QStringLiteral("starttls"), kUser, kPassword);
    ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
    const TSmtpResult r = SendSmtp(Settings(peer, TSmtpTls::StartTls), QStringLiteral("loja@x.com"),
                                   {QStringLiteral("cliente@y.com")}, ComposeMessage(SimpleMessage()));
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    ASSERT_FALSE(peer.WaitMail().isEmpty());
    // The server lists its login attempts; exactly one, under TLS, shows that the client upgraded
    // the connection before giving the password and didn't try earlier in the clear.
    const QJsonArray auth = peer.State()[u"auth"].toArray();
    ASSERT_EQ(auth.size(), 1);
    EXPECT_TRUE(auth[0].toObject()[u"tls"].toBool());
}

// Each failure: its phase, what the server saw, and never the password in the text.
TEST(Smtp, FailuresAreClassifiedAndNeverFallBackToClearText)
{
    struct Case
    {
        const char* name;
        QString serverTls;
        QStringList refuse;
        std::function<void(TSmtpSettings&)> change;
        // Connect covers a server that can't be reached or a TLS session that can't be set up;
        // Send covers what comes after, which includes a refused password.
        TSmtpResult::TPhase phase;
        int authAttempts; // as the server saw them; -1 = no server
        int messages;
    };
    // In the Send cases the login reaches the server, hence one attempt even when the password is
    // wrong. In the certificate and missing TLS cases the count is 0: the client must give up
    // before it offers credentials.
    const Case cases[] = {
        {"wrong password", "implicit", {}, [](TSmtpSettings& s) { s.password = QStringLiteral("errada"); },
         TSmtpResult::Send, 1, 0},
        {"recipient refused", "implicit", {QStringLiteral("cliente@y.com")}, [](TSmtpSettings&) {},
         TSmtpResult::Send, 1, 0},
        {"server down", "implicit", {}, [](TSmtpSettings& s) { s.port = FreeClosedPort(); },
         TSmtpResult::Connect, -1, 0},
        {"certificate not trusted", "implicit", {}, [](TSmtpSettings& s) { s.caFile.clear(); },
         TSmtpResult::Connect, 0, 0},
        {"certificate for another name", "implicit", {}, [](TSmtpSettings& s) { s.host = QStringLiteral("::1"); },
         TSmtpResult::Connect, 0, 0},
        {"TLS asked of a clear-text server", "none", {}, [](TSmtpSettings&) {}, TSmtpResult::Connect, 0, 0},
        {"STARTTLS not offered", "none", {}, [](TSmtpSettings& s) { s.tls = TSmtpTls::StartTls; },
         TSmtpResult::Connect, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmtpPeer peer(c.serverTls, kUser, kPassword, c.refuse);
        ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
        TSmtpSettings s = Settings(peer);
        // Runs after the defaults are filled in, so the case overrides just its own field.
        c.change(s);
        const TSmtpResult r =
            SendSmtp(s, QStringLiteral("loja@x.com"), {QStringLiteral("cliente@y.com")}, ComposeMessage(SimpleMessage()));
        EXPECT_EQ(r.phase, c.phase) << r.text.toStdString();
        EXPECT_FALSE(r.text.isEmpty());
        EXPECT_FALSE(r.text.contains(kPassword));
        const QJsonObject st = peer.State();
        // With the server down, the client was pointed at another port, so the peer's login count
        // has no bearing on the case.
        if (c.authAttempts >= 0) {
            EXPECT_EQ(st[u"auth"].toArray().size(), c.authAttempts);
        }
        // Checked for each case: a failure must leave no message delivered, even when only the
        // recipient was refused.
        EXPECT_EQ(st[u"messages"].toInt(), c.messages);
        for (const QJsonValue& a : st[u"auth"].toArray())
            EXPECT_TRUE(a.toObject()[u"tls"].toBool()) << "a login went in clear text";
    }
}

TEST(Smtp, HostAndAddressesCannotReshapeTheRequest)
{
    TSmtpSettings s;
    s.port = 25;
    // A slash, an at sign or a blank would carry a meaning of its own inside a URL. These hosts,
    // like an empty one, end as connection failures.
    for (const QString& host : {QStringLiteral("x.com/evil"), QStringLiteral("user@x.com"), QStringLiteral("a b"),
                                QString()}) {
        s.host = host;
        EXPECT_EQ(SendSmtp(s, QStringLiteral("a@x.com"), {QStringLiteral("b@y.com")}, "x").phase,
                  TSmtpResult::Connect)
            << host.toStdString();
    }
    s.host = QStringLiteral("127.0.0.1");
    // The address closes its own bracket and adds a second RCPT command. Phase Send, with no
    // server started here, points to the address and not to the connection.
    EXPECT_EQ(SendSmtp(s, QStringLiteral("a@x.com>\r\nRCPT TO:<c@d.com"), {QStringLiteral("b@y.com")}, "x").phase,
              TSmtpResult::Send);
    // The same for a recipient: text after the closing bracket would be read as a parameter of the
    // command.
    EXPECT_EQ(SendSmtp(s, QStringLiteral("a@x.com"), {QStringLiteral("b@y.com> X")}, "x").phase, TSmtpResult::Send);
}
