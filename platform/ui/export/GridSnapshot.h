#pragma once
// What a grid export writes: the columns and the rows in view order (after sort, find and
// grouping), read from the view as a writer walks them, so no writer holds a copy of the grid.
#include "platform/dataset/DbTypes.h"
#include "platform/ui/grid/GridColumn.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TGridView;

struct TSnapshotColumn
{
    QString Caption;
    int Width = 100;                  // pixels, as on screen
    TAlignment Alignment = taLeftJustify;
    TGridColumnKind Kind = gkText;
    TGridDateMode DateMode = gdDate;  // gkDate
    QString DisplayFormat;            // numbers and dates; empty: the default one
    int Decimals = 2;                 // numbers without a display format
};

struct TSnapshotCell
{
    QString Text;   // as the grid shows it
    QVariant Value; // the stored value: null, bool, int/qlonglong, double, QDateTime/QDate/QTime, QString, QByteArray
};

enum TSnapshotRowKind {
    srGroup,        // a group row: Text, Level (0 = outermost)
    srData,         // a record: Cells, one per column of the snapshot
    srDetailHeader, // a detail block's captions: DetailColumns; Level = the detail's depth
    srDetail,       // a detail record: Cells, one per column of the block's DetailColumns
    srFooter        // the footer summaries, last: Cells, one per column (Text: the footer's text
                    // under it, its items one a line; Value: the summary's value when the column
                    // has exactly one item, else the text; both empty under a column without any)
};

struct TSnapshotRow
{
    TSnapshotRowKind Kind = srData;
    int Level = 0;
    QString Text;
    std::vector<TSnapshotCell> Cells;
    // srDetailHeader and srDetail: the block's columns (owned by the snapshot).
    const std::vector<TSnapshotColumn>* DetailColumns = nullptr;
};

struct TSnapshotOptions
{
    bool ExpandDetails = true; // detail views' records follow each master record
    bool DataOnly = false;     // writers put the stored values, not the shown text
};

// Return false to stop the walk.
using TSnapshotVisitor = std::function<bool(const TSnapshotRow& row)>;

class TGridSnapshot
{
public:
    QString Title;       // the document title (PDF title, sheet and page heading)
    QString Author;      // document author where the format keeps one
    QString ReportTitle; // printed above the header on the first page; empty: none
    std::vector<TSnapshotColumn> Columns;
    TSnapshotOptions Options;

    // Walks the rows in order; a row passed to the visitor is valid during that call only.
    // It can be walked more than once (a writer may need two passes).
    void ForEachRow(const TSnapshotVisitor& visit) const;
    // Rows a walk gives (group, data, detail and footer rows), when known without walking; else -1.
    int RowCountHint() const { return source_ ? sourceRows_ : static_cast<int>(rows_.size()); }

    // Hand-built snapshots (tests, non-grid callers): rows kept in memory.
    void AddRow(TSnapshotRow row) { rows_.push_back(std::move(row)); }
    // Grid snapshots: rows produced on demand by a source that calls the visitor in order
    // and stops when it returns false.
    using TRowSource = std::function<void(const TSnapshotVisitor& visit)>;
    void SetSource(TRowSource source, int rowCountHint = -1);
    // Detail blocks' column lists live as long as the snapshot.
    const std::vector<TSnapshotColumn>* AddDetailColumns(std::vector<TSnapshotColumn> columns);

private:
    std::vector<TSnapshotRow> rows_;
    TRowSource source_;
    int sourceRows_ = -1;
    std::vector<std::unique_ptr<std::vector<TSnapshotColumn>>> detailColumns_;
};

// The visible columns of a view in their order, and its rows read on demand: every shown
// record (all of them fetched), group rows with their text and level, and, when
// ExpandDetails is on, each detail view's records after their master record (the master
// dataset is moved through its rows; its position is restored when a walk ends), and the
// footer row last when the view shows its footer (not with DataOnly). The view must outlive
// the snapshot.
TGridSnapshot GridSnapshotOf(TGridView* view, const TSnapshotOptions& options,
                             const std::vector<TGridView*>& details = {});
