// The grid's saved layouts (rows of TINI) and the view popup menus that reach them.
#include "Framework/controls/grid/GerenciarVisoes.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/skins/MostraErros.h"
#include "Framework/controls/grid/QORcxGridPopupMenu.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/sql/SqlTransaction.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/StockIcons.h"
#include "platform/ui/grid/GridFormatRulesDialog.h"
#include "platform/ui/grid/GridLayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QToolButton>

namespace {

// Suffix of the section that holds a view's default layout. With the section LG_TForm_2;7, the
// default's row sits in LG_TForm_2;7PESQPADRAO and the other layouts stay in LG_TForm_2;7, so
// changing the default means moving rows between the two sections.
const QString kPadrao = QStringLiteral("PESQPADRAO");
// Key of the layout kept when the grid goes. It shares the section with the user's layouts, so the
// code that lists names for the user has to skip it.
const QString kUltimaVisao = QStringLiteral("LG_ULTIMA_VISAO");
const char* const kPropView = "zeqVisao";    // the view an item or menu belongs to
const char* const kPropGerado = "zeqGerado"; // items the menu builder made
const char* const kPropAcao = "zeqAcao";     // what a layouts item does

// Binds each value as a string, whatever it stands for. The names go without the colon the SQL
// text has.
TSqlParams Parametros(std::initializer_list<std::pair<const char*, QString>> valores)
{
    TSqlParams p;
    for (const auto& [nome, valor] : valores)
        p.push_back(TSqlParam{QString::fromLatin1(nome), Variant(valor), ftString});
    return p;
}

// Throws when there is no connection, so code that may run without one has to test XConexao before
// it gets here.
TSqlConnection& Sql()
{
    if (!XConexao)
        throw Exception(QString::fromUtf8("Connection não atribuido em funcoes"));
    return XConexao->SqlConnection();
}

// Thrown inside a default's transaction to roll it back when no row took the mark.
struct TSemPadrao
{
};

// The rows of one view's layouts: SESSAO is S or S + "PESQPADRAO". Every value is bound.
class TRepositorioVisoes
{
public:
    explicit TRepositorioVisoes(QString Sessao) : s_(std::move(Sessao)), sp_(s_ + kPadrao) {}

    // Reads both sections in one query, so callers see the default together with the ordinary
    // layouts and tell it apart by its section. The values are not read here; Valor fetches the
    // one it needs.
    std::vector<TLinhaVisao> Linhas() const
    {
        const TSqlResult r = Sql().Query(
            QStringLiteral("SELECT SESSAO, CHAVE FROM TINI WHERE SESSAO = :s OR SESSAO = :sp ORDER BY CHAVE"),
            Parametros({{"s", s_}, {"sp", sp_}}));
        std::vector<TLinhaVisao> linhas;
        for (const auto& row : r.Rows)
            linhas.push_back({row.at(0).AsString(), row.at(1).AsString()});
        return linhas;
    }
    // The section of the first row with that key; empty when none.
    QString SessaoDe(const QString& Chave) const
    {
        for (const TLinhaVisao& l : Linhas())
            if (l.Chave == Chave)
                return l.Sessao;
        return QString();
    }
    bool Existe(const QString& Chave) const { return !SessaoDe(Chave).isEmpty(); }
    QString Valor(const QString& Chave) const
    {
        // The section has to be looked up first, since the same name may be in the plain section
        // or in the default's. A missing row and an empty value both give an empty string.
        const QString sessao = SessaoDe(Chave);
        return sessao.isEmpty() ? QString() : LeValorTINI(sessao, Chave, QString(), XConexao);
    }
    // Saving over the default makes it an ordinary layout.
    void Salvar(const QString& Chave, const QString& Valor) const
    {
        TSqlConnection& sql = Sql();
        RunInOwnTransaction(sql, [&] {
            // The row goes back to the plain section before the write. Without this, the value
            // would be written under s_ while the old default stayed under sp_, and the name would
            // be listed twice. Both steps share a transaction, so a failed write also keeps the
            // default mark.
            sql.Execute(QStringLiteral("UPDATE TINI SET SESSAO = :s WHERE SESSAO = :sp AND CHAVE = :c"),
                        Parametros({{"s", s_}, {"sp", sp_}, {"c", Chave}}));
            GravaValorTINI(s_, Chave, Valor, XConexao);
        });
    }
    // False when no row has that key: then the old default stays as it was.
    bool DefinirPadrao(const QString& Chave) const
    {
        TSqlConnection& sql = Sql();
        bool marcou = false;
        try {
            RunInOwnTransaction(sql, [&] {
                // Tested before anything is changed: with an unknown name the lambda just returns,
                // marcou stays false and the current default is untouched.
                if (Conta(QStringLiteral("(SESSAO = :s OR SESSAO = :sp) AND CHAVE = :c"),
                          Parametros({{"s", s_}, {"sp", sp_}, {"c", Chave}})) == 0)
                    return;
                // Clear first, then mark. With A as the default and B chosen, A moves from sp_ to
                // s_ and then B from s_ to sp_. Choosing A again also works, as it moves out and
                // back. In the reverse order the clearing would take the new mark away too.
                sql.Execute(QStringLiteral("UPDATE TINI SET SESSAO = :s WHERE SESSAO = :sp"), Parametros({{"s", s_}, {"sp", sp_}}));
                sql.Execute(QStringLiteral("UPDATE TINI SET SESSAO = :sp WHERE SESSAO = :s AND CHAVE = :c"),
                            Parametros({{"s", s_}, {"sp", sp_}, {"c", Chave}}));
                // The row count of an update is not trusted (a server may not report it); a row
                // gone meanwhile undoes the clearing with the rest.
                marcou = Conta(QStringLiteral("SESSAO = :sp AND CHAVE = :c"), Parametros({{"sp", sp_}, {"c", Chave}})) > 0;
                if (!marcou)
                    throw TSemPadrao{};
            });
        } catch (const TSemPadrao&) {
        }
        return marcou;
    }
    bool Excluir(const QString& Chave) const
    {
        // Matches both sections, so deleting the default layout removes its mark with it and the
        // view is left without a default.
        const TSqlParams p = Parametros({{"s", s_}, {"sp", sp_}, {"c", Chave}});
        const QString onde = QStringLiteral("(SESSAO = :s OR SESSAO = :sp) AND CHAVE = :c");
        if (Conta(onde, p) == 0)
            return false;
        Sql().Execute(QStringLiteral("DELETE FROM TINI WHERE ") + onde, p);
        return true;
    }
    bool ExistePadrao() const { return Conta(QStringLiteral("SESSAO = :sp"), Parametros({{"sp", sp_}})) > 0; }

private:
    // The condition is joined to the SQL text, so it must be fixed text of this class; whatever
    // comes from outside goes in p.
    static qint64 Conta(const QString& onde, const TSqlParams& p)
    {
        const TSqlResult r = Sql().Query(QStringLiteral("SELECT COUNT(*) FROM TINI WHERE ") + onde, p);
        return r.Rows.empty() ? 0 : r.Rows.front().front().AsInt64();
    }

    QString s_, sp_;
};

QString SemDB(const QString& nome)
{
    // Takes off one ".DB" in any case: "CLIENTES.DB" has 11 characters and gives the first 8,
    // "CLIENTES". Other names pass unchanged.
    return nome.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive) ? nome.left(nome.size() - 3) : nome;
}

TGridView* ViewDe(const QObject* o)
{
    // Null when the object has no such property or it holds something that is not a grid view; the
    // menu code relies on this to pass over the screen's own items.
    return qobject_cast<TGridView*>(o->property(kPropView).value<QObject*>());
}

} // namespace

// --- section name ---

QString TQORcxGrid::NomeSessaoLayout(TGridView* View)
{
    const QString nomeForm = prop_NomeFormINI.trimmed();
    QWidget* form = nullptr;
    // Starts at the parent and stops at the first window, so a grid inside panels or tabs takes
    // the form around it. It finds none while the grid has no parent.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->isWindow()) {
            form = w;
            break;
        }
    // Advanced search layouts are shared by every user and company.
    if (form && form->objectName() == QLatin1String("FMPesqPadraoAvancada")) {
        // The section here is the table's name alone, with no user or company part. A fixed text
        // stands in when there is no main table, so such grids share their layouts.
        TTB* t = TabelaPrincipal();
        // Kept only for the grid's destruction, never reused before.
        XNomeSessao_[View] = {QString(), t ? SemDB(t->TableName()) : QStringLiteral("{D9904051-0243-4668-A19F-BB6FAE146EDC}")};
        return XNomeSessao_[View].Nome;
    }
    const QString nomeView = View ? View->objectName() : QString();
    QString base;
    if (!nomeForm.isEmpty())
        base = nomeForm;
    else
        base = (form ? QString::fromLatin1(form->metaObject()->className()) : QString()) + nomeView;
    // For user 7 in company 2 the section ends in "_2;7", or in "_7" when sections do not depend
    // on the company. Changing this form would cut users off from the layouts they have saved.
    if (XSessaoSemEmpresa)
        base += QStringLiteral("_%1").arg(XCodUsuario);
    else
        base += QStringLiteral("_%1;%2").arg(XCodEmpresaAtual).arg(XCodUsuario);
    // Cached per view and per what it came from, so another user, company or name never
    // gets a stale section.
    TCacheSessao& cache = XNomeSessao_[View];
    if (cache.Entrada == base && !cache.Nome.isEmpty())
        return cache.Nome;
    // A longer base is replaced by its hash instead of being cut, since two long names with the
    // same first 215 characters would otherwise share one section. With "LG_" a section has at
    // most 218 characters, and 228 with the default's suffix.
    const QString texto = base.size() > 215 ? md5Texto(base) : base;
    cache = {base, QStringLiteral("LG_") + texto.left(215)};
    return cache.Nome;
}

// --- the view operations ---

void TQORcxGrid::VisaoViewListar(TGridView* View, QStringList& pVisoes, bool pCarregarLayoutPadrao)
{
    // Leaves pVisoes as the caller gave it; the list is cleared only once there is a connection to
    // read from.
    if (!XConexao || !View)
        return;
    const TRepositorioVisoes repo(NomeSessaoLayout(View));
    pVisoes.clear();
    QString padrao;
    bool temUltima = false;
    for (const TLinhaVisao& l : repo.Linhas()) {
        if (l.Chave == kUltimaVisao) {
            temUltima = true;
            continue;
        }
        pVisoes.append(l.Chave);
        // The first default in key order is taken, should more than one row carry the mark.
        if (l.Sessao.contains(kPadrao) && padrao.isNull())
            padrao = l.Chave;
    }
    if (!pCarregarLayoutPadrao)
        return;
    // The default wins over the last layout, and the last layout is loaded only if it exists and
    // XSemUltimaVisao allows it. With neither, the view stays as the screen set it up.
    if (!padrao.isNull())
        VisaoViewCarregar(View, padrao);
    else if (!XSemUltimaVisao && temUltima)
        VisaoViewCarregar(View, kUltimaVisao);
}

void TQORcxGrid::AplicaLayout(TGridView* View, const QString& Texto)
{
    TGridDataModel* m = View->Model();
    // Whether the new-item row shows belongs to the screen's current state, not to the layout, so
    // it is read before the restore and put back after it, whatever the text says.
    const bool linhaNova = m->NewItemRowVisible();
    // The order matters: the restore may bring columns that no longer have a field, and the
    // clean-up has to come after it to find them. A negative FindPanel in the result means there
    // is nothing to post.
    const GridLayout::TRestoreResult r = GridLayout::Restore(*View, Texto);
    LimparCamposInexistentes(View);
    m->SetNewItemRowVisible(linhaNova);
    // The find panel follows once the restore is over.
    if (r.FindPanel >= 0)
        Posta(wmRestoreColumnsCaption, IndiceVisao(View), r.FindPanel);
}

void TQORcxGrid::VisaoViewCarregar(TGridView* View, const QString& pNomeVisao)
{
    if (OnAntesCarregarVisao)
        OnAntesCarregarVisao(this, pNomeVisao);
    TAtualizacao atualizacao(this);
    const TRepositorioVisoes repo(NomeSessaoLayout(View));
    // Names come whole from the menu; a caption with accelerator marks is found without them.
    QString nome = pNomeVisao;
    // The whole name is tried first, so a layout whose name really contains "&" is found as it is.
    // Only if that fails are the marks taken out: "&Vendas" is then looked up as "Vendas".
    if (!repo.Existe(nome)) {
        nome.remove(u'&');
        if (!repo.Existe(nome))
            return;
    }
    AplicaLayout(View, repo.Valor(nome));
    if (OnDepoisCarregarVisao)
        OnDepoisCarregarVisao(this, pNomeVisao);
}

void TQORcxGrid::VisaoViewSalvar(TGridView* View, const QString& pNomeVisao)
{
    // Stores the view as it is now. An existing layout of that name is overwritten without a
    // question.
    TRepositorioVisoes(NomeSessaoLayout(View)).Salvar(pNomeVisao, GridLayout::Store(*View));
}

void TQORcxGrid::VisaoViewDefinirPadrao(TGridView* View, const QString& pNomeVisao)
{
    if (!TRepositorioVisoes(NomeSessaoLayout(View)).DefinirPadrao(pNomeVisao))
        DialogService().ShowSystemMessage(ApplicationTitle(), QStringLiteral("erro ao definir padrao"));
}

bool TQORcxGrid::VisaoViewExcluir(TGridView* View, const QString& pNomeVisao)
{
    return TRepositorioVisoes(NomeSessaoLayout(View)).Excluir(pNomeVisao);
}

bool TQORcxGrid::VisaoViewExitePadrao(TGridView* View)
{
    return TRepositorioVisoes(NomeSessaoLayout(View)).ExistePadrao();
}

void TQORcxGrid::LimparCamposInexistentes(TGridView* View)
{
    if (!View)
        return;
    try {
        TGridDataModel* m = View->Model();
        // Goes from the last column to the first, since deleting one shifts those after it and a
        // forward loop would skip its neighbour.
        for (int c = m->ColumnCount() - 1; c >= 0; --c) {
            TGridColumn* col = m->Columns(c);
            if (col->FieldName().isEmpty() && col->Caption().isEmpty()) {
                // Taken out of the grid's own map before the model deletes the column, so no entry
                // is left with a pointer to it.
                colunas_.erase(col);
                m->DeleteColumn(col);
            }
        }
    } catch (const Exception& e) {
        MsgInfo(QStringLiteral("Erro na função LimparCamposInexistentes ") + Name() + e.Message(), 396, 860);
    }
}

// --- set-up steps ---

void TQORcxGrid::PreparaMenuPopupVisao(int Visao)
{
    // Has to run before CarregaMenuVisoesLayout: VisaoCriaMenuPopup fills the menu found in
    // xPopupMenuViews_ and stops when there is none.
    TGridView* view = Views(Visao);
    if (!xcxGridPopupMenu_)
        xcxGridPopupMenu_ = new TQORcxGridPopupMenu(this);
    // A reference into the map, so assigning it below stores the menu for the view. If the menu
    // was destroyed meanwhile, the QPointer is null and a new one is made and connected.
    QPointer<QMenu>& menu = xPopupMenuViews_[view];
    if (!menu) {
        // A menu the screen gave the view is the grid's from now on, its items kept.
        if (QMenu* daTela = view->PopupMenu()) {
            menu = daTela;
            view->SetPopupMenu(nullptr);
        } else {
            menu = new QMenu(this);
            menu->setObjectName(view->objectName() + QStringLiteral("PopupMenu"));
        }
        menu->setProperty(kPropView, QVariant::fromValue<QObject*>(view));
        // Each time it opens, the button items follow their buttons.
        connect(menu.data(), &QMenu::aboutToShow, this, [this, m = menu.data(), view] {
            const QString prefixo = view->objectName() + QStringLiteral("Button");
            for (QAction* a : m->actions()) {
                if (ViewDe(a) != view || !a->objectName().startsWith(prefixo, Qt::CaseInsensitive))
                    continue;
                bool ok = false;
                // The button's index is read back from the item's name: for a view "Lista",
                // "ListaButton12" gives 12. A name with anything but a number after the prefix
                // leaves ok false, and the item is not touched.
                const int indice = a->objectName().mid(prefixo.size()).toInt(&ok);
                if (ok) {
                    a->setEnabled(view->Navigator()->ButtonEnabled(indice));
                    a->setVisible(view->Navigator()->ButtonVisible(indice));
                }
            }
        });
    }
    xcxGridPopupMenu_->RegisterPopupMenu(view, menu, ghNone | ghCell);
}

void TQORcxGrid::GuardaLayoutPadrao(int Visao)
{
    // This copy serves twice: "Padrão do Sistema" restores it, and GuardaUltimasVisoes compares
    // the final layout with it. Taken after CarregaMenuVisoesLayout it would hold the user's
    // layout instead of the screen's.
    TGridView* view = Views(Visao);
    // One copy, taken before any saved layout is applied.
    if (!XVisoesPadroesDoSitema_.count(view))
        XVisoesPadroesDoSitema_[view] = GridLayout::Store(*view);
}

void TQORcxGrid::CarregaMenuVisoesLayout(int Visao)
{
    // Builds the menu and, through the true argument, also applies the default or last layout. The
    // later rebuilds pass false, so they do not replace what the user has on screen.
    MostraErros([&] { VisaoCriaMenuPopup(Views(Visao), true); });
}

QMenu* TQORcxGrid::PopupMenuVisao(const TGridView* View) const
{
    const auto it = xPopupMenuViews_.find(View);
    return it == xPopupMenuViews_.end() ? nullptr : it->second.data();
}

QString TQORcxGrid::LayoutPadraoSistema(const TGridView* View) const
{
    // Searched with find, so asking about an unknown view adds no empty entry; GuardaLayoutPadrao
    // would take such an entry for a copy already made.
    const auto it = XVisoesPadroesDoSitema_.find(View);
    return it == XVisoesPadroesDoSitema_.end() ? QString() : it->second;
}

// --- the popup menu ---

void TQORcxGrid::VisaoCriaMenuPopup(TGridView* pView, bool pCarregarLayoutPadrao)
{
    if (!pView)
        return;
    QStringList nomes;
    // Runs before the menu is looked up, so the default layout is applied even to a view that has
    // no popup menu.
    VisaoViewListar(pView, nomes, pCarregarLayoutPadrao);
    QMenu* menu = PopupMenuVisao(pView);
    if (!menu)
        return;
    // Removes what an earlier build added and leaves the items that came with the screen's menu.
    // Every item built below must therefore carry kPropGerado, or it would appear once more after
    // each rebuild.
    for (QAction* a : menu->actions())
        if (a->property(kPropGerado).toBool()) {
            menu->removeAction(a);
            delete a;
        }
    const QVariant tag = QVariant::fromValue<QObject*>(pView);
    // Makes an item whose action and layout name travel in its properties, so a single handler
    // serves them all. The view is read from the item when it is clicked.
    auto item = [&](QMenu* dono, const QString& caption, const QString& acao, const QString& nome = QString()) {
        QAction* a = dono->addAction(caption);
        a->setProperty(kPropView, tag);
        a->setProperty(kPropGerado, true);
        a->setProperty(kPropAcao, acao);
        a->setData(nome); // the whole name: a caption's "&" is a mark
        connect(a, &QAction::triggered, this, [this, a] {
            if (TGridView* v = ViewDe(a))
                AcaoMenuVisao(v, a->property(kPropAcao).toString(), a->data().toString());
        });
        return a;
    };

    auto* visoes = new QMenu(QString::fromUtf8("Visões"), menu);
    visoes->setObjectName(QStringLiteral("VISOES_"));
    item(visoes, QString::fromUtf8("Padrão do Sistema"), QStringLiteral("padrao"))->setIcon(StockIcon(TStockIcon::DefaultView));
    // The query's order follows the database's collation; this puts the names in QString's order,
    // the same on any server.
    nomes.sort();
    for (const QString& nome : nomes) {
        QString caption = nome;
        // Qt takes a single "&" as an accelerator mark, so it is doubled for display: "A&B"
        // becomes "A&&B" and shows as "A&B". The name passed to the action keeps its single "&".
        item(visoes, caption.replace(u'&', QLatin1String("&&")), QStringLiteral("carregar"), nome);
    }
    visoes->addSeparator();
    item(visoes, QString::fromUtf8("Salvar visão"), QStringLiteral("salvar"))->setIcon(StockIcon(TStockIcon::SaveView));
    item(visoes, QString::fromUtf8("Gerenciar visões"), QStringLiteral("gerenciar"))
        ->setIcon(StockIcon(TStockIcon::ManageViews));
    visoes->addSeparator();
    item(visoes, QString::fromUtf8("Exportar visão"), QStringLiteral("exportar"))->setIcon(StockIcon(TStockIcon::ExportView));
    item(visoes, QString::fromUtf8("Importar visão"), QStringLiteral("importar"))->setIcon(StockIcon(TStockIcon::ImportView));
    visoes->setIcon(StockIcon(TStockIcon::Views));
    QAction* submenu = menu->addMenu(visoes);
    submenu->setObjectName(QStringLiteral("VISOES_"));
    submenu->setProperty(kPropView, tag);
    submenu->setProperty(kPropGerado, true);
    QAction* formatacao = item(menu, QString::fromUtf8("Formatação Condicional"), QStringLiteral("formatacao"));
    formatacao->setObjectName(QStringLiteral("FORMATACAO_CONDICIONAL"));
    formatacao->setIcon(StockIcon(TStockIcon::ConditionalFormat));

    // The buttons with a hint of their own (the standard ones only show a default), in
    // button order, at the top; a hidden button offers nothing.
    TGridNavigator* nav = pView->Navigator();
    // Taken after the layout items were added, so it is never null here. It is the screen's first
    // item when the menu has one, and the "Visões" submenu otherwise.
    QAction* primeiro = menu->actions().isEmpty() ? nullptr : menu->actions().front();
    bool algum = false;
    for (int b = 0; b < nav->ButtonCount(); ++b) {
        const QString hint = nav->ButtonHint(b);
        if (!nav->ButtonHasOwnHint(b) || !nav->ButtonVisible(b) || hint.trimmed().isEmpty())
            continue;
        QString caption = hint;
        auto* a = new QAction(caption.replace(u'&', QLatin1String("&&")), menu);
        // The name ends in the button's index because the aboutToShow handler finds its items by
        // this pattern; the two must change together.
        a->setObjectName(pView->objectName() + QStringLiteral("Button") + QString::number(b));
        // The library's menu list gives the picture of the button's index when it has one;
        // otherwise the item shows what its button shows.
        if (XListaImagensMenu && XListaImagensMenu->HasImage(nav->ButtonImageIndex(b)))
            a->setIcon(XListaImagensMenu->Icon(nav->ButtonImageIndex(b)));
        else if (QToolButton* botao = nav->Button(b))
            a->setIcon(botao->icon());
        a->setProperty(kPropView, tag);
        a->setProperty(kPropGerado, true);
        a->setData(b);
        connect(a, &QAction::triggered, this, [this, a] {
            TGridView* v = ViewDe(a);
            if (!v)
                return;
            const int indice = a->data().toInt();
            MostraErros([&] {
                // Asked again at the click, since the button's state may have changed after the
                // menu opened.
                if (v->Navigator()->ButtonEnabled(indice))
                    v->Navigator()->Click(indice);
                else
                    MsgInfo(QString::fromUtf8("Essa Função está desabilitada"), 396, 860);
            });
        });
        // Each item goes in front of the same action, which keeps button order: with buttons 3 and
        // 5 the menu grows from [first] to [3, first] and then [3, 5, first]. The separator,
        // inserted last in the same way, ends up between the buttons and the rest.
        menu->insertAction(primeiro, a);
        algum = true;
    }
    if (algum) {
        QAction* sep = new QAction(menu);
        sep->setSeparator(true);
        sep->setObjectName(pView->objectName() + QStringLiteral("SeparadorVisoes"));
        sep->setProperty(kPropView, tag);
        sep->setProperty(kPropGerado, true);
        menu->insertAction(primeiro, sep);
    }
}

void TQORcxGrid::AcaoMenuVisao(TGridView* View, const QString& Acao, const QString& Nome)
{
    // Errors from any of the actions are shown here, so the methods called below may throw.
    MostraErros([&] {
        if (Acao == QLatin1String("padrao")) {
            if (OnAntesCarregarVisao)
                OnAntesCarregarVisao(this, QStringLiteral("PADRAO"));
            {
                // The inner block ends the update before the event after loading is raised, so its
                // handler runs with the update over.
                TAtualizacao atualizacao(this);
                AplicaLayout(View, LayoutPadraoSistema(View));
            }
            if (OnDepoisCarregarVisao)
                OnDepoisCarregarVisao(this, QStringLiteral("PADRAO"));
        } else if (Acao == QLatin1String("carregar")) {
            VisaoViewCarregar(View, Nome);
        } else if (Acao == QLatin1String("salvar")) {
            SalvarVisaoDoMenu(View);
        } else if (Acao == QLatin1String("gerenciar")) {
            GerenciarVisoesDoMenu(View);
        } else if (Acao == QLatin1String("exportar")) {
            ExportarVisao(View);
        } else if (Acao == QLatin1String("importar")) {
            ImportarVisao(View);
        } else if (Acao == QLatin1String("formatacao")) {
            FormatacaoCondicional(View);
        }
    });
}

bool TQORcxGrid::ExecutaFormatacaoCondicional(TGridFormatRulesDialog& Dialogo)
{
    return Dialogo.exec() == QDialog::Accepted;
}

void TQORcxGrid::FormatacaoCondicional(TGridView* View)
{
    TGridFormatRulesDialog dialogo(View->Model(), this);
    // The rules are applied to the view only when the dialog is accepted; cancelling skips Apply.
    if (ExecutaFormatacaoCondicional(dialogo))
        dialogo.Apply();
}

void TQORcxGrid::SalvarVisaoDoMenu(TGridView* View)
{
    TMessageRequest r;
    r.kind = TMessageKind::Form;
    r.title = QString::fromUtf8("Salvar visão");
    r.text = r.document = QString::fromUtf8("Digite o nome da visão (visão salva por usuário):");
    r.documentIsHtml = false;
    r.height = 180;
    r.width = 460;
    r.buttons[0] = {true, QStringLiteral("OK")};
    r.buttons[1] = {true, QStringLiteral("Cancelar")};
    r.showTextField = true;
    QString nome;
    // A blank name confirmed asks again.
    for (;;) {
        const TMessageResult resposta = DialogService().ShowMessage(r);
        // Button 1 is the first one, "OK"; any other answer leaves without saving.
        if (resposta.button != 1)
            return;
        nome = resposta.textField;
        // Trimming serves only the test for a blank name. The name is saved as typed, spaces at
        // its ends included.
        if (!nome.trimmed().isEmpty())
            break;
    }
    VisaoViewSalvar(View, nome);
    VisaoCriaMenuPopup(View, false);
}

bool TQORcxGrid::ExecutaGerenciarVisoes(TFMGerenciarVisoes& Dialogo)
{
    return Dialogo.exec() == QDialog::Accepted;
}

void TQORcxGrid::GerenciarVisoesDoMenu(TGridView* View)
{
    const TRepositorioVisoes repo(NomeSessaoLayout(View));
    std::vector<TLinhaVisao> linhas;
    // The last layout is kept out of the dialog, so the user can neither delete it there nor make
    // it the default.
    for (const TLinhaVisao& l : repo.Linhas())
        if (l.Chave != kUltimaVisao)
            linhas.push_back(l);
    TFMGerenciarVisoes dialogo(window(), linhas);
    if (!ExecutaGerenciarVisoes(dialogo))
        return;
    // The default is set before the deletions, so a layout chosen for both ends up deleted, and
    // its mark goes with it. An empty choice leaves the current default alone.
    if (!dialogo.VisaoPadrao().isEmpty())
        VisaoViewDefinirPadrao(View, dialogo.VisaoPadrao());
    for (const QString& nome : dialogo.VisoesExcluidas())
        VisaoViewExcluir(View, nome);
    VisaoCriaMenuPopup(View, false);
}

QString TQORcxGrid::EscolheArquivoVisao(bool Exportar)
{
    QFileDialog d(window());
    d.setWindowTitle(Exportar ? QString::fromUtf8("Exportar visão") : QString::fromUtf8("Importar visão"));
    d.setDefaultSuffix(QStringLiteral("ini"));
    d.setNameFilter(QString::fromUtf8("Configuraçao (*.ini)"));
    d.setAcceptMode(Exportar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(Exportar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (Exportar)
        d.setOption(QFileDialog::ReadOnly, false);
    // Both callers take an empty result as a cancelled dialog and stop without a message.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().front();
}

void TQORcxGrid::ExportarVisao(TGridView* View)
{
    const QString arquivo = EscolheArquivoVisao(true);
    if (arquivo.isEmpty())
        return;
    // Written aside and put in place at the end: a failure leaves the old file.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível gravar %1: %2").arg(arquivo, f.errorString()));
    // The result of the write needs no test of its own: QSaveFile remembers a write error and
    // commit then returns false.
    f.write(GridLayout::Store(*View).toUtf8());
    if (!f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar %1: %2").arg(arquivo, f.errorString()));
}

void TQORcxGrid::ImportarVisao(TGridView* View)
{
    const QString arquivo = EscolheArquivoVisao(false);
    if (arquivo.isEmpty())
        return;
    try {
        if (OnAntesCarregarVisao)
            OnAntesCarregarVisao(this, QString());
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Não foi possível ler %1: %2").arg(arquivo, f.errorString()));
        // Checked before reading, so a huge file is not loaded into memory. The size is in bytes
        // while the text is counted in characters, so a text with accents reaches the limit
        // sooner: "ã" takes two bytes.
        if (f.size() > GridLayout::MaxTextLength)
            throw EGridLayoutError(QStringLiteral("Arquivo grande demais para um layout de grade"));
        const QString texto = QString::fromUtf8(f.readAll());
        {
            TAtualizacao atualizacao(this);
            AplicaLayout(View, texto);
        }
        if (OnDepoisCarregarVisao)
            OnDepoisCarregarVisao(this, QString());
        // The import changes the view alone and writes nothing to TINI, so the layout is lost
        // unless the user saves it.
        MsgInfo(QString::fromUtf8("A visão foi importada porém não foi salva. Caso queria manter a visão no sistema "
                                  "salve utilizando \"Salvar visão\""),
                396, 860);
    } catch (const EAbort&) {
        // An abort is a silent way out and must not turn into an error box; it goes on to the
        // caller, as does an exception that IsSilentAbort recognises.
        throw;
    } catch (const Exception& e) {
        if (IsSilentAbort(e))
            throw;
        MsgInfo(QStringLiteral("Erro:") + e.Message(), 396, 860);
    }
}

// --- the last layout, kept when the grid goes ---

void TQORcxGrid::GuardaUltimasVisoes()
{
    // A grid whose set-up never finished must not write: its columns may be half made, and saving
    // them would replace the user's last good layout.
    if (!carregarMenuVisoes_ || !jaConfigurado_ || !XConexao || !XConexao->Connected())
        return;
    for (int i = 0; i < ViewCount(); ++i) {
        TGridView* view = Views(i);
        // Without the screen's own layout there is nothing to compare with, so the view is passed
        // over.
        if (!view || !XVisoesPadroesDoSitema_.count(view))
            continue;
        try {
            // The name found while the form was whole: a form being destroyed is no longer
            // of its class, and its members may be gone.
            const auto cache = XNomeSessao_.find(view);
            const TRepositorioVisoes repo(cache != XNomeSessao_.end() && !cache->second.Nome.isEmpty()
                                              ? cache->second.Nome
                                              : NomeSessaoLayout(view));
            // With a default set, VisaoViewListar would never reach the last layout, so the row is
            // removed instead of being kept out of date.
            if (repo.ExistePadrao()) {
                repo.Excluir(kUltimaVisao);
                continue;
            }
            const QString atual = GridLayout::Store(*view);
            // A view left as the screen made it needs no row. Removing it lets later changes to
            // the screen's layout show, where a saved copy would hide them.
            if (atual == LayoutPadraoSistema(view))
                repo.Excluir(kUltimaVisao);
            else if (salvarUltimoLayout_)
                repo.Salvar(kUltimaVisao, atual);
        } catch (const std::exception& e) {
            // A grid going away has nobody to tell.
            qWarning("%s", e.what());
        }
    }
}

// --- older operations ---

QString TQORcxGrid::SessaoGrid() const
{
    if (XCodEmpresaAtual > 0 && XSessaoSemEmpresa)
        return QStringLiteral("%1;%2").arg(XCodEmpresaAtual).arg(XCodUsuario);
    return QString::number(XCodUsuario);
}

namespace {

// The older store's rows of the user: sections ending with ";" + the user part, compared
// as text (a LIKE pattern would read "_" as a wildcard).
std::vector<TLinhaVisao> LinhasDoUsuario(const QString& parte, const QString& chave = QString())
{
    // The leading ";" keeps users apart: for part "7", "GRID;7" matches and "GRID;17" does not.
    // Sections of the newer store such as "LG_TForm_2;7" match as well, so callers have to narrow
    // the rows by key.
    const QString fim = QStringLiteral(";") + parte;
    // A null key, the default argument, reads the rows of all users and leaves the filtering to
    // the loop; an empty but non-null key is searched for as such.
    TSqlResult r = chave.isNull()
                       ? Sql().Query(QStringLiteral("SELECT SESSAO, CHAVE FROM TINI ORDER BY CHAVE"))
                       : Sql().Query(QStringLiteral("SELECT SESSAO, CHAVE FROM TINI WHERE CHAVE = :c"),
                                     Parametros({{"c", chave}}));
    std::vector<TLinhaVisao> linhas;
    for (const auto& row : r.Rows) {
        TLinhaVisao l{row.at(0).AsString(), row.at(1).AsString()};
        if (l.Sessao.endsWith(fim))
            linhas.push_back(l);
    }
    return linhas;
}

} // namespace

void TQORcxGrid::SalvaVisao(const QString& pNomeVisao)
{
    TGridView* view = Views(0);
    if (!view)
        return;
    // The older store puts the table in the key and not in the section: layout "Vendas" of
    // CLIENTES.DB has the key "CLIENTES;Vendas".
    const QString chave = SemDB(TabelaPrincipal() ? TabelaPrincipal()->TableName() : QString()) + u';' + pNomeVisao;
    const QString sessao = QStringLiteral("GRID;") + SessaoGrid();
    const QString valor = GridLayout::Store(*view);
    TSqlConnection& sql = Sql();
    RunInOwnTransaction(sql, [&] {
        // Copies of this layout under the user's other sections are first moved to the current
        // one. CarregaVisao takes the first row it finds, so a copy left behind could be loaded in
        // place of the one just saved.
        for (const TLinhaVisao& l : LinhasDoUsuario(SessaoGrid(), chave))
            if (l.Sessao != sessao)
                sql.Execute(QStringLiteral("UPDATE TINI SET SESSAO = :novo WHERE SESSAO = :s AND CHAVE = :c"),
                            Parametros({{"novo", sessao}, {"s", l.Sessao}, {"c", chave}}));
        GravaValorTINI(sessao, chave, valor, XConexao);
    });
}

bool TQORcxGrid::CarregaVisao(const QString& pNomeVisao)
{
    TGridView* view = Views(0);
    if (pNomeVisao.trimmed().isEmpty() || !view)
        return false;
    const QString chave = SemDB(TabelaPrincipal() ? TabelaPrincipal()->TableName() : QString()) + u';' + pNomeVisao;
    const std::vector<TLinhaVisao> linhas = LinhasDoUsuario(SessaoGrid(), chave);
    // Returns before any event is raised, so the handlers run only for a layout that has a row.
    if (linhas.empty())
        return false;
    if (OnAntesCarregarVisao)
        OnAntesCarregarVisao(this, pNomeVisao);
    {
        TAtualizacao atualizacao(this);
        AplicaLayout(view, LeValorTINI(linhas.front().Sessao, chave, QString(), XConexao));
    }
    if (OnDepoisCarregarVisao)
        OnDepoisCarregarVisao(this, pNomeVisao);
    return true;
}

void TQORcxGrid::ExcluirVisao(const QString& pNomeVisao)
{
    // The key as SalvaVisao writes it (the table's name less ".DB").
    const QString chave = SemDB(TabelaPrincipal() ? TabelaPrincipal()->TableName() : QString()) + u';' + pNomeVisao;
    // Deletes the layout from each matching section, since one copy left would bring it back in
    // the list. The name is given without the table's prefix, which is added here.
    for (const TLinhaVisao& l : LinhasDoUsuario(SessaoGrid(), chave))
        Sql().Execute(QStringLiteral("DELETE FROM TINI WHERE SESSAO = :s AND CHAVE = :c"),
                      Parametros({{"s", l.Sessao}, {"c", chave}}));
}

std::vector<TLinhaVisao> TQORcxGrid::ListaVisoes()
{
    // This table's layouts only: a name deleted from the list is deleted for this table.
    const QString prefixo = SemDB(TabelaPrincipal() ? TabelaPrincipal()->TableName() : QString()) + u';';
    std::vector<TLinhaVisao> linhas;
    // The prefix ends in ";", so table "CLI" does not pick up the keys of "CLIENTES". The keys are
    // returned whole, prefix included.
    for (const TLinhaVisao& l : LinhasDoUsuario(SessaoGrid()))
        if (l.Chave.startsWith(prefixo))
            linhas.push_back(l);
    return linhas;
}

void TQORcxGrid::GerenciarVisoes()
{
    // This older store keeps no default mark, so only the deletions chosen in the dialog are
    // carried out.
    TFMGerenciarVisoes dialogo(window(), ListaVisoes(), true);
    if (!ExecutaGerenciarVisoes(dialogo))
        return;
    for (const QString& nome : dialogo.VisoesExcluidas())
        ExcluirVisao(nome);
}
