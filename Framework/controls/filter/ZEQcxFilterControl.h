// TZEQcxFilterControl: the advanced search's condition builder over a main table and the
// tables related to it in the data dictionary, turned into one SQL statement.
#pragma once
#include "platform/rtl/Component.h"
#include "platform/ui/grid/GridFilter.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class TDS;
class TFiltroEditor;
class TGridView;
class TQORConnection;
class TTB;

// What the statement returns.
enum TCampoRetorno {
    crTodosCamposTodasTabelas,      // every searchable field of every table
    crCamposTabelaPrincipal,        // the main table's searchable fields only
    crTotalRegistroTodasTabelas,    // the row count of the joined rows
    crTotalRegistroTabelaPrincipal  // the count of distinct main-table records
};

// One searchable field.
struct TInfoCampos
{
    QString Descricao;    // table description + ":" + field description
    QString Nome;         // TABLE__FIELD: the column's name and the statement's alias
    QString Tipo;         // dictionary type name ("ftString", ...)
    QString TipoControle; // "CheckBox", "Lista", ...
    QString PropControle; // control settings ("S;N" for a check box)
    // Where it comes from (not part of the stored name).
    QString Tabela;
    QString Campo;
};

// Everything about tables, fields, relations and value lists comes from the dictionary
// tables (sarquivo, satrib, sarq_relaciona_pai, slista_controle) read on the dataset's
// connection. Set CodEmpresa before DataSet.
class TZEQcxFilterControl : public QWidget, public TComponent
{
    Q_OBJECT
public:
    explicit TZEQcxFilterControl(TComponent* AOwner = nullptr, QWidget* parent = nullptr);
    ~TZEQcxFilterControl() override;

    // --- properties ---
    TTB* DataSet() const { return FDataSet; }
    // Prepares everything: fields, lists, joins, the empty result and the linked view's columns.
    void SetDataSet(TTB* Value);
    int CodEmpresa() const { return FCodEmpresa; }
    void SetCodEmpresa(int Value) { FCodEmpresa = Value; }
    TCampoRetorno CamposRetorno() const { return FCamposRetorno; }
    void SetCamposRetorno(TCampoRetorno Value) { FCamposRetorno = Value; }
    // The table view whose columns are the searchable fields; one of the control's own
    // when none is set before DataSet.
    TGridView* LinkComponent() const { return FCamposGrid; }
    void SetLinkComponent(TGridView* View) { FCamposGrid = View; }
    // Fields (table, field) the user may not see: no condition, column or select item is
    // made for them. Set before DataSet.
    using TCampoOculto = std::function<bool(const QString& Tabela, const QString& Campo)>;
    void SetCampoOculto(TCampoOculto Value) { FCampoOculto = std::move(Value); }

    // --- operations ---
    // The statement for the current conditions.
    QString CommandText();
    // The condition (no "where") for the current conditions, company restriction included.
    QString CondicaoSql();
    // Reopens DataSet with CommandText; errors are shown and leave it closed.
    void AplicaFiltro();
    // A condition selecting the main table's row whose key equals DataSet's current record.
    QString RegistroPosicionado();
    void SalvaVisao(const QString& pNomeVisao);
    // A blank name clears the conditions and gives true.
    bool CarregaVisao(const QString& pNomeVisao);
    void ExcluirVisao(const QString& pNomeVisao);
    void DefinirPadrao(const QString& pNomeVisao);
    // A new table (owned by the control) with the rows of the user's saved filters of the
    // table: SESSAO and CHAVE, ordered by CHAVE.
    TTB* ListaVisoes();
    bool UsuarioSincronizado();

    // --- the conditions ---
    TGridFilterCriteria Criteria() const;
    // Conditions on items that are no searchable field are dropped.
    void SetCriteria(const TGridFilterCriteria& criteria);
    void Clear();
    // Focuses the first condition row (depth first through the groups).
    void FocaPrimeiraCondicao();
    TFiltroEditor* Editor() const { return editor_; }

    // --- what SetDataSet prepared ---
    const std::vector<TInfoCampos>& CamposVisiveis() const { return FCamposVisiveis; }
    const QString& Tabela() const { return FTabela; }
    const QString& Relacionamento() const { return FRelacionamento; }
    const QString& CamposChave() const { return FCamposChave; }
    const QString& SessaoVisao() const { return FSessaoVisao; }
    const QString& ListaSelect() const { return FListaSelect; }
    const QString& ListaSelectTabelaPrincipal() const { return FListaSelectTabelaPrincipal; }
    // The kind of database the statements are written for (from DataSet's connection).
    bool SqlServer() const;

private:
    void CarregaCampos();
    void MontaRelacionamento();
    void CriaColunas();
    void AbreVisoes();
    TQORConnection* Conexao() const;
    bool TemCodEmpresa();

    TGridView* xLinkComponent = nullptr;
    TDS* xLinkDataSource = nullptr;
    TTB* FDataSet = nullptr;
    QString FListaSelect;
    QString FListaSelectTabelaPrincipal;
    QString FTabela;
    QString FRelacionamento;
    TGridView* FCamposGrid = nullptr;
    std::vector<TInfoCampos> FCamposVisiveis;
    QString FCamposChave;
    int FCodEmpresa = 0;
    TTB* FTBVisoes = nullptr;
    QString FSessaoVisao;
    TCampoRetorno FCamposRetorno = crTodosCamposTodasTabelas;
    TCampoOculto FCampoOculto;
    bool temCodEmpresa_ = false;
    std::vector<std::unique_ptr<TTB>> listas_; // tables given out by ListaVisoes
    TFiltroEditor* editor_ = nullptr;
};
