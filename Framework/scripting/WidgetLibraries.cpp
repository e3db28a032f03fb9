// The control units, the Windows constants and the placeholders of absent packs.
#include "Framework/scripting/WidgetLibraries.h"

#include "Framework/scripting/AppObjects.h"
#include "Framework/scripting/ControlLink.h"
#include "Framework/scripting/KeyCodes.h"
#include "Framework/scripting/UnitLibrary.h"
#include "Framework/scripting/VclProperties.h"

#include "platform/script/Engine.h"
#include "platform/script/Events.h"
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace zeq::scripting {

using namespace zeq::script;

// ---------------------------------------------------------------- Application, Screen

QString TScriptApplication::Title() const
{
    // Nothing is stored in this object: the title is Qt's process-wide display name, so engines in
    // one process share it. Qt falls back to the application name while no display name has been
    // set.
    return QGuiApplication::applicationDisplayName();
}

void TScriptApplication::SetTitle(const QString& title)
{
    QGuiApplication::setApplicationDisplayName(title);
}

QString TScriptApplication::ExeName() const
{
    // The full path with the file name, not just the directory.
    return QCoreApplication::applicationFilePath();
}

TScriptScreen::~TScriptScreen()
{
    // A non-zero cursor_ means SetCursor has one entry on Qt's override stack, which would outlive
    // this object if it were not popped here. The cast guards against an application object that
    // is already gone or has no GUI.
    if (cursor_ != 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

int TScriptScreen::Width() const
{
    // Qt returns null when no screen is connected; scripts then read 0, as they do from Height.
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScriptScreen::Height() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

QObject* TScriptScreen::ActiveForm() const
{
    // Null while none of this application's windows is active, so scripts can get a nil form.
    return QApplication::activeWindow();
}

QObject* TScriptScreen::ActiveControl() const
{
    return QApplication::focusWidget();
}

// Keeps at most one entry on Qt's override stack, with cursor_ telling whether it is there (0
// means it is not). Going 0, -11, -21, 0 pushes the wait cursor, changes it to the hand, then pops
// it.
void TScriptScreen::SetCursor(int cursor)
{
    // The equality test does more than save work: without it, setting 0 twice would pop an entry
    // that this object never pushed. With no GUI application, cursor_ stays unchanged too, so it
    // still matches the stack.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || cursor == cursor_)
        return;
    // The arrow serves crArrow (-2) and any number not listed below. For 0 the shape is computed
    // but not used, since that case only restores.
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
    case -11: // crHourGlass
    case -17: // crSQLWait
        shape = Qt::WaitCursor;
        break;
    case -19: shape = Qt::BusyCursor; break;          // crAppStart
    case -21: shape = Qt::PointingHandCursor; break;  // crHandPoint
    case -4: shape = Qt::IBeamCursor; break;          // crIBeam
    default: break;
    }
    if (cursor == 0)
        QGuiApplication::restoreOverrideCursor();
    else if (cursor_ == 0)
        QGuiApplication::setOverrideCursor(QCursor(shape));
    else
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    // Stored last, because the branches above need the previous value to choose between pushing
    // and changing.
    cursor_ = cursor;
}

namespace {

using K = TScriptValueKind;

void initControls(TScriptEngine& e, TClassDesc& g)
{
    e.AddLibrary(QStringLiteral("Classes"));
    // Adapters are registered without an engine, so the static initialiser runs this once per
    // process, while the rest of the function runs for each engine that loads the unit.
    static const bool adapters = [] {
        DefineEventAdapter<void(QObject*)>(QStringLiteral("TNotifyEvent"));
        // The key is passed by reference, as is the character in TKeyPressEvent below, so these
        // signatures let a handler hand back a changed value.
        DefineEventAdapter<void(QObject*, int&, TScriptValue)>(QStringLiteral("TKeyEvent"));
        DefineEventAdapter<void(QObject*, QChar&)>(QStringLiteral("TKeyPressEvent"));
        return true;
    }();
    (void)adapters;
    DefineControlClasses(e);
    // freed once Qt is done with the event the routine runs in
    e.SetFreeHandler([](QObject* o) {
        // Returning false declines the object when no event is running in it; true says that its
        // deletion has been arranged here.
        if (!TControlLink::InEvent(o))
            return false;
        // deleteLater acts only once control is back in an event loop, so a widget is hidden now
        // to vanish as soon as the script frees it.
        if (auto* w = qobject_cast<QWidget*>(o))
            w->hide();
        o->deleteLater();
        return true;
    });
    // The cr numbers must stay in step with the switch in TScriptScreen::SetCursor. Colours
    // written as numbers keep red in the lowest byte and blue in the highest: clBlue is 0xFF0000
    // and clMaroon is 0x000080.
    DefineConstants(g, {{"fsBold", 0}, {"fsItalic", 1}, {"fsUnderline", 2}, {"fsStrikeOut", 3},
                  {"ssShift", ssShift}, {"ssAlt", ssAlt}, {"ssCtrl", ssCtrl}, {"ssLeft", ssLeft},
                  {"ssRight", ssRight}, {"ssMiddle", ssMiddle}, {"ssDouble", ssDouble},
                  {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3}, {"mrRetry", 4},
                  {"mrIgnore", 5}, {"mrYes", 6}, {"mrNo", 7}, {"mrAll", 8},
                  {"crDefault", 0}, {"crArrow", -2}, {"crIBeam", -4}, {"crHourGlass", -11},
                  {"crSQLWait", -17}, {"crAppStart", -19}, {"crHandPoint", -21},
                  {"clBlack", clBlack}, {"clMaroon", 0x000080}, {"clGreen", clGreen}, {"clOlive", 0x008080},
                  {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
                  {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", 0x00FF00}, {"clYellow", clYellow},
                  {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", clWhite},
                  {"clWindow", clWindow}, {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace},
                  {"clInfoText", clInfoText}, {"clInfoBk", clInfoBk}});
}

void initForms(TScriptEngine& e, TClassDesc& g)
{
    e.AddLibrary(QStringLiteral("Controls"));
    DefineFormsClasses(e);
    TClassDesc& app = e.DefineClass(TScriptApplication::staticMetaObject);
    // Pending events are handled before this returns, so other handlers, even the calling one, may
    // run in the middle of the script routine.
    app.DefineMethod(QStringLiteral("ProcessMessages"), 0, TResultKind::None, nullptr,
                     [](TCallContext&) { QCoreApplication::processEvents(); });
    // one window system's stacking of top-most windows: nothing to do here
    for (const char* name : {"NormalizeTopMosts", "RestoreTopMosts"})
        app.DefineMethod(QString::fromLatin1(name), 0, TResultKind::None, nullptr, [](TCallContext&) {});
    e.DefineClass(TScriptScreen::staticMetaObject);
    // one of each per engine, gone with it
    QPointer<QObject> application = new TScriptApplication(&e);
    QPointer<QObject> screen = new TScriptScreen(&e);
    // The getter holds a QPointer by value, so it yields a null object rather than a dangling one
    // if the application object is destroyed first. Screen works the same way.
    g.DefineProp(QStringLiteral("Application"), K::Object,
                 [application](TCallContext& c) { c.ReturnOutputArg(TScriptValue::object(application.data())); });
    g.DefineProp(QStringLiteral("Screen"), K::Object,
                 [screen](TCallContext& c) { c.ReturnOutputArg(TScriptValue::object(screen.data())); });
}

void initStdCtrls(TScriptEngine& e, TClassDesc&)
{
    // Controls comes first because the unit's classes must be defined after DefineControlClasses,
    // which initControls calls. The other control units follow the same order, directly or through
    // StdCtrls.
    e.AddLibrary(QStringLiteral("Controls"));
    DefineStdCtrlsClasses(e);
}

void initExtCtrls(TScriptEngine& e, TClassDesc&)
{
    e.AddLibrary(QStringLiteral("Controls"));
    DefineExtCtrlsClasses(e);
}

void initComCtrls(TScriptEngine& e, TClassDesc&)
{
    e.AddLibrary(QStringLiteral("Controls"));
    DefineComCtrlsClasses(e);
}

void initButtons(TScriptEngine& e, TClassDesc&)
{
    e.AddLibrary(QStringLiteral("StdCtrls"));
    DefineButtonsClasses(e);
}

void initMenus(TScriptEngine& e, TClassDesc&)
{
    e.AddLibrary(QStringLiteral("Controls"));
    DefineMenusClasses(e);
}

void initMask(TScriptEngine& e, TClassDesc&)
{
    e.AddLibrary(QStringLiteral("StdCtrls"));
    DefineMaskClasses(e);
}

void initDBCtrls(TScriptEngine& e, TClassDesc&)
{
    e.AddLibrary(QStringLiteral("DB"));
    e.AddLibrary(QStringLiteral("StdCtrls"));
    DefineDBCtrlsClasses(e);
}

void initWindows(TScriptEngine&, TClassDesc& g)
{
    for (const TKeyName& k : VirtualKeyNames())
        g.AddConstant(QString::fromLatin1(k.name), qint64(k.code));
    // Button set, icon and default button occupy separate hex digits, so they can be added:
    // MB_YESNO + MB_ICONQUESTION + MB_DEFBUTTON2 is 0x124. The ID results 1 to 7 equal mrOk to
    // mrNo in initControls.
    DefineConstants(g, {{"MB_OK", 0}, {"MB_OKCANCEL", 1}, {"MB_ABORTRETRYIGNORE", 2}, {"MB_YESNOCANCEL", 3},
                  {"MB_YESNO", 4}, {"MB_RETRYCANCEL", 5}, {"MB_ICONERROR", 0x10}, {"MB_ICONHAND", 0x10},
                  {"MB_ICONQUESTION", 0x20}, {"MB_ICONWARNING", 0x30}, {"MB_ICONEXCLAMATION", 0x30},
                  {"MB_ICONINFORMATION", 0x40}, {"MB_ICONASTERISK", 0x40}, {"MB_DEFBUTTON1", 0},
                  {"MB_DEFBUTTON2", 0x100}, {"MB_DEFBUTTON3", 0x200}, {"IDOK", 1}, {"IDCANCEL", 2},
                  {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7}});
    // show modes a program is started with (ShellExecute); windows take none here
    DefineConstants(g, {{"SW_HIDE", 0}, {"SW_SHOWNORMAL", 1}, {"SW_NORMAL", 1}, {"SW_SHOWMINIMIZED", 2},
                  {"SW_SHOWMAXIMIZED", 3}, {"SW_MAXIMIZE", 3}, {"SW_SHOWNOACTIVATE", 4}, {"SW_SHOW", 5},
                  {"SW_MINIMIZE", 6}, {"SW_SHOWMINNOACTIVE", 7}, {"SW_SHOWNA", 8}, {"SW_RESTORE", 9},
                  {"SW_SHOWDEFAULT", 10}});
}

// ---- units of packs that do not exist here: known by name, their classes refuse use

struct TAbsentUnit
{
    const char* unit;
    const char* pack;
    // The list does not own its array. The arrays live as long as absentUnits because its rows are
    // aggregate-initialised at namespace scope; a row assembled at run time could be left pointing
    // at a dead array.
    std::initializer_list<const char*> classes;
};

// A row with an empty class list still registers its unit name, but declares nothing in it.
const TAbsentUnit absentUnits[] = {
    {"Chart", "chart", {"TChart"}},
    {"Series", "chart", {"TLineSeries", "TBarSeries", "THorizBarSeries", "TAreaSeries", "TPointSeries",
                         "TPieSeries", "TFastLineSeries"}},
    {"TeEngine", "chart", {"TChartSeries", "TChartAxis", "TChartValueList"}},
    {"TeeProcs", "chart", {"TCustomTeePanel"}},
    {"DBChart", "chart", {"TDBChart"}},
    {"TDMULTIP", "chart", {}},
    {"Wwdbgrid", "data grid", {"TwwDBGrid"}},
    {"Wwdbigrd", "data grid", {"TwwCustomDBGrid"}},
    {"ppReport", "report", {"TppReport"}},
    {"ppEndUsr", "report", {"TppDesigner"}},
    {"ppDBPipe", "report", {"TppDBPipeline"}},
    {"ppTmplat", "report", {"TppTemplate"}},
    {"daIDE", "report", {}},
    {"ppDBBDE", "report", {"TppBDEPipeline"}},
    {"ppComm", "report", {"TppCommunicator"}},
    {"ppRelatv", "report", {"TppRelative"}},
    {"ppDB", "report", {"TppDataPipeline", "TppField"}},
};

class TatAbsentUnitLibrary : public IScriptLibrary
{
public:
    explicit TatAbsentUnitLibrary(const TAbsentUnit& unit) : unit_(unit) {}
    QString LibraryName() const override { return QString::fromLatin1(unit_.unit); }
    void Init(TScriptEngine& engine) override
    {
        TClassDesc& g = engine.Globals(*this);
        const QString pack = QString::fromLatin1(unit_.pack);
        for (const char* name : unit_.classes) {
            const QString cls = QString::fromLatin1(name);
            // declared, so `is` and typed variables compile; using the name is the error
            engine.DefineClass(cls);
            // A global function with the class's own name throws when called, for example "TChart
            // is not available: the chart pack is not installed". The strings are captured by
            // value because the function is called long after this loop has ended.
            g.DefineMethod(cls, 1, TResultKind::Class, nullptr,
                           [cls, pack](TCallContext&) {
                               throw EScriptError(
                                   QStringLiteral("%1 is not available: the %2 pack is not installed").arg(cls, pack));
                           },
                           false, 1);
        }
    }

private:
    // Only a reference, so the row must outlive the library; the rows of absentUnits are static.
    const TAbsentUnit& unit_;
};

} // namespace

void RegisterWidgetLibraries()
{
    RegisterUnitLibraries({
        {"Controls", initControls}, {"Forms", initForms},     {"StdCtrls", initStdCtrls},
        {"ExtCtrls", initExtCtrls}, {"ComCtrls", initComCtrls}, {"Buttons", initButtons},
        {"Menus", initMenus},       {"Mask", initMask},       {"DBCtrls", initDBCtrls},
        {"Windows", initWindows},
    });
    // The lambda refers to the array element itself, not to the loop variable, so it stays valid
    // after this function returns. Each call builds a new library object.
    for (const TAbsentUnit& unit : absentUnits)
        RegisterLibrary([&unit] { return std::make_unique<TatAbsentUnitLibrary>(unit); }, true);
}

} // namespace zeq::scripting
