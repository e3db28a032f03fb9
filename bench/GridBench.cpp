// The grid over 100,000 records of a client dataset, offscreen: time to the first paint
// and to scroll to the last row, and the heap the grid adds above the dataset itself.
// Baseline: a QTreeView over a minimal table model that holds a copy of every cell as a
// QVariant (the usual way to show rows in Qt), over the same dataset.
//   bench_grid [rows [extra text fields]]   (QT_QPA_PLATFORM=offscreen is set unless given)
#include "bench/BenchGridView.h"
#include "bench/BenchTiming.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/grid/GridView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

using bench::Clock;
using bench::PaintNow;

// Fills a dataset, shows it in the grid under several settings and in a plain QTreeView over a
// copying model, and prints times and heap use side by side. main calls Fill once for the full
// dataset, then Measure for each setting, one discarded run and three that count, and keeps the
// medians. An empty dataset gives the widget's fixed cost, and ModelHeap the cost of the model
// without a widget. Heap figures are differences between two readings of the whole process, so
// anything else allocated between the readings is counted too.
double HeapBytes()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    // Large blocks are mapped on their own and appear only in hblkhd, so both counts are needed.
    // The fields of mallinfo2 are size_t and do not wrap at 2 GB as the int fields of mallinfo do.
    return static_cast<double>(m.uordblks + m.hblkhd);
}

double Ms(Clock::time_point a)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

// Five fields, and `extra` more texts of 20 characters.
void Fill(TClientDataSet& ds, int rows, int extra)
{
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("NOME", ftString, 40);
    ds.FieldDefs().Add("GRUPO", ftString, 10);
    ds.FieldDefs().Add("VALOR", ftCurrency);
    ds.FieldDefs().Add("ATIVO", ftBoolean);
    for (int e = 0; e < extra; ++e)
        ds.FieldDefs().Add(QStringLiteral("EXTRA%1").arg(e), ftString, 20);
    ds.CreateDataSet();
    ds.DisableControls();
    const char* groups[] = {"Norte", "Sul", "Leste", "Oeste"};
    for (int i = 1; i <= rows; ++i) {
        // Values follow the order of the field definitions, with the extra texts after the first
        // five. Record 3 gets "Oeste", 4.5 and false.
        TRecord r{Variant(i), Variant(QStringLiteral("Cliente número %1").arg(i)), Variant(groups[i % 4]), Variant(i * 1.5),
                  Variant(i % 2 == 0)};
        // Padding i to 12 digits gives 20 characters while e has one digit: "Texto 0
        // 000000000001".
        for (int e = 0; e < extra; ++e)
            r.push_back(Variant(QStringLiteral("Texto %1 %2").arg(e).arg(i, 12, 10, QChar(u'0'))));
        ds.AppendRecord(r);
    }
    ds.EnableControls();
    ds.MergeChangeLog();
    ds.First();
}

// The baseline's model: every cell's display text copied in.
class CopyModel : public QAbstractTableModel
{
public:
    explicit CopyModel(TDataSet& ds)
    {
        cols_ = ds.FieldCount();
        cells_.reserve(static_cast<size_t>(ds.RowCount() * cols_));
        // Cells are stored row by row, so with 5 columns row 2, column 3 is at 2 * 5 + 3 = 13. The
        // copy is taken once and does not follow later changes in the dataset.
        for (int r = 0; r < ds.RowCount(); ++r)
            for (int c = 0; c < cols_; ++c)
                cells_.push_back(ds.RowValue(r, ds.Fields(c)).ToQVariant());
        for (int c = 0; c < cols_; ++c)
            headers_ << ds.Fields(c)->FieldName();
    }
    // A valid parent has no rows, which keeps the tree view flat. The division needs at least one
    // column.
    int rowCount(const QModelIndex& p = QModelIndex()) const override { return p.isValid() ? 0 : static_cast<int>(cells_.size()) / cols_; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return cols_; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        return cells_[static_cast<size_t>(i.row() * cols_ + i.column())];
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(headers_.value(s)) : QVariant();
    }

private:
    int cols_ = 0;
    std::vector<QVariant> cells_;
    QStringList headers_;
};

struct Figures
{
    double firstPaintMs = 0;
    double scrollEndMs = 0;
    double heapBytes = 0;
};

// Modes 0 and 2 build the grid, 2 with the extra options; any other mode builds the baseline,
// which ignores fetchBlock.
Figures Measure(TDataSet& ds, int mode, int fetchBlock)
{
    Figures f;
    const double before = HeapBytes();
    // The clock starts before anything is built, so the first paint of the baseline includes
    // copying every cell.
    const auto a = Clock::now();
    TDataSource source;
    std::unique_ptr<QWidget> top;
    QTreeView* tree = nullptr;
    std::unique_ptr<CopyModel> copy;
    if (mode == 0 || mode == 2) {
        source.SetDataSet(&ds);
        auto* view = new TGridView();
        top.reset(view);
        if (mode == 2) {
            // What the framework grid switches on for every table view.
            view->SetCellHints(true);
            view->SetIndicatorVisible(true);
            view->SetCellAutoHeight(true);
            view->SetCellTextMaxLineCount(3);
        }
        view->SetDataSource(&source);
        view->Model()->SetFetchBlockSize(fetchBlock);
        view->Model()->CreateDefaultColumns();
        tree = view->TreeView();
    } else {
        copy = std::make_unique<CopyModel>(ds);
        tree = new QTreeView();
        top.reset(tree);
        // Lets the tree view take one row's height for all instead of measuring each row.
        tree->setUniformRowHeights(true);
        tree->setRootIsDecorated(false);
        tree->setModel(copy.get());
    }
    top->resize(1000, 700);
    top->show();
    PaintNow(tree);
    f.firstPaintMs = Ms(a);

    const auto b = Clock::now();
    bench::ScrollToEnd(tree);
    f.scrollEndMs = Ms(b);
    // Read while the widget and model are still alive, so the figure includes both.
    f.heapBytes = HeapBytes() - before;
    // The view must go first: copy is declared after top and would otherwise be destroyed while
    // the view still used it.
    top.reset();
    return f;
}

// The model alone (no widget): flat, then sorted, reading every cell once.
void ModelHeap(TDataSet& ds, double& flat, double& sorted)
{
    const double before = HeapBytes();
    TDataSource source;
    source.SetDataSet(&ds);
    auto model = std::make_unique<TGridDataModel>();
    model->SetDataSource(&source);
    model->CreateDefaultColumns();
    qint64 chars = 0;
    // Reads every cell so that whatever the model keeps after a read is in the flat figure. The
    // sum of lengths gives the reads a use.
    for (int r = 0; r < model->rowCount(); r += 1)
        for (int c = 0; c < model->columnCount(); ++c)
            chars += model->index(r, c).data().toString().size();
    flat = HeapBytes() - before;
    model->SortBy(model->ColumnByFieldName(QStringLiteral("NOME")), Qt::DescendingOrder);
    // Measured from the same starting point as flat, so it includes flat; the cost of sorting is
    // the difference.
    sorted = HeapBytes() - before;
    if (chars == 0)
        std::printf("no text\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int extra = argc > 2 ? std::atoi(argv[2]) : 0;

    // Taken after QApplication exists, so Qt's own start-up memory is not charged to the dataset.
    const double empty = HeapBytes();
    TClientDataSet ds;
    Fill(ds, rows, extra);
    const double dataset = HeapBytes() - empty;
    std::printf("grid over %d records of %d fields; dataset heap %.1f MB\n", rows, 5 + extra, dataset / 1e6);

    // One warm-up each, then the median of three.
    const struct {
        const char* name;
        int mode;
        int block;
    } runs[] = {{"grid, all rows", 0, 0},
                {"grid, blocks of 1000", 0, 1000},
                {"framework options", 2, 0},
                {"baseline (copying model)", 1, 0}};
    std::vector<Figures> results;
    for (const auto& r : runs) {
        // The figures are dropped: what is allocated once and kept, such as caches, would
        // otherwise weigh on the first counted run.
        Measure(ds, r.mode, r.block);
        std::vector<double> p, s, h;
        for (int i = 0; i < 3; ++i) {
            const Figures f = Measure(ds, r.mode, r.block);
            p.push_back(f.firstPaintMs);
            s.push_back(f.scrollEndMs);
            h.push_back(f.heapBytes);
        }
        results.push_back({bench::Median(p), bench::Median(s), bench::Median(h)});
    }
    // The widget's fixed part (window, backing store, header, navigator): over no records.
    TClientDataSet none;
    // The same extra fields as the full dataset, so the header has as many columns.
    Fill(none, 0, extra);
    Measure(none, 0, 0);
    const double fixed = Measure(none, 0, 0).heapBytes;
    double flat = 0, sorted = 0;
    ModelHeap(ds, flat, sorted);

    const Figures& base = results.back();
    std::printf("%-26s %12s %12s %12s %14s %12s\n", "", "first paint", "to the end", "heap added", "heap/dataset", "vs baseline");
    for (size_t i = 0; i < results.size(); ++i) {
        const Figures& f = results[i];
        // The last two columns are ratios to the baseline, so below 1.00x is faster. The floor of
        // 0.001 ms avoids dividing by zero.
        std::printf("%-26s %9.1f ms %9.1f ms %9.2f MB %13.1f %% %5.2fx %5.2fx\n", runs[i].name, f.firstPaintMs, f.scrollEndMs,
                    f.heapBytes / 1e6, 100.0 * f.heapBytes / dataset, f.firstPaintMs / base.firstPaintMs,
                    f.scrollEndMs / std::max(base.scrollEndMs, 0.001));
    }
    std::printf("(vs baseline: first paint and scroll-to-end times over the copying model's)\n");
    std::printf("heap of the grid widget over no records (window, backing store, bars): %.2f MB\n", fixed / 1e6);
    // Subtracting the fixed part leaves what grows with the rows: 30 MB less 10 MB over a 40 MB
    // dataset would print 50.0 %.
    std::printf("grid, all rows, less that fixed part (the tree view's row layout and the model): %.2f MB = %.1f %% of the dataset\n",
                (results[0].heapBytes - fixed) / 1e6, 100.0 * (results[0].heapBytes - fixed) / dataset);
    std::printf("the model alone, every cell read: %.3f MB = %.2f %%; sorted: %.3f MB = %.2f %% of the dataset\n", flat / 1e6,
                100.0 * flat / dataset, sorted / 1e6, 100.0 * sorted / dataset);
    return 0;
}
