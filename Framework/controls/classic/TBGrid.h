// The classic data grid: the library's looks, its help hint, cell focus by name and row,
// read-only dictionary columns.
#pragma once
#include "platform/ui/Colors.h"
#include "platform/ui/grid/GridView.h"

#include <QPersistentModelIndex>
#include <QStringList>

#include <functional>

class QDialog;
class QLabel;

enum TAparencia { TAClassico, TAAzul };

class TTBGrid : public TGridView
{
    Q_OBJECT
    Q_PROPERTY(bool _AutoEdit READ prop_AutoEdit WRITE SetProp_AutoEdit)
    Q_PROPERTY(int _Aparencia READ prop_Aparencia WRITE SetProp_Aparencia)
    Q_PROPERTY(bool _Exporta_HTM_XLS READ prop_Exporta_HTM_XLS WRITE SetProp_Exporta_HTM_XLS)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
    Q_PROPERTY(bool AlwaysShowSelection READ AlwaysShowSelection WRITE SetAlwaysShowSelection)
    Q_PROPERTY(bool AlwaysShowEditor READ AlwaysShowEditor WRITE SetAlwaysShowEditor)
public:
    explicit TTBGrid(QWidget* parent = nullptr);

    bool prop_AutoEdit() const { return autoEdit_; }
    void SetProp_AutoEdit(bool v);
    int prop_Aparencia() const { return aparencia_; }
    void SetProp_Aparencia(int v);
    bool prop_Exporta_HTM_XLS() const { return exporta_; }
    void SetProp_Exporta_HTM_XLS(bool v) { exporta_ = v; }
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);

    TColor Color() const { return color_; }
    TColor TitleColor() const { return titleColor_; }
    TColor FooterColor() const { return footerColor_; }
    TColor AlternatingRowColor() const { return alternateColor_; }

    // The help line every grid hint ends with.
    static QString TextoAjuda() { return QStringLiteral("CTRL+F para pesquisa de grade (Pesquisa/Filtros/etc)"); }
    // The alternating colour of the style; the designed hint upper-cased on one line, then
    // the help line.
    void Loaded();
    // Moves to record pLinha (when above 0) and focuses the column of field pColuna (when
    // given); a missing row or column is told to the user.
    void FocoCelula(const QString& pColuna, int pLinha);
    int TotalLinhas() const;
    // On a table: columns of lookup or read-only dictionary fields become read-only.
    void SetReadOnly();
    // The search is refused while the dataset is being inserted into or edited.
    bool PesquisaGrid();
    // Grid search: the columns the search dialog shows, "field<TAB>width<TAB>title", and
    // their editors, "field;kind;p1;p2" (kinds CheckBox and CustomEdit).
    const QStringList& Selected() const { return selected_; }
    void SetSelected(const QStringList& v) { selected_ = v; }
    const QStringList& ControlType() const { return controlType_; }
    void SetControlType(const QStringList& v) { controlType_ = v; }
    // Shows the search dialog and gives its result; exec() when empty (tests drive it).
    std::function<int(QDialog& Dialogo)> ExecucaoPesquisaGrid;
    void DoubleClick();
    std::function<void(TTBGrid* sender)> OnDblClick;

    // Export (TBGridExportacao.cpp; Ctrl+Shift+E when _Exporta_HTM_XLS).
    // The records as SYLK, HTML, text or XML in a file the user picks, opened afterwards.
    void ExportGridData();
    static QString FiltroExportacao();

    // Hint window and row selection.
    // The window of cell hints and of the grid's hint: word wrapped, at most 300 wide over
    // memo, blob and picture fields, never taller than the monitor showing the grid.
    QLabel* HintWindow() const { return hintWindow_; }
    // Shows the hint for a point of the cells' area (viewport coordinates); false when
    // there is nothing to show.
    bool ShowHintAt(const QPoint& pos);
    // Whole rows are selected (otherwise single cells); the selection shows also while the
    // grid is not focused; every current cell opens its editor. Loading a grid with row
    // selection shows the selection always and the editor only on demand.
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool v);
    bool AlwaysShowSelection() const { return alwaysShowSelection_; }
    void SetAlwaysShowSelection(bool v);
    bool AlwaysShowEditor() const { return alwaysShowEditor_; }
    void SetAlwaysShowEditor(bool v) { alwaysShowEditor_ = v; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Export: the modal steps (overridden by tests). The save dialog over the filter text,
    // with the 1-based filter index in and out (false: cancelled); opening the written file.
    virtual bool EscolheArquivoExportacao(const QString& Filtro, QString& Arquivo, int& IndiceFiltro);
    virtual void AbreArquivoExportado(const QString& Arquivo);
    bool TrataTeclaExportacao(QEvent* event);

private:
    bool TrataEvento(QObject* watched, QEvent* event);
    void PintaCores();
    // Footer colour: the footer row under the records, null when the grid has none.
    QWidget* Rodape() const;
    // Hint window and row selection.
    bool TrataDica(QObject* watched, QEvent* event);
    void AplicaOpcoesLinha();
    void AbreEditorAtual();
    QLabel* hintWindow_ = nullptr;
    QPersistentModelIndex hintIndex_;
    bool rowSelect_ = false;
    bool alwaysShowSelection_ = false;
    bool alwaysShowEditor_ = false;

    bool autoEdit_ = false;
    bool dadosAbertos_ = false;
    const void* dadosLidos_ = nullptr;
    int aparencia_ = TAAzul;
    bool exporta_ = true;
    QString hint_;
    TColor color_ = clWhite;
    TColor titleColor_ = clBtnFace;
    TColor footerColor_ = clBtnFace;
    TColor alternateColor_ = clWindow;
    // Grid search.
    QStringList selected_;
    QStringList controlType_;
};
