// The skinned control family: thin subclasses that take the library's global skin when loaded;
// the data-aware ones stand on the field editors of the binding layer.
#pragma once
#include "Framework/controls/skins/LookAndFeel.h"
#include "platform/rtl/Component.h"
#include "platform/ui/binding/DBChoice.h"
#include "platform/ui/binding/DBEdit.h"
#include "platform/ui/binding/DBImage.h"
#include "platform/ui/binding/DBText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// What every skinned control shares: an owner, a look-and-feel and the loading step the
// screen builder runs once the control's properties are set.
class TQORSkinBase : public TComponent, public ILookAndFeelContainer
{
public:
    TQORSkinBase(QWidget* self, TComponent* owner) : TComponent(owner), self_(self) {}
    TLookAndFeel& LookAndFeel() override { return lookAndFeel_; }
    void LookAndFeelChanged() override { PintaLookAndFeel(self_, lookAndFeel_); }
    // The control skin: the global skin with the native style off, when one is set.
    virtual void Loaded();

protected:
    QWidget* self_;
    TLookAndFeel lookAndFeel_;
};

// An edit (every member but the button) whose style has its own look-and-feel and a
// focused-state border, so the edit skin reaches it.
class TQORSkinEditBase : public TQORSkinBase, public ISkinnableEdit
{
public:
    using TQORSkinBase::TQORSkinBase;
    TLookAndFeel& StyleLookAndFeel() override { return styleLookAndFeel_; }
    bool StyleFocusedThickBorder() const override { return thickBorder_; }
    void SetStyleFocusedThickBorder(bool value) override { thickBorder_ = value; }
    void LookAndFeelChanged() override;

private:
    TLookAndFeel styleLookAndFeel_;
    bool thickBorder_ = false;
};

// Posted by the date edit to itself: the edit skin once the window runs its loop.
inline constexpr int WM_SKIN_DATA = 1; // offset from QEvent::User

class TQORcxButton : public QPushButton, public TQORSkinBase
{
    Q_OBJECT
public:
    explicit TQORcxButton(QWidget* parent = nullptr, TComponent* owner = nullptr) : QPushButton(parent), TQORSkinBase(this, owner) {}
    void Loaded() override;
};

class TQORcxTextEdit : public QLineEdit, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxTextEdit(QWidget* parent = nullptr, TComponent* owner = nullptr) : QLineEdit(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxLabel : public QLabel, public TQORSkinEditBase
{
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent)
public:
    explicit TQORcxLabel(QWidget* parent = nullptr, TComponent* owner = nullptr) : QLabel(parent), TQORSkinEditBase(this, owner) {}
    void Loaded() override;
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

private:
    bool transparent_ = false;
};

// An editable list of texts filled when it opens; the chosen text is stored.
class TQORcxDBComboBox : public TDBLookupComboBox, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBComboBox(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBLookupComboBox(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBTextEdit : public TDBEdit, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBTextEdit(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBEdit(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBCheckBox : public TDBCheckBox, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBCheckBox(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBCheckBox(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBButtonEdit : public TDBEdit, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBButtonEdit(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBEdit(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBDateEdit : public TDBDateEdit, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBDateEdit(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBDateEdit(TDateEditKind::Date, parent), TQORSkinEditBase(this, owner) {}
    void Loaded() override;

protected:
    bool event(QEvent* e) override;
};

class TQORcxDBMemo : public TDBMemo, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBMemo(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBMemo(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBRichEdit : public TDBRichEdit, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBRichEdit(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBRichEdit(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBCalcEdit : public TDBEdit, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBCalcEdit(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBEdit(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBTimeEdit : public TDBDateEdit, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBTimeEdit(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBDateEdit(TDateEditKind::Time, parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBSpinEdit : public TDBSpinEdit, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBSpinEdit(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBSpinEdit(parent), TQORSkinEditBase(this, owner) {}
};

// A list of (text, value) items storing the chosen value.
class TQORcxDBImageComboBox : public TDBComboBox, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBImageComboBox(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBComboBox(parent), TQORSkinEditBase(this, owner) {}
};

class TQORcxDBImage : public TDBImage, public TQORSkinEditBase
{
    Q_OBJECT
public:
    explicit TQORcxDBImage(QWidget* parent = nullptr, TComponent* owner = nullptr) : TDBImage(parent), TQORSkinEditBase(this, owner) {}
};
