// The ":name" parameter scanner (quotes, comments, "::" and ":=" skipped) and positional binding order.
#include "platform/sql/SqlParams.h"

namespace {
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Narrower than IsNameChar by the "$": ":$a" is no parameter, while ":a$" is one.
bool IsNameStart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Index just past the quoted run starting at `i` (quote char doubled inside); the text's
// end when the quote is never closed.
qsizetype SkipQuoted(const QString& sql, qsizetype i, QChar close)
{
    // A doubled closing character is stepped over as a pair. In 'a''b' from index 0, the quotes at
    // 2 and 3 are skipped together, the one at 5 closes, and 6 is returned.
    const qsizetype n = sql.size();
    ++i;
    while (i < n) {
        if (sql[i] == close) {
            if (i + 1 < n && sql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n;
}
} // namespace

QStringList TParsedSql::DistinctNames() const
{
    // A linear search keeps the order and the spelling of the first use: id, Name, ID gives id,
    // Name.
    QStringList result;
    for (const QString& name : Names)
        if (!result.contains(name, Qt::CaseInsensitive))
            result.append(name);
    return result;
}

// One pass from left to right in which each branch copies or replaces a whole token and moves i
// past it. "a = :id or b = :id" becomes "a = ? or b = ?" with the names id, id.
TParsedSql ParseSqlParams(const QString& sql, TSqlParseOptions options)
{
    TParsedSql out;
    out.Sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Quoted text is copied whole, so a colon or comment mark inside it is not looked at. An
        // unclosed quote takes the rest of the statement.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const qsizetype end = SkipQuoted(sql, i, c == u'[' ? QChar(u']') : c);
            out.Sql += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype end = sql.indexOf(u'\n', i);
            if (end < 0)
                end = n;
            if (options.StripComments)
                out.Sql += u' ';
            else
                out.Sql += QStringView(sql).mid(i, end - i);
            i = end; // the line break itself is kept
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            if (options.StripComments)
                out.Sql += u' ';
            else
                out.Sql += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u':') {
            // Must come before the name test, or the second colon of "::int" would start a
            // parameter on the next round.
            if (i + 1 < n && (sql[i + 1] == u':' || sql[i + 1] == u'=')) {
                out.Sql += QStringView(sql).mid(i, 2);
                i += 2;
                // "::type": the type name is no parameter
                while (i < n && IsNameChar(sql[i]))
                    out.Sql += sql[i++];
            } else if (i + 1 < n && IsNameStart(sql[i + 1])) {
                qsizetype end = i + 1;
                while (end < n && IsNameChar(sql[end]))
                    ++end;
                out.Names.append(sql.mid(i + 1, end - i - 1));
                out.Sql += u'?';
                i = end;
            } else {
                // A colon with no name after it is ordinary text.
                out.Sql += c;
                ++i;
            }
        } else {
            out.Sql += c;
            ++i;
        }
    }
    return out;
}

// The first match wins when names repeat. The result points into params, so it lasts only while
// that list is neither changed nor destroyed.
const TSqlParam* FindSqlParam(const TSqlParams& params, const QString& name)
{
    for (const TSqlParam& p : params)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// A name used twice yields the same pointer twice, which matches its two placeholders. Parameters
// that the statement doesn't name are ignored.
std::vector<const TSqlParam*> BindOrder(const TParsedSql& parsed, const TSqlParams& params)
{
    std::vector<const TSqlParam*> order;
    order.reserve(parsed.Names.size());
    for (const QString& name : parsed.Names) {
        const TSqlParam* p = FindSqlParam(params, name);
        if (!p)
            throw ESqlError(QStringLiteral("Parameter '%1' not found").arg(name));
        order.push_back(p);
    }
    return order;
}
