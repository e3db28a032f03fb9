/*
 * Turns a field's value into editable text and the typed text back into a value, for plain,
 * masked, numeric and date entry. A load settles the mask, length, alignment and validator before
 * the text, since each may depend on the one before. On the way back StoreToField reads numbers
 * through the shared number entry and hands other values to StoreValue, which the date editor
 * overrides to parse them. Typing reaches the base through TextEdited; text set by code does not,
 * so such code must call Changed itself when it acts for the user.
 */
#include "platform/ui/binding/DBEdit.h"

#include "platform/dataset/Field.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/NumberValidator.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), TDBControl(this)
{
    // textEdited is raised by the user's typing but not by setText, so loading a field does not
    // mark the value as pending.
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::TextEdited);
}

TDBEdit::~TDBEdit()
{
    // The validators are members and are destroyed before the QLineEdit base, which must not keep
    // a pointer to them.
    setValidator(nullptr);
}

void TDBEdit::SetText(const QString& text)
{
    setText(text);
}

void TDBEdit::SetEditMask(const QString& mask)
{
    editMask_ = mask;
    UpdateMask();
}

QString TDBEdit::PictureMask() const
{
    return picture_ ? picture_->Mask().Mask() : QString();
}

void TDBEdit::SetPictureMask(const QString& mask)
{
    // Detached before picture_ is reset, so the line edit does not refer to a deleted validator.
    setValidator(nullptr);
    picture_.reset();
    if (!mask.isEmpty()) {
        picture_ = std::make_unique<TPictureMaskValidator>(mask);
        setValidator(picture_.get());
    } else {
        UpdateNumberValidator(Field());
    }
}

namespace {

bool IsNumberField(const TField* f)
{
    return f && (IsFloatFieldType(f->DataType()) || IsIntegerFieldType(f->DataType()));
}

} // namespace

TNumberEntry TDBEdit::NumberEntry() const
{
    const TField* f = Field();
    if (!IsNumberField(f))
        return TNumberEntry();
    const bool money = f->Currency() || f->DataType() == ftCurrency;
    return TNumberEntry::ForDisplay(f->DisplayFormat(), money, IsIntegerFieldType(f->DataType()));
}

void TDBEdit::UpdateNumberValidator(const TField* field)
{
    // A picture mask or an edit mask says itself what may be typed.
    const bool wanted = IsNumberField(field) && !picture_ && activeMask_.QtMask.isEmpty();
    if (!wanted) {
        // The validator in place may be the picture mask's, which has to stay; only the number
        // validator is taken off.
        if (number_ && validator() == number_.get())
            setValidator(nullptr);
        number_.reset();
        return;
    }
    const TNumberEntry entry = NumberEntry();
    if (!number_)
        number_ = std::make_unique<TNumberValidator>(entry);
    else
        number_->SetEntry(entry);
    if (validator() != number_.get())
        setValidator(number_.get());
}

void TDBEdit::UseMask(const QString& editMask)
{
    activeMask_ = TEditMask::Parse(editMask);
    // An unchanged mask is not set again, because setting one makes QLineEdit rework its text and
    // cursor.
    if (inputMask() != activeMask_.QtMask)
        setInputMask(activeMask_.QtMask);
}

void TDBEdit::UpdateMask()
{
    TField* f = Field();
    // The editor's own mask comes first, then the field's, then none. Each load of a bound editor
    // runs this, so a changed field mask is picked up.
    UseMask(!editMask_.isEmpty() ? editMask_ : f ? f->EditMask() : QString());
}

QAction* TDBEdit::AddButton(const QIcon& icon, const QString& hint, std::function<void()> onClick)
{
    QIcon shown = icon;
    if (shown.isNull())
        shown = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    QAction* a = addAction(shown, QLineEdit::TrailingPosition);
    a->setToolTip(hint);
    // The action runs under Guarded, so an error in it is shown to the user. Buttons keep the
    // order they were added in, and the first is the one the keyboard presses.
    connect(a, &QAction::triggered, this, [fn = std::move(onClick)] { if (fn) Guarded(fn); });
    buttons_.push_back(a);
    return a;
}

QAction* TDBEdit::Button(int index) const
{
    return index >= 0 && index < ButtonCount() ? buttons_[static_cast<size_t>(index)] : nullptr;
}

QString TDBEdit::ValueText() const
{
    // With an input mask, text() leaves out the blanks, which would shift the characters after
    // them; displayText() keeps each in its place.
    const QString v = activeMask_.QtMask.isEmpty() ? text() : activeMask_.Value(displayText());
    const TField* f = Field();
    if (!IsNumberField(f))
        return v;
    // A number is handed on in its plain form; anything else as typed, for its error.
    const TNumberEntry entry = NumberEntry();
    const TNumberEntryResult r = CheckNumberEntry(v, entry);
    if (r.Empty)
        return QString();
    // Below 2^53, about 9.007e15, a double holds whole numbers exactly, so the cast to qint64
    // loses nothing within this limit.
    if (r.State != TNumberEntryState::Acceptable || (entry.Integer && std::fabs(r.Value) > 9.0e15))
        return v.trimmed();
    return entry.Integer ? IntToStr(static_cast<qint64>(r.Value)) : FloatToStr(r.Value);
}

QString TDBEdit::FieldText(TField* field, bool focused) const
{
    if (!field || field->IsNull())
        return QString();
    // Under a mask the edit text is shown even without focus, since display formatting need not
    // fit the mask's positions.
    return focused || !activeMask_.QtMask.isEmpty() ? field->Text() : field->DisplayText();
}

void TDBEdit::LoadFromField(TField* field, bool focused)
{
    if (!DataSource() || DataField().isEmpty())
        return; // unbound: a plain editor
    // The mask comes first: the length below looks at inputMask() and the number validator at
    // activeMask_.
    UpdateMask();
    if (field) {
        // Only an unmasked text field with a size limits the typing: size 40 gives 40, while a
        // number field gets 32767, the QLineEdit default.
        const int length = IsTextFieldType(field->DataType()) && field->Size() > 0 && inputMask().isEmpty()
                               ? field->Size() : 32767;
        if (length != maxLength())
            setMaxLength(length);
        const Qt::Alignment a = field->Alignment() == taRightJustify ? Qt::AlignRight | Qt::AlignVCenter
                                : field->Alignment() == taCenter     ? Qt::AlignCenter
                                                                     : Qt::AlignLeft | Qt::AlignVCenter;
        if (a != alignment())
            setAlignment(a);
    }
    UpdateNumberValidator(field);
    const QString t = FieldText(field, focused);
    // Setting the same text again would needlessly move the cursor and clear the undo history.
    if (t != text())
        setText(t);
}

void TDBEdit::StoreValue(TField* field, const QString& value)
{
    field->SetText(value);
}

void TDBEdit::StoreToField(TField* field)
{
    if (!field)
        return;
    // A field with its own OnSetText skips this branch and gets the plain text through StoreValue,
    // so that its handler does the conversion.
    if (IsNumberField(field) && !field->OnSetText) {
        // What the display shows, read by the one number entry every editor shares.
        const QString typed = activeMask_.QtMask.isEmpty() ? text() : activeMask_.Value(displayText());
        const TNumberEntry entry = NumberEntry();
        const TNumberEntryResult r = CheckNumberEntry(typed, entry);
        // An empty entry becomes null, not zero. An incomplete or too large one throws, which
        // Commit reports while keeping the value pending.
        if (r.Empty)
            field->Clear();
        else if (r.State != TNumberEntryState::Acceptable || (entry.Integer && std::fabs(r.Value) > 9.0e15))
            throw EConvertError(NumberEntryError(typed, entry));
        else if (entry.Integer)
            field->SetAsLargeInt(static_cast<qint64>(r.Value));
        else
            field->SetAsFloat(r.Value);
        return;
    }
    const QString v = ValueText();
    // Blank means null for a date or number, but a text field is given the empty string.
    if (v.isEmpty() && !IsTextFieldType(field->DataType()))
        field->Clear();
    else
        StoreValue(field, v);
}

void TDBEdit::ApplyReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
}

void TDBEdit::TextEdited(const QString& text)
{
    if (charCase_ != ecNormal) {
        const QString c = charCase_ == ecUpperCase ? text.toUpper() : text.toLower();
        if (c != text) {
            // setText moves the cursor to the end, so typing in the middle of a word would jump
            // without this. It does not raise textEdited, so there is no recursion.
            const int pos = cursorPosition();
            setText(c);
            setCursorPosition(pos);
        }
    }
    Changed();
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    const bool dropKey = (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
                         (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier);
    // Without buttons both keys go on to QLineEdit as usual.
    if (dropKey && !buttons_.empty()) {
        buttons_.front()->trigger();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- dates ----

TDBDateEdit::TDBDateEdit(TDateEditKind kind, QWidget* parent) : TDBEdit(parent), kind_(kind)
{
    SetKind(kind);
    AddButton(style()->standardIcon(QStyle::SP_ArrowDown), QString(), [this] { ShowCalendar(); });
}

void TDBDateEdit::SetKind(TDateEditKind kind)
{
    // The mask set here is the editor's own, so it takes precedence over the field's. It must
    // match the layout Format returns for the same kind.
    kind_ = kind;
    switch (kind_) {
    case TDateEditKind::Date: SetEditMask(QStringLiteral("!99/99/9999;1;_")); break;
    case TDateEditKind::DateTime: SetEditMask(QStringLiteral("!99/99/9999 99:99;1;_")); break;
    case TDateEditKind::Time: SetEditMask(QStringLiteral("!99:99;1;_")); break;
    }
}

QString TDBDateEdit::Format() const
{
    // Fixed-width parts fill the mask's positions: 5 March 2024 at 14:07 gives 05/03/2024 14:07
    // for DateTime. Here nn stands for minutes, as mm is the month.
    switch (kind_) {
    case TDateEditKind::Date: return QStringLiteral("dd/mm/yyyy");
    case TDateEditKind::DateTime: return QStringLiteral("dd/mm/yyyy hh:nn");
    case TDateEditKind::Time: return QStringLiteral("hh:nn");
    }
    return QString();
}

QString TDBDateEdit::FieldText(TField* field, bool) const
{
    if (!field || field->IsNull())
        return QString();
    // Focus makes no difference: the mask needs the same layout in both states, whatever the
    // field's display format.
    return FormatDateTime(Format(), field->AsDateTime());
}

static bool ParseDate(TDateEditKind kind, const QString& value, TDateTime& d)
{
    switch (kind) {
    case TDateEditKind::Date: return TryStrToDate(value, d);
    case TDateEditKind::DateTime: return TryStrToDateTime(value, d);
    case TDateEditKind::Time: return TryStrToTime(value, d);
    }
    return false;
}

void TDBDateEdit::StoreValue(TField* field, const QString& value)
{
    TDateTime d = 0;
    // Throwing refuses the value: Commit shows the message, which names the kind expected, and
    // brings the focus back.
    if (!ParseDate(kind_, value, d)) {
        const QString oQue = kind_ == TDateEditKind::Time       ? QStringLiteral("uma hora")
                             : kind_ == TDateEditKind::DateTime ? QStringLiteral("uma data e hora")
                                                                : QStringLiteral("uma data");
        throw EConvertError(QStringLiteral("'%1' não é %2 válida").arg(value, oQue));
    }
    field->SetAsDateTime(d);
}

QDateTime TDBDateEdit::Date() const
{
    TDateTime d = 0;
    const QString v = ValueText();
    if (v.isEmpty() || !ParseDate(kind_, v, d))
        return QDateTime();
    return DateTimeToQDateTime(d);
}

void TDBDateEdit::SetDate(const QDateTime& value)
{
    // Changes the text only; a caller acting for the user must call BeginChange before it and
    // Changed after it, as the calendar does.
    setText(value.isValid() ? FormatDateTime(Format(), QDateTimeToDateTime(value)) : QString());
}

void TDBDateEdit::ShowCalendar()
{
    if (kind_ == TDateEditKind::Time || EffectiveReadOnly())
        return;
    if (!calendar_) {
        // Created on first use and then reused; as a child of the editor it is deleted with it.
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& day) {
            // Hidden before the edit starts, so the popup is not left open over a dialog shown by
            // a handler.
            calendar_->hide();
            // Starting the edit runs the screen's handlers, which may show a dialog while
            // the editor goes away.
            const QPointer<TDBDateEdit> self(this);
            bool editing = false;
            Guarded([&] { editing = BeginChange(); });
            if (!self || !editing)
                return;
            QDateTime when = Date();
            // Picking a day keeps a typed time: 14:30 stays 14:30 in a DateTime editor. A Date
            // editor, or one with no valid value, gets midnight.
            const QTime time = when.isValid() && kind_ == TDateEditKind::DateTime ? when.time() : QTime(0, 0);
            SetDate(QDateTime(day, time));
            Changed();
        });
    }
    const QDateTime current = Date();
    calendar_->setSelectedDate(current.isValid() ? current.date() : QDate::currentDate());
    // The popup is a window of its own, so the point under the editor's lower left corner is given
    // in screen coordinates.
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
}
