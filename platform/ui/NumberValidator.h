// Number editors that take what a number's display shows and refuse other characters as
// they are typed.
#pragma once
#include "platform/rtl/NumberEntry.h"

#include <QDoubleSpinBox>
#include <QValidator>

// A line editor's validator over a number entry: letters (and a decimal separator in whole
// numbers) are refused as typed; a text that is not a number yet is left to correct.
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

// A spin box that shows its value with the format settings' separators and reads what the
// number entry reads; Decimals 0 makes it a whole-number editor.
class TNumberSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit TNumberSpinBox(QWidget* parent = nullptr);
    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString& input) const override;
    // Whether the text typed (the prefix and suffix aside) is a number.
    bool HasNumber() const;
    TNumberEntry Entry() const;

protected:
    // A text that is no number stays on leaving, for the user to correct.
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString Typed(const QString& text) const;
};
