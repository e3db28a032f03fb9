#pragma once
// Reaching any component by name from scripts: create one of a registered class, set a
// property by a dotted path from text, read a property as text, call a method by name.
#include "platform/rtl/Component.h"
#include "platform/script/Binding.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace zeq::scripting {

ZEQ_DECLARE_EXCEPTION(EClassNotFound, Exception)

// Classes creatable by name: the factory builds the instance with its owner.
using TComponentFactory = std::function<QObject*(TComponent* owner)>;
void RegisterComponentClass(const QString& className, const QMetaObject* meta, TComponentFactory factory);
template <class T>
void RegisterComponentClass(const QString& className)
{
    RegisterComponentClass(className, &T::staticMetaObject, [](TComponent* owner) -> QObject* { return new T(owner); });
}
// Components that are no QObject (tables, connections, data sources): they take a name and
// have no parent.
using TNativeComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterNativeComponentClass(const QString& className, TNativeComponentFactory factory);
template <class T>
void RegisterNativeComponentClass(const QString& className)
{
    RegisterNativeComponentClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
// The framework's controls: field controls, classic controls, grids, page and layout
// controls and the skinned family, each under its class name.
void RegisterFrameworkComponentClasses();

// Trimmed, 28 accented letters replaced by their plain forms, upper-cased.
QString NormalizeName(const QString& name);
bool SameName(const QString& a, const QString& b);

// Items at "," and ";", leading blanks skipped, quoted parts kept whole (and unquoted),
// empty items left out.
QStringList ExtractItems(const QString& text);

// The root's own component of that name (owner model); else a widget on the root that is
// no component (a classic control, a plain widget) by its object name; or nullptr.
QObject* OwnComponent(QObject* root, const QString& name);
// "Name" → the root's component; "Form.Name" → that component of the first top-level
// form whose name matches.
QObject* FindComponentByPath(QObject* root, const QString& path);

void CriarComponente(TComponent* owner, const QString& className, const QString& name, const QString& parentName);
bool SetarPropriedade(QObject* parentForm, const QString& objectName, const QString& property, const QString& value);
QString ValorPropriedade(QObject* parentForm, const QString& objectName, const QString& property);
zeq::script::TScriptValue ExecutarMetodo(QObject* mainForm, const QString& methodName, const QString& componentName,
                                         const QString& args);

// As above, finding names first as the script's member syntax of engine finds them (and, for
// CriarComponente, every control class the engine's libraries declare).
void CriarComponente(zeq::script::TScriptEngine& engine, TComponent* owner, const QString& className,
                     const QString& name, const QString& parentName);
bool SetarPropriedade(zeq::script::TScriptEngine& engine, QObject* parentForm, const QString& objectName,
                      const QString& property, const QString& value);
QString ValorPropriedade(zeq::script::TScriptEngine& engine, QObject* parentForm, const QString& objectName,
                         const QString& property);
zeq::script::TScriptValue ExecutarMetodo(zeq::script::TScriptEngine& engine, QObject* mainForm,
                                         const QString& methodName, const QString& componentName, const QString& args);

class TatzeqRTTIScriptLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("zeq.RTTI.Script"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

} // namespace zeq::scripting
