// The import and export components on files made at test time: the spreadsheet import
// into an in-memory table from XLSX, XLS and CSV, the wizard driven offscreen, the exports.
#include "Framework/controls/importacao/ZEQImport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/export/XlsWriter.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SparseSheets.h"
#include "tests/support/Telas.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWizard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs the script with the system's python3 and returns what it printed. With -c the arguments
// start at sys.argv[1]. The checks are not fatal: after a failure or the 60 second limit the
// caller still gets whatever was read, so the tests check the result themselves.
QByteArray Python(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Writes a workbook whose first sheet, Resumo, is empty, so a test reaches the data only by
// choosing Clientes, by name or as index 1. Under the captions come four rows, one of them blank:
// the preview counts five rows, while the import gives three records. The captions follow the
// field order of the fixture's table, on which the wizard test relies.
const char* const Planilha = R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Resumo"
wb.create_sheet("Clientes")
ws = wb["Clientes"]
ws.append(["CODIGO", "NOME", "SALDO", "DESDE", "ATIVO"])
ws.append([1, "Café Ltda", 10.5, datetime.datetime(2024, 3, 1, 13, 30), True])
ws.append([2, "Ação & Cia", None, datetime.date(2020, 2, 29), False])
ws.append([None, None, None, None, None])
ws.append([3, "Três", -2.25, None, True])
wb.save(sys.argv[1])
)";

struct Importacao : ::testing::Test
{
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    // Declared after dialogs because members are initialised in order and this one needs the
    // recorder. Messages shown by the components land there instead of waiting for a click.
    TScopedDialogService scoped{dialogs};
    TMemTable t;
    // Removed with its content when the test ends, so each test has to make its own files.
    QTemporaryDir dir;

    void SetUp() override
    {
        // This order is used elsewhere: Registros() joins the values in it, and the wizard lists
        // one row per field in it.
        t.FieldDefs().Add("CODIGO", ftInteger, 0, true);
        t.FieldDefs().Add("NOME", ftString, 40);
        t.FieldDefs().Add("SALDO", ftFloat);
        t.FieldDefs().Add("DESDE", ftDateTime);
        t.FieldDefs().Add("ATIVO", ftBoolean);
        t.CreateDataSet();
    }
    QString Caminho(const char* nome) const { return dir.filePath(QString::fromLatin1(nome)); }
    QString Xlsx()
    {
        Python(QString::fromUtf8(Planilha), {Caminho("clientes.xlsx")});
        return Caminho("clientes.xlsx");
    }
    // The file is closed when f goes out of scope, so its bytes are on disk before an import opens
    // it. A failed ASSERT leaves only this helper, not the calling test.
    void Escreve(const char* nome, const QByteArray& bytes)
    {
        QFile f(Caminho(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Captions CODIGO in A and NOME in XFD, then one code and one name a row.
    testsupport::TSparseRows CodigoENomeNaUltimaColuna(int linhas)
    {
        // Column indexes count from 0, so 16383 is XFD, the last of the 16384 columns an XLSX
        // sheet can have. Two cells a row, captions included, give 2 * (linhas + 1) filled cells:
        // 100 rows make 202.
        testsupport::TSparseRows rows{{{0, "CODIGO"}, {16383, "NOME"}}};
        for (int r = 1; r <= linhas; ++r)
            rows.push_back({{0, QString::number(r), true}, {16383, QStringLiteral("Nome %1").arg(r)}});
        return rows;
    }
    // Each record as "CODIGO|NOME|SALDO|DESDE|ATIVO", in order.
    QStringList Registros()
    {
        // Reads by moving the table's own cursor and leaves it at the end, so a caller that wants
        // a certain record has to position again. A null field gives an empty part, as in
        // "1|Um|||".
        QStringList out;
        for (t.First(); !t.Eof(); t.Next()) {
            QStringList campos;
            for (int i = 0; i < t.FieldCount(); ++i)
                campos << t.Fields(i)->AsString();
            out << campos.join(u'|');
        }
        return out;
    }
};

} // namespace

// Mixes both ways to name a column in one map: the letters A, C and E, and the captions "nome" and
// DESDE. Neither the caption nor the sheet name has to match in case.
TEST_F(Importacao, XlsxComMapaPorLetraEPorTitulo)
{
    TZEQImportXLS imp;
    imp.DataSet = &t;
    imp.FileName = Xlsx();
    imp.SheetName = QStringLiteral("clientes");
    imp.Map = QStringList{"CODIGO=A", "NOME=nome", "SALDO=C", "DESDE=DESDE", "ATIVO=E"};
    EXPECT_TRUE(imp.Execute()) << imp.ErrorLog().join(u'\n').toStdString();
    EXPECT_EQ(imp.ImportedRecs(), 3);
    EXPECT_EQ(t.RecordCount(), 3);
    t.First();
    EXPECT_EQ(t.FieldByName("CODIGO")->AsInteger(), 1);
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Café Ltda"));
    EXPECT_EQ(t.FieldByName("SALDO")->AsFloat(), 10.5);
    // Dates are counted in days, so a tolerance of 1e-6 is less than a tenth of a second: enough
    // for rounding, too little to hide a wrong time.
    EXPECT_NEAR(t.FieldByName("DESDE")->AsDateTime(), EncodeDateTime(2024, 3, 1, 13, 30, 0, 0), 1e-6);
    EXPECT_TRUE(t.FieldByName("ATIVO")->AsBoolean());
    t.Next();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Ação & Cia"));
    // A blank cell has to arrive as null, not as zero.
    EXPECT_TRUE(t.FieldByName("SALDO")->IsNull());
    EXPECT_NEAR(t.FieldByName("DESDE")->AsDateTime(), EncodeDate(2020, 2, 29), 1e-6);
    EXPECT_FALSE(t.FieldByName("ATIVO")->AsBoolean());
    t.Next();
    EXPECT_EQ(t.FieldByName("CODIGO")->AsInteger(), 3); // the empty row was skipped
}

// The sheet index counts from 0, so 1 is Clientes, the second sheet. The limit of 2 stops before
// the third record that the same file gives elsewhere.
TEST_F(Importacao, SemMapaOsTitulosIguaisAosCamposValem)
{
    TZEQImportXLS imp;
    imp.DataSet = &t;
    imp.FileName = Xlsx();
    imp.SheetIndex = 1;
    imp.ImportRecCount = 2;
    EXPECT_TRUE(imp.Execute());
    EXPECT_EQ(t.RecordCount(), 2);
    // value() gives an empty text for a missing record, so a short import fails the comparison and
    // does not index past the list. The section keeps only CODIGO and NOME.
    EXPECT_EQ(Registros().value(1).section(u'|', 0, 1), QStringLiteral("2|Ação & Cia"));
}

// Reads back a file made by the project's own XLS writer. No map and no sheet are given, and the
// file has no caption for SALDO or ATIVO: fields without a column do not make the import fail.
TEST_F(Importacao, XlsEscritoPeloGravadorDaGrade)
{
    TXlsWorkbook wb;
    TXlsStyle data;
    data.NumberFormat = QStringLiteral("dd/mm/yyyy");
    // The date goes into the file as a plain number, and only this style marks it as a date. The
    // import has to bring back the same day from that pair.
    const int estilo = wb.AddStyle(data);
    wb.AddSheet(QStringLiteral("Clientes"));
    wb.AddRow({TXlsCell::text("CODIGO"), TXlsCell::text("NOME"), TXlsCell::text("DESDE")});
    wb.AddRow({TXlsCell::number(7), TXlsCell::text("Café"), TXlsCell::number(EncodeDate(2024, 3, 1), estilo)});
    wb.AddRow({TXlsCell::number(8), TXlsCell::text("Ação"), TXlsCell{}});
    wb.Save(Caminho("clientes.xls"));
    TZEQImportXLS imp;
    imp.DataSet = &t;
    imp.FileName = Caminho("clientes.xls");
    EXPECT_TRUE(imp.Execute());
    EXPECT_EQ(t.RecordCount(), 2);
    t.Last();
    EXPECT_EQ(t.FieldByName("CODIGO")->AsInteger(), 8);
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Ação"));
    EXPECT_TRUE(t.FieldByName("DESDE")->IsNull());
    t.First();
    EXPECT_NEAR(t.FieldByName("DESDE")->AsDateTime(), EncodeDate(2024, 3, 1), 1e-6);
}

TEST_F(Importacao, CsvComAspasELinhaRecusada)
{
    QFile f(Caminho("clientes.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three records that a plain split would break: a separator inside quotes, doubled quotes, and
    // a line break inside a quoted name. The decimal comma in "1,5" has to be read as 1.5.
    f.write("CODIGO;NOME;SALDO\r\n"
            "1;\"Silva; Souza\";1,5\r\n"
            "x;\"diz \"\"oi\"\"\";2\r\n"
            "3;\"duas\nlinhas\";\r\n");
    f.close();
    TZEQImportXLS imp;
    imp.DataSet = &t;
    imp.FileName = Caminho("clientes.csv");
    imp.Map = QStringList{"CODIGO=CODIGO", "NOME=B", "SALDO=SALDO"};
    // The second row's code is no number: that row alone is left out, and logged.
    EXPECT_FALSE(imp.Execute());
    // The return value and the count are separate: one refused row makes Execute() false, although
    // the two others were stored.
    EXPECT_EQ(imp.ImportedRecs(), 2);
    ASSERT_EQ(imp.ErrorLog().size(), 1);
    EXPECT_TRUE(imp.ErrorLog().at(0).startsWith(QStringLiteral("Linha 3: "))) << imp.ErrorLog().at(0).toStdString();
    // The refused record must not leave the table in insert state.
    EXPECT_EQ(t.State(), dsBrowse);
    t.First();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Silva; Souza"));
    EXPECT_EQ(t.FieldByName("SALDO")->AsFloat(), 1.5);
    t.Next();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("duas\nlinhas"));
}

// One import object is completed step by step, so each throw can only come from what was set or
// left out last. A new case has to keep that order, with everything before it valid.
TEST_F(Importacao, ErrosQueParamTudo)
{
    TZEQImportXLS imp;
    EXPECT_THROW(imp.Execute(), Exception); // no dataset
    imp.DataSet = &t;
    EXPECT_THROW(imp.Execute(), Exception); // no file
    imp.FileName = Xlsx();
    imp.SheetIndex = 1;
    // The sheet and the letter exist, but the table has no such field.
    imp.Map = QStringList{"NAOEXISTE=A"};
    EXPECT_THROW(imp.Execute(), Exception);
    // Too long for a column letter and not among the captions, so the right side matches nothing.
    imp.Map = QStringList{"NOME=SEMTITULO"};
    EXPECT_THROW(imp.Execute(), Exception);
    // An entry without "=" names no column at all.
    imp.Map = QStringList{"NOME"};
    EXPECT_THROW(imp.Execute(), Exception);
    // The bad map would raise an error too, so it is cleared to leave the unknown sheet name as
    // the only cause.
    imp.Map.clear();
    imp.SheetName = QStringLiteral("Outra");
    EXPECT_THROW(imp.Execute(), Exception);
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST_F(Importacao, AssistenteConduzido)
{
    TZEQImportWizard w;
    w.DataSet = &t;
    w.FileName = Xlsx();
    // Stands in for the modal run of the wizard: it drives the pages, and the code it returns
    // decides whether the import happens. The controls are found by object name, so renaming one
    // in the wizard breaks these tests.
    w.Mostrar = [&](QWizard& wz) {
        wz.resize(760, 520);
        wz.show();
        EXPECT_EQ(wz.findChild<QLineEdit*>(QStringLiteral("edArquivo"))->text(), w.FileName);
        wz.next();
        auto* planilha = wz.findChild<QComboBox*>(QStringLiteral("cbPlanilha"));
        EXPECT_EQ(planilha->count(), 2);
        // The first sheet is the empty Resumo, so the data sheet has to be picked before the
        // preview holds anything.
        planilha->setCurrentIndex(1);
        auto* previa = wz.findChild<QTableWidget*>(QStringLiteral("tbPrevia"));
        // Captions plus four rows, the blank one included. Row 0 holds the captions, so the first
        // client is at row 1, with the name in column 1.
        EXPECT_EQ(previa->rowCount(), 5);
        EXPECT_EQ(previa->item(1, 1)->text(), QStringLiteral("Café Ltda"));
        wz.next();
        auto* campos = wz.findChild<QTableWidget*>(QStringLiteral("tbCampos"));
        EXPECT_EQ(campos->rowCount(), 5);
        // The captions matched the fields; SALDO is left out by hand.
        for (int r = 0; r < campos->rowCount(); ++r) {
            auto* combo = qobject_cast<QComboBox*>(campos->cellWidget(r, 1));
            // Entry 0 of each combo means no column, so sheet column r sits at r + 1. Field r
            // pairs with column r here because the file and the table have the same order.
            EXPECT_EQ(combo->currentIndex(), r + 1) << r;
            if (campos->item(r, 0)->text() == QLatin1String("SALDO"))
                combo->setCurrentIndex(0);
        }
        // Delivers pending layout and change events, so that the picture shows the combo just
        // altered.
        QCoreApplication::sendPostedEvents();
        // The fields page shows each column with the field it goes to.
        const QImage foto = testsupport::SalvaTela(wz, QStringLiteral("import_wizard"));
        EXPECT_TRUE(campos->isVisible());
        // Text on a background gives more than one colour in the field's cell. A single one would
        // mean that the name was not painted.
        for (int r = 0; r < campos->rowCount(); ++r)
            EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, wz, *campos->viewport(),
                                                                                  campos->visualItemRect(campos->item(r, 0))),
                                                 1),
                      1)
                << r;
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(w.Execute());
    EXPECT_EQ(t.RecordCount(), 3);
    t.First();
    // The sheet holds 10.5 here. The null shows that the choice made by hand won over the matching
    // caption.
    EXPECT_TRUE(t.FieldByName("SALDO")->IsNull());
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Café Ltda"));
    ASSERT_FALSE(dialogs->Messages().empty());
    EXPECT_EQ(dialogs->Messages().back().text, QStringLiteral("3 registro(s) importado(s)."));
}

// Escape closes a plain QDialog, so both pages are tried for the wizard having kept it from doing
// so.
TEST_F(Importacao, EscapeNaoFechaOAssistente)
{
    TZEQImportWizard w;
    w.DataSet = &t;
    w.FileName = Xlsx();
    bool aberto = false;
    w.Mostrar = [&](QWizard& wz) {
        wz.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&wz));
        for (int pagina = 0; pagina < 2; ++pagina) {
            // Sends the key where a user's would go, to the focused control. Focus may be missing
            // or belong to another window, and then the wizard itself gets it.
            QWidget* alvo = QApplication::focusWidget() && wz.isAncestorOf(QApplication::focusWidget())
                                ? QApplication::focusWidget()
                                : static_cast<QWidget*>(&wz);
            QTest::keyClick(alvo, Qt::Key_Escape);
            QCoreApplication::processEvents();
            EXPECT_TRUE(wz.isVisible()) << "page " << pagina;
            wz.next();
        }
        // Set only here, so it also proves that the pages were really driven. The wizard then ends
        // as rejected and nothing is imported.
        aberto = wz.isVisible();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(w.Execute());
    EXPECT_TRUE(aberto);
    EXPECT_EQ(t.RecordCount(), 0);
}

// Letters name their column whatever the captions say: under the captions "B;A" the map
// "NOME=A" takes column A. Text that is not letters is a caption; a caption that looks like
// letters but names an empty column past the sheet is refused rather than read as nothing.
TEST_F(Importacao, MapaPorLetraNaoOlhaOsTitulos)
{
    // The captions are crossed on purpose: column A is titled B and column B is titled A. Reading
    // a letter as a caption would put the codes into NOME.
    Escreve("trocados.csv", "B;A;UF\r\nUm;1;SP\r\nDois;2;RJ\r\n");
    struct TCaso
    {
        QStringList Mapa;
        // A case that works lists its records, and one that fails holds the message as its only
        // entry, so the same comparison serves both.
        QStringList Registros; // CODIGO|NOME, or the message raised
    };
    // Letters may have blanks around them and be lower case. UF read as letters is column 21 * 26
    // + 6 = 552, far past the three in use, so the message points to the caption in C. ZZZ would
    // be column 18278, beyond the 16384 of a sheet, so it can only be a caption, and none matches.
    const TCaso casos[] = {
        {{"NOME=A", "CODIGO=B"}, {"1|Um", "2|Dois"}},
        {{"NOME= a ", "CODIGO=b"}, {"1|Um", "2|Dois"}},
        {{"CODIGO=B", "NOME=UF"},
         {"A coluna \"UF\" está vazia na planilha; o título \"UF\" está na coluna C. Use a letra da coluna no mapeamento."}},
        {{"CODIGO=B", "NOME=ZZZ"}, {"Coluna \"ZZZ\" não encontrada na planilha."}},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Mapa.join(u',').toStdString());
        // The cases share one table, so the records of the case before have to go first.
        t.EmptyDataSet();
        TZEQImportXLS imp;
        imp.DataSet = &t;
        imp.FileName = Caminho("trocados.csv");
        imp.Map = c.Mapa;
        QStringList obtido;
        try {
            EXPECT_TRUE(imp.Execute()) << imp.ErrorLog().join(u'\n').toStdString();
            for (const QString& r : Registros())
                obtido << r.section(u'|', 0, 1);
        } catch (const Exception& e) {
            obtido << e.Message();
            // The map is checked before the first record goes in, so a refused one leaves the
            // table empty.
            EXPECT_EQ(t.RecordCount(), 0);
        }
        EXPECT_EQ(obtido, c.Registros);
    }
}

// The wizard writes the letters of the columns picked, and the import takes those columns
// under any captions.
TEST_F(Importacao, AssistenteEImportacaoLeemAsLetrasIgual)
{
    Escreve("trocados.csv", "B;A\r\nUm;1\r\nDois;2\r\n");
    TZEQImportWizard w;
    w.DataSet = &t;
    w.FileName = Caminho("trocados.csv");
    w.Mostrar = [&](QWizard& wz) {
        wz.show();
        // The first step leaves the file page for the sheet page, the second leaves that for the
        // fields.
        wz.next();
        wz.next();
        auto* campos = wz.findChild<QTableWidget*>(QStringLiteral("tbCampos"));
        for (int r = 0; r < campos->rowCount(); ++r) {
            auto* combo = qobject_cast<QComboBox*>(campos->cellWidget(r, 1));
            const QString campo = campos->item(r, 0)->text();
            // Each entry reads "letter - caption", so "B - A" is column B titled A. The wrong
            // letter would pick the other column.
            if (campo == QLatin1String("CODIGO"))
                combo->setCurrentIndex(combo->findText(QStringLiteral("B - A")));
            else if (campo == QLatin1String("NOME"))
                combo->setCurrentIndex(combo->findText(QStringLiteral("A - B")));
        }
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(w.Execute());
    // The map follows the order of the fields in the table, not that of the sheet's columns.
    // Fields without a column are left out of it.
    EXPECT_EQ(w.Importacao().Map, (QStringList{"CODIGO=B", "NOME=A"}));
    EXPECT_EQ(Registros().join(u';'), QStringLiteral("1|Um|||;2|Dois|||"));
}

// 3000 rows with a code in A and a name in XFD, from XLSX and from CSV, imported where the
// address space may grow by only 1.5 GB: every row goes in, nothing is killed.
TEST_F(Importacao, LinhasEsparsasAteATabela)
{
    using testsupport::TLimitedRun;
    const testsupport::TSparseRows rows = CodigoENomeNaUltimaColuna(3000);
    ASSERT_TRUE(testsupport::WriteSparseXlsx(Caminho("xfd.xlsx"), rows));
    ASSERT_TRUE(testsupport::WriteSparseCsv(Caminho("xfd.csv"), rows));
    for (const char* nome : {"xfd.xlsx", "xfd.csv"}) {
        const QString arquivo = Caminho(nome);
        // Stored as a full grid, 3001 rows of 16384 columns would be about 49 million cells, and
        // the limit leaves less than 33 bytes for each. The import passes only if it keeps just
        // the filled cells.
        const TLimitedRun run = testsupport::RunWithAddressSpaceLimit(1536LL << 20, [&] {
            TZEQImportXLS imp;
            imp.DataSet = &t;
            imp.FileName = arquivo;
            imp.Map = QStringList{"CODIGO=A", "NOME=XFD"};
            const bool ok = imp.Execute();
            const QStringList r = Registros();
            // The outcome leaves the limited run as text: success, record count, first and last
            // record. A record that is missing shows as nothing after its colon or dots.
            return QStringLiteral("%1 %2: %3 … %4").arg(int(ok)).arg(imp.ImportedRecs()).arg(r.value(0), r.value(2999)).toUtf8();
        });
        EXPECT_EQ(run.Outcome, TLimitedRun::Done) << nome << ": status " << run.Status << ", " << run.Output.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.Output), QStringLiteral("1 3000: 1|Nome 1||| … 3000|Nome 3000|||")) << nome;
    }
}

// Past the cell budget the import stops before the first record, with the reason; the
// wizard shows it on the sheet's page and goes no further.
TEST_F(Importacao, OrcamentoDeCelulasParaAntesDaImportacao)
{
    // One hundred rows and the captions, with two cells each, make 202 filled cells, two more than
    // the limit set below. The distance between the columns does not count.
    ASSERT_TRUE(testsupport::WriteSparseXlsx(Caminho("grande.xlsx"), CodigoENomeNaUltimaColuna(100)));
    const QString motivo = QStringLiteral("A planilha passa de 200 células preenchidas, o limite da importação. "
                                          "Divida-a em arquivos menores.");
    TZEQImportXLS imp;
    imp.DataSet = &t;
    imp.FileName = Caminho("grande.xlsx");
    imp.Map = QStringList{"CODIGO=A", "NOME=XFD"};
    imp.MaxCells = 200; // the sheet has 202
    try {
        imp.Execute();
        // Reached only when nothing was thrown, which would otherwise pass in silence.
        ADD_FAILURE() << "imported past the budget";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), motivo);
    }
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.State(), dsBrowse);

    TZEQImportWizard w;
    w.DataSet = &t;
    w.FileName = imp.FileName;
    w.MaxCells = 200;
    w.Mostrar = [&](QWizard& wz) {
        wz.show();
        wz.next();
        // Remembers the sheet page, to see that the next step does not leave it.
        const int pagina = wz.currentId();
        EXPECT_EQ(wz.findChild<QTableWidget*>(QStringLiteral("tbPrevia"))->rowCount(), 0);
        wz.next(); // refused: the sheet could not be read
        EXPECT_EQ(wz.currentId(), pagina);
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(w.Execute());
    std::vector<QString> textos;
    for (const TMessageRequest& m : dialogs->Messages())
        textos.push_back(m.text);
    // The recorder holds what was shown since the test began: the reason twice and nothing else.
    EXPECT_EQ(textos, (std::vector<QString>{motivo, motivo}));
    EXPECT_EQ(t.RecordCount(), 0);
}

// A sheet whose cells lie far apart: the preview shows them where they are, and the field
// page offers only the columns that hold something.
TEST_F(Importacao, AssistenteComColunasDistantes)
{
    // Thirty records and the captions make 31 rows, more than the 20 the preview shows. The final
    // count proves that the preview's limit does not cut the import.
    ASSERT_TRUE(testsupport::WriteSparseXlsx(Caminho("distantes.xlsx"), CodigoENomeNaUltimaColuna(30)));
    TZEQImportWizard w;
    w.DataSet = &t;
    w.FileName = Caminho("distantes.xlsx");
    w.Mostrar = [&](QWizard& wz) {
        wz.show();
        wz.next();
        auto* previa = wz.findChild<QTableWidget*>(QStringLiteral("tbPrevia"));
        EXPECT_EQ(previa->columnCount(), 16384);
        EXPECT_EQ(previa->rowCount(), 20);
        // Tests for null first, so a missing item fails the comparison instead of crashing the
        // test.
        EXPECT_EQ(previa->item(1, 16383) ? previa->item(1, 16383)->text() : QString(), QStringLiteral("Nome 1"));
        // Blank cells have no item at all, so a preview of 20 by 16384 holds only the filled ones.
        EXPECT_EQ(previa->item(1, 1), nullptr);
        wz.next();
        auto* campos = wz.findChild<QTableWidget*>(QStringLiteral("tbCampos"));
        QStringList nomes;
        for (int r = 0; r < campos->rowCount(); ++r) {
            auto* combo = qobject_cast<QComboBox*>(campos->cellWidget(r, 1));
            // The entry for no column, A and XFD. The thousands of empty columns between them are
            // not offered.
            EXPECT_EQ(combo->count(), 3);
            nomes << combo->currentText();
        }
        // One text per field in table order. The file has no caption for SALDO, DESDE and ATIVO,
        // so they start with the empty entry.
        EXPECT_EQ(nomes, (QStringList{"A - CODIGO", "XFD - NOME", "", "", ""}));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(w.Execute());
    EXPECT_EQ(t.RecordCount(), 30);
    EXPECT_EQ(Registros().value(29), QStringLiteral("30|Nome 30|||"));
}

TEST_F(Importacao, Exportacoes)
{
    t.AppendRecord({Variant(1), Variant("Café"), Variant(2.5), Variant::FromDateTime(EncodeDate(2024, 3, 1)), Variant(true)});
    t.AppendRecord({Variant(2), Variant("Ação"), Variant::Null(), Variant::Null(), Variant(false)});
    // The export takes its captions from the display label and skips hidden fields, so four of the
    // five fields are expected, with NOME under its new label.
    t.FieldByName("NOME")->SetDisplayLabel(QStringLiteral("Nome do cliente"));
    t.FieldByName("ATIVO")->SetVisible(false);

    TZEQExport3Dialog dialogo;
    dialogo.DataSet = &t;
    EXPECT_FALSE(dialogo.Execute());
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_EQ(dialogs->Messages()[0].text, QStringLiteral("implementar"));
    EXPECT_EQ(dialogs->Messages()[0].height, 396);
    EXPECT_EQ(dialogs->Messages()[0].width, 860);

    TZEQExport3XLS xls;
    xls.DataSet = &t;
    xls.FileName = Caminho("saida.xlsx");
    // Moves to the second record, because a position lost by the export would not show from the
    // first one.
    t.First();
    t.Next();
    EXPECT_TRUE(xls.Execute());
    EXPECT_EQ(t.FieldByName("CODIGO")->AsInteger(), 2); // the position is kept
    EXPECT_EQ(t.RecordCount(), 2);                      // nothing imported
    // Reads the file with openpyxl, so the check does not lean on the project's own reader. Values
    // become text and blank cells null: 2.5 gives "2.5", and a date gives a text with the time
    // after it, hence the comparison by its start.
    const QByteArray json = Python(QStringLiteral("import sys, json, openpyxl\n"
                                                  "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                                  "print(json.dumps([[str(c) if c is not None else None for c in r] "
                                                  "for r in ws.iter_rows(values_only=True)]))"),
                                   {xls.FileName});
    const QJsonArray linhas = QJsonDocument::fromJson(json).array();
    // One caption row and two records. It has to hold before the rows are indexed.
    ASSERT_EQ(linhas.size(), 3) << json.toStdString();
    EXPECT_EQ(linhas[0].toArray().toVariantList(), (QVariantList{"CODIGO", "Nome do cliente", "SALDO", "DESDE"}));
    EXPECT_EQ(linhas[1].toArray()[1].toString(), QStringLiteral("Café"));
    EXPECT_EQ(linhas[1].toArray()[2].toString(), QStringLiteral("2.5"));
    EXPECT_TRUE(linhas[1].toArray()[3].toString().startsWith(QStringLiteral("2024-03-01"))) << json.toStdString();
    EXPECT_TRUE(linhas[2].toArray()[2].isNull());
}
