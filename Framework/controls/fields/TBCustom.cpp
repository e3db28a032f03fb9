/*
 * Runs an edit field that takes a code, offers a modal search for it and shows columns of the
 * found row in up to two attached edits or labels. SetProp_NomeTabela builds the search table and
 * the company table once; DropDown, DoEnter and DoExit first call CriaTabela, which builds them
 * later if no connection was there at the time. Return columns, index and button handlers should
 * therefore be set before the table is made. Values flow through the row xtb_ stands on: Coluna
 * reads it, EscreveRetorno writes the field or the text, and AtualizaObjetos fills the attached
 * objects. DropDown reaches that row by searching, DoExit by looking up the typed text.
 */
#include "Framework/controls/fields/TBCustom.h"

#include "Framework/controls/fields/QORControleCores.h"
#include "Framework/data/DS.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/search/Pesquisa.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Restore.h"
#include "platform/sql/SqlDialect.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPainter>
#include <QPixmap>

namespace {

// Shows the hourglass while the tables are made.
struct TCursorEspera
{
    // Qt stacks override cursors, so each one set must be restored; doing it in the destructor
    // covers early returns and exceptions.
    TCursorEspera() { if (qApp) QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorEspera() { if (qApp) QApplication::restoreOverrideCursor(); }
};

// Tested before writing because QObject::setProperty with an undeclared name would quietly create
// a dynamic property and show nothing.
bool TemPropriedade(const QObject* o, const char* nome)
{
    return o->metaObject()->indexOfProperty(nome) >= 0;
}

// A declared Text or Caption property wins over the Qt class, so a control with its own setter is
// written through it. Null is ignored, and so is an object that fits no case.
void EscreveTexto(QObject* o, const QString& texto)
{
    if (!o)
        return;
    if (TemPropriedade(o, "Text"))
        o->setProperty("Text", texto);
    else if (TemPropriedade(o, "Caption"))
        o->setProperty("Caption", texto);
    else if (auto* e = qobject_cast<QLineEdit*>(o))
        e->setText(texto);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(texto);
}

// The search button's "…" image, in the button text's colour.
QIcon IconeReticencias()
{
    QPixmap imagem(16, 16);
    imagem.fill(Qt::transparent);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QApplication::palette().color(QPalette::ButtonText));
    // Three dots of radius 1.5, centred 5 pixels apart, leave gaps of 2 pixels.
    for (int x : {3, 8, 13})
        p.drawEllipse(QPointF(x, 11.5), 1.5, 1.5);
    // The painter must finish with the pixmap before the icon takes its copy.
    p.end();
    return QIcon(imagem);
}

// Removes one suffix, trying the longest first: "TPRODUTO.ADT.DB" becomes "TPRODUTO", while
// testing ".DB" first would stop at "TPRODUTO.ADT". The match is case-sensitive, so the name must
// already be in upper case.
QString SemSufixo(QString nome)
{
    for (const char* s : {".ADT.DB", ".ADT", ".DB"})
        if (nome.endsWith(QLatin1String(s))) {
            nome.chop(static_cast<int>(qstrlen(s)));
            break;
        }
    return nome;
}

} // namespace

TTBCustom::TTBCustom(QWidget* parent, TComponent* owner)
    : TDBEdit(parent), TComponent(owner), mensagem_(QString::fromUtf8(MensagemCodigoNaoEncontrado))
{
    // Exceptions end here because the click comes from Qt's event handling, which must not be
    // unwound. Aborts stay silent and other errors are shown to the user.
    AddButton(IconeReticencias(), QString(), [this] {
        try {
            DropDown();
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            if (!IsSilentAbort(e))
                MsgInfo(e.Message());
        }
    });
}

TTBCustom::~TTBCustom()
{
    Destroying();
}

void TTBCustom::SetConnection(TQORConnection* connection)
{
    connection_ = connection;
    if (pesquisa_)
        pesquisa_->SetProp_Connection(Conexao());
}

// The global connection wins; the one given to SetConnection counts only while XConexao is null.
TQORConnection* TTBCustom::Conexao() const
{
    return XConexao ? XConexao : connection_;
}

// The field does not own these two objects, so its pointers are dropped when either is removed.
void TTBCustom::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == pesquisa_)
        pesquisa_ = nullptr;
    if (component == tbEmpresaPro_)
        tbEmpresaPro_ = nullptr;
}

void TTBCustom::Loaded()
{
    SetCtl3D(true);
    frame_.Enabled = false;
    frame_.FocusBorders = efAll;
    frame_.FocusStyle = efsBox;
    borderSingle_ = true;
}

void TTBCustom::Ajusta()
{
    borderSingle_ = true;
    parentCtl3D_ = true;
    parentFont_ = true;
    setFont(QFont()); // the parent's again
    SetCtl3D(true);
    frame_.NonFocusBorders = efBottom;
    frame_.NonFocusStyle = efsBox;
    frame_.Enabled = false;
}

// Makes both tables, once. Without a connection only the name is kept, in upper case, so that
// CriaTabela can try again: "tproduto.db" waits as "TPRODUTO.DB" and becomes "TPRODUTO" when the
// tables are made.
void TTBCustom::SetProp_NomeTabela(const QString& v)
{
    if (xtb_)
        return; // the table cannot change once made
    TCursorEspera espera;
    nomeTabela_ = v.toUpper();
    TQORConnection* con = Conexao();
    if (!con)
        return;
    nomeTabela_ = SemSufixo(nomeTabela_);
    if (nomeTabela_.isEmpty())
        return;
    xtbEmpresa_ = std::make_unique<TTB>();
    xtbEmpresa_->SetConnection(con);
    xtbEmpresa_->SetDataBaseName(QStringLiteral("SISTEMA"));
    xtbEmpresa_->SetTableName(QStringLiteral("TEMPRESA"));
    xtbEmpresa_->SetProp_CamposSlq(QStringLiteral("codigo,nome"));
    xtbEmpresa_->SetProp_IgnoraDoBeforeOpen(true);
    xtbEmpresa_->SetIndexFieldNames(QStringLiteral("codigo"));
    xtbEmpresa_->Open();
    dsEmpresa_ = std::make_unique<TDataSource>();
    dsEmpresa_->SetDataSet(xtbEmpresa_.get());

    xtb_ = std::make_unique<TTB>();
    xtb_->SetConnection(con);
    xtb_->SetDataBaseName(QStringLiteral("sistema"));
    xtb_->SetTableName(nomeTabela_);
    // Merges the extra and return columns without blanks or repeats, in upper case: "codigo; nome"
    // and "Nome" give "CODIGO,NOME".
    QStringList campos;
    for (const QString& lista : {camposAdicionais_, campoRetorno_, campoRetorno2_})
        for (const QString& c : lista.split(u';'))
            if (const QString n = c.trimmed().toUpper(); !n.isEmpty() && !campos.contains(n))
                campos.append(n);
    xtb_->prop_CamposAdicionaisParaPesquisa = campos.join(u',');
    // An index or an empty opening that fails is tolerated: the table still exists and the field
    // stays usable.
    try {
        xtb_->SetIndexFieldNames(indice_.isEmpty() ? QStringLiteral("cod_empresa;codigo") : indice_);
    } catch (const Exception&) {
    }
    try {
        xtb_->TabelaVazia();
    } catch (const Exception&) {
    }
    xtb_->UserCaption1 = userCaption1_;
    xtb_->UserCaption2 = userCaption2_;
    // The handler is tested again at call time, so one replaced later is used and one cleared
    // later is skipped. One first assigned after the table is made is not forwarded.
    if (UserButtom1)
        xtb_->UserButtom1 = [this](TComponent* s, TTB* t) { if (UserButtom1) UserButtom1(s, t); };
    if (UserButtom2)
        xtb_->UserButtom2 = [this](TComponent* s, TTB* t) { if (UserButtom2) UserButtom2(s, t); };
}

// Does nothing once the tables exist. Passing nomeTabela_ to a setter that assigns it is fine
// because the setter reads its argument once, to make the upper-case copy.
void TTBCustom::CriaTabela()
{
    if (!xtb_ && !xtbEmpresa_)
        SetProp_NomeTabela(nomeTabela_);
}

// Keeps the code in every case, but refilters the company table only for a nonzero code with the
// table made: 7 gives the filter "codigo = 7". Zero leaves the earlier filter in place.
void TTBCustom::SetNomeEmpresa(int codigo)
{
    codigoEmpresa_ = codigo;
    if (codigo == 0 || nomeTabela_.isEmpty() || !Conexao() || !xtbEmpresa_)
        return;
    xtbEmpresa_->Close();
    xtbEmpresa_->SetFilter(QStringLiteral("codigo = ") + QString::number(codigo));
    xtbEmpresa_->SetFiltered(true);
    xtbEmpresa_->Open();
}

void TTBCustom::SetProp_CampoRetorno(const QString& v)
{
    if (xtb_ && xtb_->Active())
        xtb_->Refresh();
    campoRetorno_ = v;
}

void TTBCustom::SetProp_CampoRetorno2(const QString& v)
{
    if (xtb_ && xtb_->Active())
        xtb_->Refresh();
    campoRetorno2_ = v;
}

// The index itself reaches xtb_ when the table is made, or in DropDown before the table's own
// search. Here a table still closed is only opened, and a failure to open is ignored.
void TTBCustom::SetProp_IndiceTabelaPesquisa(const QString& v)
{
    indice_ = v.isEmpty() ? QStringLiteral("Cod_empresa;codigo") : v;
    if (xtb_ && !xtb_->TableName().isEmpty() && !xtb_->Active()) {
        try {
            xtb_->Open();
        } catch (const Exception&) {
        }
    }
}

void TTBCustom::SetProp_TBEmpresa(TTB* tb)
{
    tbEmpresaPro_ = tb;
    if (pesquisa_)
        pesquisa_->SetProp_TBEmpresa(tb);
}

// Hands over the connection and the company table already known, so this and SetProp_TBEmpresa can
// be called in either order.
void TTBCustom::SetProp_Pesquisa(TPesquisa* pesquisa)
{
    pesquisa_ = pesquisa;
    if (pesquisa_) {
        pesquisa_->SetProp_Connection(Conexao());
        pesquisa_->SetProp_TBEmpresa(tbEmpresaPro_);
    }
}

// Blank text brings back the standard message, so DoExit has one to show.
void TTBCustom::SetProp_Mensagem(const QString& v)
{
    mensagem_ = v.trimmed().isEmpty() ? QString::fromUtf8(MensagemCodigoNaoEncontrado) : v;
}

// Attaching an object also sets obrigatorio_, which makes DoExit check the typed code. Null or an
// unsuitable object only empties the pointer and leaves obrigatorio_ as it was.
void TTBCustom::AnexaObjeto(QPointer<QObject>& destino, QObject* o)
{
    // Only edits and labels show a return value.
    if (o && !qobject_cast<QLineEdit*>(o) && !qobject_cast<QLabel*>(o))
        o = nullptr;
    destino = o;
    if (!o)
        return;
    obrigatorio_ = true;
    try {
        // Each setting prefers the object's declared property and falls back to the Qt equivalent.
        // The object becomes a read-only display outside the tab order, since its text comes from
        // the found row.
        if (TemPropriedade(o, "Color"))
            o->setProperty("Color", clCorFundo);
        else if (auto* w = qobject_cast<QWidget*>(o))
            SetEditorColours(w, clCorFundo, EditorFont(w));
        if (TemPropriedade(o, "ReadOnly"))
            o->setProperty("ReadOnly", true);
        else if (auto* e = qobject_cast<QLineEdit*>(o))
            e->setReadOnly(true);
        if (TemPropriedade(o, "TabStop"))
            o->setProperty("TabStop", false);
        else if (auto* w = qobject_cast<QWidget*>(o))
            w->setFocusPolicy(Qt::NoFocus);
        if (TemPropriedade(o, "Ctl3D"))
            o->setProperty("Ctl3D", false);
        EscreveTexto(o, QString());
    } catch (const Exception&) {
    }
}

// The cast gives null both for no search object and for another kind, so either means false.
bool TTBCustom::ModoProduto() const
{
    const auto* geral = dynamic_cast<const TPesquisaGeral*>(pesquisa_);
    return geral && geral->TipoTelaPesquisa() == tpProduto;
}

bool TTBCustom::Editando() const
{
    const TDataSet* ds = DataLink().DataSet();
    return ds && (IsEditState(ds->State()) || ds->State() == dsSetKey);
}

// Gives an empty string for no table, a closed table, a blank name or an unknown column, so
// callers cannot tell these from an empty value.
QString TTBCustom::Coluna(const QString& nome) const
{
    const TField* f = xtb_ && xtb_->Active() && !nome.isEmpty() ? xtb_->FindField(nome) : nullptr;
    return f ? f->AsString() : QString();
}

// With a bound field the value goes to the field and not straight to the edit's text; that write
// can throw, which DoExit handles. Unbound, only the text changes.
void TTBCustom::EscreveRetorno(const QString& valor)
{
    if (Field() && DataSource()) {
        Field()->SetAsString(valor);
        DataLink().Modified(false);
    } else {
        setText(valor);
    }
}

// Reads the row xtb_ is on, so position the table first. Empty text blanks both objects; with text
// but no second return column, the second object is left alone.
void TTBCustom::AtualizaObjetos()
{
    try {
        if (!text().trimmed().isEmpty()) {
            EscreveTexto(objeto_, Coluna(campoRetorno_));
            if (!campoRetorno2_.isEmpty())
                EscreveTexto(objeto2_, Coluna(campoRetorno2_));
        } else {
            EscreveTexto(objeto_, QString());
            EscreveTexto(objeto2_, QString());
        }
    } catch (const Exception&) {
    }
}

// Opens the search and returns the chosen row's value. The attached search object is preferred,
// then a temporary one for products, then the table's own search. CloseUp is told the result even
// when nothing was chosen.
void TTBCustom::DropDown()
{
    if (EffectiveReadOnly())
        return;
    nomePesquisa_.clear();
    if (pesquisa_)
        pesquisa_->SetProp_NomePesquisa(QString());
    CriaTabela();
    std::unique_ptr<TPesquisaQOR> temporaria;
    TPesquisa* pesquisa = pesquisa_;
    if (pesquisa) {
        pesquisa->SetUserCaption1(userCaption1_);
        pesquisa->SetUserCaption2(userCaption2_);
        pesquisa->UserButtom1 = UserButtom1;
        pesquisa->UserButtom2 = UserButtom2;
    } else if (nomeTabela_ == QLatin1String("TPRODUTO")) {
        temporaria = std::make_unique<TPesquisaQOR>();
        temporaria->SetTipoTelaPesquisa(tpProduto);
        temporaria->SetProp_TBEmpresa(tbEmpresaPro_);
        temporaria->SetProp_Connection(Conexao());
        pesquisa = temporaria.get();
    }
    if (TDataSource* fonte = DataSource()) {
        const TDataSet* ds = fonte->DataSet();
        // Only a browsing dataset needs a decision: without AutoEdit the search does not open,
        // with it editing starts first. Other states go on unchanged.
        const bool navegando = ds && ds->State() == dsBrowse;
        if (navegando && !fonte->AutoEdit())
            return;
        if (navegando)
            fonte->Edit();
    }
    // An open company table overrides the code stored by SetNomeEmpresa.
    if (tbEmpresaPro_ && tbEmpresaPro_->Active())
        if (const TField* c = tbEmpresaPro_->FindField(QStringLiteral("codigo")))
            codigoEmpresa_ = c->AsInteger();
    if (OnInitDialog)
        OnInitDialog(this);
    // Defaulted after OnInitDialog, so the handler still has the chance to choose the column.
    if (campoRetorno_.isEmpty())
        campoRetorno_ = QStringLiteral("codigo");
    bool ok = false;
    // The search is modal: the field (and its screen) may be gone when it returns, and
    // then nothing of it is touched again.
    const std::weak_ptr<void> vivo = AliveToken();
    if (xtb_) {
        xtb_->prop_TTBPesquisa = xtb_.get();
        const int empresa = codigoEmpresa_;
        nomeTabela_ = nomeTabela_.toUpper();
        if (!nomeTabela_.isEmpty()) {
            if (pesquisa) {
                pesquisa->SetProp_TTBPesquisa(xtb_.get());
                pesquisa->xFiltro2 = xtb_->prop_Filtro2;
                pesquisa->SetProp_TrazerFiltrado(trazerFiltrada_);
                // The search object has its own token because it may be destroyed during the modal
                // call independently of this field. The inner block detaches the table as soon as
                // Executa ends, even by an exception, and only if the search object still exists.
                const std::weak_ptr<void> pesquisaViva = pesquisa->AliveToken();
                QString chave;
                {
                    TRestore solta([&] {
                        if (!pesquisaViva.expired())
                            pesquisa->SetProp_TTBPesquisa(nullptr);
                    });
                    chave = pesquisa->Executa();
                }
                if (vivo.expired())
                    return;
                // Only a row actually positioned on gives the value.
                if (!chave.trimmed().isEmpty() && xtb_->Active()) {
                    xtb_->Posiciona(chave);
                    if (xtb_->RecordCount() > 0) {
                        EscreveRetorno(Coluna(campoRetorno_));
                        ok = true;
                    }
                }
            } else {
                xtb_->prop_TrazerPesquisaFiltrada = trazerFiltrada_;
                if (!indice_.isEmpty())
                    xtb_->SetIndexFieldNames(indice_);
                // A company code of 0 is sent as 1; any other code goes as it is.
                const bool escolheu = xtb_->Pesquisa(QString(), empresa == 0 ? 1 : empresa);
                if (vivo.expired())
                    return;
                if (escolheu) {
                    EscreveRetorno(Coluna(campoRetorno_));
                    ok = true;
                }
            }
        }
    }
    pesquisaOK_ = ok;
    // Called through a copy because the handler may destroy the field, and the member with it.
    if (const TCloseUp fechou = CloseUp) {
        fechou(this, ok);
        if (vivo.expired())
            return;
    }
    // This also runs after a cancelled search, so retorno_ and retorno2_ follow the table's
    // current row and not the outcome in ok.
    if (xtb_) {
        xtb_->Refresh();
        retorno_ = Coluna(campoRetorno_);
        try {
            retorno2_ = Coluna(campoRetorno2_);
        } catch (const Exception&) {
            retorno2_.clear();
        }
        xtb_->Refresh();
    }
    AtualizaObjetos();
}

// Copies captions and handlers to the search object on every entry, so changes made since the last
// one take effect. pesquisaOK_ is reset, since it speaks only of a search made during the current
// stay in the field.
void TTBCustom::DoEnter()
{
    CriaTabela();
    if (pesquisa_) {
        pesquisa_->SetUserCaption1(userCaption1_);
        pesquisa_->SetUserCaption2(userCaption2_);
        pesquisa_->UserButtom1 = UserButtom1;
        pesquisa_->UserButtom2 = UserButtom2;
    }
    pesquisaOK_ = false;
    TDBEdit::DoEnter();
    // Only a field bound to a dataset changes colour.
    if (const TDataSet* ds = DataLink().DataSet())
        ApplyEnterColours(this, ds, EsquemaCoresEdicao());
}

// Looks the typed text up and returns false when it cannot be accepted. The check needs text, a
// table, and either an attached object or a product search; otherwise the exit goes straight to
// the colours and the base class.
bool TTBCustom::DoExit()
{
    // A copy, so the duplicate warning below can replace it for this exit only.
    QString mensagem = mensagem_;
    CriaTabela();
    const bool produto = ModoProduto();
    const QString texto = text().trimmed();
    if (!texto.isEmpty() && (obrigatorio_ || produto) && xtb_) {
        QString condicao;
        // A table split by company cannot be searched without knowing the company, so a missing
        // company table refuses the exit.
        if (xtb_->FindField(QStringLiteral("cod_empresa"))) {
            if (!tbEmpresaPro_) {
                MsgInfo(QStringLiteral("Propriedade _TBEmpresa do TTBCustom \"") + Name() +
                        QString::fromUtf8("\" está vazia!"));
                return false;
            }
            const TField* c = tbEmpresaPro_->Active() ? tbEmpresaPro_->FindField(QStringLiteral("codigo")) : nullptr;
            condicao = QStringLiteral("(cod_empresa = ") + TSqlDialect::QuotedString(c ? c->AsString() : QString()) +
                       QLatin1Char(')');
        }
        const QString filtro2 = xtb_->prop_Filtro2;
        if (!filtro2.trimmed().isEmpty())
            condicao += (condicao.isEmpty() ? QString() : QStringLiteral(" and ")) + filtro2;
        // Kept without the code test so the product lookups can reuse it. With company 3, filter
        // "ativo = 1" and text 15, base is "(cod_empresa = '3') and ativo = 1" and the full
        // condition adds "and codigo = '15'".
        const QString base = condicao;
        const QString campo = campoRetorno_.isEmpty() ? QStringLiteral("codigo") : campoRetorno_;
        condicao += (condicao.isEmpty() ? QString() : QStringLiteral(" and ")) + campo + QStringLiteral(" = ") +
                    TSqlDialect::QuotedString(texto);
        // The positioning replaces the second filter; the table keeps its own.
        bool achou = false;
        auto posiciona = [&](const QString& c) {
            const bool r = xtb_->PosicionaTB(c);
            xtb_->prop_Filtro2 = filtro2;
            return r;
        };
        achou = posiciona(condicao);
        // A product may also be typed by its factory code or its reference, compared in upper case
        // on both sides. Exactly one row is accepted. None or several under the factory code moves
        // on to the reference; several under the reference changes the message to the duplicate
        // warning.
        if (!achou && produto) {
            for (const char* coluna : {"upper(codigo_na_fabrica) = ", "upper(referencia) = "}) {
                const QString c = (base.isEmpty() ? QString() : base + QStringLiteral(" and ")) + QLatin1String(coluna) +
                                  TSqlDialect::QuotedString(texto.toUpper());
                // The result is ignored because the row count decides: being positioned does not
                // show that the match is unique.
                posiciona(c);
                const int linhas = xtb_->RecordCount();
                if (linhas == 1) {
                    achou = true;
                    break;
                }
                if (linhas > 1 && QLatin1String(coluna).startsWith(QLatin1String("upper(referencia)")))
                    mensagem = QString::fromUtf8("\"Número da Peça no Fabricante\" ou \"Referência\" cadastrado em "
                                                 "duplicidade. Acesse a pesquisa para selecionar o correto");
            }
        }
        if (!achou) {
            AtualizaObjetos();
            const std::weak_ptr<void> vivo = AliveToken();
            MsgInfo(mensagem);
            if (vivo.expired())
                return false; // the field went while the message was open
            // While editing, the bound field is cleared; an unbound edit loses its text; a bound
            // field that is not being edited keeps its value.
            if (Editando()) {
                try {
                    Field()->Clear();
                } catch (const Exception&) {
                }
            } else if (!Field()) {
                clear();
            }
            return false;
        }
        // A return column absent from the table is a setup error: the user is told, but the exit
        // continues.
        if (!xtb_->FindField(campo)) {
            MsgInfo(QStringLiteral("Caro usuario.") + CR +
                    QStringLiteral("Favor avisar os programadores do aparecimento desta menssagem.") + CR + CR +
                    QString::fromUtf8("Não foi colocado \"código de retorno\""));
        } else if (Editando()) {
            // Replaces what was typed with the row's return value: a reference "ab-1" found on
            // product 1520 leaves 1520 in the field. If the field refuses it, the value is at
            // least put in the text.
            const QString valor = Coluna(campo);
            try {
                EscreveRetorno(valor);
            } catch (const Exception&) {
                setText(valor);
            }
        }
    }
    pesquisaOK_ = false;
    if (const TDataSet* ds = DataLink().DataSet())
        ApplyExitColours(this, ds, EffectiveReadOnly(), EsquemaCoresEdicao());
    const bool saiu = TDBEdit::DoExit();
    // Comes after the base class's exit, so the attached objects follow the text as that step left
    // it.
    AtualizaObjetos();
    return saiu;
}
