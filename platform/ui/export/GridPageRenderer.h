#pragma once
// Paints a grid snapshot on pages: the report title (12 pt) on the first page, the column
// captions repeated at the top of every page, then group rows, records and detail blocks,
// the columns scaled to the page width (or at their screen widths, cut at the page's edge).
// The same painting serves PDF export and printing.
#include "platform/ui/export/PdfOptions.h"

#include <QRectF>
#include <functional>

class QPainter;
class QPrinter;
class QString;
class TGridSnapshot;

class TGridPageRenderer
{
public:
    explicit TGridPageRenderer(const TGridSnapshot& snapshot, bool fitToWidth = true)
        : snapshot_(snapshot), fitToWidth_(fitToWidth) {}

    // Paints on the painter's device within page (device units); newPage moves the device to
    // a fresh page and returns false to stop. Returns the pages painted.
    int Render(QPainter& painter, const QRectF& page, const std::function<bool()>& newPage) const;

private:
    const TGridSnapshot& snapshot_;
    bool fitToWidth_;
};

// PDF on the options' pages, written aside and renamed into place; the options' title (the
// snapshot's when empty) and the snapshot's author. Throws Exception when it fails.
void WriteGridPdf(const TGridSnapshot& snapshot, const QString& path, const TPdfOptions& options = {});
// Paints the snapshot on a printer (the print preview's paint request).
void PrintGrid(const TGridSnapshot& snapshot, QPrinter& printer);
