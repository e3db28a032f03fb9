// Editors that choose a value: spin, check box, value-list combo and lookup combo.
#pragma once
#include "platform/ui/NumberValidator.h"
#include "platform/ui/binding/DBControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <functional>
#include <vector>

// A number with up and down buttons; whole numbers for integer fields. It reads what it
// shows as the other number editors do; a text that is no number is refused on exit.
class TDBSpinEdit : public TNumberSpinBox, public TDBControl
{
    Q_OBJECT
    ZEQ_DB_CONTROL_PROPERTIES
    Q_PROPERTY(double Value READ Value WRITE SetValue)

public:
    explicit TDBSpinEdit(QWidget* parent = nullptr);
    double Value() const { return value(); }
    void SetValue(double v) { setValue(v); }

protected:
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;
    void ApplyReadOnly(bool readOnly) override { setReadOnly(readOnly); }
    void stepBy(int steps) override;
};

// A check box storing one text when checked and another when unchecked (or True and
// False for Boolean fields); any other value shows as partly checked.
class TDBCheckBox : public QCheckBox, public TDBControl
{
    Q_OBJECT
    ZEQ_DB_CONTROL_PROPERTIES
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE SetValueUnchecked)
    Q_PROPERTY(QString DisplayChecked READ DisplayChecked WRITE SetDisplayChecked)
    Q_PROPERTY(QString DisplayUnchecked READ DisplayUnchecked WRITE SetDisplayUnchecked)

public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

    bool Checked() const { return checkState() == Qt::Checked; }
    void SetChecked(bool value) { setCheckState(value ? Qt::Checked : Qt::Unchecked); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    const QString& ValueChecked() const { return valueChecked_; }
    void SetValueChecked(const QString& v) { valueChecked_ = v; Reload(); }
    const QString& ValueUnchecked() const { return valueUnchecked_; }
    void SetValueUnchecked(const QString& v) { valueUnchecked_ = v; Reload(); }
    // The texts the value shows as in lists and grids.
    const QString& DisplayChecked() const { return displayChecked_; }
    void SetDisplayChecked(const QString& v) { displayChecked_ = v; }
    const QString& DisplayUnchecked() const { return displayUnchecked_; }
    void SetDisplayUnchecked(const QString& v) { displayUnchecked_ = v; }
    QString DisplayText() const;

protected:
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;
    void ApplyReadOnly(bool readOnly) override;
    void nextCheckState() override;
    bool IsEditKey(const QObject*, int key, int modifiers, const QString&) const override;

private:
    QString valueChecked_;
    QString valueUnchecked_;
    QString displayChecked_;
    QString displayUnchecked_;
    bool readOnlyShown_ = false;
};

// One choice of a value list: the text shown and the value stored.
struct TComboItem
{
    QString Text;
    QString Value;
};

// A drop-down list of (text, value) items storing the chosen item's value.
class TDBComboBox : public QComboBox, public TDBControl
{
    Q_OBJECT
    ZEQ_DB_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

public:
    explicit TDBComboBox(QWidget* parent = nullptr);

    void SetItems(const std::vector<TComboItem>& items);
    void AddItem(const QString& text, const QString& value);
    QString Text() const { return currentText(); }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    QString ItemValue(int index) const;

protected:
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;
    void ApplyReadOnly(bool readOnly) override;
    bool IsEditKey(const QObject*, int key, int modifiers, const QString& text) const override;

private:
    void UserChose(int index);
    bool readOnlyShown_ = false;
};

// An editable combo whose list is filled when it opens (OnInitPopup) and whose text is
// checked (OnValidate, which may change or empty it) when chosen, confirmed or left; the
// checked text is then stored in the field as text. Typing completes from the list,
// ignoring case.
class TDBLookupComboBox : public QComboBox, public TDBControl
{
    Q_OBJECT
    ZEQ_DB_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);

    QString Text() const { return currentText(); }
    void SetText(const QString& text);
    // Replaces the list under one update.
    void SetListItems(const QStringList& items);
    // Runs OnValidate on the current text and stores the result.
    void ValidateText();

    std::function<void(TDBLookupComboBox* sender)> OnInitPopup;
    std::function<void(TDBLookupComboBox* sender, QString& text)> OnValidate;

    void showPopup() override;

protected:
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;
    void ApplyReadOnly(bool readOnly) override;

private:
    bool validating_ = false;
};
