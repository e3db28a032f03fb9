/*
 * Gives a filter control whose working calls, such as CommandText and AplicaFiltro, go through one
 * helper that throws an Exception. Criteria returns a default value and SqlServer false. Clear and
 * FocaPrimeiraCondicao return without doing anything.
 */
#include "Framework/controls/ZEQcxFilterControl.h"

#include "Framework/data/TB.h"
#include "platform/ui/grid/GridView.h"

namespace {
// Being noreturn, it lets the value-returning methods below end in this call with no return
// statement.
[[noreturn]] void AindaNao()
{
    throw Exception(QStringLiteral("not yet"));
}
} // namespace

TZEQcxFilterControl::TZEQcxFilterControl(TComponent* AOwner, QWidget* parent) : QWidget(parent), TComponent(AOwner) {}
TZEQcxFilterControl::~TZEQcxFilterControl() = default;
// The pointer is stored before the throw, so FDataSet keeps the new value although the caller gets
// an exception.
void TZEQcxFilterControl::SetDataSet(TTB* Value) { FDataSet = Value; AindaNao(); }
QString TZEQcxFilterControl::CommandText() { AindaNao(); }
QString TZEQcxFilterControl::CondicaoSql() { AindaNao(); }
void TZEQcxFilterControl::AplicaFiltro() { AindaNao(); }
QString TZEQcxFilterControl::RegistroPosicionado() { AindaNao(); }
void TZEQcxFilterControl::SalvaVisao(const QString&) { AindaNao(); }
bool TZEQcxFilterControl::CarregaVisao(const QString&) { AindaNao(); }
void TZEQcxFilterControl::ExcluirVisao(const QString&) { AindaNao(); }
void TZEQcxFilterControl::DefinirPadrao(const QString&) { AindaNao(); }
TTB* TZEQcxFilterControl::ListaVisoes() { AindaNao(); }
bool TZEQcxFilterControl::UsuarioSincronizado() { AindaNao(); }
TGridFilterCriteria TZEQcxFilterControl::Criteria() const { return {}; }
void TZEQcxFilterControl::SetCriteria(const TGridFilterCriteria&) { AindaNao(); }
void TZEQcxFilterControl::Clear() {}
void TZEQcxFilterControl::FocaPrimeiraCondicao() {}
bool TZEQcxFilterControl::SqlServer() const { return false; }
