// The example screen: customers of the fixture database in a grid, their fields below it,
// and a stored script that looks up the city, checks the record before it is posted,
// saves it from a button and reacts to a double click on the grid.
#pragma once
#include "Framework/forms/Tela.h"
#include "platform/script/Engine.h"

class QLabel;
class QPushButton;
class TDataSource;
class TQORConnection;
class TQORControle;
class TQORcxGrid;
class TSqlConnection;
class TTB;

namespace zeq::example {

// The screen's name, under which its script is stored.
inline constexpr const char* NomeTelaExemplo = "TelaClientes";

// The screen's stored script.
const char* ScriptTelaExemplo();

// Adds the screen tables (scripts and user-defined fields) and the screen's script to a
// database holding the fixture.
void PreparaBancoExemplo(TSqlConnection& banco);

class TTelaExemplo : public TTTela
{
    Q_OBJECT
public:
    // The table opens on Conexao before the script runs; the connection must outlive the screen.
    explicit TTelaExemplo(TQORConnection& Conexao);
    ~TTelaExemplo() override;

    void RegistraComponenteScript(zeq::script::TScriptEngine& xscripter) override;

    TQORConnection& Conexao;
    TTB* TBClientes = nullptr;
    TDataSource* DSClientes = nullptr;
    TQORcxGrid* GradeClientes = nullptr;
    QWidget* GradeClientesLinhas = nullptr; // the grid's rows, whose mouse events the script hooks
    TQORControle* CampoCodigo = nullptr;
    TQORControle* CampoNome = nullptr;
    TQORControle* CampoCidade = nullptr;
    TQORControle* CampoNomeCidade = nullptr;
    QPushButton* BtnGravar = nullptr;
    QLabel* LblSituacao = nullptr;

private:
    void AtualizaChave();
};

} // namespace zeq::example
