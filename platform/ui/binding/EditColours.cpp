#include "platform/ui/binding/EditColours.h"

#include "platform/dataset/DataSet.h"

#include <QWidget>

bool IsControlFocusChange(Qt::FocusReason reason)
{
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

static bool RuleApplies(const TDataSet* dataSet, const TEditColourScheme& scheme)
{
    return scheme.Enabled && !(dataSet && dataSet->State() == dsBrowse);
}

bool ApplyEnterColours(QWidget* editor, const TDataSet* dataSet, const TEditColourScheme& scheme)
{
    if (!editor || !RuleApplies(dataSet, scheme))
        return false;
    SetEditorColours(editor, scheme.Hint, scheme.HintFont);
    return true;
}

bool ApplyExitColours(QWidget* editor, const TDataSet* dataSet, bool readOnly, const TEditColourScheme& scheme)
{
    if (!editor || !RuleApplies(dataSet, scheme))
        return false;
    SetEditorColours(editor, readOnly ? scheme.ReadOnly : scheme.Typing, clWindowText);
    return true;
}

void SetEditorColours(QWidget* editor, TColor background, TColor font)
{
    QPalette p = editor->palette();
    const QColor bg = ColorToQColor(background);
    const QColor fg = ColorToQColor(font);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::Text, fg);
    p.setColor(QPalette::WindowText, fg);
    editor->setPalette(p);
}

TColor EditorBackground(const QWidget* editor)
{
    return QColorToColor(editor->palette().color(QPalette::Base));
}

TColor EditorFont(const QWidget* editor)
{
    return QColorToColor(editor->palette().color(QPalette::Text));
}
