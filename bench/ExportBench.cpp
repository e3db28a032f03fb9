// Grid export of 100,000 records x 10 columns from a client dataset through the grid view,
// offscreen: wall time and peak memory of the XLSX and PDF writers.
// Baselines: libxlsxwriter writing the same cells straight from the dataset (constant-memory
// mode, as our writer uses, and its default mode), and QPdfWriter painting the same cell texts
// on a fixed grid with no layout work.
//   bench_export [rows]   (QT_QPA_PLATFORM=offscreen is set unless given)
#include "bench/BenchTiming.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/export/GridPageRenderer.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/GridWriters.h"
#include "platform/ui/grid/GridView.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <string>

namespace {

using bench::Figures;
using bench::Measure;
using bench::StatusMiB;

// Builds one client dataset in memory, attaches a grid view to it and writes the same records five
// times: three XLSX files and two PDFs. The grid writers work from a snapshot of the view, while
// DirectXlsx and DirectPdf read the dataset by row index. Each writer runs once inside Measure,
// which takes a new memory baseline per step, so memory kept from an earlier step can affect a
// later figure. kColumns must equal the number of fields Fill defines, as the direct writers index
// fields up to it.
constexpr int kColumns = 10;

void Fill(TClientDataSet& ds, int rows)
{
    // The order of these definitions is a contract with DirectXlsx, which picks the cell type by
    // position: 0, 3 and 4 are numbers, 5 is a date, the rest text.
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("NOME", ftString, 40);
    ds.FieldDefs().Add("GRUPO", ftString, 10);
    ds.FieldDefs().Add("VALOR", ftCurrency);
    ds.FieldDefs().Add("QTD", ftFloat);
    ds.FieldDefs().Add("DATA", ftDate);
    ds.FieldDefs().Add("CIDADE", ftString, 30);
    ds.FieldDefs().Add("EMAIL", ftString, 40);
    ds.FieldDefs().Add("CODIGO", ftString, 12);
    ds.FieldDefs().Add("OBS", ftString, 60);
    ds.CreateDataSet();
    ds.DisableControls();
    const char* groups[] = {"Norte", "Sul", "Leste", "Oeste"};
    const TDateTime base = QDateTimeToDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    // Values derive from i, so runs are repeatable. Row 98 gets group 98 % 4 = 2 (Leste), VALOR
    // 147, QTD 98 % 97 * 0.25 = 0.25, a date 98 days after the base and the code C00000098.
    for (int i = 1; i <= rows; ++i)
        ds.AppendRecord({Variant(i), Variant(QStringLiteral("Cliente número %1").arg(i)), Variant(groups[i % 4]),
                         Variant(i * 1.5), Variant(i % 97 * 0.25), Variant::FromDateTime(base + i % 700),
                         Variant(QStringLiteral("Cidade %1").arg(i % 500)), Variant(QStringLiteral("cliente%1@exemplo.com.br").arg(i)),
                         Variant(QStringLiteral("C%1").arg(i, 8, 10, QChar(u'0'))),
                         Variant(QStringLiteral("Observação do cliente %1, sem nada de especial").arg(i))});
    ds.EnableControls();
    ds.MergeChangeLog();
    ds.First();
}

// The same cells as the grid's XLSX, straight from the dataset rows.
void DirectXlsx(TDataSet& ds, const QString& path, bool constantMemory)
{
    lxw_workbook_options o{};
    o.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "\"R$\" #,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    for (int c = 0; c < kColumns; ++c) {
        worksheet_set_column(ws, c, c, 14, nullptr);
        worksheet_write_string(ws, 0, c, ds.Fields(c)->FieldName().toUtf8().constData(), bold);
    }
    std::vector<TField*> f;
    for (int c = 0; c < kColumns; ++c)
        f.push_back(ds.Fields(c));
    // Rows must be written in ascending order, each one whole: in constant-memory mode
    // libxlsxwriter flushes a row once a later one starts, so a column-by-column walk would lose
    // cells. Record 0 goes to sheet row 1, below the header.
    for (int r = 0; r < ds.RowCount(); ++r) {
        const lxw_row_t row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < kColumns; ++c) {
            const Variant v = ds.RowValue(r, f[static_cast<size_t>(c)]);
            switch (c) {
            case 0: worksheet_write_number(ws, row, c, v.AsDouble(), nullptr); break;
            case 3: worksheet_write_number(ws, row, c, v.AsDouble(), money); break;
            case 4: worksheet_write_number(ws, row, c, v.AsDouble(), nullptr); break;
            case 5: {
                // Excel stores a date as a number, so the cell needs the date format to show as
                // dd/mm/yyyy. The time parts stay zero.
                const QDate d = DateTimeToQDateTime(v.AsDateTime()).date();
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws, row, c, &dt, date);
                break;
            }
            default: worksheet_write_string(ws, row, c, v.AsString().toUtf8().constData(), nullptr); break;
            }
        }
    }
    // Assembles the file and frees the workbook with its sheet and formats, none of which may be
    // used afterwards. It belongs inside the measured call, since much of the writing happens
    // here.
    workbook_close(wb);
}

// Every cell's text drawn on a fixed grid of A4 pages, no measuring or fitting.
void DirectPdf(TDataSet& ds, const QString& path)
{
    QPdfWriter pdf(path);
    // Resolution and page size are set before the painter starts, because the first page and the
    // painter's coordinates come from them.
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Declared after the writer, so it is destroyed first and finishes the PDF on return, still
    // within the measured time.
    QPainter p(&pdf);
    QFont font;
    font.setPointSizeF(8);
    p.setFont(font);
    const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // Metrics are taken for the PDF device, giving a height in the same 300 dpi pixels as the page
    // rectangle; screen metrics would make the rows far too low.
    const double h = QFontMetricsF(font, &pdf).height() * 1.3;
    const double w = page.width() / kColumns;
    double y = 0;
    std::vector<TField*> f;
    for (int c = 0; c < kColumns; ++c)
        f.push_back(ds.Fields(c));
    for (int r = 0; r < ds.RowCount(); ++r) {
        // Checked before drawing, so a row is never split. With a page height of 3300 and h = 50,
        // the 66th row ends exactly at 3300 and still fits; the 67th opens a new page.
        if (y + h > page.height()) {
            pdf.newPage();
            y = 0;
        }
        for (int c = 0; c < kColumns; ++c)
            p.drawText(QRectF(c * w, y, w, h), Qt::AlignLeft | Qt::AlignVCenter, ds.RowValue(r, f[static_cast<size_t>(c)]).AsString());
        y += h;
    }
}

// QFile reports 0 for a file that does not exist, so a writer that produced nothing shows 0.0 in
// the file column.
qint64 Size(const QString& path)
{
    return QFile(path).size();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which chooses its platform plugin on construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;

    // Dataset, source and view are declared in order of dependence, so they are destroyed in
    // reverse and the view goes first.
    TClientDataSet ds;
    Fill(ds, rows);
    TDataSource source;
    source.SetDataSet(&ds);
    TGridView view;
    view.resize(1000, 600);
    view.SetDataSource(&source);
    view.Model()->CreateDefaultColumns();
    // Needs the columns created on the line before, as the column found is used at once.
    view.Model()->ColumnByFieldName(QStringLiteral("QTD"))->Properties().DisplayFormat = QStringLiteral("#,##0.00");
    QTemporaryDir dir;

    std::printf("grid export, %d rows x %d columns (RSS with the dataset and view: %.1f MiB)\n", rows, kColumns,
                StatusMiB("VmRSS:"));
    std::printf("%-44s %10s %10s %12s %10s\n", "", "wall ms", "cpu ms", "peak MiB", "file MiB");
    auto line = [](const char* what, const Figures& f, qint64 bytes) {
        std::printf("%-44s %10.0f %10.0f %12.1f %10.1f\n", what, f.ms, f.cpuMs, f.peakMiB, bytes / 1048576.0);
    };

    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QString direct = dir.filePath(QStringLiteral("direct.xlsx"));
    const QString directFull = dir.filePath(QStringLiteral("direct-full.xlsx"));
    // The snapshot is taken inside the lambda, so its time and memory count towards the grid
    // writer; the PDF step does the same.
    const Figures x = Measure([&] { WriteGridXlsx(GridSnapshotOf(&view, {}), ours); });
    line("XLSX, grid writer (snapshot walk)", x, Size(ours));
    const Figures b = Measure([&] { DirectXlsx(ds, direct, true); });
    line("XLSX, libxlsxwriter direct, constant memory", b, Size(direct));
    const Figures bf = Measure([&] { DirectXlsx(ds, directFull, false); });
    line("XLSX, libxlsxwriter direct, default mode", bf, Size(directFull));

    const QString pdf = dir.filePath(QStringLiteral("ours.pdf"));
    const QString pdfDirect = dir.filePath(QStringLiteral("direct.pdf"));
    const Figures p = Measure([&] { WriteGridPdf(GridSnapshotOf(&view, {}), pdf); });
    line("PDF, grid page renderer", p, Size(pdf));
    const Figures pb = Measure([&] { DirectPdf(ds, pdfDirect); });
    line("PDF, QPdfWriter drawing the texts directly", pb, Size(pdfDirect));

    // Ratios divide the grid writer's CPU time by the baseline's: 1500 ms against 1000 ms prints
    // 1.50x, so above 1 the grid writer costs more.
    std::printf("\nratios (ours / baseline, cpu): XLSX %.2fx vs constant memory, %.2fx vs default mode;"
                " XLSX peak memory %.1f MiB vs %.1f / %.1f MiB\n",
                x.cpuMs / b.cpuMs, x.cpuMs / bf.cpuMs, x.peakMiB, b.peakMiB, bf.peakMiB);
    std::printf("                               PDF %.2fx; PDF peak memory %.1f vs %.1f MiB\n", p.cpuMs / pb.cpuMs,
                p.peakMiB, pb.peakMiB);
    return 0;
}
