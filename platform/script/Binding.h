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
#include <unordered_map>
#include <vector>

namespace zeq::script {

class Engine;
class ClassDesc;

enum class ResultKind { None, Integer, Enumeration, Class, Any };

// What a binding sees of one call: the arguments the script passed, the object and the
// class the script named. One per call, so a binding may re-enter the engine.
class CallContext
{
public:
    CallContext(Engine& engine, Value* args, int argc, QObject* self, const ClassDesc* cls)
        : engine_(engine), args_(args), argc_(argc), self_(self), cls_(cls) {}

    int inputArgCount() const { return argc_; }
    const Value& inputArg(int index) const;
    void setInputArg(int index, Value value); // by-reference write-back
    void returnOutputArg(Value value) { result_ = std::move(value); }
    QObject* currentObject() const { return self_; }
    const ClassDesc* currentClass() const { return cls_; }
    Engine& engine() const { return engine_; }
    Value& result() { return result_; }

private:
    Engine& engine_;
    Value* args_;
    int argc_;
    QObject* self_;
    const ClassDesc* cls_;
    Value result_;
};

using Binding = std::function<void(CallContext&)>;

struct MethodDesc
{
    QString name;
    int argc = 0;
    ResultKind resultKind = ResultKind::None;
    const QMetaObject* resultClass = nullptr;
    Binding binding;
    bool isClassMethod = false;
    int defaultCount = 0;
    QString argDef;
    quint64 varArgMask = 0;

    MethodDesc& setVarArgs(std::initializer_list<int> indexes);
    bool isVarArg(int index) const { return index >= 0 && index < 64 && (varArgMask >> index) & 1; }
};

struct PropDesc
{
    QString name;
    ValueKind kind = ValueKind::Empty;
    Binding getter;
    Binding setter; // empty: read-only
    const QMetaObject* propClass = nullptr;
};

// An event property of a class: read and write its handler as a type-erased
// std::function of the event type's signature.
struct EventDesc
{
    QString name;
    QString eventType;
    std::function<std::any(QObject*)> get;
    std::function<void(QObject*, const std::any&)> set;
};

class ClassDesc
{
public:
    ClassDesc(QString name, const QMetaObject* meta, const ClassDesc* parent)
        : name_(std::move(name)), meta_(meta), parent_(parent) {}

    const QString& name() const { return name_; }
    const QMetaObject* metaObject() const { return meta_; }
    const ClassDesc* parent() const { return parent_; }
    void setParent(const ClassDesc* p) { parent_ = p; }
    bool inheritsFrom(const ClassDesc* other) const;

    MethodDesc& defineMethod(const QString& name, int argc, ResultKind resultKind, const QMetaObject* resultClass,
                             Binding binding, bool isClassMethod = false, int defaultCount = 0,
                             const QString& argDef = {});
    PropDesc& defineProp(const QString& name, ValueKind kind, Binding getter, Binding setter = {},
                         const QMetaObject* propClass = nullptr);
    void addConstant(const QString& name, Value value);

    // An event property backed by a std::function member of Obj.
    template <class Obj, class Sig>
    void defineEvent(const QString& name, const QString& eventType, std::function<Sig> Obj::*member)
    {
        events_.insert_or_assign(name.toLower(), EventDesc{name, eventType,
            [member](QObject* o) { return std::any((static_cast<Obj*>(o)->*member)); },
            [member](QObject* o, const std::any& h) {
                static_cast<Obj*>(o)->*member = std::any_cast<std::function<Sig>>(h);
            }});
    }

    // Own members, then the ancestors'.
    const MethodDesc* findMethod(const QString& lowerName) const;
    const PropDesc* findProp(const QString& lowerName) const;
    const Value* findConstant(const QString& lowerName) const;
    const EventDesc* findEvent(const QString& lowerName) const;

    // Node-based maps: descriptors keep their addresses while others are added.
    using Methods = std::unordered_map<QString, MethodDesc>;
    const Methods& methods() const { return methods_; }
    const std::unordered_map<QString, PropDesc>& props() const { return props_; }
    const std::unordered_map<QString, Value>& constants() const { return constants_; }

private:
    QString name_;
    const QMetaObject* meta_;
    const ClassDesc* parent_;
    Methods methods_;
    std::unordered_map<QString, PropDesc> props_;
    std::unordered_map<QString, Value> constants_;
    std::unordered_map<QString, EventDesc> events_;
};

class Library
{
public:
    virtual ~Library() = default;
    virtual void init(Engine& engine) = 0;
    virtual QString libraryName() const = 0;
};

using LibraryFactory = std::function<std::unique_ptr<Library>()>;

// Process-wide list, filled at start-up before any engine exists. With explicitLoad an
// engine holds the library only after addLibrary or a `uses` naming it; otherwise every
// engine loads it when created.
void registerLibrary(LibraryFactory factory, bool explicitLoad = true);

} // namespace zeq::script
