#pragma once
// Internals shared by the evaluator, the runtime library and the engine.
#include "platform/script/Engine.h"
#include "platform/script/Lexer.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace zeq::script {

struct TRoutine;
struct TStmt;
struct TScriptFrame;

// The script-visible exception object (`on E: Exception do ... E.Message`).
class TScriptExceptionObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Message READ Message WRITE SetMessage)
public:
    TScriptExceptionObject(QString className, QString message)
        : className_(std::move(className)), message_(std::move(message)) {}
    const QString& ClassName() const { return className_; }
    QString Message() const { return message_; }
    void SetMessage(const QString& m) { message_ = m; }

private:
    QString className_;
    QString message_;
};

// A script exception in flight: the object raised and where it was raised.
class EScriptException : public Exception
{
public:
    EScriptException(TScriptValue object, QString className, QString message)
        : Exception(message), object_(std::move(object)), className_(std::move(className)) {}
    QString ClassName() const override { return className_; }
    const TScriptValue& Object() const { return object_; }

    int line = 0;
    int col = 0;
    QStringList callStack;
    bool traced = false;

private:
    TScriptValue object_;
    QString className_;
};

// Ends a run from Halt, or with an error when a stop of the host's ends it (limits, Cancel);
// not catchable by scripts.
struct EHaltSignal
{
    std::shared_ptr<EScriptException> error;
};

EScriptException makeScriptException(const QString& className, const QString& message);
// Native exception (or anything thrown) to a script exception; fills the trace from the frame.
EScriptException toScriptException(TScriptFrame& f);
void traceInto(EScriptException& e, const TScriptFrame& f);

struct TScriptFrame
{
    TScriptEngine* engine = nullptr;
    TScriptValue* locals = nullptr;
    TScriptValue** refs = nullptr;
    TScriptFrame* caller = nullptr;
    TScriptFrame* outer = nullptr; // the enclosing routine's frame, for nested routines
    const TRoutine* routine = nullptr;
    int line = 0;
    int col = 0;
    std::vector<TScriptValue>* withs = nullptr; // innermost last
};

struct TBuiltinArgs
{
    TScriptEngine& engine;
    TScriptFrame& frame;
    TScriptValue* a;
    int n;
};

struct TBuiltin
{
    const char* name;
    int minArgs;
    int maxArgs;
    quint32 varMask; // by-reference arguments
    TScriptValue (*fn)(TBuiltinArgs&);
};

const TBuiltin* findBuiltin(const QString& lowerName);

// The process format settings as script variables (DecimalSeparator, ShortDateFormat, ...):
// the index of one by its lower-case name, or -1; its value; a new value for it.
int findFormatSetting(const QString& lowerName);
TScriptValue readFormatSetting(int index);
void writeFormatSetting(int index, const TScriptValue& value);
// Free / Destroy / FreeAndNil: QObjects are deleted; other objects only when the script
// created them.
void freeScriptObject(TScriptEngine& engine, const TScriptValue& object);
QString formatText(const QString& format, const std::vector<TScriptValue>& args);

struct TProgram
{
    std::vector<TScriptValue> globals;
    std::unordered_map<QString, int> globalIndex;         // lower name
    std::unordered_map<QString, TScriptValue> constants; // script-level constants
    std::vector<std::unique_ptr<TRoutine>> routines;
    std::unordered_map<QString, TRoutine*> routineIndex;
    std::unique_ptr<TStmt> main;
    ~TProgram();
};

std::unique_ptr<TProgram> compileProgram(TScriptEngine& engine, const QString& source); // throws ECompileError
void runMain(TScriptEngine& engine, TProgram& program);
TScriptValue runRoutine(TScriptEngine& engine, TProgram& program, const TRoutine& routine, std::span<TScriptValue> args,
                        TScriptFrame* caller);
const TRoutine* findRoutine(const TProgram& program, const QString& lowerName);

// Members of objects and classes, for the evaluator and the reflection routines.
struct TMemberCache
{
    const void* key = nullptr;
    int kind = 0;
    const void* desc = nullptr;
    int index = -1;
    const void* cls = nullptr; // the class of the object the member was found on
};
TScriptValue getMember(TScriptFrame& f, const TScriptValue& base, const QString& name, const QString& lowerName,
                       TMemberCache& cache);
void setMember(TScriptFrame& f, const TScriptValue& base, const QString& name, const QString& lowerName,
               const TScriptValue& v, TMemberCache& cache);
TScriptValue callMember(TScriptFrame& f, const TScriptValue& base, const QString& name, const QString& lowerName,
                        TScriptValue* args, int argc, quint64& writtenBack, TMemberCache& cache);
bool hasMember(TScriptEngine& engine, const TScriptValue& base, const QString& lowerName);
// Indexed properties of base's class: the one named (lower case), or with an empty name the
// default one. False when the class has none such (the caller then indexes the member's value).
bool readIndexed(TScriptFrame& f, const TScriptValue& base, const QString& lowerName, TScriptValue* indexes, int n,
                 TScriptValue& out);
// Whether base's class has the indexed property (lower case); false for nil and freed objects.
bool hasIndexedProp(TScriptEngine& engine, const TScriptValue& base, const QString& lowerName);
bool writeIndexed(TScriptFrame& f, const TScriptValue& base, const QString& lowerName, TScriptValue* indexes, int n,
                  const TScriptValue& v);
// Integer(Obj) and back: an object as a number that stays valid while the engine lives; the
// number maps to the guarded object, never to its address. 0 is nil.
qint64 objectToHandle(TScriptEngine& engine, const TScriptValue& object);
TScriptValue handleToObject(TScriptEngine& engine, qint64 handle);
// A Q_INVOKABLE method of o's class by name (any case) taking argc arguments; -1 when none.
int invokableIndex(const QMetaObject* meta, const QString& lowerName, int argc);
TScriptValue callInvokable(QObject* o, int methodIndex, TScriptValue* args, int argc);
TScriptValue invokeMethod(TScriptFrame& f, const TMethodDesc& m, QObject* self, const TClassDesc* cls, TScriptValue* args,
                          int argc, quint64& writtenBack);

// Engine internals.
struct TLoadedLibrary
{
    std::unique_ptr<IScriptLibrary> library;
    QString name;
    std::unique_ptr<TClassDesc> globals;
};

struct THookRecord
{
    QPointer<QObject> object;
    const TEventDesc* event = nullptr;
    std::any previous;
    std::shared_ptr<void> state;
    void* native = nullptr; // an object that is no QObject, guarded by its token
    std::weak_ptr<void> alive;

    bool isOn(const void* target) const
    {
        return native ? native == target && !alive.expired() : object.data() == target;
    }
    void* target() const { return native ? (alive.expired() ? nullptr : native) : object.data(); }
};

// An object a script created from a class that is no QObject: freed by the script, by
// its owner, or with the engine when it has none by then.
struct TCreatedObject
{
    void* root = nullptr;
    std::weak_ptr<void> alive;
    const TNativeOps* ops = nullptr;
};

struct TScriptEngine::Impl
{
    QString source;
    std::unique_ptr<TProgram> program;
    std::vector<TLoadedLibrary> libraries;
    std::unordered_map<QString, std::unique_ptr<TClassDesc>> classes; // lower name
    std::unordered_map<const QMetaObject*, TClassDesc*> byMeta;
    std::unordered_map<QString, int> hostIndex;
    std::vector<TScriptValue> hostObjects;
    std::function<std::optional<QString>(QStringView)> unitResolver;
    std::function<bool(QObject*)> freeHandler;
    std::vector<THookRecord> hooks;
    mutable std::unordered_map<std::type_index, const TClassDesc*> nativeByType; // own types and resolved ones
    std::vector<TClassDesc*> nativeClasses;
    std::vector<TCreatedObject> created;
    int callDepth = 0;
    QStringList loadingUnits;
    std::vector<TScriptValue> handles;                 // Integer(Obj): number - 1 is the index
    std::unordered_map<const void*, qint64> handleOf; // by the object's identity
    std::unordered_map<QString, TScriptValue> enumConstants; // bound classes' enumeration names

    // Stops of the outermost run, looked at when ticks runs out (see tick).
    int ticks = 1;  // statements and loop turns left until the next look
    int slice = 1;  // what ticks last started from
    qint64 steps = 0;
    qint64 stepLimit = 0; // 0: none
    int timeLimitMs = 0;  // 0: none
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    bool haltRequested = false;
    bool shutdown = false; // cancelRequested stays set: every run stops at once
    std::atomic<bool> cancelRequested{false};
    std::mutex stopMutex; // the stop's error, set from any thread
    QString stopClass;
    QString stopMessage;
    TScriptEngine::TRunHooks runHooks;
    std::function<QString(const TRunResult&)> hostErrorText;
    bool inTick = false;
    const char* stackFloor = nullptr; // of the thread running, for script calls
    void startRun();

    const TClassDesc* exceptionClass(const QString& name); // known or made a descendant of Exception
};

// True when this thread's stack is down to its reserve: no deeper script call or parse.
bool stackNearlyFull();
const char* currentStackFloor(); // the address of that reserve's top; null when not known

// Counts a statement or loop turn (any endless run takes endless statements or turns);
// every so often looks whether the run must stop.
void checkStops(TScriptFrame& f);
inline void tick(TScriptFrame& f)
{
    if (--f.engine->impl().ticks <= 0)
        checkStops(f);
}
// Where a statement goes on after an expression that may have waited for the user (a
// branch's condition): a stop asked meanwhile ends the run before the branch.
inline void stopIfAsked(TScriptFrame& f)
{
    if (f.engine->impl().ticks <= 0)
        checkStops(f);
}

} // namespace zeq::script
