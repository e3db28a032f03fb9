#pragma once
// The 97-2003 workbook (BIFF8 inside a compound file): a writer of sheets row by row, and the
// grid export over it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

class TGridSnapshot;
struct TSnapshotCell;
struct TSnapshotColumn;

enum TXlsAlign : quint8 { xaGeneral = 0, xaLeft = 1, xaCenter = 2, xaRight = 3 };

struct TXlsStyle
{
    bool Bold = false;
    TXlsAlign Align = xaGeneral;
    int Indent = 0;       // 0..15 levels
    QString NumberFormat; // spreadsheet format code ("#,##0.00", "dd/mm/yyyy"); empty: General
};

struct TXlsCell
{
    enum TKind : quint8 { xcEmpty, xcText, xcNumber };
    TKind Kind = xcEmpty;
    int Style = 0;     // from AddStyle; 0: the default style
    double Number = 0; // dates and times: the serial day number (1900 system), with a date format
    QString Text;

    static TXlsCell text(const QString& v, int style = 0) { return {xcText, style, 0, v}; }
    static TXlsCell number(double v, int style = 0) { return {xcNumber, style, v, {}}; }
};

class TXlsWorkbook
{
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767; // a cell's text is cut there

    TXlsWorkbook();
    // The same style gives the same id.
    int AddStyle(const TXlsStyle& style);
    // Starts the next sheet. Names are cut to 31 characters and made unique; the characters
    // a sheet name cannot hold become "_". Widths in pixels, one per column from the first.
    // Throws EArgumentException past MaxColumns.
    void AddSheet(const QString& name, const std::vector<int>& columnWidths = {});
    // The next row of the current sheet; cell i goes to column i, empty cells (and empty texts)
    // write nothing.
    // Throws EArgumentException past MaxRows or MaxColumns.
    void AddRow(const std::vector<TXlsCell>& cells);
    int RowCount() const; // rows of the current sheet

    // The "Workbook" stream, in pieces.
    std::vector<QByteArray> Stream();
    // Written aside and renamed into place; throws EInOutError.
    void Save(const QString& path);

private:
    struct TSheet
    {
        QString Name;
        std::vector<int> Widths;
        std::vector<QByteArray> Body; // ROW blocks and their cells
        int Rows = 0;
        int FirstRow = -1, LastRow = -1, FirstCol = MaxColumns, LastCol = -1;
        QByteArray BlockRows, BlockCells; // the block of up to 32 rows being built
        int BlockCount = 0;
    };
    quint32 StringIndex(const QString& text);
    void FlushBlock(TSheet& sheet);
    QByteArray Globals(const std::vector<qint64>& sheetSizes, const std::vector<QByteArray>& sheetHeads) const;
    QByteArray SheetHead(const TSheet& sheet) const;

    struct TXf
    {
        quint16 Font = 0, Format = 0;
        quint8 Align = 0, Indent = 0;
    };
    std::vector<TXf> xfs_;            // cell styles after the 16 fixed XF records
    QHash<QString, int> styleIds_;
    std::vector<QString> formats_;    // custom formats from index 164
    std::vector<QString> strings_;
    QHash<QString, quint32> stringIds_;
    quint32 stringRefs_ = 0;
    std::vector<TSheet> sheets_;
};

// The grid as a workbook: the captions (bold) on the first row, then group rows (bold, in the
// first column, indented by level), records and detail blocks (shifted right by their depth).
// Numbers and dates are written as values with the column's format; other cells as the text
// the grid shows. With the DataOnly option: stored values, no display formats, no group rows.
// Rows past a sheet's limit go on to further sheets that repeat the captions; columns past
// MaxColumns are an error (EArgumentException) raised before the file is touched. Throws
// EInOutError on file errors.
void WriteGridXls(const TGridSnapshot& snapshot, const QString& path);

// Shared by the spreadsheet writers: whether a cell goes in as a number, and which (dates and
// times as serial day numbers of the 1900 system, date true). Numbers of text, currency, spin
// and calculator columns and dates of date and text columns count; with dataOnly, every stored
// number and date.
bool SpreadsheetValue(const TSnapshotCell& cell, const TSnapshotColumn& column, bool dataOnly, double& value, bool& date);
