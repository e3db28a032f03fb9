/*
 * Judges and reads number text for line editors and spin boxes, leaving the number rules
 * themselves to the number entry functions. The line validator passes its text straight to them,
 * while both spin boxes go through ValidateSpin, which first takes away a repeated currency
 * symbol, the prefix and the suffix, and then checks the range. Reading a value and asking
 * HasNumber strip the text the same way, so the answers agree on what was typed. Text that is no
 * number is kept as it is when the focus leaves, and the value then stays at the last good one.
 */
#include "platform/ui/NumberValidator.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

TNumberValidator::TNumberValidator(const TNumberEntry& entry, QObject* parent) : QValidator(parent), entry_(entry) {}

void TNumberValidator::SetEntry(const TNumberEntry& entry)
{
    entry_ = entry;
    // Tells those who listen that the same text may now get another verdict.
    emit changed();
}

namespace {

QValidator::State ToQt(TNumberEntryState s)
{
    switch (s) {
    case TNumberEntryState::Invalid: return QValidator::Invalid;
    case TNumberEntryState::Intermediate: return QValidator::Intermediate;
    case TNumberEntryState::Acceptable: return QValidator::Acceptable;
    }
    // Reached only by a value outside the enumeration, which is refused.
    return QValidator::Invalid;
}

// The part of a spin box's text the user typed: without its prefix and suffix.
QString Typed(const QString& prefix, const QString& suffix, const QString& text)
{
    // Each end is cut only when it is there whole: with prefix "R$ ", "R$ 12" gives "12", but
    // "R12" stays as it is. The suffix is looked for in what the prefix left.
    QString t = text;
    if (!prefix.isEmpty() && t.startsWith(prefix))
        t.remove(0, prefix.size());
    if (!suffix.isEmpty() && t.endsWith(suffix))
        t.chop(suffix.size());
    return t;
}

// After a prefix that shows the currency symbol, the symbol typed again goes, and so do the
// blanks around it: "R$ " + "R$ 1.234,00" reads "R$ 1.234,00".
void DropRepeatedSymbol(QString& input, int& pos, const QString& prefix, const TNumberEntry& entry)
{
    const QString symbol = entry.CurrencySymbol.isEmpty() ? FormatSettings().CurrencyString : entry.CurrencySymbol;
    // Works only on a currency entry whose prefix shows the symbol and still stands whole at the
    // start; a prefix being edited is left alone.
    if (!entry.Currency || symbol.isEmpty() || !prefix.contains(symbol) || !input.startsWith(prefix))
        return;
    // With prefix "R$ ", input "R$ R$ 5" and the cursor at 7: at is 3, end runs over the symbol to
    // 5 and over the blank to 6, three characters go, and the cursor lands at 4 in "R$ 5".
    const qsizetype at = prefix.size();
    qsizetype end = at;
    auto skipBlanks = [&] {
        while (end < input.size() && input.at(end) == u' ')
            ++end;
    };
    skipBlanks();
    if (QStringView(input).mid(end).startsWith(symbol)) {
        end += symbol.size();
        skipBlanks();
    }
    // Nothing was skipped, so text and cursor stay untouched. Extra blanks alone, without a
    // symbol, do get removed.
    if (end == at)
        return;
    input.remove(at, end - at);
    // The cursor moves back by the removed length, but not into the prefix.
    pos = static_cast<int>(std::max<qsizetype>(at, pos - (end - at)));
}

QValidator::State ValidateSpin(QString& input, int& pos, const QString& prefix, const QString& suffix,
                               const TNumberEntry& entry, double minimum, double maximum)
{
    // Runs first because it changes input itself; the steps after it must see the shortened text.
    DropRepeatedSymbol(input, pos, prefix, entry);
    const QString typed = Typed(prefix, suffix, input);
    const QString symbol = entry.CurrencySymbol.isEmpty() ? FormatSettings().CurrencyString : entry.CurrencySymbol;
    // A lone "R" on the way to "R$" would be judged as a letter below, so it is let through here.
    // The test for blank text is needed because each string starts with the empty one.
    if (entry.Currency && !symbol.isEmpty() && QStringView(symbol).startsWith(QStringView(typed).trimmed())
        && !typed.trimmed().isEmpty())
        return QValidator::Intermediate; // the symbol on its way
    const TNumberEntryResult r = CheckNumberEntry(typed, entry);
    if (r.State != TNumberEntryState::Acceptable)
        return ToQt(r.State);
    // Blank text can pass the number entry but gives the spin box no value, so it counts as
    // unfinished.
    if (r.Empty)
        return QValidator::Intermediate;
    // Out of range: left to correct, as the spin box's own reading does.
    return r.Value < minimum || r.Value > maximum ? QValidator::Intermediate : QValidator::Acceptable;
}

} // namespace

QValidator::State TNumberValidator::validate(QString& input, int&) const
{
    // A line editor has no prefix or suffix, so the whole text is judged and left unchanged.
    return ToQt(CheckNumberEntry(input, entry_).State);
}

// ---- decimals ----

TNumberSpinBox::TNumberSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

TNumberEntry TNumberSpinBox::Entry() const
{
    TNumberEntry e = entry_;
    // Set on a copy at each call, so entry_ keeps its own setting and a later setDecimals is
    // followed at once.
    e.Integer = decimals() == 0;
    return e;
}

QValidator::State TNumberSpinBox::validate(QString& input, int& pos) const
{
    return ValidateSpin(input, pos, prefix(), suffix(), Entry(), minimum(), maximum());
}

double TNumberSpinBox::valueFromText(const QString& text) const
{
    double v = 0;
    // Text that does not read as a number answers the current value, so it causes no change of
    // value.
    if (!TryNumberEntryToFloat(Typed(prefix(), suffix(), text), v, Entry()))
        return value();
    return v;
}

QString TNumberSpinBox::textFromValue(double v) const
{
    // Two decimals with the group separator shown build "#,##0.00"; no decimals without it build
    // "0".
    QString format = isGroupSeparatorShown() ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals() > 0)
        format += QLatin1Char('.') + QString(decimals(), u'0');
    return FormatFloat(format, v);
}

void TNumberSpinBox::fixup(QString&) const
{
    // A text that is not a number stays for the user to correct.
}

bool TNumberSpinBox::HasNumber() const
{
    // Looks at the text and not at value(), which keeps the last good number while the text is
    // wrong.
    double v = 0;
    return TryNumberEntryToFloat(Typed(prefix(), suffix(), lineEdit()->text()), v, Entry());
}

void TNumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    if (HasNumber() || Typed(prefix(), suffix(), lineEdit()->text()).trimmed().isEmpty()) {
        QDoubleSpinBox::focusOutEvent(event);
        return;
    }
    // The spin box would put its last value back over the text.
    QCoreApplication::sendEvent(lineEdit(), event);
    // The spin box's own handler is passed over, so the line editor is sent the event by hand
    // above and the plain widget handling follows here.
    QWidget::focusOutEvent(event);
}

// ---- whole numbers ----

TWholeSpinBox::TWholeSpinBox(QWidget* parent) : QSpinBox(parent) {}

TNumberEntry TWholeSpinBox::Entry() const
{
    TNumberEntry e;
    e.Integer = true;
    return e;
}

QValidator::State TWholeSpinBox::validate(QString& input, int& pos) const
{
    return ValidateSpin(input, pos, prefix(), suffix(), Entry(), minimum(), maximum());
}

int TWholeSpinBox::valueFromText(const QString& text) const
{
    // Read as a double and clamped before the cast, because converting a double beyond the range
    // of int is undefined. With a maximum of 99, a reading of 250 becomes 99.
    double v = 0;
    if (!TryNumberEntryToFloat(Typed(prefix(), suffix(), text), v, Entry()))
        return value();
    return static_cast<int>(std::clamp<double>(v, minimum(), maximum()));
}

QString TWholeSpinBox::textFromValue(int v) const
{
    return FormatFloat(isGroupSeparatorShown() ? QStringLiteral("#,##0") : QStringLiteral("0"), v);
}

void TWholeSpinBox::fixup(QString&) const
{
}

bool TWholeSpinBox::HasNumber() const
{
    double v = 0;
    return TryNumberEntryToFloat(Typed(prefix(), suffix(), lineEdit()->text()), v, Entry());
}

void TWholeSpinBox::focusOutEvent(QFocusEvent* event)
{
    if (HasNumber() || Typed(prefix(), suffix(), lineEdit()->text()).trimmed().isEmpty()) {
        QSpinBox::focusOutEvent(event);
        return;
    }
    // As in TNumberSpinBox: the line editor and the plain widget learn of the lost focus, while
    // QSpinBox, which would rewrite the text, does not.
    QCoreApplication::sendEvent(lineEdit(), event);
    QWidget::focusOutEvent(event);
}
