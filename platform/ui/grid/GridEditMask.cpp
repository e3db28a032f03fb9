/*
 * Turns dictionary edit masks into Qt input masks, and turns the text a masked editor shows back
 * into the value to store. Both directions start with the same split of the mask into body,
 * save-literals flag and blank character. No state is kept between calls, so the value has to be
 * read back with the same mask the editor was given.
 */
#include "platform/ui/grid/GridEditMask.h"

#include <QStringList>

namespace {

struct TMaskParts
{
    QString body;
    bool saveLiterals = true;
    QChar blank = u'_';
};

TMaskParts Split(const QString& mask)
{
    TMaskParts p;
    // The fields are separated by ";" not escaped with "\".
    QStringList fields;
    QString cur;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        // The backslash is copied along with its character because the code that walks the body
        // still has to see the pair as a literal. An escaped ";" therefore stays in its field.
        if (c == u'\\' && i + 1 < mask.size()) {
            cur += c;
            cur += mask[++i];
        } else if (c == u';') {
            fields << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    fields << cur;
    p.body = fields.value(0);
    // Only "0" drops the literals; a missing or empty flag keeps them.
    if (fields.size() > 1)
        p.saveLiterals = fields[1].trimmed() != QStringLiteral("0");
    if (fields.size() > 2 && !fields[2].isEmpty())
        p.blank = fields[2][0];
    return p;
}

bool IsMaskChar(QChar c)
{
    return QStringLiteral("09#LlAaCc").contains(c);
}

} // namespace

TGridEditMask ParseEditMask(const QString& mask)
{
    TGridEditMask out;
    const TMaskParts p = Split(mask);
    out.SaveLiterals = p.saveLiterals;
    if (p.body.isEmpty())
        return out;
    QString q;
    const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}");
    for (int i = 0; i < p.body.size(); ++i) {
        const QChar c = p.body[i];
        if (c == u'\\' && i + 1 < p.body.size()) {
            q += u'\\';
            q += p.body[++i];
            continue;
        }
        // Tested ahead of the switch, which would otherwise emit two separate case markers. "!" is
        // Qt's mark for ending case conversion.
        if (c == u'<' && i + 1 < p.body.size() && p.body[i + 1] == u'>') {
            q += u'!';
            ++i;
            continue;
        }
        switch (c.unicode()) {
        // Qt gives 0 and 9 the opposite meanings, so "!99/99/0000;1;_" becomes "00/00/9999;_".
        case '0': q += u'9'; break; // required digit
        case '9': q += u'0'; break; // optional digit
        case '#': q += u'#'; break;
        case 'L': q += u'A'; break;
        case 'l': q += u'a'; break;
        case 'A': q += u'N'; break;
        case 'a': q += u'n'; break;
        case 'C': q += u'X'; break;
        case 'c': q += u'x'; break;
        case '>': q += u'>'; break;
        case '<': q += u'<'; break;
        case '!': break; // trimming: Qt keeps the blanks out of text() anyway
        default:
            if (qtSpecial.contains(c))
                q += u'\\';
            q += c;
            break;
        }
    }
    out.InputMask = q + u';' + p.blank;
    return out;
}

QString MaskedValue(const QString& mask, const QString& displayed)
{
    const TMaskParts p = Split(mask);
    // Walk the mask and the text together: keep what was typed into mask positions,
    // and the literals too when they are saved.
    QString out;
    bool typed = false;
    int t = 0;
    for (int i = 0; i < p.body.size() && t <= displayed.size(); ++i) {
        const QChar c = p.body[i];
        // These marks take no place in the displayed text, so t must not advance.
        if (c == u'>' || c == u'<' || c == u'!')
            continue;
        QChar literal;
        bool isLiteral = true;
        if (c == u'\\' && i + 1 < p.body.size())
            literal = p.body[++i];
        else if (IsMaskChar(c))
            isLiteral = false;
        else
            literal = c;
        const QChar shown = t < displayed.size() ? displayed[t] : QChar(u' ');
        ++t;
        if (isLiteral) {
            if (p.saveLiterals)
                out += literal;
        } else if (shown != p.blank && shown != u' ') {
            out += shown;
            typed = true;
        } else if (p.saveLiterals) {
            // Holds the place of an unfilled position, so that what follows does not shift left.
            out += u' ';
        }
    }
    // For "12/3_", mask "99/99;0;_" gives "123" and "99/99;1;_" gives "12/3". With nothing typed
    // the collected literals are thrown away.
    return typed ? out.trimmed() : QString();
}
