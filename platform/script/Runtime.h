#pragma once
// Internals shared by the evaluator, the runtime library and the engine.
#include "platform/script/Engine.h"
#include "platform/script/Lexer.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zeq::script {

struct Routine;
struct Stmt;
struct Frame;

// The script-visible exception object (`on E: Exception do ... E.Message`).
class ScriptExceptionObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Message READ message WRITE setMessage)
public:
    ScriptExceptionObject(QString className, QString message)
        : className_(std::move(className)), message_(std::move(message)) {}
    const QString& className() const { return className_; }
    QString message() const { return message_; }
    void setMessage(const QString& m) { message_ = m; }

private:
    QString className_;
    QString message_;
};

// A script exception in flight: the object raised and where it was raised.
class ScriptException : public Exception
{
public:
    ScriptException(Value object, QString className, QString message)
        : Exception(message), object_(std::move(object)), className_(std::move(className)) {}
    QString ClassName() const override { return className_; }
    const Value& object() const { return object_; }

    int line = 0;
    int col = 0;
    QStringList callStack;
    bool traced = false;

private:
    Value object_;
    QString className_;
};

// Ends a run from Halt; not catchable by scripts.
struct HaltSignal {};

ScriptException makeScriptException(const QString& className, const QString& message);
// Native exception (or anything thrown) to a script exception; fills the trace from the frame.
ScriptException toScriptException(Frame& f);
void traceInto(ScriptException& e, const Frame& f);

struct Frame
{
    Engine* engine = nullptr;
    Value* locals = nullptr;
    Value** refs = nullptr;
    Frame* caller = nullptr;
    const Routine* routine = nullptr;
    int line = 0;
    int col = 0;
    std::vector<Value>* withs = nullptr; // innermost last
};

struct BuiltinArgs
{
    Engine& engine;
    Frame& frame;
    Value* a;
    int n;
};

struct Builtin
{
    const char* name;
    int minArgs;
    int maxArgs;
    quint32 varMask; // by-reference arguments
    Value (*fn)(BuiltinArgs&);
};

const Builtin* findBuiltin(const QString& lowerName);
QString formatText(const QString& format, const std::vector<Value>& args);

struct Program
{
    std::vector<Value> globals;
    std::unordered_map<QString, int> globalIndex;  // lower name
    std::unordered_map<QString, Value> constants;   // script-level constants
    std::vector<std::unique_ptr<Routine>> routines;
    std::unordered_map<QString, Routine*> routineIndex;
    std::unique_ptr<Stmt> main;
    ~Program();
};

std::unique_ptr<Program> compileProgram(Engine& engine, const QString& source); // throws CompileError
void runMain(Engine& engine, Program& program);
Value runRoutine(Engine& engine, Program& program, const Routine& routine, std::span<Value> args, Frame* caller);
const Routine* findRoutine(const Program& program, const QString& lowerName);

// Members of objects and classes, for the evaluator and the reflection routines.
struct MemberCache
{
    const void* key = nullptr;
    int kind = 0;
    const void* desc = nullptr;
    int index = -1;
};
Value getMember(Frame& f, const Value& base, const QString& name, const QString& lowerName, MemberCache& cache);
void setMember(Frame& f, const Value& base, const QString& name, const QString& lowerName, const Value& v,
               MemberCache& cache);
Value callMember(Frame& f, const Value& base, const QString& name, const QString& lowerName, Value* args,
                 int argc, quint64& writtenBack, MemberCache& cache);
bool hasMember(Engine& engine, const Value& base, const QString& lowerName);
Value invokeMethod(Frame& f, const MethodDesc& m, QObject* self, const ClassDesc* cls, Value* args, int argc,
                   quint64& writtenBack);

// Engine internals.
struct LoadedLibrary
{
    std::unique_ptr<Library> library;
    QString name;
    std::unique_ptr<ClassDesc> globals;
};

struct HookRecord
{
    QPointer<QObject> object;
    const EventDesc* event = nullptr;
    std::any previous;
    std::shared_ptr<void> state;
};

struct Engine::Impl
{
    QString source;
    std::unique_ptr<Program> program;
    std::vector<LoadedLibrary> libraries;
    std::unordered_map<QString, std::unique_ptr<ClassDesc>> classes; // lower name
    std::unordered_map<const QMetaObject*, ClassDesc*> byMeta;
    std::unordered_map<QString, int> hostIndex;
    std::vector<Value> hostObjects;
    std::function<std::optional<QString>(QStringView)> unitResolver;
    std::vector<HookRecord> hooks;
    int callDepth = 0;
    QStringList loadingUnits;

    const ClassDesc* exceptionClass(const QString& name); // known or made a descendant of Exception
};

} // namespace zeq::script
