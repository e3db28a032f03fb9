#pragma once
// A memo's lines and a list's or combo box's items as a TStrings: the control holds the
// texts, the list follows it both ways.
#include "platform/rtl/StringList.h"

#include <QPointer>
#include <QWidget>

namespace zeq::scripting {

class TWidgetStrings : public TStrings
{
public:
    // control: a QPlainTextEdit or QTextEdit (its lines), a QComboBox or QListWidget (its
    // items). context: the connections to the control live as long as it.
    TWidgetStrings(QWidget* control, QObject* context);

    void Put(int index, const QString& s) override;
    int Add(const QString& s) override;
    void Insert(int index, const QString& s) override;
    void Delete(int index) override;
    void Clear() override;

    static bool Holds(const QWidget* control);

private:
    void Pull();
    void PushAll();
    void InsertInControl(int index, const QString& s);
    QPointer<QWidget> control_;
    bool pushing_ = false;
};

} // namespace zeq::scripting
