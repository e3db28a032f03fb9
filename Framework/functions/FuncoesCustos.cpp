// Service tracking, cost of purchased items, material descriptions, production steps and
// inspection quota types.
#include "Framework/functions/FuncoesCustos.h"

#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesDatas.h"
#include "Framework/functions/FuncoesNumeros.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Restore.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlTransaction.h"
#include "platform/ui/DialogService.h"

#include <QCoreApplication>

#include <cmath>
#include <initializer_list>
#include <memory>

namespace {

// ---- tracking list ----

struct TCampoRastreio
{
    const char* Nome;
    TFieldType Tipo;
    // Length for text fields, 0 for the numeric and date types.
    int Tamanho;
    // Empty when no display label is set. It is read as UTF-8 because of its accents, while Nome
    // is plain ASCII.
    const char* Rotulo;
};

// The order here is the order in which the list's fields are defined. Most names equal a column or
// alias of the tracking selects, because CopiaDaConsulta looks up the same name on both sides;
// renaming one means renaming the other.
constexpr TCampoRastreio kCamposRastreio[] = {
    {"produzido_para", ftWideString, 100, "Produzido Para"},
    {"qtde_solicitada", ftFloat, 0, "Qtde. Solicitada"},
    {"pedido", ftWideString, 20, "Pedido"},
    {"pedido_item", ftWideString, 20, "Pedido Item"},
    {"prev_entrega", ftDateTime, 0, "Previsão de Entrega do Serviço"},
    {"prev_entrega_orc", ftDateTime, 0, "Previsão de Entrega do Orçamento"},
    {"dt_necessidade", ftDateTime, 0, "Data da Necessidade do Item da Solicitação"},
    {"data_aprovacao_orc", ftDateTime, 0, "Data Aprovação do Orçamento"},
    {"cod_solicitacao", ftInteger, 0, "Cód. Solicitação"},
    {"situacao", ftWideString, 20, "Situação"},
    {"cliente", ftWideString, 100, "Cliente"},
    {"origem", ftWideString, 20, "Origem"},
    {"numero_versao_orc", ftWideString, 10, "Número/Versão do Orçamento"},
    {"numero_serv_solicitante", ftWideString, 10, "Número do Serviço Solicitante"},
    {"responsavel", ftWideString, 100, "Responsável"},
    {"cliente_entrega_orc", ftWideString, 100, "Cliente de Entrega do Orçamento"},
    {"cod_produto", ftInteger, 0, ""},
    {"n_servico", ftWideString, 10, "Nº do serviço"},
    {"cod_ordem_servico", ftWideString, 10, ""},
    {"cod_os_completo", ftWideString, 15, ""},
    {"descricao_ordem_servico", ftWideString, 100, ""},
    {"guid_lm", ftWideString, 50, ""},
    {"guid_solicitacao", ftWideString, 50, ""},
    {"qtde_entregue", ftFloat, 0, "Qtde. Entregue"},
    {"detalhe", ftWideString, 100, ""},
    {"obs", ftWideString, 1998, ""},
    {"qtde_solicitada_comprometida", ftFloat, 0, ""},
    {"cod_orcamento", ftInteger, 0, ""},
    {"n_orcamento", ftWideString, 20, ""},
    {"descricao_item_orcamento", ftWideString, 500, ""},
    {"versao_orcamento", ftWideString, 500, ""},
    {"cod_servico", ftInteger, 0, "Código do serviço"},
    {"titulo_servico", ftWideString, 100, "Título do serviço"},
    {"qtde_solicitada_disponivel", ftFloat, 0, ""},
    {"qtde_prod_total", ftFloat, 0, "Qtde. Produzida"},
    {"obs_para_producao", ftWideString, 100, "Obs Para Produção"},
};

// Rebuilds the caller's list from nothing, so rows and fields of an earlier tracking are lost. The
// old fields and definitions are removed first, otherwise the new definitions would be added to
// them.
void DefineLista(TClientDataSet& l)
{
    l.Close();
    l.DestroyFields();
    l.FieldDefs().Clear();
    for (const TCampoRastreio& c : kCamposRastreio)
        l.FieldDefs().Add(QString::fromLatin1(c.Nome), c.Tipo, c.Tamanho);
    l.CreateDataSet();
    // Labels are set only after CreateDataSet, because the earlier fields were destroyed and
    // FieldByName needs the new ones.
    for (const TCampoRastreio& c : kCamposRastreio)
        if (*c.Rotulo)
            l.FieldByName(QString::fromLatin1(c.Nome))->SetDisplayLabel(QString::fromUtf8(c.Rotulo));
    l.EmptyDataSet();
}

// The start shared by the three tracking selects. It ends in a comma, so at least one more column
// has to follow.
const char* const kColunasSolicitacao =
    "select tos_solicitacao_necessidade.cod_os, tos_solicitacao_necessidade.cod_solicitacao, "
    "tos_solicitacao_necessidade.guid_solicitacao, ";

// Budget lines (P88) and service lines (M14) differ in how the budget is reached and in a
// few columns.
QString SqlOrcamentoOuServico(bool Orcamento)
{
    QString s = QString::fromLatin1(kColunasSolicitacao) +
                QStringLiteral("tsol_max.cod_produto, coalesce(tsol_max_os.qtde,0) as qtde_solicitada, "
                               "tsol_max_os.qtde_entregue, tsol_max_os.guid_lm, tsol_max.situacao, tsol_max.dt_necessidade, "
                               "torcamento.codigo as cod_orcamento, torcamento.n_orcamento, torcamento.versao as versao_orcamento, "
                               "torcamento_itens.descricao as descricao_item_orcamento, ");
    // These columns are read by LinhaRastreio only for budget rows; the service select has no such
    // columns, so asking for them there would fail.
    if (Orcamento)
        s += QStringLiteral("torcamento_itens.obs_para_producao, torcamento.responsavel, "
                            "torcamento.dt_previsao_entrega as prev_entrega_orc, torcamento.dt_aprovacao as data_aprovacao_orc, "
                            "torcamento.cliente_entrega as cliente_entrega_orc, ");
    s += QStringLiteral("torcamento_itens.n_pedido, torcamento_itens.n_pedido_item, "
                        "tcliente.codigo as cod_cliente, tcliente.nome as nome_cliente, "
                        "tos.codigo as cod_servico, tos.n_os as n_servico, tos.titulo as titulo_servico, ");
    if (!Orcamento)
        s += QStringLiteral("tos.dt_prevista as prev_entrega, ");
    s += QStringLiteral("tos_aux.codigo as cod_ordem_servico, tos_aux.cod_os_completo, "
                        "tos_aux.subtitulo as descricao_ordem_servico, tos.qtde_prod_total "
                        "from tos_solicitacao_necessidade "
                        "inner join tsol_max_os on (tos_solicitacao_necessidade.guid_solicitacao = tsol_max_os.guid_pai) "
                        "inner join tsol_max on (tsol_max_os.guid_pai = tsol_max.guid_linha) ");
    // For a budget line tsol_max_os.cod_os is matched to the budget's code, and its item is then
    // found by guid_lm. For a service line the item is found first and leads to the budget through
    // cod_orcamento. In both branches a table must be joined before a later condition refers to
    // it. The left joins keep the request even when no budget, item or customer is found.
    if (Orcamento)
        s += QStringLiteral("left join torcamento on (torcamento.cod_empresa = tsol_max_os.cod_empresa "
                            "and torcamento.codigo = tsol_max_os.cod_os) "
                            "left join tcliente on (tcliente.cod_empresa = torcamento.cod_empresa "
                            "and tcliente.codigo = torcamento.cod_cliente) "
                            "left join torcamento_itens on (torcamento_itens.cod_empresa = tsol_max_os.cod_empresa "
                            "and torcamento_itens.guid_linha = tsol_max_os.guid_lm) ");
    else
        s += QStringLiteral("left join torcamento_itens on (torcamento_itens.cod_empresa = tsol_max_os.cod_empresa "
                            "and torcamento_itens.guid_linha = tsol_max_os.guid_lm) "
                            "left join torcamento on (torcamento.cod_empresa = torcamento_itens.cod_empresa "
                            "and torcamento.codigo = torcamento_itens.cod_orcamento) "
                            "left join tcliente on (tcliente.cod_empresa = torcamento.cod_empresa "
                            "and tcliente.codigo = torcamento.cod_cliente) ");
    s += QStringLiteral("left join tos on (tos.cod_empresa = tsol_max_os.cod_empresa and tos.codigo = tsol_max_os.cod_os) "
                        "left join tos_aux on (tos_aux.cod_empresa = tsol_max_os.cod_empresa "
                        "and tos_aux.cod_os = tsol_max_os.cod_os and tos_aux.codigo = tsol_max_os.cod_os_aux)");
    return s;
}

// Quantities are net of the committed part, which other origins account for through tsol_max_os:
// with qtde 10 and qtde_comprometida 4, qtde_solicitada is 6. The inner join on tos drops requests
// whose service does not exist in the same company.
QString SqlEstoque()
{
    return QString::fromLatin1(kColunasSolicitacao) +
           QStringLiteral("tsol_max.detalhe, tsol_max.situacao, tsol_max.obs, "
                          "(tsol_max.qtde - coalesce(tsol_max.qtde_comprometida,0)) as qtde_solicitada, "
                          "tsol_max.dt_necessidade, "
                          "coalesce(tsol_max.qtde_comprometida,0) as qtde_solicitada_comprometida, "
                          "(coalesce(tsol_max.qtde_entregue,0) - coalesce(tsol_max.qtde_entregue_compromet,0)) as qtde_entregue, "
                          "tos.dt_prevista as prev_entrega, "
                          "(coalesce(tsol_max.qtde,0) - coalesce(tsol_max.qtde_comprometida,0)) as qtde_solicitada_disponivel, "
                          "tos.qtde_prod_total "
                          "from tos_solicitacao_necessidade "
                          "inner join tsol_max on (tos_solicitacao_necessidade.guid_solicitacao = tsol_max.guid_linha) "
                          "inner join tos on (tos.cod_empresa = tos_solicitacao_necessidade.cod_empresa "
                          "and tos_solicitacao_necessidade.cod_os = tos.codigo)");
}

// Returns a complete where clause in either case, because PassoRastreio goes on with " and (...)".
QString FiltroRastreio(int Empresa, int OS)
{
    if (OS != 0)
        return QStringLiteral(" where tos_solicitacao_necessidade.cod_empresa = %1 and tos_solicitacao_necessidade.cod_os = %2")
            .arg(Empresa)
            .arg(OS);
    // Comparing with null is not true in standard SQL, so without a service code the query is
    // still valid and gives no rows; the list stays empty and the tracking still succeeds.
    return QStringLiteral(" where tos_solicitacao_necessidade.cod_empresa = null") +
           QStringLiteral(" and tos_solicitacao_necessidade.cod_os = null");
}

enum TOrigemRastreio { orOrcamento, orServico, orEstoque };

// Each name in Campos must exist in both the list and the query. A null leaves the new row's field
// untouched instead of overwriting it.
void CopiaDaConsulta(TDataSet& Lista, const TDataSet& Consulta, std::initializer_list<const char*> Campos)
{
    for (const char* c : Campos) {
        const QString nome = QString::fromLatin1(c);
        const TField* o = Consulta.FieldByName(nome);
        TField* d = Lista.FieldByName(nome);
        // The destination's type decides. A date value of 0 is treated as no date and is not
        // copied, so the list does not show the calendar's base date.
        if (IsDateTimeFieldType(d->DataType())) {
            if (!o->IsNull() && o->AsDateTime() != 0)
                d->SetAsDateTime(o->AsDateTime());
        } else if (!o->IsNull()) {
            d->SetValue(o->Value());
        }
    }
}

// Gives "123/2" for budget 123 in version 2 and just "123" when the version is empty.
QString NumeroVersao(const TDataSet& q)
{
    const QString versao = q.FieldByName(QStringLiteral("versao_orcamento"))->AsString();
    return q.FieldByName(QStringLiteral("n_orcamento"))->AsString() + (versao.isEmpty() ? QString() : QStringLiteral("/")) +
           versao;
}

// Appends and posts one row. The query must be the one built for the same Origem, since each case
// reads columns that the other selects may lack. If something fails before Post, the row stays in
// insert state until FalhaRastreio cancels it.
void LinhaRastreio(TDataSet& l, const TDataSet& q, TOrigemRastreio Origem)
{
    l.Append();
    auto texto = [&](const char* campo, const QString& v) { l.FieldByName(QString::fromLatin1(campo))->SetAsString(v); };
    auto daConsulta = [&](const char* campo) { return q.FieldByName(QString::fromLatin1(campo))->AsString(); };
    // These columns are present in all three selects; the ones that depend on the origin are
    // copied in the cases below.
    CopiaDaConsulta(l, q, {"qtde_solicitada", "cod_solicitacao", "situacao", "dt_necessidade", "guid_solicitacao",
                           "qtde_entregue", "qtde_prod_total"});
    switch (Origem) {
    case orOrcamento:
        texto("origem", QStringLiteral("Orçamento"));
        // For budget 123, version 2, the text reads "Orçamento: 123/2-" followed by the customer's
        // name.
        texto("produzido_para", QStringLiteral("Orçamento: ") + NumeroVersao(q) + u'-' + daConsulta("nome_cliente"));
        texto("numero_versao_orc", NumeroVersao(q));
        texto("cliente", daConsulta("nome_cliente"));
        // The order columns have other names in the list than in the query, so CopiaDaConsulta,
        // which uses one name for both, cannot copy them.
        texto("pedido", daConsulta("N_PEDIDO"));
        texto("pedido_item", daConsulta("N_PEDIDO_ITEM"));
        CopiaDaConsulta(l, q, {"prev_entrega_orc", "data_aprovacao_orc", "cod_orcamento", "n_orcamento",
                               "versao_orcamento", "descricao_item_orcamento", "responsavel", "cliente_entrega_orc",
                               "obs_para_producao", "cod_servico", "n_servico", "titulo_servico", "cod_produto",
                               "guid_lm"});
        break;
    case orServico:
        texto("origem", QStringLiteral("Serviço"));
        texto("produzido_para",
              QStringLiteral("Serviço: ") + daConsulta("cod_servico") + u' ' + daConsulta("titulo_servico"));
        texto("cliente", daConsulta("nome_cliente"));
        texto("numero_serv_solicitante", daConsulta("n_servico"));
        CopiaDaConsulta(l, q, {"prev_entrega", "cod_ordem_servico", "cod_os_completo", "descricao_ordem_servico",
                               "cod_servico", "n_servico", "titulo_servico", "cod_produto", "guid_lm"});
        break;
    case orEstoque:
        texto("origem", QStringLiteral("Estoque"));
        texto("produzido_para", QStringLiteral("Estoque"));
        CopiaDaConsulta(l, q, {"detalhe", "obs", "qtde_solicitada_comprometida", "qtde_solicitada_disponivel"});
        break;
    }
    l.Post();
}

void FalhaRastreio(TClientDataSet& l, TRetornoPadrao& r, const QString& Mensagem)
{
    // Removes only the row that was being filled in when the error came; rows already posted by
    // this or an earlier step stay in the list.
    if (l.State() == dsInsert)
        l.Cancel();
    r.Result = false;
    r.msg_retorno = QStringLiteral("Erro ao realizar rastreio de serviço. Mensagem: ") + Mensagem;
}

// Runs one origin's select and appends its rows to those of the earlier origins. Errors do not
// leave this function: they become Result false and a message in r, which RastreioServico tests
// before the next step.
void PassoRastreio(TQORConnection* c, TClientDataSet& l, int Empresa, int OS, TOrigemRastreio Origem,
                   TRetornoPadrao& r)
{
    try {
        QString sql;
        switch (Origem) {
        case orOrcamento:
            sql = SqlOrcamentoOuServico(true) + FiltroRastreio(Empresa, OS) +
                  QStringLiteral(" and (tsol_max_os.modulo_origem = 'P88') order by tos_solicitacao_necessidade.cod_solicitacao ");
            break;
        case orServico:
            sql = SqlOrcamentoOuServico(false) + FiltroRastreio(Empresa, OS) +
                  QStringLiteral(" and (tsol_max_os.modulo_origem = 'M14') order by tos_solicitacao_necessidade.cod_solicitacao");
            break;
        case orEstoque:
            sql = SqlEstoque() + FiltroRastreio(Empresa, OS) +
                  QStringLiteral(" and ((coalesce(tsol_max.qtde, 0) - coalesce(tsol_max.qtde_comprometida, 0)) > 0)") +
                  QStringLiteral(" order by tos_solicitacao_necessidade.cod_solicitacao");
            break;
        }
        TZEQQuery q;
        q.SetConnection(c);
        q.SetCommandText(sql);
        q.Open();
        l.DisableControls();
        // The guard turns the controls back on when the try block is left, also when a row fails,
        // so a visible grid is not left frozen. It nests with no other call, because
        // RastreioServico's own guard has ended by then.
        TRestore liga([&] { l.EnableControls(); });
        for (q.First(); !q.Eof(); q.Next())
            LinhaRastreio(l, q, Origem);
        // Leaves the list on its first row instead of on the last one appended.
        l.First();
        r.Result = true;
    } catch (const Exception& e) {
        FalhaRastreio(l, r, e.Message());
    } catch (const std::exception& e) {
        FalhaRastreio(l, r, QString::fromUtf8(e.what()));
    }
}

// ---- cost ----

QString Alinhado(double Valor)
{
    // Pads to 15 characters so the amounts line up in the cost statement; a longer text is kept
    // whole, not cut.
    return TextoMoeda(Valor).rightJustified(15, u' ');
}

} // namespace

TRetornoPadrao RastreioServico(TQORConnection* pConnection, int pCodEmpresa, int pCodOS,
                               TClientDataSet* pClientServicoRastreio)
{
    TRetornoPadrao r;
    // A missing list is reported in the result rather than thrown, before the pointer is
    // dereferenced below.
    if (!pClientServicoRastreio) {
        r.Result = false;
        r.msg_retorno = QStringLiteral("O clientdataset não está criado");
        return r;
    }
    TClientDataSet& l = *pClientServicoRastreio;
    try {
        // The controls are off while the fields are destroyed and created again, so that bound
        // controls do not follow the half-built list.
        l.DisableControls();
        TRestore liga([&] { l.EnableControls(); });
        DefineLista(l);
        r.Result = true;
    } catch (const Exception& e) {
        r.Result = false;
        r.msg_retorno = QStringLiteral("Erro ao realizar rastreio de serviço. Mensagem: ") + e.Message();
        return r;
    }
    // The order fixes the order of the rows: budget, service, then stock. After a failed step the
    // remaining ones are skipped and its error message is kept, while rows from the earlier steps
    // stay in the list.
    for (TOrigemRastreio o : {orOrcamento, orServico, orEstoque})
        if (r.Result)
            PassoRastreio(pConnection, l, pCodEmpresa, pCodOS, o, r);
    return r;
}

// Formats the absolute value and puts the sign before the currency symbol.
QString TextoMoeda(double Valor)
{
    const QString t = FormatFloat(QStringLiteral("#,##0.00"), std::fabs(Valor));
    // The sign depends on the rounded text: -0.001 formats like zero and gets no minus, while
    // -0.01 keeps it.
    const bool negativo = Valor < 0 && t != FormatFloat(QStringLiteral("#,##0.00"), 0.0);
    return (negativo ? QStringLiteral("-") : QString()) + FormatSettings().CurrencyString + u' ' + t;
}

// Result_double is the cost and Result_string the statement that explains it, line by line in the
// order of calculation. With REGIME_FEDERAL 2, price 100, ICMS 18, PIS 1.65, COFINS 7.60,
// acquisition 10 and no discount or IPI, the cost is 100 - 18 - 1.65 - 7.60 = 72.75, the
// acquisition part is 10 less 18% = 8.20, and the result is 80.95.
TRetornoPadrao ValorCusto(TDataSet* NaoUsado1, TDataSet& Configuracao, double PrecoComICMS, double ValorICMS,
                          double ValorIPI, double CustosAquisicao, int NaoUsado2, const QString& NaoUsado3,
                          const QString& NaoUsado4, double ValorPIS, double ValorCOFINS, double ValorDesconto)
{
    (void)NaoUsado1;
    (void)NaoUsado2;
    (void)NaoUsado3;
    (void)NaoUsado4;
    TRetornoPadrao r;
    // A zero price would be the divisor of the ICMS rate below. The cost is then 0, whatever the
    // other amounts are, and no statement is written.
    if (PrecoComICMS == 0) {
        r.Result_double = 0;
        return r;
    }
    const int regime = Configuracao.FieldByName(QStringLiteral("REGIME_FEDERAL"))->AsInteger();
    const int contribuinteIPI = Configuracao.FieldByName(QStringLiteral("CONTRIBUINTE_IPI"))->AsInteger();
    // The rate is worked out from the amounts, not read from a table: 18 on a price of 100 gives
    // 18.
    const double aliquotaICMS = ValorICMS / PrecoComICMS * 100;
    double custo = PrecoComICMS;
    double aquisicao = CustosAquisicao;
    QStringList l;
    l << QStringLiteral("= ") + Alinhado(PrecoComICMS) + QStringLiteral(" Valor com ICMS");
    if (regime > 0) {
        l << QStringLiteral("Empresa em Regime Normal");
        custo -= ValorICMS;
        l << QStringLiteral("- ") + Alinhado(ValorICMS) + QStringLiteral(" Valor do ICMS");
        // The acquisition costs lose the same share of ICMS as the price. CustosAquisicao itself
        // is kept unchanged because the statement shows the amount before the reduction too.
        aquisicao -= aquisicao * aliquotaICMS / 100;
        // PIS and COFINS come off only when REGIME_FEDERAL is above 1; with 1 only ICMS is taken
        // off, and with 0 none of the three.
        if (regime > 1) {
            if (ValorPIS > 0) {
                custo -= ValorPIS;
                l << QStringLiteral("- ") + Alinhado(ValorPIS) + QStringLiteral(" Valor do PIS");
            }
            if (ValorCOFINS > 0) {
                custo -= ValorCOFINS;
                l << QStringLiteral("- ") + Alinhado(ValorCOFINS) + QStringLiteral(" Valor do COFINS");
            }
        }
    }
    if (ValorDesconto > 0) {
        custo -= ValorDesconto;
        l << QStringLiteral("- ") + Alinhado(ValorDesconto) + QStringLiteral(" Valor do Desconto");
    }
    if (contribuinteIPI == 1 || regime == 0) {
        l << QStringLiteral("Empresa contribuinte de IPI (somar Valor do IPI no Valor de custo)");
        custo += ValorIPI;
        l << QStringLiteral("+ ") + Alinhado(ValorIPI) + QStringLiteral(" Valor do IPI");
    }
    // The acquisition part enters the sum whatever its sign, but it gets a line in the statement
    // only when it is above zero.
    r.Result_double = custo + aquisicao;
    if (aquisicao > 0)
        l << QStringLiteral("+ ") + Alinhado(aquisicao) + QStringLiteral("  = ") + TextoMoeda(CustosAquisicao) +
                 QStringLiteral("  Valor de custo de aquisição (frete, seguro e outras depesas rateados ( (valor "
                                "unitario valor*qtde solicitada) / valor dos itens da forma de pagamento) - ") +
                 FormatFloat(QStringLiteral("#,##0.0000"), aliquotaICMS) + QStringLiteral("% de aliquota de ICMS.");
    l << QStringLiteral("= ") + Alinhado(r.Result_double) + QStringLiteral(" Valor de custo");
    // Lines are separated by a bare carriage return, so code that splits the statement must split
    // on that and not on a line feed.
    r.Result_string = l.join(u'\r');
    return r;
}

// The database itself puts the text together, in one select. Errors are shown to the user in a
// dialog and give an empty string; a type or format that is not found also gives an empty string,
// but without a message. A caller cannot tell the two apart from the result.
QString DescricaoMedidasME(int CodEmpresa, int CodTipo, int CodFormato, double Medida1, double Medida2,
                           double Medida3, double Medida4, TQORConnection* Conexao)
{
    try {
        if (!Conexao)
            throw Exception(QStringLiteral("Conexão não informada"));
        // Firebird: the query runs on an attachment of its own, outside the caller's transaction.
        std::unique_ptr<TQORConnection> propria;
        // c is the connection actually used: the caller's own, or the private one below. The
        // private one is declared before the query, so it is destroyed after it, on an exception
        // as well.
        TQORConnection* c = Conexao;
        if (Conexao->TipoBanco() == tbInterbase) {
            propria = std::make_unique<TQORConnection>();
            // The new connection takes over the caller's driver, parameters, connection factory
            // and dictionary folder. All of this has to be set before Open.
            propria->SetDriverName(Conexao->DriverName());
            propria->Params() = Conexao->Params();
            propria->SetFabricaConexao(Conexao->FabricaConexao());
            propria->SetProp_CarregarTabelasSistema(false);
            propria->SetPastaCacheDicionario(Conexao->PastaCacheDicionario());
            propria->Open();
            if (!propria->Connected())
                throw Exception(QStringLiteral("Não foi possível abrir a conexão"));
            c = propria.get();
        }
        // The operator comes from the dialect because databases differ, for example "||" in
        // Firebird and "+" in SQL Server.
        const QString cc = QLatin1Char(' ') + c->SqlConnection().Dialect().ConcatOperator() + QLatin1Char(' ');
        const double medidas[] = {Medida1, Medida2, Medida3, Medida4};
        QString expr = QStringLiteral("ttipo_me.descricao") + cc + QStringLiteral("' '") + cc +
                       QStringLiteral("tformato_me.descricao") + cc + QStringLiteral("' -   '");
        // Adds one measure per round, with its value and the format's label. Labels "mm" for the
        // first two and none for the others, with 10 and 20, give type and format followed by " -
        // 10 mm   x   20 mm". A null or empty label must yield '' explicitly, since in standard
        // SQL joining a null would make the whole description null.
        for (int i = 1; i <= 4; ++i) {
            const QString rotulo = QStringLiteral("tformato_me.descricao_d%1").arg(i);
            expr += cc + QStringLiteral("(case when (") + rotulo + QStringLiteral(" is null) or (") + rotulo +
                    QStringLiteral(" = '') then '' else ") + (i > 1 ? QStringLiteral("'   x   '") + cc : QString()) +
                    TSqlDialect::QuotedString(FloatToStr(medidas[i - 1])) + cc + QStringLiteral("' '") + cc + rotulo +
                    QStringLiteral(" end)");
        }
        const QString empresa = TSqlDialect::QuotedString(QString::number(CodEmpresa));
        TZEQQuery q;
        q.SetConnection(c);
        // The two tables have no join between them; each is narrowed to one company and one code,
        // and only the first row of the result is read.
        q.SetCommandText(QStringLiteral("select ") + expr + QStringLiteral(" as descricao_completa_me from ttipo_me, tformato_me") +
                         QStringLiteral(" where (ttipo_me.cod_empresa = ") + empresa +
                         QStringLiteral(") and (tformato_me.cod_empresa = ") + empresa +
                         QStringLiteral(") and (ttipo_me.codigo = %1) and (tformato_me.codigo = %2)").arg(CodTipo).arg(CodFormato));
        q.Open();
        const QString r = q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("descricao_completa_me"))->AsString();
        q.Close();
        return r;
    } catch (const Exception& e) {
        DialogService().ShowSystemMessage(ApplicationTitle(), e.Message());
        return QString();
    }
}

// Fills in the calculated fields of the current step, which must already be in edit or insert
// state, since nothing here starts or posts the change. A new step also gets its sequence number
// and, unless ManterCodigo, its code.
void CalcularProPro(TDataSet& Etapas, TTB& TabelaEtapas, double Quantidade, bool ManterCodigo,
                    const QString& PrefixoCodigo, const QString& NumeroCodigo)
{
    const double horas = Etapas.FieldByName(QStringLiteral("hr_estimadas"))->AsFloat();
    // With the total locked, the estimated hours are taken as they stand; otherwise they are
    // divided by the quantity. 6 hours for 4 units give 1.5 per unit, or 6 when locked.
    const bool travado = Etapas.FieldByName(QStringLiteral("travar_hr_total"))->AsInteger() != 0;
    // Thrown explicitly because a floating-point division by zero in C++ normally gives infinity
    // or NaN instead of an exception, and that value would be written to the fields. A locked
    // total does not divide, so a zero quantity is accepted there.
    if (!travado && Quantidade == 0)
        throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    const double porUnidade = travado ? horas : horas / Quantidade;
    Etapas.FieldByName(QStringLiteral("hr_estimadas_UNI"))->SetAsFloat(porUnidade);
    Etapas.FieldByName(QStringLiteral("estimativa_time_uni"))->SetAsString(ConverteFloatTime(porUnidade));
    // Has to come before the total below, which reads the setup time from this field and would
    // otherwise use the old value.
    Etapas.FieldByName(QStringLiteral("Tempo_setup"))
        ->SetValue(Etapas.FieldByName(QStringLiteral("tempo_setup_time"))->Value());

    TField* codigo = Etapas.FieldByName(QStringLiteral("Codigo"));
    // Only a step being inserted is numbered, so editing never renumbers. If it already has a code
    // and ManterCodigo is off, both Seq and the code are left alone.
    if (Etapas.State() == dsInsert && (codigo->AsString().isEmpty() || ManterCodigo)) {
        // Starts after the count of existing steps and goes up in tens until the number is free.
        // Steps 10, 20 and 40 give 10 * 3 + 10 = 40, which is taken, so the result is 50. The gaps
        // leave room to insert steps by hand.
        int n = 10 * TabelaEtapas.Contar() + 10;
        while (TabelaEtapas.PosicionaTB(QStringLiteral("Seq = %1").arg(n)))
            n += 10;
        // A sequence number already filled in is kept, even though n was searched for.
        if (TField* seq = Etapas.FieldByName(QStringLiteral("Seq")); seq->IsNull())
            seq->SetAsInteger(n);
        if (!ManterCodigo) {
            // The number is padded to three digits: prefix "A", number "7" and n 40 give "A00740".
            const QString base = PrefixoCodigo + NumeroCodigo.rightJustified(3, u'0');
            // The search goes on from the same n, so if the code is taken, its ending can be
            // higher than the Seq already assigned above.
            while (TabelaEtapas.PosicionaTB(QStringLiteral("codigo = ") + TSqlDialect::QuotedString(base + QString::number(n))))
                n += 10;
            codigo->SetAsString(base + QString::number(n));
        }
    }

    const TField* setup = Etapas.FieldByName(QStringLiteral("tempo_setup"));
    // The total starts from the estimated hours as entered, not from the hours per unit, and the
    // setup time is added once, whatever the quantity. Without a setup time the total equals the
    // estimated hours.
    double total = horas;
    if (!setup->IsNull() && setup->AsFloat() != 0) {
        // A time field's own text carries its date as well: read back the hours only.
        const QString texto = IsDateTimeFieldType(setup->DataType())
                                  ? FormatDateTime(QStringLiteral("hh:nn:ss"), setup->AsDateTime())
                                  : setup->AsString();
        total += ConverteHoraFloat(texto);
    }
    Etapas.FieldByName(QStringLiteral("total_hrs"))->SetAsFloat(total);
    Etapas.FieldByName(QStringLiteral("TOTAL_HRS_TIME"))->SetAsString(ConverteFloatTime(total));
}

// Makes sure the company has quota types 0 and 1, inserting only the missing ones, so calling it
// again changes nothing. Errors reach the caller as exceptions, including the one for a null
// connection.
void VerificaTipoDeCotaInspecao(TQORConnection* Conexao, int CodEmpresa)
{
    if (!Conexao)
        throw Exception(QStringLiteral("Conexão não informada"));
    const struct { int Codigo; const char* Nome; } tipos[] = {{0, "NORMAL"}, {1, "REINSPEÇÃO"}};
    for (const auto& t : tipos) {
        TZEQQuery q;
        q.SetConnection(Conexao);
        q.SetCommandText(QStringLiteral("SELECT COUNT(CODIGO) AS NUMCOTA FROM TTIPO_COTA WHERE TTIPO_COTA.COD_EMPRESA = %1 "
                                        "AND TTIPO_COTA.CODIGO = %2")
                             .arg(CodEmpresa)
                             .arg(t.Codigo));
        q.Open();
        // COUNT returns one row even when nothing matches, so the field can be read without
        // testing for an empty result.
        const int total = q.FieldByName(QStringLiteral("NUMCOTA"))->AsInteger();
        q.Close();
        // Only the code is compared: an existing type keeps its name even if it differs from the
        // one listed here.
        if (total != 0)
            continue;
        q.SetCommandText(QStringLiteral("INSERT INTO TTIPO_COTA (COD_EMPRESA, CODIGO, NOME) VALUES (") +
                         TSqlDialect::QuotedString(QString::number(CodEmpresa)) + QStringLiteral(", ") +
                         TSqlDialect::QuotedString(QString::number(t.Codigo)) + QStringLiteral(", ") +
                         TSqlDialect::QuotedString(QString::fromUtf8(t.Nome)) + QStringLiteral(")"));
        // Each insert has a transaction of its own, apart from the caller's work, so type 0 can
        // remain stored if inserting type 1 fails; a later call then adds only the missing one.
        RunInOwnTransaction(Conexao->SqlConnection(), [&] { q.ExecSQL(); });
    }
}

double PesoEspecifico(const QString& Formato, double Medida1, double Medida2, double Medida3, double Medida4,
                      double Medida5, double Medida6)
{
    (void)Formato;
    (void)Medida1;
    (void)Medida2;
    (void)Medida3;
    (void)Medida4;
    (void)Medida5;
    (void)Medida6;
    return 0;
}

TRetornoPadrao ExecutaCalculadoraMaterial(const QString& Parametro1, const QString& Parametro2)
{
    (void)Parametro1;
    (void)Parametro2;
    return TRetornoPadrao();
}
