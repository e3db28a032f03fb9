// A financial entry moved into the exclusion tables on Firebird embedded: all of it or nothing.
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesFinanceiro.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/rtl/DateTime.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {

// One column described twice: Sql builds the real table, while Dicionario and Tamanho fill its row
// in SATRIB. The two descriptions must agree, as varchar(60) does with ftString and 60. The brace
// lists below fill the members by position, so their order matters.
struct TColuna
{
    const char* Nome;
    const char* Sql;        // Firebird type
    const char* Dicionario; // dictionary type
    // Stays 0 for types without a length and goes into SATRIB as that 0.
    int Tamanho = 0;
};

// The entry's columns, shared by the live table and its exclusion table.
const std::vector<TColuna> kLancamento = {
    {"COD_EMPRESA", "integer not null", "ftInteger"},
    {"CODIGO", "integer not null", "ftInteger"},
    {"AUTO", "integer", "ftInteger"},
    {"COD_FORNECEDOR", "integer", "ftInteger"},
    {"FORNECEDOR", "varchar(60)", "ftString", 60},
    {"DT_ABERTURA", "date", "ftDate"},
    {"DT_VENCIMENTO", "date", "ftDate"},
    {"DT_PAGAMENTO", "date", "ftDate"},
    {"PAGO", "smallint", "ftSmallint"},
    {"PREVISAO", "smallint", "ftSmallint"},
    {"HISTORICO", "varchar(60)", "ftString", 60},
    {"TP_DOC", "varchar(10)", "ftString", 10},
    {"DOCUMENTO", "varchar(20)", "ftString", 20},
    {"VALOR", "double precision", "ftFloat"},
    {"PARCELA", "integer", "ftInteger"},
    {"N_PARCELAS", "integer", "ftInteger"},
    {"CARENCIA", "integer", "ftInteger"},
    {"MULTA", "double precision", "ftFloat"},
    {"JUROS_DIA", "double precision", "ftFloat"},
    {"VL_JUROS_REAIS", "double precision", "ftFloat"},
    {"OBS", "varchar(200)", "ftString", 200},
    {"LOG", "blob sub_type text", "ftMemo"},
};
// Added to TPAGAR_EXCLUSAO alone. The first test reads them back as the user, the date, the time
// and the module text of the exclusion.
const std::vector<TColuna> kExclusao = {
    {"USUARIO_EXCLUSAO", "varchar(60)", "ftString", 60},
    {"DT_EXCLUSAO", "date", "ftDate"},
    {"HORA_EXCLUSAO", "time", "ftTime"},
    {"MODULO_EXCLUSAO", "varchar(100)", "ftString", 100},
};
// A row belongs to its entry through COD_AUT_PAGAR, which holds the entry's AUTO, together with
// COD_FORNECEDOR; entry 7 has AUTO 70, so its rows carry 70 and supplier 12. The inserts into
// TPAG_PLAN_CONTAS name no columns, so this order must match their values.
const std::vector<TColuna> kLinha = {
    {"COD_EMPRESA", "integer not null", "ftInteger"},
    {"CODIGO", "integer not null", "ftInteger"},
    {"COD_FORNECEDOR", "integer", "ftInteger"},
    {"COD_AUT_PAGAR", "integer", "ftInteger"},
    {"NUMERO_PLANO_CONTAS", "varchar(20)", "ftString", 20},
    {"VALOR", "double precision", "ftFloat"},
};

// Takes the first list by value, so the shared constant stays untouched. The columns of b follow
// those of a.
std::vector<TColuna> Mais(std::vector<TColuna> a, const std::vector<TColuna>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The table, its dictionary entry (CODIGO numbered by the table) and its key.
void Tabela(std::vector<QString>& sql, const QString& nome, const std::vector<TColuna>& colunas, const QString& extra = {})
{
    QStringList defs;
    for (const TColuna& c : colunas)
        defs << QString::fromLatin1(c.Nome) + u' ' + QString::fromLatin1(c.Sql);
    // The three texts are put in by one arg call, so nothing inside them is taken for a
    // placeholder. What extra holds lands straight after the key and must bring its own leading
    // comma, as CK_VALOR_POSITIVO does.
    sql.push_back(QStringLiteral("create table %1 (%2, constraint PK_%1 primary key (COD_EMPRESA, CODIGO)%3)")
                      .arg(nome, defs.join(QStringLiteral(", ")), extra));
    sql.push_back(QStringLiteral("insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, COD_MODULO, DESCRICAO_TABELA) "
                                 "values ('%1', '%1', 1, 1, '%1')")
                      .arg(nome));
    int seq = 0;
    for (const TColuna& c : colunas) {
        const QString n = QString::fromLatin1(c.Nome);
        // Must name the same two columns as the primary key in the create statement above.
        const bool chave = n == QLatin1String("COD_EMPRESA") || n == QLatin1String("CODIGO");
        // For CODIGO of TPAGAR this gives sequence 2, type ftInteger, size 0, key 1 and increment
        // 1; COD_EMPRESA differs with sequence 1 and increment 0. The chained arg calls fill the
        // lowest numbers first, so their order has to follow the placeholders.
        sql.push_back(QStringLiteral("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, "
                                     "CHAVE_DE_PESQUISA, INCREMENTO, VISIVEL, PREENCHIMENTO_OBRIGATORIO) "
                                     "values ('%1', %2, '%3', '%3', '%4', %5, %6, %7, 1, 0)")
                          .arg(nome)
                          .arg(++seq)
                          .arg(n, QString::fromLatin1(c.Dicionario))
                          .arg(c.Tamanho)
                          .arg(chave ? 1 : 0)
                          .arg(n == QLatin1String("CODIGO") ? 1 : 0));
    }
}

// The schema and its rows are prepared once for the suite, while the user name and the clock are
// set anew for each test. Both tests use the same exclusion tables, so a test has to leave them
// empty for the other.
class ExclusaoFinanceira : public TSuiteFirebird<ExclusaoFinanceira>
{
protected:
    static void SetUpTestSuite()
    {
        // The trigger and the inserts name tables that must already exist, so the tables are
        // pushed first.
        std::vector<QString> sql;
        Tabela(sql, QStringLiteral("TPAGAR"), kLancamento);
        Tabela(sql, QStringLiteral("TPAGAR_EXCLUSAO"), Mais(kLancamento, kExclusao));
        Tabela(sql, QStringLiteral("TPAG_PLAN_CONTAS"), kLinha);
        // Refuses a negative account row: the second row of entry 8 fails half-way.
        Tabela(sql, QStringLiteral("TPAG_PLAN_CONTAS_EXCLUSAO"),
               Mais(kLinha, {{"CODIGO_PAGAR", "integer", "ftInteger"}}),
               QStringLiteral(", constraint CK_VALOR_POSITIVO check (VALOR >= 0)"));
        // Refuses the history of an entry whose note asks for it: the last step fails.
        sql.push_back(QStringLiteral("create exception E_RECUSA 'historico recusado'"));
        // It fires on update and not on insert: the row with that note can enter the exclusion
        // table, and the refusal comes when it is written again. By then there is work to undo,
        // which is what the refusal test needs.
        sql.push_back(QStringLiteral("create trigger TPAGAR_EXCLUSAO_BU for TPAGAR_EXCLUSAO before update as "
                                     "begin if (new.OBS = 'recusar historico') then exception E_RECUSA; end"));
        // The counters start at 100 and 500, far from the live codes 1 to 9, so a code copied from
        // the live row would not pass for a newly drawn one.
        sql.push_back(QStringLiteral("insert into TGENERAT (COD_EMPRESA, TABELA, VALOR) values (1, 'TPAGAR_EXCLUSAO', 100)"));
        sql.push_back(
            QStringLiteral("insert into TGENERAT (COD_EMPRESA, TABELA, VALOR) values (1, 'TPAG_PLAN_CONTAS_EXCLUSAO', 500)"));
        // The account rows add up to their entry: 1000 + 500.25 = 1500.25 for entry 7 and 20 - 10
        // = 10 for entry 8. The -10 comes second by code, so a good row precedes the refused one.
        // The texts hold accented letters and are therefore read as UTF-8.
        for (const char* s : {
                 "insert into TPAGAR (COD_EMPRESA, CODIGO, AUTO, COD_FORNECEDOR, FORNECEDOR, DT_ABERTURA, DT_VENCIMENTO, "
                 "PAGO, PREVISAO, HISTORICO, TP_DOC, DOCUMENTO, VALOR, PARCELA, N_PARCELAS, CARENCIA, MULTA, JUROS_DIA, "
                 "VL_JUROS_REAIS, OBS, LOG) values (1, 7, 70, 12, 'AÇO FORTE', '2026-03-01', '2026-04-01', 0, 1, "
                 "'Compra', 'NF', '99', 1500.25, 1, 2, 5, 2, 0.1, 1.5, 'nota', 'criado')",
                 "insert into TPAGAR (COD_EMPRESA, CODIGO, AUTO, COD_FORNECEDOR, FORNECEDOR, VALOR, OBS) "
                 "values (1, 8, 80, 12, 'AÇO FORTE', 10, 'linha recusada')",
                 "insert into TPAGAR (COD_EMPRESA, CODIGO, AUTO, COD_FORNECEDOR, FORNECEDOR, VALOR, OBS) "
                 "values (1, 9, 90, 12, 'AÇO FORTE', 10, 'recusar historico')",
                 // entry 7: two rows of its own, one of another supplier with the same number, one of entry 8
                 "insert into TPAG_PLAN_CONTAS values (1, 1, 12, 70, '1.01', 1000)",
                 "insert into TPAG_PLAN_CONTAS values (1, 2, 12, 70, '1.02', 500.25)",
                 "insert into TPAG_PLAN_CONTAS values (1, 3, 13, 70, '9.99', 1)",
                 "insert into TPAG_PLAN_CONTAS values (1, 4, 12, 80, '2.01', 20)",
                 "insert into TPAG_PLAN_CONTAS values (1, 5, 12, 80, '2.02', -10)",
                 "insert into TPAG_PLAN_CONTAS values (1, 6, 12, 90, '3.01', 10)",
             })
            sql.push_back(QString::fromUtf8(s));
        PreparaBanco(Instrucoes(std::move(sql)));
    }

    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so it has to be asked
        // about here before going on.
        if (HasFatalFailure())
            return;
        // Keeps the previous global name and sets the test's own in one step; TearDown puts it
        // back.
        usuario = std::exchange(XUsuario, QStringLiteral("BETO"));
        // The fixed moment makes DT_EXCLUSAO, HORA_EXCLUSAO and the time in the history exact
        // values to compare with.
        SetClock([] { return EncodeDateTime(2026, 6, 2, 9, 15, 0, 0); });
    }
    void TearDown() override
    {
        // The clock and the user name live outside the fixture, so left as they are they would
        // reach the tests that follow.
        SetClock(nullptr);
        XUsuario = usuario;
        TSuiteFirebird::TearDown();
    }

    // Returns the live table open and narrowed to one entry, which is the record the exclusion
    // routine works on. The caller owns it.
    std::unique_ptr<TTB> Entrada(int codigo)
    {
        auto t = NovaTabela(QStringLiteral("TBPagar"), QStringLiteral("TPAGAR"));
        t->SetFilter(QStringLiteral("CODIGO = %1").arg(codigo));
        t->SetFiltered(true);
        t->Open();
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_EQ(t->RecordCount(), 1);
        return t;
    }
    // What the database holds, read on a connection of its own.
    TSqlResult Le(const QString& sql)
    {
        // Firebird shows no uncommitted work to another connection. A row found here was therefore
        // committed, and work still open on con stays out of sight.
        auto c = banco->Connect();
        TSqlResult r = c->Query(sql);
        c->Close();
        return r;
    }
    // The text is pasted after "from", so it may carry a condition too, as in "TPAGAR where CODIGO
    // = 7".
    int Conta(const QString& tabela) { return Le(QStringLiteral("select count(*) from ") + tabela).Rows.at(0).at(0).AsInteger(); }
    // The counter's stored value is the last number given out: from 100 the next exclusion row
    // gets 101.
    int Contador(const QString& tabela)
    {
        return Le(QStringLiteral("select VALOR from TGENERAT where COD_EMPRESA = 1 and TABELA = '%1'").arg(tabela))
            .Rows.at(0)
            .at(0)
            .AsInteger();
    }

    // The name XUsuario held before the test, for TearDown to restore.
    QString usuario;
};

TEST_F(ExclusaoFinanceira, EntryAndItsRowsWithTheirHistory)
{
    auto e = Entrada(7);
    // Read before the call, so the check below holds whatever number the counter has reached.
    const int antes = Contador(QStringLiteral("TPAGAR_EXCLUSAO"));
    EnviaLancamentoFinanceiroParaExclusao(*e, true, nfF01, QStringLiteral("pedido cancelado"));

    const TSqlResult x = Le(QStringLiteral("select CODIGO, AUTO, COD_FORNECEDOR, VALOR, USUARIO_EXCLUSAO, DT_EXCLUSAO, "
                                           "HORA_EXCLUSAO, MODULO_EXCLUSAO, LOG from TPAGAR_EXCLUSAO"));
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(x.Rows.size(), 1u);
    const auto& r = x.Rows.front();
    const int codigo = r.at(0).AsInteger();
    EXPECT_EQ(codigo, antes + 1); // its own number, never the entry's 7
    EXPECT_EQ(r.at(1).AsInteger(), 70);
    EXPECT_EQ(r.at(2).AsInteger(), 12);
    EXPECT_DOUBLE_EQ(r.at(3).AsDouble(), 1500.25);
    EXPECT_EQ(r.at(4).AsString(), QStringLiteral("BETO"));
    EXPECT_EQ(DateOf(r.at(5).AsDateTime()), EncodeDate(2026, 6, 2));
    // Times are fractions of a day, so the tolerance of 1e-6 is a little under a tenth of a
    // second.
    EXPECT_NEAR(TimeOf(r.at(6).AsDateTime()), EncodeTime(9, 15, 0, 0), 1e-6);
    EXPECT_EQ(r.at(7).AsString(), QStringLiteral("F01 - Contas à Pagar"));
    const QString log = r.at(8).AsString();
    // The old history had no line break at its end. It is kept, gets its break, and the new block
    // follows after one separator.
    EXPECT_TRUE(log.startsWith(QStringLiteral("criado\r\n") + SeparadorLogFinanceiro + QStringLiteral("\r\nUsuário:\tBETO Data : 02/06/2026 09:15\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\r\nObs. : pedido cancelado\r\nDetalhamento:\r\n"
                                            "Plano: 1.01\tValor:\t1.000,00\r\nPlano: 1.02\tValor:\t500,25\r\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Outros Custos"))); // the rows are passed as both

    const TSqlResult l = Le(QStringLiteral("select CODIGO, CODIGO_PAGAR, NUMERO_PLANO_CONTAS, VALOR "
                                           "from TPAG_PLAN_CONTAS_EXCLUSAO order by NUMERO_PLANO_CONTAS"));
    // Two of the six live rows qualify: row 3 has the right number but supplier 13, and rows 4 to
    // 6 carry 80 or 90.
    ASSERT_EQ(l.Rows.size(), 2u);
    // The copied rows point to the new number of the excluded entry, such as 101, and not to 7.
    EXPECT_EQ(l.Rows[0].at(1).AsInteger(), codigo);
    EXPECT_EQ(l.Rows[0].at(2).AsString(), QStringLiteral("1.01"));
    EXPECT_EQ(l.Rows[1].at(1).AsInteger(), codigo);
    EXPECT_DOUBLE_EQ(l.Rows[1].at(3).AsDouble(), 500.25);

    // The live entry and its rows stay for the caller to delete.
    EXPECT_EQ(Conta(QStringLiteral("TPAGAR where CODIGO = 7")), 1);
    EXPECT_EQ(Conta(QStringLiteral("TPAG_PLAN_CONTAS")), 6);
    EXPECT_EQ(e->State(), dsBrowse);
    // With no transaction open beforehand, the routine has to end the one it used.
    EXPECT_FALSE(con.InTransaction());
    // Empties both tables so that the zero counts below speak of the second call alone; without
    // this they would find one entry and two rows.
    con.ExecuteDirect(QStringLiteral("delete from TPAG_PLAN_CONTAS_EXCLUSAO"));
    con.ExecuteDirect(QStringLiteral("delete from TPAGAR_EXCLUSAO"));

    // Inside the caller's transaction the outcome is the caller's to keep or drop.
    con.StartTransaction();
    EnviaLancamentoFinanceiroParaExclusao(*e, true, nfF01, QString());
    EXPECT_TRUE(con.InTransaction());
    // Had the routine committed by itself, this rollback would come too late and the counts below
    // would be 1 and 2.
    con.Rollback();
    EXPECT_EQ(Conta(QStringLiteral("TPAGAR_EXCLUSAO")), 0);
    EXPECT_EQ(Conta(QStringLiteral("TPAG_PLAN_CONTAS_EXCLUSAO")), 0);
}

// A statement refused half-way leaves both exclusion tables as they were, whether the
// routine has the transaction to itself or runs inside the caller's.
TEST_F(ExclusaoFinanceira, RefusedStepLeavesBothTablesAsTheyWere)
{
    // Records dialogs during the test, so that the last check can count them.
    TDialogosGravados dialogos;
    // Entry 8 breaks on its -10 row and entry 9 on the trigger. Both are tried with and without a
    // transaction of the caller, as undoing the work differs: one may end the transaction, the
    // other must leave it open.
    const struct { int entrada; bool transacaoDoChamador; const char* onde; } casos[] = {
        {8, false, "second account row"},
        {9, false, "history"},
        {8, true, "second account row, caller's transaction"},
        {9, true, "history, caller's transaction"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.onde);
        auto e = Entrada(c.entrada);
        if (c.transacaoDoChamador) {
            con.StartTransaction();
            // Uncommitted work on another entry, done before the call. Undoing the whole
            // transaction instead of the routine's own part would lose it.
            con.SqlConnection().Execute(QStringLiteral("update TPAGAR set HISTORICO = 'do chamador' where CODIGO = 7"));
        }
        EXPECT_THROW(EnviaLancamentoFinanceiroParaExclusao(*e, true, nfF01, QString()), Exception);
        // The flag is the expected state itself: closed again when the routine opened the
        // transaction, still open when the caller did.
        EXPECT_EQ(con.InTransaction(), c.transacaoDoChamador);
        if (c.transacaoDoChamador) {
            // The caller's own work survives and is the caller's to commit.
            EXPECT_EQ(con.SqlConnection().Query(QStringLiteral("select HISTORICO from TPAGAR where CODIGO = 7"))
                          .Rows.at(0).at(0).AsString(),
                      QStringLiteral("do chamador"));
            // Committing also exposes leftovers: a half-made exclusion row still pending in this
            // transaction would become visible to the counts below.
            con.Commit();
            EXPECT_EQ(Conta(QStringLiteral("TPAGAR where HISTORICO = 'do chamador'")), 1);
            // Puts the old text back. Otherwise the next case could find 'do chamador' from this
            // one and pass without its own update having survived.
            con.ExecuteDirect(QStringLiteral("update TPAGAR set HISTORICO = 'Compra' where CODIGO = 7"));
        }
        EXPECT_EQ(Conta(QStringLiteral("TPAGAR_EXCLUSAO")), 0);
        EXPECT_EQ(Conta(QStringLiteral("TPAG_PLAN_CONTAS_EXCLUSAO")), 0);
        EXPECT_EQ(Conta(QStringLiteral("TPAGAR")), 3);
    }
    EXPECT_EQ(dialogos->Messages().size(), 0u); // refused without asking anyone
}

} // namespace
