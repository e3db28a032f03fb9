/*
 * Ties a spin box, a check box, a value list and an editable lookup combo to a dataset field
 * through TDBControl. LoadFromField puts the field's value in the widget with the widget's signals
 * blocked, so that loading is not taken for a user's change. User actions go the other way: they
 * ask BeginChange where the choice can be refused, report Changed, and StoreToField later writes
 * the widget's state to the field. A refused choice in either combo is undone by reloading from
 * the field.
 */
#include "platform/ui/binding/DBChoice.h"

#include "platform/dataset/Field.h"
#include "platform/sql/FieldTypes.h"

#include <QCompleter>
#include <QLineEdit>
#include <QSignalBlocker>

// ---- spin ----

TDBSpinEdit::TDBSpinEdit(QWidget* parent) : TNumberSpinBox(parent), TDBControl(this)
{
    // The default range of QDoubleSpinBox ends at 99.99 and would cut larger field values.
    setRange(-1e12, 1e12);
    setDecimals(0);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] { Changed(); });
    // A text that is no number yet is pending too, so leaving reports it.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { Changed(); });
}

void TDBSpinEdit::LoadFromField(TField* field, bool)
{
    // Without a source or a field name the editor is unbound and keeps its own value.
    if (!DataSource() || DataField().isEmpty())
        return;
    const QSignalBlocker block(this);
    // Set before the value, because setValue rounds to the decimals in force: 12.75 loaded at 0
    // decimals would become 13.
    if (field)
        setDecimals(IsFloatFieldType(field->DataType()) ? 2 : 0);
    setValue(field && !field->IsNull() ? field->AsFloat() : 0.0);
}

void TDBSpinEdit::StoreToField(TField* field)
{
    if (!field)
        return;
    // value() still holds the last good number here, so without this error the wrong text would be
    // silently stored as that number.
    if (!HasNumber() && !lineEdit()->text().trimmed().isEmpty())
        throw EConvertError(NumberEntryError(lineEdit()->text(), Entry()));
    // Integer fields take a 64-bit whole number, so large keys are not squeezed through int.
    if (IsIntegerFieldType(field->DataType()))
        field->SetAsLargeInt(qRound64(value()));
    else
        field->SetAsFloat(value());
}

void TDBSpinEdit::stepBy(int steps)
{
    // Asked before stepping, so a refused edit leaves the number as it was.
    if (!BeginChange())
        return;
    QDoubleSpinBox::stepBy(steps);
}

// ---- check box ----

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), TDBControl(this)
{
    // clicked comes from the user's action and not from setCheckState, so loading does not raise
    // it.
    connect(this, &QCheckBox::clicked, this, [this] { Changed(); });
}

QString TDBCheckBox::DisplayText() const
{
    switch (checkState()) {
    case Qt::Checked: return displayChecked_;
    case Qt::Unchecked: return displayUnchecked_;
    default: return QString();
    }
}

void TDBCheckBox::LoadFromField(TField* field, bool)
{
    if (!DataSource() || DataField().isEmpty())
        return;
    const QSignalBlocker block(this);
    // The third state shows a null or a value that matches neither side.
    setTristate(true);
    Qt::CheckState state = Qt::PartiallyChecked;
    // A boolean field with no values configured is read directly; otherwise the field's text is
    // compared. With "S" and "N" as values, "s" checks the box, "N" unchecks it and "X" leaves it
    // partly checked.
    if (field && field->DataType() == ftBoolean && valueChecked_.isEmpty() && valueUnchecked_.isEmpty()) {
        if (!field->IsNull())
            state = field->AsBoolean() ? Qt::Checked : Qt::Unchecked;
    } else if (field && !field->IsNull()) {
        const QString v = field->AsString();
        if (v.compare(valueChecked_, Qt::CaseInsensitive) == 0)
            state = Qt::Checked;
        else if (v.compare(valueUnchecked_, Qt::CaseInsensitive) == 0)
            state = Qt::Unchecked;
    } else if (field && valueUnchecked_.isEmpty()) {
        state = Qt::Unchecked; // an empty unchecked value stands for null
    }
    setCheckState(state);
}

void TDBCheckBox::StoreToField(TField* field)
{
    // The third state stands for no choice, so the field keeps what it has.
    if (!field || checkState() == Qt::PartiallyChecked)
        return;
    const bool on = checkState() == Qt::Checked;
    if (field->DataType() == ftBoolean && valueChecked_.isEmpty() && valueUnchecked_.isEmpty()) {
        field->SetAsBoolean(on);
        return;
    }
    const QString v = on ? valueChecked_ : valueUnchecked_;
    // The counterpart of loading, where null shows as unchecked when the unchecked value is empty.
    if (v.isEmpty())
        field->Clear();
    else
        field->SetAsString(v);
}

void TDBCheckBox::ApplyReadOnly(bool readOnly)
{
    // QCheckBox has no read-only mode of its own, so nextCheckState tests this flag.
    readOnlyShown_ = readOnly;
}

void TDBCheckBox::nextCheckState()
{
    // Stays false when the box is read-only or the edit is not granted, and the state then does
    // not move.
    bool editing = false;
    if (!readOnlyShown_)
        Guarded([&] { editing = BeginChange(); });
    if (!editing)
        return;
    // The user toggles between the two values only.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

bool TDBCheckBox::IsEditKey(const QObject*, int, int, const QString&) const
{
    return false; // the toggle itself asks to edit
}

// ---- value list ----

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), TDBControl(this)
{
    setEditable(false);
    // activated is raised by the user's choice, not by setCurrentIndex, so loading does not come
    // through here.
    connect(this, &QComboBox::activated, this, &TDBComboBox::UserChose);
}

void TDBComboBox::SetItems(const std::vector<TComboItem>& items)
{
    const QSignalBlocker block(this);
    clear();
    for (const TComboItem& i : items)
        addItem(i.Text, i.Value);
    // clear() dropped the selection, so the field's value has to find its item among the new ones.
    Reload();
}

void TDBComboBox::AddItem(const QString& text, const QString& value)
{
    const QSignalBlocker block(this);
    addItem(text, value);
}

QString TDBComboBox::ItemValue(int index) const
{
    return itemData(index).toString();
}

void TDBComboBox::LoadFromField(TField* field, bool)
{
    if (!DataSource() || DataField().isEmpty())
        return;
    const QSignalBlocker block(this);
    // Stays -1, showing no item, for a null or an unlisted value. The first match wins, and letter
    // case counts here, unlike in the check box.
    int index = -1;
    if (field && !field->IsNull()) {
        const QString v = field->AsString();
        for (int i = 0; i < count() && index < 0; ++i)
            if (ItemValue(i) == v)
                index = i;
    }
    setCurrentIndex(index);
}

void TDBComboBox::StoreToField(TField* field)
{
    if (!field)
        return;
    // An item without a value is "none": a number or a date can hold no empty text.
    if (currentIndex() < 0 || (ItemValue(currentIndex()).isEmpty() && !IsTextFieldType(field->DataType())))
        field->Clear();
    else
        field->SetAsString(ItemValue(currentIndex()));
}

void TDBComboBox::ApplyReadOnly(bool readOnly)
{
    // Only remembered: IsEditKey and UserChose consult it.
    readOnlyShown_ = readOnly;
}

// While readOnlyShown_ is set, whatever key comes in counts as an edit key.
bool TDBComboBox::IsEditKey(const QObject*, int key, int, const QString& text) const
{
    // Arrow keys and typed letters change the choice.
    return readOnlyShown_ || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
           key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End || (!text.isEmpty() && text.at(0).isPrint());
}

void TDBComboBox::UserChose(int)
{
    // The combo already shows the new item by now, so a refused choice must be taken back with
    // Reload.
    bool editing = false;
    if (!readOnlyShown_)
        Guarded([&] { editing = BeginChange(); });
    if (!editing) {
        Guarded([&] { Reload(); });
        return;
    }
    Guarded([&] { Changed(); });
}

// ---- lookup combo ----

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent), TDBControl(this)
{
    setEditable(true);
    // Text typed and confirmed with Enter does not become a list item.
    setInsertPolicy(QComboBox::NoInsert);
    // Works on the combo's own model, so it follows the items SetListItems puts there.
    auto* c = new QCompleter(model(), this);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setCompletionMode(QCompleter::PopupCompletion);
    c->setFilterMode(Qt::MatchStartsWith);
    setCompleter(c);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { Guarded([&] { Changed(); }); });
    connect(this, &QComboBox::activated, this, [this] {
        bool editing = false;
        Guarded([&] { editing = BeginChange(); });
        Guarded([&] {
            if (editing)
                ValidateText();
            else
                Reload();
        });
    });
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the user merely passes through, so only a modified text
        // is checked.
        if (DataLink().Modified())
            Guarded([&] { ValidateText(); });
    });
}

void TDBLookupComboBox::SetText(const QString& text)
{
    const QSignalBlocker block(this);
    setEditText(text);
}

void TDBLookupComboBox::SetListItems(const QStringList& items)
{
    // clear() empties the edit text as well, so what the user typed is saved and put back after
    // the new items.
    const QString text = currentText();
    setUpdatesEnabled(false);
    {
        const QSignalBlocker block(this);
        clear();
        addItems(items);
        setEditText(text);
    }
    setUpdatesEnabled(true);
}

void TDBLookupComboBox::ValidateText()
{
    // Stops a second round when the OnValidate handler itself leads back here.
    if (validating_ || EffectiveReadOnly())
        return;
    // Choosing from the list does not raise textEdited, so the change is marked here before
    // Commit.
    DataLink().Modified(true);
    if (!Commit())
        return;
    // Shows the text as the field now gives it, which may differ from what was typed.
    Reload();
}

void TDBLookupComboBox::showPopup()
{
    if (EffectiveReadOnly())
        return;
    // A list that could not be filled stays closed.
    if (OnInitPopup && !Guarded([&] { OnInitPopup(this); }))
        return;
    QComboBox::showPopup();
}

void TDBLookupComboBox::LoadFromField(TField* field, bool)
{
    if (!DataSource() || DataField().isEmpty())
        return;
    SetText(field && !field->IsNull() ? field->Text() : QString());
}

void TDBLookupComboBox::StoreToField(TField* field)
{
    if (!field)
        return;
    QString t = currentText();
    if (OnValidate && !validating_) {
        validating_ = true;
        try {
            // Whatever t holds after the check is what gets shown and stored.
            OnValidate(this, t);
        } catch (...) {
            // Cleared before the error goes on; left set, it would switch off each later
            // validation.
            validating_ = false;
            throw;
        }
        validating_ = false;
        SetText(t);
    }
    // The check may have written the field itself.
    if (field->Text() == t)
        return;
    if (t.isEmpty())
        field->Clear();
    else
        field->SetText(t);
}

void TDBLookupComboBox::ApplyReadOnly(bool readOnly)
{
    // This locks typing only; the list is kept closed by showPopup.
    lineEdit()->setReadOnly(readOnly);
}
