// The product, invoice and supplier screens on Firebird embedded, run through the search
// component and driven offscreen.
#include "tests/Framework/fixtures/ModuloDados.h"
#include "Framework/scripting/ZeqRttiScript.h"
#include "Framework/search/FrameSubGrupos.h"
#include "Framework/search/Pesquisa.h"
#include "Framework/search/TelasPesquisaLista.h"

#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/classic/TBLookupCombo.h"
#include "Framework/controls/fields/TBCustom.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/DS.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/grid/GridView.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/Telas.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QTableWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Builds one dictionary row. The first two columns of a table are marked as search keys, which
// fits the COD_EMPRESA and CODIGO primary keys of the three tables below. seqPesquisa is text
// because it goes in unquoted and may be the word NULL.
QString Atributo(const QString& arquivo, int seq, const QString& nome, const QString& tipo, int tamanho, int visivel,
                 const QString& seqPesquisa)
{
    return QStringLiteral("INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, "
                          "CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) VALUES ('%1', "
                          "%2, '%3', '%3', '%4', %5, %6, %7, 1, %8, 0)")
        .arg(arquivo)
        .arg(seq)
        .arg(nome, tipo)
        .arg(tamanho)
        .arg(seq <= 2 ? 1 : 0)
        .arg(visivel)
        .arg(seqPesquisa);
}

// A dictionary table: its columns (name, dictionary type, size, shown in searches).
struct TColuna
{
    const char *nome, *tipo;
    int tamanho;
    bool mostra;
};

// Appends the table's dictionary row and then one row per column, numbered from 1 in list order. A
// column that is not shown gets visibility 0 and a NULL search order; a shown one uses its own
// position, so CODIGO in second place gets 2. COD_EMPRESA and CODIGO must stay first, since
// Atributo derives the key mark from the position.
void Tabela(std::vector<QString>& l, const QString& nome, std::initializer_list<TColuna> colunas)
{
    l.push_back(QStringLiteral("INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, COD_MODULO) "
                               "VALUES ('%1', '%1', 1, 0, 1)")
                    .arg(nome));
    int seq = 1;
    for (const TColuna& c : colunas) {
        l.push_back(Atributo(nome, seq, c.nome, c.tipo, c.tamanho, c.mostra ? 1 : 0,
                             c.mostra ? QString::number(seq) : QStringLiteral("NULL")));
        ++seq;
    }
}

// Returns the whole test database as statements to run in sequence, so a table is created before
// the rows that fill it. Company 1 holds the bulk of the data, and company 2 holds look-alike rows
// that must not turn up in company 1's searches.
std::vector<QString> Fixture()
{
    // Sub-groups are linked in two ways. Company 1 uses dependent levels, where COD_ANTERIOR
    // points to the sub-group above: 6 hangs from 4, and 4 from 1. Company 2 uses independent
    // levels, where TFAMSUB_AUX holds the parent and child pairs. One of those pairs has a null
    // child and another belongs to group 2, and the independent cascade test depends on both.
    std::vector<QString> l = {
        "CREATE TABLE SPESQ (ARQUIVO VARCHAR(60), SEQ INTEGER, NOMEPESQUISA VARCHAR(60), INDICE VARCHAR(200), "
        "TITULO VARCHAR(100))",
        "CREATE TABLE TPRODUTO (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOME VARCHAR(60), "
        "INATIVO SMALLINT, COD_FAMILIA INTEGER, COD_GRUPO INTEGER, COD_SUBGRUPO1 INTEGER, DATA_CADASTRO DATE, "
        "CONSTRAINT PK_TPRODUTO PRIMARY KEY (COD_EMPRESA, CODIGO))",
        "CREATE TABLE TFAMILIA (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOME VARCHAR(40), "
        "COD_CLA_MATERIAL INTEGER, CONSTRAINT PK_TFAMILIA PRIMARY KEY (COD_EMPRESA, CODIGO))",
        "CREATE TABLE TNOTA_FISCAL (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, CLIENTE VARCHAR(40), "
        "MODELO VARCHAR(4), SERIE VARCHAR(4), SUB_SERIE VARCHAR(4), DATA_EMISSAO DATE, "
        "CONSTRAINT PK_TNOTA_FISCAL PRIMARY KEY (COD_EMPRESA, CODIGO))",
        "CREATE TABLE TCFG_NF (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, DESCRICAO VARCHAR(40))",
        "CREATE TABLE TCFG_NF_PARAMETROS (COD_EMPRESA INTEGER NOT NULL, COD_CFG_NF INTEGER NOT NULL, "
        "SERIE_NF VARCHAR(4), SUB_SERIE_NF VARCHAR(4), MODELO_NF VARCHAR(4))",
        "CREATE TABLE TFORNECE (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOME VARCHAR(40), "
        "TIPO SMALLINT, INATIVO SMALLINT, CONSTRAINT PK_TFORNECE PRIMARY KEY (COD_EMPRESA, CODIGO))",
        "INSERT INTO SPESQ VALUES ('TPRODUTO', 1, 'TPRODUTO_P_NOME', 'COD_EMPRESA;NOME', 'Descrição')",
        "INSERT INTO SPESQ VALUES ('TPRODUTO', 2, 'TPRODUTO_P_CODI', 'COD_EMPRESA;CODIGO', 'Código')",
        "INSERT INTO SPESQ VALUES ('TPRODUTO', 3, 'TPRODUTO_P_N_ES', 'COD_EMPRESA;NOME', 'Nome ou especificação')",
        "INSERT INTO SPESQ VALUES ('TPRODUTO', 4, 'TPRODUTO_P_DATA', 'COD_EMPRESA;DATA_CADASTRO', 'Cadastro')",
        "INSERT INTO SPESQ VALUES ('TNOTA_FISCAL', 1, 'TNOTA_FISCAL_P_NOME', 'COD_EMPRESA;CLIENTE', 'Cliente')",
        "INSERT INTO SPESQ VALUES ('TNOTA_FISCAL', 2, 'TNOTA_FISCAL_P_DATA', 'COD_EMPRESA;DATA_EMISSAO', 'Emissão')",
        "INSERT INTO SPESQ VALUES ('TFORNECE', 1, 'TFORNECE_P_NOME', 'COD_EMPRESA;NOME', 'Nome')",
        "INSERT INTO SPESQ VALUES ('TFORNECE', 2, 'TFORNECE_P_CODI', 'CODIGO', 'Código')",
        "CREATE TABLE TFAM_CFG (COD_EMPRESA INTEGER NOT NULL, SG_NIVEIS_INDEPENDENTES SMALLINT)",
        "CREATE TABLE TFAMGRP (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, COD_FAMILIA INTEGER, "
        "NOME VARCHAR(40))",
        "CREATE TABLE TFAMSUB (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NIVEL INTEGER, "
        "COD_FAMILIA INTEGER, COD_GRUPO INTEGER, COD_ANTERIOR INTEGER, EXIBE_PRI_NIVEL SMALLINT, "
        "DESCRICAO VARCHAR(40))",
        "CREATE TABLE TFAMSUB_AUX (COD_SUBGRUPO_FILHO INTEGER, COD_EMPRESA INTEGER, COD_FAMILIA INTEGER, "
        "COD_GRUPO INTEGER, COD_SUBGRUPO_PAI INTEGER)",
        "INSERT INTO TFAM_CFG VALUES (1, 0)",
        "INSERT INTO TFAM_CFG VALUES (2, 1)",
        "INSERT INTO TFAMGRP VALUES (1, 1, 2, 'G1')",
        "INSERT INTO TFAMGRP VALUES (1, 2, 2, 'G2')",
        "INSERT INTO TFAMGRP VALUES (1, 3, 2, 'G3')",
        "INSERT INTO TFAMGRP VALUES (1, 4, 2, 'G4')",
        "INSERT INTO TFAMGRP VALUES (1, 5, 2, 'G5')",
        "INSERT INTO TFAMGRP VALUES (1, 6, 1, 'G6 DAS TINTAS')",
        "INSERT INTO TFAMGRP VALUES (2, 1, 1, 'GRUPO FILIAL')",
        "INSERT INTO TFAMSUB VALUES (1, 1, 1, 2, 3, NULL, 0, 'SUB A')",
        "INSERT INTO TFAMSUB VALUES (1, 2, 1, 2, 3, NULL, 0, 'SUB B')",
        "INSERT INTO TFAMSUB VALUES (1, 3, 1, 2, 4, NULL, 0, 'SUB DE OUTRO GRUPO')",
        "INSERT INTO TFAMSUB VALUES (1, 4, 2, 2, 3, 1, 0, 'SUB A1')",
        "INSERT INTO TFAMSUB VALUES (1, 5, 2, 2, 3, 2, 0, 'SUB B1')",
        "INSERT INTO TFAMSUB VALUES (1, 6, 3, 2, 3, 4, 0, 'SUB A11')",
        "INSERT INTO TFAMSUB VALUES (2, 11, 0, 1, 1, NULL, 1, 'MARCADO')",
        "INSERT INTO TFAMSUB VALUES (2, 12, 0, 1, 1, NULL, 0, 'SOLTO')",
        "INSERT INTO TFAMSUB VALUES (2, 13, 0, 1, 1, NULL, 0, 'FILHO')",
        "INSERT INTO TFAMSUB_AUX VALUES (13, 2, 1, 1, 11)",
        "INSERT INTO TFAMSUB_AUX VALUES (NULL, 2, 1, 1, 12)",
        "INSERT INTO TFAMSUB_AUX VALUES (12, 2, 1, 2, 11)",
        "INSERT INTO TFAMILIA VALUES (2, 1, 'FAMILIA FILIAL', NULL)",
        "INSERT INTO TFAMILIA VALUES (1, 1, 'Tintas', 10)",
        "INSERT INTO TFAMILIA VALUES (1, 2, 'Tecidos', 20)",
        "INSERT INTO TFAMILIA VALUES (1, 3, 'Outros', NULL)",
        "INSERT INTO TCFG_NF VALUES (1, 1, 'VENDA')",
        "INSERT INTO TCFG_NF VALUES (1, 2, 'SEM PARAMETROS')",
        "INSERT INTO TCFG_NF VALUES (2, 3, 'DA FILIAL')",
        "INSERT INTO TCFG_NF_PARAMETROS VALUES (1, 1, NULL, '2', '55')",
    };
    // CODIGO_INTERNO is described here although the CREATE TABLE above does not have it. The
    // column is added further down by ALTER TABLE, once the product rows are in.
    Tabela(l, "TPRODUTO",
           {{"COD_EMPRESA", "ftInteger", 0, false}, {"CODIGO", "ftInteger", 0, true}, {"NOME", "ftString", 20, true},
            {"INATIVO", "ftSmallint", 0, false}, {"COD_FAMILIA", "ftInteger", 0, true},
            {"COD_GRUPO", "ftInteger", 0, true}, {"COD_SUBGRUPO1", "ftInteger", 0, false},
            {"DATA_CADASTRO", "ftDate", 0, false}, {"CODIGO_INTERNO", "ftString", 20, false}});
    Tabela(l, "TNOTA_FISCAL",
           {{"COD_EMPRESA", "ftInteger", 0, false}, {"CODIGO", "ftInteger", 0, true},
            {"CLIENTE", "ftString", 30, true}, {"MODELO", "ftString", 4, true}, {"SERIE", "ftString", 4, true},
            {"SUB_SERIE", "ftString", 4, false}, {"DATA_EMISSAO", "ftDate", 0, true}});
    Tabela(l, "TFORNECE",
           {{"COD_EMPRESA", "ftInteger", 0, false}, {"CODIGO", "ftInteger", 0, true}, {"NOME", "ftString", 30, true},
            {"TIPO", "ftSmallint", 0, true}, {"INATIVO", "ftSmallint", 0, false}});
    // A few hundred rows of each: families 1 to 3, groups 1 to 5, sub-groups 1 and 2.
    for (int i = 1; i <= 300; ++i) {
        // Product i gets family i % 3 + 1, group i % 5 + 1 and sub-group i % 2 + 1, and each
        // fiftieth is inactive. Product 22 therefore has family 2, group 3 and sub-group 1. The
        // expected lists in the tests repeat this arithmetic, so changing it here breaks them.
        l.push_back(QStringLiteral("INSERT INTO TPRODUTO VALUES (1, %1, 'PRODUTO %2', %3, %4, %5, %6, NULL)")
                        .arg(i)
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(i % 50 == 0 ? QStringLiteral("1") : QStringLiteral("NULL"))
                        .arg(i % 3 + 1)
                        .arg(i % 5 + 1)
                        .arg(i % 2 + 1));
        // Odd invoices have model 55 and even ones 65. The series is empty on multiples of 3 and
        // the sub-series is 3 on multiples of 4, otherwise 2. The day is i % 28 + 1, so it stays
        // between 01 and 28 and is a valid March date.
        l.push_back(QStringLiteral("INSERT INTO TNOTA_FISCAL VALUES (1, %1, 'CLIENTE %2', '%3', '%4', '%5', "
                                   "'2024-03-%6')")
                        .arg(i)
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(i % 2 ? "55" : "65")
                        .arg(i % 3 ? "1" : "")
                        .arg(i % 4 ? "2" : "3")
                        .arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        // The type cycles through 1, 2, 3, NULL and 0 as i goes from 1 to 5. Each multiple of 5
        // therefore has type 0, which is why the suppliers linked to products, families and
        // services below are all multiples of 5: they pass the plain supplier filter.
        l.push_back(QStringLiteral("INSERT INTO TFORNECE VALUES (1, %1, 'PARCEIRO %2', %3, %4)")
                        .arg(i)
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(i % 5 == 4 ? QStringLiteral("NULL") : QString::number(i % 5))
                        .arg(i % 40 == 0 ? 1 : 0));
    }
    // Same code as product 1 of the first company, so a search that dropped its company condition
    // would show one row too many.
    l.push_back("INSERT INTO TPRODUTO VALUES (2, 1, 'PRODUTO 001 DA FILIAL', NULL, 1, 1, 1, NULL)");
    // This has to come after the product inserts. They list no columns and give eight values, so a
    // ninth column at that moment would make them fail.
    l.push_back("ALTER TABLE TPRODUTO ADD CODIGO_INTERNO VARCHAR(20)");
    l.push_back("UPDATE TPRODUTO SET CODIGO_INTERNO = 'P' || CODIGO");
    // The doubled quote is SQL escaping: the stored code is A'B1. The supplier test types it to
    // check that a quote in a code does not break the lookup.
    l.push_back("UPDATE TPRODUTO SET CODIGO_INTERNO = 'A''B1' WHERE COD_EMPRESA = 1 AND CODIGO = 7");
    l.push_back("CREATE TABLE TFORNECE_MATERIAIS (COD_EMPRESA INTEGER, COD_FORNECEDOR INTEGER, COD_PRODUTO INTEGER)");
    // Product 22 is supplied by 5 and 10 in company 1. Supplier 15 is linked to the same product
    // under company 2 and must stay out of the results.
    l.push_back("INSERT INTO TFORNECE_MATERIAIS VALUES (1, 5, 22)");
    l.push_back("INSERT INTO TFORNECE_MATERIAIS VALUES (1, 10, 22)");
    l.push_back("INSERT INTO TFORNECE_MATERIAIS VALUES (2, 15, 22)");
    l.push_back("CREATE TABLE TFORNECE_FAMILIA_GRP (COD_EMPRESA INTEGER, COD_FORNECEDOR INTEGER, COD_FAMILIA INTEGER, "
                "COD_FAMILIA_GRP INTEGER)");
    // Both suppliers belong to family 2, one through group 3 and the other through group 4, so
    // choosing the group can be seen to narrow the family.
    l.push_back("INSERT INTO TFORNECE_FAMILIA_GRP VALUES (1, 20, 2, 3)");
    l.push_back("INSERT INTO TFORNECE_FAMILIA_GRP VALUES (1, 25, 2, 4)");
    l.push_back("INSERT INTO TNOTA_FISCAL VALUES (2, 1, 'CLIENTE 001', '55', '1', '2', '2024-03-02')");
    // Services and specific materials the suppliers provide (suppliers 30 to 60, all tipo 0).
    for (const char* i : {
             "CREATE TABLE TCLASSIFICACAO_MATERIAL (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, "
             "DESCRICAO VARCHAR(40), CONSTRAINT PK_TCLASSIFICACAO_MATERIAL PRIMARY KEY (COD_EMPRESA, CODIGO))",
             "INSERT INTO TCLASSIFICACAO_MATERIAL VALUES (1, 10, 'Pigmentos')",
             "INSERT INTO TCLASSIFICACAO_MATERIAL VALUES (1, 20, 'Fibras')",
             "INSERT INTO TCLASSIFICACAO_MATERIAL VALUES (1, 30, 'Sem produtos')",
             "INSERT INTO TCLASSIFICACAO_MATERIAL VALUES (2, 10, 'Da filial')",
             "CREATE TABLE TGRUPO_SERV_TERCEIRO (COD_EMPRESA INTEGER, CODIGO INTEGER, DESCRICAO VARCHAR(40))",
             "CREATE TABLE TSUB_GRUPO_SERV_TER (COD_EMPRESA INTEGER, CODIGO INTEGER, COD_GRUPO_SERV_TER INTEGER, "
             "DESCRICAO VARCHAR(40))",
             "CREATE TABLE TFORNECE_SERV_TE (COD_EMPRESA INTEGER, COD_FORNECEDOR INTEGER, COD_GRUPO_SERV_TER INTEGER, "
             "COD_SUB_GRUPO_SERV_TER INTEGER)",
             "CREATE TABLE TTIPO_ME (COD_EMPRESA INTEGER, CODIGO INTEGER, DESCRICAO VARCHAR(40))",
             "CREATE TABLE TFORMATO_ME (COD_EMPRESA INTEGER, CODIGO INTEGER, DESCRICAO VARCHAR(40))",
             "CREATE TABLE TFORNECE_ME (COD_EMPRESA INTEGER, COD_FORNECEDOR INTEGER, COD_PRODUTO INTEGER, "
             "COD_TIPO_ME INTEGER)",
             "INSERT INTO TGRUPO_SERV_TERCEIRO VALUES (1, 1, 'PINTURA')",
             "INSERT INTO TGRUPO_SERV_TERCEIRO VALUES (1, 2, 'USINAGEM')",
             "INSERT INTO TGRUPO_SERV_TERCEIRO VALUES (2, 3, 'DA FILIAL')",
             "INSERT INTO TSUB_GRUPO_SERV_TER VALUES (1, 1, 1, 'ELETROSTATICA')",
             "INSERT INTO TSUB_GRUPO_SERV_TER VALUES (1, 2, 1, 'LIQUIDA')",
             "INSERT INTO TSUB_GRUPO_SERV_TER VALUES (1, 3, 2, 'TORNO')",
             "INSERT INTO TSUB_GRUPO_SERV_TER VALUES (2, 4, 1, 'SUB DA FILIAL')",
             "INSERT INTO TFORNECE_SERV_TE VALUES (1, 30, 1, 1)",
             "INSERT INTO TFORNECE_SERV_TE VALUES (1, 35, 1, 2)",
             "INSERT INTO TFORNECE_SERV_TE VALUES (1, 45, 2, 3)",
             "INSERT INTO TFORNECE_SERV_TE VALUES (2, 60, 1, 1)",
             "INSERT INTO TTIPO_ME VALUES (1, 1, 'ACO')",
             "INSERT INTO TTIPO_ME VALUES (1, 2, 'ALUMINIO')",
             "INSERT INTO TTIPO_ME VALUES (2, 3, 'DA FILIAL')",
             "INSERT INTO TFORMATO_ME VALUES (1, 1, 'CHAPA')",
             "INSERT INTO TFORMATO_ME VALUES (1, 2, 'BARRA')",
             "INSERT INTO TFORNECE_ME VALUES (1, 50, 1, 1)",
             "INSERT INTO TFORNECE_ME VALUES (1, 55, 1, 2)",
             "INSERT INTO TFORNECE_ME VALUES (1, 60, 2, 1)",
         })
        l.push_back(QString::fromUtf8(i));
    return l;
}

// Shares one Firebird database among all tests of the suite, while the connection, the company
// table and the recorded dialogs are new for each test. Rows that a test adds to the database stay
// there for the tests after it, so that test has to delete them itself.
class TelasLista : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { banco = NovoBancoFirebird(Instrucoes(Fixture())); }
    static void TearDownTestSuite() { banco.reset(); }

    void SetUp() override
    {
        // The library keeps session state in globals, so each test starts by setting them. User 7
        // and company 1 are the pair seen later in section names such as
        // "OPCAO_PESQ_ITEM_1;7TPRODUTO".
        ASSERT_TRUE(banco->IsValid()) << banco->Error().toStdString();
        XTabelasSistema.clear();
        XCodUsuario = 7;
        XSessaoSemEmpresa = false;
        XOcultaBotoesUsuario = false;
        ConectaFirebird(con, fab, *banco, cache.path());
        ASSERT_TRUE(con.Connected());
        // The screens remember their options in TINI, inside the shared database. Without this
        // delete, a "contains" choice left by one test would be the starting option of the next
        // and change which rows it finds.
        con.SqlConnection().Execute("delete from TINI");
        empresa.SetConnection(&con);
        empresa.SetTableName("TEMPRESA");
        // The company table is reduced to one record, so the component searches as company 1. That
        // is where the leading 1 of keys such as "1;22" comes from.
        empresa.SetFilter("CODIGO = 1");
        empresa.SetFiltered(true);
        empresa.Open();
    }
    void TearDown() override
    {
        empresa.Close();
        XTabelasSistema.clear();
        XCodUsuario = 0;
        XOcultaBotoesUsuario = false;
    }

    // Runs the component of a kind; Roteiro drives its screen while it is shown.
    template <class Tela>
    QString Executa(TTTelaPesquisa tipo, const std::function<void(Tela&)>& roteiro, const QString& nome = QString())
    {
        // The component gets its connection, company, search name and kind before it runs. The
        // screen is made only inside Executa, through the factory, so a test can touch it nowhere
        // but in its roteiro.
        TPesquisaQOR p;
        p.SetProp_Connection(&con);
        p.SetProp_TBEmpresa(&empresa);
        p.SetProp_NomePesquisa(nome);
        p.SetTipoTelaPesquisa(tipo);
        // The inner function takes the place of the modal loop: it shows the screen, runs the
        // script and returns the result at once. A script that has chosen a row has already closed
        // the screen; if it is still visible it is rejected, which ends the search without a
        // choice.
        p.SetFabricaTela([&](TTTelaPesquisa t, TComponent*) {
            return CriaTelaPesquisaLista(t, [&](QDialog& d) {
                d.show();
                auto* tela = qobject_cast<Tela*>(&d);
                // An ASSERT cannot be used here because this function returns a value, so the
                // check is an EXPECT and the "if" below guards the call.
                EXPECT_TRUE(tela);
                if (tela)
                    roteiro(*tela);
                if (d.isVisible())
                    d.reject();
                return d.result();
            });
        });
        // The result is the chosen record's key, with the fields joined by a semicolon: product 22
        // of company 1 gives "1;22".
        return p.Executa();
    }

    // Searches as a user does: empties the box, types the text and presses Return. The clear
    // matters because a script often calls this several times on the same screen.
    static void Digita(TFMPesquisa& t, const QString& texto)
    {
        t.EPesquisa->clear();
        QTest::keyClicks(t.EPesquisa, texto);
        QTest::keyClick(t.EPesquisa, Qt::Key_Return);
    }
    // Reads one column of the results by row index rather than by stepping through the records.
    // Null values come back as empty strings, which the supplier type test relies on.
    static QStringList Coluna(TFMPesquisa& t, const char* campo)
    {
        QStringList r;
        TDataSet* d = t.XTB();
        d->FetchAll(); // the answer comes in packets: the whole of it
        for (int i = 0; i < d->RowCount(); ++i)
            r.append(d->RowValue(i, d->FieldByName(campo)).AsString());
        return r;
    }
    // The screen as drawn (also written to ZEQ_SHOT_DIR when that names a folder): the text
    // typed, each result row in sight with its values, nothing under the last one.
    static void Grava(TFMPesquisa& t, const char* arquivo)
    {
        // Pending layout and paint events must be handled first, or the picture could show the
        // state before the last search. The file name's part before the dot becomes the name of
        // the shot.
        QApplication::processEvents();
        const QImage foto = SalvaTela(t, QString::fromLatin1(arquivo).section(u'.', 0, 0));
        // Counting colours avoids comparing with a stored picture: a region with more than one
        // colour has something drawn on it, and a blank one has exactly one.
        EXPECT_GT(CoresNaRegiao(foto, RegiaoNaTela(foto, t, *t.EPesquisa)), 1);
        QTreeView* grade = t.TBGridPesq->Views(0)->TreeView();
        QWidget* area = grade->viewport();
        ASSERT_GT(grade->model()->rowCount(), 0);
        QRect ultima;
        for (int linha = 0; linha < grade->model()->rowCount(); ++linha) {
            const QRect r = grade->visualRect(grade->model()->index(linha, 0));
            // Stops at the first row that is cut off by the lower edge. ultima then holds the last
            // row that is wholly in view, which the check below the rows starts from.
            if (r.bottom() > area->height())
                break;
            ultima = r;
            EXPECT_GT(CoresNaRegiao(foto, RegiaoNaTela(foto, t, *area, QRect(0, r.top(), area->width(), r.height())), 1), 1)
                << linha;
        }
        ASSERT_TRUE(ultima.isValid());
        // The space under the rows is checked only when there is enough of it. The strip starts 4
        // pixels below the last row, leaving its border out, and must have a single colour.
        if (area->height() - ultima.bottom() > 12) {
            EXPECT_EQ(CoresNaRegiao(foto, RegiaoNaTela(foto, t, *area,
                                                       QRect(0, ultima.bottom() + 4, area->width(),
                                                             area->height() - ultima.bottom() - 4))),
                      1);
        }
    }
    static void Escolhe(TFMPesquisa& t) { QTest::keyClick(t.TBGridPesq->Views(0)->TreeView(), Qt::Key_Return); }

    // Static, so that SetUpTestSuite can fill it before the first test object exists. The members
    // below it are made anew with each test.
    static inline std::unique_ptr<FirebirdFixture> banco;
    QTemporaryDir cache;
    TFabricaFixa fab;
    TQORConnection con;
    TTB empresa;
    TDialogosGravados dialogos;
};

TEST_F(TelasLista, EveryListKindHasItsScreen)
{
    for (TTTelaPesquisa t : {tpProduto, tpNotaFiscal, tpFornecedor, tpVendedor, tpTransportadora, tpFornecedorGeral,
                             tpFornecedorTransportadora})
        EXPECT_TRUE(CriaTelaPesquisa(t, nullptr)) << t;
    // The list factory answers with nothing for a kind that is not one of its list screens, so a
    // caller has to be ready for an empty result.
    EXPECT_FALSE(CriaTelaPesquisaLista(tpPlanoContasTodos));
}

// The own screens take four fifths of the monitor's height and hide their extra buttons
// when the library says so; the general screen keeps its buttons.
TEST_F(TelasLista, OwnScreensSizeAndExtraButtons)
{
    // Runs a screen directly, without the component, and reports whether its extra button was
    // visible. The button must be asked while the screen is shown, since isVisible is false for a
    // closed window.
    auto roda = [this](TFMPesquisa& tela, const char* tabela) {
        SCOPED_TRACE(tabela);
        bool visivel = false;
        tela.SetExecucaoModal([&](QDialog& d) {
            d.show();
            const QRect m = d.screen()->geometry();
            // The percentage comes from the screen's own policy: with 80 and a monitor 1000 pixels
            // high the screen must be 800 high, and the general screen with 70 would be 700. The
            // width does not depend on the policy.
            EXPECT_EQ(d.height(), qRound(m.height() * (tela.Politica().AlturaPercentual / 100.0)));
            EXPECT_EQ(d.width(), m.width() - 40);
            visivel = tela.BtnUserButton1->isVisible();
            d.reject();
            return d.result();
        });
        TPedidoPesquisaGeral p;
        p.ConexaoPesquisa = p.ConexaoXTB = &con;
        p.Xtabela = tabela;
        p.XCodEmpresa = 1;
        // The button needs a caption to be offered at all in this test; with it, the hiding flag
        // is what makes the difference between the calls below.
        p.UserCaption1 = "EXTRA";
        tela.Executa(p);
        return visivel;
    };
    XOcultaBotoesUsuario = true;
    TFMPesquisa_ produto;
    EXPECT_FALSE(roda(produto, "TPRODUTO"));
    TFMPesquisaNotaFiscal nota;
    EXPECT_FALSE(roda(nota, "TNOTA_FISCAL"));
    TFMPesqFornecedor fornecedor;
    EXPECT_FALSE(roda(fornecedor, "TFORNECE"));
    TFMPesquisa geral;
    // The flag is still on here, yet the button stays, because the general policy has
    // OcultaBotoesUsuario false.
    EXPECT_TRUE(roda(geral, "TPRODUTO"));
    XOcultaBotoesUsuario = false;
    TFMPesquisa_ outro;
    EXPECT_TRUE(roda(outro, "TPRODUTO"));
}

TEST_F(TelasLista, ProductSearchNarrowedByClassification)
{
    const QString chave = Executa<TFMPesquisa_>(tpProduto, [this](TFMPesquisa_& t) {
        EXPECT_EQ(t.BuscaAtual()->NomePesquisa, "TPRODUTO_P_NOME");
        EXPECT_EQ(t.TBGridPesq->prop_NomeFormINI, "PESQ_PADRAO_PRODUTOTPRODUTO");
        EXPECT_FALSE(t.RGAtivos->isHidden());
        // Set directly on the screen, without going through the cascade, so this test covers the
        // condition and not the boxes. Family 2 and group 3 leave sub-groups free.
        t.Classificacao = {2, 3};
        t.RGOpcao->button(opContendo)->click();
        Digita(t, "PRODUTO 0");
        // Family 2 and group 3 only: i % 3 == 1 and i % 5 == 2 among 1..99, the inactive 50 left out.
        QStringList esperados;
        // The two remainders meet at 7 and then each 15: products 7, 22, 37, 52, 67, 82 and 97.
        for (int i = 1; i < 100; ++i)
            if (i % 3 == 1 && i % 5 == 2 && i % 50 != 0)
                esperados << QString::asprintf("PRODUTO %03d", i);
        EXPECT_EQ(Coluna(t, "NOME"), esperados);
        for (const QString& f : Coluna(t, "COD_FAMILIA"))
            EXPECT_EQ(f, "2");
        Grava(t, "pesquisa-produto.png");
        // Down in the search box moves to the second result, so Return in the grid chooses product
        // 22 and not 7. This is where the "1;22" below comes from.
        QTest::keyClick(t.EPesquisa, Qt::Key_Down);
        Escolhe(t);
    });
    EXPECT_EQ(chave, "1;22");
    EXPECT_TRUE(dialogos->Messages().empty());
    // Remembered under the product screen's own sections.
    EXPECT_EQ(LeValorTINI("OPCAO_PESQ_ITEM_1;7TPRODUTO", "INDEX", "", &con), "2");
    EXPECT_EQ(LeValorTINI("OPCAO_PESQ_PADRAO_1;7TPRODUTO", "INDEX", "", &con), "");
}

// Gives the raw item texts in order, a blank entry included. Use Escolhas for the cascade levels
// that start with a blank.
static QStringList Itens(const QComboBox* c)
{
    QStringList r;
    for (int i = 0; i < c->count(); ++i)
        r << c->itemText(i);
    return r;
}

// The choices of a cascade level, after the blank entry that clears it.
static QStringList Escolhas(const QComboBox* c)
{
    // An empty level has no blank entry either, so it is returned as it is. On a filled one the
    // blank is checked and removed, which keeps the expected lists to real choices.
    QStringList r = Itens(c);
    if (!r.isEmpty()) {
        EXPECT_EQ(r.front(), QString()) << "no blank entry first";
        r.pop_front();
    }
    return r;
}

// Chooses a list's item by its text, as the user does.
static void EscolheItem(QComboBox* c, const QString& texto)
{
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand. Without it the code that listens for a choice would not run. A text
    // that is not in the list stops here instead of clearing the box with index -1.
    const int i = c->findText(texto);
    ASSERT_GE(i, 0) << texto.toStdString();
    c->setCurrentIndex(i);
    emit c->activated(i);
}

// Family, group and first sub-group chosen in the cascade narrow the products.
TEST_F(TelasLista, ProductCascadeFiltersThroughThreeLevels)
{
    const QString chave = Executa<TFMPesquisa_>(tpProduto, [](TFMPesquisa_& t) {
        TFrame_SubGrupos* f = t.Frame_SubGrupos1;
        EXPECT_FALSE(f->SubNiveisIndependentes);
        EXPECT_EQ(Escolhas(f->edFamilia), (QStringList{"Outros", "Tecidos", "Tintas"}));
        EXPECT_EQ(f->edGrupo->count(), 0);
        std::vector<TTBLookupCombo*> fechados;
        // Records the boxes that raise the close-up event, in order. The expected list further
        // down has the group and the first two sub-groups but not the family.
        f->OnCloseUp = [&](TTBLookupCombo* s) { fechados.push_back(s); };
        // The first argument is the level, 0 for the family, 1 for the group and 2 onwards for the
        // sub-groups; the second is the code, not the position in the list. Levels are chosen from
        // the top down, because each choice fills the list of the next one.
        ASSERT_TRUE(f->Escolhe(0, 2));
        EXPECT_TRUE(fechados.empty()); // the family raises none
        EXPECT_EQ(Escolhas(f->edGrupo), (QStringList{"G1", "G2", "G3", "G4", "G5"}));
        ASSERT_TRUE(f->Escolhe(1, 3));
        // Only the first-level sub-groups of family 2 and group 3 are offered. The one of group 4
        // is left out, and SUB A1 and SUB B1 wait for their own parent.
        EXPECT_EQ(Escolhas(f->edSubGrupo[0]), (QStringList{"SUB A", "SUB B"}));
        EXPECT_EQ(f->edSubGrupo[1]->count(), 0);
        ASSERT_TRUE(f->Escolhe(2, 1));
        EXPECT_EQ(Escolhas(f->edSubGrupo[1]), (QStringList{"SUB A1"}));
        ASSERT_TRUE(f->Escolhe(3, 4));
        EXPECT_EQ(Escolhas(f->edSubGrupo[2]), (QStringList{"SUB A11"}));
        EXPECT_EQ(fechados, (std::vector<TTBLookupCombo*>{f->edGrupo, f->edSubGrupo[0], f->edSubGrupo[1]}));
        // Another sub-group 1 empties the levels below it.
        ASSERT_TRUE(f->Escolhe(2, 2));
        // Before this the codes were 2, 3, 1, 4. Going from sub-group 1 to 2 drops the 4, since
        // SUB A1 hangs from SUB A, and offers SUB B1 in its place.
        EXPECT_EQ(f->Codigos(), (TClassificacao{2, 3, 2}));
        EXPECT_EQ(Escolhas(f->edSubGrupo[1]), (QStringList{"SUB B1"}));
        EXPECT_EQ(f->edSubGrupo[2]->count(), 0);
        ASSERT_TRUE(f->Escolhe(2, 1));
        t.RGOpcao->button(opContendo)->click();
        Digita(t, "PRODUTO 0");
        // Family 2 (i % 3 == 1), group 3 (i % 5 == 2), sub-group 1 (i even), below 100, 50 inactive.
        QStringList esperados;
        // The three conditions meet at 22 and then each 30, so the expected products are 22, 52
        // and 82.
        for (int i = 1; i < 100; ++i)
            if (i % 3 == 1 && i % 5 == 2 && i % 2 == 0 && i % 50 != 0)
                esperados << QString::asprintf("PRODUTO %03d", i);
        EXPECT_EQ(Coluna(t, "NOME"), esperados);
        Grava(t, "pesquisa-produto-cascata.png");
        // Another family clears the group and every sub-group and lists its own groups.
        ASSERT_TRUE(f->Escolhe(0, 1));
        EXPECT_EQ(f->Codigos(), (TClassificacao{1}));
        EXPECT_EQ(Escolhas(f->edGrupo), (QStringList{"G6 DAS TINTAS"}));
        EXPECT_EQ(f->edSubGrupo[0]->count(), 0);
        // The chain has to be rebuilt after the change of family. The last search again finds 22,
        // 52 and 82, and Down goes to the second, which gives the key "1;52".
        ASSERT_TRUE(f->Escolhe(0, 2));
        ASSERT_TRUE(f->Escolhe(1, 3));
        ASSERT_TRUE(f->Escolhe(2, 1));
        Digita(t, "PRODUTO 0");
        QTest::keyClick(t.EPesquisa, Qt::Key_Down);
        Escolhe(t);
    });
    EXPECT_EQ(chave, "1;52");
}

// A level cleared by its blank entry, Delete or Backspace clears the levels below it and
// widens the product search to the levels above.
TEST_F(TelasLista, ACascadeLevelClearedWidensTheSearch)
{
    enum TComo { pelaEntrada, peloDelete, peloBackspace };
    struct Caso
    {
        int nivel;
        TComo como;
    };
    // Each of the three levels is cleared in two ways and each way is used on two levels, so the
    // six rows cover both without trying all nine pairs. The rows run on the same screen, one
    // after another.
    const Caso casos[] = {{2, pelaEntrada}, {1, peloDelete}, {0, peloBackspace},
                          {2, peloBackspace}, {1, pelaEntrada}, {0, peloDelete}};
    Executa<TFMPesquisa_>(tpProduto, [&](TFMPesquisa_& t) {
        TFrame_SubGrupos* f = t.Frame_SubGrupos1;
        std::vector<TTBLookupCombo*> fechados;
        f->OnCloseUp = [&](TTBLookupCombo* s) { fechados.push_back(s); };
        t.RGOpcao->button(opContendo)->click();
        // Nothing chosen yet: the keys leave the level as it is.
        QTest::keyClick(f->edFamilia, Qt::Key_Delete);
        EXPECT_EQ(f->Codigos(), TClassificacao{});
        EXPECT_EQ(Escolhas(f->edFamilia), (QStringList{"Outros", "Tecidos", "Tintas"}));
        for (const Caso& c : casos) {
            SCOPED_TRACE("level " + std::to_string(c.nivel) + " way " + std::to_string(c.como));
            // Each case starts from the full chain 2, 3, 1, 4, whatever the previous case left
            // cleared.
            ASSERT_TRUE(f->Escolhe(0, 2));
            ASSERT_TRUE(f->Escolhe(1, 3));
            ASSERT_TRUE(f->Escolhe(2, 1));
            ASSERT_TRUE(f->Escolhe(3, 4));
            // Building the chain has raised events of its own. They are thrown away here so that
            // only the clearing is counted.
            fechados.clear();
            TTBLookupCombo* nivel = f->Nivel(c.nivel);
            if (c.como == pelaEntrada)
                EscolheItem(nivel, QString());
            else
                QTest::keyClick(nivel, c.como == peloDelete ? Qt::Key_Delete : Qt::Key_Backspace);
            TClassificacao esperada{};
            const TClassificacao cadeia{2, 3, 1, 4};
            // The expected codes are the chain cut at the cleared level: level 2 keeps {2, 3},
            // level 1 keeps {2}, and level 0 keeps nothing.
            for (int n = 0; n < c.nivel; ++n)
                esperada[static_cast<size_t>(n)] = cadeia[static_cast<size_t>(n)];
            EXPECT_EQ(f->Codigos(), esperada);
            EXPECT_EQ(nivel->currentText(), QString());
            EXPECT_FALSE(Escolhas(nivel).isEmpty()); // it may be chosen again
            // There are nine levels in all, the family, the group and seven sub-groups. Those
            // below the cleared one must be empty of items too, not merely unselected.
            for (int n = c.nivel + 1; n < 9; ++n)
                EXPECT_EQ(f->Nivel(n)->count(), 0) << n;
            // Clearing raises the event once, for the cleared box alone and not for the levels
            // emptied with it. The family raises none, just as when it is chosen.
            EXPECT_EQ(fechados, c.nivel ? std::vector<TTBLookupCombo*>{nivel} : std::vector<TTBLookupCombo*>{});
            Digita(t, "PRODUTO 0");
            QStringList esperados;
            // Clearing the sub-group leaves 7, 22, 37 and so on; clearing the group as well leaves
            // all of family 2. Product 50 is in family 3, so its being inactive shows only when
            // the family is cleared too.
            for (int i = 1; i < 100; ++i)
                if ((c.nivel < 1 || i % 3 == 1) && (c.nivel < 2 || i % 5 == 2) && i % 50 != 0)
                    esperados << QString::asprintf("PRODUTO %03d", i);
            EXPECT_EQ(Coluna(t, "NOME"), esperados);
        }
    });
}

// Independent levels: the first lists the marked sub-groups and those hanging from no other,
// a link row without a child hiding nothing.
TEST_F(TelasLista, CascadeWithIndependentLevels)
{
    // The frame is used alone here, without a search screen, so the connection, company and kind
    // of levels are set by hand. They have to be in place before AtualizaCombos, which reads the
    // lists with them.
    TFrame_SubGrupos f;
    f.Connection = &con;
    f.CodEmpresa = 2;
    f.SubNiveisIndependentes = true;
    f.AtualizaCombos();
    EXPECT_EQ(Escolhas(f.edFamilia), (QStringList{"FAMILIA FILIAL"}));
    ASSERT_TRUE(f.Escolhe(0, 1));
    ASSERT_TRUE(f.Escolhe(1, 1));
    // MARCADO is there by its flag. SOLTO has a parent only in a link row of group 2, so within
    // group 1 it hangs from nothing. FILHO is the child of 11 in group 1 and appears only once
    // that parent is chosen.
    EXPECT_EQ(Escolhas(f.edSubGrupo[0]), (QStringList{"MARCADO", "SOLTO"}));
    ASSERT_TRUE(f.Escolhe(2, 11));
    // The link row of another group does not count.
    EXPECT_EQ(Escolhas(f.edSubGrupo[1]), (QStringList{"FILHO"}));
    f.Connection = nullptr;
    f.AtualizaCombos(); // without a connection nothing changes
    EXPECT_EQ(Escolhas(f.edSubGrupo[1]), (QStringList{"FILHO"}));
}

TEST_F(TelasLista, ProductMaterialClassWithoutProductsFindsNothing)
{
    Executa<TFMPesquisa_>(tpProduto, [this](TFMPesquisa_& t) {
        // The company's classes, chosen in the cascade.
        TTBLookupCombo* classe = t.Frame_SubGrupos1->edClassificacao;
        ASSERT_TRUE(classe->isVisible());
        // The list shows the descriptions in upper case, stored as "Pigmentos" and so on, and
        // company 2's class is not in it. There is no blank entry at the start, hence Itens rather
        // than Escolhas.
        EXPECT_EQ(Itens(classe), (QStringList{"PIGMENTOS", "FIBRAS", "SEM PRODUTOS"}));
        // Class 10 belongs to family 1, whose products are the multiples of 3. Among 001 to 009
        // that gives 3, 6 and 9.
        EscolheItem(classe, "PIGMENTOS");
        Digita(t, "PRODUTO 00");
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PRODUTO 003", "PRODUTO 006", "PRODUTO 009"}));
        EscolheItem(classe, "SEM PRODUTOS");
        Digita(t, "PRODUTO");
        EXPECT_TRUE(t.XTB()->IsEmpty());
        // The box is emptied before ClasseMaterial is set, so the searches below depend on the
        // property and not on a class still chosen in the cascade.
        classe->setCurrentIndex(-1);
        t.ClasseMaterial = 10;
        Digita(t, "PRODUTO 00");
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PRODUTO 003", "PRODUTO 006", "PRODUTO 009"}));
        t.ClasseMaterial = 30;
        Digita(t, "PRODUTO");
        EXPECT_TRUE(t.XTB()->IsEmpty());
    });
    // Two of the searches find nothing, once through the box and once through the property, and
    // each gives one message. The size is asserted first because the next line reads the first
    // message.
    ASSERT_EQ(dialogos->Messages().size(), 2u);
    EXPECT_EQ(dialogos->Messages()[0].text, U("Pesquisa não encontrada"));
}

TEST_F(TelasLista, ProductCodeSearchGivesWayToNameOrTechnicalDescription)
{
    // The product screen takes the name only from the product form; the screen itself is
    // asked directly here.
    TFMPesquisa_ tela;
    tela.SetExecucaoModal([](QDialog& d) {
        d.show();
        d.reject();
        return d.result();
    });
    TPedidoPesquisaGeral p;
    p.ConexaoPesquisa = p.ConexaoXTB = &con;
    p.Xtabela = "TPRODUTO";
    p.XCodEmpresa = 1;
    // The code search is asked for by its full name, and the screen opens on the name or technical
    // description search instead. The same screen then runs again with a name that does not exist
    // and must end on that search as well.
    p.XNomePesquisa = "TPRODUTO_P_CODI";
    tela.Executa(p);
    EXPECT_EQ(tela.BuscaAtual()->NomePesquisa, "TPRODUTO_P_N_ES");
    p.XNomePesquisa = "NAO_EXISTE";
    tela.Executa(p);
    EXPECT_EQ(tela.BuscaAtual()->NomePesquisa, "TPRODUTO_P_N_ES");
}

TEST_F(TelasLista, ProductDateSearchHidesTheTextBox)
{
    Executa<TFMPesquisa_>(tpProduto, [](TFMPesquisa_& t) {
        t.TBPesquisa->setFocus();
        // Row 3 is the fourth search of TPRODUTO, the one on DATA_CADASTRO, and row 1 is the code
        // search. Both the text box and the date box are hidden for the date.
        t.TBPesquisa->setCurrentCell(3, 0);
        EXPECT_TRUE(t.EPesquisa->isHidden());
        EXPECT_TRUE(t.TBData1->isHidden());
        t.TBPesquisa->setCurrentCell(1, 0);
        EXPECT_FALSE(t.EPesquisa->isHidden());
        // Only a text field's size limits the box.
        EXPECT_EQ(t.EPesquisa->maxLength(), 30);
    });
}

TEST_F(TelasLista, InvoiceSearchByConfiguration)
{
    const QString chave = Executa<TFMPesquisaNotaFiscal>(tpNotaFiscal, [this](TFMPesquisaNotaFiscal& t) {
        EXPECT_TRUE(t.RGAtivos->isHidden());
        EXPECT_EQ(t.TBGridPesq->prop_NomeFormINI, "PESQ_PADRAO_NFTNOTA_FISCAL");
        // The company's own configurations only.
        QStringList cfg;
        // The first entry is blank and the others follow by description, so VENDA is at index 2
        // although its code is 1. "DA FILIAL" belongs to company 2 and is absent.
        for (int i = 0; i < t.edConfig->count(); ++i)
            cfg << t.edConfig->itemText(i);
        EXPECT_EQ(cfg, (QStringList{"", "SEM PARAMETROS", "VENDA"}));
        t.edConfig->setCurrentIndex(2);
        // Changing the index from code is not a user's choice, so the configuration is applied
        // explicitly. Its null series must become an empty box, which then adds no condition to
        // the search.
        t.AplicaConfiguracao();
        EXPECT_EQ(t.edModelo->text(), "55");
        EXPECT_EQ(t.edSerie->text(), "");
        EXPECT_EQ(t.edSubSerie->text(), "2");
        Digita(t, "CLIENTE 01");
        // Model 55 (odd) and sub-series 2 (not a multiple of 4): 11, 13, 15, 17, 19.
        EXPECT_EQ(Coluna(t, "CLIENTE"),
                  (QStringList{"CLIENTE 011", "CLIENTE 013", "CLIENTE 015", "CLIENTE 017", "CLIENTE 019"}));
        // A configuration without parameters searches every model and series.
        t.edConfig->setCurrentIndex(1);
        t.edConfig->setFocus();
        // Return in the configuration box both applies it and searches: the rows below are read
        // without typing again. The text "CLIENTE 01" is still in the box, so the ten rows are
        // invoices 10 to 19, and the first gives the key "1;10".
        QTest::keyClick(t.edConfig, Qt::Key_Return);
        EXPECT_TRUE(t.edModelo->text().isEmpty() && t.edSubSerie->text().isEmpty());
        EXPECT_EQ(Coluna(t, "CLIENTE").size(), 10);
        Grava(t, "pesquisa-nota-fiscal.png");
        Escolhe(t);
    });
    EXPECT_EQ(chave, "1;10");
    EXPECT_EQ(LeValorTINI("OPCAO_PESQ_PADRAO_NF_1;7TNOTA_FISCAL", "INDEX", "", &con), "0");
}

TEST_F(TelasLista, InvoiceSectionsKeepTheCompanyAndDropMissingFields)
{
    // Even in a session without company the section read at the end still holds the 1, because the
    // invoice policy has RespeitaSessaoSemEmpresa false.
    XSessaoSemEmpresa = true;
    TTB resultados;
    resultados.SetConnection(&con);
    resultados.SetTableName("TNOTA_FISCAL");
    // The table has no such column. The invoice policy checks the extra fields, so it is taken out
    // of the select list and reported once, instead of letting the statement fail.
    resultados.prop_CamposAdicionaisParaPesquisa = "VALOR_TOTAL";
    TFMPesquisaNotaFiscal tela;
    tela.SetExecucaoModal([](QDialog& d) {
        d.show();
        d.reject();
        return d.result();
    });
    TPedidoPesquisaGeral p;
    p.ConexaoPesquisa = p.ConexaoXTB = &con;
    p.Xtabela = "TNOTA_FISCAL";
    p.XCodEmpresa = 1;
    p.TTBPesquisa = &resultados;
    tela.Executa(p);
    XSessaoSemEmpresa = false;
    EXPECT_FALSE(tela.XCamposSelect.contains("VALOR_TOTAL"));
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text,
              U("Campo \"VALOR_TOTAL\" da cláusula de seleção da tabela de Pesquisa (XTB) \"TNOTA_FISCAL\" não "
                "encontrado!\rVerificar propriedade _CamposSQL e/ou _CamposAdicionaisXTbPesquisa"));
    EXPECT_EQ(LeValorTINI("OPCAO_PESQ_PADRAO_NF_1;7TNOTA_FISCAL", "INDEX", "", &con), "0");
}

TEST_F(TelasLista, SupplierKinds)
{
    struct Caso
    {
        TTTelaPesquisa tipo;
        QStringList tipos; // TIPO of the rows found among PARCEIRO 001..009
        bool grupo;
    };
    // PARCEIRO 001 to 009 have the types 1, 2, 3, null, 0, 1, 2, 3, null, and an empty string
    // stands for null. Plain suppliers are thus 4, 5 and 9, sellers 2, 3, 7 and 8, and carriers 1
    // and 6. The general kind shows all nine. The order is that of the names, so the lists can be
    // compared directly.
    const Caso casos[] = {
        {tpTransportadora, {"1", "1"}, false},
        {tpVendedor, {"2", "3", "2", "3"}, false},
        {tpFornecedor, {"", "0", ""}, true},
        {tpFornecedorTransportadora, {"1", "", "0", "1", ""}, true},
        {tpFornecedorGeral, {"1", "2", "3", "", "0", "1", "2", "3", ""}, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        const QString chave = Executa<TFMPesqFornecedor>(c.tipo, [&](TFMPesqFornecedor& t) {
            // The supplies group is offered only for the two kinds that include plain suppliers.
            EXPECT_EQ(t.RGFornecedor->isVisible(), c.grupo);
            EXPECT_EQ(t.TBGridPesq->prop_NomeFormINI, "PESQ_PADRAO_FORNECETFORNECE");
            Digita(t, "PARCEIRO 00");
            EXPECT_EQ(Coluna(t, "TIPO"), c.tipos);
            if (c.tipo == tpFornecedorGeral)
                Grava(t, "pesquisa-fornecedor.png");
            Escolhe(t);
        });
        EXPECT_FALSE(chave.isEmpty());
    }
    EXPECT_EQ(LeValorTINI("OPCAO_PESQ_PAD_FUNC_1;7TFORNECE", "INDEX", "", &con), "0");
}

// The supplier screen's product code field opens the product search inside it; the
// product chosen there narrows the suppliers to those that supply it.
TEST_F(TelasLista, SupplierOfAProductChosenInTheNestedProductSearch)
{
    int aninhadas = 0;
    const QString chave = Executa<TFMPesqFornecedor>(tpFornecedor, [&](TFMPesqFornecedor& t) {
        ASSERT_TRUE(t.RGFornecedor->isVisible());
        // The product field has a search component of its own, so it needs its own factory.
        // Otherwise the inner screen would not be driven by this script.
        t.PesqProduto->SetFabricaTela([&](TTTelaPesquisa k, TComponent*) {
            EXPECT_EQ(k, tpProduto);
            return CriaTelaPesquisaLista(k, [&](QDialog& d) {
                d.show();
                ++aninhadas;
                auto* p = qobject_cast<TFMPesquisa_*>(&d);
                EXPECT_TRUE(p);
                if (p) {
                    // The exact option keeps the inner search to product 22 alone, so Return in
                    // the grid needs no prior move.
                    p->RGOpcao->button(opExato)->click();
                    Digita(*p, "PRODUTO 022");
                    Escolhe(*p);
                }
                if (d.isVisible())
                    d.reject();
                return d.result();
            });
        });
        // Opens the inner search and returns once it is closed. The field then shows the internal
        // code, P22, and not the numeric key, with the name in the box beside it.
        t.TBCCodProduto->DropDown();
        EXPECT_EQ(t.TBCCodProduto->text(), "P22");
        EXPECT_EQ(t.Edit1->text(), "PRODUTO 022");
        t.RGOpcao->button(opContendo)->click();
        Digita(t, "PARCEIRO");
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 005", "PARCEIRO 010"}));
        Grava(t, "pesquisa-fornecedor-produto.png");
        // A typed code is a value, whatever it holds; the product supplies nobody.
        t.TBCCodProduto->setText("A'B1");
        // Typed text is resolved without opening the inner screen. The code A'B1 belongs to
        // product 7, so the name proves that the quote reached the database as data.
        t.ResolveProduto();
        EXPECT_EQ(t.Edit1->text(), "PRODUTO 007");
        // An unknown code empties both boxes.
        t.TBCCodProduto->setText("NADA");
        t.ResolveProduto();
        EXPECT_TRUE(t.TBCCodProduto->text().isEmpty() && t.Edit1->text().isEmpty());
        // A product and a family: the suppliers of either; the group narrows the family's.
        EXPECT_FALSE(t.edGrupo->isEnabled());
        t.edFamilia->setCurrentIndex(t.edFamilia->findText("Tecidos"));
        // The index was set from code, so the family change is handled by calling this directly.
        // It fills the group list and enables it, as the group has no meaning without a family.
        t.MudouFamilia();
        ASSERT_TRUE(t.edGrupo->isEnabled());
        t.TBCCodProduto->setText("P22");
        Digita(t, "PARCEIRO");
        // Suppliers 5 and 10 come from the product and 20 and 25 from the family. Choosing G3 then
        // removes 25, which supplies group 4, while the product's suppliers stay: the group
        // applies to the family's side only.
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 005", "PARCEIRO 010", "PARCEIRO 020", "PARCEIRO 025"}));
        t.edGrupo->setCurrentIndex(t.edGrupo->findText("G3"));
        Digita(t, "PARCEIRO");
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 005", "PARCEIRO 010", "PARCEIRO 020"}));
        // Another family empties the group.
        t.edFamilia->setCurrentIndex(t.edFamilia->findText("Tintas"));
        t.MudouFamilia();
        EXPECT_EQ(t.edGrupo->currentIndex(), -1);
        // Index 0 is the blank entry, so the family is given up and the group disabled. P22 is
        // still in the product field, which leaves suppliers 5 and 10, and Down takes the second.
        t.edFamilia->setCurrentIndex(0);
        t.MudouFamilia();
        EXPECT_FALSE(t.edGrupo->isEnabled());
        Digita(t, "PARCEIRO");
        QTest::keyClick(t.EPesquisa, Qt::Key_Down);
        Escolhe(t);
    });
    // One opening proves that the codes typed afterwards were resolved without showing the inner
    // screen again.
    EXPECT_EQ(aninhadas, 1);
    EXPECT_EQ(chave, "1;10");
    EXPECT_TRUE(dialogos->Messages().empty());
}

// A search whose index has a single field shows the screen.
TEST_F(TelasLista, SupplierSearchOnASingleFieldIndex)
{
    const QString chave = Executa<TFMPesqFornecedor>(tpFornecedorGeral, [](TFMPesqFornecedor& t) {
        t.TBPesquisa->setFocus();
        // Row 1 is the code search, whose index is CODIGO alone, without the company in front. The
        // key returned is still the full "1;17".
        t.TBPesquisa->setCurrentCell(1, 0);
        EXPECT_FALSE(t.EPesquisa->isHidden());
        t.RGOpcao->button(opExato)->click();
        Digita(t, "17");
        Escolhe(t);
    });
    EXPECT_EQ(chave, "1;17");
}

// On a record the levels edit its fields: a choice writes the level's code, a change above
// clears the record's lower levels, and another record lists the levels it holds.
TEST_F(TelasLista, CascadeBoundToARecord)
{
    TClientDataSet item;
    for (const char* c : {"COD_FAMILIA", "COD_GRUPO", "COD_SUBGRUPO1", "COD_SUBGRUPO2", "COD_SUBGRUPO3"})
        item.FieldDefs().Add(c, ftInteger);
    item.FieldDefs().Add("UNIDADE", ftString, 6);
    item.CreateDataSet();
    // The first record holds a full chain, family 2, group 3 and sub-groups 1, 4 and 6, each
    // hanging from the one before. The second stops at the group and leaves the sub-groups null,
    // and its other unit tells the two apart.
    item.AppendRecord({Variant(2), Variant(3), Variant(1), Variant(4), Variant(6), Variant(QStringLiteral("PC"))});
    item.AppendRecord({Variant(1), Variant(6), Variant(), Variant(), Variant(), Variant(QStringLiteral("KG"))});
    item.First();
    TDS ds;
    ds.SetDataSet(&item);
    TClientDataSet classes;
    classes.FieldDefs().Add("CODIGO", ftInteger);
    classes.FieldDefs().Add("DESCRICAO", ftString, 30);
    classes.CreateDataSet();
    classes.AppendRecord({Variant(10), Variant(QStringLiteral("Tintas base"))});
    classes.AppendRecord({Variant(20), Variant(QStringLiteral("tecidos"))});

    TFrame_SubGrupos f;
    // The source, the field names and the class table are set before AtualizaCombos fills the
    // lists. Only three sub-group levels have a field; the other four have none to write to.
    f.Connection = &con;
    f.DataSource = &ds;
    f.DataFieldFamilia = "COD_FAMILIA";
    f.DataFieldGrupo = "COD_GRUPO";
    f.DataFieldSubGrupo = {"COD_SUBGRUPO1", "COD_SUBGRUPO2", "COD_SUBGRUPO3"};
    f.DataFieldUnidade = "UNIDADE";
    f.LookupTableClassificacao = &classes;
    // Both extra parts start hidden and must be switched on. isVisibleTo is used because the frame
    // itself has not been shown yet, which would make isVisible false in any case.
    EXPECT_FALSE(f.edUnidade->isVisibleTo(&f) || f.PanelClassificacao->isVisibleTo(&f));
    f.SetUnidadeVisible(true);
    f.SetClassificacaoVisible(true);
    f.AtualizaCombos();
    auto campo = [&](const char* nome) { return item.FieldByName(nome)->AsString(); };

    // The record's levels shown, each list filled for the level above it.
    EXPECT_EQ(f.Codigos(), (TClassificacao{2, 3, 1, 4, 6}));
    EXPECT_EQ(Escolhas(f.edSubGrupo[1]), (QStringList{"SUB A1"}));
    EXPECT_EQ(f.edUnidade->text(), "PC");
    EXPECT_EQ(Itens(f.edClassificacao), (QStringList{"TINTAS BASE", "TECIDOS"}));
    // The drop-down keeps the list the frame filled.
    f.show();
    // Opening the list must not refill it from elsewhere, or the blank entry and the order would
    // be lost.
    f.edFamilia->showPopup();
    EXPECT_EQ(Escolhas(f.edFamilia), (QStringList{"Outros", "Tecidos", "Tintas"}));
    f.edFamilia->hidePopup();

    // While the record is not being edited a choice changes nothing.
    EscolheItem(f.edSubGrupo[0], "SUB B");
    // The record is only being browsed, so the choice is refused: the field keeps 1 and the box
    // goes back to the record's chain.
    EXPECT_EQ(campo("COD_SUBGRUPO1"), "1");
    EXPECT_EQ(f.Codigos(), (TClassificacao{2, 3, 1, 4, 6}));

    item.Edit();
    EscolheItem(f.edSubGrupo[0], "SUB B");
    EXPECT_EQ(campo("COD_SUBGRUPO1"), "2");
    // In edit state the same choice is written, and the fields below become null rather than 0.
    // The levels above, such as the group checked further on, are left alone.
    EXPECT_TRUE(item.FieldByName("COD_SUBGRUPO2")->IsNull());
    EXPECT_TRUE(item.FieldByName("COD_SUBGRUPO3")->IsNull());
    EXPECT_EQ(campo("COD_GRUPO"), "3");
    EXPECT_EQ(Escolhas(f.edSubGrupo[1]), (QStringList{"SUB B1"}));
    EscolheItem(f.edSubGrupo[1], "SUB B1");
    EXPECT_EQ(campo("COD_SUBGRUPO2"), "5");
    // The same family again keeps what hangs from it.
    EscolheItem(f.edFamilia, "Tecidos");
    // Choosing the value already held counts as no change. Without that distinction, merely
    // opening the family list and confirming would wipe the group and sub-groups.
    EXPECT_EQ(campo("COD_GRUPO"), "3");
    EXPECT_EQ(campo("COD_SUBGRUPO2"), "5");
    // Another family clears the group and every sub-group, and lists its own groups.
    EscolheItem(f.edFamilia, "Tintas");
    EXPECT_EQ(campo("COD_FAMILIA"), "1");
    for (const char* c : {"COD_GRUPO", "COD_SUBGRUPO1", "COD_SUBGRUPO2"})
        EXPECT_TRUE(item.FieldByName(c)->IsNull()) << c;
    EXPECT_EQ(Escolhas(f.edGrupo), (QStringList{"G6 DAS TINTAS"}));
    EXPECT_EQ(f.edSubGrupo[0]->count(), 0);
    EscolheItem(f.edGrupo, "G6 DAS TINTAS");
    EXPECT_EQ(campo("COD_GRUPO"), "6");
    item.Post();

    // Another record lists the levels it holds.
    item.Next();
    EXPECT_EQ(f.Codigos(), (TClassificacao{1, 6}));
    EXPECT_EQ(f.edUnidade->text(), "KG");
    // The first record was posted with family 1 and group 6, so it now shows the same codes as the
    // second. The unit checked before is what proves that the frame followed the move.
    item.First();
    EXPECT_EQ(f.Codigos(), (TClassificacao{1, 6}));
    EXPECT_EQ(Escolhas(f.edGrupo), (QStringList{"G6 DAS TINTAS"}));

    // The material class raises the event with sub-group 7, and is never the record's.
    std::vector<TTBLookupCombo*> fechados;
    f.OnCloseUp = [&](TTBLookupCombo* s) { fechados.push_back(s); };
    EscolheItem(f.edClassificacao, "TECIDOS");
    // The class is kept by the frame and read through ClasseMaterial. The event reports the box at
    // index 6, the seventh sub-group, and not the class box.
    EXPECT_EQ(f.ClasseMaterial(), 20);
    EXPECT_EQ(fechados, (std::vector<TTBLookupCombo*>{f.edSubGrupo[6]}));

    // Clearing a level empties its field and the fields below it, whatever the way.
    item.Edit();
    QTest::keyClick(f.edGrupo, Qt::Key_Delete);
    EXPECT_TRUE(item.FieldByName("COD_GRUPO")->IsNull());
    EXPECT_EQ(campo("COD_FAMILIA"), "1");
    EXPECT_EQ(f.edSubGrupo[0]->count(), 0);
    EscolheItem(f.edGrupo, "G6 DAS TINTAS");
    EXPECT_EQ(campo("COD_GRUPO"), "6");
    EscolheItem(f.edFamilia, QString());
    for (const char* c : {"COD_FAMILIA", "COD_GRUPO"})
        EXPECT_TRUE(item.FieldByName(c)->IsNull()) << c;
    EXPECT_EQ(f.edGrupo->count(), 0);
    EXPECT_EQ(f.Codigos(), TClassificacao{});
    // The family and group cleared above were not posted, so cancelling returns the record to
    // family 1 and group 6. The frame has to follow that too and not keep its empty boxes.
    item.Cancel();
    EXPECT_EQ(f.Codigos(), (TClassificacao{1, 6}));

    f.resize(900, 120);
    QApplication::processEvents();
    // The chosen family and group are drawn in their boxes.
    const QImage foto = SalvaTela(f, QStringLiteral("cascata-registro"));
    for (QWidget* w : {static_cast<QWidget*>(f.edFamilia), static_cast<QWidget*>(f.edGrupo)})
        EXPECT_GT(CoresNaRegiao(foto, RegiaoNaTela(foto, f, *w)), 1) << w->objectName().toStdString();
    EXPECT_TRUE(dialogos->Messages().empty());
}

// The supplier screen's lists are read again each time they drop down: rows another screen
// added meanwhile are offered, and what was chosen stays chosen.
TEST_F(TelasLista, SupplierListsAreReadAgainBeforeEachDropDown)
{
    // One new row for each list of company 1, all with code 90 so that they are easy to delete,
    // and one type of company 2 that must not be offered.
    const char* const novos[] = {
        "INSERT INTO TFAMILIA VALUES (1, 90, 'Vidros', NULL)",
        "INSERT INTO TFAMGRP VALUES (1, 90, 2, 'G90 NOVO')",
        "INSERT INTO TGRUPO_SERV_TERCEIRO VALUES (1, 90, 'SOLDA')",
        "INSERT INTO TSUB_GRUPO_SERV_TER VALUES (1, 90, 1, 'A PO')",
        "INSERT INTO TTIPO_ME VALUES (1, 90, 'COBRE')",
        "INSERT INTO TFORMATO_ME VALUES (1, 90, 'TUBO')",
        "INSERT INTO TTIPO_ME VALUES (2, 91, 'DA FILIAL NOVO')",
    };
    Executa<TFMPesqFornecedor>(tpFornecedor, [&](TFMPesqFornecedor& t) {
        auto* rotulo = t.findChild<QLabel*>("lbPesquisas");
        ASSERT_NE(rotulo, nullptr);
        EXPECT_EQ(rotulo->text(), "Selecione a pesquisa desejada:");
        EXPECT_TRUE(rotulo->isVisibleTo(&t));
        EXPECT_EQ(rotulo->parentWidget(), t.TBPesquisa->parentWidget());

        // These choices come before the inserts. They fill and enable the dependent lists and give
        // the test something that rereading could lose.
        EscolheItem(t.edFamilia, "Tecidos");
        EscolheItem(t.edGrupoServTerc, "PINTURA");
        EscolheItem(t.edTipoME, "ACO");
        for (const char* i : novos)
            con.SqlConnection().Execute(i);
        struct Caso
        {
            TTBLookupCombo* combo;
            QString novo;
            QString escolhido;
        };
        const Caso casos[] = {
            {t.edFamilia, "Vidros", "Tecidos"},
            {t.edGrupo, "G90 NOVO", ""},
            {t.edGrupoServTerc, "SOLDA", "PINTURA"},
            {t.edSubGrupoServTerc, "A PO", ""},
            {t.edTipoME, "COBRE", "ACO"},
            {t.edFormatoME, "TUBO", ""},
        };
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.combo->objectName().toStdString());
            // The new text must be absent before the list drops down and present after it. This
            // shows that the reading happens at the drop-down and not at some earlier moment.
            EXPECT_FALSE(Itens(c.combo).contains(c.novo));
            c.combo->showPopup();
            c.combo->hidePopup();
            EXPECT_TRUE(Itens(c.combo).contains(c.novo));
            EXPECT_EQ(c.combo->currentText(), c.escolhido);
        }
        EXPECT_FALSE(Itens(t.edTipoME).contains("DA FILIAL NOVO")); // still the company's own
    });
    // The database is shared by the suite, and other tests compare whole lists of families, groups
    // and materials, so the new rows must go.
    for (const char* t : {"TFAMILIA", "TFAMGRP", "TGRUPO_SERV_TERCEIRO", "TSUB_GRUPO_SERV_TER", "TFORMATO_ME"})
        con.SqlConnection().Execute(QStringLiteral("DELETE FROM %1 WHERE CODIGO = 90").arg(t));
    con.SqlConnection().Execute("DELETE FROM TTIPO_ME WHERE CODIGO IN (90, 91)");
    EXPECT_TRUE(dialogos->Messages().empty());
}

// The cascade frame is made by its class name, as screens that place it by name do.
TEST_F(TelasLista, TheCascadeFrameIsCreatableByItsName)
{
    // Creation by name works from a register of classes, so this call has to come before
    // CriarComponente.
    zeq::scripting::RegisterFrameworkComponentClasses();
    // The owner has to be both a widget, to parent the frame, and a component. The new frame is
    // then found as a child under the given object name.
    struct TDono : QWidget, TComponent
    {
    } dono;
    zeq::scripting::CriarComponente(&dono, "TFrame_SubGrupos", "FrameClassificacao", QString());
    auto* f = dono.findChild<TFrame_SubGrupos*>("FrameClassificacao");
    ASSERT_NE(f, nullptr);
    f->Connection = &con;
    f->AtualizaCombos();
    EXPECT_EQ(Escolhas(f->edFamilia), (QStringList{"Outros", "Tecidos", "Tintas"}));
}

// What the suppliers supply besides products: a service group and sub-group, a type and
// format of specific material, each list of the company's own rows.
TEST_F(TelasLista, SupplierOfAServiceOrASpecificMaterial)
{
    Executa<TFMPesqFornecedor>(tpFornecedor, [&](TFMPesqFornecedor& t) {
        EXPECT_EQ(Itens(t.edGrupoServTerc), (QStringList{"", "PINTURA", "USINAGEM"}));
        EXPECT_EQ(Itens(t.edTipoME), (QStringList{"", "ACO", "ALUMINIO"}));
        EXPECT_EQ(Itens(t.edFormatoME), (QStringList{"", "BARRA", "CHAPA"}));
        EXPECT_FALSE(t.edSubGrupoServTerc->isEnabled());
        t.RGOpcao->button(opContendo)->click();

        EscolheItem(t.edGrupoServTerc, "PINTURA");
        ASSERT_TRUE(t.edSubGrupoServTerc->isEnabled());
        EXPECT_EQ(Itens(t.edSubGrupoServTerc), (QStringList{"", "ELETROSTATICA", "LIQUIDA"}));
        Digita(t, "PARCEIRO");
        // Suppliers 30 and 35 provide service group 1 through different sub-groups. Supplier 60
        // has the same service under company 2 and is left out. LIQUIDA, sub-group 2, then leaves
        // 35 alone.
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 030", "PARCEIRO 035"}));
        EscolheItem(t.edSubGrupoServTerc, "LIQUIDA");
        Digita(t, "PARCEIRO");
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 035"}));
        // Another service group empties the sub-group and lists its own.
        EscolheItem(t.edGrupoServTerc, "USINAGEM");
        EXPECT_EQ(t.edSubGrupoServTerc->currentIndex(), -1);
        EXPECT_EQ(Itens(t.edSubGrupoServTerc), (QStringList{"", "TORNO"}));
        Digita(t, "PARCEIRO");
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 045"}));
        EscolheItem(t.edGrupoServTerc, "");
        EXPECT_FALSE(t.edSubGrupoServTerc->isEnabled());

        // The type is compared with the supplier's product column and the format with its
        // type column.
        EscolheItem(t.edTipoME, "ACO");
        Digita(t, "PARCEIRO");
        // ACO is code 1, which suppliers 50 and 55 have in COD_PRODUTO, while 60 has 2. BARRA is
        // code 2 and is compared with COD_TIPO_ME, which only 55 holds. The codes cross over, so
        // the two columns cannot be swapped without failing here.
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 050", "PARCEIRO 055"}));
        EscolheItem(t.edFormatoME, "BARRA");
        Digita(t, "PARCEIRO");
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 055"}));
        Grava(t, "pesquisa-fornecedor-servico-material.png");
        // A format without a type narrows nothing.
        EscolheItem(t.edTipoME, "");
        Digita(t, "PARCEIRO 06");
        // BARRA is still chosen but counts only together with a type. What remains is the text and
        // the plain supplier kind: of 060 to 069, those with type 0 or null are 60, 64, 65 and 69.
        EXPECT_EQ(Coluna(t, "NOME"), (QStringList{"PARCEIRO 060", "PARCEIRO 064", "PARCEIRO 065", "PARCEIRO 069"}));
        Escolhe(t);
    });
    EXPECT_TRUE(dialogos->Messages().empty());
}

// After the immediate search the invoice screen leaves the focus in the search box (the
// date editor for a date), searching a date at once too; the general screen gives the focus
// to the results and does not search a date by itself.
TEST_F(TelasLista, FocusAfterTheImmediateSearch)
{
    struct Caso
    {
        bool nota;
        const char* busca;
        bool pesquisa;
        const char* foco;
    };
    // Both screens run against the invoice table, so the differences come from the screens and not
    // from the data. pesquisa tells whether a search is expected to run at once.
    const Caso casos[] = {
        {true, "NOME", true, "EPesquisa"},
        {true, "DATA", true, "TBData1"},
        {false, "NOME", true, "grade"},
        {false, "DATA", false, "TBData1"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nota ? "nota " : "geral ") + c.busca);
        std::unique_ptr<TFMPesquisa> tela;
        if (c.nota)
            tela = std::make_unique<TFMPesquisaNotaFiscal>();
        else
            tela = std::make_unique<TFMPesquisa>();
        QWidget* foco = nullptr;
        int linhas = -1;
        tela->SetExecucaoModal([&](QDialog& d) {
            d.show();
            // The dialog's own focusWidget is asked, which gives the child that holds the focus
            // within that window even when the window is not the active one.
            foco = d.focusWidget();
            linhas = tela->XTB()->RecordCount();
            d.reject();
            return d.result();
        });
        // Messages pile up over the cases of this test, so the count before each run is needed to
        // see whether this one added any.
        const size_t avisos = dialogos->Messages().size();
        TPedidoPesquisaGeral p;
        p.ConexaoPesquisa = p.ConexaoXTB = &con;
        p.Xtabela = "TNOTA_FISCAL";
        p.XCodEmpresa = 1;
        p.XNomePesquisa = c.busca;
        p.xFiltrado = true;
        tela->Executa(p);
        // A date search finds nothing for the editor's date and says so.
        const bool pesquisou = linhas > 0 || dialogos->Messages().size() > avisos;
        // Rows found or a new message both mean that the search ran. Counting rows alone would
        // take an empty date search for no search at all.
        EXPECT_EQ(pesquisou, c.pesquisa);
        QWidget* esperado = QString(c.foco) == "EPesquisa" ? static_cast<QWidget*>(tela->EPesquisa)
                            : QString(c.foco) == "TBData1" ? static_cast<QWidget*>(tela->TBData1)
                                                           : tela->TBGridPesq->Views(0)->TreeView();
        EXPECT_EQ(foco, esperado) << (foco ? foco->objectName().toStdString() : "none");
    }
}

} // namespace
