// TTB: new records, the checks before a post, saving with the details, deletion, reconcile.
#include "Framework/data/TB.h"

#include "Framework/data/PrecisaoDecimal.h"
#include "Framework/data/TBGravacao.h"
#include "Framework/data/TBAninhado.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesLog.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesNumeros.h"
#include "Framework/functions/FuncoesSistema.h"
#include "Framework/functions/StrUtils.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/DialogService.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGravacao, "zeq.tb.gravacao")

namespace {

// How often one refused record is renumbered before it counts as an ordinary refusal
// (other stations taking each new number as well).
constexpr int kMaxRenumeracoes = 3;
// Codes drawn in a row before a clock that went back is given up on.
constexpr int kMaxSorteiosGuid = 1000;

// The installed handler, recognisable among the callables OnReconcileError may hold.
struct TReconcileTB
{
    TTB* Tabela;
    void operator()(TCustomClientDataSet* d, EReconcileError& e, TUpdateKind k, TReconcileAction& a) const
    {
        Tabela->TrataErroReconcile(d, e, k, a);
    }
};

bool EditandoOuInserindo(const TDataSet* d)
{
    const TDataSetState s = d->State();
    return s == dsEdit || s == dsInsert || s == dsSetKey;
}

bool NomeDeData(const QString& nome)
{
    const QString n = nome.toUpper();
    return n == QLatin1String("DATA") || n.startsWith(QLatin1String("DT"));
}

QStringList Itens(const QString& lista)
{
    QStringList r;
    for (const QString& s : lista.split(u';', Qt::SkipEmptyParts))
        if (r.size() < MaxParesMestre)
            r.append(s.trimmed());
    return r;
}

int CasasDoTipo(const QString& tipo)
{
    if (tipo == QLatin1String("ftSistemaFloatVlUnitario"))
        return TPrecisaoDecimal::CasasValor;
    if (tipo == QLatin1String("ftSistemaFloatPercentual"))
        return TPrecisaoDecimal::CasasPercentual;
    if (tipo == QLatin1String("ftSistemaFloatQuantidade"))
        return TPrecisaoDecimal::CasasQuantidade;
    if (tipo == QLatin1String("ftSistemaFatorConversao"))
        return TPrecisaoDecimal::CasasFatorConversao;
    if (tipo == QLatin1String("ftSistemaFloatDecimal4"))
        return 4;
    return 0;
}

QString TextoCelula(const Variant& v)
{
    return v.IsNullOrEmpty() ? QString() : v.AsString().toHtmlEscaped();
}

// The reconcile dialog: the refused change, field by field, and what to do with it.
// Closing it, like "Cancelar", calls the save off.
TReconcileAction DialogoReconcile(const EReconcileError& e, TUpdateKind kind, const TDataSet* registro)
{
    static const char* const tipos[] = {"Alteração", "Inclusão", "Exclusão"};
    TMessageRequest r;
    r.kind = TMessageKind::Error;
    r.title = QStringLiteral("Erro de atualização - ") + QString::fromUtf8(tipos[kind]);
    r.text = e.Message();
    QString html = QStringLiteral("<p>O banco de dados recusou a gravação do registro:</p><p><b>") +
                   e.Message().toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</b></p>");
    QString linhas;
    for (int i = 0; registro && kind != ukDelete && i < registro->FieldCount(); ++i) {
        const TField* f = registro->Fields(i);
        if (f->FieldKind() != fkData || f->NewValue().IsEmpty())
            continue; // only what this change wrote
        linhas += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                      .arg(f->DisplayName().toHtmlEscaped(), TextoCelula(f->NewValue()), TextoCelula(f->CurValue()),
                           TextoCelula(f->OldValue()));
    }
    if (!linhas.isEmpty())
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>Campo</th>"
                               "<th>Valor alterado</th><th>Valor no banco</th><th>Valor original</th></tr>") +
                linhas + QStringLiteral("</table>");
    html += QStringLiteral("<p>Ignorar: a alteração fica pendente, para ser corrigida e gravada de novo.<br>"
                           "Cancelar: interrompe a gravação; a alteração fica pendente.<br>"
                           "Recarregar: o registro volta aos valores gravados no banco de dados.</p>");
    r.document = html;
    r.documentIsHtml = true;
    r.height = 360;
    r.width = 720;
    r.buttons[0] = TMessageButton{true, QStringLiteral("Ignorar")};
    r.buttons[1] = TMessageButton{true, QStringLiteral("Cancelar")};
    r.buttons[2] = TMessageButton{true, QStringLiteral("Recarregar")};
    switch (DialogService().ShowMessage(r).button) {
    case 1: return raSkip;
    case 3: return raRefresh;
    default: return raAbort;
    }
}

} // namespace

// ---- public operations ----

void TTB::Novo()
{
    const bool desliga = IsEnabledControlsTB();
    if (desliga)
        DisableControlsTB();
    TRestore volta([&] {
        if (desliga)
            EnableControlsTB();
    });
    Append();
}

bool TTB::Grava()
{
    Post();
    return true;
}

bool TTB::Editar(bool MostrarMsg)
{
    (void)MostrarMsg;
    Edit();
    return false;
}

bool TTB::Cancela()
{
    Cancel();
    CancelUpdates();
    devolucoes_.clear();
    historicos_.clear();
    XAtualizaLookupFisico = false;
    return true;
}

bool TTB::Apaga(const QString& pMsg, TTipoMensagem pTipoMensagem, bool pIgnoraMensagem)
{
    justificativa_.clear();
    const QString pergunta = pMsg.trimmed().isEmpty() ? QStringLiteral("Deseja apagar o registro agora?") : pMsg;
    if (!Active() || IsEmpty()) {
        MsgInfo(QStringLiteral("Arquivo Vazio ! "));
        return false;
    }
    if (!pIgnoraMensagem) {
        // Nothing is deleted without a question answered.
        if (pTipoMensagem == tmsgInfo)
            return false;
        const bool sim = pTipoMensagem == tmsgConfirmacao ? MsgConfirmacao(pergunta) : MsgConfirmacao2(pergunta);
        if (!sim)
            return false;
    }
    if (prop_JustificaExclusao) {
        QString texto;
        while (texto.trimmed().isEmpty()) {
            TMessageRequest r;
            r.kind = TMessageKind::Form;
            r.title = QStringLiteral("Justificar Exclusão");
            r.text = QStringLiteral("Movivo:");
            r.document = r.text;
            r.documentIsHtml = false;
            r.showTextField = true;
            r.textFieldText = texto;
            r.buttons[0] = TMessageButton{true, QStringLiteral("OK")};
            r.buttons[1] = TMessageButton{true, QStringLiteral("Cancelar")};
            const TMessageResult a = DialogService().ShowMessage(r);
            if (a.button != 1)
                return false;
            texto = a.textField;
        }
        justificativa_ = texto;
    }
    Delete();
    return true;
}

// ---- one save, one transaction ----

TGravacaoTB::TGravacaoTB(TQORConnection* Conexao)
{
    // A name of this save's own: saves nest inside one transaction (a designer's event).
    savepoint_ = QStringLiteral("ZEQ_GRAVA_%1").arg(reinterpret_cast<quintptr>(this), 0, 36).toUpper();
    Inicia(Conexao);
}

TGravacaoTB::~TGravacaoTB()
{
    if (!terminada_)
        Desfaz();
}

void TGravacaoTB::Inicia(TQORConnection* Conexao)
{
    if (!Conexao || !Conexao->Connected())
        return; // nothing reaches the database through it; the apply says why
    for (const TConexao& c : conexoes_)
        if (c.Conexao == Conexao && !c.Viva.expired())
            return;
    TSqlConnection& sql = Conexao->SqlConnection();
    TConexao c{Conexao, Conexao->AliveToken(), !sql.InTransaction()};
    if (c.Propria)
        sql.StartTransaction();
    else
        sql.Savepoint(savepoint_);
    conexoes_.push_back(c);
}

void TGravacaoTB::Participa(TTB* Tabela)
{
    if (!Tabela || terminada_)
        return;
    Inicia(Tabela->Connection());
    diario_.Attach(Tabela);
}

bool TGravacaoTB::TransacaoPropria() const
{
    return !conexoes_.empty() && conexoes_.front().Propria;
}

void TGravacaoTB::DepoisDeConfirmar(std::function<void()> Trabalho)
{
    depois_.push_back(std::move(Trabalho));
}

void TGravacaoTB::Confirma()
{
    for (const TConexao& c : conexoes_) {
        // A connection lost and restored meanwhile holds none of the save any more.
        if (c.Viva.expired() || !c.Conexao->Connected() || !c.Conexao->SqlConnection().InTransaction())
            throw ESqlError(QStringLiteral("A conexão com o banco de dados foi perdida durante a gravação"),
                            TSqlErrorKind::ConnectionLost);
        TSqlConnection& sql = c.Conexao->SqlConnection();
        if (c.Propria)
            sql.Commit();
        else
            sql.ReleaseSavepoint(savepoint_);
    }
    terminada_ = true;
    diario_.Forget();
    std::vector<std::function<void()>> depois;
    depois.swap(depois_);
    for (const auto& trabalho : depois) {
        try {
            trabalho();
        } catch (const Exception& e) {
            qCWarning(lcGravacao) << "after the save:" << e.Message();
        }
    }
}

void TGravacaoTB::Desfaz() noexcept
{
    terminada_ = true;
    depois_.clear();
    for (auto it = conexoes_.rbegin(); it != conexoes_.rend(); ++it) {
        try {
            if (it->Viva.expired() || !it->Conexao->Connected())
                continue;
            TSqlConnection& sql = it->Conexao->SqlConnection();
            if (!sql.InTransaction())
                continue;
            if (it->Propria)
                sql.Rollback();
            else
                sql.RollbackToSavepoint(savepoint_);
        } catch (const std::exception& e) {
            // the database drops what a lost connection left open
            qCWarning(lcGravacao) << "rolling the save back:" << e.what();
        }
    }
    conexoes_.clear();
    try {
        diario_.Undo();
    } catch (const std::exception& e) {
        qCWarning(lcGravacao) << "change log not restored:" << e.what();
    }
}

int TTB::ApplyUpdates(int maxErrors)
{
    if (TTB* m = MestreAninhado(); m && m->aninhado_->Aplicando == 0) {
        naoAplicadas_ = 0;
        const int erros = m->ApplyUpdates(maxErrors); // nested records are applied with their master's
        naoAplicadas_ = m->naoAplicadas_;
        return erros;
    }
    (void)maxErrors; // every refused change goes to the reconcile handler
    if (gravacao_) {
        // a detail, a renumbered record, a table emptied with a deleted record: the save's
        gravacao_->Participa(this);
        return AplicaNaGravacao(*gravacao_);
    }
    DesfazExclusaoPendente();
    TGravacaoTB gravacao(Connection());
    gravacao_ = &gravacao;
    TRestore solta([this] { gravacao_ = nullptr; });
    gravacao.Participa(this);
    const int erros = AplicaNaGravacao(gravacao);
    ConcluiGravacao(gravacao);
    return erros;
}

// A change left out (refused and not corrected, or after the save was called off) leaves
// none of the save in the database.
void TTB::ConcluiGravacao(TGravacaoTB& Gravacao)
{
    if (naoAplicadas_ > 0)
        Gravacao.Desfaz();
    else
        Gravacao.Confirma();
}

void TTB::DesfazExclusaoPendente() noexcept
{
    if (!exclusao_)
        return;
    std::unique_ptr<TGravacaoTB> g = std::move(exclusao_);
    if (gravacao_ == g.get())
        gravacao_ = nullptr;
    g->Desfaz();
}

int TTB::AplicaNaGravacao(TGravacaoTB& Gravacao)
{
    ++aninhado_->Aplicando;
    TRestore aplicado([this] { --aninhado_->Aplicando; });
    InstalaReconcile();
    // A nested apply (a renumbered record's post) reports its own; this one's count is set last.
    naoAplicadas_ = 0;
    reconcileAbortado_ = false;
    int naoAplicadas = 0;
    TRestore limpa([this] {
        XAtualizaLookupFisico = false;
        devolucoes_.clear(); // a delete not applied keeps its number taken
    });
    const bool tinhaAlteracoes = ChangeCount() > 0;
    // Where the database ties details to their master: new and changed records go before
    // their details' rows, deleted ones after the details' deletes.
    int deixadas = 0;
    int erros = tinhaAlteracoes ? ApplyUpdatesOf(-1, {ukInsert, ukModify}, &deixadas) : 0;
    naoAplicadas += deixadas;
    bool abortado = reconcileAbortado_;
    if (!abortado && naoAplicadas == 0)
        GravaHistoricos(Gravacao);
    // A record being renumbered moves its details afterwards; the outer apply takes them then.
    if (!abortado && !desabilitaRelacionamento_ && renumeracoes_ == 0)
        naoAplicadas += AplicaFilhos();
    if (tinhaAlteracoes && !abortado) {
        erros += ApplyUpdatesOf(-1, {ukDelete}, &deixadas);
        naoAplicadas += deixadas;
        abortado = reconcileAbortado_;
    }
    naoAplicadas_ = naoAplicadas;
    reconcileAbortado_ = false;
    // The user (or the designer's handler) called the save off: whoever asked for it stops.
    if (abortado)
        Abort();
    if (!tinhaAlteracoes || erros == 0) { // also a record inserted and deleted before any apply
        std::vector<TDevolucao> lista;
        lista.swap(devolucoes_);
        EntregaDevolucoes(Gravacao, std::move(lista));
    }
    if (!tinhaAlteracoes)
        return 0;
    if (erros == 0 && XAtualizaLookupFisico && !prop_IgnoraAtualizacaoLookupFisico) {
        Mensagem(QStringLiteral("Atualizando campos relacionados (lookup). Aguarde"), 0, 0);
        TRestore fecha([] { FechaMensagem(); });
        AtualizaLookupFisicoRegistroPosicionado();
    }
    return erros;
}

int TTB::AplicaFilhos()
{
    int naoAplicadas = 0;
    for (TTB* f : FilhosLigados()) {
        if (!f->Active())
            continue;
        TDataSet* d = f;
        const TBookmark marca = d->GetBookmark();
        const bool desliga = !f->ControlsDisabled();
        if (desliga)
            f->DisableControls();
        TGravacaoTB* antes = f->gravacao_;
        f->gravacao_ = gravacao_; // the detail's rows are this save's
        TRestore volta([&] {
            f->gravacao_ = antes;
            if (!marca.isEmpty() && d->BookmarkValid(marca))
                d->GotoBookmark(marca);
            if (desliga)
                f->EnableControls();
        });
        f->ApplyUpdates(-1);
        naoAplicadas += f->naoAplicadas_;
    }
    return naoAplicadas;
}

bool TTB::FilhosPendentes(int Nivel) const
{
    constexpr int kMaxNiveis = 16; // tables registered in a ring would never end
    if (desabilitaRelacionamento_ || Nivel >= kMaxNiveis)
        return false;
    for (TTB* f : FilhosLigados())
        if (f->Active() && (f->ChangeCount() > 0 || f->FilhosPendentes(Nivel + 1)))
            return true;
    return false;
}

// ---- dataset steps ----

void TTB::InstalaReconcile()
{
    if (OnReconcileError && OnReconcileError.target<TReconcileTB>())
        return;
    if (OnReconcileError)
        FReconcileErrorDFM = std::move(OnReconcileError);
    OnReconcileError = TReconcileTB{this};
}

void TTB::DoOnNewRecord()
{
    AplicaValoresPadrao();
    LigaAoMestre();
    LigaNovoAninhado();
    TClientDataSet::DoOnNewRecord();
    IniciaEdicaoFilhos();
}

void TTB::AplicaValoresPadrao()
{
    const TSTabela* t = TabelaDicionario();
    if (!t)
        return;
    for (const TSatrib& c : t->Campos) {
        TField* f = FindField(NomeCampoDaColuna(c.Campo));
        if (!f || f->FieldKind() != fkData)
            continue;
        if (!c.ValorPadrao.trimmed().isEmpty() && f->IsNull())
            f->SetAsString(c.ValorPadrao);
        if (c.Tipo == QLatin1String("ftGUID")) {
            QString codigo = CodigoGUID();
            for (int i = 0; codigo <= ultimoGuid_ && i < kMaxSorteiosGuid; ++i)
                codigo = CodigoGUID();
            if (codigo <= ultimoGuid_)
                codigo = SucessorCodigoGUID(ultimoGuid_);
            ultimoGuid_ = codigo;
            f->SetAsString(codigo);
        }
    }
}

void TTB::LigaAoMestre()
{
    TDataSource* fonte = MasterSource();
    TDataSet* mestre = fonte ? fonte->DataSet() : nullptr;
    if (!mestre || MasterFields().isEmpty())
        return;
    const QStringList indices = Itens(indexFieldNames_);
    const QStringList mestres = Itens(MasterFields());
    for (int i = 0; i < mestres.size(); ++i) {
        try {
            TField* f = FieldByName(indices.value(i));
            if (mestre->State() == dsInsert) {
                if (mestre->Active()) {
                    if (NomeDeData(f->FieldName()))
                        f->SetAsDateTime(Now());
                    else
                        f->SetAsString(QStringLiteral("0"));
                }
                if (f->FieldName().toUpper() == QLatin1String("COD_EMPRESA")) {
                    const TField* m = mestre->FindField(QStringLiteral("cod_empresa"));
                    f->SetAsString((m ? m : mestre->FieldByName(QStringLiteral("codigo")))->AsString());
                }
            } else if (mestre->Active()) {
                const TField* m = mestre->FieldByName(mestres[i]);
                if (NomeDeData(mestres[i]))
                    f->SetAsDateTime(m->AsDateTime());
                else
                    f->SetAsString(m->AsString());
            }
        } catch (const Exception& e) {
            MsgInfo(e.Message());
        }
    }
}

void TTB::DoBeforeEdit()
{
    TClientDataSet::DoBeforeEdit();
    IniciaEdicaoFilhos();
}

void TTB::DoBeforePost()
{
    const bool calc = ignoraCalcFields_;
    ignoraCalcFields_ = true;
    TRestore volta([&] { ignoraCalcFields_ = calc; });
    if (prop_VerificaSeCamposObrigatorios)
        VerificaObrigatorios();
    ArredondaCampos();
    if (State() == dsInsert) {
        const int n = Incremento();
        if (TField* f = FindField(autoIncremento_); f && n > 0 && f->IsNull())
            f->SetAsInteger(n);
        if (autoInc_.trimmed().toUpper() != autoIncremento_.trimmed().toUpper()) {
            const int m = AutoInc();
            if (TField* f = FindField(autoInc_); f && m > 0)
                f->SetAsInteger(m);
        }
    }
    TClientDataSet::DoBeforePost();
    if (State() == dsEdit && Connection()) {
        for (const TCampoLookupGeral& l : Connection()->CamposLookupGeral)
            if (l.TabelaLookup.compare(TabelaSemDB(), Qt::CaseInsensitive) == 0)
                if (const TField* f = FindField(l.RetornoCampoLookup); f && !(f->NewValue() == f->OldValue()))
                    XAtualizaLookupFisico = true;
    }
    GravaFilhos();
    FinalizaEdicaoFilhos();
}

void TTB::VerificaObrigatorios()
{
    const TSTabela* t = TabelaDicionario();
    if (!t)
        return;
    for (const TSatrib& c : t->Campos) {
        if (!c.Obrigatorio || c.Campo == autoIncremento_ || c.Campo == autoInc_)
            continue;
        const TField* f = FindField(NomeCampoDaColuna(c.Campo));
        if (!f || f->FieldKind() != fkData)
            continue;
        if (f->IsNull() || Trim(f->AsString()).isEmpty()) {
            MsgInfo(QStringLiteral(" O campo \"") + c.Descricao + QStringLiteral("\" não pode estar vazio"));
            Abort();
        }
    }
}

void TTB::ArredondaCampos()
{
    const TSTabela* t = TabelaDicionario();
    if (!t)
        return;
    for (const TSatrib& c : t->Campos) {
        const int casas = c.Precisao_decimal > 0 ? c.Precisao_decimal : CasasDoTipo(c.Tipo);
        TField* f = casas > 0 ? FindField(NomeCampoDaColuna(c.Campo)) : nullptr;
        if (!f || f->FieldKind() != fkData || f->IsNull())
            continue;
        const double atual = f->AsFloat();
        const double arredondado = ArredondaCurr(atual, casas);
        if (arredondado != atual)
            f->SetAsFloat(arredondado);
    }
}

void TTB::DoAfterPost()
{
    {
        depoisPost_ = true;
        TRestore fim([this] { depoisPost_ = false; });
        TClientDataSet::DoAfterPost();
    }
    // the details saved with the record wait for it (GravaFilhos)
    if (aplicaUpdates_ && (ChangeCount() > 0 || FilhosPendentes())) {
        ApplyUpdates(-1);
        // The reconcile dialog (or the designer's handler) has told the user; the caller
        // must not take the post for a save.
        if (naoAplicadas_ > 0) {
            DoAfterScroll();
            Abort();
        }
    }
    DoAfterScroll();
}

void TTB::DoAfterCancel()
{
    historicos_.clear(); // the change they told of is gone
    TClientDataSet::DoAfterCancel();
    CancelaFilhos();
    FinalizaEdicaoFilhos();
}

void TTB::DoBeforeDelete()
{
    DesfazExclusaoPendente(); // an earlier delete that failed after this step
    // Applied at once, the delete is one save with its field log and the tables emptied
    // with it: begun here, ended once the delete is applied (DoAfterDelete).
    if (aplicaUpdates_ && !gravacao_) {
        exclusao_ = std::make_unique<TGravacaoTB>(Connection());
        gravacao_ = exclusao_.get();
    }
    TRestore falhou([this] { DesfazExclusaoPendente(); });
    TClientDataSet::DoBeforeDelete();
    const QString chaves = RetornaValoresIndicePrimario();
    GravaLogCampos(TabelaSemDB(), chaves, QStringLiteral("APAGAR"));
    if (TabelaSemDB().toUpper() == QLatin1String("TSOL_MAX_OS"))
        GravaLogSistema(Connection(), QStringLiteral("TB (") + Name() + QStringLiteral(") : ") + chaves);
    for (TTB* t : prop_XTabelaRelacionada) {
        if (!t || !t->Active())
            continue;
        t->DisableControls();
        TGravacaoTB* antes = t->gravacao_;
        if (gravacao_)
            t->gravacao_ = gravacao_;
        TRestore liga([t, antes] {
            t->gravacao_ = antes;
            t->EnableControls();
        });
        while (!t->IsEmpty())
            t->Delete();
    }
    DevolveIncremento();
    falhou.Keep();
}

// Between the before-delete step and the apply, a failure ends the delete's save.
void TTB::InternalDelete()
{
    TRestore falhou([this] { DesfazExclusaoPendente(); });
    TClientDataSet::InternalDelete();
    falhou.Keep();
}

void TTB::DoBeforeScroll()
{
    TRestore falhou([this] { DesfazExclusaoPendente(); });
    TClientDataSet::DoBeforeScroll();
    falhou.Keep();
}

void TTB::DoAfterDelete()
{
    std::unique_ptr<TGravacaoTB> exclusao = std::move(exclusao_);
    TRestore solta([this, g = exclusao.get()] {
        if (gravacao_ == g)
            gravacao_ = nullptr;
    });
    if (aplicaUpdates_) {
        ApplyUpdates(-1);
        if (exclusao)
            ConcluiGravacao(*exclusao);
        if (naoAplicadas_ > 0)
            Abort();
    } else if (exclusao) {
        exclusao->Confirma();
    }
    TClientDataSet::DoAfterDelete();
}

// ---- details ----

std::vector<TTB*> TTB::FilhosLigados() const
{
    std::vector<TTB*> r;
    for (const TTabelaRelaciona& d : detalhes_)
        if (auto* tb = d.Vivo.expired() ? nullptr : dynamic_cast<TTB*>(d.Tabela))
            r.push_back(tb);
    return r;
}

void TTB::IniciaEdicaoFilhos()
{
    if (editandoFilhos_)
        return;
    if (!desabilitaRelacionamento_)
        for (TTabelaRelaciona& d : detalhes_)
            if (auto* tb = d.Vivo.expired() ? nullptr : dynamic_cast<TTB*>(d.Tabela); tb && !tb->MasterFields().isEmpty()) {
                d.XAplicaUpdates = tb->aplicaUpdates_;
                d.XRetido = true;
                tb->aplicaUpdates_ = false;
            }
    editandoFilhos_ = true;
}

void TTB::FinalizaEdicaoFilhos()
{
    if (!editandoFilhos_)
        return;
    // A detail registered while held was never switched off: it keeps its own setting.
    for (TTabelaRelaciona& d : detalhes_) {
        if (auto* tb = d.Vivo.expired() ? nullptr : dynamic_cast<TTB*>(d.Tabela); tb && d.XRetido)
            tb->aplicaUpdates_ = d.XAplicaUpdates;
        d.XRetido = false;
    }
    editandoFilhos_ = false;
}

void TTB::CancelaFilhos()
{
    if (desabilitaRelacionamento_)
        return;
    for (TTB* f : FilhosLigados())
        if (!f->MasterFields().isEmpty() && f->Active())
            f->CancelUpdates();
}

void TTB::GravaFilhos()
{
    if (desabilitaRelacionamento_)
        return;
    for (TTB* f : FilhosLigados()) {
        if (f->MasterFields().isEmpty())
            continue;
        AtualizaChaveFilhos(f);
        if (EditandoOuInserindo(f))
            f->Post();
        if (EditandoOuInserindo(f))
            throw Exception(QStringLiteral("Erro ao gravar tabela filho \rTabela: ") + f->TableName() + u'\r' +
                            QStringLiteral("TB: ") + f->Name());
        // Applied with the record, after it: a new record is not in the database yet.
    }
}

// Every row of the detail takes the master's current link values (by position).
void TTB::AtualizaChaveFilhos(TTB* Filho)
{
    TDataSource* fonte = Filho->MasterSource();
    TDataSet* mestre = fonte ? fonte->DataSet() : nullptr;
    if (!mestre || !mestre->Active() || mestre->State() != dsInsert || !Filho->Active())
        return;
    if (EditandoOuInserindo(Filho))
        Filho->Post();
    const QStringList indices = Itens(Filho->IndexFieldNames());
    const QStringList mestres = Itens(Filho->MasterFields());
    std::vector<TBookmark> linhas;
    TDataSet* d = Filho;
    for (int i = Filho->RecordCount(); i >= 1; --i) {
        Filho->SetRecNo(i);
        linhas.push_back(d->GetBookmark());
    }
    Filho->DisableControls();
    TRestore liga([Filho] { Filho->EnableControls(); });
    for (const TBookmark& b : linhas) {
        d->GotoBookmark(b);
        Filho->Edit();
        for (int i = 0; i < mestres.size() && i < indices.size(); ++i)
            Filho->FieldByName(indices[i])->SetAsString(mestre->FieldByName(mestres[i])->AsString());
        Filho->Post();
    }
}

// ---- reconcile ----

void TTB::TrataErroReconcile(TCustomClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                             TReconcileAction& Action)
{
    const QString msg = E.Message().toUpper();
    const bool chave = msg.contains(QLatin1String("PRIMARY")) || msg.contains(QLatin1String("KEY VIOLATION"));
    // Renumbering cures a new record whose number another row took, nothing else (an edited
    // record keeps its number; a unique column is no matter of numbers): the designer's.
    if (!chave || UpdateKind != ukInsert || renumeracoes_ >= kMaxRenumeracoes || !NumeroOcupado()) {
        if (FReconcileErrorDFM)
            FReconcileErrorDFM(DataSet, E, UpdateKind, Action);
        else
            Action = DialogoReconcile(E, UpdateKind, DataSet);
        if (Action == raAbort)
            reconcileAbortado_ = true;
        return;
    }
    ++renumeracoes_;
    TRestore volta([this] { --renumeracoes_; });
    RenumeraRegistro();
}

// The refused record (the current one) takes the highest numbers plus one; the counters
// go past them at once, on the counters' own attachment.
void TTB::RenumeraRegistro()
{
    int principal = 0;
    int segundo = 0;
    if (!autoIncremento_.trimmed().isEmpty()) {
        const Variant v = MaiorNumero(autoIncremento_);
        principal = (v.IsNullOrEmpty() ? 0 : v.AsInteger()) + 1;
    }
    if (!autoInc_.trimmed().isEmpty()) {
        const Variant v = MaiorNumero(autoInc_);
        segundo = (v.IsNullOrEmpty() ? 0 : v.AsInteger()) + 1;
    }
    if (Connection() && Connection()->PosCampo(TabelaSemDB(), QStringLiteral("cod_empresa")) >= 0) {
        if (!autoIncremento_.trimmed().isEmpty()) {
            try {
                AvancaContador(ChaveContador(false), EmpresaDoRegistro(prop_IgnoraEmpresaIncremento), principal);
            } catch (const Exception& e) {
                throw Exception(QStringLiteral("Erro: ") + e.Message());
            }
        }
        if (!autoInc_.trimmed().isEmpty()) {
            try {
                AvancaContador(ChaveContador(true), EmpresaDoRegistro(false), segundo);
            } catch (const Exception& e) {
                throw Exception(QStringLiteral("Error Message: ") + e.Message());
            }
        }
    }
    // The details were saved on the old number; they follow the record to the new one.
    QStringList antiga;
    for (TTB* f : FilhosLigados())
        for (const QString& m : Itens(f->MasterFields()))
            if (const TField* c = FindField(m))
                antiga.append(c->AsString());
    Edit();
    TField* campoPrincipal = autoIncremento_.trimmed().isEmpty() ? nullptr : FindField(autoIncremento_);
    TField* campoSegundo = autoInc_.trimmed().isEmpty() ? nullptr : FindField(autoInc_);
    if (campoPrincipal)
        campoPrincipal->SetAsInteger(principal);
    if (campoSegundo)
        campoSegundo->SetAsInteger(segundo);
    if (DepoisIncremento)
        DepoisIncremento(this, principal);
    {
        const bool aplica = aplicaUpdates_;
        aplicaUpdates_ = true;
        TRestore volta([&] { aplicaUpdates_ = aplica; });
        Post();
    }
    // Only once the database took the record on its new number: moved earlier, the details
    // would sit on a number no record holds when the record is refused again.
    const bool aplicado = State() == dsBrowse && !IsEmpty() && UpdateStatus() == usUnmodified &&
                          (!campoPrincipal || campoPrincipal->AsInteger() == principal) &&
                          (!campoSegundo || campoSegundo->AsInteger() == segundo);
    if (aplicado)
        LevaChaveAosFilhos(antiga);
}

// Whether another stored row holds the refused record's key, and the key carries one of its
// numbers: the one refusal a new number cures.
bool TTB::NumeroOcupado()
{
    QStringList chave;
    for (const QString& c : IndicePrimario().split(u';', Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty())
            chave.append(c.trimmed());
    const auto naChave = [&](const QString& campo) {
        return !campo.trimmed().isEmpty() && FindField(campo) && chave.contains(campo.trimmed(), Qt::CaseInsensitive);
    };
    if (!naChave(autoIncremento_) && !naChave(autoInc_))
        return false;
    QString sql = QStringLiteral("select count(*) from ") + TabelaSemDB() + QStringLiteral(" where ");
    TSqlParams p;
    for (qsizetype i = 0; i < chave.size(); ++i) {
        const TField* f = FindField(chave[i]);
        if (!f || f->IsNull())
            return false;
        const QString nome = QStringLiteral("K%1").arg(i);
        sql += (i ? QStringLiteral(" and ") : QString()) + chave[i] + QStringLiteral(" = :") + nome;
        p.push_back({nome, f->Value(), f->DataType()});
    }
    const TSqlResult r = Consulta(Connection(), sql, p);
    return !r.Rows.empty() && !r.Rows.front().empty() && r.Rows.front().front().AsInteger() > 0;
}

// Rows of the details still on the record's old link values take its new ones.
void TTB::LevaChaveAosFilhos(const QStringList& ChaveAntiga)
{
    if (desabilitaRelacionamento_)
        return;
    int inicio = 0;
    for (TTB* f : FilhosLigados()) {
        const QStringList mestres = Itens(f->MasterFields());
        const QStringList indices = Itens(f->IndexFieldNames());
        const QStringList antiga = ChaveAntiga.mid(inicio, mestres.size());
        inicio += static_cast<int>(mestres.size());
        if (mestres.isEmpty() || !f->Active())
            continue;
        QStringList nova;
        for (const QString& m : mestres)
            nova.append(FieldByName(m)->AsString());
        if (nova == antiga)
            continue;
        TDataSet* d = f;
        std::vector<TBookmark> linhas;
        for (int i = 1; i <= f->RecordCount(); ++i) {
            f->SetRecNo(i);
            bool igual = true;
            for (int k = 0; k < mestres.size() && k < indices.size(); ++k)
                igual = igual && f->FieldByName(indices[k])->AsString() == antiga.value(k);
            if (igual)
                linhas.push_back(d->GetBookmark());
        }
        f->DisableControls();
        // all rows move before any is written; the master's apply writes them after it
        const bool aplica = f->aplicaUpdates_;
        f->aplicaUpdates_ = false;
        TRestore liga([f, aplica] {
            f->aplicaUpdates_ = aplica;
            f->EnableControls();
        });
        for (const TBookmark& b : linhas) {
            d->GotoBookmark(b);
            f->Edit();
            for (int k = 0; k < mestres.size() && k < indices.size(); ++k)
                f->FieldByName(indices[k])->SetAsString(nova[k]);
            f->Post();
        }
    }
}
