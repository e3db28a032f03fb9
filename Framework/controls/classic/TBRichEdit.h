// The classic rich edit: the library's look, its dictionary read-only setting and the
// text editor dialog.
#pragma once
#include "Framework/controls/classic/TBClassico.h"
#include "platform/ui/binding/DBText.h"

#include <functional>

class TTBRichEdit : public TDBRichEdit, public TTBClassico
{
    Q_OBJECT
    Q_PROPERTY(QString EditorCaption READ EditorCaption)
public:
    explicit TTBRichEdit(QWidget* parent = nullptr);
    QString EditorCaption() const { return QStringLiteral("Editor de Texto do Sistema"); }
    // The classic look; the field's entry under pTabela, read through the bound table's
    // connection, may make the editor read-only.
    void Ajusta(const QString& pTabela);
    // Read-only while the dataset browses, then the editor dialog; its answer.
    bool Execute();
    // Shows the editor dialog; the default is the word-processor window over a copy of the
    // edit's document, true when it closed with "Gravar e Sair".
    std::function<bool(TTBRichEdit* edit)> Editor;

private:
    void VisualClassico();
};
