// TTB: moving by reopening on a condition, and location among the rows held.
#include "Framework/data/TB.h"

QString TTB::Posiciona(const QString& XcamposPesquisa) { (void)XcamposPesquisa; return {}; }
bool TTB::PosicionaTB(const QString& Filtro, bool Usar_Filtro2) { (void)Filtro; (void)Usar_Filtro2; return false; }
void TTB::TB_Proximo(bool Usar_Filtro2, const QString& IndiceAdicional) { (void)Usar_Filtro2; (void)IndiceAdicional; }
void TTB::TB_Anterior(bool Usar_Filtro2, const QString& IndiceAdicional) { (void)Usar_Filtro2; (void)IndiceAdicional; }
void TTB::Ultimo(bool Usar_Filtro2) { (void)Usar_Filtro2; }
bool TTB::Anterior() { Prior(); return true; }
bool TTB::Posterior() { Next(); return true; }
void TTB::MarcaRegistro() {}
void TTB::VaiParaRegistroMarcado() {}
bool TTB::GotoKey() { return false; }
TBookmark TTB::GetBookmark() { return {}; }
void TTB::GotoBookMark(const TBookmark& xreg) { (void)xreg; }
bool TTB::LocateTB(const QString& pString, const Variant& pVariant) { (void)pString; (void)pVariant; return false; }
bool TTB::LocateTB(const QString& pString, const std::vector<Variant>& pVariant) { (void)pString; (void)pVariant; return false; }
