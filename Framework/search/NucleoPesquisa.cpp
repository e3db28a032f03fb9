// The search core: field rules, patterns, remembered-choice sections and the statement.
#include "Framework/search/NucleoPesquisa.h"

#include "Framework/functions/FuncoesDatas.h"

namespace {

bool ComoSqlServer(TSqlEngine b)
{
    return b == TSqlEngine::SqlServer || b == TSqlEngine::Odbc;
}

bool CampoTexto(TFieldType t)
{
    return t == ftString || t == ftWideString || t == ftFixedChar || t == ftMemo ||
           t == ftWideMemo;
}

// The user's text as literal characters of a LIKE pattern.
QString SemCuringas(const QString& texto, TSqlEngine banco)
{
    QString r;
    r.reserve(texto.size() + 8);
    for (const QChar c : texto) {
        if (ComoSqlServer(banco)) {
            if (c == u'[' || c == u'%' || c == u'_') {
                r += u'[';
                r += c;
                r += u']';
                continue;
            }
        } else if (c == u'\\' || c == u'%' || c == u'_') {
            r += u'\\';
        }
        r += c;
    }
    return r;
}

} // namespace

QString CampoPesquisado(const QString& Indice)
{
    QString t = Indice;
    if (t.left(11).toUpper() == QLatin1String("COD_EMPRESA"))
        t = t.mid(12);
    const int p = t.indexOf(u';');
    return (p >= 0 ? t.left(p) : t).trimmed();
}

bool CampoDeData(TFieldType Tipo)
{
    return Tipo == ftDate || Tipo == ftDateTime || Tipo == ftTimeStamp;
}

QString PadraoPesquisa(TOpcaoPesquisa Opcao, const QString& Texto, int TamanhoMaximo, TSqlEngine Banco,
                       bool Literal)
{
    const QString texto = Literal ? SemCuringas(Texto, Banco) : Texto;
    switch (Opcao) {
    case opIniciandoCom:
        // The room is counted on what the user typed, not on its escapes.
        return Texto.size() + 1 <= TamanhoMaximo ? texto + u'%' : texto;
    case opContendo:
        // Both wildcards always: a text one short of the box must not become "ends with".
        return u'%' + texto + u'%';
    case opExato:
        break;
    }
    return texto;
}

int TamanhoParametroPesquisa(const QString& Texto, int TamanhoMaximo)
{
    // Every character may come escaped, plus the two wildcards; UTF8 VARCHAR tops at 8191.
    const int base = qMax(TamanhoMaximo, static_cast<int>(Texto.size()));
    return qBound(1, base * 2 + 2, 8191);
}

QString SessaoPesquisa(const QString& Prefixo, int CodEmpresa, int CodUsuario, const QString& Tabela,
                       bool SemEmpresa)
{
    if (SemEmpresa)
        return Prefixo + u'_' + QString::number(CodUsuario) + Tabela;
    return Prefixo + u'_' + QString::number(CodEmpresa) + u';' + QString::number(CodUsuario) + Tabela;
}

TInstrucaoPesquisa MontaInstrucaoPesquisa(const TEntradaPesquisa& e)
{
    const bool mssql = ComoSqlServer(e.Banco);
    const QString tabela = e.Xtabela.toUpper();
    const QString campo = CampoPesquisado(e.Indice);
    const bool fonetica = e.Fonetica && !e.EditorData;
    const bool intervalo = e.EditorData && (e.TipoCampo == ftDateTime || e.TipoCampo == ftTimeStamp);
    const QString funcao = e.Banco == TSqlEngine::Sqlite ? QStringLiteral("funFonetica") : QStringLiteral("dbo.funFonetica");
    const QString colacao = mssql && e.TipoDicionario == QLatin1String("ftString")
                                ? QStringLiteral(" COLLATE Latin1_General_CI_AI ")
                                : QString();
    // Firebird neither compares a number with LIKE nor takes a collation on a parameter:
    // the column is cast, or carries the case- and accent-blind collation itself.
    QString expr = campo;
    if (e.Banco == TSqlEngine::Firebird && !e.EditorData) {
        if (e.TipoCampo != ftUnknown && !CampoTexto(e.TipoCampo))
            expr = QStringLiteral("CAST(") + campo + QStringLiteral(" AS VARCHAR(30))");
        else if (e.TipoDicionario == QLatin1String("ftString") && !fonetica)
            expr = campo + QStringLiteral(" COLLATE UNICODE_CI_AI");
    }
    if (fonetica)
        expr = funcao + u'(' + expr + u')';
    // What the user typed matches itself in every option; SQL Server's brackets need no clause.
    const bool literal = !fonetica && !e.EditorData;
    const QString escape = literal && !mssql ? QStringLiteral("ESCAPE '\\' ") : QString();
    // Firebird sizes a bare parameter after the column: the wildcards and escapes would not
    // fit in a text near the field's size.
    const QString parametro =
        e.Banco == TSqlEngine::Firebird && literal
            ? QStringLiteral("CAST(:pesquisa AS VARCHAR(%1))").arg(TamanhoParametroPesquisa(e.Texto, e.TamanhoMaximo))
            : QStringLiteral(":pesquisa");

    QString condicao;
    // Parenthesised: an "or" in the caller's condition must not escape the company and
    // active conditions.
    if (!e.Xfiltro2.trimmed().isEmpty())
        condicao += u'(' + e.Xfiltro2 + QStringLiteral(") and ");
    if (e.MostraAtivos) {
        if (e.Ativos == faAtivo)
            condicao += QStringLiteral(" ((INATIVO is NULL) or (INATIVO = 0))  and ");
        else if (e.Ativos == faInativo)
            condicao += QStringLiteral(" INATIVO = 1  and ");
    }
    condicao += expr;

    QString comparacao;
    if (intervalo)
        comparacao = QStringLiteral(" >=  :pesquisa  and ") + campo + QStringLiteral(" < :pesquisa_fim ");
    else if (fonetica)
        comparacao = QStringLiteral(" like  ") + funcao + QStringLiteral("( :pesquisa ") + colacao + QStringLiteral(" ) ");
    else
        comparacao = (e.EditorData ? QStringLiteral(" = ") : QStringLiteral(" like ")) + u' ' + parametro + u' ' +
                     colacao;
    comparacao += escape;

    const QString inicio = QStringLiteral("select ") + e.CamposSelect + QStringLiteral(" from ") + e.Xtabela;
    const QString ordem = QStringLiteral(" order by ") + QString(e.Indice).replace(u';', u',');
    TInstrucaoPesquisa r;
    const bool comEmpresa = e.Especiais == teTEMPRESA ||
                            (e.DicionarioTemCodEmpresa && tabela != QLatin1String("TMUNICIPIOS") &&
                             tabela != QLatin1String("TPAISES") && tabela != QLatin1String("TCONTAS_REFERENCIA"));
    if (tabela == QLatin1String("TEMPRESA")) {
        const QString codigo = e.Banco == TSqlEngine::Firebird ? QStringLiteral("CAST(CODIGO AS VARCHAR(30))")
                                                               : QStringLiteral("CODIGO");
        r.Sql = inicio + QStringLiteral(" Where ") + codigo + QStringLiteral(" LIKE ") + parametro + u' ' + escape +
                QStringLiteral("order by ") + QString(e.Indice).replace(u';', u',');
    } else if (comEmpresa) {
        const QString empresa = tabela.startsWith(QLatin1String("U_")) ? QStringLiteral("u_cod_empresa")
                                                                         : QStringLiteral("cod_empresa");
        r.Sql = inicio + e.PalavraWhere + e.CondicaoAntes + empresa + QStringLiteral(" = :cod_empresa and ") +
                condicao + comparacao + e.CondicaoDepois + ordem;
        r.Params.push_back({QStringLiteral("cod_empresa"), Variant(e.CodEmpresa), ftInteger});
    } else {
        // A phonetic or date search compares as it does with a company condition.
        if (fonetica || e.EditorData)
            r.Sql = inicio + QStringLiteral(" Where ") + condicao + comparacao + ordem;
        else
            r.Sql = inicio + QStringLiteral(" Where ") + condicao + QStringLiteral(" LIKE ") + parametro + u' ' + escape +
                    QStringLiteral("order by ") + QString(e.Indice).replace(u';', u',');
    }

    if (e.EditorData) {
        const TDateTime dia = DateOf(e.Data);
        const TFieldType tipo = intervalo ? ftDateTime : ftDate;
        auto valor = [&](TDateTime d) {
            return mssql ? TSqlParam{QString(), Variant(DataAmericana(d)), ftString}
                         : TSqlParam{QString(), Variant::FromDateTime(d), tipo};
        };
        TSqlParam p = valor(dia);
        p.Name = QStringLiteral("pesquisa");
        r.Params.push_back(p);
        if (intervalo) {
            TSqlParam f = valor(dia + 1);
            f.Name = QStringLiteral("pesquisa_fim");
            r.Params.push_back(f);
        }
    } else {
        r.Params.push_back({QStringLiteral("pesquisa"),
                            Variant(PadraoPesquisa(e.Opcao, e.Texto, e.TamanhoMaximo, e.Banco, literal)), ftString});
    }
    return r;
}
