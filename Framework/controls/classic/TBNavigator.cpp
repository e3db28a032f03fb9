// The classic navigator.
#include "Framework/controls/classic/TBNavigator.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/ui/StockIcons.h"

#include <QHBoxLayout>
#include <QToolButton>

// Builds a row of tool buttons that act on the dataset of the linked data source. A press goes
// through Click to Run, which performs the action, and then to UpdateButtons, which works out
// again what is enabled. The link's notifications end in UpdateButtons too, so changes made
// elsewhere also show. The button, icon, hint and name arrays are all indexed by TNavigateBtn and
// must keep its order.
class TTBNavigator::TLink : public TDataLink
{
public:
    explicit TLink(TTBNavigator* nav) : nav_(nav) {}

protected:
    void ActiveChanged() override { nav_->UpdateButtons(); }
    void EditingChanged() override { nav_->UpdateButtons(); }
    void DataSetChanged() override { nav_->UpdateButtons(); }
    void DataSetScrolled(int) override { nav_->UpdateButtons(); }

private:
    TTBNavigator* nav_;
};

namespace {

// In TNavigateBtn order.
const TStockIcon Icones[NavigateBtnCount] = {
    TStockIcon::First,  TStockIcon::Prior,     TStockIcon::Next,         TStockIcon::Last,
    TStockIcon::Insert, TStockIcon::Delete,    TStockIcon::Edit,         TStockIcon::Post,
    TStockIcon::Cancel, TStockIcon::Refresh,   TStockIcon::PriorPage,    TStockIcon::NextPage,
    TStockIcon::SaveBookmark, TStockIcon::RestoreBookmark, TStockIcon::Locate};
const char* const Dicas[NavigateBtnCount] = {
    "Primeiro registro", "Registro anterior", "Próximo registro", "Último registro", "Inserir registro",
    "Apagar registro", "Editar registro", "Gravar alterações", "Cancelar alterações", "Atualizar dados",
    "Página anterior", "Próxima página", "Marcar registro", "Voltar ao registro marcado", "Localizar"};
const char* const Nomes[NavigateBtnCount] = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post",
                                             "Cancel", "Refresh", "PriorPage", "NextPage", "SaveBookmark",
                                             "RestoreBookmark", "Locate"};

} // namespace

TTBNavigator::TTBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<TLink>(this))
{
    auto* linha = new QHBoxLayout(this);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    // Every button must exist before UpdateButtons runs at the end of the constructor, since it
    // dereferences all of them.
    for (int i = 0; i < NavigateBtnCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(Nomes[i]));
        b->setIcon(StockIcon(Icones[i]));
        b->setToolTip(QString::fromUtf8(Dicas[i]));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        linha->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] {
            // Click refreshes the buttons itself unless the action throws; the false answer covers
            // that case, so the buttons match the state the failed action left behind.
            if (!MostraErros([&] { Click(static_cast<TNavigateBtn>(i)); }))
                UpdateButtons();
        });
        buttons_[static_cast<size_t>(i)] = b;
        // The wish is stored apart from the widget, because Qt reports a child as not visible
        // while its parent is hidden. Locate alone starts hidden.
        visible_[static_cast<size_t>(i)] = i != static_cast<int>(TNavigateBtn::nbLocate);
        b->setVisible(visible_[static_cast<size_t>(i)]);
    }
    resize(350, 25);
    setAutoFillBackground(false); // the parent's colour
    UpdateButtons();
}

// Defined here because destroying the unique_ptr needs the complete TLink, which the header only
// declares.
TTBNavigator::~TTBNavigator() = default;

TDataSource* TTBNavigator::DataSource() const
{
    return link_->DataSource();
}

void TTBNavigator::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    // Also covers setting a null source, which leaves the buttons disabled.
    UpdateButtons();
}

void TTBNavigator::SetButtonVisible(TNavigateBtn button, bool visible)
{
    visible_[static_cast<size_t>(button)] = visible;
    Button(button)->setVisible(visible);
}

bool TTBNavigator::ButtonVisible(TNavigateBtn button) const
{
    return visible_[static_cast<size_t>(button)];
}

void TTBNavigator::Loaded()
{
    // Nothing in this class sets it back, so from here on Insert means append.
    insereNoFim_ = true;
    Button(TNavigateBtn::nbInsert)->setEnabled(true);
    UpdateButtons();
}

void TTBNavigator::EsconderBotoesDesnecessarios()
{
    for (TNavigateBtn b : {TNavigateBtn::nbFirst, TNavigateBtn::nbLast, TNavigateBtn::nbRefresh, TNavigateBtn::nbPriorPage, TNavigateBtn::nbNextPage, TNavigateBtn::nbSaveBookmark, TNavigateBtn::nbRestoreBookmark})
        SetButtonVisible(b, false);
}

void TTBNavigator::UpdateButtons()
{
    // An inactive link is treated like no dataset at all; ds is null in both cases.
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    const bool ativo = ds != nullptr;
    const bool navega = ativo && ds->State() == dsBrowse;
    const bool editando = ativo && (ds->State() == dsEdit || ds->State() == dsInsert);
    const bool altera = ativo && ds->CanModify();
    // Without a dataset both ends count as reached. On the first of several rows Bof is true and
    // Eof false, so First, Prior and Prior Page are off while Next, Last and Next Page are on.
    const bool inicio = !ativo || ds->Bof();
    const bool fim = !ativo || ds->Eof();
    auto liga = [&](TNavigateBtn b, bool v) { Button(b)->setEnabled(v); };
    liga(TNavigateBtn::nbFirst, ativo && !inicio);
    liga(TNavigateBtn::nbPrior, ativo && !inicio);
    liga(TNavigateBtn::nbPriorPage, ativo && !inicio);
    liga(TNavigateBtn::nbNext, ativo && !fim);
    liga(TNavigateBtn::nbLast, ativo && !fim);
    liga(TNavigateBtn::nbNextPage, ativo && !fim);
    // After loading Insert stays clickable: in a state other than browsing it does nothing.
    liga(TNavigateBtn::nbInsert, insereNoFim_ ? ativo : altera && navega);
    // navega is false when ds is null, so the && stops before IsEmpty is called on it. The order
    // of the terms matters.
    liga(TNavigateBtn::nbDelete, altera && navega && !ds->IsEmpty());
    liga(TNavigateBtn::nbEdit, altera && navega && !ds->IsEmpty());
    liga(TNavigateBtn::nbPost, editando);
    liga(TNavigateBtn::nbCancel, editando);
    liga(TNavigateBtn::nbRefresh, navega);
    liga(TNavigateBtn::nbSaveBookmark, ativo);
    liga(TNavigateBtn::nbRestoreBookmark, ativo && !bookmark_.isEmpty());
    liga(TNavigateBtn::nbLocate, ativo);
}

void TTBNavigator::Click(TNavigateBtn button)
{
    // Applies to calls from code as well as to mouse clicks. Visibility is not tested, so a hidden
    // but enabled button can still be run this way.
    if (!Button(button)->isEnabled())
        return;
    Run(button);
    // Needed even when the dataset sends no notification: saving a bookmark, for example, is what
    // enables Restore Bookmark.
    UpdateButtons();
}

void TTBNavigator::Run(TNavigateBtn button)
{
    TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (!ds)
        return;
    switch (button) {
    case TNavigateBtn::nbFirst: ds->First(); break;
    case TNavigateBtn::nbPrior: ds->Prior(); break;
    case TNavigateBtn::nbNext: ds->Next(); break;
    case TNavigateBtn::nbLast: ds->Last(); break;
    case TNavigateBtn::nbPriorPage: ds->MoveBy(-PageSize); break;
    case TNavigateBtn::nbNextPage: ds->MoveBy(PageSize); break;
    case TNavigateBtn::nbInsert:
        // Before Loaded the record is inserted at the current position; afterwards it is appended,
        // and only while browsing, so a click during an edit leaves that edit alone.
        if (!insereNoFim_)
            ds->Insert();
        else if (ds->State() == dsBrowse)
            ds->Append();
        break;
    case TNavigateBtn::nbDelete:
        // With confirmation off the question is skipped by the short circuit; otherwise a refusal
        // leaves the record in place.
        if (!confirmaExclusao_ || MsgConfirmacao(QString::fromUtf8(PerguntaExclusaoRegistro)))
            ds->Delete();
        break;
    case TNavigateBtn::nbEdit: ds->Edit(); break;
    case TNavigateBtn::nbPost: ds->Post(); break;
    case TNavigateBtn::nbCancel: ds->Cancel(); break;
    case TNavigateBtn::nbRefresh: ds->Refresh(); break;
    case TNavigateBtn::nbSaveBookmark: bookmark_ = ds->GetBookmark(); break;
    case TNavigateBtn::nbRestoreBookmark:
        // The button is enabled for any stored bookmark, but its record may be gone by now, so it
        // is checked again before the jump.
        if (ds->BookmarkValid(bookmark_))
            ds->GotoBookmark(bookmark_);
        break;
    case TNavigateBtn::nbLocate:
        // Calling an empty std::function would throw. The handler also runs only with an active
        // dataset, because of the test at the top.
        if (OnLocate)
            OnLocate(this);
        break;
    }
}
