// Line editors bound to a field: text, masked, number and date with null.
#pragma once
#include "platform/ui/binding/DBControl.h"
#include "platform/ui/binding/Masks.h"
#include "platform/rtl/NumberEntry.h"

#include <QLineEdit>
#include <functional>
#include <memory>

class QAction;
class TNumberValidator;

// Text case the editor forces on what is typed.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A line editor on a field: text fields as typed, numbers as their display shows them
// (thousand separators in their places, the decimal separator, a currency field's symbol;
// other characters refused as typed), the field's edit mask or a picture mask when set.
// Buttons on its right run actions; Alt+Down and F4 press the first one.
class TDBEdit : public QLineEdit, public TDBControl
{
    Q_OBJECT
    ZEQ_DB_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(QString PictureMask READ PictureMask WRITE SetPictureMask)
    Q_PROPERTY(int CharCase READ CharCase WRITE SetCharCase)

public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    QString Text() const { return text(); }
    void SetText(const QString& text);
    // An edit mask of its own; empty: the field's.
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask);
    QString PictureMask() const;
    void SetPictureMask(const QString& mask);
    int CharCase() const { return charCase_; }
    void SetCharCase(int charCase) { charCase_ = TEditCharCase(charCase); }

    QAction* AddButton(const QIcon& icon, const QString& hint, std::function<void()> onClick);
    QAction* Button(int index) const;
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }

    // The value the text stands for: masks stripped, a number in its plain form ("2500,5"
    // for "R$ 2.500,50"); empty when nothing was typed.
    QString ValueText() const;
    // What a number field takes here; a non-numeric field's entry when unbound.
    TNumberEntry NumberEntry() const;

protected:
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;
    void ApplyReadOnly(bool readOnly) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The text shown for a field value; date editors override.
    virtual QString FieldText(TField* field, bool focused) const;
    // Writes a non-empty value; date editors override.
    virtual void StoreValue(TField* field, const QString& value);
    void UseMask(const QString& editMask);

private:
    void UpdateMask();
    void UpdateNumberValidator(const TField* field);
    void TextEdited(const QString& text);

    QString editMask_;
    TEditMask activeMask_;
    std::unique_ptr<TPictureMaskValidator> picture_;
    std::unique_ptr<TNumberValidator> number_;
    TEditCharCase charCase_ = ecNormal;
    std::vector<QAction*> buttons_;
};

enum class TDateEditKind { Date, DateTime, Time };

// A date, date-and-time or time editor that can be empty: the text under a fixed mask,
// blank meaning null, and a calendar button for the date kinds.
class TDBDateEdit : public TDBEdit
{
    Q_OBJECT
    Q_PROPERTY(QDateTime Date READ Date WRITE SetDate)

public:
    explicit TDBDateEdit(TDateEditKind kind = TDateEditKind::Date, QWidget* parent = nullptr);

    TDateEditKind Kind() const { return kind_; }
    void SetKind(TDateEditKind kind);
    // The typed value; invalid when blank or not a valid date.
    QDateTime Date() const;
    void SetDate(const QDateTime& value);
    // The calendar the button opens (null until it is first opened).
    class QCalendarWidget* Calendar() const { return calendar_; }
    void ShowCalendar();

protected:
    QString FieldText(TField* field, bool focused) const override;
    void StoreValue(TField* field, const QString& value) override;

private:
    QString Format() const;
    TDateEditKind kind_;
    class QCalendarWidget* calendar_ = nullptr;
};
