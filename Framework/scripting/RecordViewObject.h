#pragma once
// The record view as scripts hold it: an object with a lifetime the engine can follow.
#include "Framework/controls/classic/ZEQRecordView.h"

#include <QObject>

namespace zeq::scripting {

class TScriptRecordView : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("ScriptName", "TZEQRecordView")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TScriptRecordView(QObject* parent = nullptr) : QObject(parent) {}
    TZEQRecordView& View() { return view_; }
    QString Caption() const { return view_.Caption(); }
    void SetCaption(const QString& caption) { view_.SetCaption(caption); }

private:
    TZEQRecordView view_;
};

} // namespace zeq::scripting
