// Service tracking, cost and material calculations of the production and purchasing screens.
#pragma once
#include "Framework/functions/FuncoesGlobais.h"

#include <QString>

class TClientDataSet;
class TDataSet;
class TQORConnection;
class TTB;

// Redefines pClientServicoRastreio as the tracking list of the material requests of one
// service order (budgets, then services, then stock) and fills it. Never raises: Result
// false and msg_retorno tell what went wrong. Order 0 gives an empty list.
TRetornoPadrao RastreioServico(TQORConnection* pConnection, int pCodEmpresa, int pCodOS,
                               TClientDataSet* pClientServicoRastreio);

// Cost of a purchased item from its price with ICMS and its taxes, by the company's tax
// regime (REGIME_FEDERAL and CONTRIBUINTE_IPI of Configuracao): Result_double, with the
// explanation in Result_string (lines joined by carriage returns). The unnamed arguments
// are kept for callers and not used.
TRetornoPadrao ValorCusto(TDataSet* NaoUsado1, TDataSet& Configuracao, double PrecoComICMS, double ValorICMS,
                          double ValorIPI, double CustosAquisicao, int NaoUsado2, const QString& NaoUsado3,
                          const QString& NaoUsado4, double ValorPIS, double ValorCOFINS, double ValorDesconto);
// An amount in the locale's currency format ("R$ 1.234,56", "-R$ 1.234,56").
QString TextoMoeda(double Valor);

// "<type> <format> -   <measure> <label>   x   <measure> <label>..." for the labelled
// measures of the format. An error is shown in a message box and gives "".
QString DescricaoMedidasME(int CodEmpresa, int CodTipo, int CodFormato, double Medida1, double Medida2,
                           double Medida3, double Medida4, TQORConnection* Conexao);

// Fills the derived fields of the current production-process step (hours per unit,
// set-up, totals) and gives an inserted step its sequence and code, probing the step table
// (which is reopened for it). A quantity of 0 with travar_hr_total 0 raises EZeroDivide
// before any field is written.
void CalcularProPro(TDataSet& Etapas, TTB& TabelaEtapas, double Quantidade, bool ManterCodigo,
                    const QString& PrefixoCodigo, const QString& NumeroCodigo);

// Makes sure the company has the inspection quota types 0 "NORMAL" and 1 "REINSPEÇÃO".
void VerificaTipoDeCotaInspecao(TQORConnection* Conexao, int CodEmpresa);

// 0 for an empty shape; no other shape has a computation.
double PesoEspecifico(const QString& Formato, double Medida1, double Medida2, double Medida3, double Medida4,
                      double Medida5, double Medida6);
// Kept for scripts: does nothing.
TRetornoPadrao ExecutaCalculadoraMaterial(const QString& Parametro1, const QString& Parametro2);
