// Validation routines.
#include "Framework/functions/FuncoesValidacao.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/DialogService.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Runs the validation functions over tables of input text and expected verdict. Functions shaped
// as bool(const QString&) go through Confere, which converts each literal from UTF-8 with U and
// compares the answer; those with other signatures get their own loop or direct assertions. Two
// fixtures change state outside the test and undo it afterwards: one pins the clock for the date
// comparisons, the other points ZEQ_INSCE_LIB at a fake library for VerificaIE.
QString U(const char* s) { return QString::fromUtf8(s); }

struct Caso
{
    const char* texto;
    bool valido;
};

// EXPECT_EQ does not stop the loop, so one bad row never hides the rows after it. All tables fail
// at the same source line, hence the function name and input text in the message.
void Confere(bool (*f)(const QString&), const char* nome, const std::vector<Caso>& casos)
{
    for (const Caso& c : casos)
        EXPECT_EQ(f(U(c.texto)), c.valido) << nome << "(\"" << c.texto << "\")";
}

TEST(Validacao, Datas)
{
    // Dropping the separators from "1/02/2000" leaves seven digits, neither of the accepted
    // lengths of six and eight. An empty date is refused, whereas VESTADO, VCGC and VCPF accept
    // empty text.
    Confere(VDATA, "VDATA",
            {{"310125", true},      // six digits: 31 January 1925
             {"29022000", true},    // leap year
             {"29022001", false},
             {"1234", false},
             {"31/01/2025", true},  // the locale's separator is ignored
             {"31/02/2000", false},
             {"1/02/2000", false},  // day without its leading zero
             {"3a012025", false},
             {"31-01-2025", false},
             {"", false},
             {"00012000", false},
             {"01010000", false}});
}

class ValidacaoHoje : public ::testing::Test
{
protected:
    void SetUp() override { SetClock([] { return EncodeDateTime(2024, 7, 15, 10, 0, 0, 0); }); }
    // A clock left installed would carry over into tests that run later in the same process.
    void TearDown() override { SetClock(nullptr); }
};

TEST_F(ValidacaoHoje, AnoMesComparamComHoje)
{
    // Only the year counts: 31122024 passes although it lies after the pinned 15 July 2024, while
    // the same day and month in 2023 or 2025 fails.
    Confere(VANO, "VANO", {{"01/01/2024", true}, {"31122024", true}, {"15/07/2023", false}, {"15/07/2025", false},
                           {"xx/07/2024", false}});
    // The month is compared alone, so 31/07/1999 passes despite being 25 years off.
    Confere(VMES, "VMES", {{"03/07/2020", true}, {"03/08/2024", false}, {"03/06/2024", false}, {"31/07/1999", true}});
    // Month and year must both match here; VMES_ANO2 below takes just month and two-digit year, so
    // "724" fails for want of its leading zero.
    Confere(VMES_ANO1, "VMES_ANO1", {{"20/07/2024", true}, {"20/07/2023", false}, {"20/06/2024", false}});
    Confere(VMES_ANO2, "VMES_ANO2", {{"0724", true}, {"07/24", true}, {"1324", false}, {"724", false}});
}

TEST(Validacao, Horas)
{
    Confere(VH24, "VH24", {{"0", true}, {"23", true}, {"24", false}, {"-1", false}, {"$1A", false}, {"", false},
                           {"1a", false}, {" 5", true}});
    // "-130" has the required four characters, so length alone cannot reject it.
    Confere(VHM24, "VHM24", {{"2359", true}, {"0000", true}, {"2360", false}, {"2400", false}, {"12", false},
                             {"ab30", false}, {"-130", false}});
    Confere(VHMS24, "VHMS24", {{"235959", true}, {"235960", false}, {"2359", false}, {"23595x", false}});
    // A single "0" counts as empty but "00" does not, so the test is on the text and not on its
    // numeric value.
    Confere(VNULO, "VNULO", {{"", false}, {"0", false}, {"00", true}, {"a", true}});
}

TEST(Validacao, Estados)
{
    Confere(VESTADO, "VESTADO",
            {{"", true}, {"SP", true}, {"sp", true}, {"FN", true}, {"RO", true}, {"EX", false},
             {"GR", false}, // only across "MG" and "RJ"
             {"S", false}, {"SPMG", false}, {"PS", false}});
    // Stricter than VESTADO on case and on empty text; the two also disagree on "FN" and "EX", so
    // neither can stand in for the other.
    Confere(VerificaUF, "VerificaUF", {{"EX", true}, {"DF", true}, {"TO", true}, {"FN", false}, {"sp", false}, {"", false}});
}

TEST(Validacao, CnpjCpfPis)
{
    // For 11222333000181 the weighted sum of the first twelve digits is 102, remainder 3 modulo
    // 11, giving check digit 8; the second sum is 120, remainder 10, giving 1. The fifteen-digit
    // row begins with that valid number, so a matching prefix must not be enough.
    Confere(VCGC, "VCGC",
            {{"", true}, {"11222333000181", true}, {"11444777000161", true}, {"60701190000104", true},
             {"11222333000182", false}, {"1122233300018", false}, {"11.222.333/0001-81", false},
             {"1122233300018X", false}, // a letter at a check-digit position answers False, not an error
             {"112223330001811", false}});
    Confere(VCPF, "VCPF",
            {{"", true}, {"52998224725", true}, {"11144477735", true}, {"52998224724", false}, {"5299822472", false},
             {"529982247X5", false}, {"529.982.247-25", false}});
    // Takes either length, 11 or 14 digits, but refuses empty text, which VCPF and VCGC each
    // accept.
    Confere(VerificaCPF_CNPJ, "VerificaCPF_CNPJ",
            {{"", false}, {"52998224725", true}, {"11222333000181", true}, {"52998224724", false},
             {"11222333000182", false}, {"123", false}, {"5299822472a", false}});
    // For 12045678905 the weights 3,2,9,8,7,6,5,4,3,2 give 204, remainder 6 modulo 11, so the
    // check digit is 11 - 6 = 5.
    Confere(VPIS, "VPIS", {{"12045678905", true}, {"10111111118", true}, {"12045678906", false}, {"1204567890", false},
                           {"", false}, {"1204567890x", false}});
}

TEST(Validacao, Cep)
{
    struct C
    {
        const char* cep;
        const char* uf;
        bool valido;
    };
    // One code may belong to two states, as 70000000 does for GO and DF. The hyphen in "01310-100"
    // is tolerated, unlike punctuation in VCPF and VCGC.
    const std::vector<C> casos{
        {"70000000", "GO", true}, {"70000000", "DF", true},   {"01310100", "SP", true}, {"01310-100", "SP", true},
        {"01310100", "RJ", false}, {"69300000", "AM", false}, {"69300000", "RR", true}, {"69900000", "AC", true},
        {"20000000", "RJ", true},  {"00999000", "SP", false}, {"", "SP", false},        {"0131", "SP", false},
        {"ab310100", "SP", false}, {"99999999", "RS", true},  {"78900000", "RO", true}, {"78800000", "RO", false},
    };
    for (const C& c : casos)
        EXPECT_EQ(VerificaCEP(U(c.cep), U(c.uf)), c.valido) << c.cep << " " << c.uf;
}

TEST(Validacao, CodigosFiscais)
{
    int porMilhar[10] = {};
    long long soma = 0;
    for (int c = 1000; c < 8000; ++c)
        if (VerificaCFOP(c)) {
            ++porMilhar[c / 1000];
            // The sum catches what the counts miss: accepting 1100 in place of 1101 would leave
            // porMilhar[1] at 112 but lower the sum by 1.
            soma += c;
        }
    EXPECT_EQ(porMilhar[1], 112);
    EXPECT_EQ(porMilhar[2], 105);
    EXPECT_EQ(porMilhar[3], 31);
    EXPECT_EQ(porMilhar[4], 0);
    EXPECT_EQ(porMilhar[5], 134);
    EXPECT_EQ(porMilhar[6], 130);
    EXPECT_EQ(porMilhar[7], 33);
    EXPECT_EQ(soma, 2353580);
    EXPECT_TRUE(VerificaCFOP(1101));
    EXPECT_TRUE(VerificaCFOP(7949));
    EXPECT_FALSE(VerificaCFOP(1100));
    EXPECT_FALSE(VerificaCFOP(-1101));

    Confere(VerificaCFOPRetorno, "VerificaCFOPRetorno", {{"5902", true}, {"6925", true}, {"5101", false}, {"", false}});

    int cst = 0;
    // Zero padding turns 41 into "041", so the loop covers every three-digit code; "91" in the
    // table below shows that an unpadded code is refused.
    for (int i = 0; i < 1000; ++i)
        cst += VerificaCST(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'))) ? 1 : 0;
    EXPECT_EQ(cst, 100);
    Confere(VerificaCST, "VerificaCST", {{"101", true}, {"000", true}, {"890", true}, {"990", false}, {"91", false}, {"041", true}});
    Confere(VerificaCSO, "VerificaCSO", {{"101", true}, {"900", true}, {"104", false}, {"", false}});
    // The flag selects the half of the range: 50 and 99 pass only with true, 49 and 05 belong to
    // false, and the border lies between 49 and 50.
    EXPECT_TRUE(VerificaCST_IPI(true, U("50")));
    EXPECT_TRUE(VerificaCST_IPI(true, U("99")));
    EXPECT_FALSE(VerificaCST_IPI(true, U("49")));
    EXPECT_TRUE(VerificaCST_IPI(false, U("49")));
    EXPECT_TRUE(VerificaCST_IPI(false, U("05")));
    EXPECT_FALSE(VerificaCST_IPI(false, U("50")));
    Confere(VerificaSitTributaria, "VerificaSitTributaria",
            {{"F", true}, {"ISS", true}, {"CANC", true}, {"17,00", true}, {"7", true}, {"0,00", false}, {"0", false},
             {"f", false}, {"X", false}, {"", false}});
}

class InscricaoEstadual : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("ZEQ_INSCE_LIB", ZEQ_FAKE_INSCE); }
    void TearDown() override { qunsetenv("ZEQ_INSCE_LIB"); }

    static bool Carregada() // still in the process?
    {
        // RTLD_NOLOAD yields a handle only if the library is already resident. That handle counts
        // as a reference, so it must be closed or the probe itself would keep the library loaded.
        void* h = dlopen(ZEQ_FAKE_INSCE, RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    }
};

TEST_F(InscricaoEstadual, AnswersOfTheLibrary)
{
    auto rec = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scope(rec);
    EXPECT_TRUE(VerificaIE(U("110.042.490.114"), U("SP"), true)); // punctuation stripped before asking
    EXPECT_FALSE(Carregada());
    // With false as the last argument the verdict comes back without a dialog, which the empty
    // event list confirms.
    EXPECT_FALSE(VerificaIE(U("110.042.490.115"), U("SP"), false));
    EXPECT_TRUE(rec->Events().empty());
    EXPECT_FALSE(VerificaIE(U("110.042.490.115"), U("SP"), true));
    // The fake answers 2 for both "XY" and "RJ", yet the messages differ, so the state code is
    // checked separately from the library's answer.
    EXPECT_FALSE(VerificaIE(U("123"), U("XY"), true));
    EXPECT_FALSE(VerificaIE(U("123"), U("RJ"), true)); // a state, but the library does not know it
    EXPECT_FALSE(Carregada());
    const std::vector<QString> esperado{U("SystemMessage Informação: Inscrição inválida para SP"),
                                        U("SystemMessage Informação: UF incorreto ou não informado."),
                                        U("SystemMessage Informação: IE incorreto ou não informado")};
    EXPECT_EQ(rec->Trace(), esperado);
}

TEST_F(InscricaoEstadual, OnlyAnAbsolutePathIsLoaded)
{
    qputenv("ZEQ_INSCE_LIB", "libFakeInscE.so");
    try {
        VerificaIE(U("110042490114"), U("SP"), false);
        FAIL() << "loaded by a bare name";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("DllInscE32 não carregada"));
    }
    qputenv("ZEQ_INSCE_LIB", "/nonexistent/libDllInscE32.so");
    EXPECT_THROW(VerificaIE(U("1"), U("SP"), false), Exception);
    // This path must exist on the machine running the test; otherwise the load fails first and the
    // message compared below is the wrong one.
    qputenv("ZEQ_INSCE_LIB", "/lib/x86_64-linux-gnu/libz.so.1"); // loads, but has no such entry
    try {
        VerificaIE(U("1"), U("SP"), false);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Entrypoint Download não encontrado na Dll"));
    }
}

} // namespace
