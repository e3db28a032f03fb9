// The import readers on files made at test time: XLSX by openpyxl and by hand-packed parts,
// XLS by the grid's workbook writer, CSV text; and the limits on outside input.
#include "platform/rtl/Exception.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/export/XlsWriter.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SparseSheets.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Python(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A workbook as a user's spreadsheet program saves it: shared strings, a repeated string,
// a number, a date with time, a date, a Boolean, an empty cell, a second sheet.
const char* const Openpyxl = R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Clientes"
ws.append(["CODIGO", "NOME", "SALDO", "DESDE", "ATIVO"])
ws.append([1, "Café Ltda", 10.5, datetime.datetime(2024, 3, 1, 13, 30), True])
ws.append([2, "Café Ltda", None, datetime.date(2020, 2, 29), False])
ws.append([3, "Ação; \"aspas\"", -2.25, None, None])
o = wb.create_sheet("Outra")
o["C2"] = "só C2"
wb.save(sys.argv[1])
)";

// Parts packed by hand: inline strings, cells without references, the 1904 date system, a
// built-in date format, a sheet target from the package root.
const char* const Pacote = R"(
import sys, zipfile
parts = {
 "[Content_Types].xml": "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'/>",
 "xl/workbook.xml": "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'><workbookPr date1904='1'/><sheets><sheet name='Dados' sheetId='1' r:id='rId7'/></sheets></workbook>",
 "xl/_rels/workbook.xml.rels": "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'><Relationship Id='rId7' Type='worksheet' Target='/xl/worksheets/folha.xml'/></Relationships>",
 "xl/styles.xml": "<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><numFmts count='1'><numFmt numFmtId='170' formatCode='&quot;R$&quot; #,##0.00'/></numFmts><cellXfs count='3'><xf numFmtId='0'/><xf numFmtId='14'/><xf numFmtId='170'/></cellXfs></styleSheet>",
 "xl/worksheets/folha.xml": "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData><row><c t='inlineStr'><is><t>em</t><r><t xml:space='preserve'> linha</t></r></is></c><c s='1'><v>0</v></c><c s='2'><v>7.5</v></c></row><row r='3'><c r='B3' t='str'><v>fórmula</v></c></row></sheetData></worksheet>",
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
)";

QString DataDe(const Variant& v)
{
    return v.Kind() == VariantKind::DateTime ? QStringLiteral("%1").arg(v.AsDateTime(), 0, 'f', 4) : QStringLiteral("not a date");
}

class Leitores : public ::testing::Test
{
protected:
    QString Caminho(const char* nome) const { return dir_.filePath(QString::fromLatin1(nome)); }
    void Escreve(const char* nome, const QByteArray& bytes) const
    {
        QFile f(Caminho(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir_;
};

// One value a row, in the last column.
testsupport::TSparseRows UltimaColuna(int linhas)
{
    testsupport::TSparseRows rows;
    for (int r = 1; r <= linhas; ++r)
        rows.push_back({{16383, QString::number(r), true}});
    return rows;
}

} // namespace

TEST_F(Leitores, XlsxComoOProgramaDePlanilhasGrava)
{
    Python(QString::fromUtf8(Openpyxl), {Caminho("clientes.xlsx")});
    auto r = OpenSheetFile(Caminho("clientes.xlsx"));
    EXPECT_EQ(r->Sheets(), (QStringList{"Clientes", "Outra"}));
    r->Open(0);
    EXPECT_EQ(r->RowCount(), 4);
    EXPECT_EQ(r->ColumnCount(), 5);
    EXPECT_EQ(r->Cell(0, 1).AsString(), QStringLiteral("NOME"));
    EXPECT_EQ(r->Cell(1, 0).Kind(), VariantKind::Double);
    EXPECT_EQ(r->Cell(1, 0).AsDouble(), 1.0);
    EXPECT_EQ(r->Cell(1, 1).AsString(), QStringLiteral("Café Ltda"));
    EXPECT_EQ(r->Cell(2, 1).AsString(), QStringLiteral("Café Ltda"));
    EXPECT_EQ(r->Cell(3, 1).AsString(), QStringLiteral("Ação; \"aspas\""));
    EXPECT_EQ(r->Cell(1, 2).AsDouble(), 10.5);
    EXPECT_TRUE(r->Cell(2, 2).IsNullOrEmpty());
    EXPECT_EQ(DataDe(r->Cell(1, 3)), DataDe(Variant::FromDateTime(EncodeDateTime(2024, 3, 1, 13, 30, 0, 0))));
    EXPECT_EQ(DataDe(r->Cell(2, 3)), DataDe(Variant::FromDateTime(EncodeDate(2020, 2, 29))));
    EXPECT_EQ(r->Cell(1, 4).Kind(), VariantKind::Boolean);
    EXPECT_TRUE(r->Cell(1, 4).AsBoolean());
    EXPECT_FALSE(r->Cell(2, 4).AsBoolean());
    EXPECT_TRUE(r->Cell(9, 9).IsNullOrEmpty());
    r->Open(1);
    EXPECT_EQ(r->RowCount(), 2);
    EXPECT_EQ(r->Cell(1, 2).AsString(), QStringLiteral("só C2"));
    EXPECT_THROW(r->Open(2), Exception);
}

TEST_F(Leitores, XlsxComPartesMenosComuns)
{
    Python(QString::fromUtf8(Pacote), {Caminho("pacote.xlsx")});
    auto r = OpenSheetFile(Caminho("pacote.xlsx"));
    EXPECT_EQ(r->Sheets(), QStringList{"Dados"});
    r->Open(0);
    EXPECT_EQ(r->Cell(0, 0).AsString(), QStringLiteral("em linha"));
    // Day 0 of the 1904 system, under a built-in date format.
    EXPECT_EQ(DataDe(r->Cell(0, 1)), DataDe(Variant::FromDateTime(EncodeDate(1904, 1, 1))));
    // A currency format with quoted text is not a date.
    EXPECT_EQ(r->Cell(0, 2).Kind(), VariantKind::Double);
    EXPECT_EQ(r->Cell(2, 1).AsString(), QStringLiteral("fórmula"));
}

TEST_F(Leitores, XlsEscritoPeloGravadorDaGrade)
{
    TXlsWorkbook wb;
    TXlsStyle data;
    data.NumberFormat = QStringLiteral("dd/mm/yyyy");
    const int estiloData = wb.AddStyle(data);
    wb.AddSheet(QStringLiteral("Clientes"));
    wb.AddRow({TXlsCell::text("CODIGO"), TXlsCell::text("NOME"), TXlsCell::text("DESDE")});
    wb.AddRow({TXlsCell::number(1), TXlsCell::text("Café"), TXlsCell::number(EncodeDate(2024, 3, 1), estiloData)});
    wb.AddRow({TXlsCell::number(2.5), TXlsCell{}, TXlsCell::text("Ação")});
    wb.AddSheet(QStringLiteral("Vazia"));
    wb.Save(Caminho("clientes.xls"));

    auto r = OpenSheetFile(Caminho("clientes.xls"));
    EXPECT_EQ(r->Sheets(), (QStringList{"Clientes", "Vazia"}));
    r->Open(0);
    EXPECT_EQ(r->RowCount(), 3);
    EXPECT_EQ(r->Cell(0, 2).AsString(), QStringLiteral("DESDE"));
    EXPECT_EQ(r->Cell(1, 0).AsDouble(), 1.0);
    EXPECT_EQ(r->Cell(1, 1).AsString(), QStringLiteral("Café"));
    EXPECT_EQ(DataDe(r->Cell(1, 2)), DataDe(Variant::FromDateTime(EncodeDate(2024, 3, 1))));
    EXPECT_EQ(r->Cell(2, 0).AsDouble(), 2.5);
    EXPECT_TRUE(r->Cell(2, 1).IsNullOrEmpty());
    EXPECT_EQ(r->Cell(2, 2).AsString(), QStringLiteral("Ação"));
    r->Open(1);
    EXPECT_EQ(r->RowCount(), 0);
}

TEST_F(Leitores, CsvComAspas)
{
    struct TCaso
    {
        const char* Nome;
        QByteArray Bytes;
        std::vector<std::vector<QString>> Linhas;
    };
    const TCaso casos[] = {
        {"ponto-e-vírgula, aspas dobradas, quebra entre aspas",
         "CODIGO;NOME;OBS\r\n1;\"Ação; com ;\";\"diz \"\"oi\"\"\"\r\n2;\"duas\nlinhas\";\r\n",
         {{"CODIGO", "NOME", "OBS"}, {"1", "Ação; com ;", "diz \"oi\""}, {"2", "duas\nlinhas", ""}}},
        {"vírgula achada na primeira linha, BOM", "\xEF\xBB\xBF" "a,b\n\"x,y\",z", {{"a", "b"}, {"x,y", "z"}}},
        {"Windows-1252 quando não é UTF-8", "nome\tcidade\nJo\xe3o\tS\xe3o Paulo\n", {{"nome", "cidade"}, {"João", "São Paulo"}}},
        {"aspas vazias são um texto vazio", "a;\"\";c", {{"a", "", "c"}}},
    };
    for (const TCaso& c : casos) {
        Escreve("dados.csv", c.Bytes);
        auto r = OpenSheetFile(Caminho("dados.csv"));
        r->Open(0);
        ASSERT_EQ(r->RowCount(), int(c.Linhas.size())) << c.Nome;
        for (size_t i = 0; i < c.Linhas.size(); ++i)
            for (size_t j = 0; j < c.Linhas[i].size(); ++j)
                EXPECT_EQ(r->Cell(int(i), int(j)).AsString(), c.Linhas[i][j]) << c.Nome << " " << i << "," << j;
    }
    Escreve("aberta.csv", "a;\"sem fim\n");
    auto r = OpenSheetFile(Caminho("aberta.csv"));
    EXPECT_THROW(r->Open(0), Exception);
}

TEST_F(Leitores, EntradaDeForaTemLimites)
{
    Python(QString::fromUtf8(Openpyxl), {Caminho("clientes.xlsx")});
    TSheetLimits poucas;
    poucas.MaxRows = 2;
    auto r = OpenSheetFile(Caminho("clientes.xlsx"), TSheetFormat::Auto, {}, poucas);
    EXPECT_THROW(r->Open(0), Exception);
    TSheetLimits pequeno;
    pequeno.MaxFileBytes = 200;
    EXPECT_THROW(OpenSheetFile(Caminho("clientes.xlsx"), TSheetFormat::Auto, {}, pequeno), Exception);
    // A part inflated past the limit is refused before it is read.
    Python(QStringLiteral("import sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                          "z.writestr('xl/_rels/workbook.xml.rels', ' ' * 5000000)\n"
                          "z.close()"),
           {Caminho("bomba.xlsx")});
    pequeno.MaxFileBytes = 1000000;
    EXPECT_THROW(OpenSheetFile(Caminho("bomba.xlsx"), TSheetFormat::Auto, {}, pequeno), Exception);
    Escreve("falso.xlsx", "isto não é um zip");
    EXPECT_THROW(OpenSheetFile(Caminho("falso.xlsx")), Exception);
    Escreve("falso.xls", "isto também não");
    EXPECT_THROW(OpenSheetFile(Caminho("falso.xls")), Exception);
    EXPECT_THROW(OpenSheetFile(Caminho("dados.ods")), Exception);
    // A sheet whose XML is broken, and one pointing at a shared string that is not there.
    Python(QString::fromUtf8(Pacote).replace(QStringLiteral("</sheetData>"), QStringLiteral("<row>")), {Caminho("quebrado.xlsx")});
    r = OpenSheetFile(Caminho("quebrado.xlsx"));
    EXPECT_THROW(r->Open(0), Exception);
    Python(QString::fromUtf8(Pacote).replace(QStringLiteral("t='inlineStr'><is><t>em</t><r><t xml:space='preserve'> linha</t></r></is>"),
                                             QStringLiteral("t='s'><v>5</v>")),
           {Caminho("semtexto.xlsx")});
    r = OpenSheetFile(Caminho("semtexto.xlsx"));
    EXPECT_THROW(r->Open(0), Exception);
}

TEST(ColunasDePlanilha, LetrasEIndices)
{
    const std::pair<const char*, int> casos[] = {{"A", 0}, {"z", 25}, {"AA", 26}, {"AZ", 51}, {"XFD", 16383}, {"", -1}, {"A1", -1}, {"ABCD", -1}};
    for (const auto& [letras, indice] : casos) {
        EXPECT_EQ(SheetColumnIndex(QString::fromLatin1(letras)), indice) << letras;
        if (indice >= 0) {
            EXPECT_EQ(SheetColumnName(indice), QString::fromLatin1(letras).toUpper());
        }
    }
}

// 3000 rows with one value each in column XFD: stored densely up to the last cell, that is
// about 2 GB; kept as the cells the rows have, next to nothing. Read where the address space
// may grow by only 1.5 GB, each file is read whole, not killed.
TEST_F(Leitores, LinhasEsparsasCabemNaMemoria)
{
    using testsupport::TLimitedRun;
    const testsupport::TSparseRows rows = UltimaColuna(3000);
    ASSERT_TRUE(testsupport::WriteSparseXlsx(Caminho("xfd.xlsx"), rows));
    ASSERT_TRUE(testsupport::WriteSparseCsv(Caminho("xfd.csv"), rows));
    for (const char* nome : {"xfd.xlsx", "xfd.csv"}) {
        const QString arquivo = Caminho(nome);
        const TLimitedRun run = testsupport::RunWithAddressSpaceLimit(1536LL << 20, [&] {
            auto r = OpenSheetFile(arquivo);
            r->Open(0);
            return QStringLiteral("%1 linhas, %2 colunas, %3 células; %4 … %5; %6")
                .arg(r->RowCount())
                .arg(r->ColumnCount())
                .arg(r->CellCount())
                .arg(r->Cell(0, 16383).AsString(), r->Cell(2999, 16383).AsString(), r->Cell(2999, 0).AsString())
                .toUtf8();
        });
        EXPECT_EQ(run.Outcome, TLimitedRun::Done) << nome << ": status " << run.Status << ", " << run.Output.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.Output), QStringLiteral("3000 linhas, 16384 colunas, 3000 células; 1 … 3000; ")) << nome;
    }
}

// Cells as they come: out of column order, a reference written twice (the last one holds),
// a row of separators only, the last column and the first one past it.
TEST_F(Leitores, CelulasForaDeOrdemEColunaAlemDaUltima)
{
    Python(QString::fromUtf8(Pacote).replace(
               QStringLiteral("<row r='3'><c r='B3' t='str'><v>fórmula</v></c></row>"),
               QStringLiteral("<row r='3'><c r='D3'><v>4</v></c><c r='B3'><v>2</v></c><c r='D3'><v>44</v></c>"
                              "<c r='A3'><v>1</v></c></row>")),
           {Caminho("ordem.xlsx")});
    TSheetLimits justo;
    justo.MaxCells = 6; // three in the first row, three distinct ones in the third
    auto r = OpenSheetFile(Caminho("ordem.xlsx"), TSheetFormat::Auto, {}, justo);
    r->Open(0);
    EXPECT_EQ(r->CellCount(), 6);
    EXPECT_EQ(r->ColumnCount(), 4);
    QStringList terceira;
    for (int c = 0; c < 5; ++c)
        terceira << r->Cell(2, c).AsString();
    EXPECT_EQ(terceira, (QStringList{"1", "2", "", "44", ""}));
    EXPECT_TRUE(r->Row(1).empty());
    EXPECT_TRUE(r->Row(7).empty());

    Escreve("separadores.csv", "a;;b\r\n;;;\r\n" + QByteArray(16383, ';') + "fim\r\n");
    r = OpenSheetFile(Caminho("separadores.csv"));
    r->Open(0);
    EXPECT_EQ(r->RowCount(), 3);
    EXPECT_TRUE(r->Row(1).empty());
    EXPECT_EQ(r->Cell(2, 16383).AsString(), QStringLiteral("fim"));
    EXPECT_EQ(r->CellCount(), 3);
    Escreve("alem.csv", "a\r\n" + QByteArray(16384, ';') + "fora\r\n");
    r = OpenSheetFile(Caminho("alem.csv"));
    EXPECT_THROW(r->Open(0), Exception);
    EXPECT_EQ(r->RowCount(), 0); // nothing of a sheet that could not be read
}

// The budget counts filled cells; past it the sheet is refused with a message that says
// why, and the reader keeps nothing of it.
TEST_F(Leitores, OrcamentoDeCelulas)
{
    const testsupport::TSparseRows rows = UltimaColuna(1235);
    ASSERT_TRUE(testsupport::WriteSparseXlsx(Caminho("orcamento.xlsx"), rows));
    ASSERT_TRUE(testsupport::WriteSparseCsv(Caminho("orcamento.csv"), rows));
    for (const char* nome : {"orcamento.xlsx", "orcamento.csv"}) {
        TSheetLimits limites;
        limites.MaxCells = 1235;
        auto r = OpenSheetFile(Caminho(nome), TSheetFormat::Auto, {}, limites);
        r->Open(0);
        EXPECT_EQ(r->CellCount(), 1235) << nome;
        limites.MaxCells = 1234;
        r = OpenSheetFile(Caminho(nome), TSheetFormat::Auto, {}, limites);
        try {
            r->Open(0);
            ADD_FAILURE() << nome << " read past the budget";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("A planilha passa de 1.234 células preenchidas, o limite da importação. "
                                                  "Divida-a em arquivos menores."))
                << nome;
        }
        EXPECT_EQ(r->RowCount(), 0) << nome;
        EXPECT_EQ(r->CellCount(), 0) << nome;
    }
    EXPECT_GE(TSheetLimits().MaxCells, 1'000'000); // a real sheet of a million rows fits by default
}
