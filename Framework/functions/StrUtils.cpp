// Trimming and ASCII case helpers the function library builds on.
#include "Framework/functions/StrUtils.h"

#include "platform/rtl/Exception.h"

// Returns changed copies of texts, leaving the arguments untouched; trimming moves indexes inward
// and stops when they meet, so an all-blank text gives an empty one.
QString Trim(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

QString TrimLeft(const QString& text)
{
    qsizetype b = 0;
    while (b < text.size() && text.at(b).unicode() <= 32)
        ++b;
    return text.mid(b);
}

QString TrimRight(const QString& text)
{
    qsizetype e = text.size();
    while (e > 0 && text.at(e - 1).unicode() <= 32)
        --e;
    return text.left(e);
}

// Upper and lower case letters lie 32 codes apart in ASCII. Accented letters stay as they are, so
// "ação" becomes "AçãO".
QString UpperCaseAscii(const QString& text)
{
    QString r = text;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return r;
}

QString LowerCaseAscii(const QString& text)
{
    QString r = text;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

QString StringReplaceAll(const QString& text, const QString& from, const QString& to, bool ignoreCase)
{
    // QString::replace with an empty search text would insert the replacement between all
    // characters, so this case returns early.
    if (from.isEmpty())
        return text;
    QString r = text;
    r.replace(from, to, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return r;
}

QString ErrorRaisedText(const Exception& e)
{
    return e.ClassName() + QStringLiteral(" error raised, with message : ") + e.Message();
}
