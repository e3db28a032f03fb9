// The classic grid's export: the two refusals, the save dialog's filter, the extension added
// only when missing, each format read back, and failures shown to the user.
#include "Framework/controls/classic/TBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/DialogService.h"
#include "tests/platform/ui/export/SylkRead.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

namespace {

// Decodes the literal as UTF-8, so accented texts such as "Ação" compare correctly.
QString U(const char* s) { return QString::fromUtf8(s); }

// The modal steps scripted: the name typed and the filter picked, and what was opened.
class TGradeTeste : public TTBGrid
{
public:
    // Makes the scripted dialog return false with the file name and the filter index left as they
    // were.
    bool Cancelar = false;
    QString Digitado;
    // Counted from 1, in the order of the filter text: 1 is slk, 2 htm, 3 txt and 4 xml.
    int Indice = 1;
    QStringList Filtros;   // the filter text each dialog got
    // The index the grid proposed, stored before the script overwrites it.
    QList<int> IndicesIniciais;
    QStringList Abertos;

protected:
    // Notes the call before looking at Cancelar, so a cancelled dialog still counts as asked.
    // Tests use the size of Filtros to tell whether the export got this far.
    bool EscolheArquivoExportacao(const QString& Filtro, QString& Arquivo, int& IndiceFiltro) override
    {
        Filtros << Filtro;
        IndicesIniciais << IndiceFiltro;
        if (Cancelar)
            return false;
        Arquivo = Digitado;
        IndiceFiltro = Indice;
        return true;
    }
    // Only notes the path, so that no outside program starts during the tests.
    void AbreArquivoExportado(const QString& Arquivo) override { Abertos << Arquivo; }
};

class TBGridExportacao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixes the time at 15/03/2026 09:05:07, the moment written out in kTitulo; changing one
        // means changing the other.
        SetClock([] { return EncodeDateTime(2026, 3, 15, 9, 5, 7, 0); });
        dados_.FieldDefs().Add("NOME", ftString, 40);
        dados_.FieldDefs().Add("VALOR", ftFloat);
        dados_.FieldDefs().Add("DATA", ftDate);
        dados_.FieldDefs().Add("OBS", ftString, 40);
        dados_.CreateDataSet();
        // This row holds what a format must escape: markup signs and an ampersand in the name, a
        // semicolon and quotes in OBS.
        dados_.AppendRecord({Variant(U("<b>O'Neil & Co</b>")), Variant(1234.5), Variant(EncodeDate(2026, 3, 15)), Variant(U("a;b \"c\""))});
        // This one has accents, a negative number, a date that is null and a text that looks like
        // a formula.
        dados_.AppendRecord({Variant(U("Ação")), Variant(-7.1), Variant::Null(), Variant(U("=1+1"))});
        dados_.First();
        fonte_.SetDataSet(&dados_);
        grade_.SetDataSource(&fonte_);
        for (const char* c : {"NOME", "VALOR", "DATA", "OBS"})
            grade_.CreateColumn(QString::fromLatin1(c));
    }
    // The clock is global, so it is released for the tests that follow.
    void TearDown() override { SetClock(nullptr); }

    QString Caminho(const QString& nome) const { return dir_.filePath(nome); }
    // A file that cannot be opened gives an empty string, so a missing export fails the comparison
    // that follows.
    static QString Ler(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The order of these members matters: the service is built from dialogos_, and the grid,
    // declared last, is destroyed before its data source and dataset.
    std::shared_ptr<TRecordingDialogService> dialogos_ = std::make_shared<TRecordingDialogService>();
    TScopedDialogService servico_{dialogos_};
    QTemporaryDir dir_;
    TClientDataSet dados_;
    TDataSource fonte_;
    TGradeTeste grade_;
};

const QString kTitulo = QStringLiteral("Data/Hora : 15/03/2026 09:05:07");

TEST_F(TBGridExportacao, WithoutADataSetOrWithAClosedOneNothingIsAsked)
{
    struct Caso
    {
        const char* Nome;
        std::function<void(TGradeTeste&, TDataSource&, TClientDataSet&)> Prepara;
        const char* Mensagem;
    };
    // Outside the list because one of the cases keeps a reference to it.
    TDataSource vazia;
    const std::vector<Caso> casos = {
        {"no source", [](TGradeTeste& g, TDataSource&, TClientDataSet&) { g.SetDataSource(nullptr); }, "TTBGrid Error : Grid sem DataSource!"},
        {"source without a dataset", [&vazia](TGradeTeste& g, TDataSource&, TClientDataSet&) { g.SetDataSource(&vazia); }, "TTBGrid Error : Grid sem DataSource!"},
        {"closed dataset", [](TGradeTeste& g, TDataSource& f, TClientDataSet& d) { g.SetDataSource(&f); d.Close(); }, "TTBGrid Error : Inactive Table!"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        dialogos_->Clear();
        grade_.Filtros.clear();
        // The cases act on one grid in turn. The first two take its source away, so the third has
        // to bind fonte_ again, and it comes last because it closes the dataset for good.
        c.Prepara(grade_, fonte_, dados_);
        grade_.Digitado = Caminho(QStringLiteral("nada"));
        grade_.ExportGridData();
        const auto mensagens = dialogos_->Messages();
        ASSERT_EQ(mensagens.size(), 1u);
        EXPECT_EQ(mensagens[0].kind, TMessageKind::Error);
        EXPECT_EQ(mensagens[0].text, U(c.Mensagem));
        EXPECT_TRUE(mensagens[0].buttons[0].visible);
        EXPECT_EQ(mensagens[0].buttons[0].caption, QStringLiteral("OK"));
        EXPECT_FALSE(mensagens[0].buttons[1].visible);
        // The refusal must come before the save dialog: no filter was asked for, nothing was
        // opened and the folder is still empty.
        EXPECT_TRUE(grade_.Filtros.isEmpty());
        EXPECT_TRUE(grade_.Abertos.isEmpty());
        EXPECT_TRUE(QDir(dir_.path()).isEmpty());
    }
}

// The format follows the filter picked; its extension is added unless the name already ends
// with it in any letter case.
TEST_F(TBGridExportacao, EachFormatIsWrittenUnderItsExtensionAndOpened)
{
    struct Caso
    {
        int Indice;
        const char* Digitado;
        const char* Gravado;
    };
    // Only the extension of the chosen filter counts. "notas.xml" saved as text becomes
    // "notas.xml.txt", while "a.SLK" under filter 1 keeps its name.
    const std::vector<Caso> casos = {
        {1, "grade", "grade.slk"},      {2, "grade", "grade.htm"},      {3, "grade", "grade.txt"},
        {4, "grade", "grade.xml"},      {4, "dados.xml", "dados.xml"},  {4, "DADOS.XML", "DADOS.XML"},
        {3, "notas.xml", "notas.xml.txt"}, {1, "a.SLK", "a.SLK"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Gravado);
        grade_.Abertos.clear();
        grade_.Indice = c.Indice;
        grade_.Digitado = Caminho(U(c.Digitado));
        grade_.ExportGridData();
        EXPECT_TRUE(dialogos_->Messages().empty());
        const QString gravado = Caminho(U(c.Gravado));
        EXPECT_TRUE(QFile::exists(gravado));
        EXPECT_EQ(grade_.Abertos, QStringList{gravado});
        EXPECT_EQ(grade_.Filtros.last(), U("Planilha Eletrônica SYLK (*.slk) | *.slk|Documento da Web (*.htm) | *.htm|"
                                            "Documento de Texto (*.txt) | *.txt|Ficheiro de Dados (*.xml) | *.xml"));
        // Removed at once, so that no later case meets an existing file and the folder is empty at
        // the end unless an export left something else behind.
        QFile::remove(gravado);
    }
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

// The save dialog asked about the name typed; a file the added extension names is asked
// about here, once, and kept unless the user says yes.
TEST_F(TBGridExportacao, AFileTheExtensionNamesIsReplacedOnlyWhenTheUserSaysSo)
{
    const QString gravado = Caminho(QStringLiteral("grade.txt"));
    struct Caso
    {
        const char* Nome;
        const char* Digitado;
        int Resposta; // -1: no question expected
        bool Substituido;
    };
    const std::vector<Caso> casos = {
        {"no", "grade", 2, false},
        {"closed", "grade", 0, false},
        {"yes", "grade", 1, true},
        {"the name as typed, asked by the dialog", "grade.txt", -1, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        // Written afresh for every case, since a replaced file no longer holds "antigo", the mark
        // by which the old contents are known.
        QFile antigo(gravado);
        ASSERT_TRUE(antigo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        antigo.write("antigo");
        antigo.close();
        dialogos_->Clear();
        grade_.Abertos.clear();
        // An answer is queued only where a question is due. With "grade.txt" typed in full nothing
        // is added to the name, so the grid must replace the file without asking.
        if (c.Resposta >= 0)
            dialogos_->QueueAnswer(c.Resposta);
        grade_.Indice = 3;
        grade_.Digitado = Caminho(U(c.Digitado));
        grade_.ExportGridData();
        const auto mensagens = dialogos_->Messages();
        ASSERT_EQ(mensagens.size(), c.Resposta >= 0 ? 1u : 0u);
        if (c.Resposta >= 0) {
            EXPECT_EQ(mensagens[0].kind, TMessageKind::Confirmation);
            EXPECT_EQ(mensagens[0].text, U("O arquivo \"%1\" já existe, deseja sobreeescrever?").arg(gravado));
        }
        // Works in both directions: the old text must survive a refusal and must be gone after a
        // yes.
        EXPECT_EQ(Ler(gravado) == QStringLiteral("antigo"), !c.Substituido);
        EXPECT_EQ(grade_.Abertos, c.Substituido ? QStringList{gravado} : QStringList());
    }
}

TEST_F(TBGridExportacao, SylkHoldsTitleCaptionsTextsNumbersAndDates)
{
    grade_.Indice = 1;
    grade_.Digitado = Caminho(QStringLiteral("grade"));
    grade_.ExportGridData();
    const sylktest::TSylk s = sylktest::LerSylk(Caminho(QStringLiteral("grade.slk")));
    EXPECT_TRUE(s.Ends);
    // Looks a cell up by row and column, both from 1. A cell that was not written gives "(vazio)",
    // which sets it apart from one holding an empty text.
    auto v = [&s](int y, int x) {
        auto it = s.Values.find({y, x});
        return it == s.Values.end() ? QStringLiteral("(vazio)") : it->second;
    };
    EXPECT_EQ(v(1, 1), kTitulo);
    // Row 1 is the title and row 2 the captions, so the records begin at row 3.
    const QStringList captions = {v(2, 1), v(2, 2), v(2, 3), v(2, 4)};
    EXPECT_EQ(captions, (QStringList{U("NOME"), U("VALOR"), U("DATA"), U("OBS")}));
    EXPECT_EQ(v(3, 1), U("<b>O'Neil & Co</b>"));
    EXPECT_EQ(v(3, 2).toDouble(), 1234.5);
    // A date is written as a day number: 1 January 2026 is 46023, and 15 March comes 73 days
    // later, at 46096.
    EXPECT_EQ(v(3, 3).toDouble(), 46096.0); // 15/03/2026
    EXPECT_EQ(v(3, 4), U("a;b \"c\""));
    EXPECT_EQ(v(4, 1), U("Ação"));
    EXPECT_EQ(v(4, 2), QStringLiteral("-7.1")); // the shortest text that reads back the same
    EXPECT_EQ(v(4, 3), QStringLiteral("(vazio)"));
    EXPECT_EQ(v(4, 4), U("=1+1")); // a string constant, not a formula
    ASSERT_TRUE(s.Picture.count({3, 3}));
    // The cell holds only an index into the list of formats, so the lookup takes two steps.
    // Without the date format the cell would show the bare number.
    EXPECT_EQ(s.Pictures.at(static_cast<size_t>(s.Picture.at({3, 3}))), QStringLiteral("dd/mm/yyyy"));
}

TEST_F(TBGridExportacao, HtmlTextAndXmlHoldTheShownTexts)
{
    // These are the texts as the grid shows them, with a decimal comma, unlike the SYLK file,
    // where -7.1 keeps its point.
    const QStringList mostrados = {U("Ação"), U("15/03/2026"), U("1234,5"), U("-7,1"), U("=1+1")};

    grade_.Indice = 2;
    grade_.Digitado = Caminho(QStringLiteral("grade"));
    grade_.ExportGridData();
    const QString html = Ler(Caminho(QStringLiteral("grade.htm")));
    EXPECT_TRUE(html.contains(kTitulo));
    // The signs must arrive escaped, and the next check makes sure that the raw markup is not
    // there as well.
    EXPECT_TRUE(html.contains(U("&lt;b&gt;O'Neil &amp; Co&lt;/b&gt;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(U("<b>O'Neil")));
    for (const QString& t : mostrados)
        EXPECT_TRUE(html.contains(t)) << t.toStdString();

    grade_.Indice = 3;
    // The name typed is still "grade" from above; the filter alone changes the file written.
    grade_.ExportGridData();
    const QStringList linhas = Ler(Caminho(QStringLiteral("grade.txt"))).split(u'\n', Qt::SkipEmptyParts);
    // The captions and two records. The text format has no title line, unlike the other three.
    ASSERT_EQ(linhas.size(), 3);
    EXPECT_EQ(linhas[0], U("NOME\tVALOR\tDATA\tOBS"));
    // A cell with quotes is enclosed in quotes and those inside are doubled: a;b "c" becomes "a;b
    // ""c""".
    EXPECT_EQ(linhas[1], U("<b>O'Neil & Co</b>\t1234,5\t15/03/2026\t\"a;b \"\"c\"\"\""));
    // The null date leaves nothing between two tabs, so the columns after it keep their place.
    EXPECT_EQ(linhas[2], U("Ação\t-7,1\t\t=1+1"));

    grade_.Indice = 4;
    grade_.ExportGridData();
    QFile f(Caminho(QStringLiteral("grade.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader x(&f);
    QStringList celulas;
    QString titulo;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("grade"))
            titulo = x.attributes().value(QLatin1String("titulo")).toString();
        // readElementText moves the reader to the end of the cell, and the loop goes on from
        // there.
        if (x.isStartElement() && x.name() == QLatin1String("celula"))
            celulas << x.readElementText();
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    EXPECT_EQ(titulo, kTitulo);
    // Two records of four cells in a single list; the null date must appear as an empty cell, or
    // the last text would move up one place.
    EXPECT_EQ(celulas, (QStringList{U("<b>O'Neil & Co</b>"), U("1234,5"), U("15/03/2026"), U("a;b \"c\""),
                                    U("Ação"), U("-7,1"), QString(), U("=1+1")}));
}

TEST_F(TBGridExportacao, CancelledOrFailedExportWritesAndOpensNothing)
{
    grade_.Cancelar = true;
    grade_.ExportGridData();
    EXPECT_EQ(grade_.Filtros.size(), 1);
    EXPECT_TRUE(dialogos_->Messages().empty());

    grade_.Cancelar = false;
    grade_.Indice = 1;
    // The folder "falta" does not exist, so the file cannot be created and the export fails after
    // the dialog was accepted.
    grade_.Digitado = Caminho(QStringLiteral("falta/grade"));
    grade_.ExportGridData();
    const auto mensagens = dialogos_->Messages();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].kind, TMessageKind::Error);
    EXPECT_TRUE(mensagens[0].text.startsWith(QStringLiteral("Erro ao Exportar Dados\r\r"))) << mensagens[0].text.toStdString();
    // The message must go on after the fixed heading, so the user also learns the cause.
    EXPECT_GT(mensagens[0].text.size(), QStringLiteral("Erro ao Exportar Dados\r\r").size());
    EXPECT_TRUE(grade_.Abertos.isEmpty());
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(TBGridExportacao, CtrlShiftEExportsOnlyWhenTheGridAllowsIt)
{
    // Cancelling right after the dialog lets the shortcut be counted through Filtros without a
    // file being written.
    grade_.Cancelar = true;
    for (bool permite : {true, false}) {
        SCOPED_TRACE(permite);
        grade_.Filtros.clear();
        grade_.SetProp_Exporta_HTM_XLS(permite);
        QTest::keyClick(static_cast<QWidget*>(grade_.TreeView()), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        // With the permission off the key must not even open the dialog.
        EXPECT_EQ(grade_.Filtros.size(), permite ? 1 : 0);
    }
}

} // namespace
