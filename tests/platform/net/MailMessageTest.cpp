// Composing messages: address lists, header values, the MIME shape.
#include "platform/net/MailMessage.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

using namespace net;

namespace {

// Checks the two address list parsers and the bytes ComposeMessage produces. ParseAddressList is
// lenient and returns what it can read, while ParseAddressListStrict also hands back the text of
// each entry it won't take, so a sender can be told what to correct. The composing tests fill a
// TMailMessage, turn it into wire bytes and look at the header block or at the whole text for line
// breaks, encoding and structure.
QByteArray HeaderBlock(const QByteArray& wire)
{
    // The +2 keeps the line break of the last header: "A: 1\r\n\r\nbody" gives "A: 1\r\n". Body
    // text is cut off, so a match can come only from a header.
    return wire.left(wire.indexOf("\r\n\r\n") + 2);
}

} // namespace

TEST(MailMessage, AddressListForms)
{
    struct Case
    {
        QString text;
        QStringList addresses;
        QStringList names;
    };
    // Both semicolon and comma separate entries, except inside quotes, where "Silva; João" stays
    // one name. Empty entries vanish, and an address without a name yields an empty name, so the
    // two lists keep the same length.
    const Case cases[] = {
        {"a@x.com;b@y.com", {"a@x.com", "b@y.com"}, {"", ""}},
        {" a@x.com , <b@y.com>;", {"a@x.com", "b@y.com"}, {"", ""}},
        {"\"Silva; João\" <joao@x.com>;maria@y.com", {"joao@x.com", "maria@y.com"}, {"Silva; João", ""}},
        {"Ana <ana@x.com>", {"ana@x.com"}, {"Ana"}},
        {";;", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        const QList<TMailAddress> got = ParseAddressList(c.text);
        QStringList addrs, names;
        for (const TMailAddress& a : got) {
            addrs << a.address;
            names << a.name;
        }
        EXPECT_EQ(addrs, c.addresses) << c.text.toStdString();
        EXPECT_EQ(names, c.names) << c.text.toStdString();
    }
}

// For sending, an entry is a mailbox or it is named back: nothing is dropped or rewritten.
TEST(MailMessage, StrictAddressListNamesEveryMalformedEntry)
{
    struct Case
    {
        QString text;
        QStringList addresses;
        QStringList names;
        QStringList malformed;
    };
    const Case cases[] = {
        {"  Bruno Souza <bruno@cliente.com> ;<caio@z.com>", {"bruno@cliente.com", "caio@z.com"}, {"Bruno Souza", ""}, {}},
        {"\"Silva; João\" <joao@x.com>,Dr. Ana  Lima <ana@x.com.br>", {"joao@x.com", "ana@x.com.br"},
         {"Silva; João", "Dr. Ana Lima"}, {}},
        {"a.b+tag@sub.x-y.com;;", {"a.b+tag@sub.x-y.com"}, {""}, {}}, // empty entries are no address
        {"a@x.com;cliente23@@exemplo.com;b@x.com", {"a@x.com", "b@x.com"}, {"", ""}, {"cliente23@@exemplo.com"}},
        {"a@b@c.com", {}, {}, {"a@b@c.com"}},
        {"ana@cliente,com", {"ana@cliente"}, {""}, {"com"}}, // a one-label domain is one
        {"Bruno Souza bruno@cliente.com", {}, {}, {"Bruno Souza bruno@cliente.com"}},
        {"a@x.com\r\nBcc: y@evil.com", {}, {}, {"a@x.com Bcc: y@evil.com"}},
    };
    for (const Case& c : cases) {
        // Seeded with a leftover so that the comparison fails unless the parser clears the list
        // before filling it.
        QStringList malformed{QStringLiteral("stale")};
        QStringList addrs, names;
        for (const TMailAddress& a : ParseAddressListStrict(c.text, malformed)) {
            addrs << a.address;
            names << a.name;
        }
        EXPECT_EQ(addrs, c.addresses) << c.text.toStdString();
        EXPECT_EQ(names, c.names) << c.text.toStdString();
        EXPECT_EQ(malformed, c.malformed) << c.text.toStdString();
    }
    // One entry each: the forms a mailbox can't take.
    for (const char* mau : {"@x.com", "a@", "a@x.com.", "a@x..com", "a@-x.com", "a@x_y.com", ".a@x.com",
                            "a..b@x.com", "a b@x.com", "a@x.com>", "<a@x.com", "Ana <a@x.com> x", "Ana <>",
                            "\"Ana <a@x.com>", "Ana <a@x.com", "a@x.com (Ana)", "\"a b@x.com", "\"a\"b@x.com",
                            "a@[10.0.0]", "a@[10.0.0.256]", "a@[IPv6:1::2::3]", "a@[x.com]", "jo\u00a0ao@x.com",
                            "a@ex\u00e1 mplo.com"}) {
        QStringList malformed;
        EXPECT_TRUE(ParseAddressListStrict(QString::fromUtf8(mau), malformed).isEmpty()) << mau;
        // The entry must come back exactly as typed, since this text is what the user will be
        // shown.
        EXPECT_EQ(malformed, QStringList{QString::fromUtf8(mau)}) << mau;
    }
}

// What the mail standards take: one-label domains, address literals, quoted local parts,
// UTF-8 local parts and domains (RFC 5321, 5322, 6531).
TEST(MailMessage, StrictAddressListTakesEveryStandardForm)
{
    for (const char* bom : {"suporte@localhost", "maria@servidor", "\"a b\"@x.com.br", "a@[10.0.0.1]",
                            "a@[IPv6:2001:db8::1]", "josé@exemplo.com.br", "ana@exemplo.çom.br", "\"a\\\"b\"@x.com",
                            "\"a@b\"@x.com", "!#$%&'*+-/=?^_`{|}~@x.com", "用户@例子.广告"}) {
        SCOPED_TRACE(bom);
        const QString a = QString::fromUtf8(bom);
        // Each address is tried bare, in angle brackets and after a display name; all three must
        // give the same address, with quotes and escapes kept as written.
        for (const QString& forma : {a, u'<' + a + u'>', QStringLiteral("Nome Sobrenome <") + a + u'>'}) {
            QStringList malformed;
            const QList<TMailAddress> got = ParseAddressListStrict(forma, malformed);
            EXPECT_TRUE(malformed.isEmpty()) << forma.toStdString();
            ASSERT_EQ(got.size(), 1) << forma.toStdString();
            EXPECT_EQ(got[0].address, a);
        }
    }
    // A local part alone, as a server may know one of its mailboxes.
    for (const char* nome : {"maria", "\"a b\"", "joão.silva"})
        EXPECT_TRUE(IsMailLocalPart(QString::fromUtf8(nome))) << nome;
    // An unquoted space, at sign or semicolon would change how the address or a list around it is
    // read; dots need text on both sides, and an opened quote must be closed.
    for (const char* nome : {"", "a b", "a@b", "a..b", "a;b", "\"a"})
        EXPECT_FALSE(IsMailLocalPart(QString::fromUtf8(nome))) << nome;
}

TEST(MailMessage, LineBreaksInHeaderValuesAddNoHeader)
{
    TMailMessage m;
    m.from = {QStringLiteral("Loja\r\nBcc: x@evil.com"), QStringLiteral("loja@x.com")};
    // The lenient parser is used on purpose: it may let the line break through, which leaves
    // ComposeMessage as the last guard.
    m.to = ParseAddressList(QStringLiteral("a@x.com\nBcc: y@evil.com"));
    m.subject = QStringLiteral("Pedido\r\nBcc: z@evil.com\nX-Injected: 1");
    m.plainText = QStringLiteral("corpo");
    const QByteArray head = HeaderBlock(ComposeMessage(m));
    // Only the start of a line matters: the words "Bcc:" may remain inside a value, where they are
    // plain text and add no header.
    for (const QByteArray& line : head.split('\n')) {
        EXPECT_FALSE(line.startsWith("Bcc:")) << head.toStdString();
        EXPECT_FALSE(line.startsWith("X-Injected:")) << head.toStdString();
    }
}

TEST(MailMessage, Utf8SubjectIsEncodedAndTheWireIsSevenBit)
{
    TMailMessage m;
    m.from = {QStringLiteral("Expedição"), QStringLiteral("loja@x.com")};
    m.to = {{QString(), QStringLiteral("a@x.com")}};
    m.subject = QStringLiteral("Cotação nº 12 — ação");
    m.plainText = QStringLiteral("Olá, João");
    m.html = QStringLiteral("<p>Olá, <b>João</b></p>");
    m.messageId = QStringLiteral("ABC123@x.com");
    const QByteArray wire = ComposeMessage(m);
    // Covers the bodies as well as the headers, so accented text in either must have been encoded.
    for (const char c : wire)
        ASSERT_FALSE(static_cast<unsigned char>(c) > 127) << wire.toStdString();
    const QByteArray head = HeaderBlock(wire);
    // An encoded word starts with =?, the form mail headers use for text outside ASCII.
    EXPECT_TRUE(head.contains("Subject: =?")) << head.toStdString();
    // Header names ignore case, so either spelling will do.
    EXPECT_TRUE(head.contains("Message-Id: <ABC123@x.com>") || head.contains("Message-ID: <ABC123@x.com>"))
        << head.toStdString();
    // Having both plain text and HTML is what calls for the alternative container.
    EXPECT_TRUE(head.contains("multipart/alternative")) << head.toStdString();
    // With each CRLF pair removed, a line feed still present would be a bare one.
    EXPECT_FALSE(QByteArray(wire).replace("\r\n", "").contains('\n'));
}

TEST(MailMessage, UnreadableAttachmentThrows)
{
    TMailMessage m;
    m.from = {QString(), QStringLiteral("loja@x.com")};
    m.plainText = QStringLiteral("x");
    // The message holds only the path; the file is read while composing, so that is where a
    // missing one shows.
    m.attachments = {QStringLiteral("/nonexistent/nota.pdf")};
    EXPECT_THROW(ComposeMessage(m), EInOutError);
}
