// Screen-kind captions, replenishment method, tax code lists and freight and tax-situation rules.
#include "Framework/functions/FuncoesFiscais.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The expected texts are UTF-8 literals; reading them as Latin-1 would split the accented letters.
QString U(const char* s) { return QString::fromUtf8(s); }

TEST(Fiscais, CaptionsOfTheScreenKinds)
{
    // The kinds are passed as plain integers, so values outside the known ones can be tried as
    // well: 27, -1 and 1000 give an empty caption instead of an error, the same text as nfOutro.
    const struct { int valor; const char* texto; } casos[] = {
        {nfOutro, ""},
        {nfM18, "M18 - Ordem de Compra"},
        {nfP22_A, "P22_A - Seleção de Lançamentos Financeiros ao Processar Entrada de Estoque"},
        {nfNotaFiscal, "UNotaFiscal - Faturamento"},
        {nfF36, "F36 - CNAB"},
        {23, "P91 - Devolução de Entrada"},
        {26, "F14_B - Conciliação Bancária"},
        {27, ""},
        {-1, ""},
        {1000, ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(NomeFormularioToStr(c.valor), U(c.texto)) << c.valor;
}

TEST(Fiscais, ReplenishmentMethodBothWays)
{
    EXPECT_EQ(MetodoReposicaoToInt(mrNenhum), -1);
    EXPECT_EQ(MetodoReposicaoToInt(mrProducao), 1);
    EXPECT_EQ(MetodoReposicaoToInt(mrCompra), 0);
    // A number without a method of its own, such as 2 or 5, falls back to mrNenhum.
    const struct { int valor; int metodo; } casos[] = {
        {1, mrProducao}, {0, mrCompra}, {-1, mrNenhum}, {2, mrNenhum}, {5, mrNenhum},
    };
    for (const auto& c : casos)
        EXPECT_EQ(IntToMetodoReposicao(c.valor), c.metodo) << c.valor;
    // The three methods survive the trip to a number and back, so a stored number gives back the
    // method it came from.
    for (int m : {mrNenhum, mrProducao, mrCompra})
        EXPECT_EQ(IntToMetodoReposicao(MetodoReposicaoToInt(m)), m);
}

// Count, first and last entries and the entries whose text is easy to get wrong.
TEST(Fiscais, ListsInTheirOrder)
{
    // Each case holds the function that builds a list, so one loop can check them all. An entry is
    // the shown text, a tab and the code.
    const struct
    {
        const char* nome;
        std::function<std::unique_ptr<TStringList>()> lista;
        int total;
        const char* primeira;
        const char* ultima;
    } casos[] = {
        {"TipoItem", ListaTipoItem, 12, "00 - Mercadoria para Revenda\t00", "99 - Outras\t99"},
        {"CST_IPI", ListaCST_IPI, 14, "00-Entrada com recuperação de crédito\t00", "99-Outras saídas\t99"},
        {"CST_PIS", ListaCST_PIS, 33,
         "01 - Operação Tributável (base de cálculo = valor da operação alíquota normal (cumulativo/não cumulativo))\t01",
         "99 - Outras Operações\t99"},
        {"ModalidadeICMS", ListaModalidadeICMS, 4, "0 - Margem Valor Agregado (%)\t0", "3 - valor da operação\t3"},
        {"ModalidadeICMS_ST", ListaModalidadeICMS_ST, 7, "0 - Preço tabelado ou máximo sugerido\t0",
         "6 - Valor da Operação\t6"},
        {"SimplesNacional", ListaCST_ICMS_SimplesNacional, 10,
         "101 - Tributada pelo Simples Nacional com permissão de crédito\t101", "900 - Outros\t900"},
        {"Origem", ListaOrigem, 9, "0 - Nacional\t0",
         "8 - Nacional, mercadoria ou bem com Conteúdo de Importação superior a 70%\t8"},
        {"FretePorConta", ListaFretePorConta, 4, "Emitente\t1", "Sem frete\t10"},
    };
    for (const auto& c : casos) {
        const auto l = c.lista();
        // Fatal, because the last entry is read at total - 1 and a shorter list has none there.
        ASSERT_EQ(l->Count(), c.total) << c.nome;
        EXPECT_EQ(l->Strings(0), U(c.primeira)) << c.nome;
        EXPECT_EQ(l->Strings(c.total - 1), U(c.ultima)) << c.nome;
        // A second tab, or none, would leave it unclear where the text ends and the code begins.
        for (int i = 0; i < l->Count(); ++i)
            EXPECT_EQ(l->Strings(i).count(u'\t'), 1) << c.nome << " " << i;
    }

    const auto ipi = ListaCST_IPI();
    EXPECT_EQ(ipi->Strings(6), U("49-Outras entradas\t49")); // the input half ends here
    EXPECT_EQ(ipi->Strings(7), U("50-Saída tributada\t50"));
    const auto pis = ListaCST_PIS();
    EXPECT_EQ(pis->Strings(11), U("51 - Operação com Direito a Crédito \u2013 Vinculada Exclusivamente a Receita Não "
                                  "Tributada no Mercado Interno\t51"));
    EXPECT_TRUE(pis->Strings(11).contains(QChar(0x2013))); // the en dash itself, not its bytes
    EXPECT_TRUE(pis->Strings(10).contains(U("Crédito - Vinculada"))); // its neighbours keep the hyphen
    const auto simples = ListaCST_ICMS_SimplesNacional();
    // The space before the tab belongs to the entry's text; trimming it would change the list.
    EXPECT_EQ(simples->Strings(2), U("103 - Isenção do ICMS no Simples Nacional para faixa de receita bruta \t103"));
    // The codes are not positions: they run from 1, and the fourth entry has code 10.
    const auto frete = ListaFretePorConta();
    EXPECT_EQ(frete->Strings(1), U("Destinatário\t2"));
}

TEST(Fiscais, PisAndCofinsListsAreEqualButSeparate)
{
    const auto pis = ListaCST_PIS();
    const auto cofins = ListaCST_COFINS();
    // Equal contents must come from two objects, since a caller owns its list and may change it.
    EXPECT_NE(pis.get(), cofins.get());
    EXPECT_EQ(pis->List(), cofins->List());
    pis->Delete(0); // one caller's changes stay its own
    EXPECT_EQ(cofins->Count(), 33);
    // A later call builds the full 33 entries again, so the deletion above did not reach a shared
    // copy.
    EXPECT_EQ(ListaCST_PIS()->Count(), 33);
}

TEST(Fiscais, FreightPayerConversions)
{
    // Towards SPED and NFe the codes 1, 2, 3 and 10 become 0, 1, 2 and 9; the way back adds one to
    // 0, 1, 2 and 9. Other numbers pass unchanged, as 7 and -1 do. Text that is no number, the
    // empty one included, counts as no freight: 9 one way and 10 the other. The ways are not exact
    // inverses of any input, since "2" and "3" both come back as 3.
    const struct { const char* texto; int sped; int nfe; int qor; } casos[] = {
        {"1", 0, 0, 2},   {"2", 1, 1, 3}, {"3", 2, 2, 3},  {"10", 9, 9, 10}, {"0", 0, 0, 1},
        {"9", 9, 9, 10},  {"7", 7, 7, 7}, {"", 9, 9, 10}, {"abc", 9, 9, 10}, {" 1", 0, 0, 2},
        {"$A", 9, 9, 10}, {"-1", -1, -1, -1},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ConverterFretePorConta_QORParaSped(U(c.texto)), c.sped) << c.texto;
        EXPECT_EQ(ConverterFretePorConta_QORParaNFe(U(c.texto)), c.nfe) << c.texto;
        EXPECT_EQ(ConverterFretePorConta_NFeParaQOR(U(c.texto)), c.qor) << c.texto;
    }
}

TEST(Fiscais, TaxSituationChangeChecks)
{
    // The three checks read the code differently. ICMS takes two characters from the second on, so
    // "040" is judged as 40 and refused, while "400" is judged as 00 and allowed. PisCofins and
    // IPI look for a refused code anywhere in the text, which is why "104" fails through its 04.
    // An empty text is allowed where it is tried.
    const struct { const char* rotina; std::function<bool(const QString&)> f; const char* cst; bool permite; } casos[] = {
        {"PisCofins", VerificarPermissaoAlteracaoCSTPisCofins, "01", true},
        {"PisCofins", VerificarPermissaoAlteracaoCSTPisCofins, "04", false},
        {"PisCofins", VerificarPermissaoAlteracaoCSTPisCofins, "09", false},
        {"PisCofins", VerificarPermissaoAlteracaoCSTPisCofins, "104", false}, // inside a longer text
        {"PisCofins", VerificarPermissaoAlteracaoCSTPisCofins, "", true},
        {"ICMS", VerificarPermissaoAlteracaoCSTICMS, "040", false},
        {"ICMS", VerificarPermissaoAlteracaoCSTICMS, "160", false},
        {"ICMS", VerificarPermissaoAlteracaoCSTICMS, "400", true}, // characters 2 and 3 are 00
        {"ICMS", VerificarPermissaoAlteracaoCSTICMS, "0600", false},
        {"ICMS", VerificarPermissaoAlteracaoCSTICMS, "41", true}, // no origin digit: only "1" inspected
        {"ICMS", VerificarPermissaoAlteracaoCSTICMS, "5", true},
        {"ICMS", VerificarPermissaoAlteracaoCSTICMS, "", true},
        {"IPI", VerificarPermissaoAlteracaoCSTIPI, "50", true},
        {"IPI", VerificarPermissaoAlteracaoCSTIPI, "99", true},
        {"IPI", VerificarPermissaoAlteracaoCSTIPI, "00", true},
        {"IPI", VerificarPermissaoAlteracaoCSTIPI, "05", false},
        {"IPI", VerificarPermissaoAlteracaoCSTIPI, "55", false},
        {"IPI", VerificarPermissaoAlteracaoCSTIPI, "501", false}, // "01" inside it
    };
    // The routine's name and the code are added to the message, as a failure in this shared loop
    // would not tell which check it came from.
    for (const auto& c : casos)
        EXPECT_EQ(c.f(U(c.cst)), c.permite) << c.rotina << " " << c.cst;
}

} // namespace
