#pragma once
// A grid column: which field it shows, how it looks and which editor edits it.
#include "platform/dataset/DbTypes.h"
#include "platform/ui/binding/ImageFit.h"

#include <QIcon>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;
class TGridColumn;
class TGridDataModel;

// The editor a column uses; the display follows it too (a check box, a lookup text, a picture).
enum TGridColumnKind {
    gkText,        // plain line edit
    gkMask,        // line edit with an edit mask
    gkCurrency,    // money amount with the currency symbol
    gkDate,        // date, date and time, or time (TGridEditorProperties::DateMode)
    gkCheck,       // check box over two stored values
    gkLookupCombo, // drop-down of value/text items, or of a list dataset's rows
    gkMemo,        // multi-line text
    gkButton,      // line edit with buttons (a search, an ellipsis)
    gkImage,       // a picture from a blob; not editable in the cell
    gkSpin,        // number with up/down steps
    gkCalc         // number that also takes a simple expression ("10*3+2")
};

enum TGridDateMode { gdDate, gdDateTime, gdTime };

// The memo editor's scroll bars. Default: lines wrap and a vertical bar comes when needed;
// the others always show just the bars they name, and a horizontal bar stops the wrapping.
enum TGridScrollBars { gsbDefault, gsbNone, gsbHorizontal, gsbVertical, gsbBoth };

struct TGridComboItem
{
    QString Text;
    Variant Value;
};

struct TGridEditorButton
{
    QString Caption;      // empty: an ellipsis
    QString Hint;
    bool Enabled = true;
    bool Visible = true;
    QIcon Glyph;          // shown instead of the caption when set
};

// Kind-specific editor settings; a kind reads only its own.
struct TGridEditorProperties
{
    bool ReadOnly = false;
    bool ImmediatePost = false;  // the value goes to the record as soon as it changes
    QString DisplayFormat;       // numbers and dates; empty: the field's
    QString EditMask;            // gkMask: "!99/99/0000;1;_" (digits 0/9, letters L/l, A/a, C/c)
    int Decimals = 2;            // gkCurrency, gkSpin (0: whole numbers), gkCalc
    QString CurrencySymbol;      // gkCurrency; empty: the format settings'
    TGridDateMode DateMode = gdDate;
    Variant CheckedValue = Variant(true);   // gkCheck
    Variant UncheckedValue = Variant(false);
    QString DisplayChecked;      // gkCheck texts (export, find panel); empty: "True"/"False"
    QString DisplayUnchecked;
    std::vector<TGridComboItem> Items; // gkLookupCombo: fixed items
    TDataSet* ListDataSet = nullptr;   // gkLookupCombo: items from rows (KeyField value, ListField text)
    QString KeyField;
    QString ListField;
    int DropDownRows = 8;
    bool IncrementalFiltering = false; // gkLookupCombo typed in: the list narrows to the items starting with the text
    bool SizeableDropDown = false;     // gkLookupCombo: the open list has a grip to resize it
    bool PostPopupValueOnTab = false;  // gkLookupCombo: Tab takes the item picked in the open list
    std::vector<TGridEditorButton> Buttons; // gkButton
    bool RichText = false;       // gkButton: an RTF document, shown as its text and changed only through a button
    double MinValue = 0;         // gkSpin; MinValue == MaxValue: no limits
    double MaxValue = 0;
    double Increment = 1;
    int MaxLineCount = 0;        // gkMemo rows shown in a cell; 0: the view's
    TGridScrollBars ScrollBars = gsbDefault; // gkMemo editor
    TImageFit ImageFit = TImageFit::ProportionalStretch; // gkImage
};

using TGridButtonClickEvent = std::function<void(TGridColumn* column, int buttonIndex)>;
// Runs before an edited value is stored; clear accept to keep the editor open, or change value.
using TGridValidateEvent = std::function<void(TGridColumn* column, Variant& value, QString& errorText, bool& accept)>;

// What a cell's drawn value is found to be by the column's OnValidateDrawValue.
enum TGridValidationError { gveNone, gveInfo, gveWarning, gveError };
struct TGridValidateInfo
{
    TGridValidationError ErrorType = gveNone;
    QString ErrorText; // the cell's hint
};
// Asked for each shown cell while the column shows error icons; leave ErrorType gveNone
// for a value that passes.
using TGridValidateDrawEvent =
    std::function<void(TGridColumn* column, int dataRow, const Variant& value, TGridValidateInfo& info)>;

class TGridColumn
{
public:
    explicit TGridColumn(TGridDataModel* model);
    TGridColumn(const TGridColumn&) = delete;
    TGridColumn& operator=(const TGridColumn&) = delete;

    TGridDataModel* Model() const { return model_; }
    int Index() const; // among the model's columns
    // Expires when the column is freed (script handles hold it); made on first request.
    std::weak_ptr<void> AliveToken() const
    {
        if (!alive_)
            alive_ = std::make_shared<int>(0);
        return alive_;
    }

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    const QString& FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The bound field of the model's dataset; nullptr when unbound or closed.
    TField* Field() const;
    // Blank: the field's display label.
    QString Caption() const;
    void SetCaption(const QString& caption);
    const QString& HeaderHint() const { return headerHint_; }
    void SetHeaderHint(const QString& hint) { headerHint_ = hint; }
    int Width() const { return width_; }
    void SetWidth(int width);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Offered in the column chooser.
    bool VisibleForCustomization() const { return forCustomization_; }
    void SetVisibleForCustomization(bool value) { forCustomization_ = value; }
    bool Focusable() const { return focusable_; }
    void SetFocusable(bool value) { focusable_ = value; }
    // Read-only by itself, by its editor settings, or through the field.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool CanEdit() const;
    TAlignment Alignment() const;
    void SetAlignment(TAlignment a) { alignment_ = a; alignmentSet_ = true; }

    // Sorting: order none/ascending/descending, and the position among the sorted columns.
    int SortIndex() const { return sortIndex_; } // -1 unsorted
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    // Grouping: position among the grouped columns, -1 when not grouped.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index);

    TGridColumnKind Kind() const { return kind_; }
    void SetKind(TGridColumnKind kind);
    const TGridEditorProperties& Properties() const { return props_; }
    // Changes go straight to the display; call Model()->ColumnChanged(this) after.
    TGridEditorProperties& Properties() { return props_; }

    // The text a cell shows for a stored value (also what the find panel searches).
    QString DisplayTextOf(const Variant& value) const;
    // The stored value for what an editor gives (check state, combo item, number text).
    Variant ValueFromEditor(const QVariant& editorValue) const;

    TGridButtonClickEvent OnButtonClick;
    TGridValidateEvent OnValidate;
    TGridValidateDrawEvent OnValidateDrawValue;
    // Cells whose value OnValidateDrawValue finds wrong show its icon and its text as hint.
    bool ShowErrorIcon() const { return showErrorIcon_; }
    void SetShowErrorIcon(bool value);

private:
    friend class TGridDataModel;
    void Changed();

    TGridDataModel* model_;
    QString name_;
    QString fieldName_;
    QString caption_;
    QString headerHint_;
    int width_ = 100;
    bool visible_ = true;
    bool focusable_ = true;
    bool forCustomization_ = true;
    bool readOnly_ = false;
    bool showErrorIcon_ = false;
    TAlignment alignment_ = taLeftJustify;
    bool alignmentSet_ = false;
    int sortIndex_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int groupIndex_ = -1;
    TGridColumnKind kind_ = gkText;
    TGridEditorProperties props_;
    mutable TField* field_ = nullptr;
    mutable quint64 fieldStamp_ = 0;
    mutable TDataSet* fieldDataSet_ = nullptr;
    mutable std::shared_ptr<void> alive_;
};
