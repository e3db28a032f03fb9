// The classic rich edit.
#include "Framework/controls/classic/TBRichEdit.h"

#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/word/ZEQWordEditor.h"
#include "Framework/functions/TabelasSistema.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// A document's pictures are resources of that document: copied text needs them beside it.
void CopiaImagens(const QTextDocument& de, QTextDocument& para)
{
    for (QTextBlock b = de.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isImageFormat()) {
                // The image's name is the key that ties the text to the resource, so the same name
                // is used in both documents. Pictures the source cannot supply are skipped.
                const QUrl nome(f.toImageFormat().name());
                const QVariant imagem = de.resource(QTextDocument::ImageResource, nome);
                if (imagem.isValid())
                    para.addResource(QTextDocument::ImageResource, nome, imagem);
            }
}

// The word-processor window over a copy of the edit's document; the copy replaces the
// document only when it was changed and "Gravar e Sair" closed the window.
bool EditorPadrao(TTBRichEdit* edit)
{
    TFMZEQWordEditor dialogo(edit->window());
    dialogo.setWindowTitle(edit->EditorCaption());
    QTextDocument* copia = dialogo.RichEdit()->document();
    // The pictures go in before the text, so the names in the inserted fragment can already be
    // resolved.
    CopiaImagens(*edit->document(), *copia);
    QTextCursor(copia).insertFragment(QTextDocumentFragment(edit->document()));
    // Inserting the text marked the copy as modified; clearing the mark makes isModified below
    // report only what the user changed.
    copia->setModified(false);
    dialogo.SetReadOnly(edit->isReadOnly());
    dialogo.exec();
    if (!dialogo.SalvarAoFechar())
        return false;
    // Saving without a change still answers true but leaves the edit's document alone, so it is
    // not marked as modified for nothing.
    if (!edit->isReadOnly() && copia->isModified()) {
        QTextCursor todo(edit->document());
        // With everything selected, insertFragment replaces the old content instead of adding to
        // it.
        todo.select(QTextCursor::Document);
        CopiaImagens(*copia, *edit->document());
        todo.insertFragment(QTextDocumentFragment(copia));
    }
    return true;
}

} // namespace

TTBRichEdit::TTBRichEdit(QWidget* parent) : TDBRichEdit(parent), TTBClassico(this, this), Editor(EditorPadrao)
{
    VisualClassico();
    setFont(QFont(QStringLiteral("Arial"), 8));
    SetParentFont(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TTBRichEdit::VisualClassico()
{
    SetParentCtl3D(false);
    parentFont_ = false;
    SetCtl3D(false);
    Frame().NonFocusBorders = efAll;
    Frame().NonFocusStyle = efsEtched;
    Frame().FocusStyle = efsBox;
    Frame().Enabled = true;
}

void TTBRichEdit::Ajusta(const QString& pTabela)
{
    VisualClassico();
    const TSatrib* a = EntradaDicionario(*this, pTabela);
    // Without a dictionary entry only the look is applied. An entry can switch read-only on here,
    // but never off.
    if (a && a->SomenteLeitura) {
        SetReadOnly(true);
        SetTabStop(false);
    }
}

bool TTBRichEdit::Execute()
{
    const TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // Set anew on every call, in both directions: browsing gives true, while another state or a
    // missing dataset gives false. It must come before Editor, as the default editor reads the
    // flag from the edit.
    SetReadOnly(ds && ds->State() == dsBrowse);
    // An emptied Editor answers false, the same as a dialog closed without saving.
    return Editor ? Editor(this) : false;
}
