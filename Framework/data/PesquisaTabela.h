// What a table asks of the search layer: a search component it can run, the general
// search screen and the advanced search screen. The table knows only these faces; the
// search layer registers the screens' factories at start-up, so a program without
// that layer still builds and a search then fails with a clear error.
#pragma once
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TComponent;
class TDataSet;
class TQORConnection;
class TTB;

// A search component held in a table's `_Pesquisa` (the general search component).
class IPesquisaDaTabela
{
public:
    virtual ~IPesquisaDaTabela() = default;
    virtual void SetConnection(TQORConnection* Connection) = 0;
    virtual void SetProp_NomePesquisa(const QString& Nome) = 0;
    // Shows the search; the chosen record's primary-key values, empty when none.
    virtual QString Executa() = 0;
};

// The general search screen as a table sets it up and runs it.
struct TPedidoPesquisaGeral
{
    TQORConnection* ConexaoPesquisa = nullptr; // the screen's search queries
    TQORConnection* ConexaoXTB = nullptr;      // the screen's results table
    QString UserCaption1, UserCaption2;        // an empty caption hides the button
    std::function<void(TComponent* Sender)> UserButtom1, UserButtom2;
    std::optional<int> XCodEmpresa;            // unset: the screen keeps its default
    QString Xtabela;                           // table name without database
    QString XNomePesquisa;                     // upper case
    QString Xfiltro2;
    TTB* TTBPesquisa = nullptr;                // results shown in this table instead of the screen's own
    bool xFiltrado = false;                    // search at once when the screen opens
};

class ITelaPesquisaGeral
{
public:
    virtual ~ITelaPesquisaGeral() = default;
    // Shows the screen modally; true when the user confirmed a record (XOK).
    virtual bool Executa(const TPedidoPesquisaGeral& Pedido) = 0;
    // The screen's own results table, positioned on the chosen record after a confirm.
    virtual TDataSet* XTB() = 0;
};

// The advanced search screen over one table.
class ITelaPesquisaAvancada
{
public:
    virtual ~ITelaPesquisaAvancada() = default;
    // Shows the screen modally on Tabela with the view NomeVisao; true when closed with OK.
    virtual bool Executa(TTB* Tabela, const QString& NomeVisao) = 0;
    // Views were saved or deleted while the screen was open.
    virtual bool MudouVisao() const = 0;
};

// The platform's search dialog over the rows a table holds.
class IDialogoPesquisaTabela
{
public:
    virtual ~IDialogoPesquisaTabela() = default;
    // Shows the dialog modally over Tabela, which it may move; true when confirmed.
    virtual bool Executa(TTB* Tabela, const QString& Caption) = 0;
};

using TFabricaTelaPesquisaGeral = std::function<std::unique_ptr<ITelaPesquisaGeral>()>;
using TFabricaTelaPesquisaAvancada = std::function<std::unique_ptr<ITelaPesquisaAvancada>()>;
using TFabricaDialogoPesquisaTabela = std::function<std::unique_ptr<IDialogoPesquisaTabela>()>;

// Process-wide, like the application that owns the screens. Set by the search layer's
// start-up (and by tests); an empty factory means the screen is not available.
struct TTelasPesquisa
{
    TFabricaTelaPesquisaGeral Geral;
    TFabricaTelaPesquisaAvancada Avancada;
    TFabricaDialogoPesquisaTabela Dialogo;
};
TTelasPesquisa& TelasPesquisa();
