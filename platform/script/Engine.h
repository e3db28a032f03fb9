// The script engine's public face: compile, run, call routines, hook events, reach variables.
#pragma once
#include "platform/script/Binding.h"

#include <QMetaEnum>
#include <QObject>
#include <QStringList>
#include <optional>
#include <span>

namespace zeq::script {

struct TProgram;
struct TScriptFrame;

struct TCompileResult
{
    bool ok = true;
    QString message;
    int line = 0;
    int col = 0;
};

struct TRunResult
{
    bool ok = true;
    QString errorClass;  // exception class of an uncaught error
    QString message;
    int line = 0;
    int col = 0;
    QStringList callStack; // innermost first: "Routine (line:col)"
    TScriptValue result;   // of ExecuteSubroutine
};

// How a script routine joins an event that already has a handler.
enum class THookMode { Replace, Before, After };

// One script engine: a program, the libraries added to it, the host's objects.
// Runs on the thread that created it; re-entrant (bindings and events may call back in).
class TScriptEngine : public QObject
{
    Q_OBJECT
public:
    explicit TScriptEngine(QObject* parent = nullptr);
    ~TScriptEngine() override;

    // Declarations, for libraries' Init.
    // Named by scriptName, else by its ScriptName class info or its class name.
    TClassDesc& DefineClass(const QMetaObject& meta, const QString& scriptName = {});
    TClassDesc& DefineClass(const QString& name, const QString& parentName = {}); // hand-written descriptor
    TClassDesc& Globals(IScriptLibrary& library);
    // The names of an enumeration or set as constants of every script (DefineClass of a
    // QObject class declares its own Q_ENUMs and Q_FLAGs; Q_ENUM_NS ones come this way).
    void DefineEnum(const QMetaEnum& enumeration);
    const TClassDesc* FindClass(const QString& name) const;
    const TClassDesc* ClassFor(const QMetaObject* meta) const; // nearest declared ancestor
    // A class that is no QObject (Handle.h's DefineNativeClass fills the operations).
    TClassDesc& DefineNativeClass(const QString& name, const QString& parentName, const TNativeOps& ops);
    // The declared class of a handle's object: its own, or the nearest declared ancestor.
    const TClassDesc* NativeClassOf(const TObjectRef& ref) const;

    // Loads a registered library by its name (case-insensitive); false when unknown.
    // Init runs once per engine.
    bool AddLibrary(QStringView libraryName, bool forceLoad = true);
    bool HasLibrary(QStringView libraryName) const;

    void AddComponent(QObject* component); // by objectName
    // A native object a binding made and hands over: the script frees it, else the engine does
    // with the others the script created.
    TScriptValue Adopt(void* root, const TNativeOps& ops);
    void AddObject(const QString& name, QObject* object);
    void AddObject(const QString& name, TScriptValue object); // a handle (Handle.h's makeHandle)

    void SetSource(const QString& source);
    TCompileResult Compile();
    TRunResult Execute();
    TRunResult ExecuteSubroutine(QStringView routine, std::span<TScriptValue> args);
    bool HasRoutine(QStringView routine) const;
    // As ExecuteSubroutine, but an error propagates to the caller as an Exception
    // (event handlers: the code raising the event sees the script's exception).
    TScriptValue CallSubroutine(QStringView routine, std::span<TScriptValue> args);

    TScriptValue Variable(QStringView name) const;
    bool SetVariable(QStringView name, TScriptValue value);

    bool CanDispatchEvents() const;
    // Ends the running script at its next statement, without an error (as the script's Halt).
    void Halt();
    // Bounds on each run the host starts (Execute, or a routine called while nothing runs):
    // statements and loop turns counted, and wall time; 0 lifts them. Past one, or
    // after Cancel (callable from any thread; seen within a thousand statements or so), the
    // run ends with an error the script cannot catch.
    void SetStepLimit(qint64 steps);
    void SetTimeLimit(int milliseconds);
    void Cancel();
    // As Cancel, with the error the run ends with (class "EAbort": a stop the host keeps quiet).
    // Asked on the engine's thread, the run ends before its next statement.
    void Stop(const QString& errorClass, const QString& message);
    // The program is ending: the run going on stops before its next statement with a quiet
    // EAbort (no later Stop changes it), no event reaches a script any more, and every run
    // started afterwards stops at its first statement.
    void Shutdown(const QString& message);
    bool IsShutDown() const { return shutdown_; }

    // The host's watch over each run it starts (nested runs, an event the script raised,
    // belong to the outer one): started as it begins, tick every thousand statements or so
    // while it runs (it may let events run, or Stop the run; never re-entered), ended once
    // it is over, however it ended. None of them may throw.
    struct TRunHooks
    {
        std::function<void()> started;
        std::function<void()> tick;
        std::function<void()> ended;
    };
    void SetRunHooks(TRunHooks hooks);
    bool IsRunning() const { return depth_ > 0; }

    // The text of an error that leaves the host's outermost call of a routine (an event
    // handler) for the host: the host names the place (its screen, the routine, the line).
    // Not applied to an EAbort, nor to ExecuteSubroutine's result. None: the script's message.
    void SetHostErrorText(std::function<QString(const TRunResult&)> text);

    // Script units named in `uses` that are no library.
    void SetUnitResolver(std::function<std::optional<QString>(QStringView unitName)> resolver);
    // Called before a script frees a QObject: true when the host took the freeing over
    // (a control in the middle of its own event is freed once that event is over).
    void SetFreeHandler(std::function<bool(QObject*)> handler);

    // Script output of WriteLn (tests and hosts capture it).
    void SetOutput(std::function<void(const QString&)> sink) { output_ = std::move(sink); }
    void Write(const QString& text) { if (output_) output_(text); }

    // Event hooks: install a script routine as an object's event handler.
    bool HookEvent(QObject* object, const QString& eventName, const QString& routine,
                   THookMode mode = THookMode::Replace);
    bool UnhookEvent(QObject* object, const QString& eventName);

    // Internals shared with the evaluator.
    struct Impl;
    Impl& impl() { return *d; }

private:
    TScriptValue callSubroutine(QStringView routine, std::span<TScriptValue> args, bool forHost);

    friend struct TProgram;
    std::unique_ptr<Impl> d;
    int depth_ = 0;
    bool halted_ = false;
    bool compiling_ = false;
    bool destroying_ = false;
    bool shutdown_ = false;
    std::function<void(const QString&)> output_;
    friend class TRunGuard;
};

} // namespace zeq::script
