/*
 * Edits and draws the grid's cells. createEditor puts the record into edit and builds a widget for
 * the column's kind, setEditorData fills it and setModelData writes it back; dynamic properties on
 * the widget carry its column and its state between these calls. Number cells are read by the same
 * entry rules while typing and at the commit, and a text that is no number holds the editor open
 * through Refuses and eventFilter. Handlers and commits can end with the editor freed, so code
 * that runs after them checks a QPointer first. The remaining methods work out row heights and
 * paint pictures, the new-item prompt and plain cells.
 */
#include "platform/ui/grid/GridDelegate.h"

#include <algorithm>

#include "platform/dataset/DataSet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberEntry.h"
#include "platform/ui/NumberValidator.h"
#include "platform/ui/binding/EditColours.h"
#include "platform/ui/binding/Masks.h"
#include "platform/ui/grid/GridView.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QPointer>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTreeView>
#include <cmath>
#include <limits>

namespace {

// Holds the TGridColumn as a void pointer. createEditor sets it and EditorColumn reads it back,
// which is how the other methods learn what a widget edits.
const char* const kColumnProperty = "zeqGridColumn";
// Set by the change signals of the date and spin editors and cleared once setEditorData has filled
// them, so that setModelData can tell a user's change from the loading of the value.
const char* const kModifiedProperty = "zeqModified";
const char* const kRefusedProperty = "zeqRefused"; // the bad number was told the user

// Cells of numbers typed as text: they take what the cell shows. A button cell over a
// number (a code with its search) is one too.
bool IsNumberColumn(const TGridColumn* c)
{
    // A calculator cell counts as a number even without a field. Spin and currency columns do not
    // count here: they have number boxes of their own, which HoldsBadNumber asks directly.
    if (c->Kind() == gkCalc)
        return true;
    const TField* f = c->Field();
    const bool typed = c->Kind() == gkText || (c->Kind() == gkButton && !c->Properties().RichText);
    return typed && f && (IsFloatFieldType(f->DataType()) || IsIntegerFieldType(f->DataType()));
}

TNumberEntry ColumnEntry(const TGridColumn* c)
{
    const TField* f = c->Field();
    const TGridEditorProperties& p = c->Properties();
    // The column's own display format wins over the field's; with neither, the format is empty.
    const QString format = !p.DisplayFormat.isEmpty() ? p.DisplayFormat : f ? f->DisplayFormat() : QString();
    const bool money = c->Kind() == gkCurrency || (f && (f->Currency() || f->DataType() == ftCurrency));
    TNumberEntry e = TNumberEntry::ForDisplay(format, money,
                                              f && IsIntegerFieldType(f->DataType()));
    if (c->Kind() == gkCurrency)
        e.CurrencySymbol = p.CurrencySymbol;
    return e;
}

bool IsCalcCharacter(QChar c)
{
    return c.isDigit() || c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'(' || c == u')' || c == u' '
           || c == u',' || c == u'.';
}

// A calculator cell also takes an expression of numbers; letters are refused as typed.
class TCalcValidator : public QValidator
{
public:
    TCalcValidator(const TNumberEntry& entry, QObject* parent) : QValidator(parent), entry_(entry) {}
    State validate(QString& input, int&) const override
    {
        // A plain number is judged first, by the cell's own rules. Only what those call invalid is
        // tried as an expression: "2+" stays intermediate so that typing can go on, "2+3" is
        // acceptable, and "2x" is refused for its letter.
        const TNumberEntryState number = CheckNumberEntry(input, entry_).State;
        if (number != TNumberEntryState::Invalid)
            return number == TNumberEntryState::Acceptable ? Acceptable : Intermediate;
        if (!std::all_of(input.begin(), input.end(), IsCalcCharacter))
            return Invalid;
        double v = 0;
        return EvaluateCalcText(input, v) ? Acceptable : Intermediate;
    }

private:
    TNumberEntry entry_;
};

// The value a number cell's text stands for: false when it is none (blank is null).
bool NumberCellValue(const TGridColumn* column, const QString& text, QVariant& value)
{
    const TNumberEntry entry = ColumnEntry(column);
    // Blank text succeeds with an empty string as the value, so clearing a cell is a valid entry
    // and not an error.
    const TNumberEntryResult r = CheckNumberEntry(text, entry);
    if (r.Empty) {
        value = QString();
        return true;
    }
    if (r.State == TNumberEntryState::Acceptable) {
        // The limit lies just under 2^53 (9007199254740992), up to which a double holds every
        // whole number exactly, so the cast below changes no digit.
        if (entry.Integer && std::fabs(r.Value) > 9.0e15)
            return false; // beyond the whole numbers a field holds
        value = entry.Integer ? QVariant(static_cast<qint64>(r.Value)) : QVariant(r.Value);
        return true;
    }
    double d = 0;
    // A whole number's calculation must come out whole: its decimals are not dropped.
    if (column->Kind() == gkCalc && EvaluateCalcText(text, d) && (!entry.Integer || d == std::trunc(d))) {
        value = d;
        return true;
    }
    return false;
}

// A line edit with buttons inside its right end; the column's OnButtonClick hears the clicks.
class TGridButtonEdit : public QLineEdit
{
public:
    TGridButtonEdit(TGridColumn* column, QWidget* parent) : QLineEdit(parent), column_(column)
    {
        const auto& buttons = column->Properties().Buttons;
        for (size_t i = 0; i < buttons.size(); ++i) {
            // The button shows its glyph, else its caption drawn as an icon, else an ellipsis.
            const QIcon icon = !buttons[i].Glyph.isNull() ? buttons[i].Glyph
                               : CaptionIcon(buttons[i].Caption.isEmpty() ? QStringLiteral("…") : buttons[i].Caption);
            auto* a = new QAction(icon, buttons[i].Hint, this);
            a->setEnabled(buttons[i].Enabled);
            a->setVisible(buttons[i].Visible);
            addAction(a, QLineEdit::TrailingPosition);
            // Copied into the lambda, so each action reports its place in Buttons. Hidden and
            // disabled buttons get an action too, which keeps actions_ and Buttons index for
            // index.
            const int index = static_cast<int>(i);
            connect(a, &QAction::triggered, this, [this, index] { Click(index); });
            actions_.push_back(a);
        }
    }
    bool HasButtons() const { return !actions_.empty(); }
    // The handler may open something modal: the editor can be closed and freed meanwhile
    // (the view closes it when the focus leaves for the dialog), so nothing of it is read
    // after the handler unless it is still there.
    void Click(int index)
    {
        // Click is also called directly for Alt+Down, where no action has checked the index or the
        // enabled state.
        if (index < 0 || index >= static_cast<int>(actions_.size()) || !actions_[static_cast<size_t>(index)]->isEnabled())
            return;
        const QPointer<TGridButtonEdit> self(this);
        const TGridButtonClickEvent handler = column_->OnButtonClick;
        const std::function<void()> shown = onClicked;
        TGridColumn* column = column_;
        // When Guard returns false the click ends here and the editor is not refilled. Without a
        // handler, onClicked still runs.
        if (handler && !column->Model()->Guard([&] { handler(column, index); }))
            return;
        if (self && shown)
            shown();
    }
    // Runs after the column's handler. createEditor sets it to load the cell's value into the
    // editor again.
    std::function<void()> onClicked;

private:
    QIcon CaptionIcon(const QString& caption) const
    {
        // The picture is 16 pixels high and as wide as the caption plus 4, but at least 16: a
        // caption 30 pixels wide gives 34 by 16.
        const QFontMetrics fm(font());
        QPixmap pm(std::max(16, fm.horizontalAdvance(caption) + 4), 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(pm.rect(), Qt::AlignCenter, caption);
        return QIcon(pm);
    }
    TGridColumn* column_;
    std::vector<QAction*> actions_;
};

// A drop-down of the column's items. When it can be typed in, its list can narrow to what
// is typed; the open list can have a grip to resize it; Tab in the open list can take the
// item picked there. OnTab then moves to the next cell as Tab does elsewhere.
class TGridComboEdit : public QComboBox
{
public:
    TGridComboEdit(const TGridEditorProperties& p, bool editable, QWidget* parent)
        : QComboBox(parent), sizeable_(p.SizeableDropDown), postOnTab_(p.PostPopupValueOnTab)
    {
        setMaxVisibleItems(p.DropDownRows);
        setEditable(editable);
        if (editable && p.IncrementalFiltering) {
            // Shares the combo's model, so items added later are filtered too.
            auto* c = new QCompleter(model(), this);
            c->setCompletionMode(QCompleter::PopupCompletion);
            c->setCaseSensitivity(Qt::CaseInsensitive);
            // Matches from the start of an item whatever the case, so "ro" keeps "Rome" but not
            // "Euro".
            c->setFilterMode(Qt::MatchStartsWith);
            c->setMaxVisibleItems(p.DropDownRows);
            setCompleter(c);
            // After the completer's own filter, so this one sees Tab first.
            c->popup()->installEventFilter(this);
        }
        // The combo's own list sends its keys here as well, so that Tab acts alike in the full and
        // in the narrowed list.
        view()->installEventFilter(this);
    }
    void showPopup() override
    {
        QComboBox::showPopup();
        if (!sizeable_)
            return;
        QWidget* frame = view()->window();
        // Made at the first opening and kept. The popup's frame is its parent and frees it, and
        // the filter on the frame lets a resize put the grip back into the corner.
        if (!grip_) {
            grip_ = new QSizeGrip(frame);
            frame->installEventFilter(this);
        }
        PlaceGrip();
        grip_->show();
    }
    std::function<void(bool backwards)> OnTab;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (grip_ && object == grip_->parentWidget() && event->type() == QEvent::Resize)
            PlaceGrip();
        if (event->type() != QEvent::KeyPress)
            return QComboBox::eventFilter(object, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* list = qobject_cast<QAbstractItemView*>(object);
        // Only Tab in a list that is open is handled here. With the list closed the key goes the
        // ordinary way, to the delegate's event filter on the editor.
        if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) || !list || !list->isVisible())
            return QComboBox::eventFilter(object, event);
        // The pick is read before the lists are hidden, while the open one still has its current
        // item.
        if (postOnTab_)
            Take(list);
        if (completer() && completer()->popup())
            completer()->popup()->hide();
        hidePopup();
        // A copy: the handler may end with this editor freed.
        if (const std::function<void(bool)> onTab = OnTab)
            onTab(key == Qt::Key_Backtab);
        // Tab is used up here; passed on, it could move the focus a second time.
        return true;
    }

private:
    void PlaceGrip()
    {
        const QWidget* frame = grip_->parentWidget();
        const QSize s = grip_->sizeHint();
        grip_->setGeometry(frame->width() - s.width(), frame->height() - s.height(), s.width(), s.height());
        grip_->raise();
    }
    // The item picked in the open list; in the narrowed list, its first when none is.
    void Take(QAbstractItemView* list)
    {
        // The combo's own list has the combo's rows, so the row is the item's index. The
        // completer's list has only the matching rows, where row 0 may be item 17, so there the
        // item is found by its text; of several items with one text, findText takes the first.
        QModelIndex at = list->currentIndex();
        if (list == view()) {
            if (!at.isValid())
                return;
            setCurrentIndex(at.row());
        } else {
            if (!at.isValid())
                at = list->model()->index(0, 0);
            if (!at.isValid())
                return;
            setCurrentIndex(findText(at.data().toString()));
        }
        // The edit line then shows the whole item instead of the typed start: "ro" becomes "Rome".
        if (isEditable() && currentIndex() >= 0)
            setEditText(itemText(currentIndex()));
    }

    bool sizeable_;
    bool postOnTab_;
    QSizeGrip* grip_ = nullptr;
};

// The default leaves the widget as Qt made it. Otherwise the wrapping follows the horizontal bar:
// with it lines run on and scroll sideways, without it they wrap at the widget's width.
void ApplyScrollBars(QPlainTextEdit* e, TGridScrollBars bars)
{
    if (bars == gsbDefault)
        return;
    const bool h = bars == gsbHorizontal || bars == gsbBoth;
    const bool v = bars == gsbVertical || bars == gsbBoth;
    e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setLineWrapMode(h ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

// Turns the format letters into Qt's, where M is the month, m the minute and H the 24-hour clock.
// As a date "dd/mm/yyyy" becomes "dd/MM/yyyy"; as a time "hh:nn:ss" becomes "HH:mm:ss". An m in a
// time format stays and so means minutes.
QString QtDateFormat(const QString& format, bool time)
{
    QString out;
    for (QChar c : format) {
        if (!time && c == u'm')
            out += u'M';
        else if (time && c == u'n')
            out += u'm';
        else if (time && c == u'h')
            out += u'H';
        else
            out += c;
    }
    return out;
}

// A calculator-style number: + - * / and parentheses over numbers in either decimal form.
class TCalcParser
{
public:
    // Spaces are dropped first, so "1 + 2" and "1+2" read alike. Sum calls Product and Product
    // calls Factor, which gives * and / their precedence: 2+3*4 is 14. pos_ only moves forward, so
    // a parser serves for one Parse.
    explicit TCalcParser(const QString& text) : s_(text) { s_.remove(u' '); }
    bool Parse(double& value)
    {
        if (s_.isEmpty() || !Sum(value))
            return false;
        // Text left over makes the whole a failure: "2+3)" is no number though its start is one.
        return pos_ == s_.size();
    }

private:
    bool Sum(double& v)
    {
        if (!Product(v))
            return false;
        while (pos_ < s_.size() && (s_[pos_] == u'+' || s_[pos_] == u'-')) {
            const QChar op = s_[pos_++];
            double r = 0;
            if (!Product(r))
                return false;
            // Applied as it is read, so equal operators group from the left: 10-4-3 is 3.
            v = op == u'+' ? v + r : v - r;
        }
        return true;
    }
    bool Product(double& v)
    {
        if (!Factor(v))
            return false;
        while (pos_ < s_.size() && (s_[pos_] == u'*' || s_[pos_] == u'/')) {
            const QChar op = s_[pos_++];
            double r = 0;
            if (!Factor(r))
                return false;
            // Division by zero fails the parse instead of giving an infinity that would reach the
            // record.
            if (op == u'/' && r == 0)
                return false;
            v = op == u'*' ? v * r : v / r;
        }
        return true;
    }
    bool Factor(double& v)
    {
        if (pos_ >= s_.size())
            return false;
        // A sign belongs to the factor after it and may repeat: "2*-3" is -6 and "--4" is 4.
        if (s_[pos_] == u'-' || s_[pos_] == u'+') {
            const bool neg = s_[pos_++] == u'-';
            if (!Factor(v))
                return false;
            if (neg)
                v = -v;
            return true;
        }
        if (s_[pos_] == u'(') {
            ++pos_;
            // A bracket not yet closed fails here, which the validator reports as intermediate, so
            // the user can go on typing.
            if (!Sum(v) || pos_ >= s_.size() || s_[pos_] != u')')
                return false;
            ++pos_;
            return true;
        }
        const qsizetype start = pos_;
        // Takes the longest run of digits, commas and points; whether the separators make sense is
        // decided below.
        while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == u',' || s_[pos_] == u'.'))
            ++pos_;
        if (pos_ == start)
            return false;
        const QString number = s_.mid(start, pos_ - start);
        // As the cells show numbers ("2.500,5"); a lone point is a calculator's decimal point.
        if (TryNumberEntryToFloat(number, v))
            return true;
        if (number.contains(u',') || number.count(u'.') != 1)
            return false;
        bool ok = false;
        v = number.toDouble(&ok);
        return ok;
    }
    QString s_;
    qsizetype pos_ = 0;
};

} // namespace

// The value counts only when the result is true; a failed parse can leave a partial one in it.
bool EvaluateCalcText(const QString& text, double& value)
{
    return TCalcParser(text).Parse(value);
}

TGridDelegate::TGridDelegate(TGridView* view) : QStyledItemDelegate(view), view_(view) {}

// A widget without the property gives null, as does a null editor. The callers take that as "not
// one of the grid's editors" and leave it alone.
TGridColumn* TGridDelegate::EditorColumn(const QWidget* editor)
{
    return editor ? static_cast<TGridColumn*>(editor->property(kColumnProperty).value<void*>()) : nullptr;
}

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // When the record refuses to go into edit, no editor is made and the cell stays as it is.
    TGridDataModel* model = view_->Model();
    TGridColumn* column = model->Columns(index.column());
    // The record goes into edit (or insert, on the new-item row) as the editor opens.
    if (!model->BeginEdit(index))
        return nullptr;
    const TGridEditorProperties& p = column->Properties();
    QWidget* editor = nullptr;
    switch (column->Kind()) {
    case gkMask: {
        auto* e = new QLineEdit(parent);
        e->setInputMask(TEditMask::Parse(p.EditMask).QtMask);
        editor = e;
        break;
    }
    case gkSpin:
        // Without decimals a whole-number box is used. With them the case falls through to the box
        // that currency uses, which is why the settings there ask for the kind again.
        if (p.Decimals <= 0) {
            auto* e = new TWholeSpinBox(parent);
            // Equal limits, such as 0 and 0, mean that there are none, and the box takes the full
            // range of an int.
            const bool limits = p.MinValue != p.MaxValue;
            e->setRange(limits ? static_cast<int>(p.MinValue) : std::numeric_limits<int>::min(),
                        limits ? static_cast<int>(p.MaxValue) : std::numeric_limits<int>::max());
            // A step below 1 is raised to 1, since 0.5 would be cut to 0 and the arrows would do
            // nothing.
            e->setSingleStep(static_cast<int>(p.Increment < 1 ? 1 : p.Increment));
            // Each change of the text is a new try, so a bad number may be told again, and it
            // marks the value as one to be written.
            connect(e, &QSpinBox::textChanged, e, [e] {
                e->setProperty(kRefusedProperty, false);
                e->setProperty(kModifiedProperty, true);
            });
            editor = e;
            break;
        }
        [[fallthrough]];
    case gkCurrency: {
        // The text read as every number cell reads it; the currency shows its symbol.
        auto* e = new TNumberSpinBox(parent);
        e->setDecimals(p.Decimals);
        // MinValue and MaxValue bind only spin columns; a currency cell takes anything within the
        // fixed range.
        const bool limits = column->Kind() == gkSpin && p.MinValue != p.MaxValue;
        e->setRange(limits ? p.MinValue : -1e15, limits ? p.MaxValue : 1e15);
        e->setSingleStep(column->Kind() == gkSpin ? p.Increment : 1.0);
        e->setGroupSeparatorShown(column->Kind() == gkCurrency);
        if (column->Kind() == gkCurrency) {
            TNumberEntry entry = ColumnEntry(column);
            entry.Currency = true;
            e->SetEntry(entry);
            // The column's own symbol goes first, then the one from the format settings.
            e->setPrefix((p.CurrencySymbol.isEmpty() ? FormatSettings().CurrencyString : p.CurrencySymbol) + QLatin1Char(' '));
        }
        connect(e, &QDoubleSpinBox::textChanged, e, [e] {
            e->setProperty(kRefusedProperty, false);
            e->setProperty(kModifiedProperty, true);
        });
        editor = e;
        break;
    }
    case gkDate: {
        QDateTimeEdit* e = nullptr;
        switch (p.DateMode) {
        case gdDate:
            e = new QDateEdit(parent);
            e->setDisplayFormat(QtDateFormat(FormatSettings().ShortDateFormat, false));
            break;
        case gdDateTime:
            e = new QDateTimeEdit(parent);
            e->setDisplayFormat(QtDateFormat(FormatSettings().ShortDateFormat, false) + QLatin1Char(' ')
                                + QtDateFormat(FormatSettings().LongTimeFormat, true));
            break;
        case gdTime:
            e = new QTimeEdit(parent);
            e->setDisplayFormat(QtDateFormat(FormatSettings().LongTimeFormat, true));
            break;
        }
        // A time alone has no day to pick, so it gets no calendar.
        e->setCalendarPopup(p.DateMode != gdTime);
        connect(e, &QDateTimeEdit::dateTimeChanged, e, [e] { e->setProperty(kModifiedProperty, true); });
        editor = e;
        break;
    }
    case gkLookupCombo: {
        // Without items of its own the list is filled by OnInitEdit, with texts as values.
        auto* e = new TGridComboEdit(p, p.Items.empty() && !p.ListDataSet, parent);
        // The text is what the list shows and the value travels as the item's data. setEditorData
        // finds the item by that data and setModelData writes it.
        for (const TGridComboItem& item : p.Items)
            e->addItem(item.Text, item.Value.ToQVariant());
        if (TDataSet* list = p.ListDataSet; list && list->Active()) {
            // Without a ListField the key itself is shown. If either field is not found, the data
            // set adds no items.
            const TField* key = list->FindField(p.KeyField);
            const TField* text = list->FindField(p.ListField.isEmpty() ? p.KeyField : p.ListField);
            if (key && text)
                for (int r = 0; r < list->RowCount(); ++r)
                    e->addItem(list->RowValue(r, text).AsString(), list->RowValue(r, key).ToQVariant());
        }
        // The lambda lives inside the editor it works on, so it holds a guarded pointer that turns
        // null once the editor is freed.
        QPointer<TGridComboEdit> guard(e);
        e->OnTab = [this, guard](bool backwards) {
            // The commit can report an error in a dialog, which may close the editor.
            const QPointer<TGridComboEdit> editor = guard;
            if (!editor)
                return;
            // The value is written before the move, as the move leaves this cell. createEditor is
            // const and the signal is not, hence the const_cast.
            emit const_cast<TGridDelegate*>(this)->commitData(editor);
            if (editor)
                view_->MoveToCell(editor, backwards ? -1 : 1);
        };
        editor = e;
        break;
    }
    case gkMemo: {
        auto* e = new QPlainTextEdit(parent);
        // Tab leaves the memo instead of typing a tab character into it.
        e->setTabChangesFocus(true);
        ApplyScrollBars(e, p.ScrollBars);
        editor = e;
        break;
    }
    case gkButton: {
        auto* e = new TGridButtonEdit(column, parent);
        if (IsNumberColumn(column)) {
            e->setValidator(new TNumberValidator(ColumnEntry(column), e));
            // textEdited comes only from the user's typing, not from setText, so filling the
            // editor does not reset the refusal.
            connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty(kRefusedProperty, false); });
        }
        QPointer<TGridButtonEdit> guard(e);
        // A persistent index follows its row when the handler adds or removes others, and turns
        // invalid when the row itself goes. A plain one could point at another record by then.
        QPersistentModelIndex at(index);
        // After the click the editor is filled from the model again, so a value the handler put
        // into the record shows at once.
        e->onClicked = [this, guard, at] {
            if (guard && at.isValid())
                setEditorData(guard, at);
        };
        editor = e;
        break;
    }
    case gkCheck:
    case gkImage:
        return nullptr;
    case gkText:
    case gkCalc:
    default: {
        auto* e = new QLineEdit(parent);
        // The length limit holds only for plain text cells on text fields. A field of size 0 sets
        // none.
        if (const TField* f = column->Field(); f && column->Kind() == gkText && IsTextFieldType(f->DataType()) && f->Size() > 0)
            e->setMaxLength(f->Size());
        if (IsNumberColumn(column)) {
            if (column->Kind() == gkCalc)
                e->setValidator(new TCalcValidator(ColumnEntry(column), e));
            else
                e->setValidator(new TNumberValidator(ColumnEntry(column), e));
            e->setAlignment(column->Alignment() == taLeftJustify ? Qt::AlignLeft | Qt::AlignVCenter
                                                                 : Qt::AlignRight | Qt::AlignVCenter);
            connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty(kRefusedProperty, false); });
        }
        editor = e;
        break;
    }
    }
    (void)option;
    // Set for every kind in one place, before the widget is handed to the view. setEditorData,
    // setModelData and eventFilter do nothing of their own without it.
    editor->setProperty(kColumnProperty, QVariant::fromValue(static_cast<void*>(column)));
    editor->setAutoFillBackground(true);
    editor->installEventFilter(const_cast<TGridDelegate*>(this));
    return editor;
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant v = index.data(Qt::EditRole);
    TGridColumn* column = EditorColumn(editor);
    if (!column)
        return;
    // The casts go by base class: the date and time editors are both QDateTimeEdits. The number
    // line edits come before the plain ones, which would otherwise catch them as well.
    if (auto* e = qobject_cast<QDateTimeEdit*>(editor)) {
        const QDateTime d = v.toDateTime();
        // An empty cell opens on today at midnight as a place to start. It is only shown: the
        // modified flag is cleared next, and setModelData then leaves the cell empty.
        e->setDateTime(d.isValid() ? d : QDateTime(QDate::currentDate(), QTime(0, 0)));
        // Cleared after the value is set, because setting it fires the change signal that marks
        // the editor as modified.
        e->setProperty(kModifiedProperty, false);
    } else if (auto* e = qobject_cast<QDoubleSpinBox*>(editor)) {
        e->setValue(v.toDouble());
        e->setProperty(kModifiedProperty, false);
    } else if (auto* e = qobject_cast<QSpinBox*>(editor)) {
        e->setValue(v.toInt());
        e->setProperty(kModifiedProperty, false);
    } else if (auto* e = qobject_cast<QLineEdit*>(editor); e && IsNumberColumn(column)) {
        // The number in full, with the cell's separators, ready to be typed over.
        const QVariant value = index.data(grValueRole);
        QString text;
        // Invalid, null and empty-string values all leave the text blank, where a plain conversion
        // could show a 0.
        if (value.isValid() && !value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (ok && ColumnEntry(column).Integer && std::fabs(d) < 9.0e15)
                text = IntToStr(static_cast<qint64>(d));
            else if (ok)
                text = FloatToStr(d);
            else
                text = value.toString();
        }
        e->setText(text);
        e->selectAll();
    } else if (auto* e = qobject_cast<QComboBox*>(editor)) {
        int at = -1;
        const Variant value = Variant::FromQVariant(v);
        // An empty value skips the search, so nothing is selected even if the list has a blank
        // item. Items without a value are passed over as well.
        for (int i = 0; i < e->count() && !value.IsNullOrEmpty(); ++i) {
            const Variant item = Variant::FromQVariant(e->itemData(i));
            if (!item.IsNullOrEmpty() && CompareValues(item, value) == 0) {
                at = i;
                break;
            }
        }
        e->setCurrentIndex(at);
        // A value outside the list still shows as text in a box that can be typed in.
        if (e->isEditable())
            e->setEditText(at >= 0 ? e->itemText(at) : value.AsString());
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) {
        e->setPlainText(v.toString());
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        if (column->Properties().RichText) {
            // Leaves before OnInitEdit, so that handler is not called for a rich-text cell.
            e->setReadOnly(true);
            e->setText(index.data(Qt::DisplayRole).toString());
            return;
        }
        e->setText(v.toString());
        // In a masked cell the text is left unselected.
        if (column->Kind() != gkMask)
            e->selectAll();
    }
    // Once for each editor, after its first filling; refills, as after a button click, pass it by.
    // The mark is set before the call, so a refill started by the handler cannot run it again.
    if (view_->OnInitEdit && !editor->property("zeqInitDone").toBool()) {
        editor->setProperty("zeqInitDone", true);
        view_->Model()->Guard([&] { view_->OnInitEdit(view_, column, editor); });
    }
}

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    TGridColumn* column = EditorColumn(editor);
    if (!column)
        return;
    if (column->Properties().RichText)
        return; // its text is only a view of the document
    QVariant value;
    if (auto* e = qobject_cast<QDateTimeEdit*>(editor)) {
        // An empty date stays empty unless the user picked one.
        if (!e->property(kModifiedProperty).toBool() && !index.data(Qt::EditRole).isValid())
            return;
        // A time column hands over only the time, without the day the editor carries inside.
        value = column->Properties().DateMode == gdTime ? QVariant(e->time()) : QVariant(e->dateTime());
    } else if (auto* e = qobject_cast<QDoubleSpinBox*>(editor)) {
        // Untouched, it writes nothing: its decimals may round the value it shows.
        if (!e->property(kModifiedProperty).toBool() || Refuses(editor))
            return; // the record keeps its value, the editor the text
        // Typed text becomes the value here, in case the box has not read it yet.
        e->interpretText();
        value = e->value();
    } else if (auto* e = qobject_cast<QSpinBox*>(editor)) {
        if (!e->property(kModifiedProperty).toBool() || Refuses(editor))
            return;
        e->interpretText();
        value = e->value();
    } else if (auto* e = qobject_cast<QComboBox*>(editor)) {
        const int at = e->currentIndex();
        // Typed text that differs from the current item's is written as it stands. Otherwise the
        // item's data goes, or its text when it has no data, and with nothing picked an invalid
        // value that empties the cell.
        if (e->isEditable() && (at < 0 || e->itemText(at) != e->currentText()))
            value = e->currentText();
        else
            value = at >= 0 ? (e->itemData(at).isValid() ? e->itemData(at) : QVariant(e->itemText(at))) : QVariant();
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) {
        value = e->toPlainText();
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        if (column->Kind() == gkMask) {
            value = TEditMask::Parse(column->Properties().EditMask).Value(e->displayText());
        } else if (IsNumberColumn(column)) {
            // The call is for its message alone; the result is known already.
            if (!NumberCellValue(column, e->text(), value)) {
                Refuses(editor);
                return; // the record keeps its value, the editor the text
            }
        } else {
            value = e->text();
        }
    }
    model->setData(index, value, Qt::EditRole);
}

void TGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QRect r = option.rect;
    if (view_->Model()->RowKind(index) == grkDetail) {
        // The details take the row's whole width, whatever the master's columns are.
        r.setRight(std::max(r.left() + 40, view_->TreeView()->viewport()->width() - 1));
    }
    // Every editor, the memo's too, stays inside its cell: the rows around stay in sight.
    editor->setGeometry(r);
}

// The style itself measures the line, so its margins are counted. The icon is taken out and the
// text fixed, which makes the answer depend on font and style but not on the cell.
int TGridDelegate::LineRowHeight(const QStyleOptionViewItem& option) const
{
    // A one-line text cell: what a row is high whatever its cells hold (an icon, a long text).
    QStyleOptionViewItem o(option);
    o.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasCheckIndicator;
    o.text = QStringLiteral("Xg");
    o.icon = QIcon();
    o.decorationSize = QSize();
    const QWidget* w = view_->TreeView();
    return w->style()->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), w).height();
}

void TGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // An icon (a validation mark) fits the text's line instead of making its row higher.
    const int line = option->fontMetrics.height();
    // Only ever smaller: on a line of 16 pixels a 32 by 32 icon becomes 16 by 16, and a 12 by 12
    // one stays.
    if (option->features & QStyleOptionViewItem::HasDecoration)
        option->decorationSize = option->decorationSize.boundedTo(QSize(line, line));
    if (view_->CellAutoHeight() || !(option->features & QStyleOptionViewItem::HasDisplay))
        return;
    const TGridDataModel* model = view_->Model();
    // Only a memo cell of a data row may wrap here, and only when the view gives its rows more
    // than one line.
    const bool tall = index.column() < model->ColumnCount() && view_->RowTextLines() > 1
                      && model->Columns(index.column())->Kind() == gkMemo && model->RowKind(index) == grkData;
    if (tall) {
        option->features |= QStyleOptionViewItem::WrapText;
        option->displayAlignment = (option->displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        return;
    }
    // One line: the line breaks of a text are not drawn as lines of their own.
    option->features &= ~QStyleOptionViewItem::WrapText;
    // The pair goes first, so a Windows line break becomes one space; the other way round a stray
    // carriage return would stay in the text.
    if (option->text.contains(u'\n')) {
        option->text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        option->text.replace(u'\n', u' ');
    }
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The detail widget sits at the row's first column, whichever cell is asked, and its own hint
    // sets the height. Without a widget the row has none.
    if (view_->Model()->RowKind(index) == grkDetail) {
        const QWidget* host = view_->TreeView()->indexWidget(index.siblingAtColumn(0));
        return QSize(0, host ? host->sizeHint().height() : 0);
    }
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Group rows keep the height the style gives them, whatever the fixed row height is.
    if (view_->Model()->RowKind(index) == grkGroup)
        return s;
    const int fixed = view_->DefaultRowHeight();
    if (fixed > 0 && !view_->CellAutoHeight()) {
        s.setHeight(fixed);
        return s;
    }
    const int base = LineRowHeight(option);
    const int line = std::max(1, option.fontMetrics.lineSpacing());
    if (!view_->CellAutoHeight()) {
        // Rows all alike: one line, or the lines a shown memo column asks for.
        s.setHeight(base + (view_->RowTextLines() - 1) * line);
        return s;
    }
    s.setHeight(base);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        s.setHeight(std::max(s.height(), fixed));
        return s;
    }
    // The text is measured at the column's present width less 8 pixels, in a box so tall that its
    // height does not limit the wrapping.
    const int room = std::max(1, view_->TreeView()->header()->sectionSize(index.column()) - 8);
    const QRect need = option.fontMetrics.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, text);
    int most = view_->CellTextMaxLineCount();
    // A memo column's own limit replaces the view's, whether it is higher or lower.
    if (const TGridColumn* c = view_->Model()->Columns(index.column()); c->Kind() == gkMemo && c->Properties().MaxLineCount > 0)
        most = c->Properties().MaxLineCount;
    // Rounds up to whole lines: a text 40 high on lines of 16 needs (40 + 15) / 16 = 3. The limit
    // counts as at least 1, so a setting of 0 still shows a line.
    const int lines = std::min(std::max(1, most), (need.height() + line - 1) / line);
    if (lines > 1)
        s.setHeight(s.height() + (lines - 1) * line);
    // With automatic heights the default row height is a minimum and not a fixed size.
    s.setHeight(std::max(s.height(), fixed));
    return s;
}

// The picture is centred in the box. With Normal and Fill the result can be larger than the box
// and start outside it, so the caller has to clip.
QRect TGridDelegate::ImageRect(const QSize& picture, const QRect& box, TImageFit fit)
{
    if (picture.isEmpty() || box.isEmpty())
        return QRect();
    QSize s = picture;
    switch (fit) {
    case TImageFit::Normal:
        break;
    case TImageFit::Stretch:
        return box;
    case TImageFit::Fit:
        // Fit only shrinks: a picture that already fits keeps its size, while ProportionalStretch
        // enlarges it too. One of 400 by 200 in a box of 100 by 100 becomes 100 by 50, placed 25
        // down.
        if (picture.width() <= box.width() && picture.height() <= box.height())
            break;
        [[fallthrough]];
    case TImageFit::ProportionalStretch:
        s = picture.scaled(box.size(), Qt::KeepAspectRatio);
        break;
    case TImageFit::Fill:
        // Covers the whole box and lets the rest hang over: 400 by 200 in 100 by 100 becomes 200
        // by 100, starting 50 left of the box.
        s = picture.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        break;
    }
    s = s.expandedTo(QSize(1, 1)); // a thin line stays visible
    return QRect(box.x() + (box.width() - s.width()) / 2, box.y() + (box.height() - s.height()) / 2, s.width(),
                 s.height());
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TGridDataModel* model = view_->Model();
    if (model->RowKind(index) == grkDetail)
        return; // the detail views cover it
    // The column index is checked first, as Columns is asked with it straight after.
    if (index.column() < model->ColumnCount() && model->Columns(index.column())->Kind() == gkImage
        && model->RowKind(index) == grkData) {
        // The ordinary cell is painted first, so background and selection lie under the picture
        // and remain when the bytes are empty or cannot be read as an image.
        QStyledItemDelegate::paint(painter, option, index);
        const QByteArray bytes = index.data(grValueRole).toByteArray();
        QImage image;
        if (!bytes.isEmpty() && image.loadFromData(bytes)) {
            const QRect r = option.rect.adjusted(1, 1, -1, -1);
            const QRect at = ImageRect(image.size(), r, model->Columns(index.column())->Properties().ImageFit);
            painter->save();
            // Keeps an oversized picture out of the neighbouring cells.
            painter->setClipRect(r);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(at, image);
            painter->restore();
        }
        return;
    }
    // Once the data set is inserting, the row holds a real record and is painted like any other.
    if (model->RowKind(index) == grkNewItem && !(view_->DataSet() && view_->DataSet()->State() == dsInsert)) {
        // The prompt runs across the row from its first shown cell.
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QString prompt = o.text;
        // With the text taken out, the style draws only the bare cell; the prompt is drawn later,
        // in one piece.
        o.text.clear();
        view_->TreeView()->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, view_->TreeView());
        const QHeaderView* h = view_->TreeView()->header();
        // Goes by the order on screen, not by column number, since the user may have moved or
        // hidden columns.
        int first = -1;
        for (int v = 0; v < h->count() && first < 0; ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                first = h->logicalIndex(v);
        if (index.column() != first)
            return;
        painter->save();
        painter->setPen(o.palette.color(QPalette::Disabled, QPalette::Text));
        QFont f = o.font;
        f.setItalic(true);
        painter->setFont(f);
        // Runs from this cell to the viewport's right edge with 4 pixels free on each side: a cell
        // starting at 20 in a viewport 600 wide gives 24 to 596.
        const QRect r(option.rect.left() + 4, option.rect.top(), view_->TreeView()->viewport()->width() - option.rect.left() - 8,
                      option.rect.height());
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, prompt);
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

namespace {

// Whether a number editor's text is no number; its text and entry for the message.
bool HoldsBadNumber(QWidget* editor, QString& text, TNumberEntry& entry)
{
    // Only looks and tells nobody, so the focus handling can ask it freely; Refuses adds the
    // message.
    TGridColumn* column = TGridDelegate::EditorColumn(editor);
    if (!column)
        return false;
    // A spin box left blank keeps its value.
    if (auto* spin = qobject_cast<TNumberSpinBox*>(editor)) {
        entry = spin->Entry();
        text = spin->text();
        return !spin->HasNumber() && !spin->cleanText().isEmpty();
    }
    if (auto* spin = qobject_cast<TWholeSpinBox*>(editor)) {
        entry = spin->Entry();
        text = spin->text();
        return !spin->HasNumber() && !spin->cleanText().isEmpty();
    }
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e || !IsNumberColumn(column))
        return false;
    QVariant value;
    entry = ColumnEntry(column);
    text = e->text();
    // A blank line edit passes, because NumberCellValue accepts blank as an empty value.
    return !NumberCellValue(column, text, value);
}

} // namespace

// True means the text is no number and must not be written, whether or not a message was shown
// this time.
bool TGridDelegate::Refuses(QWidget* editor) const
{
    QString text;
    TNumberEntry entry;
    if (!editor || !HoldsBadNumber(editor, text, entry))
        return false;
    // Told once for each try: a focus change and the click that caused it are one try.
    if (!editor->property(kRefusedProperty).toBool()) {
        // Marked before the message: if telling it moves the focus, FocusOut comes back here and
        // must find the try already told.
        editor->setProperty(kRefusedProperty, true);
        const QString message = NumberEntryError(text, entry);
        // The error is raised inside Guard, the wrapper the column handlers run in, so it takes
        // the same way as theirs and the method can still return true.
        view_->Model()->Guard([&] { throw EConvertError(message); });
    }
    return true;
}

bool TGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // A number that is none keeps its editor open, and the focus, for correcting.
        auto* editor = qobject_cast<QWidget*>(object);
        QString text;
        TNumberEntry entry;
        if (editor && HoldsBadNumber(editor, text, entry)) {
            // For other reasons of losing the focus nothing is told and the focus is not called
            // back, but the event is still kept from the base class, which would commit and close
            // the editor.
            if (IsControlFocusChange(static_cast<QFocusEvent*>(event)->reason())) {
                Refuses(editor);
                QPointer<QWidget> back(editor);
                // Queued, because the focus change is still under way here; by the time the call
                // runs the editor may be gone, hence the guarded pointer.
                QMetaObject::invokeMethod(
                    editor, [back] { if (back) back->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
            }
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* editor = qobject_cast<QWidget*>(object);
        TGridColumn* column = EditorColumn(editor);
        if (column) {
            // A handler or a commit may show a dialog, and the view closes and frees an
            // editor the focus leaves: after them, the editor is used only if it is there.
            const QPointer<QWidget> alive(editor);
            // A number that is none stops the keys that leave the cell, before any handler.
            const bool leaving = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                                 || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (leaving) {
                // Clearing the mark lets each press of such a key tell the user again, where a
                // mere change of focus after a told error stays silent.
                editor->setProperty(kRefusedProperty, false); // a try of its own
                if (Refuses(editor))
                    return true;
            }
            if (view_->OnEditKeyDown) {
                // The handler works on a copy of the key, and setting it to 0 swallows the press.
                // Any other change has no effect below, where key->key() is asked again.
                int k = key->key();
                if (!view_->Model()->Guard([&] { view_->OnEditKeyDown(view_, column, editor, k, key->modifiers()); }))
                    return true;
                if (k == 0 || !alive)
                    return true;
            }
            const bool anyEnter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // A memo keeps Enter for its line breaks. Where the setting is off, Enter goes on to
            // the base class.
            const bool enter = anyEnter && view_->GoToNextCellOnEnter() && !qobject_cast<QPlainTextEdit*>(editor);
            if (enter || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                // Cell by cell along the row (the tree view's own Tab goes down a row).
                const int step = key->key() == Qt::Key_Backtab ? -1 : 1;
                // Written first, then moved; if the commit freed the editor, there is no cell left
                // to move from and the key just ends.
                emit commitData(editor);
                if (alive)
                    view_->MoveToCell(editor, step);
                return true;
            }
            // Alt+Down presses the first button. The class has no Q_OBJECT macro, so qobject_cast
            // cannot tell it from a plain line edit and dynamic_cast is used.
            if (auto* b = dynamic_cast<TGridButtonEdit*>(editor);
                b && key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier) && b->HasButtons()) {
                b->Click(0);
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
