// The example screen's button when the database refuses the save: the reconcile dialog
// answers for the user, the script stops at the refused post (no "gravado"), nothing shows
// the silent abort, and the record waits to be corrected and saved again; a taken code is
// renumbered without asking.
#include "examples/screen/TelaExemplo.h"

#include "Framework/data/TB.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/forms/ExampleScreenFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class TelaExemploGravacaoRecusada : public TTelaExemploSuite<TelaExemploGravacaoRecusada>
{
protected:
    // The rule the database refuses by: a limit of 13, on this suite's own database.
    static void SetUpTestSuite()
    {
        TSuiteFirebird<TelaExemploGravacaoRecusada>::PreparaBanco([](TSqlConnection& banco) {
            zeq::example::PreparaBancoExemplo(banco);
            banco.Execute(QStringLiteral(
                "alter table TCLIENTE add constraint CK_TCLIENTE_LIMITE check (LIMITE is null or LIMITE <> 13)"));
        });
    }
    void SetUp() override
    {
        TTelaExemploSuite::SetUp();
        nomeOriginal = Escalar(QStringLiteral("select NOME from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 2")).AsString();
        limiteOriginal = Escalar(QStringLiteral("select LIMITE from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 2"));
    }
    void TearDown() override
    {
        tela.reset();
        Executa(QStringLiteral("delete from TCLIENTE where NOME = 'CLIENTE NOVO'"));
        Volta();
        TTelaExemploSuite::TearDown();
    }
    // Customer 2 as the fixture has it.
    void Volta()
    {
        con.SqlConnection().Execute(QStringLiteral("update TCLIENTE set NOME = :n, LIMITE = :l where COD_EMPRESA = 1 and CODIGO = 2"),
                                    {TSqlParam{QStringLiteral("n"), Variant(nomeOriginal)},
                                     TSqlParam{QStringLiteral("l"), limiteOriginal, ftFloat}});
    }
    void Executa(const QString& sql) { con.SqlConnection().Execute(sql); }
    QString NomeNoBanco(int codigo)
    {
        const TSqlResult r = con.SqlConnection().Query(
            QStringLiteral("select NOME from TCLIENTE where COD_EMPRESA = 1 and CODIGO = %1").arg(codigo));
        return r.Rows.empty() || r.Rows.front().at(0).IsNullOrEmpty() ? QString() : r.Rows.front().at(0).AsString();
    }
    bool AlgumGravado() const
    {
        for (const TDialogEvent& e : Avisos())
            if (Texto(e).contains(QStringLiteral("gravado")))
                return true;
        return false;
    }
    // Every box but the reconcile dialog: an error report would be one (the silent abort too).
    std::vector<QString> OutrosAvisos() const
    {
        std::vector<QString> r;
        for (const TDialogEvent& e : Avisos())
            if (!(e.kind == TDialogEvent::Message && e.request.title.startsWith(QString::fromUtf8("Erro de atualização"))))
                r.push_back(Texto(e));
        return r;
    }
    void Gravar() { QTest::mouseClick(tela->BtnGravar, Qt::LeftButton); }

    QString nomeOriginal;
    Variant limiteOriginal;
};

// Every answer but "Recarregar" leaves the refused change in the table, to be corrected.
TEST_F(TelaExemploGravacaoRecusada, ARefusedChangeIsNeverReportedAsSavedWhateverTheAnswer)
{
    struct Caso
    {
        const char* resposta;
        int botao; // the dialog's button; -1 closed
        bool pendente;
        const char* nome; // typed in lower case, saved upper-cased by the screen's script
    };
    const Caso casos[] = {{"Cancelar", 2, true, "ana paula"},
                          {"fechado", -1, true, "bia souza"},
                          {"Ignorar", 1, true, "carla dias"},
                          {"Recarregar", 3, false, "dora lima"}};
    TTB& t = *tela->TBClientes;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.resposta);
        const QString nome = QString::fromUtf8(caso.nome).toUpper();
        const QString noBanco = NomeNoBanco(2);
        dialogos->Clear();
        dialogos->QueueAnswer(caso.botao);
        ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(2)));
        t.Edit();
        t.FieldByName(QStringLiteral("NOME"))->SetAsString(QString::fromUtf8(caso.nome));
        t.FieldByName(QStringLiteral("LIMITE"))->SetAsFloat(13);
        const QString situacao = Situacao();
        Gravar();

        const auto mensagens = dialogos->Messages();
        ASSERT_EQ(mensagens.size(), 1u);
        EXPECT_EQ(mensagens[0].title, QString::fromUtf8("Erro de atualização - Alteração"));
        EXPECT_TRUE(mensagens[0].text.contains(QStringLiteral("CK_TCLIENTE_LIMITE"))) << mensagens[0].text.toStdString();
        // What was refused, field by field: the new name beside the one in the database.
        const QString doc = mensagens[0].document;
        for (const QString& parte : {QStringLiteral("<th>Campo</th>"), QStringLiteral("<th>Valor alterado</th>"),
                                     QStringLiteral("<th>Valor no banco</th>"), QStringLiteral("<th>Valor original</th>"),
                                     QStringLiteral("<td>%1</td>").arg(nome), QStringLiteral("<td>%1</td>").arg(noBanco.toHtmlEscaped()),
                                     QStringLiteral("<td>13</td>")})
            EXPECT_TRUE(doc.contains(parte)) << parte.toStdString() << "\n" << doc.toStdString();
        EXPECT_FALSE(doc.contains(QStringLiteral("CAMPINAS"))) << doc.toStdString(); // unchanged fields stay out
        EXPECT_FALSE(AlgumGravado());
        EXPECT_TRUE(OutrosAvisos().empty()) << OutrosAvisos().front().toStdString();
        EXPECT_EQ(Situacao(), situacao); // the script stopped at the post
        EXPECT_EQ(NomeNoBanco(2), noBanco);
        EXPECT_EQ(t.State(), dsBrowse);
        EXPECT_TRUE(tela->isVisible());
        ASSERT_EQ(t.ChangeCount(), caso.pendente ? 1 : 0);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOME"))->AsString(), caso.pendente ? nome : noBanco);
        if (!caso.pendente)
            continue;

        // Corrected, the same record goes in with the next click.
        dialogos->Clear();
        t.Edit();
        t.FieldByName(QStringLiteral("LIMITE"))->SetAsFloat(14);
        Gravar();
        ASSERT_EQ(Avisos().size(), 1u);
        EXPECT_EQ(Texto(Avisos()[0]), QStringLiteral("Cliente %1 gravado").arg(nome));
        EXPECT_EQ(t.ChangeCount(), 0);
        EXPECT_EQ(NomeNoBanco(2), nome);
    }
}

// A new customer on a code another one holds takes the next number and is saved: the
// database's refusal of a taken key is no failure the user has to answer.
TEST_F(TelaExemploGravacaoRecusada, ANewCustomerOnATakenCodeIsRenumberedAndSaved)
{
    TTB& t = *tela->TBClientes;
    t.Append();
    t.FieldByName(QStringLiteral("COD_EMPRESA"))->SetAsInteger(1);
    t.FieldByName(QStringLiteral("CODIGO"))->SetAsInteger(2);
    t.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("cliente novo"));
    Gravar();

    EXPECT_TRUE(dialogos->Messages().empty());
    ASSERT_EQ(Avisos().size(), 1u);
    EXPECT_EQ(Texto(Avisos()[0]), QStringLiteral("Cliente CLIENTE NOVO gravado"));
    const int codigo = t.FieldByName(QStringLiteral("CODIGO"))->AsInteger();
    EXPECT_NE(codigo, 2);
    EXPECT_EQ(NomeNoBanco(codigo), QStringLiteral("CLIENTE NOVO"));
    EXPECT_EQ(NomeNoBanco(2), nomeOriginal);
    EXPECT_EQ(t.ChangeCount(), 0);
}

// A new customer the database refuses for another reason: "Cancelar" stops the script and
// keeps the new record, which goes in once corrected.
TEST_F(TelaExemploGravacaoRecusada, ARefusedNewCustomerStaysToBeCorrected)
{
    TTB& t = *tela->TBClientes;
    const int antes = t.RecordCount();
    dialogos->QueueAnswer(2); // Cancelar
    t.Append();
    t.FieldByName(QStringLiteral("COD_EMPRESA"))->SetAsInteger(1);
    t.FieldByName(QStringLiteral("CODIGO"))->SetAsInteger(900);
    t.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("cliente novo"));
    t.FieldByName(QStringLiteral("LIMITE"))->SetAsFloat(13);
    const QString situacao = Situacao();
    Gravar();

    const auto mensagens = dialogos->Messages();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].title, QString::fromUtf8("Erro de atualização - Inclusão"));
    EXPECT_FALSE(AlgumGravado());
    EXPECT_TRUE(OutrosAvisos().empty()) << OutrosAvisos().front().toStdString();
    EXPECT_EQ(Situacao(), situacao);
    EXPECT_EQ(t.RecordCount(), antes + 1);
    EXPECT_EQ(t.ChangeCount(), 1);
    EXPECT_EQ(t.FieldByName(QStringLiteral("CODIGO"))->AsInteger(), 900);
    EXPECT_EQ(NomeNoBanco(900), QString());

    dialogos->Clear();
    t.Edit();
    t.FieldByName(QStringLiteral("LIMITE"))->SetAsFloat(14);
    Gravar();
    ASSERT_EQ(Avisos().size(), 1u);
    EXPECT_EQ(Texto(Avisos()[0]), QStringLiteral("Cliente CLIENTE NOVO gravado"));
    EXPECT_EQ(NomeNoBanco(900), QStringLiteral("CLIENTE NOVO"));
    EXPECT_EQ(t.ChangeCount(), 0);
}

} // namespace
