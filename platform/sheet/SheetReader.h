// Reading the sheets of a spreadsheet or a delimited text file, cell by cell.
#pragma once
#include "platform/rtl/Variant.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <span>
#include <vector>

// Bounds on outside input: a file past them is refused, not read in part.
struct TSheetLimits
{
    qint64 MaxFileBytes = 256LL * 1024 * 1024;  // the file, and each zip entry once inflated
    int MaxRows = 1048576;
    int MaxColumns = 16384;
    // Cells that hold a value, over the whole sheet (about 50 bytes each, plus their text):
    // a million rows of ten columns.
    qint64 MaxCells = 10'000'000;
};

// A cell that holds a value; a row keeps only these, in column order.
struct TSheetCell
{
    int Column = 0;
    Variant Value;
};
using TSheetRow = std::vector<TSheetCell>;

// Cells are Variant: Empty for an empty cell, String, Double (numbers), Boolean, or
// DateTime (cells the file marks as dates or times).
class ISheetReader
{
public:
    virtual ~ISheetReader() = default;
    virtual QStringList Sheets() const = 0;
    // Reads sheet index (0 = first); throws Exception when it cannot, and then holds no sheet.
    void Open(int index);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount() const { return columns_; }
    qint64 CellCount() const { return cells_; }
    Variant Cell(int row, int column) const;
    // The cells of a row that hold a value, in column order; none past the last row.
    std::span<const TSheetCell> Row(int row) const;

protected:
    virtual void Read(int index) = 0;
    // Grows the sheet as needed; throws past the limits.
    void Put(int row, int column, const Variant& value);
    TSheetLimits limits_;

private:
    void Clear();
    std::vector<TSheetRow> rows_;
    int columns_ = 0;
    qint64 cells_ = 0;
};

enum class TSheetFormat { Auto, Xls, Xlsx, Csv };

struct TCsvOptions
{
    QChar Delimiter;         // null: the first of ';', ',', tab found in the first line
    QChar Quote = u'"';
    QString Encoding;        // empty: UTF-8 when valid (a BOM is dropped), else Windows-1252
};

// Opens path (Auto: by extension, .xls/.xlsx/.csv/.txt) without reading a sheet yet.
// Throws Exception when the file cannot be opened or is not of the format.
std::unique_ptr<ISheetReader> OpenSheetFile(const QString& path, TSheetFormat format = TSheetFormat::Auto,
                                            const TCsvOptions& csv = {}, const TSheetLimits& limits = {});

// "A" → 0, "AA" → 26; -1 when not column letters.
int SheetColumnIndex(const QString& letters);
QString SheetColumnName(int index);
