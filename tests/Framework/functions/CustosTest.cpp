// Cost of purchased items and the currency text of its explanation.
#include "Framework/functions/FuncoesCustos.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The literals hold accents as UTF-8. Read as Latin-1, each accented letter would become two
// characters and no comparison would match.
QString U(const char* s) { return QString::fromUtf8(s); }

// One record, left current after AppendRecord, because the settings are read from the current row.
// The values follow the order of the definitions.
std::unique_ptr<TClientDataSet> Configuracao(int regime, int contribuinteIPI)
{
    auto d = std::make_unique<TClientDataSet>();
    d->FieldDefs().Add(QStringLiteral("REGIME_FEDERAL"), ftInteger);
    d->FieldDefs().Add(QStringLiteral("CONTRIBUINTE_IPI"), ftInteger);
    d->CreateDataSet();
    d->AppendRecord({Variant(regime), Variant(contribuinteIPI)});
    return d;
}

// Fixed middle part of the acquisition line, between the amount and the ICMS rate. It is compared
// character by character, so blanks and brackets matter as they stand.
const char* const kAquisicao =
    "  Valor de custo de aquisição (frete, seguro e outras depesas rateados ( (valor unitario valor*qtde "
    "solicitada) / valor dos itens da forma de pagamento) - ";

// Halves round away from zero on the decimal value as written: 2.675 gives 2,68 although its
// binary form lies just below. The sign stands before "R$" and disappears when the rounded amount
// is zero, as for -0.004.
TEST(Custos, CurrencyText)
{
    const struct { double valor; const char* texto; } casos[] = {
        {0, "R$ 0,00"},          {100, "R$ 100,00"},         {1234567.891, "R$ 1.234.567,89"},
        {-5, "-R$ 5,00"},        {0.205, "R$ 0,21"},         {2.675, "R$ 2,68"},
        {-0.004, "R$ 0,00"},     {-0.005, "-R$ 0,01"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TextoMoeda(c.valor), U(c.texto)) << c.valor;
}

// Hand-computed cases: each regime, with and without the optional amounts.
TEST(Custos, CostByTaxRegime)
{
    const struct
    {
        const char* nome;
        // Regime 2 takes off ICMS, PIS and COFINS, regime 1 only ICMS, and regime 0 none of them.
        // The IPI flag decides in regimes 1 and 2; regime 0 adds IPI regardless.
        int regime, ipi;
        double preco, icms, valorIpi, aquisicao, pis, cofins, desconto;
        // Compared unrounded: the second case costs 82.205 while its text shows 82,21. Rounding
        // belongs to the text only.
        double custo;
        // Amounts are filled with blanks on the left to 16 characters: "R$ 1,65" has 7 and gets
        // nine blanks, "R$ 1.234.567,89" has 15 and gets one. A tax or discount of zero produces
        // no line.
        QStringList linhas;
    } casos[] = {
        {"normal regime, every tax", 2, 1, 100, 18, 10, 5, 1.65, 7.6, 2,
         // 100 - 18 - 1,65 - 7,60 - 2 + 10 = 80,75; 5 - 18% = 4,10
         84.85,
         {U("=       R$ 100,00 Valor com ICMS"), U("Empresa em Regime Normal"), U("-        R$ 18,00 Valor do ICMS"),
          U("-         R$ 1,65 Valor do PIS"), U("-         R$ 7,60 Valor do COFINS"),
          U("-         R$ 2,00 Valor do Desconto"),
          U("Empresa contribuinte de IPI (somar Valor do IPI no Valor de custo)"),
          U("+        R$ 10,00 Valor do IPI"),
          U("+         R$ 4,10  = R$ 5,00") + U(kAquisicao) + U("18,0000% de aliquota de ICMS."),
          U("=        R$ 84,85 Valor de custo")}},
        {"regime 1 keeps PIS and COFINS in the cost", 1, 0, 100, 18, 10, 0.25, 1.65, 7.6, 0,
         // 100 - 18 = 82; 0,25 - 18% = 0,205, shown rounded half up
         82.205,
         {U("=       R$ 100,00 Valor com ICMS"), U("Empresa em Regime Normal"), U("-        R$ 18,00 Valor do ICMS"),
          U("+         R$ 0,21  = R$ 0,25") + U(kAquisicao) + U("18,0000% de aliquota de ICMS."),
          U("=        R$ 82,21 Valor de custo")}},
        {"simple regime adds IPI whatever the flag says", 0, 0, 1234567.89, 0, 12.345, 0, 9, 9, 0,
         1234580.235,
         {U("= R$ 1.234.567,89 Valor com ICMS"),
          U("Empresa contribuinte de IPI (somar Valor do IPI no Valor de custo)"),
          U("+        R$ 12,35 Valor do IPI"), U("= R$ 1.234.580,24 Valor de custo")}},
        {"normal regime without IPI or acquisition costs", 2, 0, 30, 1, 3, 0, 0, 0, 0.5,
         28.5,
         {U("=        R$ 30,00 Valor com ICMS"), U("Empresa em Regime Normal"), U("-         R$ 1,00 Valor do ICMS"),
          U("-         R$ 0,50 Valor do Desconto"), U("=        R$ 28,50 Valor de custo")}},
    };
    for (const auto& c : casos) {
        auto cfg = Configuracao(c.regime, c.ipi);
        // The connection is null, so the whole calculation must work from the arguments and the
        // settings record.
        const TRetornoPadrao r = ValorCusto(nullptr, *cfg, c.preco, c.icms, c.valorIpi, c.aquisicao, 0, QString(),
                                            QString(), c.pis, c.cofins, c.desconto);
        EXPECT_NEAR(r.Result_double, c.custo, 1e-9) << c.nome;
        // Lines are parted by a carriage return alone. A separator after the last line would add
        // an empty element and fail the comparison.
        EXPECT_EQ(r.Result_string.split(u'\r'), c.linhas) << c.nome;
        EXPECT_FALSE(r.Result_string.contains(u'\n')) << c.nome;
    }
}

// The ICMS share of the acquisition value is 3 * 7 / 30 = 0.7, so the cost is 30 - 7 + 2.3 = 25.3.
// Calculating with the displayed 23,3333% would miss this by about 0.000001, more than the
// tolerance allows.
TEST(Custos, AcquisitionLineShowsTheRateWithFourDecimals)
{
    auto cfg = Configuracao(1, 1);
    // 7 of 30 is 23,3333...%
    const TRetornoPadrao r = ValorCusto(nullptr, *cfg, 30, 7, 0, 3, 0, QString(), QString(), 0, 0, 0);
    EXPECT_TRUE(r.Result_string.contains(U("23,3333% de aliquota de ICMS."))) << r.Result_string.toStdString();
    EXPECT_NEAR(r.Result_double, 30 - 7 + 3 - 3 * 7.0 / 30.0, 1e-9);
}

// The price is the divisor of the ICMS rate. A price of zero therefore ends the calculation before
// any line is written, whatever the other amounts are.
TEST(Custos, PriceZeroGivesNothing)
{
    auto cfg = Configuracao(2, 1);
    const TRetornoPadrao r = ValorCusto(nullptr, *cfg, 0, 18, 10, 5, 0, QString(), QString(), 1, 1, 1);
    EXPECT_EQ(r.Result_double, 0);
    EXPECT_TRUE(r.Result_string.isEmpty());
}

// CONTRIBUINTE_IPI is missing. The error must come through, since a silent default would give a
// wrong cost that looks valid.
TEST(Custos, MissingSettingsFieldReachesTheCaller)
{
    TClientDataSet semCampos;
    semCampos.FieldDefs().Add(QStringLiteral("REGIME_FEDERAL"), ftInteger);
    semCampos.CreateDataSet();
    EXPECT_THROW(ValorCusto(nullptr, semCampos, 10, 1, 1, 0, 0, QString(), QString(), 0, 0, 0), Exception);
}

TEST(Custos, LeftToCallers)
{
    // A text of blanks counts as empty and gives 0, whatever the six measures are.
    EXPECT_EQ(PesoEspecifico(QStringLiteral("  "), 1, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(PesoEspecifico(QString(), 0, 0, 0, 0, 0, 0), 0);
    const TRetornoPadrao r = ExecutaCalculadoraMaterial(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_FALSE(r.Result);
    EXPECT_TRUE(r.msg_retorno.isEmpty());
}

} // namespace
