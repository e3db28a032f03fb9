// The classic lookup combo: shows a lookup table's rows and stores the chosen row's key.
#pragma once
#include "Framework/controls/classic/TBClassico.h"
#include "platform/ui/binding/DBChoice.h"

#include <QPointer>

class TDataSet;

class TTBLookupCombo : public TDBComboBox, public TTBClassico
{
    Q_OBJECT
    Q_PROPERTY(QString LookupField READ LookupField WRITE SetLookupField)
    Q_PROPERTY(QString LookupDisplay READ LookupDisplay WRITE SetLookupDisplay)
public:
    explicit TTBLookupCombo(QWidget* parent = nullptr);

    TDataSet* LookupTable() const { return lookupTable_; }
    void SetLookupTable(TDataSet* table);
    // The lookup table's key, stored in the bound field.
    const QString& LookupField() const { return lookupField_; }
    void SetLookupField(const QString& name);
    // The column shown; the key itself when empty.
    const QString& LookupDisplay() const { return lookupDisplay_; }
    void SetLookupDisplay(const QString& name);
    // Reads the lookup table's rows into the list again.
    void RefreshList();
    void showPopup() override;

private:
    TDataSet* lookupTable_ = nullptr;
    std::weak_ptr<void> lookupAlive_;
    QString lookupField_;
    QString lookupDisplay_;
};
