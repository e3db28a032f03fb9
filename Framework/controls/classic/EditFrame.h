// The classic edits' frame: which borders show, in which style, focused or not.
#pragma once
#include "platform/ui/Colors.h"

enum TEditFrameBorder { efLeft = 1, efTop = 2, efRight = 4, efBottom = 8, efAll = 15 };
enum TEditFrameStyle { efsBox, efsEtched };

struct TEditFrame
{
    bool Enabled = false;
    int NonFocusBorders = efAll; // TEditFrameBorder bits
    TEditFrameStyle NonFocusStyle = efsBox;
    int FocusBorders = efAll;
    TEditFrameStyle FocusStyle = efsBox;
    TColor NonFocusColor = clWindow;
};
