// Fast paths first: most texts hold no surrogates and no character outside Latin-1, and the
// checks for that are plain loops the compiler vectorises.
#include "messaging/AnsiText.h"
#include "platform/rtl/AnsiCodec.h"

namespace {

bool HasSurrogates(const char16_t* p, qsizetype n)
{
    unsigned any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= (p[i] & 0xF800u) == 0xD800u;
    return any != 0;
}

// Characters that map to a byte of their own value: ASCII and U+00A0..U+00FF.
bool AllLatin1Bytes(const char16_t* p, qsizetype n)
{
    unsigned other = 0;
    for (qsizetype i = 0; i < n; ++i)
        other |= (p[i] >= 0x100u) | ((p[i] & 0xFFE0u) == 0x80u);
    return other == 0;
}

const char16_t* Units(QStringView text)
{
    return reinterpret_cast<const char16_t*>(text.data());
}

} // namespace

qsizetype AnsiLength(QStringView text)
{
    if (!HasSurrogates(Units(text), text.size()))
        return text.size();
    return AnsiFromString(text.toString()).size();
}

qsizetype AnsiAdvance(QStringView text, qsizetype from, qsizetype bytes)
{
    const qsizetype n = text.size();
    const qsizetype plain = std::min(n, from + bytes);
    if (!HasSurrogates(Units(text) + from, plain - from))
        return plain;
    const char16_t* p = Units(text);
    qsizetype i = from;
    for (qsizetype taken = 0; taken < bytes && i < n; ++taken)
        i += (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) ? 2 : 1;
    return i;
}

bool AnsiPlain(QStringView text)
{
    return AllLatin1Bytes(Units(text), text.size());
}

QString AnsiNormalized(QString text)
{
    if (AllLatin1Bytes(Units(text), text.size()))
        return text;
    return AnsiToString(AnsiFromString(text));
}
