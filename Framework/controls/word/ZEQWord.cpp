// Edits a rich-text blob field in the word-processor window.
#include "Framework/controls/word/ZEQWord.h"

#include "Framework/controls/word/ZEQWordEditor.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/binding/RichTextLoss.h"
#include "platform/ui/rtf/Rtf.h"

#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>

// Copies a field into a text document, lets the user work on it in a modal window and writes it
// back as RTF only on an explicit save. Execute does one whole round per call, and the field stays
// untouched until the window has closed. Mostrar defaults to exec() and can be replaced.
TZEQWord::TZEQWord(TComponent* owner, QObject* parent)
    : QObject(parent), TComponent(owner), Mostrar([](TFMZEQWordEditor& e) { e.exec(); })
{
}

bool TZEQWord::Execute()
{
    if (!dataSource_ || dataField_.trimmed().isEmpty())
        return false;
    TDataSet* ds = dataSource_->DataSet();
    if (!ds)
        return false;
    TField* campo = ds->FieldByName(dataField_.trimmed());
    TFMZEQWordEditor editor(QApplication::activeWindow());
    if (!Caption.isEmpty())
        editor.setWindowTitle(Caption);
    QTextDocument* doc = editor.RichEdit()->document();
    QStringList perdido;
    if (!campo->IsNull())
        perdido = Rtf::Read(campo->AsBytes(), *doc).Dropped; // text that is not RTF opens as plain text
    if (!perdido.isEmpty())
        TellRichTextLoss(perdido);
    editor.SetReadOnly(!IsEditState(ds->State()));
    // Filling the document can mark it as modified; clearing the flag here makes it count only
    // what happens in the window.
    doc->setModified(false);
    if (Mostrar)
        Mostrar(editor);
    // The dataset state is read again because it may have changed while the window was open.
    if (!doc->isModified() || !editor.SalvarAoFechar() || !IsEditState(ds->State()))
        return false;
    campo->SetAsBytes(Rtf::Write(*doc));
    return true;
}
