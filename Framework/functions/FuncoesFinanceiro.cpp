// Financial and bank-file histories, and the exclusion of a financial entry.
#include "Framework/functions/FuncoesFinanceiro.h"

#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesFiscais.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/Restore.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StringList.h"
#include "platform/sql/SqlDialect.h"

#include <memory>

namespace {

const QString kFormatoValor = QStringLiteral("#,##0.00;(#,##0.00)");

// Both history builders test this first and return without touching the log in any other state.
bool EmEdicao(const TDataSet& d)
{
    const TDataSetState s = d.State();
    return s == dsEdit || s == dsInsert || s == dsSetKey;
}

// Reads through FieldByName, so a column the dataset lacks raises an error while the block is
// still being collected, before the log is written.
QString Texto(const TDataSet& d, const char* campo)
{
    return d.FieldByName(QString::fromLatin1(campo))->AsString();
}

QString Valor(const TDataSet& d, const char* campo)
{
    return FormatFloat(kFormatoValor, d.FieldByName(QString::fromLatin1(campo))->AsFloat());
}

QString Data(const TDataSet& d, const char* campo)
{
    return FormatDateTime(QStringLiteral("dd/mm/yyyy"), d.FieldByName(QString::fromLatin1(campo))->AsDateTime());
}

// Only exactly 1 counts as yes: null, 0 and 2 all give "NÃO". The null test comes first, so an
// empty field is never read as a number.
QString Flag(const TField* f)
{
    return !f->IsNull() && f->AsInteger() == 1 ? QStringLiteral("SIM") : QStringLiteral("NÃO");
}

QString Flag(const TDataSet& d, const char* campo)
{
    return Flag(d.FieldByName(QString::fromLatin1(campo)));
}

// First line of both kinds of block. User and clock are read at the moment of the call, and "mm"
// after "hh" means minutes, not the month.
QString LinhaUsuario()
{
    return QStringLiteral("Usuário:\t") + XUsuario + QStringLiteral(" Data : ") +
           FormatDateTime(QStringLiteral("dd/mm/yyyy hh:mm"), Now());
}

// Every row of d from the first, d's position and controls given back afterwards.
template <class F>
void ParaCadaLinha(TDataSet& d, F&& linha)
{
    // The position is taken before the loop moves the cursor. The callback must not move d itself,
    // or rows would be skipped or repeated.
    const TBookmark marca = d.GetBookmark();
    d.DisableControls();
    // Set up before the first move, so the cursor and the controls also come back when reading a
    // row throws, for instance on a missing field.
    TRestore volta([&] {
        // With no bookmark, or one whose row is gone, the cursor stays where it stopped; the
        // controls are enabled either way.
        if (!marca.isEmpty() && d.BookmarkValid(marca))
            d.GotoBookmark(marca);
        d.EnableControls();
    });
    for (d.First(); !d.Eof(); d.Next())
        linha();
}

// A value's own line breaks would start lines of the history (a separator, a "Usuário:"
// naming someone else): each one, CRLF included, becomes one blank.
QString UmaLinha(QString l)
{
    // CRLF has to go first: "a\r\nb" becomes "a b", whereas replacing the two characters one by
    // one would leave two blanks.
    l.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const char16_t quebra : {u'\r', u'\n', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029'})
        l.replace(QChar(quebra), u' ');
    return l;
}

// The block goes in only once it is complete, so a missing field changes nothing.
void AcrescentaAoLog(TDataSet& d, const QStringList& bloco)
{
    TField* log = d.FieldByName(QStringLiteral("log"));
    const QString atual = log->AsString();
    TStringList linhas;
    linhas.SetText(atual);
    // An empty log gets no separator, so the first block starts directly with its user line; later
    // blocks are set apart from the text before them.
    if (!atual.isEmpty())
        linhas.Add(SeparadorLogFinanceiro);
    for (const QString& l : bloco)
        linhas.Add(UmaLinha(l));
    log->SetAsString(linhas.Text());
}

// Names that differ between payables and receivables. Lancamento and Linhas are the exclusion
// tables, LinhasVivas holds the current account rows. Parceiro and NumeroNasLinhas are columns
// used to find those rows, and Referencia is the column that ties a copied row to its copied
// entry.
struct TTabelasExclusao
{
    QString Lancamento, Linhas, LinhasVivas, Parceiro, NumeroNasLinhas, Referencia;
};

// The values are matched to the struct's members by position, so the order here must follow the
// declaration.
TTabelasExclusao TabelasExclusao(bool Pagar)
{
    if (Pagar)
        return {QStringLiteral("tpagar_exclusao"), QStringLiteral("tpag_plan_contas_exclusao"),
                QStringLiteral("tpag_plan_contas"), QStringLiteral("cod_fornecedor"), QStringLiteral("cod_aut_pagar"),
                QStringLiteral("codigo_pagar")};
    return {QStringLiteral("treceber_exclusao"), QStringLiteral("trec_plan_contas_exclusao"),
            QStringLiteral("trec_plan_contas"), QStringLiteral("cod_cliente"), QStringLiteral("cod_aut_receber"),
            QStringLiteral("codigo_receber")};
}

// Same-named modifiable fields of Origem into the current record of Destino; a value the
// destination refuses is left out.
void CopiaCampos(const TDataSet& Origem, TDataSet& Destino, bool SemCodigo)
{
    for (int i = 0; i < Origem.FieldCount(); ++i) {
        const TField* o = Origem.Fields(i);
        // With SemCodigo the source's number is not carried over, so the new record does not take
        // the live entry's code. The comparison ignores case and surrounding blanks.
        if (!o->CanModify() || (SemCodigo && o->FieldName().trimmed().toUpper() == QLatin1String("CODIGO")))
            continue;
        TField* d = Destino.FindField(o->FieldName());
        if (!d || !d->CanModify())
            continue;
        // Each field has its own try, so one refused value does not stop the remaining fields from
        // being copied.
        try {
            d->SetValue(o->Value());
        } catch (const Exception&) {
        }
    }
}

// The first change the database refused, kept without asking anyone.
struct TRecusa
{
    // Shared because the handler is copied into each table's OnReconcileError: all the copies
    // write to the same string, which GravaAplicado then reads. It also lets the const call
    // operator store the text.
    std::shared_ptr<QString> Mensagem = std::make_shared<QString>();
    void operator()(TCustomClientDataSet*, EReconcileError& e, TUpdateKind, TReconcileAction& a) const
    {
        // Later refusals are often consequences of the first, so they do not overwrite it.
        if (Mensagem->isEmpty())
            *Mensagem = e.Message();
        a = raAbort;
    }
};

// The table comes back closed, so the caller can still set an index before opening it. The
// connection is only borrowed and must outlive the table.
std::unique_ptr<TTB> TabelaExclusao(TQORConnection* c, const QString& Nome, const TRecusa& Recusa)
{
    auto t = std::make_unique<TTB>();
    t->SetConnection(c);
    t->SetTableName(Nome);
    t->OnReconcileError = Recusa;
    return t;
}

// Posts t and makes sure what it saved reached the database.
void GravaAplicado(TTB& t, const TRecusa& Recusa)
{
    t.Post();
    // Changes still pending after Post are sent now. With -1 there is no error limit, so refusals
    // go to the reconcile handler instead of stopping the call.
    if (t.ChangeCount() > 0)
        t.ApplyUpdates(-1);
    // A change still pending here was not saved. Throwing is what makes TudoOuNada undo the whole
    // move; the general text is used when the handler received no message.
    if (t.ChangeCount() > 0)
        throw EDatabaseError(Recusa.Mensagem->isEmpty()
                                 ? QStringLiteral("Registro não gravado em ") + t.TableName()
                                 : *Recusa.Mensagem);
}

// Work inside one transaction of the connection, or a savepoint of the caller's.
template <class F>
void TudoOuNada(TQORConnection& c, F&& Trabalho)
{
    TSqlConnection& sql = c.SqlConnection();
    // Decided once, before anything starts, because the commit and rollback paths below must match
    // the way the work was opened.
    const bool propria = !c.InTransaction();
    const QString marco = QStringLiteral("ZEQ_EXCLUSAO_FIN");
    if (propria)
        c.StartTransaction();
    else
        sql.Savepoint(marco);
    try {
        Trabalho();
    } catch (...) {
        // A failure while undoing is swallowed so that the caller receives the error that caused
        // it, through the rethrow below.
        try {
            if (propria) {
                if (c.InTransaction())
                    c.Rollback();
            } else if (sql.InTransaction()) {
                // Undoes only the work done since the savepoint; what the caller did earlier in
                // its transaction stays.
                sql.RollbackToSavepoint(marco);
            }
        } catch (const std::exception&) {
        }
        throw;
    }
    // Inside a caller's transaction the savepoint is merely released, so the work becomes
    // permanent only when the caller commits.
    if (propria)
        c.Commit();
    else
        sql.ReleaseSavepoint(marco);
}

} // namespace

// Collects all lines in a list first and hands them to AcrescentaAoLog at the very end. The
// entry's field names vary between datasets, hence the FindField tests with a fallback.
void MontaLogLancamentoFinanceiro(TDataSet& Lancamento, TDataSet& PlanoContas, int Pagar, TDataSet* OutrosCustos,
                                  int ModuloOrigem, const QString& Observacao)
{
    if (!EmEdicao(Lancamento))
        return;
    const TDataSet& l = Lancamento;
    QStringList b;
    b << LinhaUsuario();
    b << QStringLiteral("Dt. Lançamento: ") + Data(l, "dt_abertura");
    b << QStringLiteral("Módulo de Origem: ") + NomeFormularioToStr(ModuloOrigem);
    if (Pagar != 0) {
        // For a payable, a cod_cliente column, when the dataset has one, supplies the supplier's
        // code; cod_fornecedor is read only without it.
        const TField* codigo = l.FindField(QStringLiteral("cod_cliente"));
        b << QStringLiteral("Fornecedor: ") + (codigo ? codigo->AsString() : Texto(l, "cod_fornecedor")) + u' ' +
                 Texto(l, "fornecedor");
    } else {
        b << QStringLiteral("Cliente: ") + Texto(l, "cod_cliente") + u' ' + Texto(l, "cliente");
        b << QStringLiteral("Portador: ") + Texto(l, "cod_portador") + u' ' + Texto(l, "portador");
    }
    b << QStringLiteral("Dt. Vencimento: ") + Data(l, "dt_vencimento");
    const TField* pagamento = l.FindField(QStringLiteral("dt_pagamento"));
    QString dataPagamento;
    if (pagamento) {
        dataPagamento = FormatDateTime(QStringLiteral("dd/mm/yyyy"), pagamento->AsDateTime());
        // 30/12/1899 is day zero of TDateTime, what a date value of 0 formats to, so it is shown
        // as no payment date.
        if (dataPagamento == QLatin1String("30/12/1899"))
            dataPagamento.clear();
    }
    b << QStringLiteral("Dt. Pagamento: ") + dataPagamento;
    // Without a dt_pagamento column the "pago" column is not read at all, so such a dataset may
    // lack both.
    b << QStringLiteral("Pago: ") + (pagamento ? Flag(l, "pago") : QStringLiteral("NÃO"));
    b << QStringLiteral("Previsão: ") + Flag(l, "previsao");
    b << QStringLiteral("Histórico: ") + Texto(l, "historico");
    b << QStringLiteral("Tipo Documento: ") + Texto(l, "tp_doc");
    b << QStringLiteral("Documento: ") + Texto(l, "documento");
    b << QStringLiteral("Valor da Parcela: ") + Valor(l, "valor");
    b << QStringLiteral("Parcelas: ") + Texto(l, "parcela") + QStringLiteral(" de ") + Texto(l, "n_parcelas");
    // Two spellings of the column are accepted; when neither exists, the second read raises the
    // error.
    b << QStringLiteral("Dias Carência: ") +
             (l.FindField(QStringLiteral("carencia")) ? Texto(l, "carencia") : Texto(l, "DIAS_CARENCIA"));
    b << QStringLiteral("Multa (%): ") + Valor(l, "multa");
    b << QStringLiteral("Juros dia (%): ") + Valor(l, "juros_dia");
    b << QStringLiteral("Juros dia ($): ") + Valor(l, "vl_juros_reais");
    b << QStringLiteral("Obs. Lançamento : ") + Texto(l, "obs");
    if (!Observacao.isEmpty())
        b << QStringLiteral("Obs. : ") + Observacao;
    b << QStringLiteral("Detalhamento:");
    ParaCadaLinha(PlanoContas, [&] {
        b << QStringLiteral("Plano: ") + Texto(PlanoContas, "numero_plano_contas") + u'\t' + QStringLiteral("Valor:\t") +
                 Valor(PlanoContas, "valor");
    });
    // The pointer comparison keeps the same rows from being listed twice when the caller passes
    // one dataset for both arguments.
    if (OutrosCustos && OutrosCustos != &PlanoContas && !OutrosCustos->IsEmpty()) {
        b << QStringLiteral("Vínculo Outros Custos: ");
        ParaCadaLinha(*OutrosCustos, [&] {
            b << QStringLiteral("Ordem de Serviço: ") + Texto(*OutrosCustos, "cod_os_completo") + QStringLiteral(" - ") +
                     Texto(*OutrosCustos, "descricao") + u'\t' + QStringLiteral("Valor:\t") +
                     Valor(*OutrosCustos, "valor");
        });
    }
    AcrescentaAoLog(Lancamento, b);
}

void EnviaLancamentoFinanceiroParaExclusao(TTB& Lancamento, bool Pagar, int ModuloOrigem, const QString& Observacao)
{
    TQORConnection* c = Lancamento.Connection();
    if (!c)
        throw EDatabaseError(QStringLiteral("Lançamento sem conexão: ") + Lancamento.TableName());
    const TTabelasExclusao n = TabelasExclusao(Pagar);
    // One collector serves both tables, so the message reported is the first refusal in either of
    // them.
    const TRecusa recusa;
    auto exclusao = TabelaExclusao(c, n.Lancamento, recusa);
    exclusao->SetIndexFieldNames(QStringLiteral("cod_empresa;codigo"));
    auto linhas = TabelaExclusao(c, n.Linhas, recusa);
    exclusao->Open();
    linhas->Open();

    TudoOuNada(*c, [&] {
        exclusao->Append();
        // The copy comes before the exclusion stamps below, so a same-named value from the live
        // entry cannot overwrite them.
        CopiaCampos(Lancamento, *exclusao, true);
        exclusao->FieldByName(QStringLiteral("USUARIO_EXCLUSAO"))->SetAsString(XUsuario);
        exclusao->FieldByName(QStringLiteral("DT_EXCLUSAO"))->SetAsDateTime(Date());
        exclusao->FieldByName(QStringLiteral("HORA_EXCLUSAO"))->SetAsDateTime(Time());
        exclusao->FieldByName(QStringLiteral("MODULO_EXCLUSAO"))->SetAsString(NomeFormularioToStr(ModuloOrigem));
        // Applied before the rows read its number: a renumbering on apply changes it.
        GravaAplicado(*exclusao, recusa);

        TZEQQuery vivas;
        vivas.SetConnection(c);
        // The live rows are matched by company, partner and the entry's aut_ value, not by its
        // codigo. Each value is quoted by TSqlDialect before it enters the text.
        vivas.SetCommandText(QStringLiteral("select * from ") + n.LinhasVivas + QStringLiteral(" where (cod_empresa = ") +
                             TSqlDialect::QuotedString(Lancamento.FieldByName(QStringLiteral("cod_empresa"))->AsString()) +
                             QStringLiteral(") and") + QStringLiteral(" (") + n.Parceiro + QStringLiteral(" = ") +
                             TSqlDialect::QuotedString(Lancamento.FieldByName(n.Parceiro)->AsString()) +
                             QStringLiteral(") and") + QStringLiteral(" (") + n.NumeroNasLinhas + QStringLiteral(" = ") +
                             TSqlDialect::QuotedString(Lancamento.FieldByName(QStringLiteral("aut_"))->AsString()) +
                             QStringLiteral(")"));
        vivas.Open();
        for (vivas.First(); !vivas.Eof(); vivas.Next()) {
            linhas->Append();
            // Here the row's own codigo is copied too, unlike the entry's.
            CopiaCampos(vivas, *linhas, false);
            linhas->FieldByName(QStringLiteral("cod_empresa"))
                ->SetValue(exclusao->FieldByName(QStringLiteral("cod_empresa"))->Value());
            // Replaces the copied reference with the new entry's number: if the exclusion record
            // was saved as 57, every row copied here points to 57, whatever the live entry's
            // number was.
            linhas->FieldByName(n.Referencia)->SetValue(exclusao->FieldByName(QStringLiteral("codigo"))->Value());
            GravaAplicado(*linhas, recusa);
        }
        vivas.Close();

        // The earlier post ended the editing state, and MontaLogLancamentoFinanceiro writes
        // nothing outside it. The history comes last because it lists the rows just copied.
        exclusao->Edit();
        // Passing the account rows as OutrosCustos as well leaves the other-costs section out,
        // since both are the same dataset.
        MontaLogLancamentoFinanceiro(*exclusao, *linhas, Pagar ? 1 : 0, linhas.get(), ModuloOrigem, Observacao);
        GravaAplicado(*exclusao, recusa);
    });
}

// The state test looks at Conta, but the text goes to DataSetLog, which may be another dataset;
// its state is not tested here, so the caller must have it ready for writing.
void MontaLogCNAB(TDataSet& Conta, TDataSet& DataSetLog, int ModuloOrigem, const QString& NaoUsado)
{
    (void)NaoUsado;
    if (!EmEdicao(Conta))
        return;
    const TDataSet& c = Conta;
    QStringList b;
    b << LinhaUsuario();
    b << QStringLiteral("Código Conta: ") + Texto(c, "codigo");
    b << QStringLiteral("Boleto Impresso: ") + Flag(c, "boleto_impresso");
    b << QStringLiteral("Gerado Arquivo de Remessa: ") + Flag(c, "envidado_cnab");
    b << QStringLiteral("Baixado com CNAB: ") + Flag(c, "baixado_com_cnab");
    b << QStringLiteral("Data Efetivação de Crédito: ") +
             DateTimeToStr(c.FieldByName(QStringLiteral("CNAB_PAG_DATA_CREDITO"))->AsDateTime());
    b << QStringLiteral("Valor Taxa de Cobrança: ") + Valor(c, "CNAB_PAG_VL_TAXA_COBRANCA");
    // Any nonzero value means yes here, so 2 gives "SIM", whereas Flag would give "NÃO".
    const TField* padrao = c.FieldByName(QStringLiteral("valores_padr_fin"));
    b << QStringLiteral("Utilizados valores padrões de juros, multa, desconto e dias de protesto: ") +
             (!padrao->IsNull() && padrao->AsInteger() != 0 ? QStringLiteral("SIM") : QStringLiteral("NÃO"));
    b << QStringLiteral("Módulo de Origem: ") + NomeFormularioToStr(ModuloOrigem);
    AcrescentaAoLog(DataSetLog, b);
}
