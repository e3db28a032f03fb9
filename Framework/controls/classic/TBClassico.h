// What the classic data controls share: the frame, the 3-D and parent-font settings, the
// single border and the colour watcher.
#pragma once
#include "Framework/controls/classic/EditFrame.h"
#include "Framework/controls/classic/TBCores.h"

class TDBControl;
class QWidget;

class TTBClassico
{
public:
    TTBClassico(QWidget* self, TDBControl* controle);
    virtual ~TTBClassico() = default;
    TTBClassico(const TTBClassico&) = delete;
    TTBClassico& operator=(const TTBClassico&) = delete;

    TEditFrame& Frame() { return frame_; }
    const TEditFrame& Frame() const { return frame_; }
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool v) { parentCtl3D_ = v; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    bool BorderSingle() const { return borderSingle_; }
    void SetBorderSingle(bool v) { borderSingle_ = v; }
    TTBCores& Cores() { return *cores_; }
    // Runs the control's loading step once its properties are set.
    virtual void Loaded() {}

protected:
    // Parent 3-D look off, parent font on, 3-D look off, the frame etched on all four
    // sides and enabled: the combos' and spin edit's look.
    void VisualCombo();

    QWidget* self_;
    TDBControl* controle_;
    TEditFrame frame_;
    bool parentCtl3D_ = true;
    bool parentFont_ = true;
    bool borderSingle_ = true;
    TTBCores* cores_;
};
