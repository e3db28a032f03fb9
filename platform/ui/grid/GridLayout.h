#pragma once
// A view's layout as stable text: columns (order, widths, visibility, sorting, grouping),
// the group-by box, the find-panel mode, the row height, the filter criteria, the group
// summaries and the conditional formatting rules. The same text goes to the settings table
// and to exported ini files.
#include "platform/rtl/Exception.h"

#include <QString>

class TGridView;

ZEQ_DECLARE_EXCEPTION(EGridLayoutError, EConvertError)

namespace GridLayout {

// Texts from files are refused above these sizes.
constexpr qsizetype MaxTextLength = 4 * 1024 * 1024;
constexpr int MaxColumns = 2000;

// Keys in a fixed order, no dates or counters: two equal layouts give the same text.
QString Store(const TGridView& view);

struct TRestoreResult
{
    int FindPanel = -1; // the stored find-panel mode (0 never, 1 manual, 2 always); -1 none
};

// Applies a stored layout. Columns missing from the view are created, none is deleted;
// unknown sections and keys are ignored. The find-panel mode is returned, not applied (the
// caller applies it once the restore is over). Malformed or oversized text raises
// EGridLayoutError before anything of the view changes.
TRestoreResult Restore(TGridView& view, const QString& text);

// Parses and checks only (what Restore would refuse raises EGridLayoutError).
void Validate(const QString& text);

} // namespace GridLayout
