// The classic date edit.
#include "Framework/controls/classic/TBData.h"

#include <QCalendarWidget>
#include <QChildEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QTextCharFormat>
#include <QToolButton>

namespace {

// Years the list offers past the current (or shown) one.
constexpr int AnosAFrente = 20;

} // namespace

TTBData::TTBData(QWidget* parent) : TDBDateEdit(TDateEditKind::Date, parent), TTBClassico(this, this)
{
    SetBorderSingle(true);
    Frame().NonFocusBorders = efAll;
    Frame().NonFocusStyle = efsEtched;
    Frame().Enabled = true;
    // Only leaving the edit changes its colours.
    Cores().PermiteEntrada = [] { return false; };
}

void TTBData::SetProp_DataEHora(bool v)
{
    SetKind(v ? TDateEditKind::DateTime : TDateEditKind::Date);
}

QString TTBData::DisplayFormat() const
{
    return prop_DataEHora() ? QStringLiteral("dd/mm/yyyy hh:mm") : QStringLiteral("dd/mm/yyyy");
}

void TTBData::SetShowDayState(bool v)
{
    // Only the flag is kept while there is no prepared calendar; PreparaCalendario applies it
    // later.
    showDayState_ = v;
    AplicaCalendario();
}

void TTBData::SetShowWeekNumbers(bool v)
{
    showWeekNumbers_ = v;
    AplicaCalendario();
}

void TTBData::childEvent(QChildEvent* event)
{
    TDBDateEdit::childEvent(event);
    // The calendar is made when it first opens; it is set up before it first shows.
    if (event->type() == QEvent::ChildPolished && !calendarioPreparado_)
        if (auto* c = qobject_cast<QCalendarWidget*>(event->child()); c && c == Calendar())
            PreparaCalendario(c);
}

// Puts a list of years in the place of the year button in Qt's navigation bar. The bar and the
// button are found by the object names Qt gives them; if either is not found, the calendar keeps
// its own button and the rest of the set-up still runs.
void TTBData::PreparaCalendario(QCalendarWidget* calendario)
{
    // Set before the call to AplicaCalendario below, which returns at once while this is false. It
    // also keeps childEvent from adding a second list.
    calendarioPreparado_ = true;
    auto* barra = calendario->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    auto* linha = barra ? qobject_cast<QHBoxLayout*>(barra->layout()) : nullptr;
    auto* botaoAno = calendario->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    if (linha && botaoAno) {
        auto* anos = new QComboBox(barra);
        anos->setObjectName(QStringLiteral("AnosCalendario"));
        // With 2024 as the current year and a calendar showing 2030, the list ends at 2050.
        const int ultimo = qMax(QDate::currentDate().year(), calendario->yearShown()) + AnosAFrente;
        for (int ano = AnoInicialLista(); ano <= ultimo; ++ano)
            anos->addItem(QString::number(ano), ano);
        linha->insertWidget(linha->indexOf(botaoAno) + 1, anos);
        botaoAno->hide();
        // Qt emits activated only for a choice by the user, so the setCurrentIndex calls below do
        // not send the calendar to another page.
        connect(anos, &QComboBox::activated, calendario, [calendario, anos](int i) {
            calendario->setCurrentPage(anos->itemData(i).toInt(), calendario->monthShown());
        });
        connect(calendario, &QCalendarWidget::currentPageChanged, anos, [anos](int ano, int) {
            anos->setCurrentIndex(anos->findData(ano)); // -1 (blank) before the list begins
        });
        anos->setCurrentIndex(anos->findData(calendario->yearShown()));
    }
    connect(calendario, &QCalendarWidget::currentPageChanged, this, &TTBData::MarcaDias);
    AplicaCalendario();
}

void TTBData::AplicaCalendario()
{
    QCalendarWidget* c = Calendar();
    if (!c || !calendarioPreparado_)
        return;
    c->setVerticalHeaderFormat(showWeekNumbers_ ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
    // Marks the page already on show, since no page change will come to do it.
    MarcaDias(c->yearShown(), c->monthShown());
}

// Asks OnCalcBoldDay about each day of the given month; days of the neighbouring months on the
// same page stay plain.
void TTBData::MarcaDias(int ano, int mes)
{
    QCalendarWidget* c = Calendar();
    if (!c)
        return;
    c->setDateTextFormat(QDate(), QTextCharFormat()); // clears every marked day
    if (!showDayState_ || !OnCalcBoldDay)
        return;
    QTextCharFormat negrito;
    negrito.setFontWeight(QFont::Bold);
    const QDate primeiro(ano, mes, 1);
    // The month ends the loop: the day after 30 April is 1 May, and 5 differs from 4.
    for (QDate d = primeiro; d.month() == mes; d = d.addDays(1)) {
        // Reset for each day, so a handler that leaves it alone means not bold.
        bool bold = false;
        OnCalcBoldDay(this, d, bold);
        if (bold)
            c->setDateTextFormat(d, negrito);
    }
}
