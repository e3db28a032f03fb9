// A control's script events: Qt's signals and input events turned into the VCL's.
#include "Framework/scripting/ControlLink.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/scripting/KeyCodes.h"
#include "platform/ui/Colors.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>

namespace zeq::scripting {

// ---------------------------------------------------------------- font

TScriptFont::TScriptFont(QWidget* control, QObject* parent) : QObject(parent), control_(control) {}

// The font object keeps only a weak pointer to its control; with the control gone, reads give an
// empty name or 0 and writes do nothing.
QString TScriptFont::Name() const
{
    return control_ ? control_->font().family() : QString();
}

void TScriptFont::SetName(const QString& name)
{
    if (!control_)
        return;
    QFont f = control_->font();
    f.setFamily(name);
    control_->setFont(f);
}

int TScriptFont::Size() const
{
    if (!control_)
        return 0;
    const QFont f = control_->font();
    // pointSize() is -1 for a font set in pixels, so the size is worked out at 96 dots per inch:
    // 16 pixels give 16 * 72 / 96 = 12 points.
    return f.pointSize() > 0 ? f.pointSize() : qRound(f.pixelSize() * 72.0 / 96.0);
}

void TScriptFont::SetSize(int points)
{
    // Zero and negative sizes are ignored and the font stays as it was, since Qt takes only
    // positive point sizes.
    if (!control_ || points <= 0)
        return;
    QFont f = control_->font();
    f.setPointSize(points);
    control_->setFont(f);
}

int TScriptFont::Color() const
{
    return control_ ? QColorToColor(control_->palette().color(control_->foregroundRole())) : 0;
}

void TScriptFont::SetColor(int color)
{
    if (!control_)
        return;
    // The colour belongs to the palette, not to QFont. Setting the role without a colour group
    // changes it for the active, inactive and disabled states alike.
    QPalette p = control_->palette();
    p.setColor(control_->foregroundRole(), ColorToQColor(color));
    control_->setPalette(p);
}

int TScriptFont::StyleBits() const
{
    if (!control_)
        return 0;
    const QFont f = control_->font();
    // Each style is 1 shifted by its ordinal, so bold with underline reads as 1 | 4 = 5.
    return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
}

void TScriptFont::SetStyleBits(int bits)
{
    if (!control_)
        return;
    QFont f = control_->font();
    // Each style is set or cleared from its own bit, so 0 gives a plain font and no earlier style
    // survives.
    f.setBold(bits & 1);
    f.setItalic(bits & 2);
    f.setUnderline(bits & 4);
    f.setStrikeOut(bits & 8);
    control_->setFont(f);
}

void TScriptFont::Assign(const TScriptFont& other)
{
    if (&other == this || !control_ || !other.control_)
        return;
    // setFont carries family, size and styles but no colour, which is why the colour is copied in
    // a second step.
    control_->setFont(other.control_->font());
    SetColor(other.Color());
}

// ---------------------------------------------------------------- link

namespace {

// These report clicks through signals; the constructor keeps the answer so that the mouse release
// does not fire OnClick a second time.
bool isButtonLike(QObject* o)
{
    return qobject_cast<QAbstractButton*>(o) || qobject_cast<QAction*>(o);
}

// The character a key types, as OnKeyPress sees it; null when it types none.
QChar typedChar(const QKeyEvent& k)
{
    switch (k.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(13);
    case Qt::Key_Backspace: return QChar(8);
    case Qt::Key_Escape: return QChar(27);
    default: break;
    }
    const QString t = k.text();
    // Arrows and function keys have no text, and a character outside the 16-bit range has two
    // units; neither fits in one QChar.
    if (t.size() != 1)
        return {};
    const QChar c = t.at(0);
    // Control codes count only with Ctrl held, as Ctrl+C gives 3. A plain Tab (9) and the 127 of
    // the Delete key are dropped.
    if (c.unicode() == 127 || (c.unicode() < 32 && !(k.modifiers() & Qt::ControlModifier)))
        return {};
    return c;
}

int qtKeyOf(QChar c)
{
    switch (c.unicode()) {
    case 13: return Qt::Key_Return;
    case 8: return Qt::Key_Backspace;
    case 27: return Qt::Key_Escape;
    default: break;
    }
    // Qt's key codes for Latin-1 letters are those of the capitals: 'a' becomes 65, Qt::Key_A.
    // Characters from 0x100 up get Key_unknown and travel in the event's text alone.
    const QChar u = c.toUpper();
    return u.unicode() < 0x100 ? int(u.unicode()) : int(Qt::Key_unknown);
}

} // namespace

TControlLink* TControlLink::For(QObject* control)
{
    if (!control)
        return nullptr;
    // Only direct children are searched; a deeper search could return the link of a control nested
    // inside this one.
    if (auto* l = control->findChild<TControlLink*>(QString(), Qt::FindDirectChildrenOnly))
        return l;
    return new TControlLink(control);
}

TControlLink::TControlLink(QObject* control) : QObject(control), control_(control)
{
    clickByButton_ = isButtonLike(control);
    if (auto* a = qobject_cast<QAction*>(control))
        connect(a, &QAction::triggered, this, [this] { Fire(OnClick); });
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        // a check box's click is its change of state, by the user or by code
        connect(b, &QAbstractButton::clicked, this, [this, b] {
            // A checkable button is left to toggled below, or one user click would run OnClick
            // twice.
            if (!b->isCheckable())
                Fire(OnClick);
        });
        connect(b, &QAbstractButton::toggled, this, [this, b](bool on) {
            // Picking radio button B over A toggles A off and B on; only the one turned on fires,
            // so the choice gives a single click.
            if (b->isCheckable() && (on || !qobject_cast<QRadioButton*>(b)))
                Fire(OnClick);
        });
    }
    // The lambda reads OnChange when the signal arrives, so a handler assigned after the link was
    // made still runs.
    auto change = [this] { Fire(OnChange); };
    if (auto* e = qobject_cast<QLineEdit*>(control))
        connect(e, &QLineEdit::textChanged, this, change);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(control))
        connect(p, &QPlainTextEdit::textChanged, this, change);
    else if (auto* t = qobject_cast<QTextEdit*>(control))
        connect(t, &QTextEdit::textChanged, this, change);
    else if (auto* c = qobject_cast<QComboBox*>(control)) {
        connect(c, &QComboBox::activated, this, change); // the user's choice, not the code's
        // textEdited reports typing only, not text set by code, in keeping with activated above.
        if (c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::textEdited, this, change);
    } else if (auto* s = qobject_cast<QSpinBox*>(control))
        connect(s, &QSpinBox::textChanged, this, change);
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(control))
        connect(d, &QDoubleSpinBox::textChanged, this, change);
    else if (auto* dt = qobject_cast<QDateTimeEdit*>(control))
        connect(dt, &QDateTimeEdit::dateTimeChanged, this, change);
    else if (auto* sl = qobject_cast<QAbstractSlider*>(control))
        connect(sl, &QAbstractSlider::valueChanged, this, change);
    else if (auto* tw = qobject_cast<QTabWidget*>(control))
        connect(tw, &QTabWidget::currentChanged, this, change);
    control->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        area->viewport()->installEventFilter(this); // where its mouse events go
}

TScriptFont* TControlLink::Font()
{
    // A menu action is no QWidget, so its font stays nullptr.
    if (!font_)
        if (auto* w = qobject_cast<QWidget*>(control_.data()))
            font_ = new TScriptFont(w, this);
    return font_;
}

TWidgetStrings* TControlLink::Strings()
{
    if (!strings_)
        if (auto* w = qobject_cast<QWidget*>(control_.data()); w && TWidgetStrings::Holds(w))
            strings_ = std::make_unique<TWidgetStrings>(w, this);
    return strings_.get();
}

bool TControlLink::InEvent(QObject* control)
{
    if (!control)
        return false;
    if (auto* l = control->findChild<TControlLink*>(QString(), Qt::FindDirectChildrenOnly); l && l->running_)
        return true;
    // This search goes down through all levels, so a panel counts as busy while a button inside it
    // runs its OnClick.
    const auto inside = control->findChildren<TControlLink*>();
    return std::any_of(inside.begin(), inside.end(), [](const TControlLink* l) { return l->running_ > 0; });
}

// Errors are shown, never thrown into Qt's event handling.
template <class F>
void TControlLink::Run(F&& call)
{
    // The routine may delete the control and this link with it; the count is touched afterwards
    // only if the link still exists. It is a count, not a flag, because an OnClick may set off an
    // OnChange on the same control.
    QPointer<TControlLink> self(this);
    ++running_;
    MostraErros(std::forward<F>(call));
    if (self)
        --running_;
}

void TControlLink::Fire(const TNotifyEvent& handler)
{
    if (!handler)
        return;
    const TNotifyEvent h = handler; // the routine may hook another one in its place
    QObject* sender = control_.data();
    Run([&] { h(sender); });
}

// Runs OnKeyDown, then OnKeyPress unless the first set Key to 0. Returning true keeps the key from
// the control.
bool TControlLink::KeyDown(QObject* watched, QKeyEvent* k)
{
    QPointer<TControlLink> self(this);
    QObject* sender = control_.data();
    if (OnKeyDown) {
        int key = VirtualKeyOf(k->key(), k->modifiers());
        if (key) {
            const TKeyEvent h = OnKeyDown;
            Run([&] { h(sender, key, ShiftStateOf(k->modifiers())); });
            if (!self || key == 0)
                return true; // swallowed (or the control went with the routine)
        }
    }
    if (OnKeyPress) {
        QChar c = typedChar(*k);
        if (!c.isNull()) {
            // The routine gets c by reference; this copy tells afterwards whether it was replaced.
            const QChar typed = c;
            const TKeyPressEvent h = OnKeyPress;
            Run([&] { h(sender, c); });
            if (!self || c.isNull())
                return true;
            if (c != typed) {
                // the control gets the character the routine put in its place
                QKeyEvent other(QEvent::KeyPress, qtKeyOf(c), k->modifiers(), QString(c), k->isAutoRepeat(),
                                ushort(k->count()));
                // The replacement passes through eventFilter again; the flag lets it by, or
                // OnKeyPress would run on its own output. With ',' turned into '.', the control
                // receives only the '.'.
                replaying_ = true;
                QCoreApplication::sendEvent(watched, &other);
                if (self)
                    replaying_ = false;
                return true;
            }
        }
    }
    return false;
}

bool TControlLink::KeyUp(QKeyEvent* k)
{
    if (!OnKeyUp)
        return false;
    int key = VirtualKeyOf(k->key(), k->modifiers());
    if (!key)
        return false;
    QPointer<TControlLink> self(this);
    const TKeyEvent h = OnKeyUp;
    QObject* sender = control_.data();
    Run([&] { h(sender, key, ShiftStateOf(k->modifiers())); });
    return !self || key == 0;
}

bool TControlLink::eventFilter(QObject* watched, QEvent* event)
{
    QPointer<TControlLink> self(this);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (replaying_)
            return false;
        return KeyDown(watched, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease: return KeyUp(static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // moves between controls, not the window's activation or a popup's
        const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
        // A scroll area's viewport is watched too, so the test on control_ keeps its focus events
        // from counting.
        if (watched == control_ && r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
            Fire(event->type() == QEvent::FocusIn ? OnEnter : OnExit);
        break;
    }
    case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press, so pressed_ stays false and the
        // second release fires no further OnClick.
        pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        const bool click = pressed_ && m->button() == Qt::LeftButton && w && w->rect().contains(m->position().toPoint());
        // Cleared before Fire, since the routine may free this link and its members with it.
        pressed_ = false;
        if (click && !clickByButton_)
            Fire(OnClick);
        break;
    }
    case QEvent::MouseButtonDblClick: Fire(OnDblClick); break;
    default: break;
    }
    return !self; // the routine freed the control: nothing may touch it further
}

} // namespace zeq::scripting
