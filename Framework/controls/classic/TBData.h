// The classic date edit: date only, or date and time.
#pragma once
#include "Framework/controls/classic/TBClassico.h"
#include "platform/ui/binding/DBEdit.h"

#include <QDate>
#include <functional>

class QCalendarWidget;

class TTBData : public TDBDateEdit, public TTBClassico
{
    Q_OBJECT
    Q_PROPERTY(bool _DataEHora READ prop_DataEHora WRITE SetProp_DataEHora)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat)
    Q_PROPERTY(bool ShowDayState READ ShowDayState WRITE SetShowDayState)
    Q_PROPERTY(bool ShowWeekNumbers READ ShowWeekNumbers WRITE SetShowWeekNumbers)
public:
    explicit TTBData(QWidget* parent = nullptr);
    bool prop_DataEHora() const { return Kind() == TDateEditKind::DateTime; }
    void SetProp_DataEHora(bool v);
    QString DisplayFormat() const;

    // The calendar: days marked by OnCalcBoldDay shown in bold, week numbers down its side,
    // and a list of years beginning at AnoInicialLista to move to another year.
    bool ShowDayState() const { return showDayState_; }
    void SetShowDayState(bool v);
    bool ShowWeekNumbers() const { return showWeekNumbers_; }
    void SetShowWeekNumbers(bool v);
    std::function<void(TTBData* Sender, const QDate& Date, bool& Bold)> OnCalcBoldDay;
    int AnoInicialLista() const { return 2000; }

protected:
    void childEvent(QChildEvent* event) override;

private:
    void PreparaCalendario(QCalendarWidget* calendario);
    void AplicaCalendario();
    void MarcaDias(int ano, int mes);

    bool showDayState_ = true;
    bool showWeekNumbers_ = true;
    bool calendarioPreparado_ = false;
};
