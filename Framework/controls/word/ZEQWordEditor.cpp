// The word-processor window: the ribbon's commands act on the rich edit's cursor.
#include "Framework/controls/word/ZEQWordEditor.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/functions/FuncoesMensagens.h"

#include <QAction>
#include <QColorDialog>
#include <QFontComboBox>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a rich-text editing dialog whose tabbed toolbars act on one shared QTextEdit. The
// constructor creates the edit, then MontaRibbon fills the tabs: Acao makes each action and
// records the editing ones, and a local wrapper routes their triggers through MostraErros.
// SetReadOnly walks that record to switch the editing commands on or off. Closing goes through
// reject and FormCloseQuery, which weigh the save flag against the document's modified flag. The
// dialog stores nothing itself; its caller reads SalvarAoFechar once it has closed.
QToolBar* Aba(QTabWidget* ribbon, const QString& titulo, const QString& nome)
{
    auto* barra = new QToolBar(ribbon);
    barra->setObjectName(nome);
    barra->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ribbon->addTab(barra, titulo);
    return barra;
}

// Merges fmt into the selection, or into the word under the cursor when nothing is selected.
void Formata(QTextEdit* edit, const QTextCharFormat& fmt)
{
    // textCursor() returns a copy, so selecting the word below changes the text's format without
    // moving the user's caret or showing a selection.
    QTextCursor c = edit->textCursor();
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    // A merge changes only the properties set in fmt: making a red word bold leaves it red.
    c.mergeCharFormat(fmt);
    // The edit's own current format is merged too, so that text typed next at the caret takes the
    // new format.
    edit->mergeCurrentCharFormat(fmt);
}

} // namespace

// The order matters at the end: MontaRibbon copies the edit_ pointer into its commands, so the
// edit must exist before it runs.
TFMZEQWordEditor::TFMZEQWordEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FMZEQWordEditor"));
    setWindowTitle(QStringLiteral("Editor"));
    resize(900, 600);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* topo = new QHBoxLayout;
    ribbon_ = new QTabWidget(this);
    ribbon_->setObjectName(QStringLiteral("Ribbon"));
    ribbon_->setDocumentMode(true);
    topo->addWidget(ribbon_, 1);

    auto* sair = new QToolBar(QStringLiteral("Sair"), this);
    sair->setObjectName(QStringLiteral("barSair"));
    sair->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    sair->setIconSize(QSize(32, 32));
    acSair_ = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Gravar e Sair"), this);
    acSair_->setObjectName(QStringLiteral("acSair"));
    acCancelar_ = new QAction(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancelar"), this);
    acCancelar_->setObjectName(QStringLiteral("acCancelar"));
    sair->addAction(acSair_);
    sair->addAction(acCancelar_);
    topo->addWidget(sair);
    v->addLayout(topo);

    edit_ = new QTextEdit(this);
    edit_->setObjectName(QStringLiteral("RichEditControl"));
    edit_->setAcceptRichText(true);
    v->addWidget(edit_, 1);

    // The flag must be set before close(), because closing asks FormCloseQuery, which lets a
    // flagged window go without a question.
    connect(acSair_, &QAction::triggered, this, [this] {
        salvar_ = true;
        close();
    });
    // No flag is set here, so a changed document still leads to the confirmation question.
    connect(acCancelar_, &QAction::triggered, this, [this] { close(); });
    MontaRibbon();
}

// The dialog owns the action through its parent. Pass edita as true for a command that changes the
// document: that puts it in edicao_, the list SetReadOnly works from. An empty tema leaves the
// action without an icon.
QAction* TFMZEQWordEditor::Acao(const QString& texto, const QString& nome, const QString& tema, bool edita)
{
    auto* a = new QAction(texto, this);
    a->setObjectName(nome);
    if (!tema.isEmpty())
        a->setIcon(QIcon::fromTheme(tema));
    if (edita)
        edicao_ << a;
    return a;
}

// Every command looks at the caret or selection when it is triggered, not when the ribbon is
// built. The lambdas capture the edit pointer by value, since the local variables here are gone by
// the time a command runs.
void TFMZEQWordEditor::MontaRibbon()
{
    QTextEdit* e = edit_;
    // Returns the action it was given, so Acao, liga and addAction can be nested in one
    // expression. The command f is copied into the connection.
    auto liga = [this](QAction* a, auto f) {
        connect(a, &QAction::triggered, this, [f] { MostraErros(f); });
        return a;
    };

    // Principal: clipboard, font, paragraph, editing.
    QToolBar* principal = Aba(ribbon_, QStringLiteral("Principal"), QStringLiteral("tabPrincipal"));
    principal->addAction(liga(Acao(QStringLiteral("Recortar"), "acRecortar", "edit-cut", true), [e] { e->cut(); }));
    // Copying does not change the document, so the command passes false and stays usable in a
    // read-only window, as does selecting all.
    principal->addAction(liga(Acao(QStringLiteral("Copiar"), "acCopiar", "edit-copy", false), [e] { e->copy(); }));
    principal->addAction(liga(Acao(QStringLiteral("Colar"), "acColar", "edit-paste", true), [e] { e->paste(); }));
    principal->addSeparator();
    auto* fonte = new QFontComboBox(principal);
    fonte->setObjectName(QStringLiteral("cbFonte"));
    principal->addWidget(fonte);
    auto* tamanho = new QSpinBox(principal);
    tamanho->setObjectName(QStringLiteral("seTamanho"));
    tamanho->setRange(6, 96);
    tamanho->setValue(10);
    principal->addWidget(tamanho);
    // Connected after the box has been set up, so that its starting font is not merged into the
    // document.
    connect(fonte, &QFontComboBox::currentFontChanged, this, [e](const QFont& f) {
        QTextCharFormat fmt;
        fmt.setFontFamilies({f.family()});
        Formata(e, fmt);
    });
    // The range and the value 10 are set before this connection for the same reason: otherwise
    // building the ribbon would already format text.
    connect(tamanho, &QSpinBox::valueChanged, this, [e](int pt) {
        QTextCharFormat fmt;
        fmt.setFontPointSize(pt);
        Formata(e, fmt);
    });
    auto* negrito = liga(Acao(QStringLiteral("Negrito"), "acNegrito", "format-text-bold", true), [e] {
        QTextCharFormat fmt;
        // The current weight decides for the whole selection: 700 (bold) goes to 400, while 600
        // (semi-bold) is below the limit and goes up to 700.
        fmt.setFontWeight(e->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
        Formata(e, fmt);
    });
    auto* italico = liga(Acao(QStringLiteral("Itálico"), "acItalico", "format-text-italic", true), [e] {
        QTextCharFormat fmt;
        fmt.setFontItalic(!e->fontItalic());
        Formata(e, fmt);
    });
    auto* sublinhado = liga(Acao(QStringLiteral("Sublinhado"), "acSublinhado", "format-text-underline", true), [e] {
        QTextCharFormat fmt;
        fmt.setFontUnderline(!e->fontUnderline());
        Formata(e, fmt);
    });
    negrito->setShortcut(QKeySequence::Bold);
    italico->setShortcut(QKeySequence::Italic);
    sublinhado->setShortcut(QKeySequence::Underline);
    principal->addAction(negrito);
    principal->addAction(italico);
    principal->addAction(sublinhado);
    principal->addAction(liga(Acao(QStringLiteral("Cor da fonte"), "acCorFonte", "format-text-color", true), [this, e] {
        const QColor c = QColorDialog::getColor(e->textColor(), this);
        // A cancelled colour dialog returns an invalid colour, and the text keeps the one it has.
        if (c.isValid()) {
            QTextCharFormat fmt;
            fmt.setForeground(c);
            Formata(e, fmt);
        }
    }));
    principal->addSeparator();
    const struct { const char* texto; const char* nome; Qt::Alignment a; } alinhamentos[] = {
        {"Esquerda", "acAlinharEsquerda", Qt::AlignLeft}, {"Centro", "acCentralizar", Qt::AlignHCenter},
        {"Direita", "acAlinharDireita", Qt::AlignRight}, {"Justificar", "acJustificar", Qt::AlignJustify}};
    // The alignment is copied into each lambda, because the table is a local array that does not
    // outlive this method.
    for (const auto& al : alinhamentos)
        principal->addAction(liga(Acao(QString::fromUtf8(al.texto), QString::fromLatin1(al.nome), {}, true),
                                  [e, a = al.a] { e->setAlignment(a); }));
    principal->addSeparator();
    principal->addAction(liga(Acao(QStringLiteral("Desfazer"), "acDesfazer", "edit-undo", true), [e] { e->undo(); }));
    principal->addAction(liga(Acao(QStringLiteral("Refazer"), "acRefazer", "edit-redo", true), [e] { e->redo(); }));
    principal->addAction(liga(Acao(QStringLiteral("Selecionar tudo"), "acSelecionarTudo", "edit-select-all", false),
                              [e] { e->selectAll(); }));

    // Inserir: tables and line breaks. The pictures and links a document brings stay in it
    // when it is saved.
    QToolBar* inserir = Aba(ribbon_, QStringLiteral("Inserir"), QStringLiteral("tabInserir"));
    inserir->addAction(liga(Acao(QStringLiteral("Tabela"), "acInserirTabela", {}, true), [e] {
        QTextTableFormat tf;
        tf.setBorder(1);
        tf.setCellPadding(2);
        tf.setCellSpacing(0);
        // The width is a percentage of the space available, so the table follows the page when the
        // window is resized.
        tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextCursor c = e->textCursor();
        c.insertTable(2, 2, tf);
        e->setTextCursor(c); // the caret goes to the first cell
    }));
    // A line separator breaks the line inside the same paragraph, so alignment and indent go on
    // applying to both parts; a paragraph break would start a new block.
    inserir->addAction(liga(Acao(QStringLiteral("Quebra de linha"), "acQuebraLinha", {}, true),
                            [e] { e->textCursor().insertText(QString(QChar(QChar::LineSeparator))); }));

    // Tabela: rows, columns, cells.
    QToolBar* tabela = Aba(ribbon_, QStringLiteral("Tabela"), QStringLiteral("tabTabela"));
    // Wraps a table command so that it receives the table and cell under the caret at the moment
    // of the trigger. With the caret outside a table the command does nothing.
    auto naTabela = [e](auto f) {
        return [e, f] {
            QTextCursor c = e->textCursor();
            if (QTextTable* t = c.currentTable())
                f(t, t->cellAt(c));
        };
    };
    // Inserting at the caret's own row index pushes that row down: from row 1, the new row becomes
    // 1 and the old one 2.
    tabela->addAction(liga(Acao(QStringLiteral("Linha acima"), "acLinhaAcima", {}, true),
                           naTabela([](QTextTable* t, QTextTableCell c) { t->insertRows(c.row(), 1); })));
    // One past the caret's row: from row 1 the new row becomes 2, and in the last row the index
    // equals the row count, which appends.
    tabela->addAction(liga(Acao(QStringLiteral("Linha abaixo"), "acLinhaAbaixo", {}, true),
                           naTabela([](QTextTable* t, QTextTableCell c) { t->insertRows(c.row() + 1, 1); })));
    tabela->addAction(liga(Acao(QStringLiteral("Coluna à esquerda"), "acColunaEsquerda", {}, true),
                           naTabela([](QTextTable* t, QTextTableCell c) { t->insertColumns(c.column(), 1); })));
    tabela->addAction(liga(Acao(QStringLiteral("Coluna à direita"), "acColunaDireita", {}, true),
                           naTabela([](QTextTable* t, QTextTableCell c) { t->insertColumns(c.column() + 1, 1); })));
    tabela->addAction(liga(Acao(QStringLiteral("Excluir linha"), "acExcluirLinha", {}, true),
                           naTabela([](QTextTable* t, QTextTableCell c) { t->removeRows(c.row(), 1); })));
    tabela->addAction(liga(Acao(QStringLiteral("Excluir coluna"), "acExcluirColuna", {}, true),
                           naTabela([](QTextTable* t, QTextTableCell c) { t->removeColumns(c.column(), 1); })));
    // Merging needs the whole selection rather than one cell, so it passes the cursor itself
    // instead of going through naTabela. Without several cells selected nothing is merged.
    tabela->addAction(liga(Acao(QStringLiteral("Mesclar células"), "acMesclar", {}, true), [e] {
        QTextCursor c = e->textCursor();
        if (QTextTable* t = c.currentTable())
            t->mergeCells(c);
    }));
    // Splitting to a span of 1 by 1 undoes an earlier merge; it does not cut an ordinary cell into
    // smaller ones.
    tabela->addAction(liga(Acao(QStringLiteral("Dividir célula"), "acDividir", {}, true),
                           naTabela([](QTextTable* t, QTextTableCell c) { t->splitCell(c.row(), c.column(), 1, 1); })));

    // Desenho da tabela: borders and cell shading.
    QToolBar* desenho = Aba(ribbon_, QStringLiteral("Desenho da tabela"), QStringLiteral("tabDesenhoTabela"));
    desenho->addAction(liga(Acao(QStringLiteral("Bordas"), "acBordas", {}, true), naTabela([](QTextTable* t, QTextTableCell) {
        QTextTableFormat f = t->format();
        // Works as a toggle: a border of any width goes to 0, and 0 goes to 1, so a wider border
        // does not return after two clicks.
        f.setBorder(f.border() > 0 ? 0 : 1);
        t->setFormat(f);
    })));
    desenho->addAction(liga(Acao(QStringLiteral("Sombreamento"), "acSombreamento", {}, true),
                            naTabela([this](QTextTable*, QTextTableCell c) {
                                const QColor cor = QColorDialog::getColor(Qt::white, this);
                                if (!cor.isValid())
                                    return;
                                // The cell's format is fetched as a copy, changed and set again,
                                // which keeps its other properties; without setFormat the colour
                                // would be lost.
                                QTextTableCellFormat f = c.format().toTableCellFormat();
                                f.setBackground(cor);
                                c.setFormat(f);
                            })));

    // Formatação: indents, strike-out, super and subscript, clearing.
    QToolBar* formatacao = Aba(ribbon_, QStringLiteral("Formatação"), QStringLiteral("tabFormatacao"));
    // Makes an indent command for a signed step. The result is held at zero or more: a margin of
    // 25 with a step of -40 would give -15 and becomes 0, while 25 with +40 becomes 65.
    auto recuo = [e](double passo) {
        return [e, passo] {
            QTextCursor c = e->textCursor();
            QTextBlockFormat b = c.blockFormat();
            b.setLeftMargin(std::max(0.0, b.leftMargin() + passo));
            c.setBlockFormat(b);
        };
    };
    formatacao->addAction(liga(Acao(QStringLiteral("Aumentar recuo"), "acAumentarRecuo", "format-indent-more", true), recuo(40)));
    formatacao->addAction(liga(Acao(QStringLiteral("Diminuir recuo"), "acDiminuirRecuo", "format-indent-less", true), recuo(-40)));
    formatacao->addAction(liga(Acao(QStringLiteral("Tachado"), "acTachado", "format-text-strikethrough", true), [e] {
        QTextCharFormat fmt;
        // QTextEdit has no getter of its own for strike-out, so the state comes from the current
        // character format.
        fmt.setFontStrikeOut(!e->currentCharFormat().fontStrikeOut());
        Formata(e, fmt);
    }));
    // Superscript and subscript share one property, so choosing one replaces the other, and
    // choosing the active one again returns to normal.
    auto vertical = [e](QTextCharFormat::VerticalAlignment a) {
        return [e, a] {
            QTextCharFormat fmt;
            fmt.setVerticalAlignment(e->currentCharFormat().verticalAlignment() == a ? QTextCharFormat::AlignNormal : a);
            Formata(e, fmt);
        };
    };
    formatacao->addAction(liga(Acao(QStringLiteral("Sobrescrito"), "acSobrescrito", {}, true), vertical(QTextCharFormat::AlignSuperScript)));
    formatacao->addAction(liga(Acao(QStringLiteral("Subscrito"), "acSubscrito", {}, true), vertical(QTextCharFormat::AlignSubScript)));
    // Formata cannot do this, because merging an empty format changes nothing. The format is
    // replaced instead: in the selection if there is one, and for the text typed next.
    formatacao->addAction(liga(Acao(QStringLiteral("Limpar formatação"), "acLimparFormatacao", "edit-clear", true), [e] {
        QTextCursor c = e->textCursor();
        if (c.hasSelection())
            c.setCharFormat(QTextCharFormat());
        e->setCurrentCharFormat(QTextCharFormat());
    }));
}

// Can be called again to reverse the state. The font and size boxes are widgets rather than
// recorded actions, so they are looked up by type among the ribbon's children; another kind of
// input widget added there would need its own test.
void TFMZEQWordEditor::SetReadOnly(bool readOnly)
{
    edit_->setReadOnly(readOnly);
    for (QAction* a : edicao_)
        a->setEnabled(!readOnly);
    for (QWidget* w : ribbon_->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively))
        if (qobject_cast<QFontComboBox*>(w) || qobject_cast<QSpinBox*>(w))
            w->setEnabled(!readOnly);
}

bool TFMZEQWordEditor::FormCloseQuery()
{
    // The save flag is tested first, so saving never asks. An unchanged document closes silently
    // too.
    if (salvar_ || !edit_->document()->isModified())
        return true;
    // Starts as false, so the window stays open unless the question was answered with yes.
    bool sair = false;
    MostraErros([&] { sair = MsgConfirmacao(QStringLiteral("Sair sem salvar?"), MsgAlturaPadrao, MsgLarguraPadrao); });
    return sair;
}

// QDialog turns the closing of a visible dialog into reject(), so both bar commands arrive here as
// well. The dialog result is therefore the same after saving and after cancelling, and only the
// save flag tells them apart.
void TFMZEQWordEditor::reject()
{
    // Escape and the close box pass here too.
    if (FormCloseQuery())
        QDialog::reject();
}
