// Copying records, file version, precisions, register synchronisation, company selection.
#include "Framework/functions/FuncoesBanco.h"

#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesDatas.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesNumeros.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/dataset/Restore.h"
#include "platform/sql/SqlDialect.h"

#include <QRegularExpression>

#include <memory>
#include <vector>

namespace {

bool Mesmo(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Table and column names reach the statements as written: only plain identifiers.
const QString& Identificador(const QString& Nome)
{
    // Accepts a name with at most one qualifier: "TCLIENTE" and "DONO.TCLIENTE" pass, "1X" and "A
    // B" throw. The result is a reference to the argument, so it must not be kept longer than the
    // argument lives.
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
    if (!ok.match(Nome.trimmed()).hasMatch())
        throw EArgumentException(QStringLiteral("Nome inválido para a instrução: ") + Nome);
    return Nome;
}

QString Aspas(const QString& v)
{
    return TSqlDialect::QuotedString(v);
}

// The query comes back closed, so the caller can still fill in parameters before opening it.
std::unique_ptr<TZEQQuery> Consulta(TQORConnection* Conexao, const QString& Sql)
{
    auto q = std::make_unique<TZEQQuery>();
    q->SetConnection(Conexao);
    q->SetCommandText(Sql);
    return q;
}

bool EhChaveDoDicionario(const TSTabela* t, const QString& Campo)
{
    // Without a dictionary no field counts as a key, and copiaTabela then copies key fields like
    // the others.
    if (t)
        for (const TSatrib& a : t->Campos)
            if (a.Chave && Mesmo(NomeCampoDaColuna(a.Campo), Campo))
                return true;
    return false;
}

// The work table the synchronisation keeps between calls, rebuilt for another table or
// another connection.
struct TSincronizacao
{
    std::unique_ptr<TTB> Tabela;
    QStringList Chaves;
    QString UltimaTabela;
    TQORConnection* Conexao = nullptr;
};

TSincronizacao& Sincronizacao()
{
    // Made at the first call and shared by the whole process, so the work table outlives each
    // synchronisation until LiberaSincronizacao drops it.
    static TSincronizacao s;
    return s;
}

std::unique_ptr<TTB> NovaTabelaTrabalho(TQORConnection* Conexao, const QString& NomeTabela)
{
    auto t = std::make_unique<TTB>();
    t->SetConnection(Conexao);
    t->SetTableName(NomeTabela);
    t->SetProp_AplicaUpdates(false);
    return t;
}

QStringList ChavesDe(TTB* Origem)
{
    QStringList chaves;
    // The order of the index is kept because SincronizaCadastro leaves out the first key.
    // "COD_EMPRESA; CODIGO;" gives COD_EMPRESA and CODIGO, the empty last piece being dropped.
    for (const QString& c : Origem->IndicePrimario().split(u';'))
        if (!c.trimmed().isEmpty())
            chaves << c.trimmed();
    return chaves;
}

std::vector<int> OutrasEmpresas(TQORConnection* Conexao)
{
    // Company 1 is left out as the one the others are copied from. The codes are read into a
    // vector so the query is closed before the copying starts.
    auto q = Consulta(Conexao, QStringLiteral("select codigo from TEMPRESA where codigo > 1 order by codigo"));
    q->Open();
    std::vector<int> r;
    for (; !q->Eof(); q->Next())
        r.push_back(q->Fields(0)->AsInteger());
    q->Close();
    return r;
}

// Positions Trabalho on Condicao (editing the row found, else appending) and copies Origem's
// modifiable fields into it, COD_EMPRESA taking Empresa; then posts and applies.
void CopiaParaEmpresa(TTB* Origem, TTB* Trabalho, int Empresa, const QString& Condicao, const QStringList* Excluidos)
{
    const bool achou = Trabalho->PosicionaTB(Condicao);
    Trabalho->SetAutoIncremento(QString()); // the copy keeps the master's numbers
    Trabalho->SetProp_AutoInc(QString());
    if (achou)
        Trabalho->Edit();
    else
        Trabalho->Append();
    for (int i = 0; i < Origem->FieldCount(); ++i) {
        TField* o = Origem->Fields(i);
        // The field's name is put in upper case before the lookup, so the excluded names must be
        // stored in upper case. A null list excludes nothing.
        if (!o->CanModify() || (Excluidos && Excluidos->contains(o->FieldName().toUpper())))
            continue;
        // A field that refuses its value is passed over and the remaining ones are still copied.
        try {
            TField* d = Trabalho->FindField(o->FieldName());
            if (!d)
                continue;
            if (Mesmo(o->FieldName(), QStringLiteral("COD_EMPRESA")))
                d->SetAsInteger(Empresa);
            else
                d->SetValue(o->Value());
        } catch (const Exception&) {
        }
    }
    // Outside the try on purpose of the flow: an exception here reaches the caller and ends its
    // loop, with the companies already handled keeping their copies.
    Trabalho->Post();
    Trabalho->ApplyUpdates(0);
}

} // namespace

// ---- copying records ----

int copiaTabela(TDataSet* Origem, TTB* Destino, bool NovoRegistro, bool AplicarAtualizacoes, bool CopiarEmpresa,
                bool Gravar)
{
    if (NovoRegistro)
        Destino->Novo();
    else
        Destino->Append();
    const TSTabela* dicionario = Destino->TabelaDicionario();
    for (int i = 0; i < Origem->FieldCount(); ++i) {
        TField* o = Origem->Fields(i);
        try {
            TField* d = Destino->FindField(o->FieldName());
            if (!o->CanModify() || !d)
                continue;
            // Unless CopiarEmpresa is set, the new record keeps the company that Destino itself
            // gave it.
            if (Mesmo(o->FieldName(), QStringLiteral("COD_EMPRESA")) && !CopiarEmpresa)
                continue;
            // Keys are not copied, so the new record does not take over the identity of the one it
            // is copied from.
            if (EhChaveDoDicionario(dicionario, o->FieldName()))
                continue;
            d->SetValue(o->Value());
        } catch (const Exception&) {
        }
    }
    // The required-field check is off only while this copy is posted and applied, since a copied
    // record may still lack values. TRestore puts the former setting back on every way out.
    const bool verifica = Destino->prop_VerificaSeCamposObrigatorios;
    Destino->prop_VerificaSeCamposObrigatorios = false;
    TRestore volta([&] { Destino->prop_VerificaSeCamposObrigatorios = verifica; });
    try {
        // With both flags false the record is left open in Destino for the caller to complete and
        // post.
        if (Gravar)
            Destino->Post();
        if (AplicarAtualizacoes)
            Destino->ApplyUpdates(0);
    } catch (const Exception&) {
    }
    return 0;
}

int copiaClientDataSet(TDataSet* Origem, TDataSet* Destino)
{
    // Unlike copiaTabela, this copies keys and the company as well, and an exception from Post
    // reaches the caller.
    Destino->Append();
    for (int i = 0; i < Origem->FieldCount(); ++i) {
        TField* o = Origem->Fields(i);
        try {
            if (TField* d = Destino->FindField(o->FieldName()); d && o->CanModify())
                d->SetValue(o->Value());
        } catch (const Exception&) {
        }
    }
    Destino->Post();
    return 0;
}

// ---- file version and precisions ----

bool VerificaArquivoAtualizado(TQORConnection* Conexao, const QString& Pasta, const QString& Arquivo)
{
    auto q = Consulta(Conexao, QStringLiteral("select md5 from TARQ_VER where upper(ARQUIVO) = :ARQUIVO"));
    q->ParamByName(QStringLiteral("ARQUIVO")).SetAsString(Arquivo.toUpper());
    q->Open();
    // A file not listed in the table counts as not up to date.
    if (q->IsEmpty())
        return false;
    const QString esperado = q->Fields(0)->AsString();
    q->Close();
    // The two parts are joined as they stand, so Pasta must end with its separator.
    return esperado == md5Arquivo(Pasta + Arquivo);
}

int PrecisaoDecimal(TDataSet* Configuracao, int Tipo)
{
    switch (Tipo) {
    case pdQuantidade:
        return Configuracao->FieldByName(QStringLiteral("precisao_deci_qtde"))->AsInteger();
    case pdPercentual:
        return Configuracao->FieldByName(QStringLiteral("precisao_deci_perc"))->AsInteger();
    case pdValor:
        // Values never get fewer than 4 places: a setting of 2 gives 4, a setting of 6 gives 6. An
        // unknown Tipo gives 2 without reading the configuration.
        return std::max(4, Configuracao->FieldByName(QStringLiteral("precisao_deci_valo"))->AsInteger());
    default:
        return 2;
    }
}

double ArredondaPrecisaoDecimal(TDataSet* Configuracao, int Tipo, double Valor)
{
    return ArredondaCurr(Valor, PrecisaoDecimal(Configuracao, Tipo));
}

// ---- register synchronisation ----

bool ConfiguradoSincronizacao(TQORConnection* Conexao, const QString& Coluna)
{
    // A column name cannot be a query parameter, so it goes into the text after Identificador has
    // checked it. A missing company 1 reads as not configured.
    auto q = Consulta(Conexao, QStringLiteral("select ") + Identificador(Coluna) +
                                   QStringLiteral(" from tempresa where codigo = 1"));
    q->Open();
    return !q->IsEmpty() && q->Fields(0)->AsInteger() == 1;
}

bool ValidaSincronizacao(TTB* Tabela, const QString& Coluna)
{
    // The current record of Tabela is read only once the column is found switched on, so Tabela
    // needs a codigo field only in that case.
    return ConfiguradoSincronizacao(Tabela->Connection(), Coluna) &&
           Tabela->FieldByName(QStringLiteral("codigo"))->AsInteger() == 1;
}

void SincronizaExcluir(TTB* Tabela, const QString& NomeTabela, const QString& CampoChave, const Variant& ValorChave,
                       const QString& Coluna, const QString& CondicaoExtra, int EmpresaExcluida, bool VerificarEmpresa1)
{
    // Raised before the configuration is looked at, so a call without a key fails even where
    // synchronisation is off.
    if (ValorChave.IsNull())
        throw Exception(QStringLiteral("Erro na chamada da função de sincronismo") + NomeTabela);
    if (!ConfiguradoSincronizacao(Tabela->Connection(), Coluna))
        return;
    if (VerificarEmpresa1 && !ValidaSincronizacao(Tabela, Coluna))
        return;
    // For table TCLIENTE, key CODIGO, value 7 and EmpresaExcluida 1 this deletes the rows where
    // CODIGO is '7' and cod_empresa <> 1, so the excluded company keeps its row.
    QString sql = QStringLiteral("delete from ") + Identificador(NomeTabela) + QStringLiteral(" where ") +
                  Identificador(CampoChave) + QStringLiteral(" = ") + Aspas(ValorChave.AsString()) +
                  QStringLiteral(" and cod_empresa <> ") + QString::number(EmpresaExcluida);
    // CondicaoExtra comes without a leading "and", unlike in SincronizaCadastro. One containing
    // "or" needs its own parentheses, or it would loosen the conditions before it.
    if (!CondicaoExtra.isEmpty())
        sql += QStringLiteral(" and ") + CondicaoExtra;
    Tabela->Connection()->ExecuteDirect(sql);
}

void SincronizaExcluirComCodigoString(TTB* Tabela, const QString& NomeTabela, const QString& Coluna,
                                      const QString& Codigo)
{
    if (!ValidaSincronizacao(Tabela, Coluna))
        return;
    // There is no company condition here: rows with this Codigo go whatever their company.
    Tabela->Connection()->ExecuteDirect(QStringLiteral("delete from ") + Identificador(NomeTabela) +
                                        QStringLiteral(" where Codigo = ") + Aspas(Codigo));
}

void MsgErroSincronizacao(TTB* Tabela)
{
    auto q = Consulta(Tabela->Connection(), QStringLiteral("select NOME from TEMPRESA where CODIGO = 1"));
    q->Open();
    const QString nome = q->IsEmpty() ? QString() : q->Fields(0)->AsString();
    q->Close();
    MsgInfo(QStringLiteral("Para inclusão, alteração ou exclusão desse cadastro favor alterar para empresa ") + nome);
}

void SincronizaCadastro(const QString& NomeTabela, const QString& Coluna, const QString& CondicaoExtra, TTB* Origem)
{
    // A record whose cod_empresa is 0 is not copied to the other companies.
    if (Origem->FieldByName(QStringLiteral("cod_empresa"))->AsInteger() == 0 ||
        !ConfiguradoSincronizacao(Origem->Connection(), Coluna))
        return;
    const std::vector<int> empresas = OutrasEmpresas(Origem->Connection());
    TSincronizacao& s = Sincronizacao();
    // The keys are read from Origem only when the work table is rebuilt. Calls in a row for the
    // same table and connection therefore rely on an unchanged primary index.
    if (!s.Tabela || s.UltimaTabela != NomeTabela || s.Conexao != Origem->Connection()) {
        s.Tabela = NovaTabelaTrabalho(Origem->Connection(), Identificador(NomeTabela));
        s.UltimaTabela = NomeTabela;
        s.Conexao = Origem->Connection();
        s.Chaves = ChavesDe(Origem);
        FuncoesHooks().LiberaSincronizacao = &LiberaSincronizacao;
    }
    QString chave;
    // Starts at 1 because the first key is taken to be the company, which the loop below sets
    // itself. With keys COD_EMPRESA;CODIGO and CODIGO 7, company 3 is searched by cod_empresa = 3
    // and CODIGO = '7'. CondicaoExtra is appended directly, so it must bring its own " and ".
    for (qsizetype i = 1; i < s.Chaves.size(); ++i)
        chave += QStringLiteral(" and ") + s.Chaves[i] + QStringLiteral(" = ") +
                 Aspas(Origem->FieldByName(s.Chaves[i])->AsString());
    TTB* t = s.Tabela.get();
    // Closes the table even when a copy throws; the object itself stays for the next call.
    TRestore fecha([t] { t->Close(); });
    for (int c : empresas)
        CopiaParaEmpresa(Origem, t, c, QStringLiteral("cod_empresa = ") + QString::number(c) + chave + CondicaoExtra,
                         XCamposNaoSincronizar.get());
}

void SincronizaCadastroComCodigoString(const QString& NomeTabela, const QString& Codigo, const QString& Coluna,
                                       TTB* Origem, const QString& Valor2, const QString& Campo2,
                                       const QString& Condicao)
{
    if (Origem->FieldByName(QStringLiteral("cod_empresa"))->AsInteger() == 0 ||
        !ConfiguradoSincronizacao(Origem->Connection(), Coluna))
        return;
    const std::vector<int> empresas = OutrasEmpresas(Origem->Connection());
    auto t = NovaTabelaTrabalho(Origem->Connection(), Identificador(NomeTabela));
    // Declared after t, so it is destroyed first and closes the table while it still exists.
    TRestore fecha([&t] { t->Close(); });
    for (int c : empresas) {
        const QString e = QString::number(c);
        QString cond;
        // With Condicao given, Codigo and Campo2 are not used, and Valor2 is a complete condition
        // of its own.
        if (!Condicao.isEmpty()) {
            cond = QStringLiteral("(cod_empresa = ") + e + QStringLiteral(") and ") + Condicao;
            if (!Valor2.isEmpty())
                cond += QStringLiteral(" and ") + Valor2;
        } else if (!Valor2.isEmpty()) {
            // Here Valor2 is the value compared with Campo2 and is not quoted, so text must arrive
            // already quoted, and Campo2 must not be empty.
            cond = QStringLiteral("cod_empresa = ") + e + QStringLiteral(" and ") + Origem->AutoIncremento() +
                   QStringLiteral(" = ") + Aspas(Codigo) + QStringLiteral(" and ") + Campo2 + QStringLiteral(" = ") +
                   Valor2;
        } else {
            // Only this case trims Codigo: " 15 " with the column CODIGO and company 2 gives
            // (cod_empresa = 2) and (CODIGO = '15').
            cond = QStringLiteral("(cod_empresa = ") + e + QStringLiteral(") and (") + Origem->AutoIncremento() +
                   QStringLiteral(" = ") + Aspas(Codigo.trimmed()) + QStringLiteral(")");
        }
        // No list is passed, so the fields named in XCamposNaoSincronizar are copied here, unlike
        // in SincronizaCadastro.
        CopiaParaEmpresa(Origem, t.get(), c, cond, nullptr);
    }
}

void LiberaSincronizacao()
{
    TSincronizacao& s = Sincronizacao();
    // With the table gone, the next SincronizaCadastro builds a new one and reads the keys again.
    s.Tabela.reset();
    s.Chaves.clear();
    s.UltimaTabela.clear();
    s.Conexao = nullptr;
}

// ---- company selection ----

void CarregaEmpresas(TQORConnection* Conexao, TClientDataSet* Lista, TDataSet* EmpresaAtual)
{
    auto q = Consulta(Conexao, QStringLiteral("select codigo, nome from tempresa order by codigo"));
    q->Open();
    const int atual = EmpresaAtual->FieldByName(QStringLiteral("codigo"))->AsInteger();
    // Recreating the data set empties it, so companies and ticks of an earlier load do not remain.
    // Lista must already define codigo, nome and selecao.
    Lista->Close();
    Lista->CreateDataSet();
    for (; !q->Eof(); q->Next()) {
        Lista->Append();
        const int codigo = q->Fields(0)->AsInteger();
        Lista->FieldByName(QStringLiteral("codigo"))->SetAsInteger(codigo);
        Lista->FieldByName(QStringLiteral("nome"))->SetAsString(q->Fields(1)->AsString());
        Lista->FieldByName(QStringLiteral("selecao"))->SetAsInteger(codigo == atual ? 1 : 0);
        Lista->Post();
    }
    q->Close();
    Lista->First();
}

void SelecionaEmpresa(TDataSet* Lista, TDataSet* EmpresaAtual)
{
    TField* selecao = Lista->FieldByName(QStringLiteral("selecao"));
    const bool atual = Lista->FieldByName(QStringLiteral("codigo"))->AsInteger() ==
                       EmpresaAtual->FieldByName(QStringLiteral("codigo"))->AsInteger();
    Lista->Edit();
    // Toggles the tick, except that the current company, once ticked, cannot be unticked.
    if (selecao->AsInteger() != 1)
        selecao->SetAsInteger(1);
    else if (!atual)
        selecao->SetAsInteger(0);
    Lista->Post();
}

QString EmpresasAgrupadas(TDataSet* Lista)
{
    const TBookmark marca = Lista->GetBookmark();
    QStringList codigos;
    Lista->DisableControls();
    // Runs even if the loop throws. The position is put back before the controls are enabled, so
    // they do not show the walk through the list.
    TRestore volta([&] {
        if (Lista->BookmarkValid(marca))
            Lista->GotoBookmark(marca);
        Lista->EnableControls();
    });
    for (Lista->First(); !Lista->Eof(); Lista->Next())
        if (Lista->FieldByName(QStringLiteral("selecao"))->AsInteger() == 1)
            codigos << Lista->FieldByName(QStringLiteral("CODIGO"))->AsString();
    // Companies 1 and 3 ticked give "1,3"; with none ticked the result is empty.
    return codigos.join(u',');
}

// ---- connection and time zone ----

QString TipoBancoString(TQORConnection* Conexao)
{
    auto valor = [Conexao](const QString& nome) {
        for (const QString& p : Conexao->Params())
            if (Mesmo(p.section(u'=', 0, 0), nome))
                return p.section(u'=', 1);
        return QString();
    };
    QString r = Conexao->TipoBancoString() + u' ' + valor(QStringLiteral("User_Name"));
    if (Conexao->TipoBanco() == tbInterbase)
        r += u' ' + valor(QStringLiteral("HostName"));
    return r + u' ' + valor(QStringLiteral("Database"));
}

QString RetornaFusoHorario(TQORConnection* Conexao, const QString& UF, int CodEmpresa)
{
    auto q = Consulta(Conexao, QStringLiteral("select horario_verao from TEMPRESA where codigo = :codigo"));
    q->ParamByName(QStringLiteral("codigo")).SetAsInteger(CodEmpresa);
    q->Open();
    // A company that is not found counts as having no summer time.
    const bool verao = !q->IsEmpty() && q->Fields(0)->AsInteger() == 1;
    q->Close();
    return FusoHorarioUF(UF, verao);
}
