// The 97-2003 workbook read back by an independent reader (libfreexl), cell by cell.
#include "ExportFixture.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/XlsWriter.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <freexl.h>
#include <gtest/gtest.h>
#include <variant>

namespace {

// What the reader gives for a cell: nothing, a number, or text (dates come as
// "YYYY-MM-DD[ HH:MM:SS]" text).
using TRead = std::variant<std::monostate, double, QString>;

struct TSheetRead
{
    QString Name;
    std::vector<std::vector<TRead>> Rows;
};

struct TBookRead
{
    // Holds the code from freexl_open, or -1000 when a cell could not be read, so a test that
    // asserts FREEXL_OK covers both.
    int Error = FREEXL_OK;
    unsigned FatSectors = 0;
    std::vector<TSheetRead> Sheets;
};

TBookRead ReadXls(const QString& path)
{
    TBookRead book;
    const void* h = nullptr;
    // The encoded name is a temporary that lives until the end of this statement, which is long
    // enough for the call.
    book.Error = freexl_open(QFile::encodeName(path).constData(), &h);
    if (book.Error != FREEXL_OK)
        return book;
    unsigned count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    freexl_get_info(h, FREEXL_CFBF_FAT_COUNT, &book.FatSectors);
    for (unsigned s = 0; s < count; ++s) {
        TSheetRead sheet;
        const char* name = nullptr;
        freexl_get_worksheet_name(h, static_cast<unsigned short>(s), &name);
        // Names and cell texts are copied into QStrings, so nothing in the result points into the
        // reader's memory after freexl_close.
        sheet.Name = QString::fromUtf8(name);
        // The dimensions and the cell values are those of the active worksheet, so it has to be
        // selected before either is asked for.
        freexl_select_active_worksheet(h, static_cast<unsigned short>(s));
        unsigned rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(h, &rows, &cols);
        for (unsigned r = 0; r < rows; ++r) {
            // The cells start out as monostate, and a cell type not handled below leaves them that
            // way, which means empty.
            std::vector<TRead> line(cols);
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                    // One unreadable cell marks the whole book but does not end the reading, so
                    // the other cells can still be compared.
                    book.Error = -1000;
                    continue;
                }
                switch (v.type) {
                // Whole numbers may come as integers; they are widened to double so that a number
                // has one form in the comparison.
                case FREEXL_CELL_INT: line[c] = double(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: line[c] = v.value.double_value; break;
                case FREEXL_CELL_TEXT: case FREEXL_CELL_SST_TEXT: case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME: case FREEXL_CELL_TIME:
                    line[c] = QString::fromUtf8(v.value.text_value);
                    break;
                default: break;
                }
            }
            sheet.Rows.push_back(std::move(line));
        }
        book.Sheets.push_back(std::move(sheet));
    }
    freexl_close(h);
    return book;
}

QString U(const char* s) { return QString::fromUtf8(s); }

// Expected cells: what was written, in the reader's terms.
std::vector<TRead> ExpectedOf(const std::vector<TXlsCell>& cells, const std::vector<QString>& dateTexts = {})
{
    std::vector<TRead> out;
    for (size_t i = 0; i < cells.size(); ++i) {
        const TXlsCell& c = cells[i];
        // Built in place: moving a temporary variant in makes GCC 12 warn falsely under ASan.
        if (i < dateTexts.size() && !dateTexts[i].isEmpty())
            out.emplace_back(std::in_place_type<QString>, dateTexts[i]);
        else if (c.Kind == TXlsCell::xcText)
            out.emplace_back(std::in_place_type<QString>, c.Text);
        else if (c.Kind == TXlsCell::xcNumber)
            out.emplace_back(std::in_place_type<double>, c.Number);
        else
            out.emplace_back(std::in_place_type<std::monostate>);
    }
    return out;
}

std::string Show(const TRead& r)
{
    if (std::holds_alternative<double>(r))
        return std::to_string(std::get<double>(r));
    // Texts are cut to 40 characters because some cells hold thousands, which would flood a
    // failure message.
    if (std::holds_alternative<QString>(r))
        return "\"" + std::get<QString>(r).left(40).toStdString() + "\"";
    return "(empty)";
}

// Compares a sheet with the expected rows; the reader pads rows to the sheet's width.
void ExpectSheet(const TSheetRead& sheet, const std::vector<std::vector<TRead>>& expected)
{
    // With equal row counts, sheet.Rows[r] below stays in range. A failed assertion here leaves
    // just this function, not the test that called it.
    ASSERT_EQ(sheet.Rows.size(), expected.size()) << sheet.Name.toStdString();
    int failures = 0;
    // The limit is checked between rows, so the row that reaches ten failures is still compared to
    // its end and may add a few more.
    for (size_t r = 0; r < expected.size() && failures < 10; ++r) {
        for (size_t c = 0; c < std::max(expected[r].size(), sheet.Rows[r].size()); ++c) {
            // A cell past the end of either row counts as empty, so padding passes while a stray
            // value in it fails.
            const TRead want = c < expected[r].size() ? expected[r][c] : TRead{};
            const TRead got = c < sheet.Rows[r].size() ? sheet.Rows[r][c] : TRead{};
            // Variants are equal when both the kind and the value match, so the number 1 and the
            // text "1" differ. Numbers are compared exactly, without a tolerance.
            if (want != got) {
                ADD_FAILURE() << "row " << r << " col " << c << ": want " << Show(want) << " got " << Show(got);
                ++failures;
            }
        }
    }
}

class XlsWriterTest : public ::testing::Test
{
protected:
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // A new folder for each test, removed with its files when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(XlsWriterTest, TextNumbersDatesAndEmptyCellsReadBackCellByCell)
{
    TXlsWorkbook book;
    const int date = book.AddStyle({false, xaCenter, 0, QStringLiteral("dd/mm/yyyy")});
    const int dateTime = book.AddStyle({false, xaGeneral, 0, QStringLiteral("dd/mm/yyyy hh:mm:ss")});
    const int money = book.AddStyle({false, xaRight, 0, QStringLiteral("#,##0.00")});
    const int bold = book.AddStyle({true, xaGeneral, 0, {}});
    // Asking for a style that was already added gives back its index instead of a second entry.
    EXPECT_EQ(book.AddStyle({false, xaRight, 0, QStringLiteral("#,##0.00")}), money);
    // Longer than one string record (8,224 bytes) in 8-bit and in 16-bit characters.
    const QString longLatin = QString(9000, u'x') + U("ção");
    // 5,004 characters, which take 10,008 bytes at 16 bits. The narrow letters at the end lie
    // across the point where one record is full, so a wrong continuation would show in the tail.
    const QString longWide = QString(4000, QChar(0x65E5)) + U("Ação") + QString(1000, u'z');
    book.AddSheet(U("Relatório"), {150, 80, 90});
    const std::vector<std::vector<TXlsCell>> rows = {
        {TXlsCell::text(U("Nome"), bold), TXlsCell::text(U("Valor"), bold), TXlsCell::text(U("Data"), bold)},
        {TXlsCell::text(U("Ação")), TXlsCell::number(1234.5, money), TXlsCell::number(46096, date)},
        {TXlsCell::text(longLatin), {}, TXlsCell::number(-0.125)},
        {{}, TXlsCell::text(U("=1+1")), TXlsCell::number(46096.75, dateTime)},
        {TXlsCell::text(longWide), TXlsCell::number(1e15), TXlsCell::text(QString())},
        {},
        {TXlsCell::text(U("Ação")), TXlsCell::text(U("€ – “aspas”")), TXlsCell::number(1)},
    };
    // The sixth row has no cells. It still has to take up a row, or the last one would be read one
    // place too high.
    for (const auto& r : rows)
        book.AddRow(r);
    book.Save(Path("a.xls"));

    const TBookRead read = ReadXls(Path("a.xls"));
    ASSERT_EQ(read.Error, FREEXL_OK);
    ASSERT_EQ(read.Sheets.size(), 1u);
    EXPECT_EQ(read.Sheets[0].Name, U("Relatório"));
    std::vector<std::vector<TRead>> expected;
    for (const auto& r : rows)
        expected.push_back(ExpectedOf(r));
    // The reader turns a number with a date format into text, so these two places differ from the
    // numbers written: 46096 is 15 March 2026, and the .75 in 46096.75 is three quarters of a day,
    // 18:00.
    expected[1][2] = U("2026-03-15");
    expected[3][2] = U("2026-03-15 18:00:00");
    expected[4][2] = std::monostate{}; // an empty text is an empty cell
    ExpectSheet(read.Sheets[0], expected);
}

// 70,000 cells: a stream far past the mini stream's limit, thousands of distinct strings
// spread over CONTINUE records, numbers between them.
TEST_F(XlsWriterTest, SeventyThousandCellsReadBack)
{
    TXlsWorkbook book;
    book.AddSheet(QStringLiteral("Dados"), std::vector<int>(10, 64));
    std::vector<std::vector<TRead>> expected;
    for (int r = 0; r < 7000; ++r) {
        std::vector<TXlsCell> cells;
        for (int c = 0; c < 10; ++c) {
            // Even columns get texts that differ by row and column, odd ones numbers. The run of
            // "a" varies from 0 to 36 letters, so the strings have many lengths and do not line up
            // with the record breaks. Row 40 has "célula 40/2 aaa" in column 2 and 403.5 in column
            // 3.
            if (c % 2 == 0)
                cells.push_back(TXlsCell::text(U("célula %1/%2 ").arg(r).arg(c) + QString(r % 37, u'a')));
            else
                cells.push_back(TXlsCell::number(r * 10.0 + c + 0.5));
        }
        book.AddRow(cells);
        expected.push_back(ExpectedOf(cells));
    }
    book.Save(Path("big.xls"));
    const TBookRead read = ReadXls(Path("big.xls"));
    ASSERT_EQ(read.Error, FREEXL_OK);
    ASSERT_EQ(read.Sheets.size(), 1u);
    ExpectSheet(read.Sheets[0], expected);
}

// Past 109 FAT sectors (about 7 MB) the FAT's own sectors are listed in DIFAT sectors.
TEST_F(XlsWriterTest, FileLargerThanTheHeadersFatListReadsBack)
{
    TXlsWorkbook book;
    book.AddSheet(QStringLiteral("Dados"));
    std::vector<std::vector<TRead>> expected;
    // Eight numbers in each of the sheet's rows. The fractions are eighths, which a double holds
    // exactly, so the exact comparison is fair: row 5, column 3 is 5.375.
    for (int r = 0; r < TXlsWorkbook::MaxRows; ++r) {
        std::vector<TXlsCell> cells;
        for (int c = 0; c < 8; ++c)
            cells.push_back(TXlsCell::number(r + c / 8.0));
        book.AddRow(cells);
        expected.push_back(ExpectedOf(cells));
    }
    book.Save(Path("huge.xls"));
    const TBookRead read = ReadXls(Path("huge.xls"));
    ASSERT_EQ(read.Error, FREEXL_OK);
    // Shows that the file really outgrew the header's list; without this the test could pass on a
    // smaller file and prove nothing about the DIFAT.
    EXPECT_GT(read.FatSectors, 109u);
    ASSERT_EQ(read.Sheets.size(), 1u);
    ExpectSheet(read.Sheets[0], expected);
}

TEST_F(XlsWriterTest, FormatLimitsAreClearErrors)
{
    TXlsWorkbook book;
    EXPECT_THROW(book.AddSheet(QStringLiteral("Largo"), std::vector<int>(TXlsWorkbook::MaxColumns + 1, 10)), EArgumentException);
    // The refused sheet is followed by a valid one, which the row checks below work on.
    book.AddSheet(QStringLiteral("Dados"));
    EXPECT_THROW(book.AddRow(std::vector<TXlsCell>(TXlsWorkbook::MaxColumns + 1, TXlsCell::number(1))), EArgumentException);
    // Rows without cells count towards the limit as well, so these fill the sheet and the next row
    // must be refused.
    for (int r = 0; r < TXlsWorkbook::MaxRows; ++r)
        book.AddRow({});
    EXPECT_THROW(book.AddRow({TXlsCell::number(1)}), EArgumentException);
}

TEST_F(XlsWriterTest, SheetNamesAreMadeValidAndUnique)
{
    TXlsWorkbook book;
    const QString longName = QString(40, u'n');
    // The second name differs from the first just in case, and the last two are the same, so both
    // pairs clash.
    for (const QString& name : {U("a/b:c*d?[e]"), U("A/B:C*D?[E]"), QString(), longName, longName})
        book.AddSheet(name);
    book.Save(Path("names.xls"));
    const TBookRead read = ReadXls(Path("names.xls"));
    ASSERT_EQ(read.Error, FREEXL_OK);
    std::vector<QString> names;
    for (const auto& s : read.Sheets)
        names.push_back(s.Name);
    // Characters that a sheet name cannot hold become "_", and names that differ just in case
    // count as equal, hence the first " (2)". An empty name becomes "Dados". Forty letters are cut
    // to the limit of 31; the repeated name is cut to 27 to leave room for the four characters of
    // " (2)".
    const std::vector<QString> want = {U("a_b_c_d__e_"), U("A_B_C_D__E_ (2)"), U("Dados"), QString(31, u'n'), QString(27, u'n') + U(" (2)")};
    EXPECT_EQ(names, want);
}

TEST_F(XlsWriterTest, FailedSaveLeavesNoFileAndKeepsTheOldOne)
{
    TXlsWorkbook book;
    book.AddRow({TXlsCell::text(U("novo"))});
    EXPECT_THROW(book.Save(dir_.filePath(QStringLiteral("falta/a.xls"))), EInOutError);
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("falta/a.xls"))));

    // A grid too wide for the format fails before the file is touched.
    const QString path = Path("antigo.xls");
    {
        // The inner block ends the life of this QFile, which flushes and closes it, so the old
        // content is on disk before the export runs.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("antigo");
    }
    TGridSnapshot wide;
    wide.Columns.resize(TXlsWorkbook::MaxColumns + 1);
    EXPECT_THROW(WriteGridXls(wide, path), EArgumentException);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("antigo"));
    // The listing must hold the old file alone, so a temporary file left beside it would fail the
    // test too.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("antigo.xls")});
}

// The shared fixture grid as displayed and as values only: captions, group rows, a detail block
// shifted right by its depth, numbers and dates as values, text kept as text.
TEST_F(XlsWriterTest, GridSnapshotReadsBackAsTheGridShowsIt)
{
    const TRead e;
    // The caption row is the same in both cases and is put before the rows of each.
    const std::vector<std::vector<TRead>> head = {{U("Nome"), U("Valor"), U("Data"), U("Observação")}};
    struct TCase
    {
        const char* Name;
        TSnapshotOptions Options;
        std::vector<std::vector<TRead>> Rows;
    };
    const std::vector<TCase> cases = {
        {"shown", {true, false},
         {{U("Região: Sul (Quantidade=2)"), e, e, e},
          {U("<b>O'Neil & Co</b>"), 1234.5, U("2026-03-15"), U("linha 1\nlinha 2")},
          {e, U("Item"), U("Qtd"), e},
          {e, U("Parafuso"), 3.0, e},
          {U("=1+1"), -7.0, e, U("Ação")},
          {U("Região: Norte (Quantidade=1)"), e, e, e},
          {U("Ação"), 0.5, U("2025-12-31"), e}}},
        {"values, no details", {false, true},
         {{U("<b>O'Neil & Co</b>"), 1234.5, U("2026-03-15"), U("linha 1\nlinha 2")},
          {U("=1+1"), -7.0, e, U("Ação")},
          {U("Ação"), 0.5, U("2025-12-31"), e}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both cases write to the same path, so the second export also has to replace an existing
        // workbook.
        const QString path = Path("grade.xls");
        WriteGridXls(exporttest::FixtureSnapshot(c.Options), path);
        const TBookRead read = ReadXls(path);
        ASSERT_EQ(read.Error, FREEXL_OK);
        ASSERT_EQ(read.Sheets.size(), 1u);
        EXPECT_EQ(read.Sheets[0].Name, U("Clientes – Ação"));
        std::vector<std::vector<TRead>> want = head;
        want.insert(want.end(), c.Rows.begin(), c.Rows.end());
        ExpectSheet(read.Sheets[0], want);
    }
}

// The footer as shown: one more row after the others, its summaries as numbers where they are
// one; with values only, no footer row at all.
TEST_F(XlsWriterTest, GridFooterIsTheLastRowOnlyAsShown)
{
    const TRead e;
    // Writes a snapshot and gives back its first sheet. The checks are EXPECT because ASSERT
    // cannot be used where a value is returned; a book without sheets gives an empty one instead
    // of an index out of range.
    auto read = [&](const TGridSnapshot& s) {
        const QString path = Path("rodape.xls");
        WriteGridXls(s, path);
        TBookRead book = ReadXls(path);
        EXPECT_EQ(book.Error, FREEXL_OK);
        EXPECT_EQ(book.Sheets.size(), 1u);
        return book.Sheets.empty() ? TSheetRead{} : book.Sheets[0];
    };
    // The export without a footer is the baseline, so this test depends on nothing but the row
    // that is added.
    std::vector<std::vector<TRead>> want = read(exporttest::FixtureSnapshot()).Rows;
    ASSERT_FALSE(want.empty());
    // The count of the three records, then the sum 1234.5 - 7 + 0.5 = 1228. The date column has
    // two summaries, which share one cell as text with a line break between them.
    want.push_back({3.0, 1228.0, U("Mínimo=31/12/2025\nMáximo=15/03/2026"), e});
    ExpectSheet(read(exporttest::FixtureWithFooter()), want);

    const TSnapshotOptions values{true, true};
    // With these options the footer snapshot must give the same rows as the one without a footer.
    ExpectSheet(read(exporttest::FixtureWithFooter(values)), read(exporttest::FixtureSnapshot(values)).Rows);
}

// Rows past a sheet's limit go on to a second sheet that repeats the captions.
TEST_F(XlsWriterTest, GridLongerThanASheetGoesOnToTheNextSheet)
{
    // Being constexpr, it can be read inside the lambda below, which captures nothing.
    constexpr int records = 70000;
    TGridSnapshot s;
    s.Title = U("Notas");
    s.Columns.resize(2);
    s.Columns[0].Caption = U("Número");
    s.Columns[1].Caption = U("Texto");
    // The rows are made while they are visited instead of being stored. One row object is refilled
    // for each visit, so its content lasts just until the next one, and a visitor that returns
    // false ends the run.
    s.SetSource([](const TSnapshotVisitor& visit) {
        TSnapshotRow row;
        row.Cells.resize(2);
        for (int i = 0; i < records; ++i) {
            row.Cells[0] = {QString::number(i), QVariant(qlonglong(i))};
            row.Cells[1] = {U("n%1").arg(i % 500), U("n%1").arg(i % 500)};
            if (!visit(row))
                return;
        }
    }, records);
    WriteGridXls(s, Path("longa.xls"));
    const TBookRead read = ReadXls(Path("longa.xls"));
    ASSERT_EQ(read.Error, FREEXL_OK);
    ASSERT_EQ(read.Sheets.size(), 2u);
    EXPECT_EQ(read.Sheets[0].Name, U("Notas"));
    EXPECT_EQ(read.Sheets[1].Name, U("Notas (2)"));
    int next = 0;
    for (const TSheetRead& sheet : read.Sheets) {
        std::vector<std::vector<TRead>> want = {{U("Número"), U("Texto")}};
        // The captions take one row of each sheet. With 65,536 rows to a sheet, 65,535 records go
        // on the first and the remaining 4,465 on the second.
        const int room = TXlsWorkbook::MaxRows - 1;
        // The record number runs on from sheet to sheet, so a record lost or repeated at the break
        // would shift the rows after it.
        for (int i = 0; i < room && next < records; ++i, ++next)
            want.push_back({double(next), U("n%1").arg(next % 500)});
        ExpectSheet(sheet, want);
    }
    // Together the sheets had room for all the records, so none were left uncompared.
    EXPECT_EQ(next, records);
}

} // namespace
