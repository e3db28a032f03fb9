// The script engine's public face: compile, run, call routines, hook events, reach variables.
#pragma once
#include "platform/script/Binding.h"

#include <QObject>
#include <QStringList>
#include <optional>
#include <span>

namespace zeq::script {

struct Program;
struct Frame;
class Dispatcher;

struct CompileResult
{
    bool ok = true;
    QString message;
    int line = 0;
    int col = 0;
};

struct RunResult
{
    bool ok = true;
    QString errorClass;  // exception class of an uncaught error
    QString message;
    int line = 0;
    int col = 0;
    QStringList callStack; // innermost first: "Routine (line:col)"
    Value result;          // of executeSubroutine
};

// How a script routine joins an event that already has a handler.
enum class HookMode { Replace, Before, After };

// One script engine: a program, the libraries added to it, the host's objects.
// Runs on the thread that created it; re-entrant (bindings and events may call back in).
class Engine : public QObject
{
    Q_OBJECT
public:
    explicit Engine(QObject* parent = nullptr);
    ~Engine() override;

    // Declarations, for libraries' init.
    ClassDesc& defineClass(const QMetaObject& meta);
    ClassDesc& defineClass(const QString& name, const QString& parentName = {}); // hand-written descriptor
    ClassDesc& globals(Library& library);
    const ClassDesc* findClass(const QString& name) const;
    const ClassDesc* classFor(const QMetaObject* meta) const; // nearest declared ancestor

    // Loads a registered library by its name (case-insensitive); false when unknown.
    // Init runs once per engine.
    bool addLibrary(QStringView libraryName, bool forceLoad = true);
    bool hasLibrary(QStringView libraryName) const;

    void addComponent(QObject* component); // by objectName
    void addObject(const QString& name, QObject* object);

    void setSource(const QString& source);
    CompileResult compile();
    RunResult execute();
    RunResult executeSubroutine(QStringView routine, std::span<Value> args);
    bool hasRoutine(QStringView routine) const;
    // As executeSubroutine, but an error propagates to the caller as an Exception
    // (event handlers: the code raising the event sees the script's exception).
    Value callSubroutine(QStringView routine, std::span<Value> args);

    Value variable(QStringView name) const;
    bool setVariable(QStringView name, Value value);

    bool canDispatchEvents() const;
    void halt();
    bool isRunning() const { return depth_ > 0; }

    // Script units named in `uses` that are no library.
    void setUnitResolver(std::function<std::optional<QString>(QStringView unitName)> resolver);

    // Script output of WriteLn (tests and hosts capture it).
    void setOutput(std::function<void(const QString&)> sink) { output_ = std::move(sink); }
    void write(const QString& text) { if (output_) output_(text); }

    // Event hooks: install a script routine as an object's event handler.
    bool hookEvent(QObject* object, const QString& eventName, const QString& routine, HookMode mode = HookMode::Replace);
    bool unhookEvent(QObject* object, const QString& eventName);

    // Internals shared with the evaluator.
    struct Impl;
    Impl& impl() { return *d; }

private:
    friend struct Program;
    std::unique_ptr<Impl> d;
    int depth_ = 0;
    bool halted_ = false;
    bool compiling_ = false;
    bool destroying_ = false;
    std::function<void(const QString&)> output_;
    friend class RunGuard;
};

} // namespace zeq::script
