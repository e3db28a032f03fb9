// The text, HTML, XML and XLSX writers over one fixture grid, read back by outside readers.
#include "tests/platform/ui/export/ExportFixture.h"

#include "platform/rtl/Exception.h"
#include "platform/ui/export/GridWriters.h"
#include "platform/ui/export/SylkWriter.h"
#include "tests/platform/ui/export/SylkRead.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QXmlStreamReader>

using namespace exporttest;

namespace {

// Writes fixture snapshots to a temporary folder in several formats and compares what is read back
// with the expected rows. Text is compared byte for byte or split by a small parser, XML goes
// through ParseXml, and HTML and XLSX go through ReadBack, which returns JSON. For the footer, one
// reader per format reduces the file to TReadRow lists, so a single table of cases can drive the
// different writers. The last tests cover what happens around the file itself: a failure midway, a
// missing folder, permissions and a link at the target name.
struct Writers : ::testing::Test
{
    QTemporaryDir dir;
    QString File(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

// ---- text ----

TEST_F(Writers, TextAsShownAndAsValues)
{
    struct Case
    {
        const char* name;
        TSnapshotOptions options;
        const char* expected;
    };
    // Shown output has group lines and detail lines, the latter set in by one empty field. Values
    // output drops both and writes 1.234,50 as 1234.5 and 15/03/2026 as 2026-03-15. A cell with a
    // line break is quoted in either form.
    const Case cases[] = {
        {"shown with details", {true, false},
         "Nome\tValor\tData\tObservação\n"
         "Região: Sul (Quantidade=2)\n"
         "<b>O'Neil & Co</b>\t1.234,50\t15/03/2026\t\"linha 1\nlinha 2\"\n"
         "\tItem\tQtd\n"
         "\tParafuso\t3\n"
         "=1+1\t-7,00\t\tAção\n"
         "Região: Norte (Quantidade=1)\n"
         "Ação\t0,50\t31/12/2025\t\n"},
        {"values without details", {false, true},
         "Nome\tValor\tData\tObservação\n"
         "<b>O'Neil & Co</b>\t1234.5\t2026-03-15\t\"linha 1\nlinha 2\"\n"
         "=1+1\t-7\t\tAção\n"
         "Ação\t0.5\t2025-12-31\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use one path, so the second write must also replace the longer content of the
        // first.
        const QString path = File("grade.txt");
        WriteGridText(FixtureSnapshot(c.options), path);
        EXPECT_EQ(QString::fromUtf8(ReadFile(path)), QString::fromUtf8(c.expected));
    }
}

TEST_F(Writers, TextQuotesCellsThatWouldBreakTheLine)
{
    TGridSnapshot s;
    s.Columns.resize(1);
    s.Columns[0].Caption = QStringLiteral("A");
    for (const char* t : {"tab\there", "say \"hi\"", "plain"}) {
        TSnapshotRow r;
        // The same string serves as shown text and as stored value, so the result does not depend
        // on which of the two is written.
        r.Cells = {TSnapshotCell{QString::fromUtf8(t), QString::fromUtf8(t)}};
        s.AddRow(r);
    }
    WriteGridText(s, File("q.txt"));
    // A tab or a quote inside a cell makes the writer quote it, and inner quotes are doubled: say
    // "hi" becomes "say ""hi""". A plain cell stays bare.
    EXPECT_EQ(ReadFile(File("q.txt")), QByteArray("A\n\"tab\there\"\n\"say \"\"hi\"\"\"\nplain\n"));
}

// ---- HTML ----

TEST_F(Writers, HtmlEscapesEveryCellAndKeepsTheText)
{
    const QString path = File("grade.html");
    WriteGridHtml(FixtureSnapshot(), path);
    const QByteArray raw = ReadFile(path);
    // The raw bytes are searched first, because a reader that parses the page would no longer show
    // whether the markup was escaped.
    EXPECT_FALSE(raw.contains("<b>O'Neil")) << "cell markup reached the page";
    const QJsonObject doc = ReadBack("html", path).object();
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_EQ(doc["title"].toString(), QStringLiteral("Clientes – Ação"));
    EXPECT_FALSE(doc["tags"].toArray().contains(QStringLiteral("b")));
    const QJsonArray rows = doc["rows"].toArray();
    // Column header, group Sul, its first record, detail header, detail record, second record,
    // group Norte and its record.
    ASSERT_EQ(rows.size(), 8);
    auto cells = [&](int i) {
        QStringList out;
        for (const auto& v : rows[i].toObject()["cells"].toArray())
            out << v.toString();
        return out;
    };
    EXPECT_EQ(cells(0), (QStringList{"Nome", "Valor", "Data", "Observação"}));
    EXPECT_EQ(rows[1].toObject()["class"].toString(), QStringLiteral("grupo"));
    EXPECT_EQ(cells(1), QStringList{QStringLiteral("Região: Sul (Quantidade=2)")});
    EXPECT_EQ(cells(2), (QStringList{"<b>O'Neil & Co</b>", "1.234,50", "15/03/2026", "linha 1\nlinha 2"}));
    // The empty first cell sets the detail block in from its master's columns.
    EXPECT_EQ(cells(3), (QStringList{"", "Item", "Qtd"}));
    EXPECT_EQ(cells(4), (QStringList{"", "Parafuso", "3"}));
    EXPECT_EQ(cells(5), (QStringList{"=1+1", "-7,00", "", "Ação"}));
}

TEST_F(Writers, HtmlValuesOnlyHasNoGroupRows)
{
    const QString path = File("dados.html");
    WriteGridHtml(FixtureSnapshot({false, true}), path);
    const QJsonArray rows = ReadBack("html", path).object()["rows"].toArray();
    // The column header and three records; group and detail rows are gone.
    ASSERT_EQ(rows.size(), 4);
    QStringList first;
    for (const auto& v : rows[1].toObject()["cells"].toArray())
        first << v.toString();
    EXPECT_EQ(first, (QStringList{"<b>O'Neil & Co</b>", "1234.5", "2026-03-15", "linha 1\nlinha 2"}));
}

// ---- XML ----

struct XmlRows
{
    // The data field holds the root's mark for the kind of content: "exibidos" for shown text,
    // "valores" for stored values.
    QString title, data;
    QStringList columns;
    std::vector<std::pair<QString, QStringList>> rows; // element name, cell texts (group: its text)
};

// Reads the elements in document order into a flat list. A row element opens a new entry and the
// cells that follow are added to the last one, so nesting is not tracked. Malformed input also
// ends the loop, and the check after it reports the error together with the file's content.
XmlRows ParseXml(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader x(&f);
    XmlRows out;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString n = x.name().toString();
        if (n == u"grade") {
            out.title = x.attributes().value(QStringLiteral("titulo")).toString();
            out.data = x.attributes().value(QStringLiteral("dados")).toString();
        } else if (n == u"coluna" && out.rows.empty()) {
            // Only columns met before the first row count as the grid's own. A detail header is
            // itself stored as a row, so any later column element is passed over.
            out.columns << x.attributes().value(QStringLiteral("legenda")).toString();
        } else if (n == u"grupo") {
            out.rows.push_back({n, {x.readElementText()}});
        } else if (n == u"linha" || n == u"linhaDetalhe" || n == u"colunasDetalhe" || n == u"rodape") {
            out.rows.push_back({n, {}});
        } else if (n == u"celula") {
            // Relies on a row having been opened before; a cell ahead of the first row would find
            // the list empty.
            out.rows.back().second << x.readElementText();
        }
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString() << "\n" << ReadFile(path).toStdString();
    return out;
}

TEST_F(Writers, XmlAsShownAndAsValues)
{
    const QString shown = File("grade.xml");
    WriteGridXml(FixtureSnapshot(), shown);
    const XmlRows a = ParseXml(shown);
    EXPECT_EQ(a.title, QStringLiteral("Clientes – Ação"));
    EXPECT_EQ(a.data, QStringLiteral("exibidos"));
    EXPECT_EQ(a.columns, (QStringList{"Nome", "Valor", "Data", "Observação"}));
    // One fewer than in HTML, since the column captions are kept apart from the rows.
    ASSERT_EQ(a.rows.size(), 7u);
    EXPECT_EQ(a.rows[0].first, QStringLiteral("grupo"));
    EXPECT_EQ(a.rows[1].second, (QStringList{"<b>O'Neil & Co</b>", "1.234,50", "15/03/2026", "linha 1\nlinha 2"}));
    EXPECT_EQ(a.rows[2].first, QStringLiteral("colunasDetalhe"));
    EXPECT_EQ(a.rows[3].first, QStringLiteral("linhaDetalhe"));
    EXPECT_EQ(a.rows[3].second, (QStringList{"Parafuso", "3"}));

    const QString values = File("dados.xml");
    WriteGridXml(FixtureSnapshot({false, true}), values);
    const XmlRows b = ParseXml(values);
    EXPECT_EQ(b.data, QStringLiteral("valores"));
    ASSERT_EQ(b.rows.size(), 3u);
    EXPECT_EQ(b.rows[0].second, (QStringList{"<b>O'Neil & Co</b>", "1234.5", "2026-03-15", "linha 1\nlinha 2"}));
    EXPECT_EQ(b.rows[1].second, (QStringList{"=1+1", "-7", "", "Ação"}));
}

TEST_F(Writers, XmlDropsCharactersXmlCannotHold)
{
    TGridSnapshot s;
    s.Columns.resize(1);
    TSnapshotRow r;
    // The literal is split because a hex escape takes in as many hex digits as follow, and b is
    // one. The control character comes back as a space, which keeps the letters on either side
    // apart.
    r.Cells = {TSnapshotCell{QStringLiteral("a\x01" "b"), QVariant()}};
    s.AddRow(r);
    WriteGridXml(s, File("c.xml"));
    const XmlRows x = ParseXml(File("c.xml"));
    ASSERT_EQ(x.rows.size(), 1u);
    EXPECT_EQ(x.rows[0].second, QStringList{QStringLiteral("a b")});
}

// ---- XLSX ----

struct Xlsx : Writers
{
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the tests below can count on
        // the reader being there.
        if (!HaveOpenpyxl())
            GTEST_SKIP() << "openpyxl is not installed";
    }
    QJsonObject Read(const TSnapshotOptions& options)
    {
        const QString path = File("grade.xlsx");
        WriteGridXlsx(FixtureSnapshot(options), path);
        return ReadBack("xlsx", path).object();
    }
    // Row and column count from zero on the first sheet, with the captions in row 0. A blank cell
    // is null in the JSON and gives an empty object here.
    static QJsonObject Cell(const QJsonObject& doc, int row, int col)
    {
        return doc["sheets"][0]["rows"][row][col].toObject();
    }
};

TEST_F(Xlsx, NumbersAndDatesAreValuesWithTheColumnsFormats)
{
    const QJsonObject doc = Read({});
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_EQ(doc["title"].toString(), QStringLiteral("Clientes – Ação"));
    EXPECT_EQ(doc["author"].toString(), QStringLiteral("Equipe de Sistemas"));
    struct Case
    {
        int row, col;
        QVariant value; // QString, double, or an ISO date in iso
        const char* type;
        const char* format;
    };
    const Case cases[] = {
        {0, 0, QStringLiteral("Nome"), "s", "General"},
        {1, 0, QStringLiteral("Região: Sul (Quantidade=2)"), "s", "General"},
        {2, 0, QStringLiteral("<b>O'Neil & Co</b>"), "s", "General"},
        {2, 1, 1234.5, "n", "#,##0.00"},
        {2, 2, QStringLiteral("iso:2026-03-15T00:00:00"), "d", "dd/mm/yyyy"},
        {2, 3, QStringLiteral("linha 1\nlinha 2"), "s", "General"},
        {3, 1, QStringLiteral("Item"), "s", "General"},
        {4, 1, QStringLiteral("Parafuso"), "s", "General"},
        {4, 2, 3.0, "n", "General"},
        {5, 0, QStringLiteral("=1+1"), "s", "General"}, // text, never a formula
        {5, 1, -7.0, "n", "#,##0.00"},
        {5, 3, QStringLiteral("Ação"), "s", "General"},
        {7, 1, 0.5, "n", "#,##0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
        const QJsonObject cell = Cell(doc, c.row, c.col);
        ASSERT_FALSE(cell.isEmpty());
        EXPECT_EQ(cell["t"].toString(), QString::fromLatin1(c.type));
        EXPECT_EQ(cell["f"].toString(), QString::fromLatin1(c.format));
        // A date is marked in the table by the prefix "iso:", and the four characters are cut off
        // before comparing. Numbers are told apart by the variant's type, so they are compared as
        // doubles and not as text.
        const QString text = c.value.toString();
        if (c.value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(cell["v"].toDouble(), c.value.toDouble());
        else if (text.startsWith(u"iso:"))
            EXPECT_EQ(cell["iso"].toString(), text.mid(4));
        else
            EXPECT_EQ(cell["v"].toString(), text);
    }
    EXPECT_TRUE(Cell(doc, 0, 0)["b"].toBool());
    EXPECT_TRUE(Cell(doc, 1, 0)["b"].toBool());
    EXPECT_TRUE(doc["sheets"][0]["rows"][5][2].isNull()); // the empty date
    // Records under a group sit one outline level down; the detail block one more.
    const QJsonObject levels = doc["sheets"][0]["levels"].toObject();
    // The keys are sheet row numbers counted from one, so "3" is the record at index 2 and "4" the
    // detail header at index 3. The group row, "2", has no outline level.
    EXPECT_EQ(levels["3"].toInt(), 1);
    EXPECT_EQ(levels["4"].toInt(), 2);
    EXPECT_FALSE(levels.contains(QStringLiteral("2")));
    // Widths follow the screen's: the 200-pixel column is the widest.
    const QJsonObject widths = doc["sheets"][0]["widths"].toObject();
    EXPECT_GT(widths["D"].toDouble(), widths["A"].toDouble());
    EXPECT_GT(widths["A"].toDouble(), widths["B"].toDouble());
}

TEST_F(Xlsx, ValuesOnlyHaveNoGroupRowsAndNoDisplayFormats)
{
    const QJsonObject doc = Read({false, true});
    const QJsonArray rows = doc["sheets"][0]["rows"].toArray();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(Cell(doc, 1, 0)["v"].toString(), QStringLiteral("<b>O'Neil & Co</b>"));
    // The number stays a real number; only the column's display format is left out. The date is
    // likewise still read back as a date.
    EXPECT_EQ(Cell(doc, 1, 1)["f"].toString(), QStringLiteral("General"));
    EXPECT_DOUBLE_EQ(Cell(doc, 1, 1)["v"].toDouble(), 1234.5);
    EXPECT_EQ(Cell(doc, 1, 2)["iso"].toString(), QStringLiteral("2026-03-15T00:00:00"));
    // Text that begins with an equals sign must stay text in this mode too.
    EXPECT_EQ(Cell(doc, 2, 0)["t"].toString(), QStringLiteral("s"));
}

// ---- formats for spreadsheets ----

TEST(SpreadsheetFormats, DisplayFormatsBecomeSheetFormats)
{
    struct Case
    {
        TGridColumnKind kind;
        TGridDateMode mode;
        const char* display;
        bool date;
        const char* sheet;
    };
    // A leading comma asks for thousands separators, so ",0.00" becomes "#,##0.00" in each section
    // of the format. Minutes are nn in the display format and mm in the sheet's. With no display
    // format, currency and date columns fall back to a format chosen by kind and date mode, and
    // text gets none.
    const Case cases[] = {
        {gkCalc, gdDate, "#,##0.00", false, "#,##0.00"},
        {gkCalc, gdDate, ",0.00;-,0.00", false, "#,##0.00;-#,##0.00"},
        {gkCalc, gdDate, "0.000", false, "0.000"},
        {gkText, gdDate, "", false, ""},
        {gkCurrency, gdDate, "", false, "\"R$\" #,##0.00"},
        {gkDate, gdDate, "", true, "dd/mm/yyyy"},
        {gkDate, gdDateTime, "", true, "dd/mm/yyyy hh:mm:ss"},
        {gkDate, gdTime, "", true, "hh:mm:ss"},
        {gkDate, gdDate, "dd/mm/yy hh:nn", true, "dd/mm/yy hh:mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        TSnapshotColumn col;
        col.Kind = c.kind;
        col.DateMode = c.mode;
        col.DisplayFormat = QString::fromUtf8(c.display);
        EXPECT_EQ(SpreadsheetFormat(col, c.date), QString::fromUtf8(c.sheet));
    }
}

using TWriter = void (*)(const TGridSnapshot&, const QString&);

// ---- the footer ----

// A row as its format's reader gives it: the mark the format puts on it (XML element, HTML
// class, "b" for a spreadsheet row bold throughout) and its cells' texts, spreadsheet numbers
// as "#<value>".
struct TReadRow
{
    QString mark;
    QStringList cells;
    // Compares mark and cells together, which lets whole files be compared as lists of rows.
    bool operator==(const TReadRow&) const = default;
};
using TReadRows = std::vector<TReadRow>;

// Splits tab-separated text while honouring quotes, so a line break inside a quoted cell stays in
// its field and does not end the row. A row is stored when its line break is met; text after the
// last one would be dropped.
TReadRows TextRows(const QString& path)
{
    const QString t = QString::fromUtf8(ReadFile(path));
    TReadRows rows;
    // A line has at least one field, so the list starts with an empty one that characters can be
    // added to.
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (quoted) {
            if (ch != u'"')
                fields.back() += ch;
            else if (i + 1 < t.size() && t[i + 1] == u'"')
                fields.back() += t[++i];
            else
                quoted = false;
        } else if (ch == u'"' && fields.back().isEmpty()) {
            // A quote opens a quoted cell only at the start of a field; further on it is an
            // ordinary character.
            quoted = true;
        } else if (ch == u'\t') {
            fields << QString();
        } else if (ch == u'\n') {
            rows.push_back({QString(), fields});
            fields = QStringList{QString()};
        } else {
            fields.back() += ch;
        }
    }
    return rows;
}

TReadRows HtmlRows(const QString& path)
{
    TReadRows rows;
    for (const auto& r : ReadBack("html", path).object()["rows"].toArray()) {
        TReadRow row{r.toObject()["class"].toString(), {}};
        for (const auto& c : r.toObject()["cells"].toArray())
            row.cells << c.toString();
        rows.push_back(row);
    }
    return rows;
}

TReadRows XmlRowsOf(const QString& path)
{
    TReadRows rows;
    for (const auto& [name, cells] : ParseXml(path).rows)
        rows.push_back({name, cells});
    return rows;
}

TReadRows XlsxRows(const QString& path)
{
    TReadRows rows;
    for (const auto& r : ReadBack("xlsx", path).object()["sheets"][0]["rows"].toArray()) {
        TReadRow row;
        // Tracks both kinds, because a row counts as bold only if it has a bold cell and no plain
        // one. Blank cells are skipped and affect neither.
        bool bold = false, plain = false;
        for (const auto& v : r.toArray()) {
            const QJsonObject c = v.toObject();
            if (c.isEmpty()) {
                row.cells << QString();
                continue;
            }
            (c["b"].toBool() ? bold : plain) = true;
            // The "#" keeps a true number apart from text with the same digits: a sum stored as a
            // number gives "#1228", while text would give "1228".
            row.cells << (c["t"].toString() == u"n" ? u'#' + QString::number(c["v"].toDouble(), 'g', QLocale::FloatingPointShortest)
                          : c.contains(QStringLiteral("iso")) ? c["iso"].toString()
                                                               : c["v"].toString());
        }
        row.mark = bold && !plain ? QStringLiteral("b") : QString();
        rows.push_back(row);
    }
    return rows;
}

TReadRows SylkRows(const QString& path)
{
    const sylktest::TSylk s = sylktest::LerSylk(path);
    TReadRows rows;
    for (const auto& [pos, value] : s.Values) {
        // Positions count from one and blank cells may be absent, so rows and cells grow as
        // needed. A value at row 3, column 2 ensures three rows, pads that row to two cells and
        // fills the second. Taking the larger size keeps the list from shrinking.
        rows.resize(std::max<size_t>(rows.size(), static_cast<size_t>(pos.first)));
        QStringList& cells = rows[static_cast<size_t>(pos.first - 1)].cells;
        while (cells.size() < pos.second)
            cells << QString();
        cells[pos.second - 1] = value;
    }
    return rows;
}

// Formats differ in whether they write the empty cells at the end of a row, so these are cut
// before comparing. Blanks between filled cells stay, since they hold the columns in place.
QStringList WithoutTrailingBlanks(QStringList cells)
{
    while (!cells.isEmpty() && cells.back().isEmpty())
        cells.removeLast();
    return cells;
}

// Written as shown, the footer follows every other row unchanged; written as values, it is not
// there at all.
TEST_F(Writers, TheFooterIsTheLastRowAsShownAndAbsentFromValues)
{
    const QString dates = QString::fromUtf8("Mínimo=31/12/2025\nMáximo=15/03/2026");
    // Three records, and 1234.5 - 7 + 0.5 = 1228. The earliest and latest date share one cell, so
    // that cell is text even where the other summaries are written as numbers.
    const QStringList shown{QStringLiteral("Quantidade=3"), QStringLiteral("Soma=1.228,00"), dates};
    const QStringList numbers{QStringLiteral("#3"), QStringLiteral("#1228"), dates};
    struct Case
    {
        const char* file;
        TWriter write;
        TReadRows (*read)(const QString&);
        const char* mark;
        QStringList footer; // up to its last non-empty cell
    };
    const Case cases[] = {
        {"g.txt", WriteGridText, TextRows, "", shown},
        {"g.html", WriteGridHtml, HtmlRows, "rodape", shown},
        {"g.xml", WriteGridXml, XmlRowsOf, "rodape", shown},
        {"g.xlsx", WriteGridXlsx, XlsxRows, "b", numbers},
        // SYLK has no bold; its reader gives numbers as written.
        {"g.slk", WriteGridSylk, SylkRows, "", {QStringLiteral("3"), QStringLiteral("1228"), dates}},
    };
    const bool xlsx = HaveOpenpyxl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Only the XLSX case is passed over when its reader is not installed; the remaining
        // formats are still checked.
        if (c.read == XlsxRows && !xlsx)
            continue;
        auto rowsOf = [&](const TGridSnapshot& s) {
            const QString path = File(c.file);
            c.write(s, path);
            return c.read(path);
        };
        // The two files differ only in the footer, so the one without it serves as the expected
        // content for the rows before it.
        const TReadRows without = rowsOf(FixtureSnapshot());
        TReadRows with = rowsOf(FixtureWithFooter());
        ASSERT_FALSE(without.empty());
        ASSERT_EQ(with.size(), without.size() + 1);
        const TReadRow footer = with.back();
        // The footer is copied and then removed, which leaves the remaining rows to be compared
        // with the first file as a whole.
        with.pop_back();
        EXPECT_TRUE(with == without) << "the footer changed the rows before it";
        EXPECT_EQ(footer.mark, QString::fromLatin1(c.mark));
        EXPECT_EQ(WithoutTrailingBlanks(footer.cells).join(u'|').toStdString(), c.footer.join(u'|').toStdString());

        const TSnapshotOptions values{true, true};
        // Details are asked for along with values, and both files must still match row for row.
        EXPECT_TRUE(rowsOf(FixtureWithFooter(values)) == rowsOf(FixtureSnapshot(values))) << "a footer among the values";
    }
}

// ---- failures leave nothing half-written ----

const std::pair<const char*, TWriter> kWriters[] = {
    {"x.txt", WriteGridText}, {"x.html", WriteGridHtml}, {"x.xml", WriteGridXml}, {"x.xlsx", WriteGridXlsx}};

TEST_F(Writers, AFailedWriteKeepsTheOldFileAndLeavesNoPart)
{
    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        const QString path = File(name);
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("antigo");
        }
        TGridSnapshot s = FixtureSnapshot();
        int rows = 0;
        // Replaces the fixture's rows with a source that delivers 49 and then throws, so the
        // failure comes after writing has begun. The four empty cells match the fixture's four
        // columns.
        s.SetSource([&](const TSnapshotVisitor& visit) {
            TSnapshotRow r;
            r.Cells.resize(4);
            for (;;) {
                if (++rows == 50)
                    throw Exception(QStringLiteral("falha na leitura"));
                visit(r);
            }
        });
        EXPECT_THROW(write(s, path), Exception);
        EXPECT_EQ(ReadFile(path), QByteArray("antigo"));
        // The listing must hold just the target's name, so a part file left beside it would fail
        // here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(name)});
        // Clears the folder for the next writer, whose own listing expects a single name.
        QFile::remove(path);
    }
}

TEST_F(Writers, AMissingFolderIsAnErrorWithTheFileName)
{
    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        const QString path = File("nao-existe/") + QString::fromUtf8(name);
        try {
            write(FixtureSnapshot(), path);
            // Reached only if the write returned normally, since the error is expected to leave
            // the block before this line.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The message has to name the file, so that whoever reads it can tell which export
            // failed.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(name))) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(Writers, ANewFileGetsTheUsualPermissions)
{
    const QString path = File("perm.xlsx");
    WriteGridXlsx(FixtureSnapshot(), path);
    EXPECT_TRUE(QFileInfo(path).permission(QFileDevice::ReadOther)) << "left private as the temporary file was";
}

// The spreadsheet library writes by name; a link planted under the chosen name is replaced,
// its target left as it was.
TEST_F(Writers, ASpreadsheetReplacesALinkAtItsName)
{
    const QString victim = File("alheio.txt");
    const QString path = File("link.xlsx");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alheio");
    }
    // The link points to an existing file, so a writer that simply opened the chosen name would
    // follow it and overwrite that file.
    ASSERT_TRUE(QFile::link(victim, path));
    WriteGridXlsx(FixtureSnapshot(), path);
    EXPECT_EQ(ReadFile(victim), QByteArray("alheio"));
    // The name must now belong to a regular file, which shows that the link itself was replaced
    // and not written through.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(ReadFile(path).startsWith("PK\x03\x04")) << "not a zip package";
    // QDir::System also lists entries such as broken links, which QDir::Files alone leaves out.
    // Just the untouched target and the new workbook may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList({"alheio.txt", "link.xlsx"}));
}

} // namespace
