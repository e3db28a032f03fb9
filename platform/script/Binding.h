// What a host registers with the engine: libraries, classes, methods, properties, constants and events.
#pragma once
#include "platform/script/Value.h"

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <any>
#include <functional>
#include <initializer_list>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace zeq::script {

class TScriptEngine;
class TClassDesc;

enum class TResultKind { None, Integer, Enumeration, Class, Any };

// What a binding sees of one call: the arguments the script passed, the object and the
// class the script named. One per call, so a binding may re-enter the engine.
class TCallContext
{
public:
    TCallContext(TScriptEngine& engine, TScriptValue* args, int argc, QObject* self, const TClassDesc* cls)
        : engine_(engine), args_(args), argc_(argc), self_(self), cls_(cls) {}

    int InputArgCount() const { return argc_; }
    const TScriptValue& InputArg(int index) const;
    void SetInputArg(int index, TScriptValue value); // by-reference write-back
    void ReturnOutputArg(TScriptValue value) { result_ = std::move(value); }
    QObject* CurrentObject() const { return self_; }
    // The current object when it is no QObject: its address as its hierarchy's root type
    // (Handle.h's nativeSelf reads it typed).
    void* CurrentNative() const { return native_; }
    const std::type_info* CurrentNativeRoot() const { return nativeRoot_; }
    void SetCurrentNative(void* root, const std::type_info* rootType)
    {
        native_ = root;
        nativeRoot_ = rootType;
    }
    const TClassDesc* CurrentClass() const { return cls_; }
    TScriptEngine& Engine() const { return engine_; }
    TScriptValue& Result() { return result_; }

private:
    TScriptEngine& engine_;
    TScriptValue* args_;
    int argc_;
    QObject* self_;
    const TClassDesc* cls_;
    void* native_ = nullptr;
    const std::type_info* nativeRoot_ = nullptr;
    TScriptValue result_;
};

using TBinding = std::function<void(TCallContext&)>;

struct TMethodDesc
{
    QString name;
    int argc = 0;
    TResultKind resultKind = TResultKind::None;
    const QMetaObject* resultClass = nullptr;
    TBinding binding;
    bool isClassMethod = false;
    int defaultCount = 0;
    QString argDef;
    quint64 varArgMask = 0;

    TMethodDesc& SetVarArgs(std::initializer_list<int> indexes);
    bool IsVarArg(int index) const { return index >= 0 && index < 64 && (varArgMask >> index) & 1; }
};

struct TPropDesc
{
    QString name;
    TScriptValueKind kind = TScriptValueKind::Empty;
    TBinding getter;
    TBinding setter; // empty: read-only
    const QMetaObject* propClass = nullptr;
};

// An indexed property, `Obj.Name[i]` or `Obj.Name[i, j]`: the getter gets the indexes as
// InputArg(0 .. indexCount-1); the setter gets them followed by the new value. With
// isDefault on DefineIndexedProp, indexing the object itself reaches it (`List[i]` is
// `List.Strings[i]`, `DataSet['X']` is `DataSet.FieldValues['X']`); a default property
// takes one index.
//   cls.DefineIndexedProp("Strings", 1, TScriptValueKind::String,
//       [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<TStrings>(c)->Strings(int(c.InputArg(0).toInt()))); },
//       [](TCallContext& c) { nativeSelf<TStrings>(c)->Put(int(c.InputArg(0).toInt()), c.InputArg(1).toString()); },
//       true);
// A class that is a QObject finds its object in c.CurrentObject(). When Obj's class has no
// indexed property of that name, Obj.Name[i] indexes the value of Obj.Name (an array, a text,
// or an object with a default property, as a TStrings member for Lines or Items).
struct TIndexedPropDesc
{
    QString name;
    int indexCount = 1;
    TScriptValueKind kind = TScriptValueKind::Empty;
    TBinding getter;
    TBinding setter; // empty: read-only
};

// An event property of a class: read and write its handler as a type-erased
// std::function of the event type's signature. The object is a QObject*, or for a class
// that is no QObject its address as the hierarchy's root type.
struct TEventDesc
{
    QString name;
    QString eventType;
    std::function<std::any(void*)> get;
    std::function<void(void*, const std::any&)> set;
};

// What the engine needs to know of a bound C++ class that is no QObject (Handle.h fills it).
struct TNativeOps
{
    const std::type_info* root = nullptr; // the hierarchy's root type, as handles keep the address
    const std::type_info* type = nullptr; // the class itself
    bool (*isA)(void* root) = nullptr;    // the object is of this class or a descendant
    void (*destroy)(void* root) = nullptr;
    bool (*hasOwner)(void* root) = nullptr; // a component its owner frees
    std::weak_ptr<void> (*alive)(void* root) = nullptr;
};

// Builds an object of the class the script named (TClass.Create(...)); returns its address
// as the hierarchy's root type.
using TNativeFactory = std::function<void*(TCallContext&)>;

class TClassDesc
{
public:
    TClassDesc(QString name, const QMetaObject* meta, const TClassDesc* parent)
        : name_(std::move(name)), meta_(meta), parent_(parent) {}

    const QString& Name() const { return name_; }
    const QMetaObject* MetaObject() const { return meta_; }
    const TClassDesc* Parent() const { return parent_; }
    void SetParent(const TClassDesc* p) { parent_ = p; }
    bool InheritsFrom(const TClassDesc* other) const;

    TMethodDesc& DefineMethod(const QString& name, int argc, TResultKind resultKind, const QMetaObject* resultClass,
                              TBinding binding, bool isClassMethod = false, int defaultCount = 0,
                              const QString& argDef = {});
    TPropDesc& DefineProp(const QString& name, TScriptValueKind kind, TBinding getter, TBinding setter = {},
                          const QMetaObject* propClass = nullptr);
    void AddConstant(const QString& name, TScriptValue value);
    TIndexedPropDesc& DefineIndexedProp(const QString& name, int indexCount, TScriptValueKind kind, TBinding getter,
                                        TBinding setter = {}, bool isDefault = false);

    // An event property backed by a std::function member of Obj.
    template <class Obj, class Sig>
    void DefineEvent(const QString& name, const QString& eventType, std::function<Sig> Obj::*member)
    {
        AddEvent(TEventDesc{name, eventType,
            [member](void* o) { return std::any((static_cast<Obj*>(static_cast<QObject*>(o))->*member)); },
            [member](void* o, const std::any& h) {
                static_cast<Obj*>(static_cast<QObject*>(o))->*member = std::any_cast<std::function<Sig>>(h);
            }});
    }
    void AddEvent(TEventDesc event) { events_.insert_or_assign(event.name.toLower(), std::move(event)); }

    // Classes that are no QObject (Handle.h's DefineNativeClass).
    const TNativeOps* Native() const { return native_.root ? &native_ : nullptr; }
    void SetNative(const TNativeOps& ops) { native_ = ops; }
    const TNativeFactory& Factory() const { return factory_; }
    void SetFactory(TNativeFactory factory) { factory_ = std::move(factory); }

    // Own members, then the ancestors'.
    const TMethodDesc* FindMethod(const QString& lowerName) const;
    const TPropDesc* FindProp(const QString& lowerName) const;
    const TScriptValue* FindConstant(const QString& lowerName) const;
    const TEventDesc* FindEvent(const QString& lowerName) const;
    const TIndexedPropDesc* FindIndexedProp(const QString& lowerName) const;
    const TIndexedPropDesc* DefaultProp() const; // own, or the nearest ancestor's

    // Node-based maps: descriptors keep their addresses while others are added.
    using TMethods = std::unordered_map<QString, TMethodDesc>;
    const TMethods& Methods() const { return methods_; }
    const std::unordered_map<QString, TPropDesc>& Props() const { return props_; }
    const std::unordered_map<QString, TScriptValue>& Constants() const { return constants_; }

private:
    QString name_;
    const QMetaObject* meta_;
    const TClassDesc* parent_;
    TMethods methods_;
    std::unordered_map<QString, TPropDesc> props_;
    std::unordered_map<QString, TScriptValue> constants_;
    std::unordered_map<QString, TEventDesc> events_;
    std::unordered_map<QString, TIndexedPropDesc> indexed_;
    const TIndexedPropDesc* default_ = nullptr;
    TNativeOps native_;
    TNativeFactory factory_;
};

class IScriptLibrary
{
public:
    virtual ~IScriptLibrary() = default;
    virtual void Init(TScriptEngine& engine) = 0;
    virtual QString LibraryName() const = 0;
};

using TLibraryFactory = std::function<std::unique_ptr<IScriptLibrary>()>;

// Process-wide list, filled at start-up before any engine exists. With explicitLoad an
// engine holds the library only after AddLibrary or a `uses` naming it; otherwise every
// engine loads it when created.
void RegisterLibrary(TLibraryFactory factory, bool explicitLoad = true);

} // namespace zeq::script
