#pragma once
// The grid widget: a tree view over TGridDataModel with the group-by box, the find
// panel and the navigator bar.
#include "platform/ui/grid/GridDataModel.h"
#include "platform/ui/grid/GridNavigator.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QTreeView;
class TGridDelegate;

enum TGridFindPanelMode { fpNever, fpManual, fpAlways };

using TGridInitEditEvent = std::function<void(TGridView* view, TGridColumn* column, QWidget* editor)>;
using TGridEditKeyEvent = std::function<void(TGridView* view, TGridColumn* column, QWidget* editor, int& key,
                                             Qt::KeyboardModifiers modifiers)>;
using TGridKeyEvent = std::function<void(TGridView* view, int& key, Qt::KeyboardModifiers modifiers)>;

class TGridView : public QWidget
{
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);
    ~TGridView() override;

    TGridDataModel* Model() const { return model_; }
    QTreeView* TreeView() const { return tree_; }
    TGridNavigator* Navigator() const { return navigator_; }
    TDataSource* DataSource() const { return model_->DataSource(); }
    void SetDataSource(TDataSource* source) { model_->SetDataSource(source); }
    TDataSet* DataSet() const { return model_->DataSet(); }

    // Columns (the model's).
    int ColumnCount() const { return model_->ColumnCount(); }
    TGridColumn* Columns(int i) const { return model_->Columns(i); }
    TGridColumn* CreateColumn(const QString& fieldName = QString()) { return model_->CreateColumn(fieldName); }
    TGridColumn* ColumnByFieldName(const QString& name) const { return model_->ColumnByFieldName(name); }

    // Options.
    bool NavigatorVisible() const;
    void SetNavigatorVisible(bool visible);
    bool GroupByBoxVisible() const;
    void SetGroupByBoxVisible(bool visible);
    TGridFindPanelMode FindPanelMode() const { return findMode_; }
    void SetFindPanelMode(TGridFindPanelMode mode);
    bool FindPanelVisible() const;
    void ShowFindPanel(bool visible); // fpManual
    QString FindPanelInfoText() const;
    void SetFindPanelInfoText(const QString& text);
    QLineEdit* FindPanelEdit() const { return findEdit_; }
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    // Enter in a cell editor stores the value and opens the next cell's editor, as Tab
    // does (Shift+Tab: the cell before); after the row's last cell, the next row's first.
    bool GoToNextCellOnEnter() const { return nextCellOnEnter_; }
    void SetGoToNextCellOnEnter(bool value) { nextCellOnEnter_ = value; }
    int CellTextMaxLineCount() const { return maxLines_; }
    void SetCellTextMaxLineCount(int lines);
    // The data rows' height (0: the style's); with cell auto height, rows grow past it to
    // fit their texts but never draw lower.
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);

    // Footer: a row under the records with the model's footer summaries, each under its
    // column (a record count without a field under the first shown column).
    bool FooterVisible() const;
    void SetFooterVisible(bool visible);
    // The footer's text under a column, its items one a line.
    QString FooterText(const TGridColumn* column) const;

    // Set-up options: the indicator column at the left (current record and its state),
    // hints with the full text of cut cells, rows as high as their texts (up to
    // CellTextMaxLineCount lines), and the column chooser in the header menu.
    bool IndicatorVisible() const { return indicator_ != nullptr && !indicatorHidden_; }
    void SetIndicatorVisible(bool visible);
    bool CellHints() const { return cellHints_; }
    void SetCellHints(bool value) { cellHints_ = value; }
    // A cell's hint: its whole text when the cell cuts it, else empty.
    QString CellHint(const QModelIndex& index) const;
    bool CellAutoHeight() const { return autoHeight_; }
    void SetCellAutoHeight(bool value);
    // Text lines of every data row without cell auto height: one, or the most a shown memo
    // column asks for (its MaxLineCount above one). Long texts are cut with an ellipsis.
    int RowTextLines() const;
    bool ColumnsQuickCustomization() const { return quickCustomization_; }
    void SetColumnsQuickCustomization(bool value) { quickCustomization_ = value; }
    // One checkable entry per column the user may show or hide.
    void FillColumnChooser(QMenu& menu);

    // Current record and selection.
    TGridColumn* FocusedColumn() const;
    void SetFocusedColumn(TGridColumn* column);
    // Selected records' dataset rows in view order; the current one when none is selected.
    std::vector<int> SelectedRows() const;
    int SelectedRecordCount() const;
    Variant SelectedValue(int n, const QString& fieldName) const; // Empty when out of range
    void SelectAll();
    void ClearSelection();
    // Deletes the selected records, once the user said yes (DeletingConfirmation).
    void DeleteSelected();

    // Cell editing: opens the editor on the current cell (the new-item row included).
    bool ShowEditor();
    // Writes an open editor's value into the record; false (the editor kept open) when it holds
    // a value the field can't take.
    bool PostEditingData();
    QWidget* ActiveEditor() const;
    void FocusNewItemRow(TGridColumn* column = nullptr);

    // Navigation in the grid's order (the navigator's buttons).
    void GoFirst();
    void GoPrior();
    void GoNext();
    void GoLast();

    // Header menu: the standard items for a column; OnHeaderMenu appends its own after them
    // (a grid's popup-menu component).
    void FillHeaderMenu(QMenu& menu, TGridColumn* column);
    std::function<void(QMenu& menu, TGridColumn* column)> OnHeaderMenu;
    // The view's own menu, opened by a right click over its rows (not owned).
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* menu);

    TGridInitEditEvent OnInitEdit;
    TGridEditKeyEvent OnEditKeyDown;
    TGridKeyEvent OnKeyDown;

    // Detail levels (GridViewDetails.cpp): views drawn under an expanded record of this one,
    // each with its own columns, header and rows, side by side in tabs when there are
    // several. A detail view's rows follow this view's current record, so one record is
    // expanded at a time, the current one: expanding a record makes it current, and moving
    // to another record collapses it. The records get an expand mark; "+" and "-" expand and
    // collapse the current one, Down enters its details and Up on their first row leaves.
    // The views are not owned; while collapsed they go back to their parent, hidden.
    void AddDetailView(TGridView* detail, const QString& caption = QString());
    int DetailViewCount() const { return static_cast<int>(details_.size()); }
    TGridView* DetailView(int i) const;
    // False when the record could not be made current (the move was refused and reported).
    bool ExpandMasterRow(int dataRow);
    void CollapseDetails();
    int ExpandedMasterRow() const { return expandedRow_; } // -1 when none
    // What holds the detail views under the expanded record; nullptr while collapsed.
    QWidget* DetailHost() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TGridDelegate;
    void SyncCurrent(int dataRow);
    void CurrentChanged(const QModelIndex& current);
    void ApplyColumns();
    void UpdateGroupBox();
    void SpanGroupRows(const QModelIndex& parent);
    void HeaderMenu(const QPoint& pos);
    void HeaderMoved(int logical, int from, int to);
    void GoToPosition(int position);
    void MoveToCell(QWidget* editor, int step);
    int CurrentPosition() const;
    bool ConfirmDelete(int count) const;
    void DetailExpanded(const QModelIndex& index);
    void DetailCollapsed(const QModelIndex& index);
    void DetailRowFocused();
    void EnterDetails();
    bool DetailKey(QObject* watched, int key, Qt::KeyboardModifiers mods);
    void SuspendDetails();
    void ResumeDetails();
    void PlaceDetails(int dataRow);
    void ReleaseDetails();
    void DetailSizeChanged();
    void ExpandGroups(const QModelIndex& parent);

    TGridDataModel* model_;
    QTreeView* tree_;
    TGridDelegate* delegate_;
    TGridNavigator* navigator_;
    QWidget* footer_;
    QWidget* indicator_ = nullptr; // set-up options
    bool indicatorHidden_ = true;
    bool cellHints_ = false;
    bool autoHeight_ = false;
    bool quickCustomization_ = false;
    QPointer<QMenu> popupMenu_;
    int pressedSection_ = -1; // a header pressed, perhaps dragged to the group-by box
    QWidget* findPanel_;
    QLineEdit* findEdit_;
    QLabel* groupBox_;
    TGridFindPanelMode findMode_ = fpManual;
    bool multiSelect_ = false;
    bool nextCellOnEnter_ = false;
    int maxLines_ = 3;
    int rowLines_ = 1; // RowTextLines() the rows were laid out with
    int defaultRowHeight_ = 0; // layouts
    int syncing_ = 0;
    int movingHeader_ = 0;
    struct TDetailLevel
    {
        QPointer<TGridView> View;
        QString Caption;
    };
    std::vector<TDetailLevel> details_;
    int expandedRow_ = -1;
    QPointer<QWidget> detailHost_;
    int detailBusy_ = 0;   // expanding or collapsing: the tree's own signals are ours
    bool relayout_ = false; // a new height of the details is waiting
};
