// The function library's routines on datasets and on the shared database.
#pragma once
#include "Framework/functions/FuncoesBancoSql.h"
#include "platform/rtl/Variant.h"

#include <QString>
#include <QStringList>

class TDataSet;
class TClientDataSet;
class TQORConnection;
class TTB;

// --- copying records ---
// Appends to Destino a copy of Origem's current record: the modifiable fields Destino
// also has, without COD_EMPRESA unless CopiarEmpresa and without Destino's dictionary key
// fields; NovoRegistro appends through Destino's Novo. Posts when Gravar and applies when
// AplicarAtualizacoes, the required-field check off meanwhile. Always 0.
int copiaTabela(TDataSet* Origem, TTB* Destino, bool NovoRegistro, bool AplicarAtualizacoes, bool CopiarEmpresa,
                bool Gravar = true);
// Appends to Destino a copy of Origem's modifiable fields of the same name, and posts. Always 0.
int copiaClientDataSet(TDataSet* Origem, TDataSet* Destino);
// DuplicaRegistro is beside the grid that offers it (controls/grid/DuplicaRegistro.h).

// --- file version and decimal precisions ---
// True when TARQ_VER's md5 for Arquivo matches the file Pasta + Arquivo.
bool VerificaArquivoAtualizado(TQORConnection* Conexao, const QString& Pasta, const QString& Arquivo);
int PrecisaoDecimal(TDataSet* Configuracao, int Tipo);
double ArredondaPrecisaoDecimal(TDataSet* Configuracao, int Tipo, double Valor);

// --- register synchronisation (company 1 keeps the register, the others get copies) ---
// Coluna, NomeTabela, CampoChave, Codigo and the conditions come from program code;
// names are checked to be plain identifiers and values travel as parameters or
// quoted literals.
bool ConfiguradoSincronizacao(TQORConnection* Conexao, const QString& Coluna);
bool ValidaSincronizacao(TTB* Tabela, const QString& Coluna);
void SincronizaExcluir(TTB* Tabela, const QString& NomeTabela, const QString& CampoChave, const Variant& ValorChave,
                       const QString& Coluna, const QString& CondicaoExtra, int EmpresaExcluida = 1,
                       bool VerificarEmpresa1 = true);
void SincronizaExcluirComCodigoString(TTB* Tabela, const QString& NomeTabela, const QString& Coluna,
                                      const QString& Codigo);
void MsgErroSincronizacao(TTB* Tabela);
void SincronizaCadastro(const QString& NomeTabela, const QString& Coluna, const QString& CondicaoExtra, TTB* Origem);
void SincronizaCadastroComCodigoString(const QString& NomeTabela, const QString& Codigo, const QString& Coluna,
                                       TTB* Origem, const QString& Valor2, const QString& Campo2,
                                       const QString& Condicao);
// Frees the work table the synchronisation keeps between calls.
void LiberaSincronizacao();

// --- company selection (fields codigo, nome, selecao) ---
void CarregaEmpresas(TQORConnection* Conexao, TClientDataSet* Lista, TDataSet* EmpresaAtual);
void SelecionaEmpresa(TDataSet* Lista, TDataSet* EmpresaAtual);
QString EmpresasAgrupadas(TDataSet* Lista);

// --- connection and time zone ---
// Kind, user, host (Interbase only) and database; never the password.
QString TipoBancoString(TQORConnection* Conexao);
// The state's offset (FusoHorarioUF) with the company's summer-time mark.
QString RetornaFusoHorario(TQORConnection* Conexao, const QString& UF, int CodEmpresa);
