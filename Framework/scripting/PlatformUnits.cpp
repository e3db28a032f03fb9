// DBCommon, Grids, DBClient, Provider and ShellAPI: what a screen script reaches through
// them, over the dataset engine, the provider and the desktop.
#include "Framework/scripting/PlatformUnits.h"
#include "Framework/scripting/PlatformLibraries.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/UnitLibrary.h"

#include "Framework/data/TB.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/Resolver.h"
#include "platform/script/Events.h"
#include "platform/script/Handle.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace zeq::scripting {

using namespace zeq::script;

namespace {

using K = TScriptValueKind;

// Turns a Latin-1 literal into the QString the engine's calls take. QStringLiteral would need the
// literal itself, while the helpers below are handed their names as pointers.
QString s(const char* text)
{
    return QString::fromLatin1(text);
}

// A class of the unit that this program does not have: declared, so typed variables and
// `is` compile; creating one is the error.
void absentClass(TScriptEngine& e, TClassDesc& g, const char* name)
{
    // The handler below keeps its own copy of the name, because it may run long after this call
    // has returned and still has to quote it in the error.
    const QString cls = s(name);
    // Declaring the class covers its use as a type. The global method of the same name, defined
    // next, is what throws, so a script that merely mentions the class compiles and fails only
    // when that call runs.
    e.DefineClass(cls);
    g.DefineMethod(cls, 1, TResultKind::Class, nullptr,
                   [cls](TCallContext&) { throw EScriptError(QStringLiteral("%1 is not available").arg(cls)); },
                   false, 1);
}

// A set as scripts read it: the ordinals of the bits set.
TScriptValue setOf(unsigned bits)
{
    // The reverse of conv::toSet: bits 5 (binary 101) give the array [0, 2], in ascending order,
    // and 0 gives an empty array.
    std::vector<TScriptValue> items;
    // Thirty-two positions match the 0 to 31 that conv::toSet accepts. The shift is on an unsigned
    // 1 so that bit 31 is well defined.
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << i))
            items.emplace_back(qint64(i));
    return TScriptValue::array(std::move(items));
}

// Registers a property with a getter and no setter. The getter is copied into the handler and gets
// the native object behind the script's value, already typed as T, so the bindings need no casts
// of their own.
template <class T, class G>
void readOnly(TClassDesc& cls, const char* name, K kind, G get)
{
    cls.DefineProp(s(name), kind, [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<T>(c))); });
}

// As readOnly, plus a setter that receives the assigned script value unconverted. Converting it
// and checking its range is therefore the work of each setter, before it touches the object.
template <class T, class G, class S>
void readWrite(TClassDesc& cls, const char* name, K kind, G get, S set)
{
    cls.DefineProp(s(name), kind, [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<T>(c))); },
                   [set](TCallContext& c) { set(*nativeSelf<T>(c), c.InputArg(0)); });
}

// Binds a method whose callable receives the object and the whole call context: it reads its own
// arguments and returns its own result. argc counts the script's arguments without the object, so
// UndoLastChange(x) has 1 and reads it as InputArg(0).
template <class T, class F>
void method(TClassDesc& cls, const char* name, int argc, TResultKind result, F f)
{
    cls.DefineMethod(s(name), argc, result, nullptr, [f](TCallContext& c) { f(*nativeSelf<T>(c), c); });
}

// ---------------------------------------------------------------- DBCommon

void initDBCommon(TScriptEngine&, TClassDesc& g)
{
    // Strict makes a Null argument a conversion error; it does not pass for an empty SQL text.
    g.DefineMethod(s("GetTableNameFromSQL"), 1, TResultKind::Any, nullptr, [](TCallContext& c) {
        c.ReturnOutputArg(TableNameFromSql(conv::toText(c.InputArg(0), TNullText::Strict)));
    });
}

// ---------------------------------------------------------------- Grids

void initGrids(TScriptEngine& e, TClassDesc& g)
{
    e.AddLibrary(s("Controls"));
    // TGridOption, TGridDrawState and TGridState, by ordinal
    DefineConstants(g, {{"goFixedVertLine", 0}, {"goFixedHorzLine", 1}, {"goVertLine", 2}, {"goHorzLine", 3},
                  {"goRangeSelect", 4}, {"goDrawFocusSelected", 5}, {"goRowSizing", 6}, {"goColSizing", 7},
                  {"goRowMoving", 8}, {"goColMoving", 9}, {"goEditing", 10}, {"goTabs", 11}, {"goRowSelect", 12},
                  {"goAlwaysShowEditor", 13}, {"goThumbTracking", 14},
                  {"gdSelected", 0}, {"gdFocused", 1}, {"gdFixed", 2},
                  {"gsNormal", 0}, {"gsSelecting", 1}, {"gsRowSizing", 2}, {"gsColSizing", 3}, {"gsRowMoving", 4},
                  {"gsColMoving", 5}});
    // the framework's grids are the data grid and the classic grid
    for (const char* name : {"TStringGrid", "TDrawGrid", "TCustomGrid", "TInplaceEdit"})
        absentClass(e, g, name);
}

// ---------------------------------------------------------------- DBClient

void initDBClient(TScriptEngine& e, TClassDesc& g)
{
    // The DB unit goes first because TClientDataSet is declared below as a descendant of TDataSet,
    // by name.
    e.AddLibrary(s("DB"));
    // This function runs for an engine that loads the unit, but event adapters belong to the
    // process. The static's initializer runs a single time whatever the number of engines; the
    // bool merely gives it something to hold.
    static const bool adapters = [] {
        // The signature has to be that of OnReconcileError, and the name the one DefineNativeEvent
        // uses further down. The action is a reference, since it is through it that a handler
        // answers with one of the ra constants.
        DefineEventAdapter<void(TCustomClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&)>(
            s("TReconcileErrorEvent"));
        return true;
    }();
    (void)adapters;
    using C = TClientDataSet;
    TClassDesc& c = DefineNativeClass<C>(e, s("TClientDataSet"), s("TDataSet"));
    // The framework's table always works through its own provider.
    readWrite<C>(c, "ProviderName", K::String,
                 [](C& o) {
                     // The object arrives as a TClientDataSet even when it is a TTB, so the cast
                     // is needed to ask the table for its own ProviderName.
                     const auto* t = dynamic_cast<const TTB*>(&o);
                     return TScriptValue(t ? t->ProviderName() : o.ProviderName());
                 },
                 [](C& o, const TScriptValue& v) {
                     // Refused before anything is set, so the failed assignment leaves the table
                     // as it was.
                     if (dynamic_cast<const TTB*>(&o))
                         throw EScriptError(QStringLiteral("TTB.ProviderName is read-only"));
                     o.SetProviderName(v.toString());
                 });
    readWrite<C>(c, "CommandText", K::String, [](C& o) { return TScriptValue(o.CommandText()); },
                 [](C& o, const TScriptValue& v) { o.SetCommandText(v.toString()); });
    readWrite<C>(c, "PacketRecords", K::Integer, [](C& o) { return TScriptValue(qint64(o.PacketRecords())); },
                 [](C& o, const TScriptValue& v) { o.SetPacketRecords(int(v.toInt())); });
    readWrite<C>(c, "FetchOnDemand", K::Boolean, [](C& o) { return TScriptValue(o.FetchOnDemand()); },
                 [](C& o, const TScriptValue& v) { o.SetFetchOnDemand(v.toBool()); });
    readWrite<C>(c, "LogChanges", K::Boolean, [](C& o) { return TScriptValue(o.LogChanges()); },
                 [](C& o, const TScriptValue& v) { o.SetLogChanges(v.toBool()); });
    readWrite<C>(c, "IndexFieldNames", K::String, [](C& o) { return TScriptValue(o.IndexFieldNames()); },
                 [](C& o, const TScriptValue& v) {
                     // A script variable typed TClientDataSet may hold a TTB. The cast sends the
                     // order to the table's own SetIndexFieldNames instead of the client
                     // dataset's.
                     if (auto* t = dynamic_cast<TTB*>(&o))
                         t->SetIndexFieldNames(v.toString());
                     else
                         o.SetIndexFieldNames(v.toString());
                 });
    // The kind is Empty because the value has no single scalar type: it reads as an array of
    // ordinals and may be written as an array or as an integer of bits.
    readWrite<C>(c, "StatusFilter", K::Empty, [](C& o) { return setOf(o.StatusFilter()); },
                 [](C& o, const TScriptValue& v) {
                     const int bits = conv::toSet(v);
                     // Four statuses exist, ordinals 0 to 3, so the valid bits are 0 to 15. [0, 2]
                     // gives 5 and passes; [4] gives 16 and is refused, as is a negative integer,
                     // whose high bits are set.
                     if (bits & ~0xF)
                         throw EConvertError(QStringLiteral("%1 is not a valid TUpdateStatusSet value").arg(bits));
                     o.SetStatusFilter(TUpdateStatusSet(bits));
                 });
    readOnly<C>(c, "UpdatesPending", K::Boolean, [](C& o) { return TScriptValue(o.UpdatesPending()); });
    // The status goes out as its ordinal, so scripts can compare it with the usUnmodified to
    // usDeleted constants defined below.
    method<C>(c, "UpdateStatus", 0, TResultKind::Integer,
              [](C& o, TCallContext& x) { x.ReturnOutputArg(qint64(o.UpdateStatus())); });
    method<C>(c, "MergeChangeLog", 0, TResultKind::None, [](C& o, TCallContext&) { o.MergeChangeLog(); });
    method<C>(c, "RevertRecord", 0, TResultKind::None, [](C& o, TCallContext&) { o.RevertRecord(); });
    method<C>(c, "UndoLastChange", 1, TResultKind::Any,
              [](C& o, TCallContext& x) { x.ReturnOutputArg(o.UndoLastChange(x.InputArg(0).toBool())); });
    // The type name must be one that already has an adapter, which is why the registration stands
    // at the top of this function.
    DefineNativeEvent(c, s("OnReconcileError"), s("TReconcileErrorEvent"), &TCustomClientDataSet::OnReconcileError);
    // These values come from the C++ enumerations themselves, so a script's constant equals what
    // UpdateStatus returns or what the reconcile event carries.
    DefineConstants(g, {{"raSkip", raSkip}, {"raAbort", raAbort}, {"raMerge", raMerge}, {"raCorrect", raCorrect},
                  {"raCancel", raCancel}, {"raRefresh", raRefresh}, {"usUnmodified", usUnmodified},
                  {"usModified", usModified}, {"usInserted", usInserted}, {"usDeleted", usDeleted},
                  {"ukModify", ukModify}, {"ukInsert", ukInsert}, {"ukDelete", ukDelete}});
}

// ---------------------------------------------------------------- Provider

// TProviderOption by ordinal; only poAllowCommandText has a meaning here.
struct TProviderOptionName
{
    const char* name;
    // A position in the set, not a mask: it is tested as 1 << ordinal.
    int ordinal;
};
// One table serves two purposes in initProvider: it supplies the script constants and it names the
// option in the error when a script asks for one that has no meaning here.
const TProviderOptionName providerOptions[] = {
    {"poFetchBlobsOnDemand", 0}, {"poFetchDetailsOnDemand", 1}, {"poIncFieldProps", 2},
    {"poCascadeDeletes", 3},     {"poCascadeUpdates", 4},       {"poReadOnly", 5},
    {"poAllowMultiRecordUpdates", 6}, {"poDisableInserts", 7}, {"poDisableEdits", 8},
    {"poDisableDeletes", 9},     {"poNoReset", 10},             {"poAutoRefresh", 11},
    {"poPropogateChanges", 12},  {"poAllowCommandText", 13},    {"poRetainServerOrder", 14},
};
// Must stay equal to the poAllowCommandText row above. It is the script's ordinal, while
// poAllowCommandText in C++ is the provider's own flag; the Options property translates between
// the two in both directions.
constexpr int kAllowCommandText = 13;

void initProvider(TScriptEngine& e, TClassDesc& g)
{
    e.AddLibrary(s("DB"));
    using P = TDataSetProvider;
    TClassDesc& c = DefineNativeClass<P>(e, s("TDataSetProvider"), s("TComponent"));
    // With a factory the class can be created from a script, unlike the classes declared through
    // absentClass.
    SetNativeFactory<P>(c);
    // The dataset crosses as a handle: makeHandle wraps the pointer on reading, and handleCast
    // turns the script's value back into a TDataSet on writing.
    readWrite<P>(c, "DataSet", K::Object, [](P& o) { return makeHandle(o.DataSet()); },
                 [](P& o, const TScriptValue& v) { o.SetDataSet(handleCast<TDataSet>(v)); });
    readWrite<P>(c, "UpdateMode", K::Integer, [](P& o) { return TScriptValue(qint64(o.UpdateMode())); },
                 [](P& o, const TScriptValue& v) {
                     // Kept in 64 bits until the range check is done; cutting it to the
                     // enumeration first could turn a huge number into a valid mode.
                     const qint64 m = v.toInt();
                     // Relies on upWhereAll and upWhereKeyOnly being the first and last values of
                     // the enumeration. A mode added outside them would be refused here.
                     if (m < upWhereAll || m > upWhereKeyOnly)
                         throw EConvertError(QStringLiteral("%1 is not a valid TUpdateMode value").arg(m));
                     o.SetUpdateMode(static_cast<TUpdateMode>(m));
                 });
    // With the flag set, reading gives bit 13, that is 8192, which setOf turns into [13]; without
    // it the array is empty.
    readWrite<P>(c, "Options", K::Empty,
                 [](P& o) { return setOf(o.Options() & poAllowCommandText ? 1u << kAllowCommandText : 0u); },
                 [](P& o, const TScriptValue& v) {
                     const int bits = conv::toSet(v);
                     // The whole set is checked before SetOptions, so a refused option leaves the
                     // provider unchanged. For example [5] gives 32, which matches poReadOnly and
                     // raises the error with that name.
                     for (const TProviderOptionName& p : providerOptions)
                         if (p.ordinal != kAllowCommandText && (bits & (1 << p.ordinal)))
                             throw EScriptError(QStringLiteral("TDataSetProvider.Options: %1 is not available")
                                                    .arg(s(p.name)));
                     // The assignment replaces the options: [13] turns command texts on, and an
                     // empty set turns them off again.
                     o.SetOptions(bits & (1 << kAllowCommandText) ? TProviderOptions(poAllowCommandText) : 0);
                 });
    for (const TProviderOptionName& p : providerOptions)
        g.AddConstant(s(p.name), qint64(p.ordinal));
    DefineConstants(g, {{"upWhereAll", upWhereAll}, {"upWhereChanged", upWhereChanged}, {"upWhereKeyOnly", upWhereKeyOnly}});
    // the fields' provider flags, which the update modes read
    DefineConstants(g, {{"pfInUpdate", 0}, {"pfInWhere", 1}, {"pfInKey", 2}, {"pfHidden", 3}});
    // The flags belong to each field although it is the provider that reads them, so this unit
    // adds the property to TField, after DB has been added above.
    TClassDesc& f = DefineNativeClass<TField>(e, s("TField"), s("TObject"));
    readWrite<TField>(f, "ProviderFlags", K::Empty, [](TField& o) { return setOf(o.ProviderFlags()); },
                      [](TField& o, const TScriptValue& v) {
                          const int bits = conv::toSet(v);
                          // Four flags, ordinals 0 to 3, as in the pf constants: [pfInUpdate,
                          // pfInWhere] gives 3, while an element 4 gives 16 and is refused.
                          if (bits & ~0xF)
                              throw EConvertError(QStringLiteral("%1 is not a valid TProviderFlags value").arg(bits));
                          o.SetProviderFlags(TProviderFlags(bits));
                      });
}

// ---------------------------------------------------------------- ShellAPI

// ShellExecute's answers: above 32 for success, the SE_ERR codes otherwise.
constexpr int kShellOk = 42;
// Also the answer for an empty file name and for a program that the search path does not have.
constexpr int kFileNotFound = 2;
// Given when the program was found but its process could not be started.
constexpr int kAccessDenied = 5;
// Given when the desktop reports that it could not open the document, folder or address.
constexpr int kNoAssociation = 31;

// Opens a document, a folder or an address with the desktop's program for it, or starts a
// program with Parameters as its arguments (split like a command line, never given to a
// shell) in Directory.
int shellExecute(const QString& operation, const QString& file, const QString& parameters, const QString& directory)
{
    // Case and surrounding blanks do not matter, so ' Open ' is accepted. The error below still
    // quotes the text as the script wrote it.
    const QString op = operation.trimmed().toLower();
    // An empty operation means open. Others, such as print, raise an error instead of returning a
    // code, because no desktop call here corresponds to them.
    if (!op.isEmpty() && op != u"open")
        throw EScriptError(QStringLiteral("ShellExecute: the operation '%1' is not available").arg(operation));
    const QString name = file.trimmed();
    if (name.isEmpty())
        return kFileNotFound;
    const QUrl url(name);
    // A scheme must have more than one letter, so the drive letter of a Windows path is not taken
    // for one. 'report.pdf' has no scheme at all and goes on to the file search below, as does an
    // absolute path.
    if (url.isValid() && url.scheme().size() > 1 && !QFileInfo(name).isAbsolute())
        return QDesktopServices::openUrl(url) ? kShellOk : kNoAssociation;
    QFileInfo fi(name);
    // A relative name is looked up in Directory when one is given, and in the process's current
    // directory otherwise.
    if (fi.isRelative() && !directory.isEmpty())
        fi = QFileInfo(QDir(directory), name);
    // Stays empty until something that can be run is found; the test after the branches relies on
    // that.
    QString program;
    if (fi.exists()) {
        // Both tests are needed, since on Unix a folder normally carries the execute permission
        // too. Folders and ordinary documents go to the desktop, and Parameters plays no part for
        // them.
        if (!(fi.isFile() && fi.isExecutable()))
            return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())) ? kShellOk : kNoAssociation;
        // The absolute path is needed because the process may start in another folder than the one
        // the name was resolved from.
        program = fi.absoluteFilePath();
    } else if (!name.contains(u'/')) {
        // A bare name such as 'notepad' is searched for in the system's path. A name with a slash
        // is a definite place that does not exist, so it is not searched for and ends as not
        // found.
        program = QStandardPaths::findExecutable(name);
    }
    if (program.isEmpty())
        return kFileNotFound;
    // Without Directory the program starts in its own folder, not in that of this process.
    const QString folder = directory.isEmpty() ? QFileInfo(program).absolutePath() : directory;
    // splitCommand honours double quotes: -a "b c" becomes the two arguments -a and b c. The
    // process is detached, so success means that it started; its exit code is not waited for.
    return QProcess::startDetached(program, QProcess::splitCommand(parameters), folder) ? kShellOk : kAccessDenied;
}

void initShellAPI(TScriptEngine&, TClassDesc& g)
{
    // Of the six arguments, numbers 1 to 4 are read. Null texts are tolerated as empty, so a Null
    // operation means open and a Null directory means none.
    g.DefineMethod(s("ShellExecute"), 6, TResultKind::Integer, nullptr, [](TCallContext& c) {
        // the first argument (the window the system's messages would belong to) means nothing here
        auto text = [&c](int i) { return conv::toText(c.InputArg(i), TNullText::Tolerant); };
        c.ReturnOutputArg(qint64(shellExecute(text(1), text(2), text(3), text(4))));
    });
    // shellExecute itself answers with 2, 5 or 31 when it fails. The other codes are defined so
    // that scripts testing for them compile.
    DefineConstants(g, {{"SE_ERR_FNF", kFileNotFound}, {"SE_ERR_PNF", 3}, {"SE_ERR_ACCESSDENIED", kAccessDenied},
                  {"SE_ERR_OOM", 8}, {"SE_ERR_SHARE", 26}, {"SE_ERR_ASSOCINCOMPLETE", 27},
                  {"SE_ERR_NOASSOC", kNoAssociation}});
}

} // namespace

// Hands over pairs of unit name and init function; no class or constant is defined at this point.
// An init function gets the engine and the description of the unit's globals, and does its
// defining there.
void RegisterPlatformUnits()
{
    RegisterUnitLibraries({
        {"DBCommon", initDBCommon}, {"Grids", initGrids},       {"DBClient", initDBClient},
        {"Provider", initProvider}, {"ShellAPI", initShellAPI},
    });
}

} // namespace zeq::scripting
