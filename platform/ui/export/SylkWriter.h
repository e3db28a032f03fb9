#pragma once
// The symbolic-link spreadsheet format (text records, Windows-1252 text).
#include <QString>

class TGridSnapshot;

// A title row (when the snapshot has a title), the captions, then group rows, records and
// detail blocks as the workbook writer lays them out. Numbers and dates are values with the
// column's format; text is a string constant (never a formula). Characters Windows-1252 lacks
// become "?". Written aside and renamed into place; throws Exception on failure.
void WriteGridSylk(const TGridSnapshot& snapshot, const QString& path);
