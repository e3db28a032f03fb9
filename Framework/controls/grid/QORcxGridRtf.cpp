// The grid's rich-text button: the focused column's document in the word-processor window.
#include "Framework/controls/grid/QORcxGrid.h"

#include "Framework/controls/word/ZEQWord.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"

void TQORcxGrid::AbreEditorRTF()
{
    TGridView* view = VisaoAtiva();
    TGridColumn* col = view ? view->FocusedColumn() : nullptr;
    if (!col || !view->DataSource())
        return;
    TZEQWord editor;
    view->PostEditingData();
    editor.SetDataSource(view->DataSource());
    editor.SetDataField(col->FieldName());
    if (MostraEditorRTF)
        editor.Mostrar = MostraEditorRTF;
    editor.Execute();
}
