// Character tests shared by the date and number writers and readers: ASCII only, so a
// locale's letters never pass for format codes or digits.
#pragma once
#include <QString>
#include <QStringView>

namespace formatchars {

inline bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

inline bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

inline QChar AsciiUpper(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 32)) : c;
}

inline bool MatchesAt(const QString& text, qsizetype pos, QStringView what)
{
    if (what.isEmpty() || pos < 0 || pos + what.size() > text.size())
        return false;
    return QStringView(text).mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

} // namespace formatchars
