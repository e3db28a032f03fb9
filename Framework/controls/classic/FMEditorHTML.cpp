// The HTML e-mail editor over QTextEdit.
#include "Framework/controls/classic/FMEditorHTML.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesSistema.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

namespace {

// Pictures come from the document itself, data URIs, or files inside the private
// temporary folder; a mail body never makes the editor read anything else.
class TDocumentoEditor : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // Qt calls this only for names the document does not already hold as resources, so pictures
    // added with addResource never come here. An empty result means the picture is not resolved,
    // which CarregarHTML tests.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() == QLatin1String("data"))
            return QTextDocument::loadResource(type, name);
        const QString pasta = GetTempDir();
        // An empty folder has no canonical path, so raiz would be just "/" and every absolute Unix
        // path would match it.
        if (pasta.isEmpty())
            return {};
        const QUrl url = baseUrl().resolved(name);
        if (!url.isLocalFile())
            return {};
        // The canonical form has links and ".." already resolved, so the comparison is made on the
        // real place of the file. It is empty when the file does not exist.
        const QString caminho = QFileInfo(url.toLocalFile()).canonicalFilePath();
        // The closing slash keeps a sibling out: without it, a folder /tmp/a would also match
        // /tmp/ab/x.png.
        const QString raiz = QFileInfo(pasta).canonicalFilePath() + u'/';
        if (caminho.isEmpty() || !caminho.startsWith(raiz))
            return {};
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The bytes are returned undecoded, which is why MontaMensagemEditor has a second way to
        // get an image from a resource.
        return f.readAll();
    }
};

// The Enter key in the size box applies the size and goes no further.
class TFiltroEnter : public QObject
{
public:
    TFiltroEnter(QObject* parent, std::function<void()> aplica) : QObject(parent), aplica_(std::move(aplica)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                aplica_();
                // Returning true ends the event here, so the combo box and the dialog do not
                // handle Enter as well.
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> aplica_;
};

// Makes a two-state button. A nonzero tag is kept as the action's data and is the code later
// passed to ConverteTexto; the list and alignment buttons leave it out because they are connected
// to other methods.
QAction* Alterna(QToolBar* barra, const QString& nome, const QString& texto, int tag = 0)
{
    QAction* a = barra->addAction(texto);
    a->setObjectName(nome);
    a->setCheckable(true);
    a->setToolTip(texto);
    if (tag)
        a->setData(tag);
    return a;
}

QAction* Botao(QToolBar* barra, const QString& nome, const QString& texto)
{
    QAction* a = barra->addAction(texto);
    a->setObjectName(nome);
    a->setToolTip(texto);
    return a;
}

// The standard dialogs' texts in Portuguese, process-wide, once the module is loaded.
// Qt's own contexts only (every one is Q-prefixed), so our texts are never touched;
// Qt spells some buttons without the accelerator the table gives.
class TTextosDialogosPadrao : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // A QTranslator with no file loaded reports itself empty. The texts of this one are in the
    // code, so it has to say otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // A null string, unlike an empty one, tells Qt that there is no translation here, so it
        // goes on to the next translator and at last to the source text.
        if (!context || context[0] != 'Q' || !source)
            return QString();
        // Sources are compared exactly, ampersand and case included, so a text that Qt spells in
        // two ways needs two rows: "&Retry" and "Retry" both give "&Repetir".
        static const struct
        {
            const char* de;
            const char* para;
        } textos[] = {
            {"&Yes", "&Sim"},
            {"&No", "&Não"},
            {"OK", "Ok"},
            {"Cancel", "Cancelar"},
            {"Warning", "Aviso"},
            {"Error", "Erro"},
            {"Information", "Informação"},
            {"Confirm", "Confirme"},
            {"&Help", "&Ajuda"},
            {"No help available", "Não há arquivo de ajuda"},
            {"Help", "Ajuda"},
            {"&Abort", "&Abortar"},
            {"Abort", "&Abortar"},
            {"&Retry", "&Repetir"},
            {"Retry", "&Repetir"},
            {"&Ignore", "&Ignorar"},
            {"Ignore", "&Ignorar"},
            {"&All", "&Todos"},
            {"N&o to All", "N&ão para Todos"},
            {"Yes to &All", "Sim pata &Todos"},
        };
        for (const auto& t : textos)
            if (qstrcmp(source, t.de) == 0)
                return QString::fromUtf8(t.para);
        return QString();
    }
};

// Runs as each application object is made; the translator goes with it.
void InstalaTextosDialogosPadrao()
{
    QCoreApplication::installTranslator(new TTextosDialogosPadrao(QCoreApplication::instance()));
}

} // namespace

// Registered during static initialisation. If an application object already exists by then, Qt
// calls the function at once, so loading this code late also works.
Q_COREAPP_STARTUP_FUNCTION(InstalaTextosDialogosPadrao)

TFMEditorHTML::TFMEditorHTML(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FMEditorHTML"));
    setWindowTitle(QStringLiteral("Editor HTML"));
    resize(800, 600);
    // The buttons and menus ask for files and colours through these two callables. An empty path
    // or an invalid colour means the choice was cancelled, and the callers test for that before
    // they change the document.
    EscolherArquivo = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
    EscolherCor = [this](const QColor& inicial) { return QColorDialog::getColor(inicial, this); };

    rchEditor = new QTextEdit(this);
    rchEditor->setObjectName(QStringLiteral("rchEditor"));
    // The editor does not take ownership of a document given to setDocument; having the editor as
    // parent is what frees it.
    auto* doc = new TDocumentoEditor(rchEditor);
    // The editor's own font, not the application's: a change of the widget's font (the
    // application's, a style) would otherwise reset the document's default to it.
    QFont normal(QStringLiteral("Times New Roman"), 12);
    rchEditor->setFont(normal);
    doc->setDefaultFont(normal);
    // One indent step, as used by the lists of AplicaLista, is 24 pixels wide instead of Qt's 40.
    doc->setIndentWidth(24);
    rchEditor->setDocument(doc);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CriaMenu();
    layout->setMenuBar(MainMenu1);
    CriaPainelEmail();
    layout->addWidget(pnEmail);
    CriaBarras();
    layout->addWidget(ToolBar1);
    layout->addWidget(ToolBar2);
    layout->addWidget(rchEditor, 1);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    for (int largura : {75, 75, 100, 100}) { // four empty panels, as the form has
        auto* painel = new QLabel(StatusBar);
        painel->setFixedWidth(largura);
        painel->setFrameShape(QFrame::StyledPanel);
        StatusBar->addWidget(painel);
    }
    layout->addWidget(StatusBar);

    // Connected last because both handlers write to the combo boxes and buttons that CriaBarras
    // makes. They carry the state at the cursor to the toolbar; ConverteTexto and
    // ConverteParagrafo carry the toolbar's state to the text.
    connect(rchEditor, &QTextEdit::currentCharFormatChanged, this, [this] { SincronizaTexto(); });
    connect(rchEditor, &QTextEdit::cursorPositionChanged, this, [this] { SincronizaParagrafo(); });
}

// The panel is built in every case, and showEvent decides whether it is seen, so the code that
// reads edtPara and edAssunto never meets a null pointer.
void TFMEditorHTML::CriaPainelEmail()
{
    pnEmail = new QWidget(this);
    pnEmail->setObjectName(QStringLiteral("pnEmail"));
    pnEmail->setFixedHeight(100);
    auto* g = new QGridLayout(pnEmail);
    edtPara = new QLineEdit(pnEmail);
    edtPara->setObjectName(QStringLiteral("edtPara"));
    edAssunto = new QLineEdit(pnEmail);
    edAssunto->setObjectName(QStringLiteral("edAssunto"));
    lbxAnexos = new QListWidget(pnEmail);
    lbxAnexos->setObjectName(QStringLiteral("lbxAnexos"));
    // The names run opposite to the actions: btnAnexDel shows "+" and adds a file, btnAnexAdd
    // shows "−" and removes the current one.
    btnAnexDel = new QToolButton(pnEmail);
    btnAnexDel->setObjectName(QStringLiteral("btnAnexDel"));
    btnAnexDel->setText(QStringLiteral("+"));
    btnAnexDel->setToolTip(QStringLiteral("Anexar arquivo"));
    btnAnexDel->setAutoRaise(true);
    btnAnexAdd = new QToolButton(pnEmail);
    btnAnexAdd->setObjectName(QStringLiteral("btnAnexAdd"));
    btnAnexAdd->setText(QStringLiteral("−"));
    btnAnexAdd->setToolTip(QStringLiteral("Remover anexo"));
    btnAnexAdd->setAutoRaise(true);
    BitBtn1 = new QPushButton(QStringLiteral("Enviar"), pnEmail);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Push buttons in a dialog are auto-default, so Enter in the recipient or subject box would
    // otherwise press this one and send too early.
    BitBtn1->setAutoDefault(false);
    auto* lAssunto = new QLabel(QStringLiteral("Assunto"), pnEmail);
    lAssunto->setStyleSheet(QStringLiteral("color: navy"));
    g->addWidget(new QLabel(QStringLiteral("Para:"), pnEmail), 0, 0);
    g->addWidget(edtPara, 1, 0);
    g->addWidget(lAssunto, 2, 0);
    g->addWidget(edAssunto, 3, 0);
    g->addWidget(new QLabel(QStringLiteral("Anexos"), pnEmail), 0, 1);
    g->addWidget(lbxAnexos, 1, 1, 3, 1);
    auto* botoes = new QVBoxLayout;
    botoes->addWidget(btnAnexDel);
    botoes->addWidget(btnAnexAdd);
    g->addLayout(botoes, 1, 2, 3, 1);
    g->addWidget(BitBtn1, 1, 3, 3, 1);
    g->setColumnStretch(0, 3);
    g->setColumnStretch(1, 2);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // The item's text is the chosen path itself, and a double click opens that text as a local
    // file. Showing a shorter name would need the path kept elsewhere.
    connect(btnAnexDel, &QToolButton::clicked, this, [this] {
        const QString arquivo = EscolherArquivo(QStringLiteral("Anexar"), QString());
        if (!arquivo.isEmpty())
            lbxAnexos->addItem(arquivo);
    });
    // Deleting an item takes it out of its list. With no current item the pointer is null and the
    // delete does nothing.
    connect(btnAnexAdd, &QToolButton::clicked, this, [this] { delete lbxAnexos->currentItem(); });
    connect(lbxAnexos, &QListWidget::itemDoubleClicked, this,
            [](QListWidgetItem* item) { QDesktopServices::openUrl(QUrl::fromLocalFile(item->text())); });
}

void TFMEditorHTML::CriaBarras()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    connect(Botao(ToolBar1, QStringLiteral("ToolButtonCut"), QStringLiteral("Recortar")), &QAction::triggered,
            rchEditor, &QTextEdit::cut);
    connect(Botao(ToolBar1, QStringLiteral("ToolButtonCopy"), QStringLiteral("Copiar")), &QAction::triggered,
            rchEditor, &QTextEdit::copy);
    connect(Botao(ToolBar1, QStringLiteral("ToolButtonPaste"), QStringLiteral("Colar")), &QAction::triggered,
            rchEditor, &QTextEdit::paste);
    ToolBar1->addSeparator();
    connect(Botao(ToolBar1, QStringLiteral("ToolButtonUndo"), QStringLiteral("Desfazer")), &QAction::triggered,
            rchEditor, &QTextEdit::undo);
    connect(Botao(ToolBar1, QStringLiteral("ToolButtonRedo"), QStringLiteral("Refazer")), &QAction::triggered,
            rchEditor, &QTextEdit::redo);

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    cmbFont = new QComboBox(ToolBar2);
    cmbFont->setObjectName(QStringLiteral("cmbFont"));
    QStringList familias = QFontDatabase::families();
    familias.sort(Qt::CaseInsensitive);
    cmbFont->addItems(familias);
    // No family is selected until SincronizaTexto names the one at the cursor; otherwise the first
    // in the alphabet would look as if it were in use.
    cmbFont->setCurrentIndex(-1);
    ToolBar2->addWidget(cmbFont);
    cmbFontSize = new QComboBox(ToolBar2);
    cmbFontSize->setObjectName(QStringLiteral("cmbFontSize"));
    cmbFontSize->setEditable(true);
    cmbFontSize->addItems({"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"});
    ToolBar2->addWidget(cmbFontSize);
    btnBold = Alterna(ToolBar2, QStringLiteral("btnBold"), QStringLiteral("N"), 1);
    btnItalic = Alterna(ToolBar2, QStringLiteral("btnItalic"), QStringLiteral("I"), 2);
    btnUnderline = Alterna(ToolBar2, QStringLiteral("btnUnderline"), QStringLiteral("S"), 3);
    ToolButtonNumbering = Alterna(ToolBar2, QStringLiteral("ToolButtonNumbering"), QStringLiteral("Numeração"));
    ToolButtonBullets = Alterna(ToolBar2, QStringLiteral("ToolButtonBullets"), QStringLiteral("Marcadores"));
    ToolButtonDecInd = Botao(ToolBar2, QStringLiteral("ToolButtonDecInd"), QStringLiteral("Diminuir recuo"));
    ToolButtonIncInd = Botao(ToolBar2, QStringLiteral("ToolButtonIncInd"), QStringLiteral("Aumentar recuo"));
    alinhamento_ = new QActionGroup(this);
    btnLeft = Alterna(ToolBar2, QStringLiteral("btnLeft"), QStringLiteral("Esquerda"));
    btnCenter = Alterna(ToolBar2, QStringLiteral("btnCenter"), QStringLiteral("Centro"));
    btnRight = Alterna(ToolBar2, QStringLiteral("btnRight"), QStringLiteral("Direita"));
    btnJustify = Alterna(ToolBar2, QStringLiteral("btnJustify"), QStringLiteral("Justificar"));
    // An action group is exclusive by default, so when triggered arrives the clicked button is
    // already checked and the others are not. ConverteParagrafo can therefore read the alignment
    // from the buttons, and code 1 serves all four.
    for (QAction* a : {btnLeft, btnCenter, btnRight, btnJustify}) {
        alinhamento_->addAction(a);
        connect(a, &QAction::triggered, this, [this] { ConverteParagrafo(1); });
    }
    btnLeft->setChecked(true);
    btnLinhaHorizontal = Botao(ToolBar2, QStringLiteral("btnLinhaHorizontal"), QStringLiteral("Linha Horizontal"));
    btnInserirImagem = Botao(ToolBar2, QStringLiteral("btnInserirImagem"), QStringLiteral("Imagem"));
    ToolButtonBackColor = Botao(ToolBar2, QStringLiteral("ToolButtonBackColor"), QStringLiteral("Cor de fundo"));
    ToolButtonForeColor = Botao(ToolBar2, QStringLiteral("ToolButtonForeColor"), QStringLiteral("Cor do texto"));

    // The signal is triggered, not toggled: setChecked does not emit it, so SincronizaTexto and
    // SincronizaParagrafo can set the buttons while the cursor moves without formatting any text.
    for (QAction* a : {btnBold, btnItalic, btnUnderline})
        connect(a, &QAction::triggered, this, [this, a] { ConverteTexto(a->data().toInt()); });
    connect(ToolButtonNumbering, &QAction::triggered, this, [this] { AplicaLista(ToolButtonNumbering, true); });
    connect(ToolButtonBullets, &QAction::triggered, this, [this] { AplicaLista(ToolButtonBullets, false); });
    connect(ToolButtonIncInd, &QAction::triggered, this, [this] { ConverteParagrafo(2); });
    connect(ToolButtonDecInd, &QAction::triggered, this, [this] { ConverteParagrafo(3); });
    connect(btnLinhaHorizontal, &QAction::triggered, this, [this] { rchEditor->textCursor().insertHtml(QStringLiteral("<hr />")); });
    connect(btnInserirImagem, &QAction::triggered, this, [this] {
        const QString arquivo = EscolherArquivo(QStringLiteral("Imagem"), QStringLiteral("Imagens (*.png *.jpg *.jpeg *.gif *.bmp)"));
        if (!arquivo.isEmpty() && !InserirImagem(arquivo))
            MsgInfo(QStringLiteral("\"%1\" não é uma imagem válida.").arg(arquivo));
    });
    // The colour reaches ConverteTexto through corEscolhida_, so it has to be stored before the
    // call. A cancelled dialog leaves an invalid colour there and the text as it was.
    connect(ToolButtonForeColor, &QAction::triggered, this, [this] {
        corEscolhida_ = EscolherCor(rchEditor->currentCharFormat().foreground().color());
        if (corEscolhida_.isValid())
            ConverteTexto(7);
    });
    connect(ToolButtonBackColor, &QAction::triggered, this, [this] {
        const QBrush fundo = rchEditor->currentCharFormat().background();
        // A brush with no style still reports a colour, black. Text without a background therefore
        // starts the dialog at white.
        corEscolhida_ = EscolherCor(fundo.style() == Qt::NoBrush ? QColor(Qt::white) : fundo.color());
        if (corEscolhida_.isValid())
            ConverteTexto(8);
    });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // SincronizaTexto can select a family without this handler applying it to the text.
    connect(cmbFont, &QComboBox::activated, this, [this](int i) {
        if (i < 0)
            return;
        FontName = cmbFont->itemText(i);
        ConverteTexto(4);
        if (isVisible())
            rchEditor->setFocus();
    });
    // Shared by the size list and the Enter key. Text that is not a whole number gives 10: "14"
    // applies 14, while "10.5" or "abc" applies 10. An empty box changes nothing, and
    // IgnoreChanges keeps SincronizaTexto's own writes to the box from being applied.
    auto aplicaTamanho = [this] {
        if (cmbFontSize->currentText().isEmpty() || IgnoreChanges)
            return;
        bool ok = false;
        FontSize = cmbFontSize->currentText().toInt(&ok);
        if (!ok)
            FontSize = 10;
        ConverteTexto(6);
        if (isVisible())
            rchEditor->setFocus();
    };
    connect(cmbFontSize, &QComboBox::activated, this, aplicaTamanho);
    // The filter belongs to the combo box and goes with it. The callable it holds captures only
    // the dialog, which owns the toolbar and so outlives both.
    cmbFontSize->installEventFilter(new TFiltroEnter(cmbFontSize, aplicaTamanho));
}

// Runs before CriaBarras but after the editor exists, as the actions connect straight to the
// editor's slots.
void TFMEditorHTML::CriaMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* editar = MainMenu1->addMenu(QStringLiteral("Editar"));
    editar->addAction(QStringLiteral("&Desfazer"), rchEditor, &QTextEdit::undo);
    editar->addAction(QStringLiteral("&Refazer"), rchEditor, &QTextEdit::redo);
    editar->addSeparator();
    editar->addAction(QStringLiteral("Recortar"), rchEditor, &QTextEdit::cut);
    editar->addAction(QStringLiteral("Copiar"), rchEditor, &QTextEdit::copy);
    editar->addAction(QStringLiteral("Colar"), rchEditor, &QTextEdit::paste);
    editar->addSeparator();
    // QTextEdit's clear drops the undo history along with the text, so "Desfazer" can't bring the
    // text back.
    editar->addAction(QStringLiteral("Limpar"), rchEditor, &QTextEdit::clear);
    editar->addAction(QStringLiteral("Selecionar tudo"), this, [this] {
        rchEditor->selectAll();
        rchEditor->setFocus();
    });
    QMenu* inserir = MainMenu1->addMenu(QStringLiteral("&Inserir"));
    // Goes through the toolbar action so that both ways in share one handler. The pointer is read
    // when the entry is chosen, which is why the menu can be built before the button exists.
    inserir->addAction(QStringLiteral("&Imagem"), this, [this] { btnInserirImagem->trigger(); });
    inserir->addAction(QStringLiteral("Linha Horizontal"), this, [this] { btnLinhaHorizontal->trigger(); });
    QMenu* fundo = MainMenu1->addMenu(QStringLiteral("Formatar"))->addMenu(QStringLiteral("Fundo do Email"));
    fundo->addAction(QStringLiteral("&Cor..."), this, [this] {
        const QColor c = EscolherCor(Qt::white);
        if (!c.isValid())
            return;
        // The root frame's format holds the background of the whole body. frameFormat gives a
        // copy, so the change takes effect only when it is set back. With the picture's name left
        // in place, MontaMensagemEditor would still send that picture.
        QTextFrameFormat f = rchEditor->document()->rootFrame()->frameFormat();
        f.clearProperty(QTextFormat::BackgroundImageUrl); // a colour or a picture
        f.setBackground(c);
        rchEditor->document()->rootFrame()->setFrameFormat(f);
    });
    QMenu* imagem = fundo->addMenu(QStringLiteral("Imagem"));
    imagem->addAction(QStringLiteral("Escolher..."), this, [this] {
        const QString arquivo = EscolherArquivo(QStringLiteral("Imagem"), QStringLiteral("Imagens (*.png *.jpg *.jpeg *.gif *.bmp)"));
        if (!arquivo.isEmpty() && !EscolherFundo(arquivo))
            MsgErro(QStringLiteral("\"%1\" não é uma imagem válida.").arg(arquivo), QStringLiteral("Erro"));
    });
    imagem->addAction(QStringLiteral("Limpar"), this, [this] { LimparFundo(); });
    editar->addSeparator();
    editar->addAction(QStringLiteral("Procurar"), this, [this] {
        // Made on first use, then only hidden and shown again, so the last text searched for is
        // still in the box. It is shown without blocking, so the text can be edited while it is
        // open.
        if (!FindDialog1)
            CriaProcura();
        FindDialog1->show();
        FindDialog1->raise();
    });
}

void TFMEditorHTML::CriaProcura()
{
    FindDialog1 = new QDialog(this);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    FindDialog1->setWindowTitle(QStringLiteral("Procurar"));
    auto* texto = new QLineEdit(FindDialog1);
    texto->setObjectName(QStringLiteral("edtProcura"));
    auto* proximo = new QPushButton(QStringLiteral("Localizar &próxima"), FindDialog1);
    proximo->setObjectName(QStringLiteral("btnProcurar"));
    // Makes Enter in the text box search for the next match.
    proximo->setDefault(true);
    auto* fechar = new QPushButton(QStringLiteral("Fechar"), FindDialog1);
    auto* linha = new QHBoxLayout(FindDialog1);
    linha->addWidget(new QLabel(QStringLiteral("Localizar:"), FindDialog1));
    linha->addWidget(texto, 1);
    linha->addWidget(proximo);
    linha->addWidget(fechar);
    connect(proximo, &QPushButton::clicked, this, [this, texto] {
        if (!texto->text().isEmpty() && !Procurar(texto->text()))
            MsgInfo(QStringLiteral("\"%1\" não encontrado.").arg(texto->text()));
    });
    connect(fechar, &QPushButton::clicked, FindDialog1, &QDialog::hide);
}

// Searches onwards from the cursor, then once more from the start, and gives false only if both
// fail. A match is left selected, so calling again finds the next one: in "abc abc" the third
// search for "abc" wraps round to the first.
bool TFMEditorHTML::Procurar(const QString& texto)
{
    if (rchEditor->find(texto))
        return true;
    // Kept before the cursor is moved to the start, so that a failed search puts the user's
    // position and selection back.
    const QTextCursor antes = rchEditor->textCursor();
    rchEditor->moveCursor(QTextCursor::Start);
    if (rchEditor->find(texto))
        return true;
    rchEditor->setTextCursor(antes);
    return false;
}

// Makes the picture the background of the whole body. The file is decoded first, so one that can't
// be read gives false with the document and the counter unchanged.
bool TFMEditorHTML::EscolherFundo(const QString& arquivo)
{
    QImageReader leitor(arquivo);
    const QImage imagem = leitor.read();
    if (imagem.isNull())
        return false;
    // InserirImagem uses the same counter, so no two pictures put in through this editor share a
    // number: a background and then an inserted picture become fundo1.png and imagem2.png. The
    // name is only the key of the resource; no file is written.
    const QString nome = QStringLiteral("fundo%1.png").arg(++imagens_);
    QTextDocument* doc = rchEditor->document();
    doc->addResource(QTextDocument::ImageResource, QUrl(nome), imagem);
    QTextFrameFormat f = doc->rootFrame()->frameFormat();
    f.setBackground(QBrush(imagem)); // what the view draws
    f.setProperty(QTextFormat::BackgroundImageUrl, nome); // what the HTML names
    doc->rootFrame()->setFrameFormat(f);
    return true;
}

// Removes both marks set by EscolherFundo. The brush is what the view paints and the name is what
// the HTML and the message use, so clearing one alone would leave them showing different things. A
// plain background colour goes too.
void TFMEditorHTML::LimparFundo()
{
    QTextFrameFormat f = rchEditor->document()->rootFrame()->frameFormat();
    f.clearProperty(QTextFormat::BackgroundImageUrl);
    f.clearBackground();
    rchEditor->document()->rootFrame()->setFrameFormat(f);
}

void TFMEditorHTML::CarregarHTML(const QString& textoHTML)
{
    // Read first into a document no view lays out: Qt's image handler would otherwise load
    // any path it is given. Pictures that resolve are carried over as resources; the
    // others lose their name, so nothing loads them later.
    TDocumentoEditor leitura;
    // Its HTML names its default font for every text without one of its own.
    leitura.setDefaultFont(rchEditor->document()->defaultFont());
    const QString pasta = GetTempDir();
    // loadResource resolves relative picture names against this base, so it has to be set before
    // the loop asks for the pictures.
    leitura.setBaseUrl(pasta.isEmpty() ? QUrl() : QUrl::fromLocalFile(pasta));
    leitura.setHtml(textoHTML);
    QTextDocument* doc = rchEditor->document();
    // Cleared before the loop because clear also drops the document's resources: called
    // afterwards, it would take away the pictures just carried over.
    doc->clear();
    for (QTextBlock b = leitura.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat())
                continue;
            QTextImageFormat img = frag.charFormat().toImageFormat();
            // Asks for the picture under the name the HTML gives it, which is where
            // TDocumentoEditor's loadResource decides whether it may be read. The same name is
            // used as the key in the editor's document, so the new HTML finds it there.
            const QVariant v = leitura.resource(QTextDocument::ImageResource, QUrl(img.name()));
            if (v.isValid()) {
                doc->addResource(QTextDocument::ImageResource, QUrl(img.name()), v);
                continue;
            }
            QTextCursor c(&leitura);
            c.setPosition(frag.position());
            // The whole length is selected, not one character, since equal pictures standing side
            // by side share one fragment.
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            img.setName(QString());
            // Only the name has changed in this format, so the picture keeps its place in the text
            // and its other attributes, such as its size.
            c.setCharFormat(img);
        }
    // The pictures that resolved are already in the editor's document when its view lays out this
    // HTML. setHtml also resets the undo history, so a load can't be undone.
    doc->setHtml(leitura.toHtml());
}

// Puts the picture at the cursor, in place of any selection. Gives false, with nothing changed,
// when the file can't be decoded.
bool TFMEditorHTML::InserirImagem(const QString& arquivo)
{
    QImageReader leitor(arquivo);
    const QImage imagem = leitor.read();
    if (imagem.isNull())
        return false;
    const QString nome = QStringLiteral("imagem%1.png").arg(++imagens_);
    // Added before the insertion, so that the name can be resolved as soon as the view lays out
    // the new picture.
    rchEditor->document()->addResource(QTextDocument::ImageResource, QUrl(nome), imagem);
    QTextImageFormat f;
    f.setName(nome);
    rchEditor->textCursor().insertImage(f);
    return true;
}

// Applies one text property, chosen by code. 1 to 3 read the state of their own button; 4, 6, 7
// and 8 use FontName, FontSize or corEscolhida_, which the caller must set first. Any other code,
// 5 included, changes nothing.
void TFMEditorHTML::ConverteTexto(int codigo)
{
    // Starts empty and is merged, so only the property set below changes: making a mixed selection
    // bold keeps its different fonts and colours.
    QTextCharFormat f;
    switch (codigo) {
    case 1: f.setFontWeight(btnBold->isChecked() ? QFont::Bold : QFont::Normal); break;
    case 2: f.setFontItalic(btnItalic->isChecked()); break;
    case 3: f.setFontUnderline(btnUnderline->isChecked()); break;
    case 4: f.setFontFamilies({FontName}); break;
    case 6: f.setFontPointSize(FontSize); break;
    case 7: f.setForeground(corEscolhida_); break;
    case 8: f.setBackground(corEscolhida_); break;
    default: return;
    }
    QTextCursor c = rchEditor->textCursor();
    if (c.hasSelection())
        c.mergeCharFormat(f);
    // Also sets the format for what is typed next, which is the whole effect when nothing is
    // selected.
    rchEditor->mergeCurrentCharFormat(f);
}

// Applies one paragraph property, chosen by code, to every paragraph the selection touches, or to
// the cursor's own when there is no selection.
void TFMEditorHTML::ConverteParagrafo(int codigo)
{
    QTextCursor c = rchEditor->textCursor();
    QTextBlockFormat atual = c.blockFormat();
    QTextBlockFormat f;
    switch (codigo) {
    case 1:
        f.setAlignment(btnLeft->isChecked() ? Qt::AlignLeft
                       : btnRight->isChecked() ? Qt::AlignRight
                       : btnCenter->isChecked() ? Qt::AlignHCenter
                                                : Qt::AlignJustify);
        break;
    // Indents move in steps of 20 and stay within 0 and 200: 190 goes up to 200, and 10 goes down
    // to 0. The step starts from the paragraph the cursor is in, so with margins of 0 and 40
    // selected and the cursor in the second, both become 60.
    case 2: f.setLeftMargin(std::min(200.0, atual.leftMargin() + 20)); break;
    case 3: f.setLeftMargin(std::max(0.0, atual.leftMargin() - 20)); break;
    case 4: f.setBackground(corEscolhida_); break;
    default: return;
    }
    c.mergeBlockFormat(f);
}

// The action has already changed state when this runs, so isChecked tells what the user wants:
// checked puts the paragraph in a list, unchecked takes it out.
void TFMEditorHTML::AplicaLista(QAction* botao, bool numerada)
{
    QTextCursor c = rchEditor->textCursor();
    if (!botao->isChecked()) {
        if (QTextList* l = c.currentList()) {
            // Goes backwards because each removal moves the later items down by one, and a forward
            // loop would skip some.
            for (int i = l->count() - 1; i >= 0; --i) {
                QTextBlock b = l->item(i);
                if (b.position() >= c.selectionStart() - b.length() && b.position() <= c.selectionEnd()) {
                    l->remove(b);
                    QTextCursor bc(b);
                    QTextBlockFormat bf = bc.blockFormat();
                    // Taking a paragraph out of a list adds the list's indent to the paragraph's
                    // own to keep it in place. Zero brings it back to the margin.
                    bf.setIndent(0);
                    bc.setBlockFormat(bf);
                }
            }
        }
        return;
    }
    const QTextListFormat::Style estilo = numerada ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    // Next to a list of the same kind, the paragraph joins it and its numbering continues.
    const QTextBlock bloco = c.block();
    // The paragraph above is tried first, so one standing between two lists of the same kind joins
    // the upper. A paragraph already in a list does not join a neighbour; it goes on to
    // createList, which is how bullets turn into numbers.
    for (const QTextBlock& vizinho : {bloco.previous(), bloco.next()}) {
        if (QTextList* l = vizinho.isValid() ? vizinho.textList() : nullptr;
            l && l->format().style() == estilo && !c.currentList()) {
            l->add(bloco);
            return;
        }
    }
    QTextListFormat f;
    f.setStyle(estilo);
    f.setIndent(1);
    if (numerada)
        f.setNumberSuffix(QStringLiteral("."));
    c.createList(f);
}

// Shows the format at the cursor in the toolbar. IgnoreChanges is set for the whole update so that
// aplicaTamanho does not take the new size for a choice by the user.
void TFMEditorHTML::SincronizaTexto()
{
    const QTextCharFormat f = rchEditor->currentCharFormat();
    IgnoreChanges = true;
    // Text without a font of its own is in the document's; a font this machine lacks is
    // still the text's, so the box names it (in its place among the others).
    const QStringList familias = f.fontFamilies().toStringList();
    const QString familia = familias.isEmpty() ? rchEditor->document()->defaultFont().family() : familias.first();
    int indice = familia.isEmpty() ? -1 : cmbFont->findText(familia);
    // The family goes in at its place in the same case-insensitive order the list was sorted by:
    // Calibri between Arial and Verdana gets index 1. The next lookup finds it, so it is added
    // only once.
    if (indice < 0 && !familia.isEmpty()) {
        indice = 0;
        while (indice < cmbFont->count() && cmbFont->itemText(indice).compare(familia, Qt::CaseInsensitive) < 0)
            ++indice;
        cmbFont->insertItem(indice, familia);
    }
    cmbFont->setCurrentIndex(indice);
    // A size of 0 means the text has none of its own, and the document's default is shown. The box
    // holds whole numbers, so text of 10.5 points shows 11; the text itself keeps its size unless
    // the box is applied.
    const double tamanho = f.fontPointSize() > 0 ? f.fontPointSize() : rchEditor->document()->defaultFont().pointSizeF();
    cmbFontSize->setCurrentText(QString::number(qRound(tamanho)));
    // Weights heavier than bold also light the button, while semi-bold does not.
    btnBold->setChecked(f.fontWeight() >= QFont::Bold);
    btnItalic->setChecked(f.fontItalic());
    btnUnderline->setChecked(f.fontUnderline());
    IgnoreChanges = false;
}

// Shows the paragraph's alignment and list in the toolbar. Checking one alignment button unchecks
// the others through their group, so only the right one has to be set.
void TFMEditorHTML::SincronizaParagrafo()
{
    const Qt::Alignment a = rchEditor->textCursor().blockFormat().alignment();
    if (a & Qt::AlignHCenter)
        btnCenter->setChecked(true);
    else if (a & Qt::AlignRight)
        btnRight->setChecked(true);
    else if (a & Qt::AlignJustify)
        btnJustify->setChecked(true);
    else
        btnLeft->setChecked(true);
    // The pointer is null outside a list, and then both list buttons are unchecked.
    QTextList* l = rchEditor->textCursor().currentList();
    ToolButtonNumbering->setChecked(l && l->format().style() == QTextListFormat::ListDecimal);
    ToolButtonBullets->setChecked(l && l->format().style() != QTextListFormat::ListDecimal);
}

// Checks the subject and then the recipient, each of which must hold more than spaces. Nothing is
// sent here: the dialog closes as accepted with xOk true, and the fields stay as they are for the
// caller to read.
void TFMEditorHTML::BitBtn1Click()
{
    if (edAssunto->text().trimmed().isEmpty()) {
        MsgInfo(QStringLiteral("Campo \"Assunto\" obrigatório"));
        return;
    }
    if (edtPara->text().trimmed().isEmpty()) {
        MsgInfo(QStringLiteral("Campo \"Para\" obrigatório"));
        return;
    }
    xOk = true;
    QDialog::accept();
}

// The Escape key and the window's close button both come here. When an e-mail is being written,
// answering no keeps the dialog open.
void TFMEditorHTML::reject()
{
    if (XEviarEmail) {
        if (!xOk && !MsgConfirmacao(QStringLiteral("Deseja sair sem enviar email?")))
            return;
    } else {
        // Here either answer closes the dialog, and xOk holds the answer. The dialog's result is
        // Rejected even after a yes, so a caller has to look at xOk to know whether to apply the
        // text.
        xOk = MsgConfirmacao(QStringLiteral("Deseja aplicar as alterações?"));
    }
    QDialog::reject();
}

void TFMEditorHTML::showEvent(QShowEvent* e)
{
    // Decided on showing rather than in the constructor, so XEviarEmail can be set after the
    // dialog is made.
    pnEmail->setVisible(XEviarEmail);
    FechaMensagem();
    QDialog::showEvent(e);
}

// Builds the message from the editor's document: plain text, HTML, inline pictures, background and
// attachments. The picture names are changed only in the HTML string, so the document keeps its
// own and the message can be built again.
TMensagemEditor MontaMensagemEditor(TFMEditorHTML& Editor, const QString& Assunto, const QStringList& Anexos)
{
    TMensagemEditor r;
    QTextDocument* doc = Editor.rchEditor->document();
    r.TextoPlano = doc->toPlainText();
    // Set before toHtml, so that the subject is written as the title of the HTML.
    doc->setMetaInformation(QTextDocument::DocumentTitle, Assunto);
    QString html = doc->toHtml();
    // Each picture travels as an inline part; the HTML names it by its Content-ID.
    QStringList vistos;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            if (!cf.isImageFormat())
                continue;
            const QString nome = cf.toImageFormat().name();
            // A picture used twice travels once, as the replacement below changes every place that
            // names it.
            if (vistos.contains(nome))
                continue;
            vistos << nome;
            const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(nome));
            QImage imagem = v.value<QImage>();
            // A resource read from the temporary folder is still raw bytes, not an image, and is
            // decoded here.
            if (imagem.isNull())
                imagem.loadFromData(v.toByteArray());
            // A picture that can't be decoded gets no part, and its name in the HTML stays as it
            // was.
            if (imagem.isNull())
                continue;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // Written as PNG whatever the source was, to match the type and file name given to the
            // part.
            imagem.save(&buffer, "PNG");
            // The number counts the names seen, including those that could not be decoded. If the
            // second of three fails, the parts are imagem1@zeq and imagem3@zeq: there is a gap,
            // but no number is used twice.
            const QString cid = QStringLiteral("imagem%1@zeq").arg(vistos.size());
            // toHtml escapes the names it writes, so the search text must be escaped too: a
            // picture named a&b.png stands in the HTML as a&amp;b.png and would otherwise not be
            // found.
            html.replace(QStringLiteral("src=\"%1\"").arg(nome.toHtmlEscaped()), QStringLiteral("src=\"cid:%1\"").arg(cid));
            // Only the last extension is replaced: foto.v2.jpg is sent as foto.v2.png.
            r.Mensagem.inlines.append({cid, QFileInfo(nome).completeBaseName() + QStringLiteral(".png"),
                                       QStringLiteral("image/png"), png});
        }
    // The background is not a picture in the text, so the loop above does not meet it. There is at
    // most one, which is why its Content-ID is fixed. A plain colour has no name here and needs no
    // part.
    const QString fundo = doc->rootFrame()->frameFormat().stringProperty(QTextFormat::BackgroundImageUrl);
    const QImage imagemFundo = doc->resource(QTextDocument::ImageResource, QUrl(fundo)).value<QImage>();
    if (!fundo.isEmpty() && !imagemFundo.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        imagemFundo.save(&buffer, "PNG");
        const QString cid = QStringLiteral("fundo@zeq");
        html.replace(QStringLiteral("background=\"%1\"").arg(fundo.toHtmlEscaped()), QStringLiteral("background=\"cid:%1\"").arg(cid));
        r.Mensagem.inlines.append({cid, QStringLiteral("fundo.png"), QStringLiteral("image/png"), png});
    }
    r.Html = html;
    r.Mensagem.plainText = r.TextoPlano;
    r.Mensagem.html = r.Html;
    // Blank entries are left out and the others are trimmed, so an empty line in the list does not
    // become an attachment.
    for (const QString& a : Anexos)
        if (!a.trimmed().isEmpty())
            r.Mensagem.attachments << a.trimmed();
    return r;
}
