// Histories of who changed what on financial entries and bank-collection accounts, and the
// move of a deleted financial entry into the exclusion tables.
#pragma once
#include <QString>

class TDataSet;
class TTB;

// The separator a history block starts with when the log already holds text.
inline const QString SeparadorLogFinanceiro = QString(56, u'=');

// Appends one block to the entry's "log" while the entry is edited or inserted (nothing
// otherwise). Pagar nonzero: a payable entry. OutrosCustos may be null; its rows are
// listed only when it is not the account-rows dataset. A missing field raises
// EDatabaseError and leaves "log" as it was. The account rows keep their position.
// Line breaks inside a value are written as blanks (here and in MontaLogCNAB): each
// item stays one line of the history.
void MontaLogLancamentoFinanceiro(TDataSet& Lancamento, TDataSet& PlanoContas, int Pagar, TDataSet* OutrosCustos,
                                  int ModuloOrigem, const QString& Observacao);

// Copies the entry and its live account rows into the exclusion tables of its kind, with
// who, when and from where, and the entry's history. All in one transaction (a savepoint
// inside the caller's): when any step fails nothing of it stays in either exclusion
// table and the error reaches the caller, who must then keep the live entry. The live
// entry and its rows are not touched here.
void EnviaLancamentoFinanceiroParaExclusao(TTB& Lancamento, bool Pagar, int ModuloOrigem, const QString& Observacao);

// Appends one block about the account's bank-file state to the "log" of DataSetLog while
// the account is edited or inserted (nothing otherwise).
void MontaLogCNAB(TDataSet& Conta, TDataSet& DataSetLog, int ModuloOrigem, const QString& NaoUsado = QString());
