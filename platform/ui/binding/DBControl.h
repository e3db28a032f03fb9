// What every data-aware editor shares: its field link, the write-back on exit and the
// properties scripts reach by name.
#pragma once
#include "platform/ui/Colors.h"
#include "platform/ui/binding/FieldDataLink.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QWidget;
class TDataSource;
class TField;

// The properties every editor shows scripts under their VCL names; put it in the class
// body after Q_OBJECT.
#define ZEQ_DB_CONTROL_PROPERTIES                                  \
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField) \
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)       \
    Q_PROPERTY(int Color READ Color WRITE SetColor)                 \
    Q_PROPERTY(int FontColor READ FontColor WRITE SetFontColor)     \
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)          \
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)                \
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)                \
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

// Mixed into each editor widget (`class TDBEdit : public QLineEdit, public TDBControl`).
// The field is shown as its display text while the editor is unfocused and as its edit
// text while focused. The first change of a value asks the link to edit; a refused
// change is undone. The value is written back on a move of focus to another control
// (with ImmediatePost, on every change); a value the field refuses is reported and the
// focus goes back to the editor. Escape drops a pending value and shows the field again.
class TDBControl
{
public:
    explicit TDBControl(QWidget* self);
    virtual ~TDBControl();
    TDBControl(const TDBControl&) = delete;
    TDBControl& operator=(const TDBControl&) = delete;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }
    const TFieldDataLink& DataLink() const { return link_; }

    // Write on every change of value, not only on exit.
    bool ImmediatePost() const { return immediatePost_; }
    void SetImmediatePost(bool value) { immediatePost_ = value; }
    // The control's own flag; the editor is also read-only while the field cannot change.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool EffectiveReadOnly() const;

    // VCL-named looks, also reached as properties.
    TColor Color() const;
    void SetColor(TColor color);
    TColor FontColor() const;
    void SetFontColor(TColor color);
    bool TabStop() const;
    void SetTabStop(bool value);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value) { ctl3D_ = value; }
    QString Hint() const;
    void SetHint(const QString& hint);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Shows the field again, dropping a pending value.
    void Reload();
    // Writes a pending value; false (reported, focus back) when the field refused it.
    bool Commit();

    // Raised when the editor gains focus from another control, and when it leaves for
    // another control after its value was written.
    std::function<void()> OnEnter;
    std::function<void()> OnExit;

    // Whether the editor's value is being set from the field (changes are not the user's).
    bool Loading() const { return loading_ > 0; }

protected:
    // Show the field (null when unbound) as the display text or, focused, the edit text.
    virtual void LoadFromField(TField* field, bool focused) = 0;
    // Write the editor's value into the field; raise to refuse it.
    virtual void StoreToField(TField* field) = 0;
    virtual void ApplyReadOnly(bool readOnly) = 0;

    // A change by the user: false when the dataset cannot edit (the caller undoes it).
    bool BeginChange();
    // After a change by the user: marks the value pending, writes it under ImmediatePost.
    void Changed();
    // Entry from another control: raises OnEnter.
    virtual void DoEnter();
    // Exit to another control: writes the pending value and raises OnExit; false when
    // the editor keeps the focus or the exit was refused.
    virtual bool DoExit();
    // Keys that change the value pass through BeginChange; the others pass freely.
    virtual bool IsEditKey(const QObject* target, int key, int modifiers, const QString& text) const;

    QWidget* Self() const { return self_; }
    void RefreshReadOnly();
    // Runs a step of an event handler: an error is shown to the user, never thrown on.
    // False when the step failed.
    static bool Guarded(const std::function<void()>& step);

private:
    class TFilter;
    friend class TFilter;
    void FocusIn(int reason);
    bool FocusOut(int reason);

    QWidget* self_;
    TFieldDataLink link_;
    std::unique_ptr<TFilter> filter_;
    bool immediatePost_ = false;
    bool readOnly_ = false;
    bool ctl3D_ = true;
    int tag_ = 0;
    bool committing_ = false;
    bool beginning_ = false;
    int loading_ = 0;
};
