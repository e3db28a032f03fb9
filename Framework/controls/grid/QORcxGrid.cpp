// TQORcxGrid: its views and levels, the update lock, the properties, the deferred messages
// and the set-up of each view once its data is open; reading the selection.
#include "Framework/controls/grid/QORcxGridInterno.h"
#include "Framework/controls/skins/MostraErros.h"

#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/Skins.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>

// --- deferred messages ---

namespace {

class TMensagemGrid : public QEvent
{
public:
    TMensagemGrid(int id, int wParam, int lParam, QPointer<QWidget> editor)
        : QEvent(Tipo(id)), Id(id), WParam(wParam), LParam(lParam), Editor(std::move(editor)) {}
    static QEvent::Type Tipo(int id) { return static_cast<QEvent::Type>(QEvent::User + (id - 1024)); }
    int Id;
    int WParam;
    int LParam;
    QPointer<QWidget> Editor;
};

} // namespace

// --- construction ---

TQORcxGrid::TQORcxGrid(TComponent* AOwner, QWidget* parent) : QWidget(parent), TComponent(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bloqueio_ = new QLabel(QStringLiteral("Por favor aguarde..."), this);
    bloqueio_->setAlignment(Qt::AlignCenter);
    bloqueio_->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 140); color: white; font-size: 14pt;"));
    bloqueio_->hide();
    SetProp_CamposDisplayAbreviado(QString());
}

TQORcxGrid::~TQORcxGrid()
{
    // The views outlive this part of the grid (they go with the widget), and may still
    // be asked what their cells take.
    for (const auto& v : visoes_)
        if (v->View)
            v->View->Model()->FieldReadOnly = nullptr;
    // The last layouts are kept while the views are whole.
    GuardaUltimasVisoes();
    // The attached sources and the lookup query go before the views they serve.
    DestroyComponents();
}

int TQORcxGrid::CriaVisao(TTipoVisaoGrid Tipo, int NivelPai)
{
    auto v = std::make_unique<TVisao>();
    v->Tipo = Tipo;
    const int indice = ViewCount();
    if (Tipo != tvgOutra) {
        v->View = new TGridView(this);
        v->View->setObjectName(QStringLiteral("View%1").arg(indice));
    }
    niveis_.push_back({indice, NivelPai});
    visoes_.push_back(std::move(v));

    TGridView* view = visoes_.back()->View;
    if (!view)
        return indice;
    if (NivelPai >= 0) {
        // Drawn under the parent level's expanded record, when that level is a table view.
        view->hide();
        if (NivelPai < static_cast<int>(niveis_.size()))
            if (TGridView* pai = Views(niveis_[static_cast<size_t>(NivelPai)].Visao))
                pai->AddDetailView(view, view->objectName());
        return indice;
    }
    std::vector<TGridView*> raizes;
    for (const TNivel& n : niveis_)
        if (n.Pai < 0 && visoes_[static_cast<size_t>(n.Visao)]->View)
            raizes.push_back(visoes_[static_cast<size_t>(n.Visao)]->View);
    if (raizes.size() == 1) {
        layout()->addWidget(view);
    } else {
        if (!abas_) {
            abas_ = new QTabWidget(this);
            layout()->removeWidget(raizes.front());
            abas_->addTab(raizes.front(), raizes.front()->objectName());
            layout()->addWidget(abas_);
        }
        abas_->addTab(view, view->objectName());
    }
    return indice;
}

TGridView* TQORcxGrid::Views(int Index) const
{
    if (Index < 0 || Index >= ViewCount())
        return nullptr;
    return visoes_[static_cast<size_t>(Index)]->View;
}

TTipoVisaoGrid TQORcxGrid::ViewKind(int Index) const
{
    return visoes_.at(static_cast<size_t>(Index))->Tipo;
}

bool TQORcxGrid::PossuiNiveis() const
{
    for (size_t i = 0; i < niveis_.size(); ++i)
        if (niveis_[i].Pai < 0)
            for (const TNivel& n : niveis_)
                if (n.Pai == static_cast<int>(i))
                    return true;
    return false;
}

int TQORcxGrid::IndiceVisao(const TGridView* View) const
{
    for (int i = 0; i < ViewCount(); ++i)
        if (visoes_[static_cast<size_t>(i)]->View == View)
            return i;
    return -1;
}

TGridView* TQORcxGrid::VisaoAtiva() const
{
    const QWidget* foco = QApplication::focusWidget();
    // A detail level on screen sits inside its master's view: the innermost view is the one.
    TGridView* ativa = nullptr;
    for (const auto& v : visoes_)
        if (v->View && foco && v->View->isAncestorOf(foco) && (!ativa || ativa->isAncestorOf(v->View)))
            ativa = v->View;
    if (ativa)
        return ativa;
    for (const auto& v : visoes_)
        if (v->View)
            return v->View;
    return nullptr;
}

// --- update lock ---

void TQORcxGrid::BeginUpdate()
{
    ++lock_;
    MostraBloqueio();
}

void TQORcxGrid::EndUpdate()
{
    if (lock_ > 0)
        --lock_;
    MostraBloqueio();
}

void TQORcxGrid::MostraBloqueio()
{
    bloqueio_->setGeometry(rect());
    bloqueio_->setVisible(lock_ > 0);
    if (lock_ > 0)
        bloqueio_->raise();
}

void TQORcxGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    bloqueio_->setGeometry(rect());
}

// --- properties ---

void TQORcxGrid::SetProp_CamposIgnoradosAoDuplicar(const QString& v)
{
    camposIgnoradosTexto_ = v;
    xCamposIgnoradosAoDuplicar_ = CamposIgnoradosAoDuplicar(v);
}

void TQORcxGrid::SetProp_CamposDisplayAbreviado(const QString& v)
{
    camposDisplayTexto_ = v;
    fCamposDisplayAbreviado_.append(CamposDisplayAbreviado(v));
    for (const auto& visao : visoes_)
        if (visao->View)
            CarregarPropriedadeCases(visao->View, true);
}

void TQORcxGrid::SetProp_NavegadorBotoes(TNavegadorBotoes v)
{
    navegadorBotoes_ = v;
    ConfiguraNavegador();
}

// --- loading and set-up ---

void TQORcxGrid::Posta(TMensagem Mensagem, int WParam, int LParam, QPointer<QWidget> Editor)
{
    QCoreApplication::postEvent(this, new TMensagemGrid(Mensagem, WParam, LParam, std::move(Editor)));
}

void TQORcxGrid::customEvent(QEvent* event)
{
    auto* m = dynamic_cast<TMensagemGrid*>(event);
    if (!m) {
        QWidget::customEvent(event);
        return;
    }
    MostraErros([&] {
        switch (m->Id) {
        case wmRestoreColumnsCaption:
            if (TGridView* v = Views(m->WParam))
                v->SetFindPanelMode(static_cast<TGridFindPanelMode>(m->LParam));
            break;
        case wmBotaoInsert:
            BotaoInsert(Views(m->WParam));
            break;
        case wmLoaded:
            WM_Loaded();
            break;
        case wmAtivarValidate:
            WM_AtivarValidate();
            break;
        case wmLookupCombo:
            AbreLookup(Views(m->WParam), m->Editor);
            break;
        default:
            break;
        }
    });
}

void TQORcxGrid::Loaded()
{
    if (!XNomeSkin.isEmpty())
        TSkinRegistry::Apply(XNomeSkin, this);
    bool atrasar = false;
    for (const auto& v : visoes_) {
        if (!v->View)
            continue;
        TDataSource* fonte = v->View->DataSource();
        if (!fonte || !fonte->DataSet() || !fonte->DataSet()->Active()) {
            atrasar = true;
            break;
        }
    }
    // One lock and one pending set-up however often the screen calls this: the set-up
    // releases the lock once.
    if (!atrasar)
        WM_Loaded();
    else if (!xAtrasarChamadaLoaded_) {
        BeginUpdate();
        xAtrasarChamadaLoaded_ = true;
        Posta(wmLoaded);
    }
}

void TQORcxGrid::WM_Loaded()
{
    if (!xJaProcessadoOnKeyDown_ && ViewCount() > 0) {
        xJaProcessadoOnKeyDown_ = true;
        if (TGridView* v0 = Views(0)) {
            xKeyDown_ = v0->OnKeyDown;
            v0->OnKeyDown = [this](TGridView* v, int& key, Qt::KeyboardModifiers mods) { TeclaVisao0(v, key, mods); };
        }
    }
    {
        TAtualizacao atualizacao(this);
        for (int i = 0; i < ViewCount(); ++i)
            if (Views(i))
                ConfiguraVisao(i);
    }
    jaConfigurado_ = true;
    if (xAtrasarChamadaLoaded_) {
        xAtrasarChamadaLoaded_ = false;
        EndUpdate();
    }
    Posta(wmAtivarValidate);
}

void TQORcxGrid::ConfiguraVisao(int i)
{
    TVisao& visao = *visoes_[static_cast<size_t>(i)];
    TGridView* view = visao.View;

    // A second set-up leaves the handlers as they are: hooking again would call itself.
    const bool ligar = !visao.Ligada;
    visao.Ligada = true;
    // 1. The first data change configures the columns from the dictionary.
    if (TDataSet* ds = view->DataSet(); ds && ligar) {
        auto* fonte = new TDataSource(this);
        fonte->SetTag(i);
        fonte->SetDataSet(ds);
        fonte->OnDataChange = [this, i](TDataSource* s, TField* f) { PrimeiraMudancaDados(i, s, f); };
        visao.Fonte = fonte;
        if (ds->Active())
            PrimeiraMudancaDados(i, fonte, nullptr);
    }
    // 2. The navigator's clicks come to the grid first.
    if (ligar) {
        visao.CliqueOriginal = view->Navigator()->OnButtonClick;
        view->Navigator()->OnButtonClick = [this, i](int index, bool& done) { CliqueNavegador(i, index, done); };
    }
    // 3. Layout hooks; 4. behaviour options; 5. popup menu.
    view->SetGoToNextCellOnEnter(true);
    view->SetCellHints(true);
    view->SetColumnsQuickCustomization(true);
    view->SetIndicatorVisible(true);
    // One line per row, all rows alike: a long text is cut and shown whole in its hint.
    // Rows grow only for a memo column's own line count or a layout's row height.
    view->SetCellAutoHeight(false);
    view->SetCellTextMaxLineCount(cellTextMaxLineCount_);
    PreparaMenuPopupVisao(i);
    // 7. Find panel text.
    if (view->FindPanelInfoText() == QLatin1String("Enter text to search..."))
        view->SetFindPanelInfoText(QStringLiteral("Digite um texto para filtrar..."));
    // 8. Navigator.
    ConfiguraNavegador();
    // 9. One count in the group summary.
    auto& resumo = view->Model()->DefaultGroupSummaryItems();
    bool temContagem = false;
    for (const TGridSummaryItem& item : resumo)
        temContagem = temContagem || item.Kind == skCount;
    if (!temContagem) {
        resumo.push_back(TGridSummaryItem{});
        view->Model()->GroupSummaryChanged();
    }
    // 10. Cell-editor handlers.
    if (ligar) {
        visao.Eventos.Sender = view;
        visao.Eventos.InitEdit = view->OnInitEdit;
        visao.Eventos.EditKeyDown = view->OnEditKeyDown;
        view->OnInitEdit = [this, i](TGridView* v, TGridColumn* c, QWidget* e) { InitEdit(i, v, c, e); };
        view->OnEditKeyDown = [this, i](TGridView* v, TGridColumn* c, QWidget* e, int& key, Qt::KeyboardModifiers m) {
            EditKeyDown(i, v, c, e, key, m);
        };
        view->Model()->FieldReadOnly = [this, view](const TGridColumn* c) { return SomenteLeituraNaTela(view, c); };
    }
    // 11. Every bound column has an editor class.
    for (int c = 0; c < view->ColumnCount(); ++c) {
        TGridColumn* col = view->Columns(c);
        if (!col->FieldName().isEmpty() && PropertiesClassName(col).isEmpty()) {
            TEditorColuna e;
            e.Classe = QStringLiteral("TcxTextEditProperties");
            e.ReadOnly = col->Properties().ReadOnly;
            colunas_[col].Editor = e;
        }
    }
    AtivaValidacao(view);
    // 12. The design layout; 13. the layouts menu with the default or last layout.
    GuardaLayoutPadrao(i);
    if (carregarMenuVisoes_)
        CarregaMenuVisoesLayout(i);
}

void TQORcxGrid::AtivaValidacao(TGridView* View)
{
    for (int c = 0; c < View->ColumnCount(); ++c)
        if (TGridColumn* col = View->Columns(c); col->OnValidateDrawValue && !col->ShowErrorIcon())
            col->SetShowErrorIcon(true);
}

void TQORcxGrid::WM_AtivarValidate()
{
    // Handlers a screen set after the set-up get their icons too.
    for (int i = 0; i < ViewCount(); ++i)
        if (TGridView* v = Views(i))
            AtivaValidacao(v);
}

void TQORcxGrid::PrimeiraMudancaDados(int Visao, TDataSource* Fonte, TField* Campo)
{
    if (Campo || Fonte->Tag() < 0)
        return;
    if (carregarCases_)
        CarregarPropriedadeCases(Views(Visao), false);
    Fonte->SetTag(-1);
}

// --- reading the selection ---

int TQORcxGrid::SelectedRecordCount() const
{
    const TGridView* v0 = Views(0);
    return v0 ? v0->SelectedRecordCount() : -1;
}

Variant TQORcxGrid::GetValueField(int pPosicaoRegistro, const QString& pNomeColuna) const
{
    const TGridView* v0 = Views(0);
    if (!v0)
        return Variant();
    for (int c = 0; c < v0->ColumnCount(); ++c)
        if (v0->Columns(c)->FieldName() == pNomeColuna)
            return v0->SelectedValue(pPosicaoRegistro, pNomeColuna);
    return Variant();
}
