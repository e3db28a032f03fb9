#pragma once
// The Application and Screen globals of the Forms unit.
#include <QObject>
#include <QString>

namespace zeq::scripting {

class TScriptApplication : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("ScriptName", "TApplication")
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString ExeName READ ExeName)
public:
    using QObject::QObject;
    QString Title() const;
    void SetTitle(const QString& title);
    QString ExeName() const;
};

// Cursor values as the VCL numbers them (crDefault 0, crHourGlass -11, ...).
class TScriptScreen : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("ScriptName", "TScreen")
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(int Height READ Height)
    Q_PROPERTY(QObject* ActiveForm READ ActiveForm)
    Q_PROPERTY(QObject* ActiveControl READ ActiveControl)
    Q_PROPERTY(int Cursor READ Cursor WRITE SetCursor)
public:
    using QObject::QObject;
    ~TScriptScreen() override; // a cursor the script set goes with it
    int Width() const;
    int Height() const;
    QObject* ActiveForm() const;
    QObject* ActiveControl() const;
    int Cursor() const { return cursor_; }
    void SetCursor(int cursor);

private:
    int cursor_ = 0;
};

} // namespace zeq::scripting
