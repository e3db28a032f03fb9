// Business and fiscal vocabularies: screen-kind captions, the replenishment method, the tax
// code lists the combo boxes show, the freight-payer conversions and the tax-situation checks.
#pragma once
#include "platform/rtl/StringList.h"

#include <QString>

#include <memory>

// Caption of a screen kind (nfOutro .. nfF36, and 23 to 26 without a constant); empty for
// nfOutro and any value outside 1..26.
QString NomeFormularioToStr(int NomeFormulario);

// mrNenhum -1, mrProducao 1, mrCompra 0; and back, every other integer being mrNenhum.
int MetodoReposicaoToInt(int Metodo);
int IntToMetodoReposicao(int Valor);

// Each list is new and the caller's: entries "display text" TAB "stored value".
std::unique_ptr<TStringList> ListaTipoItem();
std::unique_ptr<TStringList> ListaCST_IPI();
std::unique_ptr<TStringList> ListaCST_PIS();
std::unique_ptr<TStringList> ListaCST_COFINS();
std::unique_ptr<TStringList> ListaModalidadeICMS();
std::unique_ptr<TStringList> ListaModalidadeICMS_ST();
std::unique_ptr<TStringList> ListaCST_ICMS_SimplesNacional();
std::unique_ptr<TStringList> ListaOrigem();
std::unique_ptr<TStringList> ListaFretePorConta();

// Freight payer between the register's codes (1, 2, 3, 10) and the tax ledger's and the
// electronic invoice's (0, 1, 2, 9). A text that is no number reads as 10; numbers
// outside the map come back unchanged.
int ConverterFretePorConta_QORParaSped(const QString& Valor);
int ConverterFretePorConta_QORParaNFe(const QString& Valor);
int ConverterFretePorConta_NFeParaQOR(const QString& Valor);

// Whether a tax situation may still be changed: false when one of the blocking codes
// occurs anywhere in the inspected text (for ICMS its characters 2 and 3 only).
bool VerificarPermissaoAlteracaoCSTPisCofins(const QString& CST);
bool VerificarPermissaoAlteracaoCSTICMS(const QString& CST);
bool VerificarPermissaoAlteracaoCSTIPI(const QString& CST);
