// The colours an editor takes on entry and exit, and which focus changes count as exits.
#pragma once
#include "platform/dataset/DbTypes.h"
#include "platform/ui/Colors.h"

#include <Qt>

class QWidget;
class TDataSet;

// The colours of the edit-colour rule, as the host program configured them.
struct TEditColourScheme
{
    bool Enabled = false;            // the switch that turns the rule on
    TColor Hint = clInfoBk;          // background while focused
    TColor HintFont = clInfoText;    // text while focused
    TColor ReadOnly = clBtnFace;     // background of a read-only editor after exit
    TColor Typing = clWindow;        // background of an editable editor after exit
};

// Focus changes that are not a move between controls of the form: a popup opening,
// the window losing activation, a menu. Entry and exit logic ignores them.
bool IsControlFocusChange(Qt::FocusReason reason);

// The rule: only with the switch on and the dataset not browsing (no dataset counts as
// not browsing). On entry the hint colours; on exit the read-only or typing background
// and the window-text font. Returns whether the colours were changed.
bool ApplyEnterColours(QWidget* editor, const TDataSet* dataSet, const TEditColourScheme& scheme);
bool ApplyExitColours(QWidget* editor, const TDataSet* dataSet, bool readOnly, const TEditColourScheme& scheme);

// Sets an editor's background (the Base role, and Window for widgets without one) and
// text colours.
void SetEditorColours(QWidget* editor, TColor background, TColor font);
TColor EditorBackground(const QWidget* editor);
TColor EditorFont(const QWidget* editor);
