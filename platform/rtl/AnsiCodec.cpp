// Windows-1252 both ways; every byte value survives a round trip.
#include "platform/rtl/AnsiCodec.h"

namespace {

// Bytes 0x80..0x9F. The five the code page leaves undefined stand for themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

// Code points below 0x80 and from 0xA0 to 0xFF equal their byte. Others are searched in the table,
// where the index gives the byte: 0x2122 is at index 25 and yields 0x99.
char ByteFor(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == cp)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray AnsiFromString(const QString& text)
{
    const qsizetype n = text.size();
    // Each UTF-16 unit gives at most one byte, so n bytes are enough. w counts the bytes written,
    // and truncate() cuts off the uninitialized rest.
    QByteArray out(n, Qt::Uninitialized);
    char* dst = out.data();
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            dst[w++] = static_cast<char>(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
            dst[w++] = '?'; // one character outside the BMP, one byte
            ++i;
        } else {
            // A surrogate that gets here has no partner and still takes one byte.
            dst[w++] = QChar::isSurrogate(c) ? '?' : ByteFor(c);
        }
    }
    out.truncate(w);
    return out;
}

QString AnsiToString(const char* data, qsizetype size)
{
    QString out;
    // A null pointer or a size of zero or less gives an empty string before data is read.
    if (!data || size <= 0)
        return out;
    out.resize(size);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        // One byte gives exactly one UTF-16 unit: 0x80 becomes U+20AC, and 0x81 becomes U+0081,
        // which ByteFor finds again at index 1.
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QString AnsiToString(const QByteArray& bytes)
{
    return AnsiToString(bytes.constData(), bytes.size());
}
