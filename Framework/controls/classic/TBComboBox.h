// The classic value-list combo.
#pragma once
#include "Framework/controls/classic/TBClassico.h"
#include "platform/ui/binding/DBChoice.h"

#include <QStringList>

class TTBComboBox : public TDBComboBox, public TTBClassico
{
    Q_OBJECT
    Q_PROPERTY(QString _Text READ prop_Text)
public:
    explicit TTBComboBox(QWidget* parent = nullptr);
    QString prop_Text() const { return currentText(); }
    // Items as "text<TAB>value" lines; a line without a tab stores its own text.
    void SetMapList(const QStringList& linhas);
    // The lines as given to SetMapList.
    const QStringList& MapList() const { return mapList_; }

private:
    QStringList mapList_;
};
