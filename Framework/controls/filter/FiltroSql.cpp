/*
 * Turns the tree of filter items into one SQL condition string. Condicao hands the root to a
 * short-lived builder that walks the tree depth first: a group joins the text of its children, a
 * leaf looks up its field and writes a comparison. The field's dictionary type then steers
 * everything: whether the column gets a collation, what counts as blank, and which form Literal
 * gives the value. Errors surface as exceptions, so a caller gets a whole condition or none.
 */
#include "Framework/controls/filter/FiltroSql.h"

#include "platform/rtl/FormatSettings.h"
#include "platform/sql/SqlDialect.h"

#include <QLocale>

#include <cmath>

namespace FiltroSql {

namespace {

// Begins with a space because Coluna appends it directly to the column expression.
const QString kCollate = QStringLiteral(" COLLATE Latin1_General_CI_AI");

// Compares whole names after trimming, in any case: " ftmemo" matches "ftMemo", "ftMemo2" does
// not.
bool Em(const QString& tipo, std::initializer_list<const char*> tipos)
{
    const QString t = tipo.trimmed();
    for (const char* x : tipos)
        if (t.compare(QLatin1String(x), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Gets a double first, so that every kind of value passes the same validity check, and only then
// picks the form of the literal.
QString Numero(const Variant& value, const TInfoCampos& campo)
{
    double d = 0;
    bool ok = false;
    if (value.IsNumeric()) {
        d = value.AsDouble();
        ok = true;
    } else if (value.Kind() == VariantKind::Boolean) {
        d = value.AsBoolean() ? 1 : 0;
        ok = true;
    } else {
        const QString text = value.AsString().trimmed();
        // Typed by the user in the process format, or written with a point.
        ok = TryStrToFloat(text, d) || (d = text.toDouble(&ok), ok);
    }
    if (!ok || !std::isfinite(d))
        throw EConvertError(QString::fromUtf8("Valor inválido para o campo %1: %2").arg(campo.Descricao, value.AsString()));
    // Integers skip the double, which holds whole numbers exactly only up to 2^53:
    // 9007199254740993 would come out ending in 992.
    if (value.Kind() == VariantKind::Integer || value.Kind() == VariantKind::Int64)
        return QString::number(value.AsInt64());
    // A whole double loses its decimals: 1500.0 gives 1500. The limit stays below 2^53, so the
    // cast is exact.
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        return QString::number(static_cast<qint64>(d));
    // The shortest text that reads back as the same double: 1500.1, never 1500.0999999999999,
    // which an exact NUMERIC column compares as another value (or refuses as out of range).
    // Plain digits keep the literal exact; an exponent only where digits would run long.
    const double a = std::fabs(d);
    return QString::number(d, a >= 1e-4 && a < 1e15 ? 'f' : 'g', QLocale::FloatingPointShortest);
}

// A LIKE pattern: the user's "*" and "?" become the server's wildcards, the server's own
// wildcard characters stand for themselves. "[" opens a character class on SQL Server
// only; elsewhere (Firebird) escaping it is an invalid escape sequence.
QString Padrao(const QString& texto, bool curinga, bool colchete, bool& escapou)
{
    QString out;
    for (const QChar ch : texto) {
        // With curinga false, "*" and "?" fall to the last branch and stay ordinary characters.
        // With it true, "50%*" becomes "50\%%": a literal percent sign, then the wildcard.
        if (curinga && ch == QLatin1Char('*')) {
            out += QLatin1Char('%');
        } else if (curinga && ch == QLatin1Char('?')) {
            out += QLatin1Char('_');
        } else if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || (colchete && ch == QLatin1Char('[')) ||
                   ch == QLatin1Char('\\')) {
            // The backslash is the escape character, so one in the user's text has to be doubled
            // as well.
            out += QLatin1Char('\\');
            out += ch;
            // Only ever set to true here; the caller has to start it at false.
            escapou = true;
        } else {
            out += ch;
        }
    }
    return out;
}

class Construtor
{
public:
    Construtor(const std::vector<TInfoCampos>& campos, TSqlEngine engine)
        : campos_(campos), engine_(engine), sqlServer_(DialectFor(engine).IsSqlServer())
    {
    }

    // Recursive: a leaf gives its own parenthesized condition, a group joins what its children
    // give. raiz is true only for the outermost call.
    QString Item(const TGridFilterItem& item, bool raiz) const
    {
        if (!item.IsGroup)
            return Condicao(item);
        QStringList partes;
        for (const TGridFilterItem& filho : item.Items) {
            // A child group with no conditions gives empty text and is dropped, so no stray "and"
            // or "()" reaches the statement.
            const QString p = Item(filho, false);
            if (!p.isEmpty())
                partes << p;
        }
        if (partes.isEmpty())
            return QString();
        const bool ou = item.BoolOperator == fboOr || item.BoolOperator == fboNotOr;
        const bool nao = item.BoolOperator == fboNotAnd || item.BoolOperator == fboNotOr;
        const QString texto = partes.join(ou ? QStringLiteral(" or ") : QStringLiteral(" and "));
        // fboNotOr over A and B gives "not (A or B)"; the parentheses make the negation cover the
        // whole group, at the root too.
        if (nao)
            return QStringLiteral("not (") + texto + QLatin1Char(')');
        // A single part already carries its own parentheses. A root "A or B" comes back bare, so a
        // caller that adds " and ..." must wrap it first.
        if (raiz || partes.size() == 1)
            return texto;
        return QLatin1Char('(') + texto + QLatin1Char(')');
    }

private:
    const TInfoCampos& Campo(const QString& nome) const
    {
        // The item's name only selects an entry, in any case, and the first match wins. The SQL
        // takes Tabela and Campo from that entry, never the item's own text.
        for (const TInfoCampos& c : campos_)
            if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0)
                return c;
        throw EArgumentException(QStringLiteral("Campo desconhecido no filtro: %1").arg(nome));
    }

    // The column, with the comparison collation where it applies.
    QString Coluna(const TInfoCampos& c, bool vazioComoNulo = false) const
    {
        // Both names go in unquoted, so the entries of campos must hold plain identifiers.
        QString col = c.Tabela + QLatin1Char('.') + c.Campo;
        if (vazioComoNulo)
            col = QStringLiteral("coalesce(") + col + QStringLiteral(", '' )");
        // Added after the coalesce, so that it governs the whole expression. Only text columns get
        // it: SQL Server rejects a collation on a number or a date.
        if (sqlServer_ && TipoTexto(c.Tipo))
            col += kCollate;
        return col;
    }

    // Null or, for text, also ''.
    QString Vazio(const TInfoCampos& c, bool negado) const
    {
        // The coalesce turns null into '', so a single comparison covers both kinds of blank.
        if (TipoTexto(c.Tipo))
            return QLatin1Char('(') + Coluna(c, true) + (negado ? QStringLiteral(" <> '' )") : QStringLiteral(" = '' )"));
        return QLatin1Char('(') + Coluna(c) + (negado ? QStringLiteral(" is not null)") : QStringLiteral(" is null)"));
    }

    QString Like(const TInfoCampos& c, const QString& padrao, bool escapou, bool negado) const
    {
        QString s = QLatin1Char('(') + Coluna(c) + (negado ? QStringLiteral(" not like ") : QStringLiteral(" like ")) +
                    TSqlDialect::QuotedString(padrao);
        // The clause is needed only when Padrao put a backslash in; the SQL text holds a single
        // one.
        if (escapou)
            s += QStringLiteral(" escape '\\'");
        return s + QLatin1Char(')');
    }

    QString Condicao(const TGridFilterItem& item) const
    {
        const TInfoCampos& c = Campo(item.ItemName);
        // A value missing from the list reads as null instead of indexing past the end.
        const auto valor = [&](size_t i) { return i < item.Values.size() ? item.Values[i] : Variant::Null(); };
        const auto lit = [&](size_t i) { return Literal(valor(i), c, engine_); };
        QString op;
        // The six comparisons only choose op and go on to the shared end of the method; the other
        // operators return from their case.
        switch (item.Operator) {
        case foEqual: op = QStringLiteral(" = "); break;
        case foNotEqual: op = QStringLiteral(" <> "); break;
        case foLess: op = QStringLiteral(" < "); break;
        case foLessEqual: op = QStringLiteral(" <= "); break;
        case foGreater: op = QStringLiteral(" > "); break;
        case foGreaterEqual: op = QStringLiteral(" >= "); break;
        case foBlanks: return Vazio(c, false);
        case foNonBlanks: return Vazio(c, true);
        case foLike:
        case foNotLike: {
            bool escapou = false;
            const QString p = Padrao(valor(0).AsString(), true, sqlServer_, escapou);
            return Like(c, p, escapou, item.Operator == foNotLike);
        }
        case foBeginsWith:
        case foEndsWith:
        case foContains:
        case foNotContains: {
            bool escapou = false;
            const QString t = Padrao(valor(0).AsString(), false, sqlServer_, escapou);
            // The added "%" stay outside the escaped text: foContains with "5%" gives '%5\%%' and
            // the escape clause.
            const QString p = item.Operator == foBeginsWith ? t + QLatin1Char('%')
                              : item.Operator == foEndsWith ? QLatin1Char('%') + t
                                                            : QLatin1Char('%') + t + QLatin1Char('%');
            return Like(c, p, escapou, item.Operator == foNotContains);
        }
        case foBetween:
        case foNotBetween:
            return QLatin1Char('(') + Coluna(c) + (item.Operator == foNotBetween ? QStringLiteral(" not between ") : QStringLiteral(" between ")) +
                   lit(0) + QStringLiteral(" and ") + lit(1) + QLatin1Char(')');
        case foInList:
        case foNotInList: {
            const bool negado = item.Operator == foNotInList;
            QStringList lista;
            bool nulo = false;
            // Blanks are kept out of the list: "in (null)" matches no row, and a null inside "not
            // in (...)" keeps the test from ever being true.
            for (size_t i = 0; i < item.Values.size(); ++i) {
                if (item.Values[i].IsNullOrEmpty())
                    nulo = true;
                else
                    lista << lit(i);
            }
            QStringList partes;
            if (!lista.isEmpty())
                partes << QLatin1Char('(') + Coluna(c) + (negado ? QStringLiteral(" not in (") : QStringLiteral(" in (")) +
                              lista.join(QStringLiteral(", ")) + QStringLiteral("))");
            if (nulo)
                partes << Vazio(c, negado);
            if (partes.size() == 1)
                return partes.front();
            // The negated form needs "and": for a number field, 1 and blank give "((T.F not in
            // (1)) and (T.F is not null))", while the plain list joins "in" and "is null" with
            // "or".
            return QLatin1Char('(') + partes.join(negado ? QStringLiteral(" and ") : QStringLiteral(" or ")) + QLatin1Char(')');
        }
        }
        // A comparison with no value asks whether the field is blank.
        if (valor(0).IsNullOrEmpty() && (item.Operator == foEqual || item.Operator == foNotEqual))
            return Vazio(c, item.Operator == foNotEqual);
        return QLatin1Char('(') + Coluna(c) + op + lit(0) + QLatin1Char(')');
    }

    // A reference, so the vector must outlive the builder.
    const std::vector<TInfoCampos>& campos_;
    TSqlEngine engine_;
    bool sqlServer_;
};

} // namespace

bool TipoTexto(const QString& tipo)
{
    return Em(tipo, {"ftString", "ftGUID", "ftWideString", "ftFixedChar", "ftMemo", "ftFmtMemo", "ftWideMemo"});
}

bool TipoNumero(const QString& tipo)
{
    // A prefix test for this one name: whatever follows "ftSistemaFloat" still counts as a number.
    const QString t = tipo.trimmed();
    return t.startsWith(QLatin1String("ftSistemaFloat"), Qt::CaseInsensitive) ||
           Em(t, {"ftSmallint", "ftInteger", "ftWord", "ftFloat", "ftCurrency", "ftBCD", "ftFMTBcd", "ftAutoInc",
                  "ftLargeInt", "ftSistemaFatorConversao"});
}

bool TipoData(const QString& tipo)
{
    return Em(tipo, {"ftDate", "ftTime", "ftDateTime", "ftTimeStamp"});
}

bool TipoLongo(const QString& tipo)
{
    // The memo kinds are in TipoTexto too, so the two tests do not exclude each other.
    return Em(tipo, {"ftBlob", "ftMemo", "ftFmtMemo", "ftWideMemo", "ftGraphic", "ftTypedBinary", "ftBytes", "ftVarBytes"});
}

QString Literal(const Variant& value, const TInfoCampos& campo, TSqlEngine engine)
{
    // Comes before the type checks, so a blank never reaches the number or date conversion.
    if (value.IsNullOrEmpty())
        return QStringLiteral("null");
    if (TipoNumero(campo.Tipo))
        return Numero(value, campo);
    if (TipoData(campo.Tipo)) {
        TDateTime d = 0;
        try {
            d = value.AsDateTime();
        } catch (const Exception&) {
            // Rethrown with the field's description, so that the message names the field the user
            // filled in.
            throw EConvertError(QString::fromUtf8("Data inválida para o campo %1: %2").arg(campo.Descricao, value.AsString()));
        }
        const TSqlDialect& dialect = DialectFor(engine);
        // The whole part of a TDateTime counts days and the fraction is the time: 45000.0 gives a
        // date literal, 45000.5 (noon) one with the time. An ftDate field drops the time in any
        // case.
        const bool soData = campo.Tipo.trimmed().compare(QLatin1String("ftDate"), Qt::CaseInsensitive) == 0 || d == std::floor(d);
        return soData ? dialect.DateLiteral(d) : dialect.DateTimeLiteral(d);
    }
    if (Em(campo.Tipo, {"ftBoolean"})) {
        // Stored as a number unless its control names other values.
        if (value.Kind() == VariantKind::Boolean)
            return value.AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        if (value.IsNumeric())
            return Numero(value, campo);
        // Text such as "1" is written as a number; any other text, such as "S", falls through to
        // the quoted literal below.
        bool numero = false;
        value.AsString().trimmed().toLongLong(&numero);
        if (numero)
            return QString::number(value.AsString().trimmed().toLongLong());
    }
    return TSqlDialect::QuotedString(value.AsString());
}

QString Condicao(const TGridFilterCriteria& criteria, const std::vector<TInfoCampos>& campos, TSqlEngine engine)
{
    // The builder is a temporary that ends with this statement, so its reference to campos stays
    // valid throughout.
    return Construtor(campos, engine).Item(criteria.Root(), true);
}

} // namespace FiltroSql
