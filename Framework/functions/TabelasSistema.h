// The in-memory data dictionary's types.
#pragma once
#include <QString>
#include <vector>

// The in-memory data dictionary: one entry per table, filled by the connection from
// the dictionary tables and read by tables, controls, grids and search screens.

struct TSListaLookup
{
    QString Texto; // shown
    QString Valor; // stored
};

struct TSLookupSAtrib
{
    QString CampoPai;   // field of this table
    QString CampoFilho; // the lookup table's field it must equal
};

struct TSRelacionaTabelaPai
{
    QString CampoPai;
    QString CampoFilho;
};

struct TSatrib
{
    QString Campo;
    QString Descricao;
    QString Tipo;
    int Tamanho = 0;
    bool Chave = false;
    QString Mascara;
    bool VisivelNaPesquisa = false;
    QString TipoControle;
    QString PropriedadeControle;
    std::vector<TSListaLookup> ValoresLista;
    int Incremento = 0;
    QString ValorPadrao;
    bool SomenteLeitura = false;
    bool Obrigatorio = false;
    bool Visivel = false;
    QString TabelaLookup;
    QString RetornoCampoLookup;
    int SequenciaPesquisa = 0;
    bool LookupRecebeAtualizacao = false;
    QString referencia1;
    QString referencia2;
    QString hint;
    int Precisao_decimal = 0;
    std::vector<TSLookupSAtrib> CamposLookup;
    bool NaoSincronizar = false;
    bool CampoDescritivo = false;
    bool BloquearDuplicacao = false;
    QString DisplayAbreviado;
};

struct TSTabela
{
    QString NomeTabela;
    int Versao = 0;
    bool PesquisaAvancada = false;
    QString TabelaPai;
    bool Descricao = false;
    std::vector<TSatrib> Campos;
    QString IndicePrimario;
    std::vector<TSRelacionaTabelaPai> RelacionamentoTabelaPai;
    bool Sincronizar = false;
    QString CampoConfigSincronismo;
    bool PermiteAgendamento = false;
    QString COD_MODULO;
    QString Descricao_Tabela;
};

using TArrayOfTabela = std::vector<TSTabela>;
