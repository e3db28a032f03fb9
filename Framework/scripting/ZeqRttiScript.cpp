// The reflection library for scripts: create components by class name, reach properties and methods by name.
#include "Framework/scripting/ZeqRttiScript.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/VclProperties.h"

#include "platform/rtl/FormatSettings.h"
#include "platform/script/Engine.h"
#include "platform/script/Members.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QWidget>
#include <deque>
#include <memory>
#include <unordered_map>

namespace zeq::scripting {

using zeq::script::TCallContext;
using zeq::script::EInvalidCast;
using zeq::script::EScriptError;
using zeq::script::TResultKind;
using zeq::script::TScriptValue;

namespace {

// One of the two factories is filled in and the other left empty: native for classes made by
// RegisterNativeComponentClass, which also have no meta, and factory for the rest. CriarComponente
// picks its branch by testing native.
struct TClassEntry
{
    QString name;
    const QMetaObject* meta;
    TComponentFactory factory;
    TNativeComponentFactory native;
};

// A static inside the function is built on first use, so classes can be registered at any point of
// start-up. Keys are class names in lower case, and each look-up has to lower its name the same
// way. There is no lock around the map.
std::unordered_map<QString, TClassEntry>& classRegistry()
{
    static std::unordered_map<QString, TClassEntry> registry;
    return registry;
}

// A component answers with its own Name, a plain object with its Qt object name.
QString componentName(QObject* o)
{
    if (auto* c = dynamic_cast<TComponent*>(o))
        return c->Name();
    return o->objectName();
}

// Scriptable properties only: SCRIPTABLE false hides secrets from reflection too.
int propertyIndex(const QMetaObject* meta, const QString& name)
{
    // Runs from the last property to the first, because a class's own properties come after its
    // ancestors': a redeclared one is met before the one it replaces. The search stops at the
    // first match even if it is not scriptable, so a subclass can hide an inherited property by
    // redeclaring it with SCRIPTABLE false.
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty p = meta->property(i);
        if (QLatin1String(p.name()).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return p.isScriptable() ? i : -1;
    }
    return -1;
}

bool isClassTyped(const QMetaProperty& p)
{
    return (p.metaType().flags() & QMetaType::PointerToQObject) != 0;
}

// An object for a class-typed parameter or property must be of that class.
void checkClass(QObject* o, const QMetaType& type)
{
    // Null passes, which lets a property or parameter be set to no object. A pointer type without
    // a meta-object refuses any real object, as its class cannot be checked.
    if (o && (!type.metaObject() || !o->metaObject()->inherits(type.metaObject())))
        throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
}

// A password-mode edit keeps its text from the property routines (writing stays allowed).
bool hidesText(QObject* o, const QMetaProperty& p)
{
    auto* edit = qobject_cast<QLineEdit*>(o);
    // Any echo mode other than Normal counts, including the one that shows no characters at all.
    if (!edit || edit->echoMode() == QLineEdit::Normal)
        return false;
    for (const char* name : {"text", "_Text", "displayText", "selectedText"})
        if (qstricmp(p.name(), name) == 0)
            return true;
    return false;
}

// Every Qt class is Q-prefixed and none of ours is: from the first Qt class up, a chain's
// methods (deleteLater, close, setParent...) are Qt's, not the framework's.
bool isQtClass(const QMetaObject* m)
{
    return m->className()[0] == 'Q';
}

// A widget on the root that is no component, by object name, nearest first; the widgets
// of another window (a dialog on the form) are not the root's.
QWidget* plainWidget(QObject* root, const QString& name)
{
    auto* top = qobject_cast<QWidget*>(root);
    if (!top)
        return nullptr;
    // The queue makes the walk go level by level, so a direct child wins over a deeper widget of
    // the same name. The root itself is not compared.
    std::deque<QWidget*> pending{top};
    while (!pending.empty()) {
        QWidget* w = pending.front();
        pending.pop_front();
        for (QObject* child : w->children()) {
            auto* cw = qobject_cast<QWidget*>(child);
            // A child that is a window is dropped along with all it holds, since it never enters
            // the queue.
            if (!cw || cw->isWindow())
                continue;
            // A component does not match here, because OwnComponent has already asked the owner
            // for it by name, but its children are still searched.
            if (!dynamic_cast<TComponent*>(cw) && cw->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return cw;
            pending.push_back(cw);
        }
    }
    return nullptr;
}

// What TComponent::SetName asks of a name, for widgets that carry it as their object name.
void checkPlainName(TComponent* owner, const QString& name)
{
    // Unnamed widgets are allowed, and any number of them may share one owner.
    if (name.isEmpty())
        return;
    if (!TComponent::IsValidIdent(name))
        throw EComponentError(QStringLiteral("Component name \"%1\" is not a valid identifier").arg(name));
    // OwnComponent sees components and plain widgets alike, so the name has to be free among both.
    // The check must run before the new widget gets its name: it may already be a child of the
    // owner and would then find itself.
    if (OwnComponent(dynamic_cast<QObject*>(owner), name))
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(name));
}

// Leaves out untouched when no key matches. Case and surrounding spaces do not count.
bool enumByName(const QMetaEnum& e, const QString& key, int& out)
{
    for (int i = 0; i < e.keyCount(); ++i)
        if (QLatin1String(e.key(i)).compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
            out = e.value(i);
            return true;
        }
    return false;
}

// "[a,b]" (brackets optional) to the flag mask; an element the set lacks raises.
int setFromText(const QMetaEnum& e, const QString& text)
{
    // With a = 1 and b = 4, "[a, b]" and "a,b" both give 5. "[]" and an empty text give 0, the
    // empty set.
    QString t = text.trimmed();
    if (t.startsWith(u'['))
        t = t.mid(1);
    if (t.endsWith(u']'))
        t.chop(1);
    int mask = 0;
    for (const QString& part : t.split(u',', Qt::SkipEmptyParts)) {
        int v = 0;
        if (!enumByName(e, part, v))
            throw EConvertError(QStringLiteral("Invalid property element: %1").arg(part.trimmed()));
        mask |= v;
    }
    return mask;
}

QString setToText(const QMetaEnum& e, int mask)
{
    QStringList names;
    // A key of value 0 is skipped because it would match every mask. A key of several bits is
    // listed when all of them are set: with a = 1, b = 2 and ab = 3, the mask 3 gives "[a,b,ab]".
    // Bits without a key do not show.
    for (int i = 0; i < e.keyCount(); ++i)
        if (e.value(i) != 0 && (mask & e.value(i)) == e.value(i))
            names << QLatin1String(e.key(i));
    return u'[' + names.join(u',') + u']';
}

// Converts the text to the property's kind; false when an enumeration name is unknown.
bool textToProperty(const QMetaProperty& p, const QString& text, QVariant& out)
{
    // Flags are tested before enumerations because Qt answers true to isEnumType for a flag
    // property as well, and "[a,b]" would then be looked up as a single key.
    if (p.isFlagType()) {
        out = QVariant(setFromText(p.enumerator(), text));
        return true;
    }
    if (p.isEnumType()) {
        int v = 0;
        if (!enumByName(p.enumerator(), text, v))
            return false;
        out = QVariant(v);
        return true;
    }
    switch (p.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool ok = false;
        // A text that is no whole number becomes 0 and is still written, so "abc" sets the
        // property to 0. textForMember, on the script member road, refuses such a text instead.
        const qlonglong v = text.trimmed().toLongLong(&ok);
        out = QVariant(ok ? v : 0).value<qlonglong>();
        out.convert(p.metaType());
        return true;
    }
    // Only the words true and false are taken. Anything else, "1" included, returns false and
    // leaves the property alone.
    case QMetaType::Bool: {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            out = QVariant(true);
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            out = QVariant(false);
        else
            return false;
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        double d = 0;
        // As with whole numbers, a text that cannot be read counts as 0.
        if (!TryStrToFloat(text, d))
            d = 0;
        out = QVariant(d);
        out.convert(p.metaType());
        return true;
    }
    case QMetaType::QString: out = QVariant(text); return true;
    case QMetaType::QChar: out = QVariant(text.isEmpty() ? QChar() : text.at(0)); return true;
    default: out = QVariant(text); return out.convert(p.metaType());
    }
}

// Tries the path as one property of o first and only then splits it at the first dot. For
// "Font.Size" it reads the object in Font and calls itself on that with "Size", one level for each
// dot. The root goes along unchanged, because object values are looked up from the form and not
// from the object reached.
bool setPath(QObject* o, QObject* root, const QString& path, const QString& value)
{
    const int index = propertyIndex(o->metaObject(), path);
    if (index >= 0) {
        const QMetaProperty p = o->metaObject()->property(index);
        if (isClassTyped(p)) {
            // The value is a component name or "Form.Component". One that is not found gives null,
            // which passes checkClass and so clears the property.
            QObject* target = FindComponentByPath(root, value);
            checkClass(target, p.metaType());
            // The variant has to carry the property's exact pointer type, not plain QObject*. It
            // is therefore built empty with that type, and the pointer is put into its storage.
            QVariant v(p.metaType(), nullptr);
            *static_cast<QObject**>(v.data()) = target;
            p.write(o, v);
            return false;
        }
        QVariant v;
        if (!textToProperty(p, value, v))
            return false; // an unknown enumeration name leaves the property as it is
        // An exception from the property's setter ends here and reaches the caller as false.
        try {
            return p.write(o, v);
        } catch (...) {
            return false;
        }
    }
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0)
        return false;
    const int first = propertyIndex(o->metaObject(), path.left(dot));
    if (first < 0)
        return false;
    const QMetaProperty p = o->metaObject()->property(first);
    // The path goes on only through a writable property that holds an object, even though the
    // outer property is merely read.
    if (!isClassTyped(p) || !p.isWritable())
        return false;
    QObject* inner = p.read(o).value<QObject*>();
    if (!inner)
        return false;
    return setPath(inner, root, path.mid(dot + 1), value);
}

QString valueText(const QMetaProperty& p, const QVariant& v)
{
    // An invalid value and a null object both read as "(empty)", the same text ValorPropriedade
    // gives for a missing component or property, so a caller cannot tell these cases apart.
    if (!v.isValid())
        return QStringLiteral("(empty)");
    if (p.isFlagType())
        return setToText(p.enumerator(), v.toInt());
    if (p.isEnumType()) {
        // valueToKey gives null for a value without a key, and the number itself is shown then.
        const char* key = p.enumerator().valueToKey(v.toInt());
        return key ? QString::fromLatin1(key) : QString::number(v.toInt());
    }
    if (isClassTyped(p)) {
        QObject* o = v.value<QObject*>();
        if (!o)
            return QStringLiteral("(empty)");
        return QStringLiteral("(%1 @ %2)").arg(QLatin1String(o->metaObject()->className()),
                                               QString::number(quintptr(o), 16).toUpper());
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(v.toDouble());
    default: return v.toString();
    }
}

// One method argument from its text item, by the parameter's type.
QVariant argumentFor(const QMetaMethod& m, int i, const QString& item, QObject* form)
{
    const QMetaType t = m.parameterMetaType(i);
    const QString typeName = QString::fromLatin1(m.parameterTypeName(i));
    // Matched by the parameter's declared type name and before the number branch, so that the text
    // is read as a date and not as a plain number. A method has to spell its parameter TDateTime
    // to get this.
    if (SameName(typeName, QStringLiteral("TDateTime"))) {
        TDateTime d = 0;
        if (!TryStrToDateTime(item, d))
            throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(item));
        QVariant v(d);
        v.convert(t);
        return v;
    }
    if (t.flags() & QMetaType::IsEnumeration) {
        const QMetaObject* scope = t.metaObject();
        // The declared name may carry its scope while indexOfEnumerator wants the bare one:
        // "TOwner::TKind" is cut to "TKind".
        QString enumName = typeName.section(QStringLiteral("::"), -1);
        const int ei = scope ? scope->indexOfEnumerator(enumName.toLatin1().constData()) : -1;
        int value = 0;
        if (ei < 0 || !enumByName(scope->enumerator(ei), item, value))
            throw EScriptError(QStringLiteral("invalid value for parameter %1").arg(i + 1));
        QVariant v(t, &value);
        return v;
    }
    if (t.flags() & QMetaType::PointerToQObject) {
        // The item is a component name on the calling form. An unknown name passes null to the
        // method, whereas one of the wrong class raises.
        QObject* o = OwnComponent(form, item);
        checkClass(o, t);
        QVariant v(t, nullptr);
        *static_cast<QObject**>(v.data()) = o;
        return v;
    }
    // The variant starts as the text, which is already right for a string parameter. Numbers are
    // parsed first so that a bad one raises with its own message, unlike textToProperty, which
    // would take it as 0.
    QVariant v(item);
    if (t.id() == QMetaType::Double || t.id() == QMetaType::Float) {
        double d = 0;
        if (!TryStrToFloat(item, d))
            throw EConvertError(QStringLiteral("'%1' não é um número válido").arg(item));
        v = QVariant(d);
    } else if (t.id() == QMetaType::Int || t.id() == QMetaType::LongLong || t.id() == QMetaType::UInt) {
        bool ok = false;
        const qlonglong n = item.trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido").arg(item));
        v = QVariant(n);
    } else if (t.id() == QMetaType::Bool) {
        v = QVariant(TScriptValue(item).toBool());
    }
    // The final conversion matters because invoke compares type names: a whole number is parsed as
    // qlonglong and has to become an int for an int parameter.
    if (!v.convert(t))
        throw EScriptError(QStringLiteral("invalid value for parameter %1").arg(i + 1));
    return v;
}


// The names the script libraries declare (Caption, Left, Font.Size, DataField, Click...) are
// found by the look-up of the script's member syntax; Qt's own names keep the road below.
bool scriptPath(zeq::script::TScriptEngine& e, QObject* o, const QString& path, TScriptValue& holder, QString& last)
{
    // For "Font.Size" the loop reads Font from o, leaving the font as holder and "Size" as last.
    // For "Caption" the loop does not run and the holder is o itself. On false neither output is
    // touched, and the callers take the meta-object road instead.
    const QStringList parts = path.trimmed().split(u'.');
    TScriptValue v = TScriptValue::object(o);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (!zeq::script::HasScriptMember(e, v, parts[i]))
            return false;
        v = zeq::script::ReadScriptMember(e, v, parts[i]);
        if (!v.isObject())
            return false;
    }
    // past the first dot every member of the object the script reached counts (Font.Size)
    const bool reached = parts.size() > 1 ? zeq::script::HasScriptMember(e, v, parts.last())
                                          : zeq::script::HasDeclaredScriptMember(e, v, parts.last());
    // An empty last part, from an empty path or one ending in a dot such as "Font.", is no member.
    if (parts.last().isEmpty() || !reached)
        return false;
    holder = v;
    last = parts.last();
    return true;
}

// A password-mode edit keeps its text from the routines whichever name reads it.
bool hidesTextByName(QObject* o, const QString& name)
{
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (!edit || edit->echoMode() == QLineEdit::Normal)
        return false;
    // The same names as in hidesText. The two lists have to change together, or a text hidden on
    // one road could be read on the other.
    for (const char* n : {"text", "_Text", "displayText", "selectedText"})
        if (name.trimmed().compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString scriptValueText(const TScriptValue& v)
{
    switch (v.Kind()) {
    case zeq::script::TScriptValueKind::Empty:
    case zeq::script::TScriptValueKind::Null: return QStringLiteral("(empty)");
    case zeq::script::TScriptValueKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case zeq::script::TScriptValueKind::Double: return FloatToStr(v.toDouble());
    case zeq::script::TScriptValueKind::Object: {
        QObject* o = v.toObject();
        // A native object need not be a QObject, so it shows as "(object)" when there is no
        // QObject behind it. An object value that is neither is a null reference.
        if (!v.isNative() && !o)
            return QStringLiteral("(empty)");
        return o ? QStringLiteral("(%1 @ %2)").arg(QLatin1String(o->metaObject()->className()),
                                                   QString::number(quintptr(o), 16).toUpper())
                 : QStringLiteral("(object)");
    }
    // Sets reach this point as arrays and are written in the bracketed form that textForMember
    // takes apart.
    case zeq::script::TScriptValueKind::Array: {
        QStringList items;
        for (const TScriptValue& i : v.arrayData().items)
            items << i.toString();
        return u'[' + items.join(u',') + u']';
    }
    default: return v.toString();
    }
}

// The text as the value the member holds now takes it; false when it can't be.
bool textForMember(zeq::script::TScriptEngine& e, QObject* root, const TScriptValue& current, const QString& text,
                   TScriptValue& out)
{
    // The kind of the current value decides how the text is read, as script members are not asked
    // for a declared type here. If the member holds the whole number 8, "12" becomes 12 and "abc"
    // is refused; if it holds text, both are taken as they are.
    switch (current.Kind()) {
    case zeq::script::TScriptValueKind::Array: {
        // a set, "[fsBold,fsItalic]" (brackets optional): its elements by their constants' names
        QString t = text.trimmed();
        if (t.startsWith(u'['))
            t = t.mid(1);
        if (t.endsWith(u']'))
            t.chop(1);
        std::vector<TScriptValue> items;
        for (const QString& part : t.split(u',', Qt::SkipEmptyParts)) {
            // One unknown name refuses the whole set, so the member is not left with part of it.
            // "[]" gives an empty set.
            const TScriptValue* c = zeq::script::FindScriptConstant(e, part);
            if (!c)
                return false;
            items.push_back(*c);
        }
        out = TScriptValue::array(std::move(items));
        return true;
    }
    case zeq::script::TScriptValueKind::Boolean: {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0
            && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
            return false;
        out = TScriptValue(t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        return true;
    }
    case zeq::script::TScriptValueKind::Double: {
        double d = 0;
        if (!TryStrToFloat(text, d))
            return false;
        out = TScriptValue(d);
        return true;
    }
    case zeq::script::TScriptValueKind::Integer: {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        out = TScriptValue(qint64(n));
        return true;
    }
    case zeq::script::TScriptValueKind::Object:
        // A native object has no text form to look it up by, so it cannot be replaced this way.
        if (current.isNative())
            return false;
        // A name that is not found gives a null object, which clears the reference.
        out = TScriptValue::object(FindComponentByPath(root, text));
        return true;
    default: out = TScriptValue(text); return true;
    }
}

} // namespace

void RegisterComponentClass(const QString& className, const QMetaObject* meta, TComponentFactory factory)
{
    // The key is lowered for the look-up while the entry keeps the name as given, for messages.
    // Registering a name again replaces its entry, also one made by RegisterNativeComponentClass.
    classRegistry()[className.toLower()] = TClassEntry{className, meta, std::move(factory), {}};
}

void RegisterNativeComponentClass(const QString& className, TNativeComponentFactory factory)
{
    // Without a meta or a widget factory the entry describes a component that cannot be given a
    // parent; CriarComponente raises if one is found for it.
    classRegistry()[className.toLower()] = TClassEntry{className, nullptr, {}, std::move(factory)};
}

QString NormalizeName(const QString& name)
{
    // The two texts run in parallel: the character at position i of the first becomes the one at
    // position i of the second. They must keep equal lengths and the same order. " Preço " becomes
    // "PRECO".
    static const QString from = QStringLiteral("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ");
    static const QString to = QStringLiteral("aaeouaoaeioucuAAEOUAOAEIOUCU");
    QString s = name.trimmed();
    for (QChar& c : s) {
        const qsizetype i = from.indexOf(c);
        if (i >= 0)
            c = to.at(i);
    }
    return s.toUpper();
}

bool SameName(const QString& a, const QString& b)
{
    return NormalizeName(a) == NormalizeName(b);
}

// Splits at commas and semicolons outside quotes, dropping the quotes: "a; 'b,c',d" gives "a",
// "b,c" and "d". Spaces before an item are skipped but those after it stay. Empty items are left
// out, so "a,,b" gives two items, and ExecutarMetodo counts only what remains.
QStringList ExtractItems(const QString& text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text.at(i) == u' ')
            ++i;
        QString item;
        while (i < n && text.at(i) != u',' && text.at(i) != u';') {
            const QChar c = text.at(i);
            if (c == u'\'' || c == u'"') {
                ++i;
                // Runs to the same kind of quote that opened the part, so a double quote may stand
                // inside single ones. Without a closing quote the rest of the text belongs to the
                // item.
                while (i < n && text.at(i) != c)
                    item += text.at(i++);
                if (i < n)
                    ++i;
            } else {
                item += c;
                ++i;
            }
        }
        if (!item.isEmpty())
            items << item;
        if (i < n)
            ++i; // the separator
    }
    return items;
}

// Null when the root is no component or the name is blank, so callers may pass a null root.
// Components are asked first, and a plain widget answers only when no component has the name.
QObject* OwnComponent(QObject* root, const QString& name)
{
    auto* owner = dynamic_cast<TComponent*>(root);
    const QString trimmed = name.trimmed();
    if (!owner || trimmed.isEmpty())
        return nullptr;
    if (TComponent* c = owner->FindComponent(trimmed))
        return dynamic_cast<QObject*>(c);
    return plainWidget(root, trimmed);
}

QObject* FindComponentByPath(QObject* root, const QString& path)
{
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0)
        return OwnComponent(root, path);
    // "Form1.Edit1" looks for Edit1 on the open top-level window named Form1, whatever the root
    // is. Only windows that are components count, and their names are compared without accents or
    // case.
    const QString formName = path.left(dot);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TComponent*>(w) && SameName(componentName(w), formName))
            return OwnComponent(w, path.mid(dot + 1));
    return nullptr;
}

// Looks the class up in the registry, creates the object, names it and then places it in its
// container. A refusal at any later step frees the object before the exception goes on, so the
// owner is not left with a half-made component.
void CriarComponente(TComponent* owner, const QString& className, const QString& name, const QString& parentName)
{
    auto it = classRegistry().find(className.trimmed().toLower());
    if (it == classRegistry().end())
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
    if (it->second.native) {
        // Holds the component until the name and the parent have been checked. A throw before
        // release() frees it.
        std::unique_ptr<TComponent> created(it->second.native(owner));
        created->SetName(name);
        // A parent name that finds nothing is passed over, and the component is simply made
        // without one. One that finds something always raises, with an error that depends on
        // whether it is a widget.
        if (QObject* parent = parentName.isEmpty() ? nullptr : OwnComponent(dynamic_cast<QObject*>(owner), parentName)) {
            if (!qobject_cast<QWidget*>(parent))
                throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
            throw EScriptError(QStringLiteral("%1 cannot have a parent").arg(it->second.name));
        }
        (void)created.release(); // its owner frees it
        return;
    }
    QObject* created = it->second.factory(owner);
    // The factory's object may be a component, a widget or both, and each role is asked for
    // separately: the first decides how it is named, the second whether it may have a container.
    auto* component = dynamic_cast<TComponent*>(created);
    auto* widget = qobject_cast<QWidget*>(created);
    try {
        if (component) {
            component->SetName(name);
        } else {
            checkPlainName(owner, name);
            created->setObjectName(name);
        }
        QWidget* container = nullptr;
        // As in the native branch, a name that finds nothing counts as no parent here. The
        // overload that takes the engine raises in that case for the controls it creates itself.
        if (QObject* parent = parentName.isEmpty() ? nullptr : OwnComponent(dynamic_cast<QObject*>(owner), parentName)) {
            container = qobject_cast<QWidget*>(parent);
            if (!container)
                throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
            if (!widget)
                throw EScriptError(QStringLiteral("%1 cannot have a parent").arg(it->second.name));
            widget->setParent(container);
        }
        // Without a container a widget the owner holds as its child is shown nowhere.
        if (widget && !component && !container)
            widget->hide();
    } catch (...) {
        delete created; // a refused one is not left behind
        throw;
    }
}

// Works through Qt's property system alone. The overload with the engine falls back to it for
// names the script libraries do not declare.
bool SetarPropriedade(QObject* parentForm, const QString& objectName, const QString& property, const QString& value)
{
    QObject* o = OwnComponent(parentForm, objectName);
    if (!o)
        return false;
    return setPath(o, parentForm, property, value);
}

QString ValorPropriedade(QObject* parentForm, const QString& objectName, const QString& property)
{
    QObject* o = OwnComponent(parentForm, objectName);
    if (!o)
        return QStringLiteral("(empty)");
    // The whole text is taken as one property name. Unlike setPath, this does not follow dots.
    const int index = propertyIndex(o->metaObject(), property);
    if (index < 0)
        return QStringLiteral("(empty)");
    const QMetaProperty p = o->metaObject()->property(index);
    if (hidesText(o, p))
        return QStringLiteral("(empty)");
    return valueText(p, p.read(o));
}

TScriptValue ExecutarMetodo(QObject* mainForm, const QString& methodName, const QString& componentName,
                            const QString& args)
{
    const QStringList items = ExtractItems(args);
    QObject* o = OwnComponent(mainForm, componentName);
    if (!o)
        throw EScriptError(QStringLiteral("component %1 not found").arg(componentName));
    const QMetaObject* meta = o->metaObject();
    // A readable property of that name answers before any method, and the arguments are then
    // ignored. A hidden text is not given out here: the search goes on to the methods and ends in
    // "not found" unless the framework has a method of that name.
    if (const int pi = propertyIndex(meta, methodName); pi >= 0 && !hidesText(o, meta->property(pi)))
        return TScriptValue::fromQVariant(meta->property(pi).read(o));
    // Own methods first, then the ancestors', each class in declaration order; the
    // framework's classes only.
    for (const QMetaObject* m = meta; m && !isQtClass(m); m = m->superClass()) {
        // methodCount includes the inherited methods, so starting at methodOffset keeps this pass
        // to the methods m declares itself.
        for (int i = m->methodOffset(); i < m->methodCount(); ++i) {
            const QMetaMethod method = m->method(i);
            // Signals are left out, so a script cannot raise a control's notifications through
            // this road.
            if (method.access() != QMetaMethod::Public
                || (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot))
                continue;
            // Overloads are told apart by the number of arguments only: the first with a matching
            // count is taken, and a bad argument raises without trying the next. Default arguments
            // work because moc lists a shorter form of the method for each of them.
            if (method.parameterCount() != items.size() || !SameName(QString::fromLatin1(method.name()), methodName))
                continue;
            // Filled completely before the loop below takes pointers into it, as a growing vector
            // moves its variants and would leave those pointers dangling. It must also live until
            // invoke has returned.
            std::vector<QVariant> values;
            for (int a = 0; a < items.size(); ++a)
                values.push_back(argumentFor(method, a, items[a], mainForm));
            // Ten is the most that this form of invoke takes. Unused slots stay without a name,
            // which is how Qt sees where the arguments end.
            QGenericArgument ga[10];
            for (size_t a = 0; a < values.size() && a < 10; ++a)
                ga[a] = QGenericArgument(values[a].metaType().name(), values[a].constData());
            const QMetaType rt = method.returnMetaType();
            QVariant result;
            bool ok;
            if (rt.id() == QMetaType::Void || !rt.isValid()) {
                ok = method.invoke(o, Qt::DirectConnection, ga[0], ga[1], ga[2], ga[3], ga[4], ga[5], ga[6], ga[7],
                                   ga[8], ga[9]);
            } else {
                // Storage of the return type that invoke writes into. The direct connection is
                // needed for this, since a queued call cannot hand a result back.
                result = QVariant(rt, nullptr);
                ok = method.invoke(o, Qt::DirectConnection, QGenericReturnArgument(rt.name(), result.data()), ga[0],
                                   ga[1], ga[2], ga[3], ga[4], ga[5], ga[6], ga[7], ga[8], ga[9]);
            }
            if (!ok)
                throw EScriptError(QStringLiteral("method %1 could not be called").arg(methodName));
            return TScriptValue::fromQVariant(result);
        }
    }
    throw EScriptError(QStringLiteral("method %1 not found").arg(methodName));
}

bool SetarPropriedade(zeq::script::TScriptEngine& engine, QObject* parentForm, const QString& objectName,
                      const QString& property, const QString& value)
{
    QObject* o = OwnComponent(parentForm, objectName);
    TScriptValue holder;
    QString last;
    // Names the script libraries declare take the road below. Everything else, a missing component
    // included, goes to the overload without the engine.
    if (!o || !scriptPath(engine, o, property, holder, last))
        return SetarPropriedade(parentForm, objectName, property, value);
    try {
        TScriptValue current;
        try {
            // Read only to learn what kind of value the member takes, as textForMember goes by it.
            current = zeq::script::ReadScriptMember(engine, holder, last);
        } catch (const Exception&) {
            current = TScriptValue(QString()); // a member that can only be written takes the text
        }
        TScriptValue v;
        // A text that does not fit leaves the member as it was, since nothing has been written
        // yet.
        if (!textForMember(engine, parentForm, current, value, v))
            return false;
        zeq::script::WriteScriptMember(engine, holder, last, v);
        return true;
    } catch (const Exception&) {
        // Errors raised while converting or writing become false, so a script has to test the
        // result to notice them.
        return false;
    }
}

QString ValorPropriedade(zeq::script::TScriptEngine& engine, QObject* parentForm, const QString& objectName,
                         const QString& property)
{
    QObject* o = OwnComponent(parentForm, objectName);
    TScriptValue holder;
    QString last;
    if (!o || !scriptPath(engine, o, property, holder, last))
        return ValorPropriedade(parentForm, objectName, property);
    // Asks the object the path arrived at and not o, so the text stays hidden as well when a path
    // leads from another object to the edit.
    if (hidesTextByName(holder.toObject(), last))
        return QStringLiteral("(empty)");
    // An error raised by the read goes on to the caller here, unlike in SetarPropriedade.
    return scriptValueText(zeq::script::ReadScriptMember(engine, holder, last));
}

TScriptValue ExecutarMetodo(zeq::script::TScriptEngine& engine, QObject* mainForm, const QString& methodName,
                            const QString& componentName, const QString& args)
{
    QObject* o = OwnComponent(mainForm, componentName);
    const QString name = methodName.trimmed();
    // A hidden text is sent to the overload without the engine, which withholds it in turn.
    // Calling the member here would return it.
    if (!o || !zeq::script::HasDeclaredScriptMember(engine, TScriptValue::object(o), name) || hidesTextByName(o, name))
        return ExecutarMetodo(mainForm, methodName, componentName, args);
    std::vector<TScriptValue> values;
    // The arguments go in as texts, without the conversion by parameter type that argumentFor does
    // on the other road.
    for (const QString& item : ExtractItems(args))
        values.emplace_back(item);
    return zeq::script::CallScriptMember(engine, TScriptValue::object(o), name, values);
}

void CriarComponente(zeq::script::TScriptEngine& engine, TComponent* owner, const QString& className,
                     const QString& name, const QString& parentName)
{
    const zeq::script::TClassDesc* cls = engine.FindClass(className.trimmed());
    // The registry has priority over a script class of the same name. When neither knows the
    // class, or the script class has no widget factory, the other overload is called and raises
    // EClassNotFound if the registry lacks it.
    if (classRegistry().count(className.trimmed().toLower()) || !cls || !TWidgetClasses::Of(engine).Factory(cls->Name())) {
        CriarComponente(owner, className, name, parentName);
        return;
    }
    // The controls the script libraries register are made as a script's TX.Create(Owner) makes them.
    QObject* parent = parentName.isEmpty() ? nullptr : OwnComponent(dynamic_cast<QObject*>(owner), parentName);
    // Checked before anything is created. A given name that finds nothing raises here just as one
    // that finds no widget, because the cast gives null for both.
    if (!parentName.isEmpty() && !qobject_cast<QWidget*>(parent))
        throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
    TScriptValue args[] = {TScriptValue::object(dynamic_cast<QObject*>(owner))};
    const TScriptValue created = zeq::script::CallScriptMember(engine, TScriptValue::classRef(cls), QStringLiteral("Create"), args);
    QObject* o = created.toObject();
    if (!o)
        throw EScriptError(QStringLiteral("%1 could not be created").arg(cls->Name()));
    // Naming comes before placing, so a refused name never shows up in the container. The parent
    // is set through the script member Parent, so that the library's own handling of it runs as it
    // would for a script.
    try {
        if (auto* component = dynamic_cast<TComponent*>(o)) {
            component->SetName(name);
        } else {
            checkPlainName(owner, name);
            o->setObjectName(name);
        }
        // without a parent it stays with its owner, unseen, as the script's own Create leaves it
        if (parent)
            zeq::script::WriteScriptMember(engine, created, QStringLiteral("Parent"), TScriptValue::object(parent));
    } catch (...) {
        delete o;
        throw;
    }
}

// Puts the four routines among the globals. Each passes its engine on, so the overloads that know
// the script members run first and fall back to the ones that use only Qt's meta-object.
void TatzeqRTTIScriptLibrary::Init(zeq::script::TScriptEngine& engine)
{
    using conv::toText;
    // Texts are converted in the tolerant mode, where the FTP library asks for the strict one.
    // Being constexpr, the value can be used inside the lambdas without being captured.
    constexpr auto tol = TNullText::Tolerant;
    zeq::script::TClassDesc& g = engine.Globals(*this);
    g.DefineMethod(QStringLiteral("CriarComponente"), 4, TResultKind::None, nullptr, [](TCallContext& c) {
        QObject* owner = c.InputArg(0).toObject();
        auto* ownerComponent = dynamic_cast<TComponent*>(owner);
        // A null owner is let through, but an object that is no component is refused, as it would
        // otherwise turn into null and be taken for no owner.
        if (owner && !ownerComponent)
            throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
        CriarComponente(c.Engine(), ownerComponent, toText(c.InputArg(1), tol), toText(c.InputArg(2), tol),
                        toText(c.InputArg(3), tol));
    }, false, 0, QStringLiteral("pOnwer: TComponent; PClasse: string; pNome: String; pParent: string"));
    // The number of arguments has to agree with both the indices read in the lambda and the
    // parameter list in the text at the end.
    g.DefineMethod(QStringLiteral("SetarPropriedade"), 4, TResultKind::Any, nullptr, [](TCallContext& c) {
        c.ReturnOutputArg(TScriptValue(SetarPropriedade(c.Engine(), c.InputArg(0).toObject(), toText(c.InputArg(1), tol),
                                                        toText(c.InputArg(2), tol), toText(c.InputArg(3), tol))));
    }, false, 0, QStringLiteral("pParentForm: TForm; pObjeto: String; pPropriedade: string; pValor: string"));
    g.DefineMethod(QStringLiteral("ExecutarMetodo"), 4, TResultKind::Any, nullptr, [](TCallContext& c) {
        c.ReturnOutputArg(ExecutarMetodo(c.Engine(), c.InputArg(0).toObject(), toText(c.InputArg(1), tol),
                                         toText(c.InputArg(2), tol), toText(c.InputArg(3), tol)));
    }, false, 0, QStringLiteral("pFormPrincipal: TForm; MethodName: string; pComponent: string; Args: String"));
    g.DefineMethod(QStringLiteral("ValorPropriedade"), 3, TResultKind::Any, nullptr, [](TCallContext& c) {
        c.ReturnOutputArg(TScriptValue(ValorPropriedade(c.Engine(), c.InputArg(0).toObject(), toText(c.InputArg(1), tol),
                                                        toText(c.InputArg(2), tol))));
    }, false, 0, QStringLiteral("pParentForm: TForm; pObjeto: String; Propriedade: string"));
}

} // namespace zeq::scripting
