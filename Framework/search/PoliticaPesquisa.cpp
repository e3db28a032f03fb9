// The list-search screens' policies and the conditions of their own filters.
#include "Framework/search/PoliticaPesquisa.h"

#include "platform/sql/SqlDialect.h"

#include <QStringList>

// Supplies the settings that make each list-search screen behave differently, and builds the SQL
// fragments for the screens' own filters. The functions share no state, and each result depends
// only on the arguments. Where a fragment goes shows in its joining word: classification, material
// class and invoice conditions end in "and" to stand before another condition, while the supplier
// ones begin with it to stand after one. Those are empty when nothing is chosen, so they can be
// concatenated untested. CondicaoSubGrupo has no joining word at either end and is never empty.
TPoliticaPesquisa TPoliticaPesquisa::Geral()
{
    TPoliticaPesquisa p;
    p.PrefixoNome = QStringLiteral("NOME_PESQ_PADRAO");
    p.PrefixoOpcao = QStringLiteral("OPCAO_PESQ_PADRAO");
    p.PrefixoAtivo = QStringLiteral("ATIVO_PESQ_PADRAO");
    p.PrefixoFonetica = QStringLiteral("BUSFONETICA_PESQ_PADRAO");
    p.PrefixoGrade = QStringLiteral("PESQ_PADRAO_");
    p.AjustaOrcamento = true;
    return p;
}

// Starts from the structure's defaults, not from Geral(), so a setting added there does not reach
// this policy. The same holds for the two policies below.
TPoliticaPesquisa TPoliticaPesquisa::Produto()
{
    TPoliticaPesquisa p;
    p.PrefixoNome = QStringLiteral("NOME_PESQ_ITEM");
    p.PrefixoOpcao = QStringLiteral("OPCAO_PESQ_ITEM");
    p.PrefixoAtivo = QStringLiteral("ATIVO_PESQ_ITEM");
    p.PrefixoFonetica = QStringLiteral("BUSFONETICA_PESQ_ITEM");
    p.PrefixoGrade = QStringLiteral("PESQ_PADRAO_PRODUTO");
    p.AlturaPercentual = 80;
    p.LarguraOpcoesSemAtivos = 249;
    p.ModoData = mdOcultaTexto;
    p.Especiais = teTEMPRESA;
    p.IndiceSempreEmpresa = true;
    p.TamanhoSoTexto = true;
    p.OcultaBotoesUsuario = true;
    p.LimpaTextoAoMostrar = true;
    p.NomeDado = ndProduto;
    return p;
}

TPoliticaPesquisa TPoliticaPesquisa::NotaFiscal()
{
    TPoliticaPesquisa p;
    p.PrefixoNome = QStringLiteral("NOME_PESQ_PADRAO_NF");
    p.PrefixoOpcao = QStringLiteral("OPCAO_PESQ_PADRAO_NF");
    p.PrefixoFonetica = QStringLiteral("BUSFONETICA_PESQ_NF");
    p.RespeitaSessaoSemEmpresa = false;
    p.PrefixoGrade = QStringLiteral("PESQ_PADRAO_NF");
    p.AlturaPercentual = 80;
    // Goes with the absence of a PrefixoAtivo above: this policy offers no active filter whose
    // choice would need a section.
    p.TemAtivos = false;
    p.Especiais = teTEMPRESA;
    p.IndiceSempreEmpresa = true;
    p.ConfereCamposSelect = true;
    p.OcultaBotoesUsuario = true;
    p.LimpaTextoAoMostrar = true;
    p.FocoTextoAposFiltrado = true;
    return p;
}

TPoliticaPesquisa TPoliticaPesquisa::Fornecedor()
{
    TPoliticaPesquisa p;
    p.PrefixoNome = QStringLiteral("NOME_PESQ_PAD_FORN");
    p.PrefixoOpcao = QStringLiteral("OPCAO_PESQ_PAD_FUNC");
    p.PrefixoAtivo = QStringLiteral("ATIVO_PESQ_PAD_FUNC");
    p.PrefixoFonetica = QStringLiteral("BUSFONETICA_PESQ_ITEM");
    p.PrefixoGrade = QStringLiteral("PESQ_PADRAO_FORNECE");
    p.AlturaPercentual = 80;
    p.ModoData = mdOcultaTextoSegundo;
    p.Especiais = teTEMPRESA;
    p.IndiceSempreEmpresa = true;
    p.OcultaBotoesUsuario = true;
    p.PalavraWhere = QStringLiteral(" where ");
    return p;
}

// Under ndPrefixado, table TPRODUTO and name CODI give TPRODUTO_P_CODI. Under any other rule the
// name is taken as already complete and the table is ignored; only TPRODUTO_P_CODI, in any letter
// case, is exchanged for another search.
QString NomePesquisaDado(TNomeDado Regra, const QString& Tabela, const QString& Nome)
{
    if (Regra == ndPrefixado)
        return Tabela + QStringLiteral("_P_") + Nome;
    if (Nome.compare(QLatin1String("TPRODUTO_P_CODI"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("TPRODUTO_P_N_ES");
    return Nome;
}

// Stops at the first level holding 0, so a code below an unchosen level is ignored: 5, 2, 0, 9
// gives "cod_familia = 5 and cod_grupo = 2 and ".
QString CondicaoClassificacao(const TClassificacao& c)
{
    // The position is the level, in the order of TClassificacao: family, group, then the seven
    // sub-groups. A level added to that type needs its column here, or the loop would read past
    // the end.
    static const char* const kColunas[] = {"cod_familia",    "cod_grupo",      "cod_subGrupo1",
                                           "cod_subgrupo2",  "cod_subgrupo3",  "cod_subgrupo4",
                                           "cod_subgrupo5",  "cod_subgrupo6",  "cod_subgrupo7"};
    QString r;
    for (size_t i = 0; i < c.size() && c[i] != 0; ++i)
        r += (i ? QStringLiteral(" and ") : QString()) + QLatin1String(kColunas[i]) + QStringLiteral(" = ") +
             QString::number(c[i]);
    return r.isEmpty() ? r : r + QStringLiteral(" and ");
}

QString CondicaoClasseMaterial(qint64 CodClasse, int CodEmpresa)
{
    // Class 0 means none chosen, so products of every class stay in.
    if (CodClasse == 0)
        return {};
    // A subquery, not a list of codes: a class may hold more products than a statement
    // takes in a list.
    return QStringLiteral(" (CODIGO IN ( SELECT TPRODUTO.CODIGO FROM TPRODUTO INNER JOIN TFAMILIA ON "
                          "(TPRODUTO.COD_EMPRESA = TFAMILIA.COD_EMPRESA AND TPRODUTO.COD_FAMILIA = TFAMILIA.CODIGO) "
                          " WHERE TPRODUTO.COD_EMPRESA = ") +
           QString::number(CodEmpresa) + QStringLiteral(" AND TFAMILIA.COD_CLA_MATERIAL = ") +
           QString::number(CodClasse) + QStringLiteral(")) and ");
}

// Blank parts are left out, so model 55 alone gives a single test followed by " and ". Trimming
// serves only the blank test: the value is compared with its spaces as configured.
QString CondicaoConfiguracaoNF(const QString& Modelo, const QString& Serie, const QString& SubSerie)
{
    QStringList partes;
    // All three as literals: they come from configuration rows, not from the program.
    if (!Modelo.trimmed().isEmpty())
        partes << QStringLiteral("modelo = ") + TSqlDialect::QuotedString(Modelo);
    if (!Serie.trimmed().isEmpty())
        partes << QStringLiteral("serie = ") + TSqlDialect::QuotedString(Serie);
    if (!SubSerie.trimmed().isEmpty())
        partes << QStringLiteral("sub_serie = ") + TSqlDialect::QuotedString(SubSerie);
    return partes.isEmpty() ? QString() : partes.join(QStringLiteral(" and ")) + QStringLiteral(" and ");
}

// The first flag set wins, in the order written, and the others are then ignored. A null tipo
// counts as type 0, a plain supplier. With no flag the result is empty and every type is listed.
QString CondicaoTipoFornecedor(const TTipoFornecedor& t)
{
    if (t.XVendedor)
        return QStringLiteral(" and ((tipo = 2) or (tipo = 3))");
    if (t.XTransportadora)
        return QStringLiteral(" and (tipo = 1) ");
    if (t.XFornecedor)
        return QStringLiteral(" and ((tipo = 0) or (tipo is null)) ");
    if (t.xFornecedorTransportadora)
        return QStringLiteral(" and ((tipo = 1) or (tipo = 0) or (tipo is null)) ");
    return {};
}

// Product and family are alternatives: with both, a supplier linked to either one passes. The
// service group and the ME condition are each required on top of that. A code of 0 leaves its
// condition out.
QString CondicaoMaterialFornecedor(const TMaterialFornecedor& m)
{
    QString r;
    if (m.Produto) {
        r += QStringLiteral(" and (codigo in(select cod_fornecedor from tfornece_materiais where cod_empresa = "
                            "tfornece.cod_empresa and cod_produto = ") +
             QString::number(m.Produto) + u')';
        // With a family to follow, the outer parenthesis stays open so that the "or" remains
        // inside it; the family block then closes it with "))". Without one it closes here.
        if (!m.Familia)
            r += u')';
    }
    if (m.Familia) {
        r += (m.Produto ? QStringLiteral(" or ") : QStringLiteral(" and ")) +
             QStringLiteral("codigo in(select cod_fornecedor from tfornece_familia_grp where cod_empresa = "
                            "tfornece.cod_empresa and cod_familia = ") +
             QString::number(m.Familia);
        // The group only refines a family; alone it has no effect. SubGrupoServico and FormatoME
        // depend in the same way on GrupoServico and TipoME.
        if (m.Grupo)
            r += QStringLiteral(" and cod_familia_grp = ") + QString::number(m.Grupo);
        r += m.Produto ? QStringLiteral("))") : QStringLiteral(")");
    }
    if (m.GrupoServico) {
        r += QStringLiteral(" and codigo in(select cod_fornecedor from tfornece_serv_te where "
                            "tfornece_serv_te.cod_empresa = tfornece.cod_empresa and "
                            "tfornece_serv_te.cod_grupo_serv_ter = ") +
             QString::number(m.GrupoServico);
        if (m.SubGrupoServico)
            r += QStringLiteral(" and tfornece_serv_te.cod_sub_grupo_serv_ter = ") + QString::number(m.SubGrupoServico);
        r += u')';
    }
    if (m.TipoME) {
        r += QStringLiteral(" and codigo in(select cod_fornecedor from tfornece_me where tfornece_me.cod_empresa = "
                            "tfornece.cod_empresa and tfornece_me.cod_produto = ") +
             QString::number(m.TipoME);
        if (m.FormatoME)
            r += QStringLiteral(" and tfornece_me.cod_tipo_me = ") + QString::number(m.FormatoME);
        r += u')';
    }
    return r;
}

// Dependent levels are found by their own level number and parent; independent ones through the
// parent and child links in TFAMSUB_AUX. Acima is the code chosen one level up and is ignored at
// level 1, which has no sub-group above it.
QString CondicaoSubGrupo(int Nivel, bool Independentes, int CodEmpresa, qint64 Familia, qint64 Grupo, qint64 Acima)
{
    const QString f = QString::number(Familia), g = QString::number(Grupo), a = QString::number(Acima),
                  e = QString::number(CodEmpresa);
    if (!Independentes) {
        QString r = QStringLiteral(" nivel = ") + QString::number(Nivel) + QStringLiteral(" and COD_FAMILIA = ") + f +
                    QStringLiteral(" and cod_grupo = ") + g;
        // Level 3 under family 4, group 2 and sub-group 15 gives " nivel = 3 and COD_FAMILIA = 4
        // and cod_grupo = 2 and cod_anterior = 15".
        if (Nivel >= 2)
            r += QStringLiteral(" and cod_anterior = ") + a;
        return r;
    }
    const QString base = QStringLiteral(" cod_familia = ") + f + QStringLiteral(" and cod_grupo = ") + g;
    // Left without its closing parenthesis on purpose: each return below adds a last condition
    // inside the subquery and then closes it.
    const QString sub = QStringLiteral("(select COD_SUBGRUPO_FILHO from TFAMSUB_AUX  where cod_empresa = ") + e +
                        QStringLiteral(" and cod_familia = ") + f + QStringLiteral(" and cod_grupo = ") + g;
    // The first level lists the sub-groups marked for it plus those no link names as a child. In
    // SQL, NOT IN is never true against a list holding a NULL, hence the extra test.
    if (Nivel == 1)
        // A link row without a child must not hide every unmarked sub-group.
        return base + QStringLiteral(" and ((exibe_pri_nivel = 1) or(codigo not in ") + sub +
               QStringLiteral(" and COD_SUBGRUPO_FILHO is not null )))");
    // Nivel itself is not tested from here down: the parent's code alone decides, so one sub-group
    // may appear at several depths.
    return base + QStringLiteral(" and codigo in ") + sub + QStringLiteral(" and cod_subgrupo_pai = ") + a +
           QStringLiteral(" )");
}
