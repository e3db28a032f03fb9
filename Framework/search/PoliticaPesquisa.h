// What sets the list-search screens apart: each screen's sizes, remembered-choice sections,
// date handling, special tables and focus rules, and the extra conditions it searches with.
#pragma once
#include "platform/sql/SqlConnection.h"

#include <QString>

#include <array>

// How a screen edits a search on a date field.
enum TModoData {
    mdEditorData,         // a date editor in place of the text box
    mdOcultaTexto,        // the text box is hidden when the searched field is a date
    mdOcultaTextoSegundo  // the text box is hidden when the index's second field is a date
};

// How a screen treats tables without a company condition.
enum TTabelasEspeciais {
    teGeral,    // TEMPRESA, the shared tables and tables without COD_EMPRESA
    teTEMPRESA, // only TEMPRESA; every other table is searched by company
};

// How a search name given by the caller is looked up.
enum TNomeDado {
    ndPrefixado, // table + "_P_" + name
    ndProduto    // as given; the code search gives way to the one by name or technical description
};

struct TPoliticaPesquisa
{
    QString PrefixoNome, PrefixoOpcao, PrefixoAtivo, PrefixoFonetica; // empty: not remembered
    bool RespeitaSessaoSemEmpresa = true;
    QString PrefixoGrade;       // the results grid's layout name, before the table
    int AlturaPercentual = 70;  // of the monitor's height
    bool TemAtivos = true;      // the active/inactive option is offered
    int LarguraOpcoesSemAtivos = 250;
    TModoData ModoData = mdEditorData;
    TTabelasEspeciais Especiais = teGeral;
    bool IndiceSempreEmpresa = false;  // the results are kept in company order
    bool ConfereCamposSelect = false;  // select-list names missing from the dictionary are dropped
    bool TamanhoSoTexto = false;       // the dictionary size limits only text and GUID fields
    bool OcultaBotoesUsuario = false;  // XOcultaBotoesUsuario hides the extra buttons
    bool LimpaTextoAoMostrar = false;
    // The immediate search keeps the focus in the search box and runs on a date search as
    // well; otherwise it gives the focus to the grid and a date search waits for the user.
    bool FocoTextoAposFiltrado = false;
    bool AjustaOrcamento = false;       // the budget table hides its cost columns
    TNomeDado NomeDado = ndPrefixado;
    QString PalavraWhere = QStringLiteral(" Where ");

    static TPoliticaPesquisa Geral();
    static TPoliticaPesquisa Produto();
    static TPoliticaPesquisa NotaFiscal();
    static TPoliticaPesquisa Fornecedor();
};

// The saved search to preselect for a name the caller gave.
QString NomePesquisaDado(TNomeDado Regra, const QString& Tabela, const QString& Nome);

// The product classification chosen: family, group and sub-groups 1 to 7; 0 = not chosen.
using TClassificacao = std::array<qint64, 9>;

// "cod_familia = F and cod_grupo = G ... and "; stops at the first level not chosen.
QString CondicaoClassificacao(const TClassificacao& Codigos);

// The products of a material class, read by the database itself; "" for no class.
QString CondicaoClasseMaterial(qint64 CodClasse, int CodEmpresa);

// "modelo = 'A' and serie = 'B' and sub_serie = 'C' and " for the non-blank ones.
QString CondicaoConfiguracaoNF(const QString& Modelo, const QString& Serie, const QString& SubSerie);

// Which partners a supplier search lists.
struct TTipoFornecedor
{
    bool XFornecedor = false, XVendedor = false, XTransportadora = false, xFornecedorTransportadora = false;
};
QString CondicaoTipoFornecedor(const TTipoFornecedor& Tipo);

// What the suppliers supply; 0 = not chosen.
struct TMaterialFornecedor
{
    qint64 Produto = 0, Familia = 0, Grupo = 0;
    qint64 GrupoServico = 0, SubGrupoServico = 0;
    qint64 TipoME = 0, FormatoME = 0;
};
QString CondicaoMaterialFornecedor(const TMaterialFornecedor& m);

// The list filter of sub-group level N (1 to 7) from the codes above it; Acima is the
// group for level 1, the sub-group N - 1 otherwise.
QString CondicaoSubGrupo(int Nivel, bool Independentes, int CodEmpresa, qint64 Familia, qint64 Grupo, qint64 Acima);
