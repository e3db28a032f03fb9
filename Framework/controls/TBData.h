// The classic date edit: date only, or date and time.
#pragma once
#include "Framework/controls/TBClassico.h"
#include "platform/ui/binding/DBEdit.h"

class TTBData : public TDBDateEdit, public TTBClassico
{
    Q_OBJECT
    Q_PROPERTY(bool _DataEHora READ prop_DataEHora WRITE SetProp_DataEHora)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat)
public:
    explicit TTBData(QWidget* parent = nullptr);
    bool prop_DataEHora() const { return Kind() == TDateEditKind::DateTime; }
    void SetProp_DataEHora(bool v);
    QString DisplayFormat() const;
    // The first year the calendar's year list offers.
    int AnoInicialLista() const { return 2000; }
};
