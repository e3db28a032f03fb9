// The classic check box: "1" checked, "0" unchecked.
#pragma once
#include "Framework/controls/classic/TBClassico.h"
#include "platform/ui/binding/DBChoice.h"

class TTBCheckBox : public TDBCheckBox, public TTBClassico
{
    Q_OBJECT
    Q_PROPERTY(bool AlwaysTransparent READ AlwaysTransparent WRITE SetAlwaysTransparent)
    Q_PROPERTY(bool DisableThemes READ DisableThemes WRITE SetDisableThemes)
public:
    explicit TTBCheckBox(QWidget* parent = nullptr);
    bool AlwaysTransparent() const { return alwaysTransparent_; }
    void SetAlwaysTransparent(bool v) { alwaysTransparent_ = v; }
    bool DisableThemes() const { return disableThemes_; }
    void SetDisableThemes(bool v) { disableThemes_ = v; }
    // Parent font, the style's label colour, and grey instead of a black background.
    void Loaded() override;

protected:
    // A Boolean field is read and written as a Boolean, whatever the two values are.
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;

private:
    bool alwaysTransparent_ = false;
    bool disableThemes_ = false;
};
