// The database routines of the function library on Firebird embedded.
#include "Framework/controls/grid/DuplicaRegistro.h"
#include "Framework/functions/FuncoesBanco.h"
#include "Framework/functions/FuncoesMD5.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs the library's copy, duplicate, rounding, company-list, time-zone and synchronisation
// routines against Firebird and checks the rows and dataset states they leave. Two fixtures
// prepare separate databases: one for routines whose writes are cancelled or deleted again, one
// for synchronisation, whose single test is a chain in which later counts rest on the rows that
// earlier steps left. Both fixtures swap in a recording dialog service before a test and take it
// out afterwards.
QString U(const char* s) { return QString::fromUtf8(s); }

// A client dataset with the company-selection fields.
std::unique_ptr<TClientDataSet> ListaEmpresas()
{
    auto l = std::make_unique<TClientDataSet>();
    l->FieldDefs().Add(U("codigo"), ftInteger);
    l->FieldDefs().Add(U("nome"), ftString, 60);
    l->FieldDefs().Add(U("selecao"), ftInteger);
    return l;
}

// CreateDataSet has to come after the field definitions and before AppendRecord, which needs an
// open dataset.
std::unique_ptr<TClientDataSet> EmpresaAtual(int codigo)
{
    auto e = std::make_unique<TClientDataSet>();
    e->FieldDefs().Add(U("codigo"), ftInteger);
    e->CreateDataSet();
    e->AppendRecord({Variant(codigo)});
    return e;
}

class RotinasBanco : public TSuiteFirebird<RotinasBanco>
{
protected:
    static void SetUpTestSuite()
    {
        PreparaBanco({"CREATE TABLE TARQ_VER (ARQUIVO VARCHAR(100), MD5 VARCHAR(32))",
                      "insert into TEMPRESA (CODIGO, NOME, HORARIO_VERAO, MANTER_SINC_USUARIO) values (3, 'Filial 2', 0, 0)"});
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        SetDialogService(rec_);
    }
    void TearDown() override
    {
        SetDialogService(nullptr);
        TSuiteFirebird::TearDown();
    }
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
};

TEST_F(RotinasBanco, ACopiedRecordLeavesTheDictionaryKeysAndTheCompanyBehind)
{
    auto origem = NovaTabela("TBOrigem", "TCLIENTE");
    // The key is company;code: "1;1" is client 1 of company 1, and "1;2" further down is MARIA
    // SILVA, code 2.
    origem->Posiciona("1;1");
    ASSERT_EQ(origem->FieldByName("NOME")->AsString(), U("JOÃO D'ÁVILA"));
    // Another default company than the copied record's tells the two apart.
    for (TSTabela& t : XTabelasSistema)
        if (t.NomeTabela.compare("TCLIENTE", Qt::CaseInsensitive) == 0)
            for (TSatrib& a : t.Campos)
                if (a.Campo.compare("COD_EMPRESA", Qt::CaseInsensitive) == 0)
                    a.ValorPadrao = "2";
    auto destino = NovaTabela("TBDestino", "TCLIENTE");
    destino->Open();
    EXPECT_EQ(copiaTabela(origem.get(), destino.get(), false, false, true, false), 0);
    EXPECT_EQ(destino->State(), dsInsert);
    EXPECT_EQ(destino->FieldByName("NOME")->AsString(), U("JOÃO D'ÁVILA"));
    EXPECT_EQ(destino->FieldByName("LIMITE")->AsFloat(), 1500);
    EXPECT_TRUE(destino->FieldByName("CODIGO")->IsNull()) << "a dictionary key";
    // The source row belongs to company 1, so the 2 comes from the changed default: the new record
    // fills this key itself, even though the fifth argument asks for the company to be copied.
    EXPECT_EQ(destino->FieldByName("COD_EMPRESA")->AsInteger(), 2) << "a dictionary key even with CopiarEmpresa";
    destino->Cancel();

    // without a dictionary entry the company goes only when asked
    auto cfg = NovaTabela("TBCfg", "TCFG_SER");
    cfg->Open();
    ASSERT_EQ(cfg->RecordCount(), 1);
    for (bool empresa : {false, true}) {
        auto copia = NovaTabela("TBCfgCopia", "TCFG_SER");
        copia->Open();
        copiaTabela(cfg.get(), copia.get(), false, false, empresa, false);
        EXPECT_EQ(copia->FieldByName("COD_EMPRESA")->IsNull(), !empresa);
        EXPECT_EQ(copia->FieldByName("PRECISAO_DECI_QTDE")->AsInteger(), 3);
        copia->Cancel();
    }

    auto lista = ListaEmpresas();
    lista->CreateDataSet();
    auto outra = ListaEmpresas();
    outra->CreateDataSet();
    lista->AppendRecord({Variant(7), Variant(U("Sete")), Variant(1)});
    EXPECT_EQ(copiaClientDataSet(lista.get(), outra.get()), 0);
    EXPECT_EQ(outra->RecordCount(), 1);
    EXPECT_EQ(outra->FieldByName("nome")->AsString(), U("Sete"));
    // Unlike copiaTabela, which stops in dsInsert for the caller to finish, this copy has already
    // posted its row.
    EXPECT_EQ(outra->State(), dsBrowse);
}

TEST_F(RotinasBanco, ADuplicateLeavesKeysAndIgnoredFieldsEmpty)
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs().Add(U("id"), ftInteger);
    cds->FieldDefs().Add(U("nome"), ftString, 20);
    cds->FieldDefs().Add(U("obs"), ftString, 20);
    cds->CreateDataSet();
    // This client dataset names no table to look up in the dictionary, so pfInKey is what marks id
    // as a key. OR keeps the flags already set.
    cds->FieldByName("id")->SetProviderFlags(cds->FieldByName("id")->ProviderFlags() | pfInKey);
    cds->AppendRecord({Variant(1), Variant(U("um")), Variant(U("x"))});
    cds->AppendRecord({Variant(2), Variant(U("dois")), Variant(U("y"))});
    cds->First();
    cds->Edit();
    // The edit is left pending: DuplicaRegistro must post it before inserting, or the copy would
    // carry "um".
    cds->FieldByName("nome")->SetAsString(U("UM"));
    // The ignored field is given as OBS while the dataset calls it obs, so names match without
    // regard to case.
    DuplicaRegistro(cds.get(), {U("OBS")});
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_TRUE(cds->FieldByName("id")->IsNull());
    EXPECT_EQ(cds->FieldByName("nome")->AsString(), U("UM")) << "the pending change was posted and copied";
    EXPECT_TRUE(cds->FieldByName("obs")->IsNull());
    cds->Cancel();
    cds->First();
    EXPECT_EQ(cds->FieldByName("nome")->AsString(), U("UM"));

    auto t = NovaTabela("TBDup", "TCLIENTE");
    t->Posiciona("1;2");
    DuplicaRegistro(t.get(), {});
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), U("MARIA SILVA"));
    EXPECT_TRUE(t->FieldByName("CODIGO")->IsNull());
    t->Cancel();
}

TEST_F(RotinasBanco, PrecisionsAndTheFileVersion)
{
    auto cfg = NovaTabela("TBCfg", "TCFG_SER");
    cfg->Open();
    struct C
    {
        int tipo;
        int precisao;
    };
    // Quantity gets 3 decimals, matching PRECISAO_DECI_QTDE in this configuration row. The bare 7
    // is none of the kinds named here and gets 2.
    for (const C c : {C{pdQuantidade, 3}, C{pdPercentual, 2}, C{pdValor, 4}, C{7, 2}})
        EXPECT_EQ(PrecisaoDecimal(cfg.get(), c.tipo), c.precisao) << c.tipo;
    EXPECT_DOUBLE_EQ(ArredondaPrecisaoDecimal(cfg.get(), pdValor, 1.23456), 1.2346);
    // A half goes up: 2.0005 at 3 decimals gives 2.001, where rounding to even would give 2.000.
    EXPECT_DOUBLE_EQ(ArredondaPrecisaoDecimal(cfg.get(), pdQuantidade, 2.0005), 2.001);

    QTemporaryDir pasta;
    QFile f(pasta.path() + U("/App.exe"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("binario");
    // Closing flushes QFile's buffer; hashed earlier, the file could still be empty on disk.
    f.close();
    const QString md5 = md5Arquivo(f.fileName());
    const QString p = pasta.path() + u'/';
    EXPECT_FALSE(VerificaArquivoAtualizado(&con, p, U("App.exe"))) << "no row";
    // The stored name differs in case from App.exe and must still be found. The digest is the
    // file's own, so the check passes until the update below replaces it.
    con.ExecuteDirect(U("insert into TARQ_VER (ARQUIVO, MD5) values ('aPP.EXE', :m)"), {{U("m"), Variant(md5)}});
    EXPECT_TRUE(VerificaArquivoAtualizado(&con, p, U("App.exe")));
    con.ExecuteDirect(U("update TARQ_VER set MD5 = 'outro'"));
    EXPECT_FALSE(VerificaArquivoAtualizado(&con, p, U("App.exe")));
    con.ExecuteDirect(U("delete from TARQ_VER"));
}

TEST_F(RotinasBanco, TheCompanyListKeepsTheCurrentCompanySelected)
{
    auto lista = ListaEmpresas();
    auto atual = EmpresaAtual(2);
    CarregaEmpresas(&con, lista.get(), atual.get());
    ASSERT_EQ(lista->RecordCount(), 3);
    EXPECT_EQ(lista->RecNo(), 1);
    std::vector<int> marcas;
    for (lista->First(); !lista->Eof(); lista->Next())
        marcas.push_back(lista->FieldByName("selecao")->AsInteger());
    // Loading marks the current company: codes 1, 2, 3 with 2 current give 0, 1, 0.
    EXPECT_EQ(marcas, (std::vector<int>{0, 1, 0}));

    lista->First();
    // SelecionaEmpresa toggles the row under the cursor: company 1 goes from 0 to 1 here and back
    // to 0 on the third call. On the current company's row it leaves the 1 in place.
    SelecionaEmpresa(lista.get(), atual.get());
    EXPECT_EQ(lista->FieldByName("selecao")->AsInteger(), 1);
    lista->Next();
    SelecionaEmpresa(lista.get(), atual.get());
    EXPECT_EQ(lista->FieldByName("selecao")->AsInteger(), 1) << "the current company stays selected";
    // Joins the codes of the selected rows with commas, without spaces; the cursor must still be
    // on row 2 afterwards.
    EXPECT_EQ(EmpresasAgrupadas(lista.get()), U("1,2"));
    EXPECT_EQ(lista->RecNo(), 2) << "position restored";
    lista->First();
    SelecionaEmpresa(lista.get(), atual.get());
    EXPECT_EQ(lista->FieldByName("selecao")->AsInteger(), 0);
    EXPECT_EQ(EmpresasAgrupadas(lista.get()), U("2"));

    CarregaEmpresas(&con, lista.get(), atual.get()); // again: the list is made anew
    EXPECT_EQ(lista->RecordCount(), 3);
}

TEST_F(RotinasBanco, TheConnectionDescriptionAndTheTimeZone)
{
    const QStringList antes = con.Params();
    con.Params() << U("User_Name=SYSDBA") << U("Password=segredo") << U("HostName=servidor");
    // The entry starts with "Database=", 9 characters, which mid(9) drops. value(0) gives an empty
    // string if there is no such entry.
    const QString banco = antes.filter(QRegularExpression(U("^Database="))).value(0).mid(9);
    const QString d = TipoBancoString(&con);
    con.Params() = antes;
    EXPECT_EQ(d, con.TipoBancoString() + U(" SYSDBA servidor ") + banco);
    EXPECT_FALSE(d.contains(U("segredo")));

    struct C
    {
        const char* uf;
        int empresa; // 1 without summer time, 2 with it
        const char* fuso;
    };
    // Summer time adds one hour: SP goes from -03:00 to -02:00 and AM from -04:00 to -03:00. " RS
    // " is accepted with its blanks. An empty state with company 9, which is not among the
    // companies loaded, gives -04:00.
    for (const C c : {C{"SP", 1, "-03:00"}, C{"SP", 2, "-02:00"}, C{" RS ", 1, "-03:00"}, C{"AM", 1, "-04:00"},
                      C{"AM", 2, "-03:00"}, C{"DF", 1, "-03:00"}, C{"AC", 2, "-04:00"}, C{"", 9, "-04:00"}})
        EXPECT_EQ(RetornaFusoHorario(&con, U(c.uf), c.empresa), U(c.fuso)) << c.uf << c.empresa;
}

// Synchronisation changes rows: a database of its own.
class SincronizacaoBanco : public TSuiteFirebird<SincronizacaoBanco>
{
protected:
    static void SetUpTestSuite()
    {
        // The column must exist before the update that sets it. SINC_CLIENTE is 1 for company 1
        // alone, which makes that company the master; the other two hold null.
        PreparaBanco({"ALTER TABLE TEMPRESA ADD SINC_CLIENTE SMALLINT",
                      "insert into TEMPRESA (CODIGO, NOME, HORARIO_VERAO, MANTER_SINC_USUARIO) values (3, 'Filial 2', 0, 0)",
                      "update TEMPRESA set SINC_CLIENTE = 1 where CODIGO = 1"});
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        SetDialogService(rec_);
        XCamposNaoSincronizar = std::make_unique<QStringList>(QStringList{U("LIMITE")});
    }
    void TearDown() override
    {
        // Frees the work table and then the global field list before the base tear-down runs, so
        // neither is carried into another test.
        LiberaSincronizacao();
        XCamposNaoSincronizar.reset();
        SetDialogService(nullptr);
        TSuiteFirebird::TearDown();
    }
    // The condition is pasted into the SQL as it stands, so a quote inside a value must be
    // doubled, as in D''ÁVILA.
    int Conta(const QString& where) { return Escalar(U("select count(*) from TCLIENTE where ") + where).AsInteger(); }
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
};

TEST_F(SincronizacaoBanco, ARegisterOfTheMasterIsCopiedToTheOtherCompaniesAndDeletedThere)
{
    EXPECT_TRUE(ConfiguradoSincronizacao(&con, U("SINC_CLIENTE")));
    EXPECT_FALSE(ConfiguradoSincronizacao(&con, U("HORARIO_VERAO")));
    EXPECT_THROW(ConfiguradoSincronizacao(&con, U("SINC_CLIENTE from tempresa; --")), EArgumentException);
    const Variant contadores = Escalar(U("select count(*) from TGENERAT"));

    auto origem = NovaTabela("TBOrigem", "TCLIENTE");
    origem->Posiciona("1;1");
    SincronizaCadastro(U("TCLIENTE"), U("SINC_CLIENTE"), QString(), origem.get());
    EXPECT_EQ(Conta(U("CODIGO = 1")), 3);
    EXPECT_EQ(Conta(U("CODIGO = 1 and NOME = 'JOÃO D''ÁVILA'")), 3) << "company 2's row updated, company 3's added";
    EXPECT_EQ(Conta(U("CODIGO = 1 and COD_EMPRESA = 2 and LIMITE is null")), 1) << "an excluded field is left alone";
    EXPECT_EQ(Conta(U("CODIGO = 1 and COD_EMPRESA = 3 and LIMITE is null and COD_CIDADE = 1")), 1);
    EXPECT_EQ(Escalar(U("select count(*) from TGENERAT")), contadores) << "no number drawn for the copies";
    EXPECT_TRUE(FuncoesHooks().LiberaSincronizacao) << "the library's end frees the work table";

    // again: updated, not duplicated
    origem->Edit();
    origem->FieldByName("NOME")->SetAsString(U("JOÃO NOVO"));
    origem->Post();
    SincronizaCadastro(U("TCLIENTE"), U("SINC_CLIENTE"), QString(), origem.get());
    // Still 3, not 5: the rows of companies 2 and 3 are updated in place.
    EXPECT_EQ(Conta(U("CODIGO = 1")), 3);
    EXPECT_EQ(Conta(U("NOME = 'JOÃO NOVO'")), 3);

    // an unconfigured register is left alone
    origem->Posiciona("1;2");
    SincronizaCadastro(U("TCLIENTE"), U("HORARIO_VERAO"), QString(), origem.get());
    SincronizaCadastroComCodigoString(U("TCLIENTE"), U("2"), U("HORARIO_VERAO"), origem.get(), {}, {}, {});
    EXPECT_EQ(Conta(U("CODIGO = 2")), 1);

    SincronizaCadastroComCodigoString(U("TCLIENTE"), U(" 2 "), U("SINC_CLIENTE"), origem.get(), {}, {}, {});
    EXPECT_EQ(Conta(U("CODIGO = 2 and NOME = 'MARIA SILVA'")), 3);
    // LIMITE arrives here although XCamposNaoSincronizar names it: called with empty lists, this
    // routine copies it, unlike SincronizaCadastro. The code " 2 " was also accepted with its
    // blanks.
    EXPECT_EQ(Conta(U("CODIGO = 2 and LIMITE = 0")), 3) << "every field copied";

    auto empresa = NovaTabela("TBEmpresa", "TEMPRESA");
    empresa->Posiciona("2");
    EXPECT_FALSE(ValidaSincronizacao(empresa.get(), U("SINC_CLIENTE")));
    try {
        // The null code raises even though company 2 is not the master, so the argument is checked
        // before the company. ADD_FAILURE catches a call that returns normally.
        SincronizaExcluir(empresa.get(), U("TCLIENTE"), U("CODIGO"), Variant::Null(), U("SINC_CLIENTE"), QString());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Erro na chamada da função de sincronismoTCLIENTE"));
    }
    SincronizaExcluir(empresa.get(), U("TCLIENTE"), U("CODIGO"), Variant(1), U("SINC_CLIENTE"), QString());
    EXPECT_EQ(Conta(U("CODIGO = 1")), 3) << "only from the master company";
    empresa->Posiciona("1");
    EXPECT_TRUE(ValidaSincronizacao(empresa.get(), U("SINC_CLIENTE")));
    // The last argument narrows the deletion: company 3's copy goes and 3 rows become 2. With it
    // empty, the next call removes company 2's copy as well, and the master keeps its own row.
    SincronizaExcluir(empresa.get(), U("TCLIENTE"), U("CODIGO"), Variant(1), U("SINC_CLIENTE"), U("COD_EMPRESA = 3"));
    EXPECT_EQ(Conta(U("CODIGO = 1")), 2);
    SincronizaExcluir(empresa.get(), U("TCLIENTE"), U("CODIGO"), Variant(1), U("SINC_CLIENTE"), QString());
    EXPECT_EQ(Conta(U("CODIGO = 1")), 1);
    EXPECT_EQ(Conta(U("CODIGO = 1 and COD_EMPRESA = 1")), 1);
    // The string form deletes the master's row too, so the count reaches 0 where the previous
    // routine left 1.
    SincronizaExcluirComCodigoString(empresa.get(), U("TCLIENTE"), U("SINC_CLIENTE"), U("2"));
    EXPECT_EQ(Conta(U("CODIGO = 2")), 0) << "in every company";

    MsgErroSincronizacao(empresa.get());
    // One message in total: the refused and skipped calls above recorded none.
    ASSERT_EQ(rec_->Messages().size(), 1u);
    EXPECT_EQ(rec_->Messages()[0].text,
              U("Para inclusão, alteração ou exclusão desse cadastro favor alterar para empresa Matriz"));
}

} // namespace
