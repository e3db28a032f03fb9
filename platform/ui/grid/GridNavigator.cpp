/*
 * Builds the row of buttons and the record counter under a grid, and turns presses into moves and
 * edits. A press goes through ClickGuarded to Click, which offers it to OnButtonClick and then,
 * for a standard button, hands it to RunStandard. That acts on the view or its model, and
 * UpdateButtons afterwards re-reads the dataset to enable the buttons and rewrite the counter.
 * These steps share buttons_: its first nbStandardCount entries are the standard buttons, custom
 * ones are appended and none is removed, so an index stays good for the life of the bar.
 */
#include "platform/ui/grid/GridNavigator.h"

#include "platform/dataset/DataSet.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/StockIcons.h"
#include "platform/ui/grid/GridView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

struct TStandardButton
{
    TStockIcon icon;
    const char* hint;
};

// In TGridNavigatorButton order.
const TStandardButton kStandard[nbStandardCount] = {
    {TStockIcon::First, "Primeiro registro"},    {TStockIcon::Prior, "Registro anterior"},
    {TStockIcon::Next, "Próximo registro"},      {TStockIcon::Last, "Último registro"},
    {TStockIcon::Insert, "Inserir registro"},    {TStockIcon::Delete, "Apagar registro"},
    {TStockIcon::Edit, "Editar registro"},       {TStockIcon::Post, "Gravar alterações"},
    {TStockIcon::Cancel, "Cancelar alterações"}, {TStockIcon::Refresh, "Atualizar dados"},
};

} // namespace

// The closing UpdateButtons already reads the view's dataset and model, so the view must have its
// model before it creates a navigator.
TGridNavigator::TGridNavigator(TGridView* view, QWidget* parent) : QWidget(parent), view_(view)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    for (int i = 0; i < nbStandardCount; ++i) {
        auto* b = new QToolButton(this);
        const QIcon icon = StockIcon(kStandard[i].icon);
        b->setIcon(icon);
        b->setToolTip(QString::fromUtf8(kStandard[i].hint));
        b->setAutoRaise(true);
        // A press must not take the keyboard focus away from the grid or from a cell being typed
        // in.
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] { ClickGuarded(i); });
        // The own-hint mark starts false because the tool tip set above is only the default.
        buttons_.push_back({b, true, true, false, -1, QString(), icon});
    }
    info_ = new QLabel(this);
    layout->addSpacing(8);
    layout->addWidget(info_);
    layout->addStretch(1);
    UpdateButtons();
}

TGridNavigator::~TGridNavigator() = default;

QToolButton* TGridNavigator::Button(int index) const
{
    return index >= 0 && index < ButtonCount() ? buttons_[static_cast<size_t>(index)].button : nullptr;
}

// Answers from the stored flag, not the widget: QWidget::isVisible is false while a parent is
// hidden, even for a button nobody hid.
bool TGridNavigator::ButtonVisible(int index) const
{
    return index >= 0 && index < ButtonCount() && buttons_[static_cast<size_t>(index)].visible;
}

void TGridNavigator::SetButtonVisible(int index, bool visible)
{
    if (index < 0 || index >= ButtonCount())
        return;
    buttons_[static_cast<size_t>(index)].visible = visible;
    buttons_[static_cast<size_t>(index)].button->setVisible(visible);
}

// Asks the widget, so disabling the whole bar also makes each button report false, and Click then
// refuses it.
bool TGridNavigator::ButtonEnabled(int index) const
{
    return index >= 0 && index < ButtonCount() && buttons_[static_cast<size_t>(index)].button->isEnabled();
}

QString TGridNavigator::ButtonHint(int index) const
{
    return index >= 0 && index < ButtonCount() ? buttons_[static_cast<size_t>(index)].button->toolTip() : QString();
}

// The mark stays once set, even when the text given equals the default one.
void TGridNavigator::SetButtonHint(int index, const QString& hint)
{
    if (QToolButton* b = Button(index)) {
        b->setToolTip(hint);
        buttons_[static_cast<size_t>(index)].ownHint = true;
    }
}

bool TGridNavigator::ButtonHasOwnHint(int index) const
{
    return index >= 0 && index < ButtonCount() && buttons_[static_cast<size_t>(index)].ownHint;
}

int TGridNavigator::AddCustomButton(const QString& hint, const QIcon& icon, int imageIndex)
{
    auto* b = new QToolButton(this);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    // Taken before the push_back, so it is the place the new entry will get: 10 for the first
    // custom button, after standard ones 0 to 9.
    const int index = ButtonCount();
    // After the last button, before the info panel.
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // The spacing, the label and the stretch end the layout. With the standard buttons at 0 to 9,
    // the first custom one goes in at 10 and pushes those three along.
    layout->insertWidget(layout->indexOf(buttons_.back().button) + 1, b);
    connect(b, &QToolButton::clicked, this, [this, index] { ClickGuarded(index); });
    // The fallback letter is chosen once, here: a later SetButtonHint changes the tool tip but not
    // the letter.
    buttons_.push_back({b, true, true, true, imageIndex, icon.isNull() ? hint.left(1) : QString(), icon});
    ShowImage(buttons_.back());
    return index;
}

TImageList* TGridNavigator::Images() const
{
    return images_;
}

void TGridNavigator::SetImages(TImageList* images)
{
    if (images == images_)
        return;
    // Without this the old list would go on redrawing the buttons, and its destruction would clear
    // images_ although another list is now in use.
    disconnect(imagesChanged_);
    disconnect(imagesDestroyed_);
    images_ = images;
    if (images) {
        imagesChanged_ = connect(images, &TImageList::Changed, this, &TGridNavigator::ShowImages);
        imagesDestroyed_ = connect(images, &QObject::destroyed, this, [this] {
            images_ = nullptr;
            ShowImages();
        });
    }
    ShowImages();
}

int TGridNavigator::ButtonImageIndex(int index) const
{
    return index >= 0 && index < ButtonCount() ? buttons_[static_cast<size_t>(index)].imageIndex : -1;
}

// Standard buttons are refused: they keep their stock icons, and ShowImages skips them too.
void TGridNavigator::SetButtonImageIndex(int index, int imageIndex)
{
    if (index < nbStandardCount || index >= ButtonCount())
        return;
    Entry& e = buttons_[static_cast<size_t>(index)];
    e.imageIndex = imageIndex;
    ShowImage(e);
}

// An index the list does not hold gives the same result as no list at all. Both branches set icon
// and text, so nothing of the earlier look stays behind.
void TGridNavigator::ShowImage(Entry& e)
{
    if (images_ && images_->HasImage(e.imageIndex)) {
        e.button->setIconSize(images_->Size());
        e.button->setIcon(images_->Icon(e.imageIndex));
        e.button->setText(QString());
    } else {
        e.button->setIcon(e.icon);
        e.button->setText(e.text);
    }
}

void TGridNavigator::ShowImages()
{
    for (int i = nbStandardCount; i < ButtonCount(); ++i)
        ShowImage(buttons_[static_cast<size_t>(i)]);
}

// The entry keeps the wish as well as the widget, because UpdateButtons enables custom buttons
// from the entry; a change to the widget alone would be lost at the next refresh.
void TGridNavigator::SetCustomButtonEnabled(int index, bool enabled)
{
    if (index < nbStandardCount || index >= ButtonCount())
        return;
    buttons_[static_cast<size_t>(index)].enabled = enabled;
    buttons_[static_cast<size_t>(index)].button->setEnabled(enabled);
}

void TGridNavigator::SetInfoPanelVisible(bool visible)
{
    infoVisible_ = visible;
    info_->setVisible(visible);
}

QString TGridNavigator::InfoText() const
{
    const TDataSet* ds = view_->DataSet();
    const TGridDataModel* m = view_->Model();
    if (!ds || !ds->Active())
        return QString();
    const int pos = m->ShownPosition(ds->ActiveRow());
    // The records read so far are not the answer's size: more follow until its end.
    const QString format = m->MoreToRead() ? QStringLiteral("Registro %1 de %2 ou mais") : QStringLiteral("Registro %1 de %2");
    // Positions count from 0 and the text from 1: position 4 of 20 shown gives "Registro 5 de 20".
    // A current row that is not shown gives 0.
    return format.arg(pos < 0 ? 0 : pos + 1).arg(m->ShownRecordCount());
}

bool TGridNavigator::StateEnabled(int index) const
{
    const TDataSet* ds = view_->DataSet();
    const TGridDataModel* m = view_->Model();
    if (!ds || !ds->Active())
        return false;
    const TDataSetState state = ds->State();
    const bool editing = IsEditState(state);
    const int pos = m->ShownPosition(ds->ActiveRow());
    const int count = m->ShownRecordCount();
    switch (index) {
    case nbFirst:
    case nbPrior:
        // At position 0 there is nothing before the record, yet during an insert the buttons stay
        // enabled. A position of -1 (current row not shown) disables them.
        return count > 0 && (pos > 0 || (state == dsInsert && pos >= 0));
    case nbNext:
    case nbLast:
        // With 5 records shown, position 4 is the last: going on is possible only if more can be
        // read or an insert is under way. Position -1 passes, since -1 < 4.
        return count > 0 && (pos < count - 1 || m->MoreToRead() || (state == dsInsert && pos >= 0));
    case nbInsert:
        // Insert needs no existing record, so it works on an empty dataset, and it stays available
        // during an edit. Delete and edit below need at least one shown record.
        return m->Inserting() && ds->CanModify() && state != dsInsert;
    case nbDelete:
        return m->Deleting() && ds->CanModify() && state != dsInsert && count > 0;
    case nbEdit:
        return m->Editing() && ds->CanModify() && !editing && count > 0;
    case nbPost:
    case nbCancel:
        return editing;
    case nbRefresh:
        return !editing;
    default:
        return true;
    }
}

void TGridNavigator::UpdateButtons()
{
    for (int i = 0; i < ButtonCount(); ++i) {
        const Entry& e = buttons_[static_cast<size_t>(i)];
        e.button->setEnabled(i < nbStandardCount ? StateEnabled(i) : e.enabled);
    }
    info_->setText(InfoText());
}

// Testing the enabled state here holds a call from code to the same limits as a press.
void TGridNavigator::Click(int index)
{
    if (index < 0 || index >= ButtonCount() || !buttons_[static_cast<size_t>(index)].button->isEnabled())
        return;
    bool done = false;
    if (OnButtonClick)
        OnButtonClick(index, done);
    if (!done && index < nbStandardCount)
        RunStandard(index);
    UpdateButtons();
}

// Click refreshes the buttons as its last step. When Guard returns false that step may not have
// been reached, so the refresh is done here.
void TGridNavigator::ClickGuarded(int index)
{
    if (!view_->Model()->Guard([&] { Click(index); }))
        UpdateButtons();
}

void TGridNavigator::RunStandard(int index)
{
    TGridDataModel* m = view_->Model();
    TDataSet* ds = view_->DataSet();
    if (!ds)
        return;
    switch (index) {
    case nbFirst:
        view_->GoFirst();
        break;
    case nbPrior:
        view_->GoPrior();
        break;
    case nbNext:
        view_->GoNext();
        break;
    case nbLast:
        view_->GoLast();
        break;
    case nbInsert:
        if (m->NewItemRowVisible()) {
            view_->FocusNewItemRow();
            view_->ShowEditor();
        } else {
            m->InsertRecord();
        }
        break;
    case nbDelete:
        view_->DeleteSelected();
        break;
    case nbEdit:
        m->EditRecord();
        break;
    case nbPost:
        // What is still in the cell editor has to be handed over before the model posts, or the
        // record would be posted without it.
        view_->PostEditingData();
        m->Post();
        break;
    case nbCancel:
        m->Cancel();
        break;
    case nbRefresh:
        m->Refresh();
        break;
    default:
        break;
    }
}
