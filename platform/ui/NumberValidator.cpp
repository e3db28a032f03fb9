#include "platform/ui/NumberValidator.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <cmath>

TNumberValidator::TNumberValidator(const TNumberEntry& entry, QObject* parent) : QValidator(parent), entry_(entry) {}

void TNumberValidator::SetEntry(const TNumberEntry& entry)
{
    entry_ = entry;
    emit changed();
}

QValidator::State TNumberValidator::validate(QString& input, int&) const
{
    switch (CheckNumberEntry(input, entry_).State) {
    case TNumberEntryState::Invalid: return Invalid;
    case TNumberEntryState::Intermediate: return Intermediate;
    case TNumberEntryState::Acceptable: return Acceptable;
    }
    return Invalid;
}

TNumberSpinBox::TNumberSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

TNumberEntry TNumberSpinBox::Entry() const
{
    TNumberEntry e;
    e.Integer = decimals() == 0;
    return e;
}

QString TNumberSpinBox::Typed(const QString& text) const
{
    QString t = text;
    if (!prefix().isEmpty() && t.startsWith(prefix()))
        t.remove(0, prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix()))
        t.chop(suffix().size());
    return t;
}

QValidator::State TNumberSpinBox::validate(QString& input, int&) const
{
    const TNumberEntryResult r = CheckNumberEntry(Typed(input), Entry());
    switch (r.State) {
    case TNumberEntryState::Invalid: return QValidator::Invalid;
    case TNumberEntryState::Intermediate: return QValidator::Intermediate;
    case TNumberEntryState::Acceptable: break;
    }
    if (r.Empty)
        return QValidator::Intermediate;
    // Out of range: left to correct, as the spin box's own reading does.
    return r.Value < minimum() || r.Value > maximum() ? QValidator::Intermediate : QValidator::Acceptable;
}

double TNumberSpinBox::valueFromText(const QString& text) const
{
    double v = 0;
    if (!TryNumberEntryToFloat(Typed(text), v, Entry()))
        return value();
    return v;
}

QString TNumberSpinBox::textFromValue(double v) const
{
    const int d = decimals();
    QString format = QStringLiteral("0");
    if (d > 0)
        format += QLatin1Char('.') + QString(d, u'0');
    return FormatFloat(format, v);
}

void TNumberSpinBox::fixup(QString&) const
{
    // A text that is not a number stays for the user to correct.
}

bool TNumberSpinBox::HasNumber() const
{
    double v = 0;
    return TryNumberEntryToFloat(Typed(lineEdit()->text()), v, Entry());
}

void TNumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    if (HasNumber() || lineEdit()->text().trimmed().isEmpty()) {
        QDoubleSpinBox::focusOutEvent(event);
        return;
    }
    // The spin box would put its last value back over the text.
    QCoreApplication::sendEvent(lineEdit(), event);
    QWidget::focusOutEvent(event);
}
