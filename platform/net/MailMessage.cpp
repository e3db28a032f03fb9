// Composing messages with GMime. glib's headers come before Qt's: Qt's "signals" macro
// would otherwise rewrite a glib structure member.
#include <gmime/gmime.h>

#include "platform/net/MailMessage.h"
#include "platform/rtl/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <arpa/inet.h>

#include <algorithm>
#include <mutex>

namespace net {

namespace {

// Builds mail messages as bytes with GMime and reads address lists typed by people. Both list
// readers fold line breaks and cut the text with SplitAddresses; ParseAddressList then lets GMime
// interpret each entry and drops what it cannot use, while ParseAddressListStrict checks each
// entry with the grammar functions here and hands back the refused ones. ComposeMessage builds the
// body from the inside out, wrapping parts in multiparts as needed, and writes the result to
// memory. GMime must be initialised before use, so the two functions that call it do that first.
void InitGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <typename T>
struct TRef
{
    T* p = nullptr;
    // Takes over the caller's reference without adding one, so it suits the result of a *_new
    // call.
    explicit TRef(T* ptr = nullptr) : p(ptr) {}
    ~TRef() { if (p) g_object_unref(p); }
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    T* operator->() const { return p; }
    operator T*() const { return p; }
};

QByteArray U8(const QString& s) { return s.toUtf8(); }

bool NonAsciiMailChar(QChar c)
{
    // No-break and other Unicode spaces are refused here, since they would look like a gap in an
    // address.
    if (c.isSpace())
        return false;
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
        return false;
    // Surrogates reach this case, so a character beyond 16 bits, seen as two halves, is accepted.
    default:
        return true;
    }
}

// Splits on "," and ";" outside double quotes, angle brackets and comments.
QStringList SplitAddresses(const QString& text)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    int angle = 0, comment = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            cur += c;
            // An escaped character is copied together with its backslash, so \" does not end the
            // quoted text. The entry keeps its quotes and escapes for the parsers.
            if (c == u'\\' && i + 1 < text.size())
                cur += text.at(++i);
            else if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'<')
            ++angle;
        else if (c == u'>' && angle > 0)
            --angle;
        else if (c == u'(')
            ++comment;
        else if (c == u')' && comment > 0)
            --comment;
        else if ((c == u',' || c == u';') && angle == 0 && comment == 0) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// RFC 5322 atext, with any non-ASCII character but spaces and controls (RFC 6531).
bool Atext(QChar c)
{
    static const QString especiais = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    // The dot and "@" are not in the ASCII set: LocalPart splits at dots first, and an "@" here
    // means the address had one too many.
    if (c.unicode() >= 128)
        return NonAsciiMailChar(c);
    return c.isLetterOrNumber() || especiais.contains(c);
}

bool HostLabel(const QString& l)
{
    // DNS limits a label to 63 characters. An empty label comes from a leading, trailing or
    // doubled dot, so "a..com" is refused here.
    if (l.isEmpty() || l.size() > 63 || l.startsWith(u'-') || l.endsWith(u'-'))
        return false;
    for (const QChar c : l)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-')))
            return false;
    return true;
}

// One or more labels; labels with non-ASCII letters must make a valid IDN name.
bool MailDomain(const QString& d)
{
    if (d.isEmpty() || d.size() > 253)
        return false;
    QString ascii = d;
    if (std::any_of(d.begin(), d.end(), [](QChar c) { return c.unicode() >= 128; })) {
        // Symbols and punctuation are refused before the conversion; marks are let through because
        // many scripts write vowels and accents with them.
        if (!std::all_of(d.begin(), d.end(), [](QChar c) { return c.unicode() < 128 || c.isLetterOrNumber() || c.isMark(); }))
            return false;
        // Converts to the ASCII form used in DNS, as "münchen.de" to "xn--mnchen-3ya.de", so the
        // label rules below can judge it. An invalid name comes back empty.
        ascii = QString::fromLatin1(QUrl::toAce(d, QUrl::AceTransitionalProcessing));
        if (ascii.isEmpty())
            return false;
    }
    const QStringList labels = ascii.split(u'.');
    return std::all_of(labels.begin(), labels.end(), HostLabel);
}

// "[192.0.2.1]" or "[IPv6:2001:db8::1]".
bool AddressLiteral(const QString& d)
{
    if (d.size() < 3 || !d.startsWith(u'[') || !d.endsWith(u']'))
        return false;
    const QString dentro = d.mid(1, d.size() - 2);
    // Sixteen bytes hold an IPv6 address; IPv4 uses four of them. Only inet_pton's verdict
    // matters, not the bytes.
    unsigned char buf[16];
    if (dentro.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive))
        return inet_pton(AF_INET6, dentro.mid(5).toLatin1().constData(), buf) == 1;
    // inet_pton takes only the dotted quad, nothing shorter or octal.
    return inet_pton(AF_INET, dentro.toLatin1().constData(), buf) == 1;
}

// The local part's end in a: the "@" after a dot-atom or a quoted string; -1 when a
// quoted string is not closed.
qsizetype LocalPartEnd(const QString& a)
{
    if (!a.startsWith(u'"'))
        return a.lastIndexOf(u'@');
    for (qsizetype i = 1; i < a.size(); ++i) {
        // Steps over the escaped character, so \" is not taken for the closing quote.
        if (a.at(i) == u'\\')
            ++i;
        else if (a.at(i) == u'"')
            return i + 1 < a.size() && a.at(i + 1) == u'@' ? i + 1 : -1;
    }
    return -1;
}

bool LocalPart(const QString& local)
{
    // The limit of 64 is in UTF-8 bytes, not characters: 33 letters "é" take 66 bytes and are
    // refused.
    if (local.isEmpty() || local.toUtf8().size() > 64)
        return false;
    if (local.startsWith(u'"')) {
        // RFC 5321 quoted string: printable ASCII and blanks, a backslash before any
        // printable character, non-ASCII text (RFC 6531).
        if (local.size() < 2 || !local.endsWith(u'"'))
            return false;
        // Looks only between the outer quotes, so an empty quoted string, just two quotes, is
        // accepted.
        for (qsizetype i = 1; i + 1 < local.size(); ++i) {
            const QChar c = local.at(i);
            if (c == u'\\') {
                // The escaped character must lie before the closing quote. In "a\" the backslash
                // at 2 moves i to 3, the last position, so the string is really unclosed and
                // refused.
                if (++i + 1 >= local.size())
                    return false;
                const ushort q = local.at(i).unicode();
                if (q < 32 || q > 126)
                    return false;
            } else if (c == u'"') {
                return false;
            } else if (c.unicode() >= 128 ? !NonAsciiMailChar(c) : (c.unicode() < 32 || c.unicode() == 127)) {
                return false;
            }
        }
        return true;
    }
    // The split keeps empty pieces, so ".a", "a." and "a..b" fail.
    for (const QString& atom : local.split(u'.'))
        if (atom.isEmpty() || !std::all_of(atom.begin(), atom.end(), Atext))
            return false;
    return true;
}

bool AddrSpec(const QString& a)
{
    const qsizetype arroba = LocalPartEnd(a);
    // Covers a missing "@" (-1) and an empty local part (0). The whole address is limited to 254
    // bytes in UTF-8.
    if (arroba <= 0 || a.toUtf8().size() > 254)
        return false;
    const QString domain = a.mid(arroba + 1);
    return LocalPart(a.left(arroba)) && (AddressLiteral(domain) || MailDomain(domain));
}

// A display name: anything but angle brackets outside its double quotes, which balance.
bool DisplayName(const QString& n, QString& unquoted)
{
    bool quoted = false;
    for (qsizetype i = 0; i < n.size(); ++i) {
        const QChar c = n.at(i);
        // Escapes count only inside quotes; elsewhere a backslash is an ordinary character of the
        // name.
        if (quoted && c == u'\\' && i + 1 < n.size()) {
            unquoted += n.at(++i);
            continue;
        }
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == u'<' || c == u'>'))
            return false;
        unquoted += c;
    }
    // Removes the blank that stood before "<" and reduces inner runs of blanks to one.
    unquoted = unquoted.simplified();
    return !quoted;
}

// Expects a trimmed, non-empty entry, either a bare address or a name followed by "<address>". out
// may be partly filled even when the result is false, so it counts only on true.
bool StrictMailbox(const QString& entry, TMailAddress& out)
{
    if (!entry.endsWith(u'>')) {
        out = {QString(), entry};
        return AddrSpec(entry);
    }
    // The address is inside the first "<" outside the name's quotes.
    bool quoted = false;
    qsizetype abre = -1;
    for (qsizetype i = 0; i < entry.size() && abre < 0; ++i) {
        const QChar c = entry.at(i);
        if (quoted && c == u'\\')
            ++i;
        else if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'<')
            abre = i;
    }
    if (abre < 0)
        return false;
    out.address = entry.mid(abre + 1, entry.size() - abre - 2).trimmed();
    return DisplayName(entry.left(abre), out.name) && AddrSpec(out.address);
}

// Folds line breaks in both fields, so neither can start another header line. The list takes its
// own reference, hence the unref of ours.
void AddMailbox(InternetAddressList* list, const TMailAddress& a)
{
    InternetAddress* ia = internet_address_mailbox_new(U8(SingleLineHeader(a.name)).constData(),
                                                       U8(SingleLineHeader(a.address)).constData());
    internet_address_list_add(list, ia);
    g_object_unref(ia);
}

GMimeObject* TextPart(const char* subtype, const QString& text)
{
    // The bytes stay UTF-8: g_mime_text_part_set_text would pick a narrower charset itself.
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    const QByteArray bytes = U8(text);
    // The stream copies the bytes, and each object keeps a reference to the one it wraps, so the
    // locals can go when the function ends. The caller owns the returned part.
    TRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    TRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part), wrapper);
    // Must name the encoding of the bytes above, or accented text would be shown wrongly.
    g_mime_text_part_set_charset(part, "utf-8");
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(part);
}

GMimeObject* DataPart(const QString& mimeType, const QByteArray& data)
{
    const QStringList mt = mimeType.split(u'/');
    const QByteArray type = U8(mt.value(0, QStringLiteral("application")));
    // A type without a slash gets the subtype "octet-stream"; "image/png" gives "image" and "png".
    const QByteArray sub = U8(mt.size() > 1 ? mt.at(1) : QStringLiteral("octet-stream"));
    GMimePart* part = g_mime_part_new_with_type(type.constData(), sub.constData());
    TRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size())));
    TRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

QString MimeTypeOf(const QString& path)
{
    static const QMimeDatabase db;
    const QMimeType t = db.mimeTypeForFile(path);
    return t.isValid() && !t.isDefault() ? t.name() : QStringLiteral("application/octet-stream");
}

// A Content-ID keeps to printable ASCII without blanks or angle brackets.
QString ContentIdOf(const QString& s)
{
    // Other characters are dropped, not replaced: "relatório 1.pdf" becomes "relatrio1.pdf". A
    // text with none that fit gives an empty result.
    QString out;
    for (const QChar c : s)
        if (c.unicode() > 32 && c.unicode() < 127 && c != u'<' && c != u'>' && c != u'"' && c != u'\\')
            out += c;
    return out;
}

} // namespace

QString SingleLineHeader(const QString& value)
{
    QString s = value;
    // The pair goes first so that it becomes one blank; done singly, "a\r\nb" would get two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

QList<TMailAddress> ParseAddressList(const QString& text)
{
    InitGMime();
    QList<TMailAddress> out;
    for (const QString& entry : SplitAddresses(SingleLineHeader(text))) {
        if (entry.trimmed().isEmpty())
            continue;
        // Parsing entry by entry keeps one bad address from costing the others, and lets ";"
        // separate addresses as "," does.
        TRef<InternetAddressList> list(internet_address_list_parse(nullptr, U8(entry).constData()));
        if (!list)
            continue;
        for (int i = 0; i < internet_address_list_length(list); ++i) {
            // Borrowed from the list, so it is not released here. A group has no address of its
            // own and is passed over.
            InternetAddress* ia = internet_address_list_get_address(list, i);
            if (!INTERNET_ADDRESS_IS_MAILBOX(ia))
                continue;
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
            if (!addr || !*addr)
                continue;
            const char* name = internet_address_get_name(ia);
            out.append({QString::fromUtf8(name ? name : ""), QString::fromUtf8(addr)});
        }
    }
    return out;
}

bool IsMailLocalPart(const QString& name)
{
    // The same test that strict parsing applies to the part before "@".
    return LocalPart(name);
}

QList<TMailAddress> ParseAddressListStrict(const QString& text, QStringList& malformed)
{
    malformed.clear();
    QList<TMailAddress> out;
    for (const QString& e : SplitAddresses(SingleLineHeader(text))) {
        const QString entry = e.trimmed();
        if (entry.isEmpty())
            continue;
        TMailAddress a;
        if (StrictMailbox(entry, a))
            out.append(a);
        else
            malformed.append(entry);
    }
    return out;
}

QByteArray ComposeMessage(const TMailMessage& m)
{
    InitGMime();
    TRef<GMimeMessage> msg(g_mime_message_new(TRUE));
    AddMailbox(g_mime_message_get_from(msg), m.from);
    for (const TMailAddress& a : m.to)
        AddMailbox(g_mime_message_get_to(msg), a);
    g_mime_message_set_subject(msg, U8(SingleLineHeader(m.subject)).constData(), "utf-8");
    {
        GDateTime* now = g_date_time_new_now_local();
        g_mime_message_set_date(msg, now);
        g_date_time_unref(now);
    }
    // If nothing is left after filtering, no Message-ID is set here.
    const QString id = ContentIdOf(m.messageId);
    if (!id.isEmpty())
        g_mime_message_set_message_id(msg, U8(id).constData());
    if (m.highPriority) {
        g_mime_object_set_header(GMIME_OBJECT(msg.p), "X-Priority", "1", nullptr);
        g_mime_object_set_header(GMIME_OBJECT(msg.p), "Importance", "high", nullptr);
    }

    // Bodies: plain and HTML as alternatives; the pictures beside the HTML.
    GMimeObject* htmlSide = nullptr;
    // The pictures hang on the HTML part, so with m.html empty this block, and the inlines with
    // it, is skipped.
    if (!m.html.isEmpty()) {
        htmlSide = TextPart("html", m.html);
        if (!m.inlines.isEmpty()) {
            GMimeMultipart* related = g_mime_multipart_new_with_subtype("related");
            g_mime_object_set_content_type_parameter(GMIME_OBJECT(related), "type", "text/html");
            // The HTML goes in first because the first part is the root of a "related" group, the
            // one the "type" parameter describes. Once added, the container holds it and our own
            // reference is released; the other parts follow the same pattern.
            g_mime_multipart_add(related, htmlSide);
            g_object_unref(htmlSide);
            for (const TMailInline& pic : m.inlines) {
                GMimeObject* p = DataPart(pic.mimeType, pic.data);
                g_mime_part_set_content_id(GMIME_PART(p), U8(ContentIdOf(pic.contentId)).constData());
                g_mime_object_set_disposition(p, GMIME_DISPOSITION_INLINE);
                if (!pic.fileName.isEmpty())
                    g_mime_part_set_filename(GMIME_PART(p), U8(SingleLineHeader(pic.fileName)).constData());
                g_mime_multipart_add(related, p);
                g_object_unref(p);
            }
            htmlSide = GMIME_OBJECT(related);
        }
    }
    GMimeObject* body = nullptr;
    // With everything present the tree is mixed(alternative(plain, related(html, pictures)),
    // files). Levels that are not needed are left out.
    if (!m.plainText.isEmpty() && htmlSide) {
        GMimeMultipart* alt = g_mime_multipart_new_with_subtype("alternative");
        GMimeObject* plain = TextPart("plain", m.plainText);
        g_mime_multipart_add(alt, plain);
        g_object_unref(plain);
        // HTML goes last: in "alternative" the parts run from plainest to richest, and a mail
        // reader shows the last one it can handle.
        g_mime_multipart_add(alt, htmlSide);
        g_object_unref(htmlSide);
        body = GMIME_OBJECT(alt);
    } else if (htmlSide) {
        body = htmlSide;
    } else {
        // Also taken when both texts are empty, so body is never null below.
        body = TextPart("plain", m.plainText);
    }

    if (!m.attachments.isEmpty()) {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        // The text comes first, ahead of the files.
        g_mime_multipart_add(mixed, body);
        g_object_unref(body);
        body = GMIME_OBJECT(mixed);
        for (const QString& path : m.attachments) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                // body is the mixed container and holds the parts added so far, so this one unref
                // frees them all. The message has not taken it yet and is freed by its TRef.
                g_object_unref(body);
                throw EInOutError(QStringLiteral("\"%1\" não pode ser lido: %2").arg(path, f.errorString()));
            }
            const QString name = QFileInfo(path).fileName();
            GMimeObject* p = DataPart(MimeTypeOf(path), f.readAll());
            g_mime_part_set_filename(GMIME_PART(p), U8(SingleLineHeader(name)).constData());
            // The file name also serves as Content-ID, filtered; a name without any usable
            // character gets none.
            const QString cid = ContentIdOf(name);
            if (!cid.isEmpty())
                g_mime_part_set_content_id(GMIME_PART(p), U8(cid).constData());
            g_mime_multipart_add(mixed, p);
            g_object_unref(p);
        }
    }
    g_mime_message_set_mime_part(msg, body);
    g_object_unref(body);

    // Works on a copy of the default options, so the CRLF line ends that mail needs stay limited
    // to this message.
    GMimeFormatOptions* opts = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(opts, GMIME_NEWLINE_FORMAT_DOS);
    TRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(msg.p), opts, out);
    g_mime_format_options_free(opts);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    // The array belongs to the stream, which is released on return, so its bytes are copied out.
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

} // namespace net
