// The first-rows rewrite, applied only outside quoted literals and quoted names.
#include "Framework/functions/FuncoesBancoSql.h"

#include <vector>

namespace {

// Stretches of the text outside '...' and "..." (a doubled quote stays inside).
struct TTrecho
{
    qsizetype Inicio;
    qsizetype Fim; // one past the end
};

// Scans once from left to right; only the character that opened a quoted part can close it, so an
// apostrophe inside "..." is plain text. For a 'b''c' d the stretches are 0 to 2 and 8 to 10.
// Empty stretches are left out.
std::vector<TTrecho> TrechosForaDeAspas(const QString& s)
{
    std::vector<TTrecho> fora;
    qsizetype inicio = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c != u'\'' && c != u'"') {
            ++i;
            continue;
        }
        if (i > inicio)
            fora.push_back({inicio, i});
        ++i;
        while (i < s.size()) {
            if (s[i] == c) {
                if (i + 1 < s.size() && s[i + 1] == c) {
                    i += 2;
                    continue;
                }
                break;
            }
            ++i;
        }
        // With an unclosed quote i is already at the end, so the rest of the text counts as quoted
        // and is never rewritten.
        i = i < s.size() ? i + 1 : i; // past the closing quote
        inicio = i;
    }
    if (inicio < s.size())
        fora.push_back({inicio, s.size()});
    return fora;
}

// Every occurrence of Procura (any case) outside quotes replaced by Troca.
QString TrocaForaDeAspas(const QString& s, const QString& Procura, const QString& Troca)
{
    QString r;
    r.reserve(s.size());
    qsizetype copiado = 0;
    for (const TTrecho& t : TrechosForaDeAspas(s)) {
        // The quoted text since the previous stretch is copied unchanged. Replacing stretch by
        // stretch also keeps a match from running across a quote.
        r += QStringView(s).mid(copiado, t.Inicio - copiado);
        r += QStringView(s).mid(t.Inicio, t.Fim - t.Inicio).toString().replace(Procura, Troca, Qt::CaseInsensitive);
        copiado = t.Fim;
    }
    r += QStringView(s).mid(copiado);
    return r;
}

qsizetype AchaForaDeAspas(const QString& s, const QString& Procura)
{
    for (const TTrecho& t : TrechosForaDeAspas(s)) {
        const qsizetype p = QStringView(s).mid(t.Inicio, t.Fim - t.Inicio).indexOf(Procura, 0, Qt::CaseInsensitive);
        // The position found is relative to the stretch, so its start is added to give an index
        // into the whole text.
        if (p >= 0)
            return t.Inicio + p;
    }
    return -1;
}

} // namespace

QString AjustaSelectFrist(int TipoBanco, const QString& Sql)
{
    QString s = Sql;
    if (TipoBanco == tbSQLServer)
        s = TrocaForaDeAspas(s, QStringLiteral("||"), QStringLiteral("+"));
    if (TipoBanco != tbMySQL && TipoBanco != tbOracle && TipoBanco != tbSQLServer)
        return s;
    static const QString marca = QStringLiteral(" FIRST ");
    const qsizetype p = AchaForaDeAspas(s, marca);
    if (p < 0)
        return s;
    // In "select FIRST 10 nome from t" the mark is found at 6 and is 7 long, so the count runs
    // from 13 to 15 and n is "10".
    const qsizetype inicioN = p + marca.size();
    qsizetype fimN = s.indexOf(u' ', inicioN);
    if (fimN < 0)
        fimN = s.size();
    const QString n = s.mid(inicioN, fimN - inicioN);
    if (n.isEmpty()) // nothing after the clause: no count to carry over
        return s;
    // The closing blank belongs to the clause, so that "FIRST 1 " does not match the start of
    // "FIRST 10 ". For MySQL the example becomes "select  nome from t limit 10".
    const QString clausula = QStringLiteral("FIRST ") + n + u' ';
    switch (TipoBanco) {
    case tbMySQL:
        return TrocaForaDeAspas(s, clausula, QStringLiteral(" ")) + QStringLiteral(" limit ") + n;
    case tbOracle:
        return QStringLiteral("Select *  from ( ") + TrocaForaDeAspas(s, clausula, QStringLiteral(" ")) +
               QStringLiteral(") where ROWNUM ") +
               (n == QLatin1String("1") ? QStringLiteral(" = 1 ") : QStringLiteral(" <= ") + n);
    default:
        return TrocaForaDeAspas(s, clausula, QStringLiteral(" TOP ") + n + u' ');
    }
}
