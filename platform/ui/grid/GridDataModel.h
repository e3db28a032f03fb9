#pragma once
// The item model every grid draws: the rows of a data source's dataset, read in place.
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridFilter.h"
#include "platform/ui/grid/GridFormatRules.h"

#include <QAbstractItemModel>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class Exception;
class TDataSource;

enum TGridSummaryKind { skCount, skSum, skMin, skMax, skAverage };

// A summary of the shown records (the footer) or of a group's records (its group row).
// Null values are left out of every kind; a count without a field counts the records.
struct TGridSummaryItem
{
    TGridSummaryKind Kind = skCount;
    QString FieldName; // the column bound to this field; empty: none (counts only)
    QString Format;    // %1: the value as the column shows it; empty: the kind's own text
};

// Roles beyond Qt's own.
enum TGridRole {
    grRowKindRole = Qt::UserRole + 1, // TGridRowKind
    grDataRowRole,                    // dataset row (view order), -1 for others
    grValueRole                       // the stored value as a QVariant
};

// grkDetail: the row under an expanded master record that holds its detail levels.
enum TGridRowKind { grkData, grkNewItem, grkGroup, grkInserting, grkDetail };

// Rows are never copied: a cell reads TDataSet::RowValue for its row, and the current
// record through its fields while it is being edited. Sorting, the find filter and
// grouping keep one row number per shown record; without them the model keeps none.
// Top-level rows: the new-item row first (when shown), then records or group rows;
// records of a group are children of its row. An insert started elsewhere shows as an
// extra row after the records. Without grouping, rows come in blocks of FetchBlockSize
// as the view scrolls (0: all at once).
class TGridDataModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TGridDataModel(QObject* parent = nullptr);
    ~TGridDataModel() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const; // nullptr without a source

    // Columns, owned by the model.
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TGridColumn* Columns(int i) const { return columns_.at(static_cast<size_t>(i)).get(); }
    TGridColumn* CreateColumn(const QString& fieldName = QString());
    void DeleteColumn(TGridColumn* column);
    void ClearColumns();
    void MoveColumn(int from, int to);
    TGridColumn* FindColumn(const QString& name) const;          // case-insensitive
    TGridColumn* ColumnByFieldName(const QString& fieldName) const; // case-insensitive
    // One column per visible field of the open dataset, replacing the columns there are.
    void CreateDefaultColumns();
    // After changing a column's properties: redraws it.
    void ColumnChanged(TGridColumn* column);

    // What the user may do; the dataset must allow it too.
    bool Editing() const { return editing_; }
    void SetEditing(bool value) { editing_ = value; }
    bool Inserting() const { return inserting_; }
    void SetInserting(bool value) { inserting_ = value; }
    bool Deleting() const { return deleting_; }
    void SetDeleting(bool value) { deleting_ = value; }
    // A delete asks the user first (on by default).
    bool DeletingConfirmation() const { return deletingConfirmation_; }
    void SetDeletingConfirmation(bool value) { deletingConfirmation_ = value; }
    bool NewItemRowVisible() const { return newItemRow_; }
    void SetNewItemRowVisible(bool value);
    QString NewItemRowText() const { return newItemText_; }
    void SetNewItemRowText(const QString& text) { newItemText_ = text; }
    int FetchBlockSize() const { return fetchBlock_; }
    void SetFetchBlockSize(int rows);

    // Sorting: the columns' sort orders, one after the other. Clicking a header sorts
    // by that column alone (add: keeps the others).
    void SortBy(TGridColumn* column, Qt::SortOrder order, bool add = false);
    void ClearSort();
    std::vector<TGridColumn*> SortedColumns() const;
    void sort(int column, Qt::SortOrder order) override;

    // Grouping by the columns' group indexes (TGridColumn::SetGroupIndex).
    std::vector<TGridColumn*> GroupedColumns() const;
    void ClearGrouping();
    std::vector<TGridSummaryItem>& DefaultGroupSummaryItems() { return groupSummary_; }
    void GroupSummaryChanged();

    // Footer summaries: over every shown record (after the find filter), drawn under the view.
    std::vector<TGridSummaryItem>& FooterSummaryItems() { return footerSummary_; }
    void FooterSummaryChanged();
    // An item's value over the shown records, or over a group row's records.
    Variant SummaryValue(const TGridSummaryItem& item, const QModelIndex& groupIndex = QModelIndex()) const;
    // The value as the item shows it: "Quantidade=12", "Soma=R$ 10,00".
    QString SummaryText(const TGridSummaryItem& item, const Variant& value) const;

    // The find panel's text: every term must appear in some visible column's text
    // (case and accents ignored); "a phrase" in quotes is one term, -term excludes.
    const QString& FindText() const { return findText_; }
    void SetFindText(const QString& text);

    // Filter criteria: when active and not empty, the rows they reject are not shown. An
    // item is the column of that name, else the dataset's field of that name.
    TGridFilterCriteria& Filter() { return filter_; }
    const TGridFilterCriteria& Filter() const { return filter_; }
    // After changing Filter(): rebuilds the rows.
    void FilterChanged();

    // Conditional formatting, applied in order to the shown records' cells.
    std::vector<TGridFormatRule>& FormatRules() { return formatRules_; }
    const std::vector<TGridFormatRule>& FormatRules() const { return formatRules_; }
    // After changing FormatRules(): redraws the cells.
    void FormatRulesChanged();
    // What the rules give a cell of a dataset row (-1: the record being inserted).
    TGridCellFormat CellFormat(int dataRow, const TGridColumn* column) const;

    // Rows.
    TGridRowKind RowKind(const QModelIndex& index) const;
    int DataRow(const QModelIndex& index) const; // dataset row in view order, -1 for others
    // The index of a dataset row (fetching up to it); invalid when the find filter hides it.
    QModelIndex IndexOfDataRow(int row, int column = 0);
    QModelIndex NewItemRowIndex(int column = 0) const;
    int GroupRecordCount(const QModelIndex& groupIndex) const;
    // Records shown (after the find filter), all fetched or not.
    int ShownRecordCount() const;
    // The shown records' dataset rows in display order (fetches none).
    int ShownDataRow(int position) const;
    int ShownPosition(int dataRow) const; // -1 when hidden
    // Fetches every remaining block.
    void FetchAll();
    // Whether the answer has records not read yet: the records shown are not all there are.
    bool MoreToRead() const;
    // Gives the view at least `rows` top-level rows (the new-item row included) when the
    // answer has them, reading the dataset's packets they need.
    void FetchRows(int rows);
    // Detail rows: every record row has one child row (grkDetail) to hold its detail levels.
    bool DetailRows() const { return detailRows_; }
    void SetDetailRows(bool value);
    // The detail row of a shown (fetched) record; invalid otherwise.
    QModelIndex DetailRowIndex(int dataRow) const;
    // The record a detail row belongs to; -1 for other rows.
    int MasterDataRow(const QModelIndex& detailIndex) const;

    // Editing.
    // Puts the dataset on the row and into edit (or insert for the new-item row).
    bool BeginEdit(const QModelIndex& index);
    // Stores an editor's value in the record (text, check state, item value).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void Post();
    void Cancel();
    // The navigator's actions on the dataset, errors reported.
    void InsertRecord();
    void EditRecord();
    void Refresh();
    // Deletes these dataset rows (view order), with one refresh at the end.
    void DeleteRows(std::vector<int> rows);
    // Errors from the dataset during a view's call; default: the dialog service's error box.
    std::function<void(const Exception& error)> OnError;
    // Runs an action of the view (a handler of the event loop): an error is reported as
    // above, never thrown on. False when it failed.
    bool Guard(const std::function<void()>& action);
    // Whether the view still wants the dataset's next packet (its last row shown); unset:
    // always.
    std::function<bool()> FetchWanted;
    // Whether what surrounds the grid (the screen's field controls) holds a column's field
    // read-only now; unset: nothing does. Asked only for the record being edited or
    // inserted, the one whose state it depends on.
    std::function<bool(const TGridColumn* column)> FieldReadOnly;
    // Whether a cell of the record being edited can take a value now: the column can
    // edit and FieldReadOnly does not hold it.
    bool CanEditNow(const TGridColumn* column) const;
    // Moves the dataset to a row; false when the move failed (and was reported).
    bool MoveToDataRow(int row);
    // Called by a view while the dataset asks for pending values: its cell editor holds one
    // it refuses (the user was told), so the post under way stops silently.
    void RefuseUpdate() { updateRefused_ = true; }
    // A field's value on a dataset row; the pending value on the record being edited.
    Variant RecordValue(int dataRow, const TField* field) const;
    // What a column's OnValidateDrawValue finds of a dataset row's value (gveNone without
    // error icons). A handler that fails is reported once and asked no more.
    TGridValidateInfo CellValidation(const QModelIndex& index) const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The dataset moved to another record (row in view order, -1 when none).
    void CurrentRecordChanged(int dataRow);
    // The dataset's state changed (browse, edit, insert, closed).
    void StateChanged();
    // Rows were rebuilt (sort, filter, group, reopen).
    void RowsRebuilt();
    // Columns were added, removed, moved, shown or hidden.
    void ColumnsChanged();
    // The dataset asks for pending editor values (before a post).
    void UpdateDataRequested();
    // The footer's items changed (their values follow the rows' signals).
    void FooterSummaryItemsChanged();

private:
    class Link;
    struct Group;
    friend class TGridColumn;
    friend class Link;

    void Rebuild();
    void SetColumnGroupIndex(TGridColumn* column, int index);
    quint64 FieldStamp() const { return fieldStamp_; }
    void RebuildNow();
    bool BuildOrder(std::vector<int>& order) const;
    // Whether what the rows show needs every record of the dataset (sort, groups, find,
    // filter, footer summaries).
    bool NeedsEveryRow() const;
    void FetchNextPacket();
    void BuildGroups();
    void RecordsChanged();
    void ColumnsReset();
    void Report(const Exception& e) const;
    QString CellText(int dataRow, const TGridColumn* column) const;
    // A cell's look beyond its text (GridDataModelLook.cpp): the validation icon and hint,
    // the conditional formats.
    QVariant CellLook(int dataRow, TGridColumn* column, int role) const;
    TGridValidateInfo CellValidation(int dataRow, TGridColumn* column) const;
    Variant CellValue(int dataRow, const TGridColumn* column) const;
    QString GroupText(const Group* group) const;
    // The innermost group holding a shown position.
    const Group* InnermostGroupAt(int pos) const;
    Variant Summarize(const TGridSummaryItem& item, int first, int count) const;
    int RootRecordRows() const;
    QModelIndex RecordIndex(int dataRow) const; // a fetched, shown record's row; no fetching
    Group* DetailNode(int dataRow) const;
    int InsertRowPosition() const;
    bool IsEditingRow(int dataRow) const;
    bool Matches(int dataRow, const QStringList& include, const QStringList& exclude) const;
    bool FilterAccepts(int dataRow) const; // filter criteria
    void EmitRowsChanged();

    std::unique_ptr<Link> link_;
    std::vector<std::unique_ptr<TGridColumn>> columns_;
    bool editing_ = true;
    bool inserting_ = true;
    bool deleting_ = true;
    bool deletingConfirmation_ = true;
    bool newItemRow_ = false;
    QString newItemText_;
    int fetchBlock_ = 0;
    QString findText_;
    TGridFilterCriteria filter_; // filter criteria
    std::vector<TGridSummaryItem> groupSummary_;
    std::vector<TGridSummaryItem> footerSummary_;
    std::vector<TGridFormatRule> formatRules_;

    bool ordered_ = false;     // order_ holds the shown rows (sort, filter or grouping)
    std::vector<int> order_;   // shown dataset rows, display order
    std::vector<int> position_; // dataset row -> position in order_ (-1 hidden), when ordered_
    int total_ = 0;            // shown records
    int fetched_ = 0;          // of total_, without grouping
    std::unique_ptr<Group> root_;
    bool detailRows_ = false;
    mutable std::map<int, std::unique_ptr<Group>> detailNodes_; // per record asked for, until a rebuild
    bool insertFromNewItem_ = false;
    bool updateRefused_ = false;
    bool insertRowShown_ = false;
    bool fetchQueued_ = false; // the next packet asked for, read after the view's layouts
    int busy_ = 0;             // inside a call of ours that changes the dataset
    bool pendingRebuild_ = false;
    quint64 fieldStamp_ = 1;   // bumped when the columns' fields must be looked up again
};
