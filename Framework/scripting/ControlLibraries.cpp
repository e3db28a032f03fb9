// The data controls, the record view and the import and export components for scripts:
// each library declares its class, the class's few operations and a Register routine;
// the grid and the code field also hand their events to script routines.
#include "Framework/scripting/ControlLibraries.h"

#include "Framework/controls/classic/TBCheckBox.h"
#include "Framework/controls/classic/TBComboBox.h"
#include "Framework/controls/classic/TBData.h"
#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/classic/TBImage.h"
#include "Framework/controls/classic/TBLookupCombo.h"
#include "Framework/controls/classic/TBNavigator.h"
#include "Framework/controls/classic/TBSpinEdit.h"
#include "Framework/controls/fields/TBCustom.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/importacao/ZEQImport.h"
#include "Framework/data/TB.h"
#include "Framework/scripting/GridColumnObject.h"
#include "Framework/scripting/KeyCodes.h"
#include "Framework/scripting/NativeBinder.h"
#include "Framework/scripting/RecordViewObject.h"
#include "Framework/scripting/VclProperties.h"
#include "Framework/scripting/ZeqRttiScript.h"

#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/script/Events.h"
#include "platform/ui/grid/GridColumn.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTreeView>

#include <array>

namespace zeq::scripting {

using namespace zeq::script;

namespace {

using K = TScriptValueKind;

QString s(const char* text)
{
    return QString::fromLatin1(text);
}

// Returns empty text for an argument the script left out and for Null, so the operations below can
// pass the result straight on.
QString text(const TCallContext& c, int i)
{
    return i < c.InputArgCount() ? conv::toText(c.InputArg(i), TNullText::Tolerant) : QString();
}

// The cast gives null both when there is no current object and when the object is of another
// class; either way the script gets an error. Callers may therefore use the reference without a
// check of their own.
template <class W>
W& self(const TCallContext& c)
{
    auto* w = qobject_cast<W*>(c.CurrentObject());
    if (!w)
        throw EScriptError(QStringLiteral("Acesso a um objeto nulo"));
    return *w;
}

// Defines a method whose body f gets the object already cast to W. The body is copied into the
// stored lambda, so a temporary will do. defaults counts the trailing parameters that may be left
// out: CriaCampo, with argc 3 and defaults 2, takes one to three arguments.
template <class W, class F>
TMethodDesc& member(TClassDesc& cls, const char* name, int argc, TResultKind result, F f, int defaults = 0,
                    const char* argDef = "")
{
    return cls.DefineMethod(
        s(name), argc, result, nullptr, [f](TCallContext& c) { f(self<W>(c), c); }, false, defaults, s(argDef));
}

// One library: its name, and what it declares.
class TatControlLibrary : public IScriptLibrary
{
public:
    using TInit = void (*)(TScriptEngine&, TClassDesc& globals);
    // One class serves all the libraries of this file; they differ only in the name and the
    // function passed here. init is a plain function pointer, so it cannot carry state of its own.
    TatControlLibrary(const char* name, TInit init) : name_(s(name)), init_(init) {}
    QString LibraryName() const override { return name_; }
    // Hands init the globals that belong to this library, which is where its constants and its
    // Register routine end up.
    void Init(TScriptEngine& engine) override { init_(engine, engine.Globals(*this)); }

private:
    QString name_;
    TInit init_;
};

// Register: the class into the registry that builds components by class name (the
// designer's palette has no counterpart here).
void registerRoutine(TClassDesc& g, void (*reg)())
{
    // Loading the library only declares the routine; reg runs when a script calls Register.
    g.DefineMethod(s("Register"), 0, TResultKind::None, nullptr, [reg](TCallContext&) { reg(); });
}

// For widgets with a one-argument constructor. The name in the registry is the C++ class name from
// the meta-object. An owner that is not itself a widget casts to null, and the new widget then
// starts without a parent.
template <class T>
void registerWidget()
{
    RegisterComponentClass(QString::fromLatin1(T::staticMetaObject.className()), &T::staticMetaObject,
                           [](TComponent* owner) -> QObject* { return new T(dynamic_cast<QWidget*>(owner)); });
}

// Like registerWidget, but for classes whose constructor takes the component owner itself, so no
// cast is needed and the owner is kept whatever its kind.
template <class T>
void registerComponent()
{
    RegisterComponentClass(QString::fromLatin1(T::staticMetaObject.className()), &T::staticMetaObject,
                           [](TComponent* owner) -> QObject* { return new T(owner); });
}

// Has the shape of a widget factory, so it can be passed by name to DefineWidgetClass. The widget
// is created without a parent.
template <class T>
QWidget* makeWidget()
{
    return new T();
}

// The data controls sit on the platform's data-aware editors.
TClassDesc& dataControl(TScriptEngine& e, const QMetaObject& meta, const char* name, TWidgetFactory make)
{
    // The library is added here, before the class is defined, so the callers do not have to add it
    // themselves.
    e.AddLibrary(s("DBCtrls"));
    return DefineWidgetClass(e, meta, s(name), std::move(make));
}

// What every adapter does around the script routine: the handlers installed before and
// after it run too, and nothing runs once the engine is gone.
template <class Fn, class Body, class... A>
void dispatch(TDispatchState& st, Body body, A&... a)
{
    // The engine pointer is read afresh on each event, since the handler can outlive the engine.
    // When it is gone, or cannot dispatch, the handlers before and after are skipped as well.
    TScriptEngine* e = st.engine.data();
    if (!e || !e->CanDispatchEvents())
        return;
    // The pointer form of any_cast gives null for an empty value or another signature instead of
    // throwing, and the second test skips an empty function. Fn must therefore be exactly the type
    // of the event, or the neighbouring handler is passed over silently.
    if (auto* before = std::any_cast<Fn>(&st.before); before && *before)
        (*before)(a...);
    // With no routine set, only the handlers before and after run.
    if (!st.routine.isEmpty())
        body(*e);
    // The arguments are references throughout, so this handler sees what the earlier one and the
    // script routine changed. An exception that leaves body keeps it from running.
    if (auto* after = std::any_cast<Fn>(&st.after); after && *after)
        (*after)(a...);
}

// The grid's columns reach scripts by handle.
std::any colEnter(std::shared_ptr<TDispatchState> st)
{
    using Fn = TQORcxGrid::TOnConEnter;
    // The lambda holds its own share of st, so the state lives as long as the handler does.
    return std::any(Fn([st](QObject* band, TGridColumn* item, QWidget* edit, const QString& column, bool& readOnly) {
        dispatch<Fn>(
            *st,
            [&](TScriptEngine& e) {
                // The order here is the order of the script routine's parameters. The array is
                // built inside body, after the earlier handler has run, so readOnly already
                // carries that handler's change.
                std::array<TScriptValue, 5> v{TScriptValue::object(band), makeHandle(item),
                                              TScriptValue::object(edit), TScriptValue(column), TScriptValue(readOnly)};
                e.CallSubroutine(st->routine, v);
                // readOnly is the one argument the routine may change; it is the fifth, hence
                // v[4]. Without this line the grid would not see the script's decision.
                readOnly = v[4].toBool();
            },
            band, item, edit, column, readOnly);
    }));
}

std::any antesPesquisa(std::shared_ptr<TDispatchState> st)
{
    using Fn = TQORcxGrid::TAntesInicarPesquisa;
    return std::any(Fn([st](TGridColumn* sender, const QString& campo, QString& filtro) {
        dispatch<Fn>(
            *st,
            [&](TScriptEngine& e) {
                std::array<TScriptValue, 3> v{makeHandle(sender), TScriptValue(campo), TScriptValue(filtro)};
                e.CallSubroutine(st->routine, v);
                // Copies the filter back for the grid to use; a routine that leaves Null in it
                // gives an empty filter.
                filtro = conv::toText(v[2], TNullText::Tolerant);
            },
            sender, campo, filtro);
    }));
}

// Nothing is read back after the call, because this event has no argument the routine may change.
std::any depoisPesquisa(std::shared_ptr<TDispatchState> st)
{
    using Fn = TQORcxGrid::TDepoisPesquisa;
    return std::any(Fn([st](TGridColumn* sender, const QString& campo, const QString& valor) {
        dispatch<Fn>(
            *st,
            [&](TScriptEngine& e) {
                std::array<TScriptValue, 3> v{makeHandle(sender), TScriptValue(campo), TScriptValue(valor)};
                e.CallSubroutine(st->routine, v);
            },
            sender, campo, valor);
    }));
}

// ---------------------------------------------------------------- the grids

void initQORcxGrid(TScriptEngine& e, TClassDesc& g)
{
    e.AddLibrary(s("Controls"));
    e.AddLibrary(s("DB"));
    // Initialised once per process, however many engines load this library, so the adapters are
    // registered a single time. The class definitions below belong to one engine and must stay
    // outside it.
    static const bool adapters = [] {
        RegisterEventAdapter(s("TOnConEnter"), &colEnter);
        RegisterEventAdapter(s("TAntesInicarPesquisa"), &antesPesquisa);
        RegisterEventAdapter(s("TDepoisPesquisa"), &depoisPesquisa);
        return true;
    }();
    (void)adapters;
    // The column class goes in before the grid, whose events hand columns to scripts.
    DefineGridColumnClass(e);
    using G = TQORcxGrid;
    // The constructor takes two arguments, so makeWidget does not fit and the factory is written
    // out.
    TClassDesc& c = DefineWidgetClass(e, G::staticMetaObject, s("TQORcxGrid"),
                                      [] { return static_cast<QWidget*>(new G(nullptr, nullptr)); });
    member<G>(c, "ExportGridData", 0, TResultKind::None, [](G& o, TCallContext&) { o.ExportGridData(); });
    member<G>(
        c, "CriaCampo", 3, TResultKind::None,
        [](G& o, TCallContext& x) {
            // Optional arguments are filled in by hand, and these values must agree with the
            // defaults in the declaration text below. CriaCampo with only a name loads the
            // properties (true) in view 0. The last argument of the C++ call is fixed to true and
            // is not offered to scripts.
            const bool carregar = x.InputArgCount() > 1 ? x.InputArg(1).toBool() : true;
            const int visao = x.InputArgCount() > 2 ? int(x.InputArg(2).toInt()) : 0;
            o.CriaCampo(text(x, 0), carregar, visao, true);
        },
        2, "pNomeCampo: string; pCarregarPropriedades: boolean = true; pView: integer = 0");
    member<G>(
        c, "RemoverCampo", 2, TResultKind::None,
        [](G& o, TCallContext& x) {
            o.RemoverCampo(text(x, 0), x.InputArgCount() > 1 ? int(x.InputArg(1).toInt()) : 0);
        },
        1, "pNomeCampo: string; pView: integer = 0");
    member<G>(c, "SelectedRecordCount", 0, TResultKind::Integer,
              [](G& o, TCallContext& x) { x.ReturnOutputArg(qint64(o.SelectedRecordCount())); });
    member<G>(
        c, "GetValueField", 2, TResultKind::Any,
        [](G& o, TCallContext& x) {
            // The result is a variant whose type depends on the column, which is why the method is
            // declared with kind Any.
            x.ReturnOutputArg(TScriptValue::fromVariant(o.GetValueField(int(x.InputArg(0).toInt()), text(x, 1))));
        },
        0, "pPosicaoRegistro: Integer; pNomeColuna:String");
    // The second name must be the one the adapter was registered under above; the event's own name
    // differs from it in spelling.
    c.DefineEvent(s("OnColEnter"), s("TOnConEnter"), &G::OnColEnter);
    c.DefineEvent(s("OnAntesInicarPesquisa"), s("TAntesInicarPesquisa"), &G::OnAntesInicarPesquisa);
    c.DefineEvent(s("OnDepoisPesquisa"), s("TDepoisPesquisa"), &G::OnDepoisPesquisa);
    // The numbers are written out because they are not consecutive: 2 is missing between nbCRUD
    // and nbDefinidoView.
    const std::pair<const char*, qint64> botoes[] = {{"nbNavegacao", 0}, {"nbCRUD", 1},         {"nbDefinidoView", 3},
                                                     {"nbNenhum", 4},    {"nbSomenteEdicao", 5}, {"WM_RESTOREFINDPANEL", 1025}};
    for (const auto& [name, value] : botoes)
        g.AddConstant(s(name), value);
    g.AddConstant(s("cstUltimaVisao"), TScriptValue(QStringLiteral("LG_ULTIMA_VISAO")));
    registerRoutine(g, [] {
        // Written out instead of using registerWidget, because this constructor takes the
        // component owner first and a second argument after it.
        RegisterComponentClass(s("TQORcxGrid"), &G::staticMetaObject,
                               [](TComponent* owner) -> QObject* { return new G(owner, nullptr); });
    });
}

// Stops a key the grid leaves alone on its way to the screen (a dialog would take Escape
// or Return as its own), and tells that it got there.
class TKeyStop : public QObject
{
public:
    // Set once a key press gets as far as the filtered object, which means the view inside it did
    // not keep the key.
    bool reached = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only key presses are held back; other events go on to the grid as usual. Returning true
        // ends the handling of the press there.
        if (event->type() != QEvent::KeyPress)
            return false;
        reached = true;
        return true;
    }
};

// The key goes to the grid as Qt's key press; one the grid takes comes back as 0.
void gridKeyDown(TTBGrid& grid, TCallContext& x)
{
    const qint64 code = x.InputArg(0).toInt();
    TQtKey k;
    // The range test comes first, so the cast to int is made only for codes from 0 to 65535; 65536
    // raises the error without being looked up. A code in range that QtKeyOf does not know raises
    // the same error.
    if (code < 0 || code > 0xFFFF || !QtKeyOf(int(code), conv::toSet(x.InputArg(1)), k))
        throw EScriptError(QStringLiteral("TTBGrid.KeyDown: no key has the code %1").arg(code));
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
    TKeyStop stop;
    // Noted before the key is sent, so that an editor opened by this key can be told from one that
    // was already open.
    const bool editing = grid.ActiveEditor() != nullptr;
    // The filter sits on the grid while the event goes to the tree view inside it, so it sees the
    // press only if the view passes it up. It is in place for this one event and removed straight
    // after, as stop is a local object.
    grid.installEventFilter(&stop);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and its accepted flag can be read afterwards.
    QCoreApplication::sendEvent(grid.TreeView(), &press);
    grid.removeEventFilter(&stop);
    // a typed key that opens the cell's editor goes on into it, and the view lets it go
    const bool typedIntoEditor = !editing && grid.ActiveEditor() != nullptr;
    // The key counts as taken if it opened an editor, or if the view accepted it and the filter
    // never saw it. For code 40 the script's variable becomes 0 in those cases and stays 40
    // otherwise.
    const bool taken = typedIntoEditor || (!stop.reached && press.isAccepted());
    x.SetInputArg(0, TScriptValue(taken ? qint64(0) : code));
}

void initTBGrid(TScriptEngine& e, TClassDesc& g)
{
    e.AddLibrary(s("Controls"));
    e.AddLibrary(s("DB"));
    using G = TTBGrid;
    TClassDesc& c = DefineWidgetClass(e, G::staticMetaObject, s("TTBGrid"), makeWidget<G>);
    // Argument 0 is marked as by reference because gridKeyDown writes the key code back into it.
    member<G>(c, "KeyDown", 2, TResultKind::None, [](G& o, TCallContext& x) { gridKeyDown(o, x); }).SetVarArgs({0});
    member<G>(c, "ExportGridData", 0, TResultKind::None, [](G& o, TCallContext&) { o.ExportGridData(); });
    member<G>(c, "DoubleClick", 0, TResultKind::None, [](G& o, TCallContext&) { o.DoubleClick(); });
    g.AddConstant(s("TAClassico"), qint64(TAClassico));
    g.AddConstant(s("TAAzul"), qint64(TAAzul));
    registerRoutine(g, registerWidget<G>);
}

// ---------------------------------------------------------------- the code field

void initTBCustom(TScriptEngine& e, TClassDesc& g)
{
    // Added before the class, since scripts receive the field's table through RetornaxTB.
    e.AddLibrary(s("TB"));
    // Registered once per process, as for the grid. These events change no argument, so the
    // adapters can be generated from the signature alone; the grid's are written by hand because
    // they pass columns as handles and read values back.
    static const bool adapters = [] {
        DefineEventAdapter<void(TTBCustom*)>(s("TInitDialog"));
        DefineEventAdapter<void(TTBCustom*, bool)>(s("TCloseUp"));
        DefineEventAdapter<void(TComponent*, TDataSet*)>(s("TUserButtom1"));
        DefineEventAdapter<void(TComponent*, TDataSet*)>(s("TUserButtom2"));
        return true;
    }();
    (void)adapters;
    using F = TTBCustom;
    TClassDesc& c = dataControl(e, F::staticMetaObject, "TTBCustom",
                                [] { return static_cast<QWidget*>(new F(nullptr, nullptr)); });
    member<F>(c, "DropDown", 0, TResultKind::None, [](F& o, TCallContext&) { o.DropDown(); });
    member<F>(c, "SetNomeEmpresa", 1, TResultKind::None,
              [](F& o, TCallContext& x) { o.SetNomeEmpresa(int(x.InputArg(0).toInt())); });
    member<F>(c, "DoExit", 0, TResultKind::None, [](F& o, TCallContext&) { o.DoExit(); });
    member<F>(c, "CriaTabela", 0, TResultKind::None, [](F& o, TCallContext&) { o.CriaTabela(); });
    // The table is returned as a handle, the same form in which LookupTable and DataSet pass
    // theirs.
    member<F>(c, "RetornaxTB", 0, TResultKind::Any, [](F& o, TCallContext& x) { x.ReturnOutputArg(makeHandle(o.XTb())); });
    c.DefineEvent(s("OnInitDialog"), s("TInitDialog"), &F::OnInitDialog);
    c.DefineEvent(s("CloseUp"), s("TCloseUp"), &F::CloseUp);
    c.DefineEvent(s("UserButtom1"), s("TUserButtom1"), &F::UserButtom1);
    c.DefineEvent(s("UserButtom2"), s("TUserButtom2"), &F::UserButtom2);
    registerRoutine(g, [] {
        // Here the owner is the second constructor argument and the first is left null, the
        // reverse of TQORcxGrid. Keep the order when copying one registration from the other.
        RegisterComponentClass(s("TTBCustom"), &F::staticMetaObject,
                               [](TComponent* owner) -> QObject* { return new F(nullptr, owner); });
    });
}

// ---------------------------------------------------------------- the classic controls

void initTBEdit(TScriptEngine& e, TClassDesc& g)
{
    using W = TTBEdit;
    TClassDesc& c = dataControl(e, W::staticMetaObject, "TTBEdit", makeWidget<W>);
    // kept for scripts that call it: the table argument comes back as it went in
    member<W>(
        c, "Ajusta", 2, TResultKind::None, [](W&, TCallContext& x) { x.SetInputArg(1, x.InputArg(1)); }, 0,
        "S: STRING; TBSAtrib: TTB")
        .SetVarArgs({1});
    member<W>(c, "Exit", 0, TResultKind::None, [](W& o, TCallContext&) { o.Exit(); });
    registerRoutine(g, registerWidget<W>);
}

void initTBNavigator(TScriptEngine& e, TClassDesc& g)
{
    // This class is defined without dataControl, so it has to add DBCtrls itself.
    e.AddLibrary(s("DBCtrls"));
    using W = TTBNavigator;
    TClassDesc& c = DefineWidgetClass(e, W::staticMetaObject, s("TTBNavigator"), makeWidget<W>);
    member<W>(c, "EsconderBotoesDesnecessarios", 0, TResultKind::None,
              [](W& o, TCallContext&) { o.EsconderBotoesDesnecessarios(); });
    registerRoutine(g, registerWidget<W>);
}

// For controls that offer scripts no methods of their own here. name is what scripts call the
// class, while registerWidget takes the registry name from the meta-object.
template <class W>
void initPlainControl(TScriptEngine& e, TClassDesc& g, const char* name)
{
    dataControl(e, W::staticMetaObject, name, makeWidget<W>);
    registerRoutine(g, registerWidget<W>);
}

// The table in RegisterControlLibraries needs a function with the TInit signature, which has no
// room for a name; this wrapper and the ones like it supply the class and its name.
void initTBComboBox(TScriptEngine& e, TClassDesc& g)
{
    initPlainControl<TTBComboBox>(e, g, "TTBComboBox");
}

void initTBSpinEdit(TScriptEngine& e, TClassDesc& g)
{
    initPlainControl<TTBSpinEdit>(e, g, "TTBSpinEdit");
}

void initTBCheckBox(TScriptEngine& e, TClassDesc& g)
{
    initPlainControl<TTBCheckBox>(e, g, "TTBCheckBox");
}

void initTBData(TScriptEngine& e, TClassDesc& g)
{
    initPlainControl<TTBData>(e, g, "TTBData");
}

void initTBImage(TScriptEngine& e, TClassDesc& g)
{
    initPlainControl<TTBImage>(e, g, "TTBImage");
}

void initTBLookupCombo(TScriptEngine& e, TClassDesc& g)
{
    using W = TTBLookupCombo;
    // Uses dataControl directly instead of initPlainControl, because the returned class
    // description is needed to add LookupTable.
    TClassDesc& c = dataControl(e, W::staticMetaObject, "TTBLookupCombo", makeWidget<W>);
    // the table whose rows fill the list
    c.DefineProp(
        s("LookupTable"), K::Object, [](TCallContext& x) { x.ReturnOutputArg(makeHandle(self<W>(x).LookupTable())); },
        [](TCallContext& x) { self<W>(x).SetLookupTable(handleCast<TDataSet>(x.InputArg(0))); });
    registerRoutine(g, registerWidget<W>);
}

// ---------------------------------------------------------------- the record view

void initZEQRecordView(TScriptEngine& e, TClassDesc& g)
{
    e.AddLibrary(s("DB"));
    using R = TScriptRecordView;
    TClassDesc& c = e.DefineClass(R::staticMetaObject);
    c.DefineMethod(
        s("Create"), 1, TResultKind::Class, &R::staticMetaObject,
        [](TCallContext& x) {
            // A missing argument or a native handle gives no owner; only a value that holds a
            // QObject is unwrapped.
            QObject* owner = x.InputArgCount() && !x.InputArg(0).isNative() ? x.InputArg(0).toObject() : nullptr;
            // without an owner it lives as long as the engine
            x.ReturnOutputArg(TScriptValue::object(new R(owner ? owner : &x.Engine())));
        },
        true, 1);
    // The script object is a shell around the view: Execute and DataSource both go through View(),
    // and the result of Execute is handed back to the script.
    member<R>(c, "Execute", 0, TResultKind::Any,
              [](R& o, TCallContext& x) { x.ReturnOutputArg(o.View().Execute()); });
    c.DefineProp(
        s("DataSource"), K::Object, [](TCallContext& x) { x.ReturnOutputArg(makeHandle(self<R>(x).View().DataSource())); },
        [](TCallContext& x) { self<R>(x).View().SetDataSource(handleCast<TDataSource>(x.InputArg(0))); });
    registerRoutine(g, [] {
        // Unlike Create, this path has no fallback to the engine: without an owner the object
        // starts with no parent.
        RegisterComponentClass(s("TZEQRecordView"), &R::staticMetaObject,
                               [](TComponent* owner) -> QObject* { return new R(dynamic_cast<QObject*>(owner)); });
    });
}

// ---------------------------------------------------------------- import and export

template <class T>
void initWrapper(TScriptEngine& e, TClassDesc& g, const char* name)
{
    e.AddLibrary(s("DB"));
    TClassDesc& c = e.DefineClass(T::staticMetaObject, s(name));
    member<T>(c, "Execute", 0, TResultKind::None, [](T& o, TCallContext&) { o.Execute(); });
    // DataSet is a plain field of the component, so the getter and setter read and assign it
    // directly, with handles converted on the way in and out.
    c.DefineProp(
        s("DataSet"), K::Object, [](TCallContext& x) { x.ReturnOutputArg(makeHandle(self<T>(x).DataSet)); },
        [](TCallContext& x) { self<T>(x).DataSet = handleCast<TDataSet>(x.InputArg(0)); });
    registerRoutine(g, registerComponent<T>);
}

void initZEQImportWizard(TScriptEngine& e, TClassDesc& g)
{
    initWrapper<TZEQImportWizard>(e, g, "TZEQImportWizard");
}

void initZEQImportXLS(TScriptEngine& e, TClassDesc& g)
{
    initWrapper<TZEQImportXLS>(e, g, "TZEQImportXLS");
}

void initZEQExport3Dialog(TScriptEngine& e, TClassDesc& g)
{
    initWrapper<TZEQExport3Dialog>(e, g, "TZEQExport3Dialog");
}

void initZEQExport3XLS(TScriptEngine& e, TClassDesc& g)
{
    initWrapper<TZEQExport3XLS>(e, g, "TZEQExport3XLS");
}

} // namespace

// Registers a factory per library, not the libraries themselves, so each request gets a
// TatControlLibrary of its own and nothing is declared until its Init runs. A new library needs a
// row here as well as its init function.
void RegisterControlLibraries()
{
    const std::pair<const char*, TatControlLibrary::TInit> libraries[] = {
        {"QORcxGrid", initQORcxGrid},
        {"TBCustom", initTBCustom},
        {"TBGrid", initTBGrid},
        {"TBEdit", initTBEdit},
        {"TBNavigator", initTBNavigator},
        {"ZEQRecordView", initZEQRecordView},
        {"TBComboBox", initTBComboBox},
        {"TBSpinEdit", initTBSpinEdit},
        {"TBCheckBox", initTBCheckBox},
        {"TBData", initTBData},
        {"TBLookupCombo", initTBLookupCombo},
        {"TBImage", initTBImage},
        {"ZEQImportWizard", initZEQImportWizard},
        {"ZEQImportXLS", initZEQImportXLS},
        {"ZEQExport3Dialog", initZEQExport3Dialog},
        {"ZEQExport3XLS", initZEQExport3XLS},
    };
    for (const auto& [name, init] : libraries)
        RegisterLibrary([name, init] { return std::make_unique<TatControlLibrary>(name, init); }, true);
}

} // namespace zeq::scripting
