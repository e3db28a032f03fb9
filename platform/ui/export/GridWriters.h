#pragma once
// The grid's file writers. Each walks the snapshot once, writes aside and renames into place,
// and throws Exception naming the file and the system's reason ("No space left on device")
// when it fails; the old file then stays as it was. With the snapshot's
// DataOnly option they write the stored values (no display formatting, no group rows).
#include <QString>

class TGridSnapshot;
struct TSnapshotCell;
struct TSnapshotColumn;

// An element tree: <grade><colunas><coluna .../></colunas><linhas> group rows, records and
// detail blocks </linhas></grade>; text escaped by the stream writer.
void WriteGridXml(const TGridSnapshot& snapshot, const QString& path);
// UTF-8, tab-separated, a caption line first; a cell holding a tab, a line break or a double
// quote is quoted with its quotes doubled. Group rows are lines indented by level.
void WriteGridText(const TGridSnapshot& snapshot, const QString& path);
// One table with every cell's text escaped; group rows span the row.
void WriteGridHtml(const TGridSnapshot& snapshot, const QString& path);
// One worksheet: numbers and dates as values with the column's format, everything else as
// text (never as a formula); column widths, bold captions, group rows as outline levels.
void WriteGridXlsx(const TGridSnapshot& snapshot, const QString& path);

// Shared by the writers.
// A stored value as plain text: numbers with a "." and no grouping, dates ISO 8601.
QString RawText(const TSnapshotCell& cell, const TSnapshotColumn& column);
// The column's display format in spreadsheet syntax ("#,##0.00", "dd/mm/yyyy hh:mm") for a
// number (date false) or a date value; empty: General.
QString SpreadsheetFormat(const TSnapshotColumn& column, bool date);
