// TQORControle: the dictionary-driven field control: binding, events, building and the pure helpers.
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/fields/QORControleInterno.h"

#include "Framework/controls/skins/EstiloSkin.h"
#include "Framework/data/ParametrosLookup.h"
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

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace qorcontrole;

namespace {

// The log's limit in characters. At 8200 characters, Registra drops the oldest 8.
constexpr int LimiteLog = 8192;

} // namespace

// ---- pure helpers ----

QStringList PecasPropriedadeControle(const QString& Texto)
{
    // The quotes stay in the pieces: "a|'b|c'|" gives "a", "'b|c'" and an empty third piece. A
    // doubled quote flips aspas twice and so changes nothing, while a quote left open makes the
    // rest of the text a single piece.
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
    // With ";" as separator, "A=B; C ;D=E=F" gives (A, B) and (D, E=F): "C" has no "=" and is
    // dropped, and only the first "=" of a piece splits it.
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
    // The last pair has no separator after it, so it is closed here.
    fecha();
    return pares;
}

QString FiltroPesquisaCampo(const QString& FiltroAdicional, const std::vector<std::pair<QString, QString>>& Pares,
                            const TDataSet* DataSet)
{
    // With the filter "ATIVO = 1" and the pair (COD, CODIGO), a CODIGO of 7 gives "ATIVO = 1 and
    // COD = 7", and a null CODIGO gives "ATIVO = 1 and COD is null". A pair whose field the
    // dataset lacks adds no condition, and with nothing to join the result is empty.
    QStringList partes;
    if (!FiltroAdicional.trimmed().isEmpty())
        partes.append(FiltroAdicional);
    for (const auto& [coluna, campo] : Pares) {
        const TField* f = DataSet ? DataSet->FindField(campo) : nullptr;
        if (!f)
            continue;
        QString valor;
        // QString::number writes in the C locale, so the decimal separator is a point whatever the
        // user's settings are. The 'f' format keeps large and small values free of an exponent.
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
        // In SQL a comparison with "= null" matches no row, hence the "is" for a null field.
        partes.append(coluna + (f->IsNull() ? QStringLiteral(" is ") : QStringLiteral(" = ")) + valor);
    }
    return partes.join(QStringLiteral(" and "));
}

// With "X" and "X1" taken the result is "X2". The loop has no upper limit, so Existe must answer
// false for some name.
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
        // Two paths report dataset changes, the internal source's state and the link's active
        // state, and both end in AtivoMudou. That method returns at once when the control is
        // already built, so hearing of the same change twice does no harm.
        interno_ = new TDataSource(this);
        interno_->SetName(QStringLiteral("InternalDataSource"));
        interno_->OnStateChange = [this](TDataSource*) { AtivoMudou(); };
        link_.OnActiveChange = [this] { AtivoMudou(); };
    } catch (const Exception& e) {
        MsgInfo(QStringLiteral("Erro no componente ControleZEQ Create: ") + e.Message());
    }
    MostraBorda();
    Registra(" Create: ", inicio);
}

TQORControle::~TQORControle()
{
    // The order matters. Destroying makes AtivoMudou return early, and the handlers are cleared
    // before or right after the link is detached, so no late notice builds an editor in a control
    // that is going away.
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
        AplicaDataField(name);
    } catch (const Exception& e) {
        const TDataSet* ds = link_.DataSet();
        MsgInfo(QStringLiteral("Erro no componente ControleZEQ SetDataField :  - ") + (ds ? ds->Name() : QString()) +
                CR + CR + e.Message());
    }
}

// A null source clears the control, a different one starts it afresh, and the same one again only
// reapplies the field name. Errors end in a message instead of reaching the code that sets the
// property.
void TQORControle::SetDataSource(TDataSource* source)
{
    const qint64 inicio = Agora();
    try {
        if (!source) {
            Reinicia();
            link_.SetDataSource(nullptr);
        } else if (source != link_.DataSource()) {
            // Without this reset criado_ or an old label would make AtivoMudou return early, and
            // the editor would stay tied to the previous source.
            Reinicia();
            link_.SetDataSource(source);
            interno_->SetDataSet(source->DataSet());
            AtivoMudou();
        }
        if (source && !DataField().isEmpty()) {
            try {
                // If the call to AtivoMudou above has already built the editor, this pass finds
                // the same field name and leaves the editor as it is.
                AplicaDataField(DataField());
            } catch (const Exception& e) {
                MsgInfo(QStringLiteral("SetDataSource -") + e.Message());
            }
        }
        MostraBorda();
    } catch (const Exception& e) {
        const TDataSet* ds = source ? source->DataSet() : nullptr;
        MsgInfo(QStringLiteral("Erro no componente ControleZEQ SetDataField :  - ") + (ds ? ds->Name() : QString()) +
                CR + CR + e.Message());
    }
    Registra(" SetDataSource: ", inicio);
}

void TQORControle::AplicaDataField(const QString& name)
{
    // Only a name that ComparaSemAcento takes as different throws the built editor away; otherwise
    // it is kept and the name is just set again.
    if (!ComparaSemAcento(name, link_.FieldName()))
        Reinicia();
    link_.SetFieldName(name);
    AtivoMudou();
    MostraBorda();
}

void TQORControle::MostraBorda()
{
    const qint64 inicio = Agora();
    const bool mostra = DataField().trimmed().isEmpty();
    // Only a change of the marker asks for a repaint, so this can be called after each binding
    // step at little cost.
    if (mostra != marcador_) {
        marcador_ = mostra;
        update();
    }
    Registra(" Mostra Borda: ", inicio);
}

void TQORControle::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!marcador_)
        return;
    // An unbound control would otherwise be invisible on its screen.
    QPainter p(this);
    p.setPen(QPen(QColor(0, 0, 255), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height. At a width of 100
    // the adjusted rectangle is 99 wide and its line covers pixels 0 to 99, so the right and
    // bottom edges are not cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Before the editor exists this only stores the policy; ConfiguraEditor applies it when the editor
// is built.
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
    // A check box has no separate label and carries the caption as its own text. For an unbuilt
    // control nothing more is needed, since the build asks Caption again.
    if (a->TipoControle.toUpper() == QLatin1String("CHECKBOX")) {
        if (auto* c = qobject_cast<QCheckBox*>(campo_.data()))
            c->setText(Caption(*a));
    } else {
        SetLabelCaptionAndHint(Caption(*a), a->hint);
    }
}

// The rebuild is posted, not run here, because it deletes the current editor, and the caller may
// be running inside one of that editor's own handlers. Qt takes ownership of the posted event.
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

// CriaJanela goes first because the build refuses to run until janelaCriada_ is set. If it has
// already built the editor, the second call stops at criado_.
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
    // The box frame set above goes away when this message is handled, after control returns to the
    // event loop.
    QCoreApplication::postEvent(this, new QEvent(Mensagem(WM_QORCONTROLE_SEM_BORDA)));
    Registra(" AplicaSkin: ", skin);
    Registra(" Loaded: ", inicio);
}

void TQORControle::LookAndFeelChanged()
{
    PintaLookAndFeel(this, lookAndFeel_);
    PintaLookAndFeel(this, styleLookAndFeel_);
}

// The positions are checked against the present sizes, so ones left over from a larger dictionary
// give null. The pointer leads into XTabelasSistema itself: copy the entry before anything that
// may reload it, as CriaComponentesControle does.
const TSatrib* TQORControle::Atributo() const
{
    if (posTabela_ < 0 || posCampo_ < 0 || posTabela_ >= static_cast<int>(XTabelasSistema.size()))
        return nullptr;
    const TSTabela& t = XTabelasSistema[static_cast<size_t>(posTabela_)];
    return posCampo_ < static_cast<int>(t.Campos.size()) ? &t.Campos[static_cast<size_t>(posCampo_)] : nullptr;
}

bool TQORControle::event(QEvent* e)
{
    // The control's own messages are offsets from QEvent::User, so WM_QORCONTROLE_CRIA arrives as
    // User + 7. Offsets not listed go on to QFrame.
    const int tipo = e->type() - QEvent::User;
    if (e->type() >= QEvent::User) {
        switch (tipo) {
        case WM_QORCONTROLE_SEM_BORDA:
            setFrameShape(QFrame::NoFrame);
            return true;
        case WM_QORCONTROLE_LIMPA_LISTA:
            // The message is posted when the editor loses focus, and a rebuild may come in
            // between, so the present editor is checked again.
            if (auto* c = qobject_cast<TDBLookupComboBox*>(campo_.data()))
                c->SetListItems({});
            return true;
        case WM_QORCONTROLE_CRIA:
            MostraErros([&] { CriaComponentesControle(true); });
            return true;
        case WM_QORCONTROLE_PESQUISA:
            // Qt does not support exceptions leaving an event handler, so they stop here: an
            // EAbort quietly, others with a message unless IsSilentAbort holds them back.
            try {
                Pesquisa();
            } catch (const EAbort&) {
            } catch (const Exception& ex) {
                if (!IsSilentAbort(ex))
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
    // Loaded and the first show both lead here, and whichever comes first does the work. Reinicia
    // leaves janelaCriada_ alone, so a later change of field or source builds straight from
    // AtivoMudou.
    if (janelaCriada_)
        return;
    const qint64 inicio = Agora();
    if (link_.DataSource() && link_.DataSource()->DataSet()) {
        interno_->SetDataSet(link_.DataSource()->DataSet());
        link_.SetFieldName(link_.FieldName());
    }
    // This must be set before the next call, which does nothing while it is false.
    janelaCriada_ = true;
    CriaComponentesControle(false);
    setFrameShape(QFrame::Box);
    Registra(" CreateWnd: ", inicio);
}

// The global connection wins over the dataset's own. Null means that neither exists or that the
// dataset is of another class.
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

// Turns the field name into a table and column position in the dictionary. On success both
// positions are valid, and once the dataset kind has been looked up a failure leaves both at -1,
// the value that makes CriaComponentesControle search again.
bool TQORControle::LocalizaCampo(TDataSet* ds)
{
    TQORConnection* con = Conexao(ds);
    if (!con)
        return false;
    const QString campo = link_.FieldName().trimmed();
    if (auto* tb = dynamic_cast<TTB*>(ds)) {
        // A position the table component already knows saves the search by name.
        posTabela_ = tb->xPosTabela >= 0 ? tb->xPosTabela : con->PosTabela(tb->TabelaSemDB());
        posCampo_ = posTabela_ >= 0 ? con->PosCampo(tb->TabelaSemDB(), campo) : -1;
    } else if (auto* q = dynamic_cast<TZEQQuery*>(ds)) {
        QStringList tabelas = q->Tabelas();
        if (tabelas.isEmpty() && !q->UpdateTableName().isEmpty())
            tabelas.append(q->UpdateTableName());
        posTabela_ = posCampo_ = -1;
        // The tables are tried in the query's order and the first that has the field wins: with
        // NOME in both A and B, the entry of A is used.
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
    // The editor may sit inside the row, so it goes first. The QPointers turn null as their
    // widgets die, which makes a second delete harmless. campoDB_ is a plain pointer to the same
    // editor and has to be cleared by hand.
    delete campo_.data();
    delete linha_.data();
    delete label_.data();
    campoDB_ = nullptr;
    pareceReadOnly_ = false;
}

// Returns the control to its unbuilt state. Clearing avisado_ lets a new wrong binding warn once
// more.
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
    // A label alone counts as built too, so a control left without an editor by a bad setting is
    // not tried again at each state change.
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
                    DialogService().ShowSystemMessage(titulo, QStringLiteral("Necessário Ligar ao componente TTB"),
                                                      TMessageIcon::Exclamation);
                avisado_ = true;
                return;
            }
            if (!Conexao(ds)) {
                if (!avisado_)
                    DialogService().ShowSystemMessage(titulo, QStringLiteral("Necessário connection"),
                                                      TMessageIcon::Exclamation);
                avisado_ = true;
                return;
            }
            if (LocalizaCampo(ds)) {
                // Before the window step only the positions are remembered, and CriaJanela does
                // the building later.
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
                                          QStringLiteral("Erro no componente ControleZEQ ActiveChange: ") + e.Message(),
                                          TMessageIcon::Exclamation);
    }
    Registra(" ActiveChange: ", inicio);
}

void TQORControle::Registra(const char* passo, qint64 inicioMs)
{
    // The time is written as minutes, seconds and milliseconds: 61234 ms becomes "01:01:234".
    const qint64 ms = Agora() - inicioMs;
    log_ += QString::fromLatin1(passo) +
            QStringLiteral("%1:%2:%3").arg(ms / 60000, 2, 10, QLatin1Char('0')).arg((ms / 1000) % 60, 2, 10, QLatin1Char('0')).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    // A long session keeps the latest entries only.
    if (log_.size() > LimiteLog)
        log_.remove(0, log_.size() - LimiteLog);
}
