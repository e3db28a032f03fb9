// Number editors that take what a number's display shows and refuse other characters as
// they are typed.
#pragma once
#include "platform/rtl/NumberEntry.h"

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QValidator>

// A line editor's validator over a number entry: letters are refused as typed; a text that
// is not a number (yet), a decimal comma in a whole number among them, is left to correct.
class TNumberValidator : public QValidator
{
    Q_OBJECT
public:
    explicit TNumberValidator(const TNumberEntry& entry = TNumberEntry(), QObject* parent = nullptr);
    const TNumberEntry& Entry() const { return entry_; }
    void SetEntry(const TNumberEntry& entry);
    State validate(QString& input, int& pos) const override;

private:
    TNumberEntry entry_;
};

// A spin box that shows its value with the format settings' separators (thousands too with
// the group separator shown) and reads what the number entry reads. A currency symbol typed
// after the prefix that already shows it is taken once. Leaving a text that is no number
// keeps it for the user to correct.
class TNumberSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit TNumberSpinBox(QWidget* parent = nullptr);
    // Decimals 0 makes it whole numbers, whatever the entry says.
    TNumberEntry Entry() const;
    void SetEntry(const TNumberEntry& entry) { entry_ = entry; }
    // Whether the text typed is a number (blank is none).
    bool HasNumber() const;

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString& input) const override;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    TNumberEntry entry_;
};

// The whole-number spin box of the same reading.
class TWholeSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit TWholeSpinBox(QWidget* parent = nullptr);
    TNumberEntry Entry() const;
    bool HasNumber() const;

    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString& input) const override;

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
