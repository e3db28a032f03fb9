// TTB: aggregates and set-wise statements computed by the database on a work table.
#include "Framework/data/TB.h"

Variant TTB::Maximo(const QString& Campos, const QString& WhereAdicional, bool IgnoraFiltros) { (void)Campos; (void)WhereAdicional; (void)IgnoraFiltros; return Variant(0); }
Variant TTB::Minimo(const QString& Campos, const QString& WhereAdicional, bool IgnoraFiltros) { (void)Campos; (void)WhereAdicional; (void)IgnoraFiltros; return Variant(0); }
Variant TTB::Soma(const QString& Campos, const QString& WhereAdicional, bool IgnoraFiltros) { (void)Campos; (void)WhereAdicional; (void)IgnoraFiltros; return Variant(0.0); }
int TTB::Contar(const QString& WhereAdicional, bool IgnoraFiltro, bool ignoraFiltro2) { (void)WhereAdicional; (void)IgnoraFiltro; (void)ignoraFiltro2; return 0; }
void TTB::Update(const QString& Campos, const QString& WhereAdicional) { (void)Campos; (void)WhereAdicional; }
Variant TTB::DeleteTB(const QString& WhereAdicional) { (void)WhereAdicional; return {}; }
