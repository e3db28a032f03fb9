// Date, hour and number routines.
#include "Framework/functions/FuncoesDatas.h"
#include "Framework/functions/FuncoesNumeros.h"
#include "platform/rtl/DateTime.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Day and year are carried over as written, so "01" keeps its zero. A month that is no number or
// lies outside 1 to 12 raises a conversion error.
TEST(Datas, Extenso)
{
    EXPECT_EQ(DATA_EXTENSO(U("15/07/2024")), U("15 de Julho de 2024"));
    EXPECT_EQ(DATA_EXTENSO(U("01/03/1999")), U("01 de Março de 1999"));
    EXPECT_EQ(DATA_EXTENSO(U("31/12/2000")), U("31 de Dezembro de 2000"));
    EXPECT_THROW(DATA_EXTENSO(U("01/13/2024")), EConvertError);
    EXPECT_THROW(DATA_EXTENSO(U("01/xx/2024")), EConvertError);
}

TEST(Datas, DatasSimples)
{
    // Month first: 5 July becomes 07/05.
    EXPECT_EQ(DataAmericana(EncodeDate(2024, 7, 5)), U("07/05/2024"));
    EXPECT_EQ(UtlDiaMes(EncodeDate(2024, 2, 10)), 29);
    EXPECT_EQ(UtlDiaMes(EncodeDate(2023, 2, 10)), 28);
    EXPECT_EQ(UtlDiaMes(EncodeDate(2024, 4, 30)), 30);
    // Only two hours apart, yet the result is 1: calendar days are counted and the time of day is
    // ignored.
    EXPECT_EQ(dif(EncodeDateTime(2024, 3, 2, 1, 0, 0, 0), EncodeDateTime(2024, 3, 1, 23, 0, 0, 0)), 1);
    // First date minus second, so an earlier first date gives a negative number: 31 days of
    // January and 29 of February make -60.
    EXPECT_EQ(dif(EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 1)), -60);
}

TEST(Datas, DiasComerciais)
{
    struct C
    {
        TDateTime inicio, fim;
        int dias;
    };
    const std::vector<C> casos{
        {EncodeDate(2024, 3, 1), EncodeDate(2024, 4, 15), 45},
        {EncodeDate(2024, 3, 1), EncodeDate(2024, 4, 30), 59},
        {EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 1), 0},
        {EncodeDate(2024, 11, 15), EncodeDate(2024, 2, 15), 0},  // backwards in the same year
        {EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 1), 0},    // backwards in the same month
        {EncodeDate(2024, 11, 15), EncodeDate(2025, 2, 15), 91}, // across the turn of the year
        {EncodeDate(2023, 1, 1), EncodeDate(2024, 1, 1), 360},   // a whole year
    };
    for (const C& c : casos)
        EXPECT_EQ(s(c.inicio, c.fim), c.dias) << c.inicio << " " << c.fim;
}

TEST(Datas, DifHoras)
{
    const TDateTime dia = EncodeDate(2024, 5, 1);
    // Milliseconds are dropped; otherwise the extra 0.4 seconds would show in the result.
    EXPECT_DOUBLE_EQ(DifHoras(dia, EncodeTime(10, 0, 0, 500), dia, EncodeTime(12, 30, 0, 900), 1, 0), 2.5);
    // From 22:00 to 01:00 of the next day is 3 hours, and the closing arguments 2 and 3 bring it
    // to 2. The calls with a zero among them leave the hours as they are.
    EXPECT_DOUBLE_EQ(DifHoras(dia, EncodeTime(22, 0, 0, 0), dia + 1, EncodeTime(1, 0, 0, 0), 2, 3), 2.0);
    // Twenty minutes are a third of an hour, cut to four decimals.
    EXPECT_DOUBLE_EQ(DifHoras(dia, EncodeTime(0, 0, 0, 0), dia, EncodeTime(0, 20, 0, 0), 0, 1), 0.3333);
}

// Excess carries upwards: in 1:75:90 the 90 seconds give 1 minute and 30, the 76 minutes give 1
// hour and 16, hence 02:16:30. Missing, negative and non-numeric parts count as zero, and hours
// may exceed 24.
TEST(Horas, Textos)
{
    const std::vector<std::pair<QString, QString>> casos{
        {U("1:75:90"), U("02:16:30")}, {U("5"), U("05:00:00")},   {U("a:b:c"), U("00:00:00")},
        {U("100:0:0"), U("100:00:00")}, {U("0:0:70000"), U("19:26:40")}, {U("1:-5:3"), U("01:00:03")},
    };
    for (const auto& [entrada, saida] : casos)
        EXPECT_EQ(ArrumaHrString(entrada), saida) << entrada.toStdString();
    EXPECT_DOUBLE_EQ(ConverteHoraFloat(U("1:30:00")), 1.5);
    EXPECT_DOUBLE_EQ(HoraStringParaFloat(U("0:0:90")), 0.025);
    // The result is a fraction of a day, 12.5 / 24, unlike the two calls above, which return
    // hours.
    EXPECT_NEAR(ConverteHoraMinutoData(U("12:30")), 0.5208333333, 1e-9);
    EXPECT_EQ(ConverteFloatTime(1.5), U("01:30:00"));
    // The value is rounded to whole seconds before it is split: 3599.99996 becomes 3600, which is
    // a full hour.
    EXPECT_EQ(ConverteFloatTime(0.99999999), U("01:00:00")); // never ":60"
    EXPECT_EQ(ConverteFloatTime(26.25), U("26:15:00"));
    EXPECT_EQ(ConverteDataParaHoraMinuto(0.5), U("12:00:00"));
    // The argument is in days here. 13.9999 hours are 13:59:59.64, and rounding the seconds
    // carries up to 14:00:00.
    EXPECT_EQ(ConverteDataParaHoraMinuto(13.9999 / 24.0), U("14:00:00"));
}

// Halves go away from zero, judged on the decimal value: 1.005 gives 1.01 although its binary form
// is slightly smaller. Negative places round to the left of the point, so -2 turns 123456.789 into
// 123500.
TEST(Numeros, ArredondaCurr)
{
    struct C
    {
        double valor;
        int casas;
        double esperado;
    };
    const std::vector<C> casos{
        {2.675, 2, 2.68},   {-2.675, 2, -2.68}, {16.345, 2, 16.35}, {-2.5, 0, -3},     {2.5, 0, 3},
        {1.005, 2, 1.01},   {1234.565, 2, 1234.57}, {5.015, 2, 5.02}, {0.0049, 2, 0}, {0.005, 2, 0.01},
        {123456.789, -2, 123500}, {1e-20, 2, 0}, {99.995, 2, 100},
    };
    for (const C& c : casos)
        EXPECT_EQ(ArredondaCurr(c.valor, c.casas), c.esperado) << c.valor << " " << c.casas;
    EXPECT_EQ(ArredondaCurr(std::numeric_limits<double>::quiet_NaN(), 2), 0);
    // Negative zero equals zero in a comparison, so only the sign bit reveals it; it could
    // otherwise be printed as "-0".
    EXPECT_FALSE(std::signbit(ArredondaCurr(-0.001, 2)));
}

// Unlike ArredondaCurr, an exact half goes to the even neighbour: 2.125 gives 2.12 and 2.135 gives
// 2.14. Anything above the half, such as 2.1251, goes up. The truncating version cuts towards zero
// for both signs.
TEST(Numeros, Dinheiro)
{
    EXPECT_DOUBLE_EQ(ArrumaValorReal(2.125), 2.12);
    EXPECT_DOUBLE_EQ(ArrumaValorReal(2.135), 2.14);
    EXPECT_DOUBLE_EQ(ArrumaValorReal(-2.125), -2.12);
    EXPECT_DOUBLE_EQ(ArrumaValorReal(2.1251), 2.13);
    EXPECT_DOUBLE_EQ(ArrumaValorRealtrunc(2.129), 2.12);
    EXPECT_DOUBLE_EQ(ArrumaValorRealtrunc(-2.129), -2.12);
    EXPECT_EQ(ArredondaPraCima(2.01), 3);
    // Up means towards the larger number, so a negative value moves closer to zero.
    EXPECT_EQ(ArredondaPraCima(-2.5), -2);
    EXPECT_EQ(ArredondaPraCima(3), 3);
}

// Decimal text goes in and base 36 comes out: 1295 = 35 * 36 + 35, hence "ZZ". The sign is kept in
// front of the digits.
TEST(Numeros, Base36)
{
    EXPECT_EQ(ConverteBase36(U("35")), U("Z"));
    EXPECT_EQ(ConverteBase36(U("36")), U("10"));
    EXPECT_EQ(ConverteBase36(U("0")), U("0"));
    EXPECT_EQ(ConverteBase36(U("1295")), U("ZZ"));
    EXPECT_EQ(ConverteBase36(U("-36")), U("-10"));
    EXPECT_THROW(ConverteBase36(U("abc")), EConvertError);
}

TEST(Numeros, PercentuaisEFinancas)
{
    EXPECT_DOUBLE_EQ(Percentual(200, 10, false), 20);
    // With true the percentage refers to the final value: 90 / (1 - 0.10) = 100, so 10 is added.
    // At 100 percent the divisor becomes zero, which is the error expected next.
    EXPECT_NEAR(Percentual(90, 10, true), 10, 1e-12);
    EXPECT_THROW(Percentual(90, 100, true), EZeroDivide);
    // A base of zero returns 0 here and does not raise a division error.
    EXPECT_DOUBLE_EQ(PercentualInverso(0, 5), 0);
    EXPECT_NEAR(PercentualInverso(100, 110), 10, 1e-12);
    EXPECT_NEAR(PMT(1000, 1, 12, false), 88.8488, 1e-4);
    // Paying at the start of each period saves one period of interest, so the instalment is
    // divided by 1.01.
    EXPECT_NEAR(PMT(1000, 1, 12, true), 88.8488 / 1.01, 1e-4);
    EXPECT_DOUBLE_EQ(PMT(1000, 0, 10, false), 100); // no interest: equal parts
    EXPECT_THROW(PMT(1000, 1, 0, false), EZeroDivide);
    // 121 / 1.1 / 1.1 = 100: the amount is discounted over two periods of 10 percent.
    EXPECT_NEAR(ValorPresente(121, 2, 10), 100, 1e-9);
    EXPECT_NEAR(TaxaMesPeriodo(1, 30), 1, 1e-12);
    // The monthly rate is compounded over months of 30 days: 1.01 * 1.01 - 1 = 2.01 percent for 60
    // days.
    EXPECT_NEAR(TaxaMesPeriodo(1, 60), 2.01, 1e-12);
}

} // namespace

namespace {

// Daylight saving adds one hour whatever the state, so AC moves from -05:00 to -04:00. Blanks
// around the code are ignored, and an empty or unknown code is treated as -04:00.
TEST(Datas, FusoHorarioPorEstado)
{
    struct C
    {
        const char* uf;
        bool verao;
        const char* fuso;
    };
    const std::vector<C> casos{
        {"SP", false, "-03:00"}, {"SP", true, "-02:00"}, {"DF", false, "-03:00"}, {" RS ", false, "-03:00"},
        {"AM", false, "-04:00"}, {"MT", true, "-03:00"}, {"AC", false, "-05:00"}, {"AC", true, "-04:00"},
        {"", false, "-04:00"},   {"XX", true, "-03:00"},
    };
    for (const C& c : casos)
        EXPECT_EQ(FusoHorarioUF(U(c.uf), c.verao), U(c.fuso)) << c.uf << " " << c.verao;
}

} // namespace
