// Settings shared by the classic data controls.
#include "Framework/controls/classic/TBClassico.h"

#include "platform/ui/binding/DBControl.h"

#include <QFont>
#include <QWidget>

TTBClassico::TTBClassico(QWidget* self, TDBControl* controle)
    : self_(self), controle_(controle), cores_(new TTBCores(self, controle))
{
}

void TTBClassico::SetParentFont(bool v)
{
    parentFont_ = v;
    if (v)
        self_->setFont(QFont()); // resolves to the parent's font again
}

void TTBClassico::VisualCombo()
{
    parentCtl3D_ = false;
    SetParentFont(true);
    controle_->SetCtl3D(false);
    frame_.NonFocusBorders = efAll;
    frame_.NonFocusStyle = efsEtched;
    frame_.Enabled = true;
}
