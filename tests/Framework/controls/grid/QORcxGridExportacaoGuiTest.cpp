// The grid's export and print flow: the save dialog's offer, the remembered format in TINI
// (SQLite fixture), the questions, the events, and which writer ran.
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/classic/TBGrid.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "platform/dataset/DbTypes.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/PdfOptions.h"
#include "tests/Framework/controls/grid/GradeSqliteFixture.h"

#include "platform/rtl/Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

// Delivers queued Qt events in five rounds, because handling one event can post another that a
// single round would leave waiting.
void Mensagens()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Compares the first bytes of a file with a marker. A file that can't be opened or is shorter than
// the marker gives false. The length comes from qstrlen, so a marker must not contain a zero byte.
bool ComecaCom(const QString& arquivo, const char* inicio)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) && f.read(static_cast<qint64>(qstrlen(inicio))) == QByteArray(inicio);
}

// The modal and desktop steps recorded and answered by the test.
class TGradeExportacao : public TQORcxGrid
{
public:
    using TQORcxGrid::TQORcxGrid;
    std::vector<TDialogoExportacao> Oferecidos; // what each save dialog was given
    QString Escolhido;                          // empty: the dialog is cancelled
    int IndiceEscolhido = 0;                    // 0: keep the offered entry
    QStringList Abertos;
    QStringList Impresso;                       // the rows the preview would paint
    std::function<void()> AoVisualizar;
    std::vector<TPdfOptions> OpcoesOferecidas;         // what each PDF options dialog was given
    std::function<bool(TPdfOptionsDialog&)> AoOpcoesPdf; // none: confirmed as offered

protected:
    // Records a copy of the options before AoOpcoesPdf can change them, so OpcoesOferecidas shows
    // what the grid proposed and not what the test chose. Returning false stands for cancelling.
    bool ExecutaOpcoesPdf(TPdfOptionsDialog& d) override
    {
        OpcoesOferecidas.push_back(d.Options());
        return AoOpcoesPdf ? AoOpcoesPdf(d) : true;
    }
    // Answers the save dialog from Escolhido and IndiceEscolhido. The copy is taken before d is
    // changed, so Oferecidos keeps the grid's own proposal, and a cancelled dialog is recorded
    // too.
    bool ExecutaDialogoExportacao(TDialogoExportacao& d) override
    {
        Oferecidos.push_back(d);
        if (Escolhido.isEmpty())
            return false;
        d.NomeArquivo = Escolhido;
        if (IndiceEscolhido)
            d.IndiceFiltro = IndiceEscolhido;
        return true;
    }
    void AbreArquivoExportado(const QString& f) override { Abertos << f; }
    // Flattens the snapshot to one string per row: the first cell's text, or the row's own text
    // when it has no cells. Detail rows get the "detalhe:" prefix, so an order of customer 1 reads
    // "detalhe:Parafuso". AoVisualizar runs last, so Impresso is already filled if it throws.
    void ExecutaVisualizacaoImpressao(const TGridSnapshot& s) override
    {
        Impresso.clear();
        s.ForEachRow([&](const TSnapshotRow& r) {
            Impresso << (r.Kind == srDetail ? QStringLiteral("detalhe:") : QString()) + (r.Cells.empty() ? r.Text : r.Cells[0].Text);
            return true;
        });
        if (AoVisualizar)
            AoVisualizar();
    }
};

class Exportacao : public TSuiteGradeSqlite
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns from that helper alone, so SetUp has to check
        // for it and stop by itself.
        Conecta(6);
        if (HasFatalFailure())
            return;
        form.resize(800, 400);
        // The layout becomes a child of form, which owns it; Abre reaches it later through
        // form.layout().
        new QVBoxLayout(&form);
    }
    // The order matters. The scroll handler uses pedidos and goes first, then the grid, then the
    // deletions Qt had deferred, and the base fixture is taken down once nothing here still uses
    // it.
    void TearDown() override
    {
        ds.AfterScroll = nullptr;
        grade.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TSuiteGradeSqlite::TearDown();
    }

    // The grid; with a detail level of orders under each customer when asked.
    TGradeExportacao& Abre(bool comDetalhe = false)
    {
        // A second call in the same test builds the new grid before the assignment destroys the
        // old one, so references returned by an earlier call are invalid afterwards.
        grade = std::make_unique<TGradeExportacao>(nullptr, &form);
        // The name is part of what the tests check: imported columns are called cxGrid1ID and
        // cxGrid1NOME. Keeping it the same for each grid also lets a second one find the settings
        // of the first.
        grade->SetName("cxGrid1");
        form.layout()->addWidget(grade.get());
        grade->CriaVisao();
        grade->Views(0)->SetDataSource(&fonte);
        grade->Views(0)->Model()->CreateDefaultColumns();
        if (comDetalhe) {
            pedidos.FieldDefs().Add("CLIENTE", ftInteger);
            pedidos.FieldDefs().Add("ITEM", ftString, 20);
            pedidos.CreateDataSet();
            for (auto [c, item] : {std::pair{1, "Parafuso"}, {3, "Arruela"}})
                pedidos.AppendRecord({Variant(c), Variant(QString::fromLatin1(item))});
            // Makes the two appended orders part of the base data instead of pending changes.
            pedidos.MergeChangeLog();
            // Links the orders to the customers by hand: each scroll of ds narrows pedidos to the
            // current ID. On customer 3 the filter is "CLIENTE = 3" and leaves Arruela; on
            // customer 2 it leaves no order.
            ds.AfterScroll = [this](TDataSet*) {
                pedidos.SetFilter(QStringLiteral("CLIENTE = %1").arg(ds.FieldByName("ID")->AsInteger()));
                pedidos.SetFiltered(true);
            };
            fontePedidos.SetDataSet(&pedidos);
            const int v = grade->CriaVisao(tvgTabela, 0);
            grade->Views(v)->SetDataSource(&fontePedidos);
            grade->Views(v)->Model()->CreateDefaultColumns();
            // Hides the linking field, so the first cell of a printed detail row is the item name,
            // which is what Impresso records.
            grade->Views(v)->Columns(0)->SetVisible(false);
        }
        // The four handlers write to one list, so a test can check the order of events as well as
        // their number. The list grows through the whole test unless the test clears it.
        grade->OnAntesExportar = [this](QObject*, const QString& f) { eventos << QStringLiteral("antes ") + f; };
        grade->OnDepoisExportar = [this](QObject*, const QString& f, bool ok) {
            eventos << QStringLiteral("depois ") + f + (ok ? QStringLiteral(" ok") : QStringLiteral(" falhou"));
        };
        grade->OnAntesImprimir = [this](QObject*) { eventos << QStringLiteral("antes de imprimir"); };
        grade->OnDepoisImprimir = [this](QObject*) { eventos << QStringLiteral("depois de imprimir"); };
        // Called once the views, columns and handlers are in place; the events it may have queued
        // are then delivered before the test gets the grid.
        grade->Loaded();
        Mensagens();
        return *grade;
    }
    QString Arquivo(const QString& nome) const { return dir.filePath(nome); }
    // The stored format of this grid and user.
    QString Lembrado()
    {
        // Selects by SESSAO alone and takes the first row, so it relies on the test having stored
        // a format for a single grid. No row gives an empty string, which the tests read as
        // nothing remembered.
        const auto r = con.SqlConnection().Query("select VALOR from TINI where SESSAO = 'GRDOPCEXPORT'");
        return r.Rows.empty() ? QString() : QString::fromUtf8(r.Rows[0][0].AsBytes());
    }
    QStringList Perguntas() { return Mostradas(); }

    TClientDataSet pedidos;
    TDataSource fontePedidos;
    QWidget form;
    // Declared after form and the data sources, so it is destroyed before them. Its destructor
    // also removes it from the form's children, which keeps form from deleting it a second time.
    std::unique_ptr<TGradeExportacao> grade;
    QTemporaryDir dir;
    QStringList eventos;
};

TEST_F(Exportacao, TheSaveDialogsOfferAndTheRememberedFormat)
{
    TGradeExportacao& g = Abre();
    g.Escolhido = Arquivo("grade.txt");
    // Filter entries count from 1, as pairs of description and pattern: XML is 1, text 2, the old
    // Excel format 3, the workbook 4.
    g.IndiceEscolhido = 2;
    g.ExportGridData();
    ASSERT_EQ(g.Oferecidos.size(), 1u);
    // Refers into the vector, and the next export may reallocate it, so d must not be used after
    // the second ExportGridData.
    const auto& d = g.Oferecidos[0];
    EXPECT_EQ(d.Filtro, QStringLiteral(
        "Formato XML (*.xml)|*.xml|Documento de Texto (*.txt)|*.txt|Planilha do Excel 97-2003 (*.xls)|*.xls|"
        "Planilha do Excel (*.xlsx)|*.xlsx|Página da web (*.html)|*.html|PDF|*.pdf|"
        "Dados sem formação para Excel(*.xlsx)|*.xlsx|Dados sem formação para Página da web (*.html)|*.html|"
        "Dados sem formação para Documento de Texto (*.txt)|*.txt|Dados sem formação Formato XML (*.xml)|*.xml"));
    EXPECT_EQ(d.IndiceFiltro, 4) << "a first export offers the workbook";
    EXPECT_EQ(d.ExtensaoPadrao, QStringLiteral("*.xlsx"));
    EXPECT_EQ(d.NomeArquivo, QStringLiteral("GradeDeDados"));
    EXPECT_EQ(d.PastaInicial, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_TRUE(ComecaCom(Arquivo("grade.txt"), "ID\tNOME"));
    EXPECT_EQ(Lembrado(), QStringLiteral("2"));
    EXPECT_EQ(g.Abertos, QStringList{Arquivo("grade.txt")});

    // The same grid and user are offered text next time; a suggested name is trimmed.
    g.prop_NomeArquivoExportacao = QStringLiteral("  Clientes  ");
    // With no chosen name the second dialog is recorded and then cancelled, which is enough to see
    // what it offers.
    g.Escolhido.clear();
    g.ExportGridData();
    ASSERT_EQ(g.Oferecidos.size(), 2u);
    EXPECT_EQ(g.Oferecidos[1].IndiceFiltro, 2);
    EXPECT_EQ(g.Oferecidos[1].NomeArquivo, QStringLiteral("Clientes"));
    // The two entries are the "antes" and "depois" of the first export.
    EXPECT_EQ(eventos.size(), 2) << "cancelling raised events";
}

TEST_F(Exportacao, AStoredFormatThatIsNoEntryOffersTheWorkbook)
{
    TGradeExportacao& g = Abre();
    g.Escolhido = Arquivo("grade.txt");
    g.IndiceEscolhido = 2;
    // A real export comes first so that the row exists and its key can be read back; the loop then
    // overwrites that same row.
    g.ExportGridData();
    const QString chave = con.SqlConnection().Query("select CHAVE from TINI where SESSAO = 'GRDOPCEXPORT'").Rows.at(0).at(0).AsString();
    EXPECT_EQ(chave, g.NomeSessaoLayout(g.Views(0))) << "the key is view 0's layout section";
    g.Escolhido.clear();
    // The list has ten entries, so 0 and 11 lie just outside the range. Text that is no number
    // also falls back to 4, while " 9 " shows that surrounding blanks are ignored.
    for (const char* guardado : {"abc", "", "0", "11", " 9 "}) {
        SCOPED_TRACE(guardado);
        GravaValorTINI(QStringLiteral("GRDOPCEXPORT"), chave, QString::fromLatin1(guardado), &con);
        g.ExportGridData();
        EXPECT_EQ(g.Oferecidos.back().IndiceFiltro, qstrcmp(guardado, " 9 ") == 0 ? 9 : 4);
    }
}

TEST_F(Exportacao, ImportingAClassicGridTakesItsColumnsAndWritesTheCaptionUpdates)
{
    TGradeExportacao& g = Abre();
    // Starts the view without columns, so those checked later can come from nowhere but the
    // import.
    g.Views(0)->Model()->ClearColumns();
    // The dataset's name ends up in the generated updates, as arquivo = 'TCLIENTES'.
    ds.SetName(QStringLiteral("TCLIENTES"));
    TTBGrid classica;
    classica.setObjectName(QStringLiteral("TBGrid1"));
    classica.SetDataSource(&fonte);
    classica.Model()->CreateDefaultColumns();
    // The captions hold the two characters that need treatment: the tilde is dropped, giving
    // Código, and the apostrophe is doubled for SQL, giving d''O. Captions and widths differ from
    // the selection list below (70 against 8, "Nome d'O Cliente" against "Nome"), which shows that
    // the column's own values are used.
    classica.Columns(0)->SetCaption(QStringLiteral("C~ódigo"));
    classica.Columns(0)->SetWidth(70);
    classica.Columns(1)->SetCaption(QStringLiteral("Nome d'O Cliente"));
    classica.Columns(1)->SetWidth(210);
    // Only the columns its selection list counts are taken.
    classica.SetSelected({QStringLiteral("ID\t8\tCódigo"), QStringLiteral("NOME\t30\tNome")});
    // The environment belongs to the whole process, so the variable is removed right after the
    // import, before any assertion can leave the test early.
    qputenv("ZEQ_PASTA_IMPORTACAO_GRADE", dir.path().toUtf8());
    const QString arquivo = Arquivo("updateTBGrid1.txt");
    GravaArquivo(arquivo, "antigo");
    // Replaced by renaming a new file over it, never deleted first: the old list keeps its
    // place and its permissions.
    const QFileDevice::Permissions permissoes = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(arquivo, permissoes));

    // Assigning the property performs the import at once. The grid does not keep the classic grid:
    // the property reads back as null.
    g.SetProp_ImportarGrid(&classica);
    qunsetenv("ZEQ_PASTA_IMPORTACAO_GRADE");

    EXPECT_EQ(g.prop_ImportarGrid(), nullptr);
    TGridView* v = g.Views(0);
    EXPECT_EQ(v->DataSource(), &fonte);
    ASSERT_EQ(v->ColumnCount(), 2);
    EXPECT_EQ(v->Columns(0)->FieldName(), QStringLiteral("ID"));
    EXPECT_EQ(v->Columns(0)->Name(), QStringLiteral("cxGrid1ID"));
    EXPECT_EQ(v->Columns(0)->Width(), 70);
    EXPECT_EQ(v->Columns(1)->Name(), QStringLiteral("cxGrid1NOME"));
    EXPECT_EQ(v->Columns(1)->Width(), 210);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({QStringLiteral("--rodar update no alias do QOR 5 para mudar display conforme grid importado"),
                           QStringLiteral("Update satrib set DISCRIMINACAO = 'Código' where arquivo = 'TCLIENTES'and nome = 'ID';"),
                           QStringLiteral("Update satrib set DISCRIMINACAO = 'Nome d''O Cliente' where arquivo = 'TCLIENTES'and nome = "
                                          "'NOME';")}));
    EXPECT_EQ(g.Abertos, QStringList{arquivo});
    // On Unix, Qt also reports the current user's effective rights through the User flags. They
    // are masked out because they were not among the permissions set above.
    const auto doUsuario = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(arquivo) & ~doUsuario, permissoes);
}

TEST_F(Exportacao, WithoutTheDialogTheExtensionChoosesTheWriter)
{
    struct Caso
    {
        const char* nome;
        const char* inicio; // the written file's first bytes
    };
    // Each case has its own file name, so none meets a file left by an earlier one.
    const Caso casos[] = {
        {"a.xml", "<?xml"}, {"a.txt", "ID\tNOME"}, {"a.xls", "\xD0\xCF\x11\xE0"}, {"a.xlsx", "PK"},
        {"a.html", "<!DOCTYPE html>"}, {"a.pdf", "%PDF-"},
        // Letter case does not matter; anything else is a page of the web.
        {"b.PDF", "%PDF-"}, {"b.Xlsx", "PK"}, {"a.csv", "<!DOCTYPE html>"}, {"sem_extensao", "<!DOCTYPE html>"},
    };
    TGradeExportacao& g = Abre();
    g.SetProp_NaoAbreSaveDialog(true);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The trailing blanks must be trimmed: the check below looks for the file under the name
        // without them.
        g.prop_NomeArquivoExportacao = Arquivo(QString::fromLatin1(c.nome)) + QStringLiteral("  ");
        g.ExportGridData();
        EXPECT_TRUE(ComecaCom(Arquivo(QString::fromLatin1(c.nome)), c.inicio));
    }
    EXPECT_TRUE(g.Oferecidos.empty());
    EXPECT_TRUE(Perguntas().isEmpty());
    // The last case wrote a web page, entry 5, yet the stored value is 4, the entry a first dialog
    // would offer.
    EXPECT_EQ(Lembrado(), QStringLiteral("4")) << "exports without the dialog leave the offered format";

    // A blank name still shows the dialog.
    g.prop_NomeArquivoExportacao = QStringLiteral("   ");
    g.ExportGridData();
    EXPECT_EQ(g.Oferecidos.size(), 1u);
}

TEST_F(Exportacao, NoToOverwriteWritesNothingAndRaisesNoEvent)
{
    TGradeExportacao& g = Abre();
    const QString f = Arquivo("grade.html");
    GravaArquivo(f, "antigo");
    g.Escolhido = f;
    g.IndiceEscolhido = 5;
    // Answers are queued before the call that asks; 2 stands for No and 1 for Yes.
    dialogos->QueueAnswer(2);
    g.ExportGridData();
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    const TMessageRequest q = dialogos->Messages()[0];
    EXPECT_EQ(q.text, QStringLiteral("O arquivo \"%1\" já existe, deseja sobreeescrever?").arg(f));
    EXPECT_EQ(q.height, 396);
    EXPECT_EQ(q.width, 860);
    EXPECT_TRUE(ComecaCom(f, "antigo"));
    EXPECT_TRUE(eventos.isEmpty());
    EXPECT_TRUE(g.Abertos.isEmpty());
    EXPECT_TRUE(Lembrado().isEmpty());

    dialogos->QueueAnswer(1);
    g.ExportGridData();
    EXPECT_TRUE(ComecaCom(f, "<!DOCTYPE html>"));
    // The exact list also proves that the refused attempt added no event.
    EXPECT_EQ(eventos, (QStringList{QStringLiteral("antes ") + f, QStringLiteral("depois ") + f + QStringLiteral(" ok")}));
}

TEST_F(Exportacao, AWriterErrorIsShownAndReportedAndNothingIsRemembered)
{
    TGradeExportacao& g = Abre();
    g.Escolhido = Arquivo("grade.txt");
    g.IndiceEscolhido = 2;
    // A successful text export first stores "2", so the failed workbook export can be shown to
    // leave it there instead of replacing it with "4".
    g.ExportGridData();
    dialogos->Clear();
    eventos.clear();
    g.Abertos.clear();

    // The folder "nao" does not exist, so the writer can't create the file.
    const QString f = Arquivo("nao/existe.xlsx");
    g.Escolhido = f;
    g.IndiceEscolhido = 4;
    g.ExportGridData();
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    const TMessageRequest e = dialogos->Messages()[0];
    EXPECT_EQ(e.kind, TMessageKind::Error);
    EXPECT_EQ(e.title, QStringLiteral("Erro!"));
    EXPECT_EQ(e.height, 385);
    EXPECT_EQ(e.width, 860);
    EXPECT_TRUE(e.text.contains(f)) << e.text.toStdString();
    EXPECT_EQ(eventos, (QStringList{QStringLiteral("antes ") + f, QStringLiteral("depois ") + f + QStringLiteral(" falhou")}));
    EXPECT_TRUE(g.Abertos.isEmpty());
    EXPECT_EQ(Lembrado(), QStringLiteral("2"));
    EXPECT_FALSE(g.IsLocked()) << "the update was left open";
}

TEST_F(Exportacao, DataOnlyFormatsWriteTheStoredValues)
{
    TGradeExportacao& g = Abre();
    g.Escolhido = Arquivo("dados.txt");
    g.IndiceEscolhido = 9;
    g.ExportGridData();
    QFile f(Arquivo("dados.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(f.readAll()).split(u'\n');
    ASSERT_GE(linhas.size(), 2);
    EXPECT_EQ(linhas[1], QStringLiteral("1\tCliente 1\tNorte\t1.5\tfalse"));
}

TEST_F(Exportacao, AGridWithoutDetailLevelsNeverAsksAndExportsExpanded)
{
    TGradeExportacao& g = Abre();
    g.SetProp_NaoAbreSaveDialog(true);
    g.prop_NomeArquivoExportacao = Arquivo("g.txt");
    g.ExportGridData();
    g.ImprimirGrid();
    EXPECT_TRUE(Perguntas().isEmpty());
    EXPECT_TRUE(g.ExpandirNiveisAoExportar());
    // Skips the two events of the export, leaving those of the print.
    EXPECT_EQ(eventos.mid(2), (QStringList{"antes de imprimir", "depois de imprimir"}));
    EXPECT_EQ(g.Impresso.size(), 6);
}

TEST_F(Exportacao, NoToDetailOnExportThenPrintAsksAgainAndUsesTheNewAnswer)
{
    TGradeExportacao& g = Abre(true);
    g.SetProp_NaoAbreSaveDialog(true);
    g.prop_NomeArquivoExportacao = Arquivo("g.txt");
    // The answers differ on purpose, No for the export and Yes for the print: reusing the first
    // answer would leave the orders out of the preview.
    dialogos->QueueAnswer(2);
    g.ExportGridData();
    EXPECT_EQ(Perguntas(), QStringList{QStringLiteral("Deseja exportar detalhamento?")});
    EXPECT_FALSE(g.ExpandirNiveisAoExportar());
    QFile f(Arquivo("g.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("Parafuso"));

    dialogos->QueueAnswer(1);
    g.ImprimirGrid();
    EXPECT_EQ(Perguntas().back(), QStringLiteral("Deseja imprimir detalhamento?"));
    EXPECT_TRUE(g.ExpandirNiveisAoExportar());
    EXPECT_TRUE(g.Impresso.contains(QStringLiteral("detalhe:Parafuso")));
    EXPECT_TRUE(g.Impresso.contains(QStringLiteral("detalhe:Arruela")));
}

TEST_F(Exportacao, APrintErrorStillRaisesTheAfterEvent)
{
    TGradeExportacao& g = Abre();
    // The error must reach the caller, but the closing event still has to be raised on the way
    // out.
    g.AoVisualizar = [] { throw Exception(QStringLiteral("sem impressora")); };
    EXPECT_THROW(g.ImprimirGrid(), Exception);
    EXPECT_EQ(eventos, (QStringList{"antes de imprimir", "depois de imprimir"}));
}

TEST_F(Exportacao, PdfExportTitlesTheDocumentWithTheSuggestedName)
{
    TGradeExportacao& g = Abre();
    g.prop_NomeArquivoExportacao = QStringLiteral("Clientes");
    g.prop_TituloImpressao = QStringLiteral("Lista de Clientes");
    const QString f = Arquivo("c.pdf");
    g.ExportGridToPDF(f, true);
    // The export has already run here, so a machine without the tools still checks that it doesn't
    // throw.
    if (!QFileInfo(QStringLiteral("/usr/bin/pdfinfo")).isExecutable())
        GTEST_SKIP() << "poppler-utils is not installed";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/pdfinfo"), {f});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The newline after the name makes the match cover the whole title, so a longer one would
    // fail.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Title:\\s+Clientes\n"))));
    QProcess t;
    // The dash sends the text to standard output. The print title must appear on the page while
    // the document title stays the suggested name.
    t.start(QStringLiteral("/usr/bin/pdftotext"), {f, QStringLiteral("-")});
    ASSERT_TRUE(t.waitForFinished(30000));
    const QString texto = QString::fromUtf8(t.readAllStandardOutput());
    EXPECT_TRUE(texto.contains(QStringLiteral("Lista de Clientes")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Cliente 6")));
}

TEST_F(Exportacao, ThePdfOptionsAreAskedFirstAndRememberedForTheGrid)
{
    TGradeExportacao& g = Abre();
    g.prop_NomeArquivoExportacao = QStringLiteral("Clientes");
    g.AoOpcoesPdf = [](TPdfOptionsDialog& d) {
        // The dialog's widgets are found by object name. A renamed widget gives a null pointer
        // here and crashes the test instead of failing an expectation.
        auto* tamanho = d.findChild<QComboBox*>("tamanho");
        tamanho->setCurrentIndex(tamanho->findText(QStringLiteral("A3"), Qt::MatchStartsWith));
        d.findChild<QComboBox*>("orientacao")->setCurrentIndex(1);
        d.findChild<QDoubleSpinBox*>("margemSuperior")->setValue(20);
        d.findChild<QCheckBox*>("ajustarLargura")->setChecked(false);
        return true;
    };
    const QString f = Arquivo("c.pdf");
    g.ExportGridToPDF(f, true);
    ASSERT_EQ(g.OpcoesOferecidas.size(), 1u);
    TPdfOptions padrao;
    padrao.Title = QStringLiteral("Clientes");
    EXPECT_EQ(g.OpcoesOferecidas[0], padrao) << "a first export offers A4 portrait, fitted, titled with the name";
    ASSERT_TRUE(QFileInfo::exists(f));
    if (QFileInfo(QStringLiteral("/usr/bin/pdfinfo")).isExecutable()) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/pdfinfo"), {f});
        ASSERT_TRUE(p.waitForFinished(30000));
        // A3 is 297 x 420 mm. At 72 points per 25.4 mm that is 842 x 1191, and landscape puts the
        // longer side first.
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("1191 x 842 pts (A3)")));
    }

    // A new grid of the same screen and user is offered what was confirmed; the title is
    // the grid's own.
    Abre();
    // The first grid is gone, so g may no longer be used and the calls go through grade. The new
    // grid has no AoOpcoesPdf and confirms the options as offered.
    grade->prop_NomeArquivoExportacao = QStringLiteral("Outros");
    grade->ExportGridToPDF(Arquivo("d.pdf"), true);
    ASSERT_EQ(grade->OpcoesOferecidas.size(), 1u);
    const TPdfOptions& lembradas = grade->OpcoesOferecidas[0];
    EXPECT_EQ(lembradas.PageSize, QPageSize::A3);
    EXPECT_EQ(lembradas.Orientation, QPageLayout::Landscape);
    // The order is left, top, right, bottom: the 20 set above is the top margin, and the others
    // keep their default of 10.
    EXPECT_EQ(lembradas.Margins, QMarginsF(10, 20, 10, 10));
    EXPECT_FALSE(lembradas.FitToWidth);
    EXPECT_EQ(lembradas.Title, QStringLiteral("Outros"));
}

TEST_F(Exportacao, CancellingThePdfOptionsWritesNothingAndTellsNothing)
{
    TGradeExportacao& g = Abre();
    g.Escolhido = Arquivo("grade.pdf");
    // Entry 6 is PDF. The save dialog is accepted and the refusal comes one step later, in the
    // options.
    g.IndiceEscolhido = 6;
    g.AoOpcoesPdf = [](TPdfOptionsDialog&) { return false; };
    g.ExportGridData();
    EXPECT_EQ(g.OpcoesOferecidas.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(Arquivo("grade.pdf")));
    EXPECT_TRUE(g.Abertos.isEmpty());
    EXPECT_TRUE(Lembrado().isEmpty()) << "the format is not remembered";
    EXPECT_TRUE(dialogos->Messages().empty());
    // The "antes" event was already raised when the options were refused, so a "depois" marked as
    // failed completes the pair.
    EXPECT_EQ(eventos, (QStringList{"antes " + Arquivo("grade.pdf"), "depois " + Arquivo("grade.pdf") + " falhou"}));
    // Called directly, the PDF export reports the cancellation as EAbort; through ExportGridData
    // the same refusal ends quietly, with no exception and no message.
    EXPECT_THROW(g.ExportGridToPDF(Arquivo("direto.pdf"), true), EAbort);
}

} // namespace
