// The classic spin edit.
#pragma once
#include "Framework/controls/classic/TBClassico.h"
#include "platform/ui/binding/DBChoice.h"

// Joins the data-bound spin edit to the classic behaviour and applies the combo look when
// constructed.
class TTBSpinEdit : public TDBSpinEdit, public TTBClassico
{
    Q_OBJECT
public:
    explicit TTBSpinEdit(QWidget* parent = nullptr) : TDBSpinEdit(parent), TTBClassico(this, this) { VisualCombo(); }
};
