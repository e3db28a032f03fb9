// The HTML e-mail editor offscreen, alone and as the review step of the SMTP route.
#include "Framework/controls/classic/FMEditorHTML.h"
#include "Framework/functions/FuncoesEmail.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/ui/DialogService.h"
#include "tests/support/Telas.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SmtpPeer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using testsupport::TSmtpPeer;

namespace {

// Exercises the HTML editor directly through its controls, through the calls that open it and hand
// back the edited text, and through a whole send to a local SMTP peer that reports what arrived. A
// recording dialog service takes the place of the message boxes, so a test queues its answers
// before the action that asks and reads the recorded texts afterwards. When the editor is a step
// inside a larger call, the test installs a handler with SetExibeEditorEmail to play the user, and
// removes it when done. The mail route also depends on global settings, which its fixture fills
// before each test and clears after it.
const QString kConta = QStringLiteral("conta@loja.com");
const QString kSenha = QStringLiteral("s3nh@-forte");

class EditorHTML : public ::testing::Test
{
protected:
    void SetUp() override { SetDialogService(rec_); }
    void TearDown() override { SetDialogService(nullptr); }
    // Gives the texts recorded since the last Clear in the order they were shown, so comparing the
    // whole list also proves that nothing else was asked.
    QStringList Textos() const
    {
        QStringList t;
        for (const TMessageRequest& m : rec_->Messages())
            t << m.text;
        return t;
    }
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
};

// Writes an 8 by 8 picture of one colour. PNG loses nothing, so tests can compare a pixel exactly
// after the picture has travelled. The file belongs to the caller's folder and goes away with it.
QString PngEm(const QString& pasta, const QString& nome, QColor cor)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(cor);
    const QString caminho = pasta + u'/' + nome;
    img.save(caminho, "PNG");
    return caminho;
}

} // namespace

TEST_F(EditorHTML, EnviarChecksSubjectBeforeRecipients)
{
    struct Case
    {
        QString assunto, para, mensagem;
        bool aceito;
    };
    // The first case leaves both fields blank and expects only the subject's message, which proves
    // the order of the checks. Blanks alone count as empty: "  " and " " are both refused.
    const Case cases[] = {
        {"  ", "", QStringLiteral("Campo \"Assunto\" obrigatório"), false},
        {"Pedido", " ", QStringLiteral("Campo \"Para\" obrigatório"), false},
        {"Pedido", "a@y.com", QString(), true},
    };
    for (const Case& c : cases) {
        rec_->Clear();
        // Each case gets a new form, because xOk and the visible state would carry over from the
        // case before.
        TFMEditorHTML f;
        f.XEviarEmail = true;
        f.show();
        f.edAssunto->setText(c.assunto);
        f.edtPara->setText(c.para);
        f.BitBtn1->click();
        EXPECT_EQ(Textos(), c.mensagem.isEmpty() ? QStringList() : QStringList{c.mensagem}) << c.assunto.toStdString();
        EXPECT_EQ(f.xOk, c.aceito);
        EXPECT_EQ(f.isVisible(), !c.aceito);
    }
}

TEST_F(EditorHTML, ClosingAsksByMode)
{
    struct Case
    {
        bool email;
        bool enviado;
        int resposta; // 1 Sim, 2 Não, 0 nothing asked
        QString pergunta;
        bool fechado;
        bool xOk;
    };
    const QString sair = QStringLiteral("Deseja sair sem enviar email?");
    const QString aplicar = QStringLiteral("Deseja aplicar as alterações?");
    // The same answer means different things by mode. When composing mail, 2 keeps the editor open
    // and 1 closes it with xOk false. When only editing, both answers close it and just 1 sets
    // xOk. After a successful send nothing is asked.
    const Case cases[] = {
        {true, false, 2, sair, false, false},   {true, false, 1, sair, true, false},
        {true, true, 0, QString(), true, true}, {false, false, 2, aplicar, true, false},
        {false, false, 1, aplicar, true, true},
    };
    for (const Case& c : cases) {
        rec_->Clear();
        TFMEditorHTML f;
        f.XEviarEmail = c.email;
        f.show();
        if (c.enviado) {
            f.edAssunto->setText(QStringLiteral("s"));
            f.edtPara->setText(QStringLiteral("a@y.com"));
            f.BitBtn1->click();
        } else {
            // The answer has to be waiting before close(), which asks its question before it
            // returns.
            if (c.resposta)
                rec_->QueueAnswer(c.resposta);
            f.close(); // the close box; Escape takes the same way through reject()
        }
        EXPECT_EQ(Textos(), c.pergunta.isEmpty() ? QStringList() : QStringList{c.pergunta});
        EXPECT_EQ(!f.isVisible(), c.fechado);
        EXPECT_EQ(f.xOk, c.xOk);
    }
}

TEST(EditorHTMLModule, TheStandardDialogsSpeakPortuguese)
{
    // The box is never shown: setting the standard buttons creates them, and their texts can be
    // read at once. The "&" marks the shortcut letter and is part of the text compared.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel |
                           QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Help |
                           QMessageBox::YesToAll | QMessageBox::NoToAll);
    const std::pair<QMessageBox::StandardButton, const char*> cases[] = {
        {QMessageBox::Yes, "&Sim"},       {QMessageBox::No, "&Não"},
        {QMessageBox::Ok, "Ok"},          {QMessageBox::Cancel, "Cancelar"},
        {QMessageBox::Abort, "&Abortar"}, {QMessageBox::Retry, "&Repetir"},
        {QMessageBox::Ignore, "&Ignorar"}, {QMessageBox::Help, "Ajuda"},
        {QMessageBox::YesToAll, "Sim pata &Todos"}, {QMessageBox::NoToAll, "N&ão para Todos"},
    };
    for (const auto& [button, text] : cases)
        EXPECT_EQ(box.button(button)->text(), QString::fromUtf8(text)) << text;
    // Texts of our own are never translated, even when they read as one of Qt's.
    EXPECT_EQ(QCoreApplication::translate("TFMEditorHTML", "Cancel"), QStringLiteral("Cancel"));
}

TEST_F(EditorHTML, RecortarCutsFromTheToolbarAndTheMenu)
{
    struct Caso
    {
        const char* nome;
        std::function<QAction*(TFMEditorHTML&)> acao;
    };
    // The toolbar action is found by its object name and the menu action by its text. Either
    // search gives null when nothing matches, and the assertion below then ends the test before
    // the pointer is used.
    const Caso casos[] = {
        {"toolbar", [](TFMEditorHTML& f) { return f.ToolBar1->findChild<QAction*>(QStringLiteral("ToolButtonCut")); }},
        {"menu", [](TFMEditorHTML& f) {
             for (QAction* a : f.MainMenu1->findChildren<QAction*>())
                 if (a->text() == QStringLiteral("Recortar"))
                     return a;
             // The cast keeps both returns of the lambda at the same type, which its deduced
             // return type requires.
             return static_cast<QAction*>(nullptr);
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TFMEditorHTML f;
        f.CarregarHTML(QStringLiteral("<p>um dois tres</p>"));
        QAction* recortar = c.acao(f);
        ASSERT_NE(recortar, nullptr);
        // A known text replaces what the previous case left on the clipboard, so the "dois " read
        // at the end must come from this case's cut.
        QApplication::clipboard()->setText(QStringLiteral("anterior"));
        recortar->trigger(); // nothing selected: nothing cut
        EXPECT_EQ(f.rchEditor->toPlainText(), QStringLiteral("um dois tres"));
        QTextCursor cursor(f.rchEditor->document());
        // In "um dois tres" the range from 3 to 8 covers "dois " with its trailing space, which
        // leaves "um tres".
        cursor.setPosition(3);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        f.rchEditor->setTextCursor(cursor);
        recortar->trigger();
        EXPECT_EQ(f.rchEditor->toPlainText(), QStringLiteral("um tres"));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("dois "));
    }
    QApplication::clipboard()->clear();
}

// The editor writes in its own font whatever the application's is, changed even while
// it is open; a font the loaded text names itself stays.
TEST_F(EditorHTML, LoadedTextKeepsTheEditorsFont)
{
    const QFont antes = QApplication::font();
    // Restores the application font in its destructor, so the restoration happens however the test
    // ends. The font is global and would otherwise change later tests.
    struct Volta
    {
        QFont f;
        ~Volta() { QApplication::setFont(f); }
    } volta{antes};
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    struct Caso
    {
        QString html;
        QString familia;
        int tamanho;
    };
    // The first two texts name no font and must come out in the editor's, Times New Roman at 12
    // points. The third names Courier New at 10 and must keep it.
    const Caso casos[] = {
        {QStringLiteral("<html> Prezada Ana,<br /><br /><b>assinatura</b></html>"), QStringLiteral("Times New Roman"), 12},
        {QStringLiteral("<p>texto</p>"), QStringLiteral("Times New Roman"), 12},
        {QStringLiteral("<p><span style=\"font-family:'Courier New'; font-size:10pt\">fixo</span></p>"),
         QStringLiteral("Courier New"), 10},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.html.toStdString());
        TFMEditorHTML f;
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8)); // while the editor is open
        f.CarregarHTML(c.html);
        QTextDocument* doc = f.rchEditor->document();
        EXPECT_EQ(doc->defaultFont().family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(doc->defaultFont().pointSize(), 12);
        int fragmentos = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                // resolve keeps what the fragment sets itself and takes the rest from the
                // document's default font, which gives the font the text is really drawn in.
                const QFont efetiva = it.fragment().charFormat().font().resolve(doc->defaultFont());
                EXPECT_EQ(efetiva.family(), c.familia) << it.fragment().text().toStdString();
                EXPECT_EQ(efetiva.pointSize(), c.tamanho) << it.fragment().text().toStdString();
                ++fragmentos;
            }
        // Without this count an empty document would skip the loop and pass with no fragment
        // checked.
        EXPECT_GT(fragmentos, 0);
        // The HTML that would be mailed names the editor's font in all three cases, because the
        // default font is written out too. In the third case Courier New stands beside it.
        const QString html = MontaMensagemEditor(f, QStringLiteral("Assunto"), {}).Html;
        EXPECT_TRUE(html.contains(QStringLiteral("font-family:'Times New Roman'"))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("font-size:12pt"))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("font-family:'%1'").arg(c.familia))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("font-size:%1pt").arg(c.tamanho))) << html.toStdString();
        // Neither application font may leak into the mail, by name or by size. The colon ties the
        // match to the start of a size value, so "19pt" would not count as "9pt".
        for (const char* alheio : {"DejaVu Sans", "Liberation Sans", "Sans Serif", ":9pt", ":8pt"})
            EXPECT_FALSE(html.contains(QLatin1String(alheio))) << alheio << "\n" << html.toStdString();
        // Puts the first font back so that the next editor is again created under one font and
        // loaded under another.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    }
}

TEST_F(EditorHTML, TheBackgroundPictureTravelsWithTheMessage)
{
    QTemporaryDir pasta;
    const QString verde = PngEm(pasta.path(), QStringLiteral("verde.png"), Qt::green);
    // The name ends in .png but the content is plain text, so the refusal below has to come from
    // reading the file and not from its extension.
    const QString texto = pasta.path() + QStringLiteral("/nao.png");
    QFile naoImagem(texto);
    ASSERT_TRUE(naoImagem.open(QIODevice::WriteOnly));
    naoImagem.write("texto");
    naoImagem.close();

    TFMEditorHTML f;
    f.CarregarHTML(QStringLiteral("<p>Oi</p>"));
    EXPECT_FALSE(f.EscolherFundo(texto));
    ASSERT_TRUE(f.EscolherFundo(verde));
    TMensagemEditor m = MontaMensagemEditor(f, QStringLiteral("s"), {});
    // The HTML refers to the picture by content id and the message carries it as an inline part.
    // The two must go together, or the recipient would see no background.
    EXPECT_TRUE(m.Html.contains(QStringLiteral("background=\"cid:fundo@zeq\""))) << m.Html.toStdString();
    ASSERT_EQ(m.Mensagem.inlines.size(), 1);
    QImage lida;
    ASSERT_TRUE(lida.loadFromData(m.Mensagem.inlines[0].data, "PNG"));
    EXPECT_EQ(lida.pixelColor(3, 3), QColor(Qt::green));

    // Clearing removes the attribute and the inline part alike, so no unused picture is sent.
    f.LimparFundo();
    m = MontaMensagemEditor(f, QStringLiteral("s"), {});
    EXPECT_FALSE(m.Html.contains(QStringLiteral("background=")));
    EXPECT_TRUE(m.Mensagem.inlines.isEmpty());
}

TEST_F(EditorHTML, ProcurarFindsTheNextOccurrenceAndWraps)
{
    TFMEditorHTML f;
    f.CarregarHTML(QStringLiteral("<p>um dois um</p><p>tres</p>"));
    f.rchEditor->moveCursor(QTextCursor::Start);
    ASSERT_TRUE(f.Procurar(QStringLiteral("um")));
    EXPECT_EQ(f.rchEditor->textCursor().selectionStart(), 0);
    ASSERT_TRUE(f.Procurar(QStringLiteral("um")));
    // In "um dois um" the second "um" starts at 8. The search goes on from the current selection,
    // so repeating the call advances instead of finding the same word again.
    EXPECT_EQ(f.rchEditor->textCursor().selectionStart(), 8);
    ASSERT_TRUE(f.Procurar(QStringLiteral("um"))); // from the top again
    EXPECT_EQ(f.rchEditor->textCursor().selectionStart(), 0);
    f.rchEditor->moveCursor(QTextCursor::End);
    const int fim = f.rchEditor->textCursor().position();
    EXPECT_FALSE(f.Procurar(QStringLiteral("quatro")));
    EXPECT_EQ(f.rchEditor->textCursor().position(), fim); // the caret stays where it was
}

TEST_F(EditorHTML, IndentStaysBetween0And200)
{
    // Code 2 adds 20 and code 3 takes indent away. From 190 the sum would be 210 and is held at
    // 200; from 10 the result stops at 0 instead of going negative.
    const std::tuple<double, int, double> cases[] = {{190, 2, 200}, {200, 2, 200}, {0, 2, 20}, {10, 3, 0}, {0, 3, 0}};
    for (const auto& [antes, codigo, depois] : cases) {
        TFMEditorHTML f;
        QTextCursor c = f.rchEditor->textCursor();
        QTextBlockFormat b;
        b.setLeftMargin(antes);
        // textCursor() returns a copy of the cursor, but its edits reach the shared document, so
        // the starting margin is in place before ConverteParagrafo runs.
        c.setBlockFormat(b);
        f.ConverteParagrafo(codigo);
        EXPECT_EQ(f.rchEditor->textCursor().blockFormat().leftMargin(), depois) << antes << " " << codigo;
    }
}

TEST_F(EditorHTML, CaretSyncShowsTheSizeWithoutChangingTheText)
{
    TFMEditorHTML f;
    f.CarregarHTML(QStringLiteral("<p>a<span style=\"font-size:14pt\">grande</span></p>"));
    const QString antes = f.rchEditor->toHtml();
    QTextCursor c(f.rchEditor->document());
    // Position 4 falls inside "grande", after the "a" that has the default size, so the box must
    // read 14.
    c.setPosition(4);
    f.rchEditor->setTextCursor(c);
    EXPECT_EQ(f.cmbFontSize->currentText(), QStringLiteral("14"));
    // Filling the size box from the caret must not be taken for the user choosing a size.
    // IgnoreChanges is left false, so later choices are not affected, and the HTML is unchanged.
    EXPECT_FALSE(f.IgnoreChanges);
    EXPECT_EQ(f.rchEditor->toHtml(), antes);
}

// The font box names the font under the caret, whether this machine has it or not, and only
// once however often the caret comes back to it.
TEST_F(EditorHTML, TheFontBoxNamesTheTextsFontInstalledOrNot)
{
    TFMEditorHTML f;
    f.CarregarHTML(QStringLiteral("<p>simples <span style=\"font-size:14pt\">grande</span> "
                                  "<span style=\"font-family:'Fonte Que Nao Existe'\">rara</span></p>"));
    const QString antes = f.rchEditor->toHtml();
    struct Caso
    {
        int posicao;
        const char* fonte;
        const char* tamanho;
    };
    // The text reads "simples grande rara", so 2, 11 and 18 fall inside its three words. The
    // second round returns to fonts the box has already shown, which is when a duplicate name
    // would appear.
    for (int volta = 0; volta < 2; ++volta)
        for (const Caso& c : {Caso{2, "Times New Roman", "12"}, Caso{11, "Times New Roman", "14"},
                              Caso{18, "Fonte Que Nao Existe", "12"}}) {
            SCOPED_TRACE(c.fonte);
            QTextCursor cursor(f.rchEditor->document());
            cursor.setPosition(c.posicao);
            f.rchEditor->setTextCursor(cursor);
            EXPECT_EQ(f.cmbFont->currentText(), QString::fromLatin1(c.fonte));
            EXPECT_EQ(f.cmbFontSize->currentText(), QString::fromLatin1(c.tamanho));
            // findText gives the first entry with that name. If it is also the current one, no
            // earlier duplicate stands in the list.
            EXPECT_EQ(f.cmbFont->findText(QString::fromLatin1(c.fonte)), f.cmbFont->currentIndex());
        }
    int vezes = 0;
    QStringList itens;
    for (int i = 0; i < f.cmbFont->count(); ++i) {
        itens << f.cmbFont->itemText(i);
        vezes += f.cmbFont->itemText(i) == QStringLiteral("Times New Roman");
    }
    EXPECT_EQ(vezes, 1);
    QStringList ordenados = itens;
    // A stable sort leaves names that differ only in case in their present order, so such ties
    // cannot make the comparison fail.
    std::stable_sort(ordenados.begin(), ordenados.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(itens, ordenados) << "the added names stand in their places";
    EXPECT_EQ(f.rchEditor->toHtml(), antes);
}

TEST_F(EditorHTML, NumberingNextToAListContinuesIt)
{
    TFMEditorHTML f;
    f.CarregarHTML(QStringLiteral("<ol><li>a</li><li>b</li></ol><p>c</p>"));
    QTextBlock terceiro = f.rchEditor->document()->findBlockByNumber(2);
    ASSERT_EQ(terceiro.text(), QStringLiteral("c"));
    f.rchEditor->setTextCursor(QTextCursor(terceiro));
    f.ToolButtonNumbering->setChecked(true);
    // setChecked changes the state without emitting triggered, so the test emits the signal itself
    // to run the handler as a click would.
    f.ToolButtonNumbering->triggered();
    QTextList* lista = f.rchEditor->document()->findBlockByNumber(0).textList();
    ASSERT_NE(lista, nullptr);
    // The paragraph must join the very same list object. A new list beside it would start again at
    // "1." instead of giving "3.".
    EXPECT_EQ(f.rchEditor->document()->findBlockByNumber(2).textList(), lista);
    EXPECT_EQ(lista->itemText(f.rchEditor->document()->findBlockByNumber(2)), QStringLiteral("3."));
}

TEST_F(EditorHTML, PicturesLoadFromThePrivateTemporaryFolderOnly)
{
    const QString pasta = GetTempDir();
    ASSERT_FALSE(pasta.isEmpty());
    QTemporaryDir fora;
    // The X's are replaced by a unique name when the file is opened. Closing it keeps the file and
    // its name until the object is destroyed, so the picture can be saved over it.
    QTemporaryFile dentro(pasta + QStringLiteral("XXXXXX.png"));
    ASSERT_TRUE(dentro.open());
    dentro.close();
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(dentro.fileName(), "PNG");
    const QString externa = PngEm(fora.path(), QStringLiteral("externa.png"), Qt::blue);

    TFMEditorHTML f;
    // The inner picture is named by its file name alone and the outer one by its full path. Only
    // the first may resolve, since bare names are looked up in the private folder.
    f.CarregarHTML(QStringLiteral("<p>é</p><img src=\"%1\"><img src=\"%2\">")
                       .arg(QFileInfo(dentro.fileName()).fileName(), externa));
    QTextDocument* doc = f.rchEditor->document();
    EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("é")));
    EXPECT_TRUE(doc->resource(QTextDocument::ImageResource, QUrl(QFileInfo(dentro.fileName()).fileName())).isValid());
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl(externa)).isValid());
    f.resize(400, 300);
    f.show();
    QApplication::processEvents(); // laid out and painted: still nothing read from outside
    // The outside path is gone from the document's HTML as well, and the next check asks for the
    // same file as a file URL, which must fail too.
    EXPECT_FALSE(doc->toHtml().contains(externa));
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(externa)).isValid());
}

TEST_F(EditorHTML, EditorHtmlGivesTheEditOnlyWhenApplied)
{
    for (const int resposta : {1, 2}) {
        // The handler plays the user while EditorHtml waits: it types at the end, queues the
        // answer and closes. The mail fields stay hidden because only a text is being edited.
        SetExibeEditorEmail([&](TFMEditorHTML& e) {
            e.show();
            EXPECT_FALSE(e.pnEmail->isVisible());
            e.rchEditor->moveCursor(QTextCursor::End);
            e.rchEditor->insertPlainText(QStringLiteral(" mais"));
            rec_->QueueAnswer(resposta);
            e.close();
        });
        QString html = QStringLiteral("<p>texto</p>");
        // With answer 1 the call returns true and html holds the edit. With 2 it returns false and
        // html is exactly the text passed in.
        EXPECT_EQ(EditorHtml(html), resposta == 1);
        if (resposta == 1)
            EXPECT_TRUE(html.contains(QStringLiteral("texto mais"))) << html.toStdString();
        else
            EXPECT_EQ(html, QStringLiteral("<p>texto</p>"));
    }
    // The handler refers to locals of this test, so it must not stay installed after they are
    // gone.
    SetExibeEditorEmail(nullptr);
}

TEST_F(EditorHTML, EnviaMailTelaReturnsWhatTheUserLeft)
{
    QString para = QStringLiteral("ana@y.com"), assunto = QStringLiteral("Oi"), corpo = QStringLiteral("<b>Olá</b>");
    QStringList anexos{QStringLiteral("/tmp/a.pdf")};
    // With the last argument false no editor opens and the call succeeds at once. The body still
    // comes back complete, with the subject as its title, the original text and the signature,
    // while the attachment list is unchanged.
    EXPECT_TRUE(EnviaMailTela(para, assunto, corpo, QStringLiteral("<html>Equipe</html>"), anexos, false));
    EXPECT_TRUE(corpo.contains(QStringLiteral("<title>Oi</title>"))) << corpo.toStdString();
    EXPECT_TRUE(corpo.contains(QStringLiteral("Olá"))) << corpo.toStdString();
    EXPECT_TRUE(corpo.contains(QStringLiteral("Equipe"))) << corpo.toStdString();
    EXPECT_EQ(anexos, QStringList{QStringLiteral("/tmp/a.pdf")});

    SetExibeEditorEmail([&](TFMEditorHTML& e) {
        e.show();
        e.edtPara->setText(QStringLiteral("bruno@z.com"));
        e.lbxAnexos->clear();
        rec_->QueueAnswer(1); // leave without sending
        e.close();
    });
    // Leaving without sending returns false, yet the new recipient and the emptied attachment list
    // are written back. A false result therefore does not mean that the arguments are as they
    // were.
    EXPECT_FALSE(EnviaMailTela(para, assunto, corpo, QString(), anexos, true));
    SetExibeEditorEmail(nullptr);
    EXPECT_EQ(para, QStringLiteral("bruno@z.com"));
    EXPECT_TRUE(anexos.isEmpty());
}

// Prepares a full send to a peer on this machine: the account and password given to the peer are
// the same ones put in the settings, so the login matches. Each test gets its own peer, whose
// counts of sessions and messages start from nothing.
class RotaSmtp : public EditorHTML
{
protected:
    void SetUp() override
    {
        EditorHTML::SetUp();
        // The connection check is replaced by one that says yes, so the tests run on a machine
        // without internet access.
        SetVerificaConexaoInternet([] { return true; });
        // A fatal failure here makes the framework skip the test body but still run TearDown. The
        // certificate and the port below are read only once the peer is ready.
        ASSERT_TRUE(peer_.Ready()) << peer_.Errors().toStdString();
        qputenv("ZEQ_SMTP_CA_FILE", peer_.CertFile().toLocal8Bit());
        Xemail_UsarConfiguracaoQORParaEnvio = 0;
        xemail_EMAIL = QStringLiteral("vendas@loja.com");
        xemail_remetente = QStringLiteral("Vendas");
        // This account also receives the mail: tests find it as the second recipient, after the
        // address passed to Envia.
        xemail_POP_CONTA = QStringLiteral("copia@loja.com");
        xemail_SMTP_SERVIDOR = QStringLiteral("127.0.0.1");
        xemail_SMTP_PORTA = QString::number(peer_.Port());
        xemail_SMTP_TIPO_AUTENTICACAO = QStringLiteral("LOGIN");
        xemail_SMTP_CONTA = kConta;
        xemail_SMTP_SENHA = kSenha;
        xemail_SMTP_AUTENTICACAO_SSL = QStringLiteral("S");
        xemail_assinatura_email = QStringLiteral("<html><i>Equipe</i></html>");
    }
    void TearDown() override
    {
        SetExibeEditorEmail(nullptr);
        SetVerificaConexaoInternet(nullptr);
        qunsetenv("ZEQ_SMTP_CA_FILE");
        // These settings are globals that outlive the fixture, so they are emptied to keep later
        // tests from using this peer's port or login.
        for (QString* g : {&xemail_EMAIL, &xemail_remetente, &xemail_POP_CONTA, &xemail_SMTP_SERVIDOR,
                           &xemail_SMTP_PORTA, &xemail_SMTP_TIPO_AUTENTICACAO, &xemail_SMTP_CONTA, &xemail_SMTP_SENHA,
                           &xemail_SMTP_AUTENTICACAO_SSL, &xemail_assinatura_email})
            g->clear();
        EditorHTML::TearDown();
    }
    // Passes only the recipient, subject, body, show flag and attachment, with the rest empty. The
    // result is 0 in the refused sends below as well as in the good ones, so tests judge the
    // outcome by the peer and the recorded texts.
    int Envia(const QString& corpo, bool mostrar, const QString& anexo = QString())
    {
        return EnviarEMail("", "ana@y.com", "Cotação nº 5", corpo, mostrar, anexo, "", "", "", "", "", "", "", "", "",
                           "");
    }
    TSmtpPeer peer_{QStringLiteral("implicit"), kConta, kSenha};
};

TEST_F(RotaSmtp, WithoutTheEditorShownTheBodyGoesAsPlainAndHtml)
{
    EXPECT_EQ(Envia(QStringLiteral("Olá\rAté logo"), false), 0);
    const QJsonObject got = peer_.WaitMail();
    ASSERT_FALSE(got.isEmpty()) << Textos().join(" | ").toStdString();
    EXPECT_EQ(got[u"rcpt_tos"].toArray(), QJsonArray({QStringLiteral("ana@y.com"), QStringLiteral("copia@loja.com")}));
    EXPECT_EQ(got[u"subject"].toString(), QStringLiteral("Cotação nº 5"));
    EXPECT_EQ(got[u"tree"].toString(), QStringLiteral("multipart/alternative[text/plain,text/html]"));
    const QJsonArray parts = got[u"parts"].toArray();
    // Mail lines end in "\r\n" and are brought to "\n" before comparing. The "\r" in the body has
    // become a line break, and the signature follows after a blank line with its tags removed.
    EXPECT_EQ(parts[0].toObject()[u"text"].toString().trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              QStringLiteral("Olá\nAté logo\n\nEquipe"));
    const QString html = parts[1].toObject()[u"text"].toString();
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Cotação nº 5</title>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Equipe"))) << html.toStdString();
    EXPECT_TRUE(Textos().isEmpty()) << Textos().join(" | ").toStdString();
}

// A login name in the POP account goes to the server as it is; the server's refusal names it.
TEST_F(RotaSmtp, ABareNameInThePopAccountIsTheServersToJudge)
{
    xemail_POP_CONTA = QStringLiteral("suporte");
    EXPECT_EQ(Envia(QStringLiteral("x"), false), 0);
    const QJsonObject got = peer_.WaitMail();
    ASSERT_FALSE(got.isEmpty()) << Textos().join(" | ").toStdString();
    EXPECT_EQ(got[u"rcpt_tos"].toArray(), QJsonArray({QStringLiteral("ana@y.com"), QStringLiteral("suporte")}));
    EXPECT_TRUE(Textos().isEmpty()) << Textos().join(" | ").toStdString();

    // This second peer refuses "suporte". The send has to be pointed at it by both certificate and
    // port, since each peer has its own.
    TSmtpPeer recusa(QStringLiteral("implicit"), kConta, kSenha, {QStringLiteral("suporte")});
    ASSERT_TRUE(recusa.Ready()) << recusa.Errors().toStdString();
    qputenv("ZEQ_SMTP_CA_FILE", recusa.CertFile().toLocal8Bit());
    xemail_SMTP_PORTA = QString::number(recusa.Port());
    // Two boxes are expected, the error and then the question whether to try again, so two answers
    // wait in that order. Answering 2 ends the attempts.
    rec_->QueueAnswer(-1); // the failure
    rec_->QueueAnswer(2);  // "Não": not again
    EXPECT_EQ(Envia(QStringLiteral("x"), false), 0);
    const QStringList t = Textos();
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(t[0], QStringLiteral("Ocorreu um erro ao tentar enviar o email\rDestinatário recusado pelo servidor: "
                                   "\"suporte\" (550 5.1.1 Mailbox unavailable)"));
    EXPECT_EQ(recusa.State()[u"messages"].toInt(), 0);

    // What cannot be a mailbox at all is still refused before any connection.
    xemail_POP_CONTA = QStringLiteral("conta de teste");
    rec_->Clear();
    EXPECT_EQ(Envia(QStringLiteral("x"), false), 0);
    // The list holds this one text and no question about trying again, and the wording differs
    // from the server's refusal above.
    EXPECT_EQ(Textos(), QStringList{QStringLiteral("Erro no processo de envio de email\rEndereço de e-mail inválido: "
                                                   "\"conta de teste\"")});
}

TEST_F(RotaSmtp, MissingAttachmentSendsNothing)
{
    EXPECT_EQ(Envia(QStringLiteral("x"), false, QStringLiteral("/nonexistent/nota.pdf")), 0);
    EXPECT_EQ(Textos(), QStringList{QStringLiteral("\"/nonexistent/nota.pdf\" não encontrado!")});
    // No session was opened, so the attachment is looked for before any connection is made.
    EXPECT_EQ(peer_.State()[u"sessions"].toInt(), 0);
}

TEST_F(RotaSmtp, ComposedInTheEditorWithPictureAndAttachments)
{
    QTemporaryDir dir;
    const QString figura = PngEm(dir.path(), QStringLiteral("logo.png"), QColor(0, 120, 215));
    const QString planilha = dir.filePath(QStringLiteral("itens.csv"));
    QFile f(planilha);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("codigo;descricao\r\n1;Parafuso\r\n");
    f.close();
    const QString contrato = dir.filePath(QStringLiteral("contrato.pdf"));
    QFile f2(contrato);
    ASSERT_TRUE(f2.open(QIODevice::WriteOnly));
    // Bytes outside ASCII are included so that the comparison at the end proves the attachment
    // travelled as binary, with no change of character set.
    f2.write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    f2.close();

    // The checks inside the handler only count if it ran, and this flag proves that it did.
    bool mostrado = false;
    SetExibeEditorEmail([&](TFMEditorHTML& e) {
        mostrado = true;
        e.resize(900, 640);
        e.show();
        EXPECT_TRUE(e.pnEmail->isVisible());
        QTextCursor c = e.rchEditor->textCursor();
        // The caret goes to the top, so the new text lands before the initial body and the
        // signature.
        c.movePosition(QTextCursor::Start);
        e.rchEditor->setTextCursor(c);
        // Checking the button alone formats nothing: ConverteTexto(1) applies its state to what is
        // typed next. The same pair of steps turns bold off again before the second piece of text.
        e.btnBold->setChecked(true);
        e.ConverteTexto(1);
        e.rchEditor->insertPlainText(QStringLiteral("Prezada Ana, "));
        e.btnBold->setChecked(false);
        e.ConverteTexto(1);
        e.rchEditor->insertPlainText(QStringLiteral("segue a cotação. "));
        EXPECT_TRUE(e.InserirImagem(figura));
        QStringList escolhas{planilha, contrato};
        // Takes the place of the file picker and hands out one path per call, then an empty string
        // once both are used.
        e.EscolherArquivo = [&](const QString&, const QString&) { return escolhas.isEmpty() ? QString() : escolhas.takeFirst(); };
        // Despite its name, this button adds here: each click asks for one file, so two clicks
        // leave two rows in the list.
        e.btnAnexDel->click();
        e.btnAnexDel->click();
        EXPECT_EQ(e.lbxAnexos->count(), 2);
        QApplication::processEvents();
        // The text, the picture and the two attachments are drawn.
        const QImage foto = testsupport::SalvaTela(e, QStringLiteral("editor-html"));
        // More than two colours means that something beyond a background and one ink was painted.
        // Each attachment row needs at least two, which an empty row would not have.
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, e, *e.rchEditor->viewport())), 2);
        for (int i = 0; i < e.lbxAnexos->count(); ++i)
            EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, e, *e.lbxAnexos->viewport(),
                                                                                  e.lbxAnexos->visualItemRect(e.lbxAnexos->item(i))),
                                                 1),
                      1)
                << i;
        e.BitBtn1->click();
    });
    EXPECT_EQ(Envia(QStringLiteral("Corpo inicial"), true), 0);
    ASSERT_TRUE(mostrado);
    const QJsonObject got = peer_.WaitMail();
    ASSERT_FALSE(got.isEmpty()) << Textos().join(" | ").toStdString();
    // The nesting keeps the picture with the HTML that shows it and the attachments outside both.
    // Counted flat, the parts are 0 plain text, 1 HTML, 2 picture, 3 CSV and 4 PDF, the indexes
    // used below.
    EXPECT_EQ(got[u"tree"].toString(),
              QStringLiteral("multipart/mixed[multipart/alternative[text/plain,multipart/related[text/html,image/png]],"
                             "text/csv,application/pdf]"));
    const QJsonArray parts = got[u"parts"].toArray();
    ASSERT_EQ(parts.size(), 5);
    const QString html = parts[1].toObject()[u"text"].toString();
    const QString cid = parts[2].toObject()[u"cid"].toString();
    ASSERT_TRUE(cid.startsWith(u'<') && cid.endsWith(u'>'));
    // The header encloses the id in angle brackets, but the src attribute does not. For "<a@b>",
    // of size 5, mid(1, 3) gives "a@b".
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"cid:") + cid.mid(1, cid.size() - 2) + u'"')) << html.toStdString();
    // Qt may write bold as 700 or as 600, so either is accepted. The span closes right after the
    // text, which shows that bold ended there.
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:700;\">Prezada Ana, </span>")) ||
                html.contains(QStringLiteral("font-weight:600;\">Prezada Ana, </span>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("font-family:'Times New Roman'")) && html.contains(QStringLiteral("font-size:12pt")))
        << html.toStdString();
    // In the plain part the bold and the normal piece run together as one sentence.
    EXPECT_TRUE(parts[0].toObject()[u"text"].toString().contains(QStringLiteral("Prezada Ana, segue a cotação.")));
    QImage recebida;
    recebida.loadFromData(QByteArray::fromBase64(parts[2].toObject()[u"data_b64"].toString().toLatin1()));
    EXPECT_EQ(recebida.size(), QSize(8, 8));
    EXPECT_EQ(recebida.pixelColor(3, 3), QColor(0, 120, 215));
    EXPECT_EQ(parts[3].toObject()[u"filename"].toString(), QStringLiteral("itens.csv"));
    EXPECT_EQ(QByteArray::fromBase64(parts[4].toObject()[u"data_b64"].toString().toLatin1()),
              QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"));
}
