#include "Framework/controls/fields/QORControle.h"

#include "Framework/controls/skins/EstiloSkin.h"
#include "Framework/controls/skins/MostraErros.h"
#include "Framework/controls/fields/QORControleCores.h"
#include "Framework/controls/skins/QORcxControles.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesTexto.h"
#include "Framework/search/Pesquisa.h"
#include "platform/dataset/DataSet.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/binding/DBChoice.h"
#include "platform/ui/binding/DBEdit.h"
#include "platform/ui/binding/DBImage.h"
#include "platform/ui/binding/DBText.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int AlturaControle = 43;
constexpr int AlturaEditor = 24;
constexpr int LimiteLog = 8192;

QEvent::Type Mensagem(int deslocamento)
{
    return static_cast<QEvent::Type>(QEvent::User + deslocamento);
}

qint64 Agora()
{
    return QDateTime::currentMSecsSinceEpoch();
}

const QStringList& TiposFloat()
{
    static const QStringList t{"ftFloat", "ftSistemaFloatQuantidade", "ftSistemaFloatPercentual", "ftCurrency",
                               "ftSistemaFloatVlUnitario", "ftSistemaFatorConversao", "ftSistemaFloatDecimal4"};
    return t;
}

// Kinds whose editor sits at the top and turns Enter into Tab.
bool EditorNoTopo(const QString& tipo)
{
    return tipo != QLatin1String("MEMO") && tipo != QLatin1String("RTF") && tipo != QLatin1String("IMAGEM") &&
           tipo != QLatin1String("CHECKBOX");
}

// Inside a lazy page control the building waits for the page: until every lazy page around
// the control has been visited (the page's own build then asks for it). A control added
// later to a page that was already shown builds at once.
bool EsperaPagina(const QWidget* w)
{
    QSet<const QObject*> vistos;
    bool emPaginaVisitada = false;
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p && !vistos.contains(p); p = p->parentWidget()) {
        vistos.insert(p);
        if (const auto* pagina = qobject_cast<const TQORcxTabSheet*>(p); pagina && pagina->PageControl()) {
            if (!pagina->Visitada())
                return true;
            emPaginaVisitada = true;
        } else if (qobject_cast<const TQORcxPageControl*>(p)) {
            if (!emPaginaVisitada)
                return true; // on the page control itself, off its pages
            emPaginaVisitada = false;
        }
    }
    return false;
}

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
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || k->modifiers() != Qt::NoModifier)
            return false;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(o, &tab);
        return true;
    }
};

} // namespace

// ---- pure helpers ----

QStringList PecasPropriedadeControle(const QString& Texto)
{
    QStringList pecas;
    QString atual;
    bool aspas = false;
    for (const QChar c : Texto) {
        if (c == u'\'')
            aspas = !aspas;
        if (c == u'|' && !aspas) {
            pecas.append(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    pecas.append(atual);
    return pecas;
}

std::vector<std::pair<QString, QString>> ParesPropriedadeControle(const QString& Texto, const QString& Separadores)
{
    std::vector<std::pair<QString, QString>> pares;
    QString atual;
    auto fecha = [&] {
        const int igual = atual.indexOf(u'=');
        if (igual > 0)
            pares.emplace_back(atual.left(igual).trimmed(), atual.mid(igual + 1).trimmed());
        atual.clear();
    };
    for (const QChar c : Texto) {
        if (Separadores.contains(c))
            fecha();
        else
            atual += c;
    }
    fecha();
    return pares;
}

QString FiltroPesquisaCampo(const QString& FiltroAdicional, const std::vector<std::pair<QString, QString>>& Pares,
                            const TDataSet* DataSet)
{
    QStringList partes;
    if (!FiltroAdicional.trimmed().isEmpty())
        partes.append(FiltroAdicional);
    for (const auto& [coluna, campo] : Pares) {
        const TField* f = DataSet ? DataSet->FindField(campo) : nullptr;
        if (!f)
            continue;
        QString valor;
        const TFieldType t = f->DataType();
        if (f->IsNull())
            valor = QStringLiteral("null");
        else if (IsIntegerFieldType(t))
            valor = QString::number(f->AsLargeInt());
        else if (IsFloatFieldType(t))
            valor = QString::number(f->AsFloat(), 'f', QLocale::FloatingPointShortest);
        else if (IsDateTimeFieldType(t))
            valor = QLatin1Char('\'') +
                    DateTimeToQDateTime(f->AsDateTime())
                        .toString(t == ftDate ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                    QLatin1Char('\'');
        else
            valor = QLatin1Char('\'') + QString(f->AsString()).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'');
        partes.append(coluna + (f->IsNull() ? QStringLiteral(" is ") : QStringLiteral(" = ")) + valor);
    }
    return partes.join(QStringLiteral(" and "));
}

QString NomeLivre(const QString& Base, const std::function<bool(const QString&)>& Existe)
{
    if (!Existe(Base))
        return Base;
    for (int i = 1;; ++i) {
        const QString nome = Base + QString::number(i);
        if (!Existe(nome))
            return nome;
    }
}

// ---- the control ----

TQORControle::TQORControle(QWidget* parent, TComponent* owner) : QFrame(parent), TComponent(owner)
{
    const qint64 inicio = Agora();
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(AlturaControle);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 1, 0, 0);
    l->setSpacing(1);
    try {
        interno_ = new TDataSource(this);
        interno_->SetName(QStringLiteral("InternalDataSource"));
        interno_->OnStateChange = [this](TDataSource*) { AtivoMudou(); };
        link_.OnActiveChange = [this] { AtivoMudou(); };
    } catch (const Exception& e) {
        MsgInfo(QStringLiteral("Erro no componente ControleZEQ Create: ") + e.Message());
    }
    Registra(" Create: ", inicio);
}

TQORControle::~TQORControle()
{
    Destroying();
    link_.OnActiveChange = nullptr;
    link_.SetDataSource(nullptr);
    if (interno_)
        interno_->OnStateChange = nullptr;
    LiberaControles();
}

QString TQORControle::DataField() const
{
    return link_.FieldName();
}

void TQORControle::SetDataField(const QString& name)
{
    try {
        if (!ComparaSemAcento(name, link_.FieldName()))
            Reinicia();
        link_.SetFieldName(name);
        AtivoMudou();
    } catch (const Exception& e) {
        const TDataSet* ds = link_.DataSet();
        MsgInfo(QStringLiteral("Erro no componente ControleZEQ SetDataField :  - ") + (ds ? ds->Name() : QString()) +
                CR + CR + e.Message());
    }
}

void TQORControle::SetDataSource(TDataSource* source)
{
    const qint64 inicio = Agora();
    try {
        if (!source) {
            Reinicia();
            link_.SetDataSource(nullptr);
        } else if (source != link_.DataSource()) {
            Reinicia();
            link_.SetDataSource(source);
            interno_->SetDataSet(source->DataSet());
            AtivoMudou();
        }
    } catch (const Exception& e) {
        const TDataSet* ds = source ? source->DataSet() : nullptr;
        MsgInfo(QStringLiteral("Erro no componente ControleZEQ SetDataField :  - ") + (ds ? ds->Name() : QString()) +
                CR + CR + e.Message());
    }
    Registra(" SetDataSource: ", inicio);
}

void TQORControle::SetProp_TipoReadOnly(int v)
{
    tipoReadOnly_ = v;
    AplicaReadOnly();
}

void TQORControle::SetProp_TipoDoDisplay(int v)
{
    tipoDisplay_ = v;
    const TSatrib* a = Atributo();
    if (!a)
        return;
    if (a->TipoControle.toUpper() == QLatin1String("CHECKBOX")) {
        if (auto* c = qobject_cast<QCheckBox*>(campo_.data()))
            c->setText(Caption(*a));
    } else {
        SetLabelCaptionAndHint(Caption(*a), a->hint);
    }
}

void TQORControle::ForcarCriarComponentes()
{
    QCoreApplication::postEvent(this, new QEvent(Mensagem(WM_QORCONTROLE_CRIA)));
}

void TQORControle::ForcarPesquisa()
{
    QCoreApplication::postEvent(this, new QEvent(Mensagem(WM_QORCONTROLE_PESQUISA)));
}

void TQORControle::SetLabelCaptionAndHint(const QString& pCaption, const QString& pHint)
{
    if (!label_)
        return;
    label_->setText(pCaption);
    label_->setToolTip(pHint);
}

void TQORControle::Loaded()
{
    const qint64 inicio = Agora();
    CriaJanela();
    CriaComponentesControle(false);
    setFrameShape(QFrame::Box);
    const qint64 skin = Agora();
    if (auto* l = qobject_cast<TQORcxLabel*>(label_.data()))
        l->SetTransparent(true);
    if (!XNomeSkin.isEmpty()) {
        lookAndFeel_.SkinName = XNomeSkin;
        lookAndFeel_.NativeStyle = false;
        LookAndFeelChanged();
    }
    QCoreApplication::postEvent(this, new QEvent(Mensagem(WM_QORCONTROLE_SEM_BORDA)));
    Registra(" AplicaSkin: ", skin);
    Registra(" Loaded: ", inicio);
}

void TQORControle::LookAndFeelChanged()
{
    PintaLookAndFeel(this, lookAndFeel_);
    PintaLookAndFeel(this, styleLookAndFeel_);
}

const TSatrib* TQORControle::Atributo() const
{
    if (posTabela_ < 0 || posCampo_ < 0 || posTabela_ >= static_cast<int>(XTabelasSistema.size()))
        return nullptr;
    const TSTabela& t = XTabelasSistema[static_cast<size_t>(posTabela_)];
    return posCampo_ < static_cast<int>(t.Campos.size()) ? &t.Campos[static_cast<size_t>(posCampo_)] : nullptr;
}

bool TQORControle::event(QEvent* e)
{
    const int tipo = e->type() - QEvent::User;
    if (e->type() >= QEvent::User) {
        switch (tipo) {
        case WM_QORCONTROLE_SEM_BORDA:
            setFrameShape(QFrame::NoFrame);
            return true;
        case WM_QORCONTROLE_LIMPA_LISTA:
            if (auto* c = qobject_cast<TDBLookupComboBox*>(campo_.data()))
                c->SetListItems({});
            return true;
        case WM_QORCONTROLE_CRIA:
            MostraErros([&] { CriaComponentesControle(true); });
            return true;
        case WM_QORCONTROLE_PESQUISA:
            try {
                Pesquisa();
            } catch (const EAbort&) {
            } catch (const Exception& ex) {
                MsgInfo(ex.Message());
            }
            return true;
        default:
            break;
        }
    }
    return QFrame::event(e);
}

void TQORControle::showEvent(QShowEvent* e)
{
    QFrame::showEvent(e);
    MostraErros([&] { CriaJanela(); });
}

void TQORControle::CriaJanela()
{
    if (janelaCriada_)
        return;
    const qint64 inicio = Agora();
    if (link_.DataSource() && link_.DataSource()->DataSet()) {
        interno_->SetDataSet(link_.DataSource()->DataSet());
        link_.SetFieldName(link_.FieldName());
    }
    janelaCriada_ = true;
    CriaComponentesControle(false);
    setFrameShape(QFrame::Box);
    Registra(" CreateWnd: ", inicio);
}

TQORConnection* TQORControle::Conexao(TDataSet* ds) const
{
    if (XConexao)
        return XConexao;
    if (auto* tb = dynamic_cast<TTB*>(ds))
        return tb->Connection();
    if (auto* q = dynamic_cast<TZEQQuery*>(ds))
        return q->Connection();
    return nullptr;
}

bool TQORControle::LocalizaCampo(TDataSet* ds)
{
    TQORConnection* con = Conexao(ds);
    if (!con)
        return false;
    const QString campo = link_.FieldName().trimmed();
    if (auto* tb = dynamic_cast<TTB*>(ds)) {
        posTabela_ = tb->xPosTabela >= 0 ? tb->xPosTabela : con->PosTabela(tb->TabelaSemDB());
        posCampo_ = posTabela_ >= 0 ? con->PosCampo(tb->TabelaSemDB(), campo) : -1;
    } else if (auto* q = dynamic_cast<TZEQQuery*>(ds)) {
        QStringList tabelas = q->Tabelas();
        if (tabelas.isEmpty() && !q->UpdateTableName().isEmpty())
            tabelas.append(q->UpdateTableName());
        posTabela_ = posCampo_ = -1;
        for (const QString& t : tabelas) {
            int indice = -1;
            const int pos = con->PosCampo(t.trimmed(), campo, indice);
            if (pos >= 0 && indice >= 0) {
                posTabela_ = indice;
                posCampo_ = pos;
                break;
            }
        }
    }
    if (posTabela_ < 0 || posCampo_ < 0) {
        posTabela_ = posCampo_ = -1;
        return false;
    }
    return true;
}

void TQORControle::LiberaControles()
{
    delete campo_.data();
    delete linha_.data();
    delete label_.data();
    campoDB_ = nullptr;
}

void TQORControle::Reinicia()
{
    LiberaControles();
    queryLookup_.reset();
    criado_ = false;
    avisado_ = false;
    posTabela_ = posCampo_ = -1;
}

QString TQORControle::Caption(const TSatrib& a) const
{
    return tipoDisplay_ == tpdAbreviado ? a.DisplayAbreviado : a.Descricao;
}

void TQORControle::AtivoMudou()
{
    if (IsDestroying() || criado_ || label_ || campo_)
        return;
    const qint64 inicio = Agora();
    TDataSet* ds = link_.DataSet();
    try {
        if (ds && !link_.FieldName().trimmed().isEmpty()) {
            const TField* f = ds->FindField(link_.FieldName());
            QString caption = f ? f->DisplayName() : QString();
            QString hint;
            const QString titulo = QStringLiteral("QORControle ") + Name();
            // A wrongly bound control says so once, not at every state change.
            if (!dynamic_cast<TTB*>(ds) && !dynamic_cast<TZEQQuery*>(ds)) {
                if (!avisado_)
                    DialogService().ShowSystemMessage(titulo, QStringLiteral("Necessário Ligar ao componente TTB"));
                avisado_ = true;
                return;
            }
            if (!Conexao(ds)) {
                if (!avisado_)
                    DialogService().ShowSystemMessage(titulo, QStringLiteral("Necessário connection"));
                avisado_ = true;
                return;
            }
            if (LocalizaCampo(ds)) {
                if (janelaCriada_)
                    CriaComponentesControle(false);
                const TSatrib* a = Atributo();
                caption = Caption(*a);
                hint = a->hint;
            }
            if (label_ && f)
                SetLabelCaptionAndHint(caption, hint);
        }
    } catch (const Exception& e) {
        DialogService().ShowSystemMessage(QStringLiteral("QORControle ") + Name(),
                                          QStringLiteral("Erro no componente ControleZEQ ActiveChange: ") + e.Message());
    }
    Registra(" ActiveChange: ", inicio);
}

void TQORControle::CriaComponentesControle(bool forcar)
{
    if (!forcar && EsperaPagina(this))
        return;
    if (!(forcar || !criado_) || !janelaCriada_ || !link_.DataSource())
        return;
    const qint64 inicio = Agora();
    TDataSet* ds = link_.DataSet();
    if (dynamic_cast<TTB*>(ds) || dynamic_cast<TSQLQuery*>(ds)) {
        if (posTabela_ == -1)
            LocalizaCampo(ds);
        if (const TSatrib* a = Atributo()) {
            const TSatrib entrada = *a; // the dictionary may be reloaded meanwhile
            LiberaControles();
            queryLookup_.reset();
            const QString tipo = entrada.TipoControle.trimmed().toUpper();
            tipoAtual_ = tipo;
            auto* layout = static_cast<QVBoxLayout*>(this->layout());
            if (tipo != QLatin1String("CHECKBOX")) {
                auto* l = new TQORcxLabel(this, this);
                l->setText(Caption(entrada));
                l->setObjectName(QStringLiteral("lbl") + link_.FieldName());
                l->setToolTip(entrada.hint);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
            if (cresce) {
                setMinimumHeight(AlturaControle);
                setMaximumHeight(QWIDGETSIZE_MAX);
            } else {
                setFixedHeight(AlturaControle);
            }
            criado_ = true;
            // Run-time names are unique among the owner's components.
            if (nomeAutomatico_ && Name().isEmpty()) {
                if (auto* tb = dynamic_cast<TTB*>(ds)) {
                    const QString base = QStringLiteral("QorCtrl_") + tb->TabelaSemDB() + QLatin1Char('_') + link_.FieldName();
                    if (IsValidIdent(base)) {
                        TComponent* dono = Owner();
                        SetName(NomeLivre(base, [dono](const QString& n) { return dono && dono->FindComponent(n); }));
                    }
                }
            }
        }
    }
    if (OnDepoisCriarControles)
        OnDepoisCriarControles(this);
    Registra(" CriaComponentesControle: ", inicio);
}

QWidget* TQORControle::CriaEditor(const TSatrib& a, const QString& tipo)
{
    if (tipo == QLatin1String("SPINEDIT"))
        return new TQORcxDBSpinEdit(this, this);
    if (tipo == QLatin1String("CHECKBOX")) {
        auto* c = new TQORcxDBCheckBox(this, this);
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
        // Without the library's image the edit's own search picture shows.
        QIcon imagem;
        if (XIndiceImagemPesquisa > 0 && XListaImagens)
            imagem = XListaImagens->Icon(XIndiceImagemPesquisa);
        e->AddButton(imagem, QStringLiteral("Pesquisa"), [this] {
            try {
                Pesquisa();
            } catch (const EAbort&) {
            } catch (const Exception& ex) {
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
            if (XListaImagens && XListaImagens->HasImage(indice)) {
                b->setIcon(XListaImagens->Icon(indice));
                b->setIconSize(XListaImagens->Size());
            }
            b->setProperty("Tag", tag);
            if (acao)
                connect(b, &QToolButton::clicked, this, std::move(acao));
            h->addWidget(b);
            return b;
        };
        if (tipo == QLatin1String("RTF")) {
            // The pending text goes to the field before the document editor takes over.
            botao(QStringLiteral("…"), QString(), 0, [db] { if (db) db->Commit(); });
        } else {
            const auto editando = [this] {
                const TDataSet* ds = link_.DataSet();
                return ds && (IsEditState(ds->State()) || ds->State() == dsSetKey);
            };
            if (!pecasLookup_.value(3).trimmed().isEmpty() && !pecasLookup_.value(4).trimmed().isEmpty())
                botao(QStringLiteral("…"), QStringLiteral("Pesquisa adicional"), 1, [this, editando] {
                    if (!editando())
                        return;
                    try {
                        PesquisaAdicional();
                    } catch (const EAbort&) {
                    } catch (const Exception& e) {
                        MsgInfo(e.Message());
                    }
                }, XIndiceImagemPesquisa);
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
    if (EditorNoTopo(tipo))
        editor->installEventFilter(new TEnterComoTab(editor));
    campo_ = editor;
    campoDB_ = db;
    if (db) {
        (void)a;
        AplicaReadOnly();
        db->SetDataSource(link_.DataSource());
        db->SetDataField(link_.FieldName());
        db->OnEnter = [this] {
            if (campo_)
                ApplyEnterColours(campo_, link_.DataSet(), EsquemaCoresEdicao());
        };
        db->OnExit = [this] {
            if (queryLookup_) {
                queryLookup_->Close();
                QCoreApplication::postEvent(this, new QEvent(Mensagem(WM_QORCONTROLE_LIMPA_LISTA)));
            }
            if (campo_ && campoDB_)
                ApplyExitColours(campo_, link_.DataSet(), campoDB_->EffectiveReadOnly(), EsquemaCoresEdicao());
        };
    }
    AplicaSkinEdit(editor);
}

void TQORControle::AplicaReadOnly()
{
    if (!campoDB_)
        return;
    const TSatrib* a = Atributo();
    bool ro = a && a->SomenteLeitura;
    if (tipoReadOnly_ == troForcarReadOnlyTrue)
        ro = true;
    else if (tipoReadOnly_ == troForcarReadOnlyFalse)
        ro = false;
    campoDB_->SetReadOnly(ro);
}

void TQORControle::LookupPropertiesInitPopup()
{
    const qint64 inicio = Agora();
    auto* combo = qobject_cast<TDBLookupComboBox*>(campo_.data());
    if (!queryLookup_ || !combo)
        return;
    TDataSet* ds = link_.DataSet();
    queryLookup_->Close();
    queryLookup_->SetCommandText(pecasLookup_.value(1));
    TParams& params = queryLookup_->Params();
    for (int i = 0; i < params.Count(); ++i) {
        TParam& p = params[i];
        const QString nome = p.Name().toUpper();
        if (nome == QLatin1String("NOW")) {
            p.SetAsDateTime(Now());
        } else if (nome == QLatin1String("DATE")) {
            p.SetAsDateTime(Date());
        } else if (nome == QLatin1String("COD_USUARIO")) {
            p.SetAsInteger(XCodUsuario);
        } else if (nome == QLatin1String("COD_EMPRESA")) {
            p.SetAsInteger(XCodEmpresaAtual);
        } else if (nome.startsWith(QLatin1String("MASTERSOURCE_"))) {
            auto* tb = dynamic_cast<TTB*>(ds);
            TDataSet* mestre = tb && tb->MasterSource() ? tb->MasterSource()->DataSet() : nullptr;
            const TField* f = mestre ? mestre->FindField(p.Name().mid(13)) : nullptr;
            if (!f)
                throw Exception(QString::fromUtf8("QORControle Query lookup MASTERFIELD NÃO DEFINIDO"));
            p.SetDataType(f->DataType());
            p.SetValue(f->Value());
        } else if (const TField* f = ds ? ds->FindField(p.Name()) : nullptr) {
            p.SetDataType(f->DataType());
            p.SetValue(f->Value());
        }
    }
    queryLookup_->Open();
    QStringList itens;
    const QString coluna = pecasLookup_.value(0).trimmed();
    const TField* campo = queryLookup_->FindField(coluna);
    for (int r = 0; campo && r < queryLookup_->RowCount(); ++r)
        itens.append(queryLookup_->RowValue(r, campo).AsString());
    combo->SetListItems(itens);
    Registra(" LookupPropertiesInitPopup: ", inicio);
}

void TQORControle::LookupPropertiesValidate(QString& DisplayValue)
{
    const qint64 inicio = Agora();
    auto* combo = qobject_cast<TDBLookupComboBox*>(campo_.data());
    TDataSet* ds = link_.DataSet();
    lookupDisplayValue_ = DisplayValue;
    const QString coluna = pecasLookup_.value(0).trimmed();
    const auto pares = ParesPropriedadeControle(pecasLookup_.value(2), QStringLiteral(",;"));
    bool achou = false;
    if (combo && queryLookup_ && queryLookup_->Active()) {
        // The list match ignores case: the list's own spelling is what is located.
        const int i = combo->findText(DisplayValue, Qt::MatchFixedString);
        if (i >= 0) {
            DisplayValue = combo->itemText(i);
            achou = queryLookup_->Locate(coluna, Variant(DisplayValue));
        }
    }
    if (!achou)
        DisplayValue.clear();
    const bool editando = ds && (IsEditState(ds->State()) || ds->State() == dsSetKey);
    if (editando) {
        for (const auto& [destino, origem] : pares) {
            TField* d = ds->FindField(destino);
            if (!d)
                continue;
            if (achou && !DisplayValue.trimmed().isEmpty()) {
                const TField* o = queryLookup_->FindField(origem);
                if (o && !(d->Value() == o->Value()))
                    d->SetValue(o->Value());
            } else {
                d->Clear();
            }
        }
    }
    const TField* f = ds ? ds->FindField(link_.FieldName()) : nullptr;
    DisplayValue = f && !f->IsNull() ? f->Text() : QString();
    Registra(" LookupPropertiesValidate: ", inicio);
}

static std::unique_ptr<TPesquisaQOR> PesquisaDoTipo(const QString& tipo)
{
    if (tipo.trimmed().isEmpty())
        return nullptr;
    if (!XConexao)
        throw Exception(QString::fromUtf8("Connection não atribuido em funcoes"));
    if (!XTBEmpresa)
        throw Exception(QString::fromUtf8("XTBEmpresa não atribuido em funcoes"));
    auto p = std::make_unique<TPesquisaQOR>();
    p->SetTipoTelaPesquisa(TEnum<TTTelaPesquisa>::GetEnum(tipo.trimmed()));
    p->SetProp_Connection(XConexao);
    p->SetProp_TBEmpresa(XTBEmpresa);
    return p;
}

void TQORControle::PesquisaAdicional()
{
    TDataSet* ds = link_.DataSet();
    TTB tb;
    tb.SetConnection(XConexao);
    tb.SetTableName(pecasLookup_.value(3).trimmed());
    tb.prop_Filtro2 = pecasLookup_.value(5);
    tb.SetFiltered(true);
    tb.SetIndexFieldNames(tb.IndicePrimario());
    tb.prop_TabelaVaziaPrimeiraExecucao = false;
    auto pesquisa = PesquisaDoTipo(pecasLookup_.value(6));
    if (pesquisa)
        tb.SetProp_Pesquisa(pesquisa.get());
    if (tb.Pesquisa(pecasLookup_.value(4).trimmed(), XCodEmpresaAtual)) {
        for (const auto& [destino, origem] : ParesPropriedadeControle(pecasLookup_.value(2), QStringLiteral(",;"))) {
            TField* d = ds ? ds->FindField(destino) : nullptr;
            const TField* o = tb.FindField(origem);
            if (d && o && !(d->Value() == o->Value()))
                d->SetValue(o->Value());
        }
    }
    tb.SetProp_Pesquisa(nullptr);
}

void TQORControle::Pesquisa()
{
    TDataSource* fonte = link_.DataSource();
    TDataSet* ds = link_.DataSet();
    if (fonte) {
        const bool editando = ds && (IsEditState(ds->State()) || ds->State() == dsSetKey);
        if (!fonte->AutoEdit() && !editando)
            return;
        fonte->Edit();
    }
    QString filtro;
    if (OnAntesInicarPesquisa)
        OnAntesInicarPesquisa(this, link_.FieldName(), filtro);
    const TSatrib* a = Atributo();
    if (!dynamic_cast<TTB*>(ds) || !a)
        return;
    const QStringList pecas = PecasPropriedadeControle(a->PropriedadeControle);
    TTB tb;
    tb.SetConnection(XConexao);
    tb.SetTableName(pecas.value(0).trimmed());
    tb.prop_Filtro2 = FiltroPesquisaCampo(filtro, ParesPropriedadeControle(pecas.value(4), QStringLiteral(";")), ds);
    tb.SetFiltered(true);
    tb.SetIndexFieldNames(tb.IndicePrimario());
    tb.prop_TabelaVaziaPrimeiraExecucao = false;
    auto pesquisa = PesquisaDoTipo(pecas.value(3));
    if (pesquisa)
        tb.SetProp_Pesquisa(pesquisa.get());
    if (!pecas.value(2).trimmed().isEmpty()) {
        const auto retornos = ParesPropriedadeControle(pecas.value(1), QStringLiteral(";"));
        QStringList campos;
        for (const auto& par : retornos)
            campos.append(par.second);
        tb.prop_CamposAdicionaisParaPesquisa = campos.join(u',');
        if (tb.Pesquisa(pecas.value(2).trimmed(), XCodEmpresaAtual)) {
            if (!IsEditState(ds->State()))
                ds->Edit();
            for (const auto& [destino, origem] : retornos) {
                const TField* o = tb.FindField(origem);
                TField* d = ds->FindField(destino);
                if (!o || !d)
                    continue;
                d->SetValue(o->Value());
                if (OnDepoisPesquisa)
                    OnDepoisPesquisa(this, link_.FieldName(), o->AsString());
            }
        }
    }
    tb.SetProp_Pesquisa(nullptr);
}

void TQORControle::Registra(const char* passo, qint64 inicioMs)
{
    const qint64 ms = Agora() - inicioMs;
    log_ += QString::fromLatin1(passo) +
            QStringLiteral("%1:%2:%3").arg(ms / 60000, 2, 10, QLatin1Char('0')).arg((ms / 1000) % 60, 2, 10, QLatin1Char('0')).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    // A long session keeps the latest entries only.
    if (log_.size() > LimiteLog)
        log_.remove(0, log_.size() - LimiteLog);
}
