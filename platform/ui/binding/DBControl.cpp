/*
 * Carries user changes from an editor widget to its dataset field, and field changes back to the
 * widget. An event filter turns focus and key events into calls: an editing key first passes
 * through BeginChange, Changed then marks the value pending, and a move to another control runs
 * DoExit, which commits it. The link's callbacks go the other way and load the field through the
 * derived editor's LoadFromField. The loading_, beginning_ and committing_ marks keep the two
 * directions from setting each other off.
 */
#include "platform/ui/binding/DBControl.h"

#include "platform/dataset/DataSet.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/binding/EditColours.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class TDBControl::TFilter : public QObject
{
public:
    explicit TFilter(TDBControl* owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == owner_->self_)
                owner_->FocusIn(static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == owner_->self_)
                owner_->FocusOut(static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (watched == owner_->self_ && k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier &&
                owner_->link_.Modified()) {
                // Escape drops what was typed: the field's value shows again, the record
                // stays as it is. Nothing typed: the key goes on to the grid or the screen.
                Guarded([&] { owner_->Reload(); });
                if (auto* edit = qobject_cast<QLineEdit*>(owner_->self_))
                    edit->selectAll();
                k->accept();
                return true;
            }
            if (!owner_->IsEditKey(watched, k->key(), int(k->modifiers()), k->text()))
                break;
            bool editing = false;
            // The dataset enters edit before the widget sees the key, so a refused key leaves the
            // text untouched and nothing has to be undone.
            Guarded([&] { editing = owner_->BeginChange(); });
            if (!editing) {
                k->accept();
                return true; // refused: the dataset cannot edit
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    TDBControl* owner_;
};

TDBControl::TDBControl(QWidget* self) : self_(self), filter_(std::make_unique<TFilter>(this))
{
    self_->installEventFilter(filter_.get());
    link_.OnDataChange = [this] {
        // A data change raised from within link_.Edit() would otherwise load the field's old value
        // over the user's entry.
        if (beginning_)
            return; // the user's change under way is kept
        // A count, not a flag, so a nested load does not end the outer one early. It is lowered on
        // the throwing path too, or later user changes would be taken for loads.
        ++loading_;
        try {
            LoadFromField(link_.Field(), self_->hasFocus());
        } catch (...) {
            --loading_;
            throw;
        }
        --loading_;
    };
    link_.OnActiveChange = [this] { RefreshReadOnly(); };
    link_.OnEditingChange = [this] { RefreshReadOnly(); };
    link_.OnUpdateData = [this] { StoreToField(link_.Field()); };
}

TDBControl::~TDBControl()
{
    // With the widget listed as the first base, as in TDBEdit, this destructor runs while the
    // widget still exists. The hooks are cleared because they call overrides of a derived editor
    // that is already gone.
    self_->removeEventFilter(filter_.get());
    link_.OnDataChange = nullptr;
    link_.OnActiveChange = nullptr;
    link_.OnEditingChange = nullptr;
    link_.OnUpdateData = nullptr;
}

void TDBControl::SetDataSource(TDataSource* source)
{
    link_.SetDataSource(source);
    RefreshReadOnly();
    Reload();
}

void TDBControl::SetDataField(const QString& name)
{
    link_.SetFieldName(name);
    RefreshReadOnly();
}

void TDBControl::SetReadOnly(bool value)
{
    readOnly_ = value;
    RefreshReadOnly();
}

bool TDBControl::EffectiveReadOnly() const
{
    if (readOnly_)
        return true;
    // An unbound editor is a plain editor; a bound one follows its field.
    if (!link_.DataSource() || link_.FieldName().isEmpty())
        return false;
    return !link_.CanModify();
}

void TDBControl::RefreshReadOnly()
{
    ApplyReadOnly(EffectiveReadOnly());
}

TColor TDBControl::Color() const { return EditorBackground(self_); }
void TDBControl::SetColor(TColor color) { SetEditorColours(self_, color, FontColor()); }
TColor TDBControl::FontColor() const { return EditorFont(self_); }
void TDBControl::SetFontColor(TColor color) { SetEditorColours(self_, Color(), color); }

bool TDBControl::TabStop() const
{
    return (self_->focusPolicy() & Qt::TabFocus) != 0;
}

void TDBControl::SetTabStop(bool value)
{
    self_->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

QString TDBControl::Hint() const { return self_->toolTip(); }
void TDBControl::SetHint(const QString& hint) { self_->setToolTip(hint); }

void TDBControl::Reload()
{
    // Unmarked first, so the dropped value is not written later. Loading goes through the hook to
    // keep its loading count and beginning_ check.
    link_.Modified(false);
    if (link_.OnDataChange)
        link_.OnDataChange();
}

bool TDBControl::Commit()
{
    // Nothing pending counts as success, and so does a call made while a write is already running,
    // which keeps the value from being written twice.
    if (!link_.Modified() || committing_)
        return true;
    committing_ = true;
    const bool written = Guarded([&] { link_.UpdateRecord(); });
    committing_ = false;
    if (written)
        return true;
    // The pending value stays, and so does the focus.
    link_.Modified(true);
    // Back to the editor once the focus change under way is over.
    QPointer<QWidget> w = self_;
    // If the editor is deleted before the queued call runs, w is null and nothing happens.
    QMetaObject::invokeMethod(
        self_, [w] { if (w) w->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    return false;
}

bool TDBControl::BeginChange()
{
    if (Loading())
        return true;
    if (!link_.DataSource() || link_.FieldName().isEmpty())
        return !readOnly_;
    if (readOnly_)
        return false;
    beginning_ = true;
    bool editing = false;
    try {
        editing = link_.Edit();
    } catch (...) {
        // Left set, this would make the data-change hook ignore every later load.
        beginning_ = false;
        throw;
    }
    beginning_ = false;
    return editing;
}

void TDBControl::Changed()
{
    if (Loading())
        return;
    link_.Modified(true);
    if (immediatePost_)
        Commit();
}

bool TDBControl::IsEditKey(const QObject*, int key, int modifiers, const QString& text) const
{
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return true;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (ctrl && (key == Qt::Key_V || key == Qt::Key_X || key == Qt::Key_Z || key == Qt::Key_Y))
        return true;
    // Ctrl+C and the like change nothing and stay usable on a dataset that cannot edit; the
    // changing Ctrl keys must be tested before this.
    if (ctrl || (modifiers & Qt::AltModifier))
        return false;
    return !text.isEmpty() && text.at(0).isPrint();
}

void TDBControl::FocusIn(int reason)
{
    if (!IsControlFocusChange(Qt::FocusReason(reason)))
        return;
    // A value that Commit refused is still pending when the focus returns, and is kept for the
    // user to correct.
    Guarded([&] {
        // Focused, the editor shows the edit text.
        if (!link_.Modified())
            Reload();
        DoEnter();
    });
}

bool TDBControl::FocusOut(int reason)
{
    if (!IsControlFocusChange(Qt::FocusReason(reason)))
        return true;
    bool saiu = false;
    // The result stays false when a step throws, so an error in OnExit also counts as a refused
    // exit.
    Guarded([&] { saiu = DoExit(); });
    return saiu;
}

bool TDBControl::Guarded(const std::function<void()>& step)
{
    // Exceptions must not travel through Qt's event dispatch, so they stop here: aborts silently,
    // errors with a message.
    try {
        step();
        return true;
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        if (!IsSilentAbort(e)) // a script's EAbort
            DialogService().ShowSystemMessage(ApplicationTitle(), e.Message());
    } catch (const std::exception& e) {
        DialogService().ShowSystemMessage(ApplicationTitle(), QString::fromUtf8(e.what()));
    }
    return false;
}

void TDBControl::DoEnter()
{
    if (OnEnter)
        OnEnter();
}

bool TDBControl::DoExit()
{
    if (!Commit())
        return false;
    if (!link_.Modified())
        Reload();
    if (OnExit)
        OnExit();
    return true;
}
