#pragma once
// What a control carries for scripts beside its own members: the handlers of its VCL
// events, its font as an object, and its lines or items as a string list. Made on first
// use as a child of the control, so it dies with it.
#include "Framework/scripting/WidgetStrings.h"
#include "platform/script/Value.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QEvent;
class QKeyEvent;
class QWidget;

namespace zeq::scripting {

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, zeq::script::TScriptValue Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;

// A control's font as scripts see it (Name, Size, Color, Style): reads and writes go to
// the control.
class TScriptFont : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("ScriptName", "TFont")
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
public:
    explicit TScriptFont(QWidget* control, QObject* parent);
    QString Name() const;
    void SetName(const QString& name);
    int Size() const;
    void SetSize(int points);
    int Color() const;
    void SetColor(int color);
    // Element ordinals of fsBold, fsItalic, fsUnderline, fsStrikeOut.
    int StyleBits() const;
    void SetStyleBits(int bits);
    void Assign(const TScriptFont& other);

private:
    QPointer<QWidget> control_;
};

class TControlLink : public QObject
{
    Q_OBJECT
public:
    // The link of a control (or a menu action), made when it has none.
    static TControlLink* For(QObject* control);

    TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit, OnChange;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;

    TScriptFont* Font();
    TWidgetStrings* Strings(); // nullptr for a control without lines or items

    // The control, or one inside it, is running a routine for one of its events: Qt is
    // still at work on it, so it must not be deleted there and then.
    static bool InEvent(QObject* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TControlLink(QObject* control);
    void Fire(const TNotifyEvent& handler);
    template <class F>
    void Run(F&& call);
    bool KeyDown(QObject* watched, QKeyEvent* event);
    bool KeyUp(QKeyEvent* event);

    QPointer<QObject> control_;
    TScriptFont* font_ = nullptr;
    std::unique_ptr<TWidgetStrings> strings_;
    bool clickByButton_ = false; // buttons and actions report clicks as signals
    bool pressed_ = false;
    bool replaying_ = false;
    int running_ = 0;
};

} // namespace zeq::scripting
