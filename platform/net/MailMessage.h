// An e-mail message to compose: addresses, subject, bodies, inline pictures, attachments.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace net {

struct TMailAddress
{
    QString name;
    QString address; // addr-spec, without angle brackets
};

// Addresses separated by "," or ";" (outside quotes and angle brackets), each "addr",
// "<addr>" or "Name <addr>"; empty entries are dropped, entries without an address too.
QList<TMailAddress> ParseAddressList(const QString& text);

// The same list read strictly, for sending: each entry "addr", "<addr>" or "Name <addr>",
// addr a local part (dot-atom or quoted string), "@" and a domain of one or more labels
// (letters, digits, hyphens; an IDN name) or an address literal ("[10.0.0.1]",
// "[IPv6:...]"); non-ASCII characters as RFC 6531 allows them. An entry of any other form
// ("a@b@c.com", "Ana ana@x.com", "a@x.com (Ana)") is given back in malformed, trimmed, in
// order; empty entries are skipped.
QList<TMailAddress> ParseAddressListStrict(const QString& text, QStringList& malformed);

// A local part alone ("maria", "\"a b\""), as a server may take for one of its own mailboxes.
bool IsMailLocalPart(const QString& name);

// A picture the HTML body shows through "cid:<contentId>".
struct TMailInline
{
    QString contentId;
    QString fileName;
    QString mimeType; // e.g. "image/png"
    QByteArray data;
};

struct TMailMessage
{
    TMailAddress from;
    QList<TMailAddress> to;
    QString subject;
    QString messageId;        // without angle brackets; none when empty
    bool highPriority = false;
    QString plainText;        // text/plain part when not empty
    QString html;             // text/html part when not empty
    QList<TMailInline> inlines;
    QStringList attachments;  // file paths; each also gets its file name as Content-ID
};

// The message in its wire form (CRLF line ends), composed with GMime: multipart/alternative
// for plain text and HTML, multipart/related for the pictures, multipart/mixed for the
// attachments; RFC 2047 headers, quoted-printable texts, Base64 files. Line breaks in
// header values are turned into blanks. Throws EInOutError when an attachment cannot be read.
QByteArray ComposeMessage(const TMailMessage& message);

// The header text with every CR and LF replaced by a blank.
QString SingleLineHeader(const QString& value);

} // namespace net
