#pragma once
// Paints a grid snapshot on pages: the report title (12 pt) on the first page, the column
// captions repeated at the top of every page, then group rows, records and detail blocks,
// the columns scaled to the page width. The same painting serves PDF export and printing.
#include <QRectF>
#include <functional>

class QPainter;
class QPrinter;
class QString;
class TGridSnapshot;

class TGridPageRenderer
{
public:
    explicit TGridPageRenderer(const TGridSnapshot& snapshot) : snapshot_(snapshot) {}

    // Paints on the painter's device within page (device units); newPage moves the device to
    // a fresh page and returns false to stop. Returns the pages painted.
    int Render(QPainter& painter, const QRectF& page, const std::function<bool()>& newPage) const;

private:
    const TGridSnapshot& snapshot_;
};

// A4 PDF, written aside and renamed into place; title and author from the snapshot.
// Throws Exception when it fails.
void WriteGridPdf(const TGridSnapshot& snapshot, const QString& path);
// Paints the snapshot on a printer (the print preview's paint request).
void PrintGrid(const TGridSnapshot& snapshot, QPrinter& printer);
