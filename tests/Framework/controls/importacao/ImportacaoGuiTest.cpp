// The import and export components on files made at test time: the spreadsheet import
// into an in-memory table from XLSX, XLS and CSV, the wizard driven offscreen, the exports.
#include "Framework/controls/importacao/ZEQImport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/export/XlsWriter.h"
#include "tests/support/QtPrinters.h"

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
#include <gtest/gtest.h>

namespace {

QByteArray Python(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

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
    TScopedDialogService scoped{dialogs};
    TMemTable t;
    QTemporaryDir dir;

    void SetUp() override
    {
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
    // Each record as "CODIGO|NOME|SALDO|DESDE|ATIVO", in order.
    QStringList Registros()
    {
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
    EXPECT_NEAR(t.FieldByName("DESDE")->AsDateTime(), EncodeDateTime(2024, 3, 1, 13, 30, 0, 0), 1e-6);
    EXPECT_TRUE(t.FieldByName("ATIVO")->AsBoolean());
    t.Next();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Ação & Cia"));
    EXPECT_TRUE(t.FieldByName("SALDO")->IsNull());
    EXPECT_NEAR(t.FieldByName("DESDE")->AsDateTime(), EncodeDate(2020, 2, 29), 1e-6);
    EXPECT_FALSE(t.FieldByName("ATIVO")->AsBoolean());
    t.Next();
    EXPECT_EQ(t.FieldByName("CODIGO")->AsInteger(), 3); // the empty row was skipped
}

TEST_F(Importacao, SemMapaOsTitulosIguaisAosCamposValem)
{
    TZEQImportXLS imp;
    imp.DataSet = &t;
    imp.FileName = Xlsx();
    imp.SheetIndex = 1;
    imp.ImportRecCount = 2;
    EXPECT_TRUE(imp.Execute());
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(Registros().value(1).section(u'|', 0, 1), QStringLiteral("2|Ação & Cia"));
}

TEST_F(Importacao, XlsEscritoPeloGravadorDaGrade)
{
    TXlsWorkbook wb;
    TXlsStyle data;
    data.NumberFormat = QStringLiteral("dd/mm/yyyy");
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
    EXPECT_EQ(imp.ImportedRecs(), 2);
    ASSERT_EQ(imp.ErrorLog().size(), 1);
    EXPECT_TRUE(imp.ErrorLog().at(0).startsWith(QStringLiteral("Linha 3: "))) << imp.ErrorLog().at(0).toStdString();
    EXPECT_EQ(t.State(), dsBrowse);
    t.First();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Silva; Souza"));
    EXPECT_EQ(t.FieldByName("SALDO")->AsFloat(), 1.5);
    t.Next();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("duas\nlinhas"));
}

TEST_F(Importacao, ErrosQueParamTudo)
{
    TZEQImportXLS imp;
    EXPECT_THROW(imp.Execute(), Exception); // no dataset
    imp.DataSet = &t;
    EXPECT_THROW(imp.Execute(), Exception); // no file
    imp.FileName = Xlsx();
    imp.SheetIndex = 1;
    imp.Map = QStringList{"NAOEXISTE=A"};
    EXPECT_THROW(imp.Execute(), Exception);
    imp.Map = QStringList{"NOME=SEMTITULO"};
    EXPECT_THROW(imp.Execute(), Exception);
    imp.Map = QStringList{"NOME"};
    EXPECT_THROW(imp.Execute(), Exception);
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
    w.Mostrar = [&](QWizard& wz) {
        wz.resize(760, 520);
        wz.show();
        EXPECT_EQ(wz.findChild<QLineEdit*>(QStringLiteral("edArquivo"))->text(), w.FileName);
        wz.next();
        auto* planilha = wz.findChild<QComboBox*>(QStringLiteral("cbPlanilha"));
        EXPECT_EQ(planilha->count(), 2);
        planilha->setCurrentIndex(1);
        auto* previa = wz.findChild<QTableWidget*>(QStringLiteral("tbPrevia"));
        EXPECT_EQ(previa->rowCount(), 5);
        EXPECT_EQ(previa->item(1, 1)->text(), QStringLiteral("Café Ltda"));
        wz.next();
        auto* campos = wz.findChild<QTableWidget*>(QStringLiteral("tbCampos"));
        EXPECT_EQ(campos->rowCount(), 5);
        // The captions matched the fields; SALDO is left out by hand.
        for (int r = 0; r < campos->rowCount(); ++r) {
            auto* combo = qobject_cast<QComboBox*>(campos->cellWidget(r, 1));
            EXPECT_EQ(combo->currentIndex(), r + 1) << r;
            if (campos->item(r, 0)->text() == QLatin1String("SALDO"))
                combo->setCurrentIndex(0);
        }
        QCoreApplication::sendPostedEvents();
        wz.grab().save(QStringLiteral(ZEQ_BINARY_DIR "/import_wizard.png"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(w.Execute());
    EXPECT_EQ(t.RecordCount(), 3);
    t.First();
    EXPECT_TRUE(t.FieldByName("SALDO")->IsNull());
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Café Ltda"));
    ASSERT_FALSE(dialogs->Messages().empty());
    EXPECT_EQ(dialogs->Messages().back().text, QStringLiteral("3 registro(s) importado(s)."));
}

TEST_F(Importacao, Exportacoes)
{
    t.AppendRecord({Variant(1), Variant("Café"), Variant(2.5), Variant::FromDateTime(EncodeDate(2024, 3, 1)), Variant(true)});
    t.AppendRecord({Variant(2), Variant("Ação"), Variant::Null(), Variant::Null(), Variant(false)});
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
    t.First();
    t.Next();
    EXPECT_TRUE(xls.Execute());
    EXPECT_EQ(t.FieldByName("CODIGO")->AsInteger(), 2); // the position is kept
    EXPECT_EQ(t.RecordCount(), 2);                      // nothing imported
    const QByteArray json = Python(QStringLiteral("import sys, json, openpyxl\n"
                                                  "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                                  "print(json.dumps([[str(c) if c is not None else None for c in r] "
                                                  "for r in ws.iter_rows(values_only=True)]))"),
                                   {xls.FileName});
    const QJsonArray linhas = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(linhas.size(), 3) << json.toStdString();
    EXPECT_EQ(linhas[0].toArray().toVariantList(), (QVariantList{"CODIGO", "Nome do cliente", "SALDO", "DESDE"}));
    EXPECT_EQ(linhas[1].toArray()[1].toString(), QStringLiteral("Café"));
    EXPECT_EQ(linhas[1].toArray()[2].toString(), QStringLiteral("2.5"));
    EXPECT_TRUE(linhas[1].toArray()[3].toString().startsWith(QStringLiteral("2024-03-01"))) << json.toStdString();
    EXPECT_TRUE(linhas[2].toArray()[2].isNull());
}
