/*
 * Paints the rows of a snapshot one after another down a page, asking for a new page when the next
 * row does not fit. PDF export and printing both go through PaintOn to Render, which prepares
 * fonts and measures in TPageState and hands each row to a TPainterRun. The vertical position Y is
 * the shared cursor: a row first makes room, then draws at Y, then moves Y down by its height.
 * Start must run before the first Row, since it sets the main columns, their widths and the first
 * headings.
 */
#include "platform/ui/export/GridPageRenderer.h"

#include "platform/os/AsideFile.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/export/GridSnapshot.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <optional>

namespace {

constexpr double kBodyPoints = 8;
constexpr double kTitlePoints = 12;
constexpr double kIndentPoints = 12; // a group level or a detail depth

// Working state of one Render call. It keeps references to the painter and the page callback, so
// it must not outlive them.
struct TPageState
{
    TPageState(QPainter& p, const QRectF& page, const std::function<bool()>& newPage) : P(p), Page(page), NewPage(newPage) {}
    QPainter& P;
    QRectF Page;
    const std::function<bool()>& NewPage;
    // Sizes given in points are multiplied by this: at 300 dots per inch it is 300 / 72, about
    // 4.17.
    double Scale = 1;       // device units per point
    QFont Body, Bold, Title;
    double LineHeight = 0;  // body line, device units
    std::optional<QFontMetricsF> Metrics; // of Body on the device
    double Pad = 0;
    QPen Line, Text;
    double Y = 0;
    int Pages = 1;
    // Set when no further page is to be had; Render's row visitor reads it and ends the walk.
    bool Stopped = false;
    bool Fit = true;
};

// Screen pixels at 96 per inch, in points.
constexpr double kPointsPerPixel = 0.75;

// Fitted columns share the width in proportion: 100 and 300 pixels on 800 units become 200 and
// 600. Unfitted ones keep their screen size, so 100 pixels are 75 points whatever the page. A
// width below 1 counts as 1, which keeps the total above zero when there are columns.
std::vector<double> FitWidths(const std::vector<TSnapshotColumn>& cols, double width, const TPageState& s)
{
    if (!s.Fit) {
        std::vector<double> out;
        for (const TSnapshotColumn& c : cols)
            out.push_back(std::max(c.Width, 1) * kPointsPerPixel * s.Scale);
        return out;
    }
    double total = 0;
    for (const TSnapshotColumn& c : cols)
        total += std::max(c.Width, 1);
    std::vector<double> out;
    out.reserve(cols.size());
    for (const TSnapshotColumn& c : cols)
        out.push_back(total > 0 ? width * std::max(c.Width, 1) / total : 0);
    return out;
}

// An empty text is one line, and a trailing line break adds an empty one; CellText splits by the
// same rule.
int LinesOf(const QString& text)
{
    return static_cast<int>(text.count(u'\n')) + 1;
}

// Holds pointers to column lists owned by the snapshot, so the snapshot must live as long as the
// run.
class TPainterRun
{
public:
    explicit TPainterRun(TPageState& s) : s_(s) {}

    void Start(const TGridSnapshot& snap)
    {
        // Widths come first because Header, at the end of Start, already draws with them.
        mainWidths_ = FitWidths(snap.Columns, s_.Page.width(), s_);
        mainCols_ = &snap.Columns;
        s_.Y = s_.Page.top();
        if (!snap.ReportTitle.isEmpty()) {
            s_.P.setFont(s_.Title);
            s_.P.setPen(s_.Text);
            const double h = QFontMetricsF(s_.Title, s_.P.device()).height() * 1.6;
            s_.P.drawText(QRectF(s_.Page.left(), s_.Y, s_.Page.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                          snap.ReportTitle);
            s_.Y += h;
        }
        Header();
    }

    void Row(const TSnapshotRow& row)
    {
        switch (row.Kind) {
        case srGroup: {
            const double h = s_.LineHeight + 2 * s_.Pad;
            Room(h);
            const double x = s_.Page.left() + row.Level * kIndentPoints * s_.Scale;
            // The shading spans the whole page width; the level moves just the text, by 12 points
            // each.
            s_.P.fillRect(QRectF(s_.Page.left(), s_.Y, s_.Page.width(), h), QColor(235, 235, 235));
            s_.P.setFont(s_.Bold);
            s_.P.setPen(s_.Text);
            s_.P.drawText(QRectF(x + s_.Pad, s_.Y + s_.Pad, s_.Page.right() - x - 2 * s_.Pad, s_.LineHeight),
                          Qt::AlignLeft | Qt::AlignTop, row.Text);
            s_.Y += h;
            break;
        }
        case srDetailHeader:
            // Remembered for the srDetail rows that follow, which are drawn with these columns,
            // widths and left edge. A detail header must therefore come before its records.
            detailCols_ = row.DetailColumns;
            detailLeft_ = s_.Page.left() + row.Level * kIndentPoints * s_.Scale;
            // The indent is taken off the width, so fitted detail columns still end at the page's
            // right edge.
            detailWidths_ = FitWidths(*row.DetailColumns, s_.Page.right() - detailLeft_, s_);
            Captions(*row.DetailColumns, detailWidths_, detailLeft_);
            break;
        case srData:
            Cells(row, *mainCols_, mainWidths_, s_.Page.left());
            break;
        case srDetail:
            Cells(row, *detailCols_, detailWidths_, detailLeft_);
            break;
        case srFooter:
            Footer(row);
            break;
        }
    }

private:
    // Starts a new page when h does not fit; a row never fits nowhere, it is cut instead.
    void Room(double h)
    {
        // With the cursor still right under the headings a new page would offer no more space, so
        // the row is drawn here instead of leaving a page with headings alone.
        if (s_.Y + h <= s_.Page.bottom() || s_.Y <= headerBottom_)
            return;
        if (!s_.NewPage()) {
            // Room cannot abandon the row being drawn; the flag takes effect once that row returns
            // to Render.
            s_.Stopped = true;
            return;
        }
        ++s_.Pages;
        s_.Y = s_.Page.top();
        // Repeats the main captions and moves headerBottom_ for the new page. Detail captions are
        // not repeated when a detail block runs over.
        Header();
    }

    void Header()
    {
        Captions(*mainCols_, mainWidths_, s_.Page.left());
        headerBottom_ = s_.Y;
    }

    void Captions(const std::vector<TSnapshotColumn>& cols, const std::vector<double>& widths, double left)
    {
        const double h = s_.LineHeight + 2 * s_.Pad;
        // The main captions are drawn from inside Room, so asking for room again would recurse;
        // the address of the list tells them apart. Detail captions ask for double height, which
        // keeps them together with at least one line of a record.
        if (&cols != mainCols_)
            Room(h * 2);
        double x = left;
        s_.P.setFont(s_.Bold);
        for (size_t i = 0; i < cols.size(); ++i) {
            const QRectF cell(x, s_.Y, widths[i], h);
            s_.P.fillRect(cell, QColor(215, 215, 215));
            s_.P.setPen(s_.Line);
            s_.P.drawRect(cell);
            s_.P.setPen(s_.Text);
            s_.P.drawText(cell.adjusted(s_.Pad, s_.Pad, -s_.Pad, -s_.Pad), Qt::AlignLeft | Qt::AlignTop, cols[i].Caption);
            x += widths[i];
        }
        s_.Y += h;
    }

    void Cells(const TSnapshotRow& row, const std::vector<TSnapshotColumn>& cols, const std::vector<double>& widths,
               double left)
    {
        // The height must be known before Room, and Room must come before the drawing because it
        // may reset Y to a new page.
        const int lines = RowLines(row);
        const double h = lines * s_.LineHeight + 2 * s_.Pad;
        Room(h);
        // Grid lines in one call: the row's bottom and every column's edges.
        lines_.clear();
        double x = left;
        lines_.push_back(QLineF(x, s_.Y, x, s_.Y + h));
        // Stops at the shorter of cells and columns, so a row with fewer cells gets a narrower
        // frame.
        for (size_t i = 0; i < row.Cells.size() && i < cols.size(); ++i) {
            x += widths[i];
            lines_.push_back(QLineF(x, s_.Y, x, s_.Y + h));
        }
        lines_.push_back(QLineF(left, s_.Y + h, x, s_.Y + h));
        lines_.push_back(QLineF(left, s_.Y, x, s_.Y));
        s_.P.setPen(s_.Line);
        s_.P.drawLines(lines_.data(), static_cast<int>(lines_.size()));
        s_.P.setPen(s_.Text);
        s_.P.setFont(s_.Body);
        x = left;
        for (size_t i = 0; i < row.Cells.size() && i < cols.size(); ++i) {
            const QString& t = row.Cells[i].Text;
            if (!t.isEmpty())
                CellText(t, QRectF(x + s_.Pad, s_.Y + s_.Pad, widths[i] - 2 * s_.Pad, h - 2 * s_.Pad), cols[i].Alignment,
                         lines);
            x += widths[i];
        }
        s_.Y += h;
    }

    // Under the records as on screen: shaded, a heavier line above, no cell edges.
    void Footer(const TSnapshotRow& row)
    {
        // Uses the main columns' widths, so totals stand under their columns; the shaded band ends
        // with the last cell present.
        const int lines = RowLines(row);
        const double h = lines * s_.LineHeight + 2 * s_.Pad;
        Room(h);
        const double left = s_.Page.left();
        double right = left;
        for (size_t i = 0; i < row.Cells.size() && i < mainWidths_.size(); ++i)
            right += mainWidths_[i];
        s_.P.fillRect(QRectF(left, s_.Y, right - left, h), QColor(245, 245, 245));
        QPen above(QColor(60, 60, 60));
        above.setWidthF(1.0 * s_.Scale);
        s_.P.setPen(above);
        s_.P.drawLine(QLineF(left, s_.Y, right, s_.Y));
        s_.P.setPen(s_.Text);
        s_.P.setFont(s_.Body);
        double x = left;
        for (size_t i = 0; i < row.Cells.size() && i < mainWidths_.size(); ++i) {
            const QString& t = row.Cells[i].Text;
            if (!t.isEmpty())
                CellText(t, QRectF(x + s_.Pad, s_.Y + s_.Pad, mainWidths_[i] - 2 * s_.Pad, h - 2 * s_.Pad),
                         (*mainCols_)[i].Alignment, lines);
            x += mainWidths_[i];
        }
        s_.Y += h;
    }

    // A row's lines: its tallest cell's, never more than a page holds (the rest is cut).
    int RowLines(const TSnapshotRow& row) const
    {
        int lines = 1;
        for (const TSnapshotCell& c : row.Cells)
            lines = std::max(lines, LinesOf(c.Text));
        // Space below the headings without padding. With 900 units free, a pad of 5 and lines of
        // 40, 890 / 40 gives 22 lines; at least one line is kept even if none fits.
        const double maxH = (s_.Page.bottom() - headerBottom_) - 2 * s_.Pad;
        const int fit = std::max(1, static_cast<int>(maxH / s_.LineHeight));
        return std::min(lines, fit);
    }

    // Each line at its baseline; a line wider than the cell is cut with an ellipsis.
    void CellText(const QString& text, const QRectF& r, TAlignment align, int maxLines)
    {
        int n = 0;
        qsizetype from = 0;
        // The test is "not greater" so that a text ending in a line break yields its last empty
        // line: "a\n" has size 2 and gives lines at 0 and 2.
        while (n < maxLines && from <= text.size()) {
            qsizetype to = text.indexOf(u'\n', from);
            if (to < 0)
                to = text.size();
            QString line = text.mid(from, to - from);
            // Texts with Windows line ends leave a carriage return before each break, which must
            // not be drawn or measured.
            if (line.endsWith(u'\r'))
                line.chop(1);
            const bool left = align != taRightJustify && align != taCenter;
            // The reference points into the cache and is good only until the next call of Fitted,
            // which may insert or clear.
            const TFitted& fit = Fitted(line, r.width(), left);
            const double w = fit.Width;
            line = fit.Text;
            const double dx = align == taRightJustify ? r.width() - w : align == taCenter ? (r.width() - w) / 2 : 0;
            // Drawing at a point sets the baseline, not the top, so the ascent is added to the
            // line's upper edge.
            s_.P.drawText(QPointF(r.left() + dx, r.top() + n * s_.LineHeight + s_.Metrics->ascent()), line);
            ++n;
            from = to + 1;
        }
    }

    // A line as drawn in a cell of that width, cut with an ellipsis when wider; its width only off the left
    // edge. Groups, dates, cities repeat from row to row, and each shaping of a text costs as much as drawing it.
    struct TFitted
    {
        QString Text;
        double Width = 0;
    };
    // Left belongs to the key because left-aligned entries store no width. Shared with a
    // right-aligned column, such an entry would count as 0 wide and the text would start at the
    // cell's right edge. The font is absent because a run measures cells with Body alone.
    struct TFitKey
    {
        QString Text;
        double Width;
        bool Left;
        bool operator==(const TFitKey&) const = default;
    };
    friend size_t qHash(const TFitKey& k, size_t seed) { return qHashMulti(seed, k.Text, k.Width, k.Left); }

    const TFitted& Fitted(const QString& line, double width, bool left)
    {
        TFitKey key{line, width, left};
        if (const auto it = fitted_.constFind(key); it != fitted_.cend())
            return *it;
        TFitted f;
        // Qt's eliding treats this character as a separator between alternative texts, so such a
        // line is measured first and kept whole when it fits.
        if (left && !line.contains(QChar(0x9c))) {
            // one shaping: the cut returns the line itself when it fits
            f.Text = s_.Metrics->elidedText(line, Qt::ElideRight, width);
        } else {
            f.Text = line;
            f.Width = s_.Metrics->horizontalAdvance(line);
            // A cut line is measured again, because right and centre alignment need the width of
            // what is really drawn.
            if (f.Width > width) {
                f.Text = s_.Metrics->elidedText(line, Qt::ElideRight, width);
                f.Width = s_.Metrics->horizontalAdvance(f.Text);
            }
        }
        // Clearing must come before the insert, as the returned reference is to the new entry. The
        // limit bounds memory on long exports with few repeated texts.
        if (fitted_.size() >= kFittedKept)
            fitted_.clear();
        return *fitted_.insert(std::move(key), std::move(f));
    }

    static constexpr qsizetype kFittedKept = 4096;

    TPageState& s_;
    QHash<TFitKey, TFitted> fitted_;
    const std::vector<TSnapshotColumn>* mainCols_ = nullptr;
    std::vector<double> mainWidths_;
    const std::vector<TSnapshotColumn>* detailCols_ = nullptr;
    std::vector<double> detailWidths_;
    double detailLeft_ = 0;
    std::vector<QLineF> lines_;
    // Bottom of the captions on the current page, with the report title above them on the first;
    // Room and RowLines take it as the start of the space for rows.
    double headerBottom_ = 0;
};

} // namespace

int TGridPageRenderer::Render(QPainter& painter, const QRectF& page, const std::function<bool()>& newPage) const
{
    TPageState s(painter, page, newPage);
    s.Fit = fitToWidth_;
    if (!s.Fit)
        painter.setClipRect(page); // columns past the page's edge are cut there
    QPaintDevice* dev = painter.device();
    s.Scale = dev ? dev->logicalDpiY() / 72.0 : 1;
    s.Body.setPointSizeF(kBodyPoints);
    s.Bold = s.Body;
    s.Bold.setBold(true);
    s.Title.setPointSizeF(kTitlePoints);
    s.Title.setBold(true);
    // Measured for the painter's device, so line heights and text widths come out in device units
    // rather than screen pixels.
    s.Metrics.emplace(s.Body, dev);
    s.LineHeight = s.Metrics->height();
    s.Pad = 1.5 * s.Scale;
    s.Line = QPen(QColor(150, 150, 150));
    s.Line.setWidthF(0.5 * s.Scale);
    s.Text = QPen(Qt::black);
    TPainterRun run(s);
    run.Start(snapshot_);
    // Rows are pulled one at a time, and returning false ends the walk as soon as a page was
    // refused.
    snapshot_.ForEachRow([&](const TSnapshotRow& row) {
        run.Row(row);
        return !s.Stopped;
    });
    return s.Pages;
}

namespace {

// The document's metadata with its author, which the PDF information dictionary has no setter for.
QByteArray Metadata(const QString& documentTitle, const QString& documentAuthor)
{
    // Both texts go inside XML, where a bare & or < would break the packet.
    const QByteArray title = documentTitle.toHtmlEscaped().toUtf8();
    const QByteArray author = documentAuthor.toHtmlEscaped().toUtf8();
    return QByteArrayLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                             "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                             "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                             "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
                             "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>")
           + title
           + QByteArrayLiteral("</rdf:li></rdf:Alt></dc:title>\n<dc:creator><rdf:Seq><rdf:li>") + author
           + QByteArrayLiteral("</rdf:li></rdf:Seq></dc:creator>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
                               "<?xpacket end='w'?>");
}

void PaintOn(const TGridSnapshot& snapshot, QPagedPaintDevice& device, QPainter& painter, bool fit = true)
{
    // The painter's origin already lies inside the margins, so just the size of the printable area
    // is used and its offset is dropped.
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    TGridPageRenderer(snapshot, fit).Render(painter, QRectF(QPointF(0, 0), page.size()), [&] { return device.newPage(); });
}

} // namespace

void WriteGridPdf(const TGridSnapshot& snapshot, const QString& path, const TPdfOptions& options)
{
    const QString title = options.Title.isEmpty() ? snapshot.Title : options.Title;
    // Declared outside the inner block so that it outlives the PDF writer; an exception before
    // Commit leaves the target as it was.
    TAsideFile file(path);
    {
        // The block ends the writer before the error check and the rename. The painter is declared
        // after the writer and so is destroyed before it, also when an exception passes through.
        QPdfWriter pdf(&file.File());
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(options.PageSize), options.Orientation, options.Margins,
                                      QPageLayout::Millimeter));
        pdf.setTitle(title);
        pdf.setCreator(snapshot.Author);
        pdf.setDocumentXmpMetadata(Metadata(title, snapshot.Author));
        QPainter painter;
        if (!painter.begin(&pdf))
            throw Exception(QStringLiteral("Erro ao gravar o arquivo \"%1\".").arg(path));
        PaintOn(snapshot, pdf, painter, options.FitToWidth);
        painter.end();
    }
    // Painting reports no write errors, so the file is asked once the writer has finished.
    if (!file.Error().isEmpty())
        throw Exception(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(path, file.Error()));
    file.Commit();
}

void PrintGrid(const TGridSnapshot& snapshot, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("Não foi possível imprimir."));
    // Uses PaintOn's default, so printed columns are fitted to the page width.
    PaintOn(snapshot, printer, painter);
    painter.end();
}
