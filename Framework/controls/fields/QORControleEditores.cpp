// TQORControle: the caption and the editor each dictionary kind asks for, and their settings.
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/fields/QORControleInterno.h"

#include "Framework/controls/skins/EstiloSkin.h"
#include "Framework/data/ParametrosLookup.h"
#include "Framework/controls/skins/MostraErros.h"
#include "Framework/controls/fields/QORControleCores.h"
#include "Framework/controls/skins/QORcxControles.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/controls/word/ZEQWord.h"
#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesTexto.h"
#include "Framework/search/Pesquisa.h"
#include "platform/dataset/DataSet.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/StockIcons.h"
#include "platform/ui/binding/DBChoice.h"
#include "platform/ui/binding/DBEdit.h"
#include "platform/ui/binding/DBImage.h"
#include "platform/ui/binding/DBText.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

using namespace qorcontrole;

namespace {

constexpr int AlturaEditor = 24;

// With no control kind in the entry, these data types get the right-aligned calculator editor
// instead of the text one. The match is exact, letter case included.
const QStringList& TiposFloat()
{
    static const QStringList t{"ftFloat", "ftSistemaFloatQuantidade", "ftSistemaFloatPercentual", "ftCurrency",
                               "ftSistemaFloatVlUnitario", "ftSistemaFatorConversao", "ftSistemaFloatDecimal4"};
    return t;
}

// Kinds whose editor sits at the top and turns Enter into Tab.
bool EditorNoTopo(const QString& tipo)
{
    // Memo and rich text keep Enter for a new line. These three tall kinds fill the space below
    // the label, and the check box sits at the bottom.
    return tipo != QLatin1String("MEMO") && tipo != QLatin1String("RTF") && tipo != QLatin1String("IMAGEM") &&
           tipo != QLatin1String("CHECKBOX");
}

// Inside a lazy page control the building waits for the page: until every lazy page around
// the control has been visited (the page's own build then asks for it). A control added
// later to a page that was already shown builds at once.
bool EsperaPagina(const QWidget* w)
{
    QSet<const QObject*> vistos;
    // Tells whether the walk upwards has just passed a visited page. Reaching a page control with
    // it false means the control is not on any of its pages.
    bool emPaginaVisitada = false;
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p && !vistos.contains(p); p = p->parentWidget()) {
        vistos.insert(p);
        if (const auto* pagina = qobject_cast<const TQORcxTabSheet*>(p); pagina && pagina->PageControl()) {
            // One unvisited page is enough to wait: a control on a visited inner page still waits
            // while the outer page around it has not been shown.
            if (!pagina->Visitada())
                return true;
            emPaginaVisitada = true;
        } else if (qobject_cast<const TQORcxPageControl*>(p)) {
            if (!emPaginaVisitada)
                return true; // on the page control itself, off its pages
            // Cleared for the next level, because an outer page control must be reached through a
            // page of its own.
            emPaginaVisitada = false;
        }
    }
    return false;
}

// The names must match exactly. An empty or unknown setting gives Normal, so a bad value does not
// stop the build.
TImageFit ModoImagem(const QString& nome)
{
    if (nome == QLatin1String("ifmStretch"))
        return TImageFit::Stretch;
    if (nome == QLatin1String("ifmProportionalStretch"))
        return TImageFit::ProportionalStretch;
    if (nome == QLatin1String("ifmFit"))
        return TImageFit::Fit;
    if (nome == QLatin1String("ifmFill"))
        return TImageFit::Fill;
    return TImageFit::Normal;
}

// Turns Enter into Tab on the top editors.
class TEnterComoTab : public QObject
{
public:
    using QObject::QObject;
    // Returning true swallows the Enter, so the editor does not see it. A combination such as
    // Shift+Enter passes through unchanged.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || k->modifiers() != Qt::NoModifier)
            return false;
        // sendEvent delivers before it returns, so an event on the stack is enough. The Tab passes
        // through this same filter, which lets it by because it is not Enter, and then gets the
        // editor's normal Tab handling.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(o, &tab);
        return true;
    }
};

} // namespace

void TQORControle::CriaComponentesControle(bool forcar)
{
    // A forced build skips the wait for the page, as well as the criado_ test below.
    if (!forcar && EsperaPagina(this))
        return;
    // Even a forced build needs the window step done and a data source linked.
    if (!(forcar || !criado_) || !janelaCriada_ || !link_.DataSource())
        return;
    const qint64 inicio = Agora();
    TDataSet* ds = link_.DataSet();
    if (dynamic_cast<TTB*>(ds) || dynamic_cast<TSQLQuery*>(ds)) {
        // Positions already found by AtivoMudou are used as they are; the dictionary is searched
        // only when there are none.
        if (posTabela_ == -1)
            LocalizaCampo(ds);
        if (const TSatrib* a = Atributo()) {
            const TSatrib entrada = *a; // the dictionary may be reloaded meanwhile
            // A forced build comes here with the old label and editor still in place, and without
            // this there would be two of each. The lookup query goes after the controls whose
            // handlers use it.
            LiberaControles();
            queryLookup_.reset();
            const QString tipo = entrada.TipoControle.trimmed().toUpper();
            tipoAtual_ = tipo;
            // The cast holds because the constructor installs a QVBoxLayout.
            auto* layout = static_cast<QVBoxLayout*>(this->layout());
            if (tipo != QLatin1String("CHECKBOX")) {
                auto* l = new TQORcxLabel(this, this);
                l->setText(Caption(entrada));
                l->setObjectName(QStringLiteral("lbl") + link_.FieldName());
                l->setToolTip(entrada.hint);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // Position 0 keeps the label above the editor, which ConfiguraEditor appends after
                // it.
                layout->insertWidget(0, l);
                label_ = l;
                AplicaSkinEdit(l);
            }
            QWidget* editor = nullptr;
            try {
                editor = CriaEditor(entrada, tipo);
            } catch (const Exception& e) {
                // A bad lookup setting leaves this control label-only; the screen goes on.
                MsgInfo(e.Message());
                editor = nullptr;
            }
            if (editor) {
                editor->setToolTip(entrada.hint);
                ConfiguraEditor(editor, dynamic_cast<TDBControl*>(editor), tipo, entrada);
            }
            const bool cresce = tipo == QLatin1String("MEMO") || tipo == QLatin1String("RTF") || tipo == QLatin1String("IMAGEM");
            // The constructor fixed the height, and a fixed height is a minimum and a maximum in
            // one. The growing kinds need the maximum lifted, or the screen's layout could not
            // stretch them.
            if (cresce) {
                setMinimumHeight(AlturaControle);
                setMaximumHeight(QWIDGETSIZE_MAX);
            } else {
                setFixedHeight(AlturaControle);
            }
            // Set even when no editor came out, so a bad setting shows its message once. Only
            // Reinicia or a forced build tries again.
            criado_ = true;
            // Run-time names are unique among the owner's components.
            if (nomeAutomatico_ && Name().isEmpty()) {
                if (auto* tb = dynamic_cast<TTB*>(ds)) {
                    // Field NOME of table CLIENTE gives "QorCtrl_CLIENTE_NOME", then
                    // "QorCtrl_CLIENTE_NOME1" if the owner already has that name. Without an owner
                    // the base name counts as free, and a base that is no valid identifier leaves
                    // the control unnamed.
                    const QString base = QStringLiteral("QorCtrl_") + tb->TabelaSemDB() + QLatin1Char('_') + link_.FieldName();
                    if (IsValidIdent(base)) {
                        TComponent* dono = Owner();
                        SetName(NomeLivre(base, [dono](const QString& n) { return dono && dono->FindComponent(n); }));
                    }
                }
            }
        }
    }
    // This fires also when the dataset or the dictionary entry was missing and nothing was built,
    // so a handler should look at XJaFoiCriadoComponentes before using the editor.
    if (OnDepoisCriarControles)
        OnDepoisCriarControles(this);
    Registra(" CriaComponentesControle: ", inicio);
}

// Expects tipo trimmed and in upper case. An entry without a kind is decided by its data type, and
// null means label only. The new editor is a child of this control but not yet in the layout or
// bound to the field, which ConfiguraEditor sees to.
QWidget* TQORControle::CriaEditor(const TSatrib& a, const QString& tipo)
{
    if (tipo == QLatin1String("SPINEDIT"))
        return new TQORcxDBSpinEdit(this, this);
    if (tipo == QLatin1String("CHECKBOX")) {
        auto* c = new TQORcxDBCheckBox(this, this);
        // "S;N" stores S when checked and N when unchecked. A missing piece reads as an empty
        // string, since value() accepts an index beyond the end.
        const QStringList valores = a.PropriedadeControle.split(u';');
        c->SetValueChecked(valores.value(0));
        c->SetValueUnchecked(valores.value(1));
        c->SetDisplayChecked(QStringLiteral("Sim"));
        c->SetDisplayUnchecked(QString::fromUtf8("Não"));
        c->SetImmediatePost(true);
        c->setText(Caption(a));
        return c;
    }
    if (tipo == QLatin1String("LISTA")) {
        auto* c = new TQORcxDBImageComboBox(this, this);
        std::vector<TComboItem> itens;
        for (const TSListaLookup& v : a.ValoresLista)
            itens.push_back({v.Texto, v.Valor});
        c->SetItems(itens);
        c->SetImmediatePost(true);
        return c;
    }
    if (tipo == QLatin1String("PESQUISA")) {
        auto* e = new TQORcxDBButtonEdit(this, this);
        // Without the library's image the stock search picture shows.
        QIcon imagem = StockIcon(TStockIcon::Search);
        if (XIndiceImagemPesquisa > 0 && XListaImagens && XListaImagens->HasImage(XIndiceImagemPesquisa))
            imagem = XListaImagens->Icon(XIndiceImagemPesquisa);
        // The click runs the same search as the posted message and stops exceptions the same way,
        // because they must not pass through Qt's signal code.
        e->AddButton(imagem, QStringLiteral("Pesquisa"), [this] {
            try {
                Pesquisa();
            } catch (const EAbort&) {
            } catch (const Exception& ex) {
                if (!IsSilentAbort(ex))
                    MsgInfo(ex.Message());
            }
        });
        return e;
    }
    if (tipo == QLatin1String("DATA"))
        return new TQORcxDBDateEdit(this, this);
    if (tipo == QLatin1String("DATAHORA")) {
        auto* d = new TQORcxDBDateEdit(this, this);
        d->SetKind(TDateEditKind::DateTime);
        return d;
    }
    if (tipo == QLatin1String("HORA"))
        return new TQORcxDBTimeEdit(this, this);
    if (tipo == QLatin1String("MEMO"))
        return new TQORcxDBMemo(this, this);
    if (tipo == QLatin1String("RTF"))
        return new TQORcxDBRichEdit(this, this);
    if (tipo == QLatin1String("LOOKUPCOMBOBOX")) {
        // The pieces are kept in the member because ConfiguraEditor reads the later ones for the
        // buttons. The first three are required, and the check comes before the combo is created,
        // so a failure leaves no stray widget behind.
        pecasLookup_ = PecasPropriedadeControle(a.PropriedadeControle);
        for (int i = 0; i < 3; ++i)
            if (pecasLookup_.value(i).trimmed().isEmpty())
                throw Exception(QStringLiteral("Erro definindo lookup"));
        auto* c = new TQORcxDBComboBox(this, this);
        ConfiguraLookup(c, a);
        return c;
    }
    if (tipo == QLatin1String("IMAGEM")) {
        auto* i = new TQORcxDBImage(this, this);
        i->SetFit(ModoImagem(a.PropriedadeControle));
        return i;
    }
    if (tipo.isEmpty()) {
        if (TiposFloat().contains(a.Tipo)) {
            auto* e = new TQORcxDBCalcEdit(this, this);
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return e;
        }
        return new TQORcxDBTextEdit(this, this);
    }
    return nullptr; // a kind this control does not know: the label only
}

void TQORControle::ConfiguraLookup(TDBLookupComboBox* combo, const TSatrib&)
{
    combo->SetImmediatePost(true);
    // Each build gets a query of its own. The handlers below capture this and serve the combo's
    // list and text check, so the query has to stay as long as the combo does.
    queryLookup_ = std::make_unique<TZEQQuery>();
    queryLookup_->SetConnection(XConexao ? XConexao : Conexao(link_.DataSet()));
    combo->OnInitPopup = [this](TDBLookupComboBox*) { LookupPropertiesInitPopup(); };
    combo->OnValidate = [this](TDBLookupComboBox*, QString& texto) { LookupPropertiesValidate(texto); };
}

void TQORControle::ConfiguraEditor(QWidget* editor, TDBControl* db, const QString& tipo, const TSatrib& a)
{
    editor->setObjectName(QStringLiteral("edt") + link_.FieldName());
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    QWidget* linha = editor;
    // These two kinds have buttons beside the editor, so a row widget takes the editor's place in
    // the layout. For the others the editor itself is the row.
    if (tipo == QLatin1String("LOOKUPCOMBOBOX") || tipo == QLatin1String("RTF")) {
        // The editor and its buttons side by side.
        linha = new QWidget(this);
        linha_ = linha;
        auto* h = new QHBoxLayout(linha);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(1);
        editor->setParent(linha);
        h->addWidget(editor, 1);
        // The button shows the image of the library's list at indice when the list has one,
        // its text otherwise.
        auto botao = [&](const QString& texto, const QString& dica, int tag, std::function<void()> acao, int indice = -1) {
            auto* b = new QToolButton(linha);
            b->setText(texto);
            b->setToolTip(dica);
            // The default indice of -1 stands for a button without an image, which then shows its
            // text.
            if (XListaImagens && XListaImagens->HasImage(indice)) {
                b->setIcon(XListaImagens->Icon(indice));
                b->setIconSize(XListaImagens->Size());
            }
            b->setProperty("Tag", tag);
            // A caller that needs the button itself inside its handler passes no action and
            // connects afterwards, as the "+" button does.
            if (acao)
                connect(b, &QToolButton::clicked, this, std::move(acao));
            h->addWidget(b);
            return b;
        };
        if (tipo == QLatin1String("RTF")) {
            // The pending text goes to the field before the document editor takes over.
            botao(QStringLiteral("…"), QString(), 0, [this, db] {
                MostraErros([&] {
                    // If the editor's text cannot be committed, the document editor does not open,
                    // as it would work on the field's older content.
                    if (db && !db->Commit())
                        return;
                    TZEQWord editor;
                    editor.SetDataSource(link_.DataSource());
                    editor.SetDataField(link_.FieldName());
                    if (MostraEditorRTF)
                        editor.Mostrar = MostraEditorRTF;
                    editor.Execute();
                });
            });
        } else {
            // Both lookup buttons check this at the click, so they do nothing while the record is
            // only being browsed.
            const auto editando = [this] {
                const TDataSet* ds = link_.DataSet();
                return ds && (IsEditState(ds->State()) || ds->State() == dsSetKey);
            };
            // The additional search needs both settings, pieces 3 and 4; if either is blank there
            // is no button.
            if (!pecasLookup_.value(3).trimmed().isEmpty() && !pecasLookup_.value(4).trimmed().isEmpty())
                botao(QStringLiteral("…"), QStringLiteral("Pesquisa adicional"), 1, [this, editando] {
                    if (!editando())
                        return;
                    try {
                        PesquisaAdicional();
                    } catch (const EAbort&) {
                    } catch (const Exception& e) {
                        if (!IsSilentAbort(e))
                            MsgInfo(e.Message());
                    }
                }, XIndiceImagemPesquisa);
            // Piece 7 must be exactly "Sim", 8 is the image's index and 9 the hint. With
            // "Sim|5|Novo" in those places the button shows image 5, if the list has it, and the
            // hint "Novo". An index that is no number reads as 0.
            if (pecasLookup_.value(7) == QLatin1String("Sim")) {
                QToolButton* extra =
                    botao(QStringLiteral("+"), pecasLookup_.value(9), 2, nullptr, pecasLookup_.value(8).trimmed().toInt());
                connect(extra, &QToolButton::clicked, this, [this, editando, extra] {
                    if (editando() && OnBotoesAdicionaisClick)
                        MostraErros([&] { OnBotoesAdicionaisClick(extra, 2); });
                });
            }
        }
    }
    const bool cresce = tipo == QLatin1String("MEMO") || tipo == QLatin1String("RTF") || tipo == QLatin1String("IMAGEM");
    if (cresce) {
        editor->setMinimumHeight(21);
        layout->addWidget(linha, 1);
    } else {
        editor->setFixedHeight(AlturaEditor);
        layout->addWidget(linha, 0, tipo == QLatin1String("CHECKBOX") ? Qt::AlignBottom : Qt::AlignTop);
    }
    // The filter is a child of the editor and is deleted with it, so a rebuild leaves none behind.
    if (EditorNoTopo(tipo))
        editor->installEventFilter(new TEnterComoTab(editor));
    campo_ = editor;
    campoDB_ = db;
    // Taken before MostraReadOnly can change it, because this is the policy that is put back when
    // the field becomes writable.
    politicaFoco_ = editor->focusPolicy();
    pareceReadOnly_ = false;
    if (db) {
        (void)a;
        // This needs campoDB_, so it comes after the assignment above. It comes before the
        // binding, so a read-only editor is already locked when it receives its field.
        AplicaReadOnly();
        db->SetDataSource(link_.DataSource());
        db->SetDataField(link_.FieldName());
        db->OnEnter = [this] {
            // A read-only editor keeps its colour.
            if (campo_ && !(campoDB_ && campoDB_->EffectiveReadOnly()))
                ApplyEnterColours(campo_, link_.DataSet(), EsquemaCoresEdicao());
        };
        db->OnExit = [this] {
            // Leaving a lookup closes its query, so the next opening has to fetch again. The list
            // is cleared by a posted message because the combo is still in the middle of its exit
            // handling.
            if (queryLookup_) {
                queryLookup_->Close();
                QCoreApplication::postEvent(this, new QEvent(Mensagem(WM_QORCONTROLE_LIMPA_LISTA)));
            }
            if (campo_ && campoDB_)
                ApplyExitColours(campo_, link_.DataSet(), campoDB_->EffectiveReadOnly(), EsquemaCoresEdicao());
        };
    }
    AplicaSkinEdit(editor);
    // Called again after the skin, so that the read-only colour is the last one applied.
    MostraReadOnly();
}

void TQORControle::AplicaReadOnly()
{
    // Without an editor there is nothing to lock yet, and ConfiguraEditor calls this again once
    // there is one.
    if (!campoDB_)
        return;
    campoDB_->SetReadOnly(SomenteLeitura());
    MostraReadOnly();
}

// A forced policy wins over the dictionary: with troForcarReadOnlyFalse an entry marked
// SomenteLeitura can still be edited. Under the default policy an unknown entry counts as
// writable.
bool TQORControle::SomenteLeitura() const
{
    if (tipoReadOnly_ == troForcarReadOnlyTrue)
        return true;
    if (tipoReadOnly_ == troForcarReadOnlyFalse)
        return false;
    const TSatrib* a = Atributo();
    return a && a->SomenteLeitura;
}

void TQORControle::MostraReadOnly()
{
    if (!campo_ || !campoDB_)
        return;
    // A read-only editor shows the framework's read-only colour and Tab passes it; a click
    // still reaches it, to select and copy its text.
    const bool ro = campoDB_->ReadOnly();
    if (ro) {
        // An editor that took no focus at all must not gain it by becoming read-only.
        campo_->setFocusPolicy(politicaFoco_ == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
        SetEditorColours(campo_, clCorFundo, clWindowText);
    } else if (pareceReadOnly_) {
        campo_->setFocusPolicy(politicaFoco_);
        SetEditorColours(campo_, clCorDigitacao, clWindowText);
    }
    // Remembered for the next call, which needs it to notice the change from read-only to
    // writable.
    pareceReadOnly_ = ro;
}
