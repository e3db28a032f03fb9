// Our widgets under their VCL names: the members every control shares, and each unit's own.
#include "Framework/scripting/VclProperties.h"

#include "Framework/scripting/ControlLink.h"
#include "Framework/scripting/PlatformLibraries.h"
#include "Framework/scripting/ScriptLibraries.h"

#include "platform/dataset/DataSource.h"
#include "platform/rtl/Component.h"
#include "platform/script/Handle.h"
#include "platform/ui/Colors.h"
#include "platform/ui/binding/DBChoice.h"
#include "platform/ui/binding/DBEdit.h"
#include "platform/ui/binding/DBImage.h"
#include "platform/ui/binding/DBText.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

namespace zeq::scripting {

using namespace zeq::script;

// ---------------------------------------------------------------- per engine

TWidgetClasses& TWidgetClasses::Of(TScriptEngine& engine)
{
    // The registry lives as a direct child of the engine, so each engine has its own factories and
    // orphans. The first call creates it and later calls find it by type.
    if (auto* c = engine.findChild<TWidgetClasses*>(QString(), Qt::FindDirectChildrenOnly))
        return *c;
    return *new TWidgetClasses(&engine);
}

// Deletes the controls scripts built without an owner, if they still have no parent. One deleted
// elsewhere has a null QPointer, and one that has gained a parent belongs to that parent, so
// neither is deleted twice.
TWidgetClasses::~TWidgetClasses()
{
    for (const QPointer<QWidget>& w : orphans_)
        if (w && !w->parentWidget())
            delete w.data();
}

// Names are kept in lower case because Pascal names ignore case; Factory lowers its key the same
// way. A second factory for a name replaces the first.
void TWidgetClasses::SetFactory(const QString& className, TWidgetFactory factory)
{
    factories_[className.toLower()] = std::move(factory);
}

// Looks up the exact class and does not climb to its parent, so a class that scripts may create
// needs its own entry. The result is null when there is none.
const TWidgetFactory* TWidgetClasses::Factory(const QString& className) const
{
    auto it = factories_.find(className.toLower());
    return it == factories_.end() ? nullptr : &it->second;
}

// An empty make still defines the class, with its members, but leaves it without a factory, and
// Create then refuses it.
TClassDesc& DefineWidgetClass(TScriptEngine& engine, const QMetaObject& meta, const QString& name, TWidgetFactory make)
{
    TClassDesc& c = engine.DefineClass(meta, name);
    if (make)
        TWidgetClasses::Of(engine).SetFactory(c.Name(), std::move(make));
    return c;
}

// For a further VCL name on a Qt class that already has one: it has no meta object of its own and
// takes its members from parentName. TBitBtn and TButton both build a QPushButton this way.
TClassDesc& DefineWidgetName(TScriptEngine& engine, const QString& name, const QString& parentName, TWidgetFactory make)
{
    TClassDesc& c = engine.DefineClass(name, parentName);
    if (make)
        TWidgetClasses::Of(engine).SetFactory(name, std::move(make));
    return c;
}

namespace {

using K = TScriptValueKind;

// Set on a control a script built with an owner: hidden on its owner until it gets a parent.
constexpr const char* kAwaitsParent = "zeqAwaitsParent";

// Throws when there is no current object or it is not a W, so the bindings can use the result
// without a check.
template <class W>
W* self(const TCallContext& c)
{
    auto* w = qobject_cast<W*>(c.CurrentObject());
    if (!w)
        throw EScriptError(QStringLiteral("Acesso a um objeto nulo"));
    return w;
}

// Our layer's classes declare some of these names as Qt properties of their own (the
// data-aware editors' Color, Hint, ReadOnly...): those are the control's and win.
int ownProperty(const QObject* o, const char* name)
{
    // Looks in the object's actual class, not the one the binding was defined on, and gives -1
    // when there is nothing. Qt compares case too, so QWidget's own "visible" is not taken for
    // "Visible".
    return o->metaObject()->indexOfProperty(name);
}

// Both failures become script errors: a property without a write function, and a value Qt cannot
// convert to the property's type.
void writeOwn(QObject* o, const QMetaProperty& p, const TScriptValue& v)
{
    if (!p.isWritable())
        throw EScriptError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(QLatin1String(p.name())));
    if (!p.write(o, v.toQVariant()))
        throw EScriptError(QStringLiteral("Could not assign property '%1'").arg(QLatin1String(p.name())));
}

// The choice between the Qt property and get is made at each call, because one binding on a base
// class serves objects of many subclasses.
template <class W, class G>
TBinding getter(const char* name, G get)
{
    return [name, get](TCallContext& c) {
        QObject* o = c.CurrentObject();
        if (const int i = ownProperty(o, name); i >= 0) {
            c.ReturnOutputArg(TScriptValue::fromQVariant(o->metaObject()->property(i).read(o)));
            return;
        }
        c.ReturnOutputArg(get(*self<W>(c)));
    };
}

// The setter makes the same check as the getter, so a value is written to the place it is read
// from. The Qt property gets the script value as a QVariant, while set does its own conversion.
template <class W, class G, class S>
void prop(TClassDesc& cls, const char* name, K kind, G get, S set)
{
    cls.DefineProp(QString::fromLatin1(name), kind, getter<W>(name, get), [name, set](TCallContext& c) {
        QObject* o = c.CurrentObject();
        if (const int i = ownProperty(o, name); i >= 0) {
            writeOwn(o, o->metaObject()->property(i), c.InputArg(0));
            return;
        }
        set(*self<W>(c), c.InputArg(0));
    });
}

// Binds no setter, so the member stays read-only for scripts even where the object's own Qt
// property could be written.
template <class W, class G>
void readOnly(TClassDesc& cls, const char* name, K kind, G get)
{
    cls.DefineProp(QString::fromLatin1(name), kind, getter<W>(name, get));
}

// f receives the checked object and the call, and sets a result itself if the method has one.
template <class W, class F>
void method(TClassDesc& cls, const char* name, int argc, F f)
{
    cls.DefineMethod(QString::fromLatin1(name), argc, TResultKind::Any, nullptr,
                     [f](TCallContext& c) { f(*self<W>(c), c); });
}

// The member pointer picks the handler's slot in the control's TControlLink, so one function
// serves every event type. The handler travels as std::any and must hold exactly Fn, or any_cast
// throws. The object arrives as void* and must have been a QObject*, as the cast back adjusts
// nothing.
template <class Fn>
void event(TClassDesc& cls, const char* name, const char* type, Fn TControlLink::*member)
{
    cls.AddEvent(TEventDesc{
        QString::fromLatin1(name), QString::fromLatin1(type),
        [member](void* o) { return std::any(TControlLink::For(static_cast<QObject*>(o))->*member); },
        [member](void* o, const std::any& h) {
            TControlLink::For(static_cast<QObject*>(o))->*member = std::any_cast<Fn>(h);
        }});
}

// Script integers have 64 bits and Qt's geometry has int. 2147483648 throws here instead of
// wrapping round to -2147483648.
int toInt(const TScriptValue& v)
{
    const qint64 i = v.toInt();
    if (i < INT_MIN || i > INT_MAX)
        throw EConvertError(QStringLiteral("%1 is out of the integer range").arg(i));
    return int(i);
}

// ---- texts: a control's caption and its text

QString fromLineBreaks(const QString& s)
{
    // The pair is replaced before the lone \r; the other way round, each \r\n would turn into two
    // breaks. "a\r\nb\rc" becomes "a\nb\nc".
    return QString(s).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

QString toLineBreaks(const QString& s)
{
    // Expects breaks of \n alone, as Qt's toPlainText gives them; a \r\n already in the text would
    // gain a second \r.
    return QString(s).replace(u'\n', QLatin1String("\r\n"));
}

// Labels, buttons and group boxes keep their caption in different Qt properties, so the type
// decides. setCaption must test the same types, or a caption would not read back.
QString captionOf(const QWidget& w)
{
    if (auto* l = qobject_cast<const QLabel*>(&w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(&w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(&w))
        return g->title();
    return w.windowTitle(); // a form's title; kept on any other control
}

void setCaption(QWidget& w, const QString& s)
{
    if (auto* l = qobject_cast<QLabel*>(&w))
        l->setText(s);
    else if (auto* b = qobject_cast<QAbstractButton*>(&w))
        b->setText(s);
    else if (auto* g = qobject_cast<QGroupBox*>(&w))
        g->setTitle(s);
    else
        w.setWindowTitle(s);
}

// Multi-line editors give their text with \r\n, as scripts expect from the VCL. A control with no
// text of its own falls back to its caption, so Text on a label or a button is its Caption.
QString textOf(const QWidget& w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(&w))
        return e->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(&w))
        return toLineBreaks(p->toPlainText());
    if (auto* t = qobject_cast<const QTextEdit*>(&w))
        return toLineBreaks(t->toPlainText());
    if (auto* c = qobject_cast<const QComboBox*>(&w))
        return c->currentText();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(&w))
        return s->text();
    return captionOf(w);
}

// Line breaks are turned back to Qt's \n before they reach a multi-line editor. Spin boxes take
// the text as a number, so a text that is none fails in the conversion or gives what that
// conversion gives.
void setText(QWidget& w, const QString& s)
{
    if (auto* e = qobject_cast<QLineEdit*>(&w))
        e->setText(s);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(&w))
        p->setPlainText(fromLineBreaks(s));
    else if (auto* t = qobject_cast<QTextEdit*>(&w))
        t->setPlainText(fromLineBreaks(s));
    else if (auto* c = qobject_cast<QComboBox*>(&w)) {
        // A fixed list can show only its own items, so the text is looked up. findText gives -1
        // when it is absent, which clears the selection.
        if (c->isEditable())
            c->setEditText(s);
        else
            c->setCurrentIndex(c->findText(s));
    } else if (auto* i = qobject_cast<QSpinBox*>(&w))
        i->setValue(TScriptValue(s).toInt());
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(&w))
        d->setValue(TScriptValue(s).toDouble());
    else
        setCaption(w, s);
}

// ---- visibility and parents

bool visibleFlag(const QWidget& w)
{
    // A waiting control is hidden by defineCreate, not by the script, so it reads as visible, and
    // setParentOf then shows it.
    if (w.property(kAwaitsParent).toBool())
        return true;
    // A window has no parent to appear with, so its own hidden state is the whole answer.
    if (w.isWindow())
        return !w.isHidden();
    // a child not hidden on purpose shows with its parent
    return !w.isHidden() || !w.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void setVisibleFlag(QWidget& w, bool visible)
{
    // The mark goes first, so that visibleFlag reports the script's choice from here on. With
    // Visible := False before Parent, setParentOf finds False and leaves the control hidden.
    w.setProperty(kAwaitsParent, QVariant());
    w.setVisible(visible);
}

QWidget* parentOf(const QWidget& w)
{
    // Until a parent is set, Qt's parent is just the owner, so scripts read nil.
    return w.property(kAwaitsParent).toBool() ? nullptr : w.parentWidget();
}

// Nil only hides the control: its Qt parent stays and still owns it. A value that is not a widget
// throws before anything changes.
void setParentOf(QWidget& w, const TScriptValue& v)
{
    QObject* o = v.toObject();
    if (!o) {
        w.hide();
        return;
    }
    auto* p = qobject_cast<QWidget*>(o);
    if (!p)
        throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
    // Refuses the control itself and anything inside it, since either would make a loop in the
    // widget tree.
    if (p == &w || w.isAncestorOf(p))
        throw EScriptError(QStringLiteral("A control cannot have itself as parent"));
    // Both are read before the changes below: clearing the mark alters what visibleFlag answers,
    // and Qt's setParent hides the widget and moves it to 0, 0.
    const bool show = visibleFlag(w);
    const QPoint at = w.pos();
    w.setProperty(kAwaitsParent, QVariant());
    // When the owner is also the chosen parent, the control is already in place, and clearing the
    // mark is enough.
    if (p != w.parentWidget()) {
        w.setParent(p);
        w.move(at);
    }
    // A widget stays hidden after setParent until it is shown, so the state read above is restored
    // here.
    if (show)
        w.show();
}

// ---- tab order among the controls of one parent

// Those that take the focus: Qt orders only them, as the VCL only its windowed controls.
QList<QWidget*> tabSiblings(QWidget* parent)
{
    // Direct children only. Windows are left out, as they have a focus chain of their own.
    QList<QWidget*> children;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->focusPolicy() != Qt::NoFocus)
            children.append(w);
    // The focus chain is a ring through the whole window, so the walk starts at the parent and
    // stops when it comes back. The test against children drops nested controls and those outside
    // this parent.
    QList<QWidget*> ordered;
    for (QWidget* it = parent->nextInFocusChain(); it && it != parent; it = it->nextInFocusChain())
        if (children.contains(it) && !ordered.contains(it))
            ordered.append(it);
    // Children the walk did not meet go last, in creation or stacking order, so that each one has
    // a position.
    for (QWidget* w : children)
        if (!ordered.contains(w))
            ordered.append(w);
    return ordered;
}

// Positions count from 0 among the controls that take the focus, so a label between two edits does
// not use up a number.
int tabOrderOf(QWidget& w)
{
    QWidget* p = w.parentWidget();
    return p ? int(tabSiblings(p).indexOf(&w)) : 0; // -1 for a control that takes no focus
}

void setTabOrderOf(QWidget& w, int index)
{
    QWidget* p = w.parentWidget();
    if (!p || w.focusPolicy() == Qt::NoFocus)
        return;
    // The control is taken out before the index is clamped, so the index is its final place. With
    // A, B, C, moving A to 2 leaves B, C and then gives B, C, A; 9 is clamped to 2 and does the
    // same.
    QList<QWidget*> order = tabSiblings(p);
    order.removeAll(&w);
    order.insert(std::clamp<qsizetype>(index, 0, order.size()), &w);
    // Qt links one pair at a time, so going through the neighbours from first to last rebuilds the
    // whole order.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// ---- Tag: the component's, a data-aware editor's, or kept on the control

qint64 tagOf(QWidget& w)
{
    // TComponent is no base of QWidget, so only a dynamic_cast finds it on a widget that has both.
    // Other widgets keep the tag in a dynamic property, which reads as 0 until it is set.
    if (auto* c = dynamic_cast<TComponent*>(&w))
        return qint64(c->Tag());
    return w.property("zeqTag").toLongLong();
}

// Must choose the same place as tagOf, or the value written would not be the one read.
void setTagOf(QWidget& w, qint64 tag)
{
    if (auto* c = dynamic_cast<TComponent*>(&w))
        c->SetTag(qintptr(tag));
    else
        w.setProperty("zeqTag", tag);
}

// ---- lines and items

TWidgetStrings* stringsOf(QWidget& w)
{
    // The list comes from the control's link; a control for which the link has none throws, so
    // callers never get null.
    TWidgetStrings* s = TControlLink::For(&w)->Strings();
    if (!s)
        throw EScriptError(QStringLiteral("This control has no lines or items"));
    return s;
}

template <class W>
void stringsProp(TClassDesc& cls, const char* name)
{
    // Reading hands out the link's own list for the control, not a copy. Assigning copies the
    // texts and keeps that list object, so handles a script already holds stay with the control.
    prop<W>(cls, name, K::Object, [](W& w) { return makeHandle<TStrings>(stringsOf(w)); },
            [](W& w, const TScriptValue& v) {
                TStrings* source = handleCast<TStrings>(v);
                if (!source)
                    throw EScriptError(QStringLiteral("A list of texts is needed"));
                TWidgetStrings* target = stringsOf(w);
                // Assigning a control's list to itself is left alone. The texts are held in a
                // QStringList of their own, so filling the target cannot disturb them halfway.
                if (source != target)
                    target->Assign(QStringList(source->List()));
            });
}

void defineFont(TScriptEngine& e)
{
    // Style is bound by hand because scripts see a set, while the font keeps it as bits.
    TClassDesc& f = e.DefineClass(TScriptFont::staticMetaObject);
    f.DefineProp(
        QStringLiteral("Style"), K::Array,
        [](TCallContext& c) {
            const int bits = self<TScriptFont>(c)->StyleBits();
            std::vector<TScriptValue> items;
            // The four styles are bits 0 to 3, and the script gets the numbers of those set: 5
            // becomes [0, 2], and writing [0, 2] makes 5 again.
            for (int i = 0; i < 4; ++i)
                if (bits & (1 << i))
                    items.emplace_back(qint64(i));
            c.ReturnOutputArg(TScriptValue::array(std::move(items)));
        },
        [](TCallContext& c) { self<TScriptFont>(c)->SetStyleBits(conv::toSet(c.InputArg(0))); });
    // An argument that is no font leaves this one unchanged; assigning to a control's Font
    // property throws instead.
    method<TScriptFont>(f, "Assign", 1, [](TScriptFont& font, TCallContext& c) {
        if (auto* other = qobject_cast<TScriptFont*>(c.InputArg(0).toObject()))
            font.Assign(*other);
    });
}

// One constructor on TWinControl serves the classes beneath it: the class named in the call picks
// the factory. The new control goes to its owner or, without one, to the registry, so something
// always holds it.
void defineCreate(TClassDesc& cls)
{
    cls.DefineMethod(
        QStringLiteral("Create"), 1, TResultKind::Class, nullptr,
        [](TCallContext& c) {
            const TClassDesc* named = c.CurrentClass();
            TWidgetClasses& classes = TWidgetClasses::Of(c.Engine());
            // The factory is looked up before the widget is built, so a class that has none, such
            // as TForm or TButtonControl, fails with nothing to free.
            const TWidgetFactory* make = named ? classes.Factory(named->Name()) : nullptr;
            if (!make)
                throw EScriptError(QStringLiteral("Class '%1' cannot be created by scripts")
                                       .arg(named ? named->Name() : QString()));
            // The owner may be left out. Nil, a native object or an object that is no widget
            // counts as no owner.
            const TScriptValue owner = c.InputArgCount() ? c.InputArg(0) : TScriptValue();
            auto* ownerWidget = owner.isNative() ? nullptr : qobject_cast<QWidget*>(owner.toObject());
            QWidget* w = (*make)();
            if (ownerWidget) {
                // the owner holds it, unseen, until a parent takes it in
                w->setParent(ownerWidget);
                // Hidden on purpose, so that it does not appear when the owner is shown; the mark
                // below tells this from a Hide by the script.
                w->hide();
                w->setProperty(kAwaitsParent, true);
            } else {
                // With no Qt parent nothing would delete it, so the registry remembers it and
                // frees it with the engine if it never gets one.
                classes.Adopt(w);
            }
            c.ReturnOutputArg(TScriptValue::object(w));
        },
        true, 1, QStringLiteral("AOwner: TComponent"));
}

void defineWinControl(TScriptEngine& e)
{
    // TControl has no Qt class behind it and is defined by name only. It must exist before
    // TWinControl is placed beneath it, so that scripts find the VCL's chain TComponent, TControl,
    // TWinControl.
    e.DefineClass(QStringLiteral("TControl"), QStringLiteral("TComponent"));
    TClassDesc& c = e.DefineClass(QWidget::staticMetaObject, QStringLiteral("TWinControl"));
    c.SetParent(e.FindClass(QStringLiteral("TControl")));
    using W = QWidget;
    prop<W>(c, "Left", K::Integer, [](W& w) { return TScriptValue(w.x()); },
            [](W& w, const TScriptValue& v) { w.move(toInt(v), w.y()); });
    prop<W>(c, "Top", K::Integer, [](W& w) { return TScriptValue(w.y()); },
            [](W& w, const TScriptValue& v) { w.move(w.x(), toInt(v)); });
    // A negative size counts as 0, here and in Height and SetBounds; the other dimension is passed
    // on unchanged.
    prop<W>(c, "Width", K::Integer, [](W& w) { return TScriptValue(w.width()); },
            [](W& w, const TScriptValue& v) { w.resize(std::max(0, toInt(v)), w.height()); });
    prop<W>(c, "Height", K::Integer, [](W& w) { return TScriptValue(w.height()); },
            [](W& w, const TScriptValue& v) { w.resize(w.width(), std::max(0, toInt(v))); });
    // contentsRect leaves out the margins: a control 100 wide with margins of 1 on each side gives
    // 98.
    readOnly<W>(c, "ClientWidth", K::Integer, [](W& w) { return TScriptValue(w.contentsRect().width()); });
    readOnly<W>(c, "ClientHeight", K::Integer, [](W& w) { return TScriptValue(w.contentsRect().height()); });
    prop<W>(c, "Caption", K::String, [](W& w) { return TScriptValue(captionOf(w)); },
            [](W& w, const TScriptValue& v) { setCaption(w, v.toString()); });
    prop<W>(c, "Text", K::String, [](W& w) { return TScriptValue(textOf(w)); },
            [](W& w, const TScriptValue& v) { setText(w, v.toString()); });
    prop<W>(c, "Visible", K::Boolean, [](W& w) { return TScriptValue(visibleFlag(w)); },
            [](W& w, const TScriptValue& v) { setVisibleFlag(w, v.toBool()); });
    // the control's own flag, as a disabled parent leaves it
    prop<W>(c, "Enabled", K::Boolean, [](W& w) { return TScriptValue(!w.testAttribute(Qt::WA_ForceDisabled)); },
            [](W& w, const TScriptValue& v) { w.setEnabled(v.toBool()); });
    // Reads and writes the colour role this widget uses for its background, which differs between
    // kinds of widget. Without autoFillBackground, a plain child would go on showing its parent
    // through it.
    prop<W>(c, "Color", K::Integer,
            [](W& w) { return TScriptValue(qint64(QColorToColor(w.palette().color(w.backgroundRole())))); },
            [](W& w, const TScriptValue& v) {
                QPalette p = w.palette();
                p.setColor(w.backgroundRole(), ColorToQColor(TColor(v.toInt())));
                w.setPalette(p);
                w.setAutoFillBackground(true);
            });
    // The font object belongs to the control's link, so assigning copies the values into it. Two
    // controls therefore never share one font, and a later change to the source does not follow.
    prop<W>(c, "Font", K::Object, [](W& w) { return TScriptValue::object(TControlLink::For(&w)->Font()); },
            [](W& w, const TScriptValue& v) {
                auto* other = qobject_cast<TScriptFont*>(v.toObject());
                if (!other)
                    throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
                TControlLink::For(&w)->Font()->Assign(*other);
            });
    prop<W>(c, "Hint", K::String, [](W& w) { return TScriptValue(w.toolTip()); },
            [](W& w, const TScriptValue& v) { w.setToolTip(v.toString()); });
    prop<W>(c, "TabOrder", K::Integer, [](W& w) { return TScriptValue(tabOrderOf(w)); },
            [](W& w, const TScriptValue& v) { setTabOrderOf(w, toInt(v)); });
    // Only the Tab bit changes, so focus by click is kept: StrongFocus, 11, becomes 10 and goes
    // back to 11. A control with TabFocus alone drops to NoFocus and so leaves the TabOrder count
    // as well.
    prop<W>(c, "TabStop", K::Boolean, [](W& w) { return TScriptValue(bool(w.focusPolicy() & Qt::TabFocus)); },
            [](W& w, const TScriptValue& v) {
                const int p = w.focusPolicy();
                w.setFocusPolicy(Qt::FocusPolicy(v.toBool() ? p | Qt::TabFocus : p & ~Qt::TabFocus));
            });
    prop<W>(c, "Parent", K::Object, [](W& w) { return TScriptValue::object(parentOf(w)); },
            [](W& w, const TScriptValue& v) { setParentOf(w, v); });
    prop<W>(c, "Tag", K::Integer, [](W& w) { return TScriptValue(tagOf(w)); },
            [](W& w, const TScriptValue& v) { setTagOf(w, v.toInt()); });

    method<W>(c, "SetFocus", 0, [](W& w, TCallContext&) { w.setFocus(Qt::OtherFocusReason); });
    // Show and Hide go through setVisibleFlag, like the property, so that they also clear the
    // waiting mark.
    method<W>(c, "Show", 0, [](W& w, TCallContext&) { setVisibleFlag(w, true); });
    method<W>(c, "Hide", 0, [](W& w, TCallContext&) { setVisibleFlag(w, false); });
    method<W>(c, "Close", 0, [](W& w, TCallContext&) { w.close(); });
    method<W>(c, "BringToFront", 0, [](W& w, TCallContext&) { w.raise(); });
    method<W>(c, "SendToBack", 0, [](W& w, TCallContext&) { w.lower(); });
    // The four names ask for the same thing: update() queues a repaint for the event loop and does
    // not paint before it returns.
    for (const char* name : {"Repaint", "Refresh", "Invalidate", "Update"})
        method<W>(c, name, 0, [](W& w, TCallContext&) { w.update(); });
    // isVisible needs the parents to be shown too, unlike the Visible property, so a control on a
    // hidden form cannot take the focus.
    method<W>(c, "CanFocus", 0, [](W& w, TCallContext& x) {
        x.ReturnOutputArg(w.isEnabled() && w.isVisible() && w.focusPolicy() != Qt::NoFocus);
    });
    method<W>(c, "Focused", 0, [](W& w, TCallContext& x) { x.ReturnOutputArg(w.hasFocus()); });
    method<W>(c, "SetBounds", 4, [](W& w, TCallContext& x) {
        w.setGeometry(toInt(x.InputArg(0)), toInt(x.InputArg(1)), std::max(0, toInt(x.InputArg(2))),
                      std::max(0, toInt(x.InputArg(3))));
    });
    // Defined on TWinControl, so the classes beneath it inherit this constructor and need only a
    // factory.
    defineCreate(c);

    // The events are declared for all controls at once; the handlers are kept in each control's
    // TControlLink.
    event(c, "OnClick", "TNotifyEvent", &TControlLink::OnClick);
    event(c, "OnDblClick", "TNotifyEvent", &TControlLink::OnDblClick);
    event(c, "OnEnter", "TNotifyEvent", &TControlLink::OnEnter);
    event(c, "OnExit", "TNotifyEvent", &TControlLink::OnExit);
    event(c, "OnChange", "TNotifyEvent", &TControlLink::OnChange);
    event(c, "OnKeyDown", "TKeyEvent", &TControlLink::OnKeyDown);
    event(c, "OnKeyUp", "TKeyEvent", &TControlLink::OnKeyUp);
    event(c, "OnKeyPress", "TKeyPressEvent", &TControlLink::OnKeyPress);
}

// Builds with no parent, as defineCreate decides afterwards who holds the widget.
template <class W>
W* make()
{
    return new W;
}

// Qt's editors have no common base with a read-only flag, so each class passes its own pair of
// functions. They cast without a check, so this must be used on the class they name. An editor
// that declares its own ReadOnly property uses that instead.
void readOnlyProp(TClassDesc& c, bool (*get)(QWidget&), void (*set)(QWidget&, bool))
{
    c.DefineProp(
        QStringLiteral("ReadOnly"), K::Boolean,
        getter<QWidget>("ReadOnly", [get](QWidget& w) { return TScriptValue(get(w)); }),
        [set](TCallContext& x) {
            QObject* o = x.CurrentObject();
            if (const int i = ownProperty(o, "ReadOnly"); i >= 0)
                writeOwn(o, o->metaObject()->property(i), x.InputArg(0));
            else
                set(*self<QWidget>(x), x.InputArg(0).toBool());
        });
}

// For Qt classes that count items from 0 and use -1 for no selection, so both values reach the
// script unchanged.
template <class W>
void itemIndex(TClassDesc& c, int (W::*get)() const, void (W::*set)(int))
{
    prop<W>(c, "ItemIndex", K::Integer, [get](W& w) { return TScriptValue((w.*get)()); },
            [set](W& w, const TScriptValue& v) { (w.*set)(toInt(v)); });
}

// Works for any widget with Qt's value, minimum and maximum. Max has to be set before a larger
// Position: with a maximum of 100, Position := 300 stops at 100 on a slider and is ignored by a
// progress bar.
template <class W>
void range(TClassDesc& c)
{
    prop<W>(c, "Position", K::Integer, [](W& w) { return TScriptValue(w.value()); },
            [](W& w, const TScriptValue& v) { w.setValue(toInt(v)); });
    prop<W>(c, "Min", K::Integer, [](W& w) { return TScriptValue(w.minimum()); },
            [](W& w, const TScriptValue& v) { w.setMinimum(toInt(v)); });
    prop<W>(c, "Max", K::Integer, [](W& w) { return TScriptValue(w.maximum()); },
            [](W& w, const TScriptValue& v) { w.setMaximum(toInt(v)); });
}

} // namespace

void DefineControlClasses(TScriptEngine& engine)
{
    defineWinControl(engine);
    defineFont(engine);
}

void DefineFormsClasses(TScriptEngine& engine)
{
    // every form of ours is a dialog; the base form declares its own class beneath this one
    DefineWidgetClass(engine, QDialog::staticMetaObject, QStringLiteral("TForm"));
    // Unlike TForm, this one has a factory, so scripts can create it.
    DefineWidgetClass(engine, QScrollArea::staticMetaObject, QStringLiteral("TScrollBox"), make<QScrollArea>);
}

void DefineStdCtrlsClasses(TScriptEngine& engine)
{
    TScriptEngine& e = engine;
    DefineWidgetClass(e, QLabel::staticMetaObject, QStringLiteral("TLabel"), make<QLabel>);
    TClassDesc& edit = DefineWidgetClass(e, QLineEdit::staticMetaObject, QStringLiteral("TEdit"), make<QLineEdit>);
    readOnlyProp(edit, [](QWidget& w) { return static_cast<QLineEdit&>(w).isReadOnly(); },
                 [](QWidget& w, bool v) { static_cast<QLineEdit&>(w).setReadOnly(v); });
    // 0 is no limit, as Qt's own largest length
    prop<QLineEdit>(edit, "MaxLength", K::Integer,
                    [](QLineEdit& w) { return TScriptValue(w.maxLength() >= 32767 ? 0 : w.maxLength()); },
                    [](QLineEdit& w, const TScriptValue& v) {
                        // Zero or less lifts the limit, stored as 32767, which the getter turns
                        // back into 0; 10 is stored and read as 10.
                        const int n = toInt(v);
                        w.setMaxLength(n <= 0 ? 32767 : n);
                    });
    TClassDesc& memo = DefineWidgetClass(e, QPlainTextEdit::staticMetaObject, QStringLiteral("TMemo"), make<QPlainTextEdit>);
    stringsProp<QPlainTextEdit>(memo, "Lines");
    readOnlyProp(memo, [](QWidget& w) { return static_cast<QPlainTextEdit&>(w).isReadOnly(); },
                 [](QWidget& w, bool v) { static_cast<QPlainTextEdit&>(w).setReadOnly(v); });
    // The common base of the button classes: it carries Checked and Click for them, and has no
    // factory because QAbstractButton is abstract.
    TClassDesc& button = DefineWidgetClass(e, QAbstractButton::staticMetaObject, QStringLiteral("TButtonControl"));
    prop<QAbstractButton>(button, "Checked", K::Boolean, [](QAbstractButton& b) { return TScriptValue(b.isChecked()); },
                          [](QAbstractButton& b, const TScriptValue& v) {
                              // Qt ignores setChecked on a button that is not checkable, so it is
                              // made checkable first. A plain button stays checkable from then on,
                              // even after Checked := False.
                              if (!b.isCheckable())
                                  b.setCheckable(true);
                              b.setChecked(v.toBool());
                          });
    method<QAbstractButton>(button, "Click", 0, [](QAbstractButton& b, TCallContext&) { b.click(); });
    DefineWidgetClass(e, QPushButton::staticMetaObject, QStringLiteral("TButton"), make<QPushButton>);
    DefineWidgetClass(e, QCheckBox::staticMetaObject, QStringLiteral("TCheckBox"), make<QCheckBox>);
    DefineWidgetClass(e, QRadioButton::staticMetaObject, QStringLiteral("TRadioButton"), make<QRadioButton>);
    TClassDesc& list = DefineWidgetClass(e, QListWidget::staticMetaObject, QStringLiteral("TListBox"), make<QListWidget>);
    stringsProp<QListWidget>(list, "Items");
    // setCurrentRow is overloaded; itemIndex's parameter type picks the form that takes the row
    // alone.
    itemIndex<QListWidget>(list, &QListWidget::currentRow, &QListWidget::setCurrentRow);
    TClassDesc& combo = DefineWidgetClass(e, QComboBox::staticMetaObject, QStringLiteral("TComboBox"), make<QComboBox>);
    stringsProp<QComboBox>(combo, "Items");
    itemIndex<QComboBox>(combo, &QComboBox::currentIndex, &QComboBox::setCurrentIndex);
    DefineWidgetClass(e, QGroupBox::staticMetaObject, QStringLiteral("TGroupBox"), make<QGroupBox>);
    // A QScrollBar built without arguments is vertical, so the factory names the direction.
    TClassDesc& bar = DefineWidgetClass(e, QScrollBar::staticMetaObject, QStringLiteral("TScrollBar"),
                                        [] { return new QScrollBar(Qt::Horizontal); });
    range<QScrollBar>(bar);
}

void DefineExtCtrlsClasses(TScriptEngine& engine)
{
    DefineWidgetClass(engine, QFrame::staticMetaObject, QStringLiteral("TPanel"), [] {
        auto* f = new QFrame;
        f->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        return f;
    });
    // Also a QFrame, but sunken and boxed. QFrame already has the name TPanel, so this one is
    // added by name beneath it.
    DefineWidgetName(engine, QStringLiteral("TBevel"), QStringLiteral("TPanel"), [] {
        auto* f = new QFrame;
        f->setFrameStyle(QFrame::Box | QFrame::Sunken);
        return f;
    });
}

void DefineComCtrlsClasses(TScriptEngine& engine)
{
    TScriptEngine& e = engine;
    TClassDesc& pages = DefineWidgetClass(e, QTabWidget::staticMetaObject, QStringLiteral("TPageControl"), make<QTabWidget>);
    // Pages count from 0, and the index is -1 while there are none.
    prop<QTabWidget>(pages, "ActivePageIndex", K::Integer, [](QTabWidget& t) { return TScriptValue(t.currentIndex()); },
                     [](QTabWidget& t, const TScriptValue& v) { t.setCurrentIndex(toInt(v)); });
    readOnly<QTabWidget>(pages, "PageCount", K::Integer, [](QTabWidget& t) { return TScriptValue(t.count()); });
    TClassDesc& rich = DefineWidgetClass(e, QTextEdit::staticMetaObject, QStringLiteral("TRichEdit"), make<QTextEdit>);
    stringsProp<QTextEdit>(rich, "Lines");
    readOnlyProp(rich, [](QWidget& w) { return static_cast<QTextEdit&>(w).isReadOnly(); },
                 [](QWidget& w, bool v) { static_cast<QTextEdit&>(w).setReadOnly(v); });
    TClassDesc& progress = DefineWidgetClass(e, QProgressBar::staticMetaObject, QStringLiteral("TProgressBar"),
                                             make<QProgressBar>);
    range<QProgressBar>(progress);
    // As with the scroll bar, Qt's default is vertical, so the direction is given here.
    TClassDesc& track = DefineWidgetClass(e, QSlider::staticMetaObject, QStringLiteral("TTrackBar"),
                                          [] { return new QSlider(Qt::Horizontal); });
    range<QSlider>(track);
    DefineWidgetClass(e, QDateTimeEdit::staticMetaObject, QStringLiteral("TDateTimePicker"), make<QDateTimeEdit>);
    DefineWidgetClass(e, QStatusBar::staticMetaObject, QStringLiteral("TStatusBar"), make<QStatusBar>);
}

void DefineButtonsClasses(TScriptEngine& engine)
{
    // It needs a factory of its own although it builds the same widget as TButton, since Factory
    // does not look at the parent class.
    DefineWidgetName(engine, QStringLiteral("TBitBtn"), QStringLiteral("TButton"), make<QPushButton>);
    DefineWidgetClass(engine, QToolButton::staticMetaObject, QStringLiteral("TSpeedButton"), make<QToolButton>);
}

void DefineMenusClasses(TScriptEngine& engine)
{
    // A QAction is no widget, so it goes beneath TComponent and inherits nothing from TWinControl.
    // That is why Caption, Enabled, Visible and Hint are declared again here; it has no factory
    // either.
    TClassDesc& item = engine.DefineClass(QAction::staticMetaObject, QStringLiteral("TMenuItem"));
    item.SetParent(engine.FindClass(QStringLiteral("TComponent")));
    using A = QAction;
    prop<A>(item, "Caption", K::String, [](A& a) { return TScriptValue(a.text()); },
            [](A& a, const TScriptValue& v) { a.setText(v.toString()); });
    prop<A>(item, "Enabled", K::Boolean, [](A& a) { return TScriptValue(a.isEnabled()); },
            [](A& a, const TScriptValue& v) { a.setEnabled(v.toBool()); });
    prop<A>(item, "Visible", K::Boolean, [](A& a) { return TScriptValue(a.isVisible()); },
            [](A& a, const TScriptValue& v) { a.setVisible(v.toBool()); });
    prop<A>(item, "Checked", K::Boolean, [](A& a) { return TScriptValue(a.isChecked()); },
            [](A& a, const TScriptValue& v) {
                // An action ignores setChecked until it is checkable, so this comes first.
                a.setCheckable(true);
                a.setChecked(v.toBool());
            });
    // An item's hint is the action's status tip, while a control's Hint is its tool tip.
    prop<A>(item, "Hint", K::String, [](A& a) { return TScriptValue(a.statusTip()); },
            [](A& a, const TScriptValue& v) { a.setStatusTip(v.toString()); });
    method<A>(item, "Click", 0, [](A& a, TCallContext&) { a.trigger(); });
    event(item, "OnClick", "TNotifyEvent", &TControlLink::OnClick);
    // Both menu classes are defined without a factory, so scripts can use menus that exist but
    // Create refuses to build them.
    DefineWidgetClass(engine, QMenu::staticMetaObject, QStringLiteral("TPopupMenu"));
    DefineWidgetClass(engine, QMenuBar::staticMetaObject, QStringLiteral("TMainMenu"));
}

void DefineMaskClasses(TScriptEngine& engine)
{
    // Builds the same QLineEdit as TEdit and takes its members, MaxLength and ReadOnly among them,
    // from there.
    DefineWidgetName(engine, QStringLiteral("TMaskEdit"), QStringLiteral("TEdit"), make<QLineEdit>);
}

namespace {

// TDBControl is a second base beside the widget, so it is reached by dynamic_cast from the
// QObject. No object, or one that is not data-aware, throws here.
TDBControl* dbControl(const TCallContext& c)
{
    auto* d = dynamic_cast<TDBControl*>(c.CurrentObject());
    if (!d)
        throw EScriptError(QStringLiteral("Acesso a um objeto nulo"));
    return d;
}

template <class T>
void dbControlClass(TScriptEngine& e, const char* name)
{
    // T needs its own meta object and a constructor without arguments, as make builds it with
    // neither parent nor data source.
    TClassDesc& c = DefineWidgetClass(e, T::staticMetaObject, QString::fromLatin1(name), make<T>);
    c.DefineProp(
        QStringLiteral("DataSource"), K::Object, [](TCallContext& x) { x.ReturnOutputArg(makeHandle(dbControl(x)->DataSource())); },
        [](TCallContext& x) { dbControl(x)->SetDataSource(handleCast<TDataSource>(x.InputArg(0))); });
    // There is no setter: a script chooses the data source, and the field is whatever the control
    // then reports, nil included.
    c.DefineProp(QStringLiteral("Field"), K::Object,
                 [](TCallContext& x) { x.ReturnOutputArg(makeHandle(dbControl(x)->Field())); });
}

} // namespace

void DefineDBCtrlsClasses(TScriptEngine& engine)
{
    // Each class is registered under its own Qt class, so the properties it declares itself, such
    // as ReadOnly or Color, are found first by getter and prop.
    dbControlClass<TDBEdit>(engine, "TDBEdit");
    dbControlClass<TDBMemo>(engine, "TDBMemo");
    dbControlClass<TDBRichEdit>(engine, "TDBRichEdit");
    dbControlClass<TDBCheckBox>(engine, "TDBCheckBox");
    dbControlClass<TDBComboBox>(engine, "TDBComboBox");
    dbControlClass<TDBLookupComboBox>(engine, "TDBLookupComboBox");
    dbControlClass<TDBSpinEdit>(engine, "TDBSpinEdit");
    dbControlClass<TDBImage>(engine, "TDBImage");
    dbControlClass<TDBDateEdit>(engine, "TDBDateEdit");
}

} // namespace zeq::scripting
