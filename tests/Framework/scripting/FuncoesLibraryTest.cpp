// The function library as scripts see it: every routine, variable and constant declared
// with its argument count and kind, and the routines scripts lean on most run end to end.
#include "Framework/functions/FMsg.h"
#include "Framework/functions/FuncoesBancoSql.h"
#include "Framework/functions/FuncoesEmail.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/scripting/FuncoesLibrary.h"
#include "Framework/scripting/ScriptLibraries.h"

#include "platform/rtl/StringList.h"
#include "platform/script/Handle.h"
#include "platform/ui/DialogService.h"
#include "tests/platform/script/ScriptRunner.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Reads the literal as UTF-8, because scripts and expected texts below carry accented letters such
// as 'ação' that a Latin-1 conversion would garble.
QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A second instance of the library under its own name, to read its declarations.
class Probe : public zeq::scripting::TatFuncoesLibrary
{
public:
    // The name differs from the one scripts write in their uses clause, so the probe can be
    // registered beside the real library and added to an engine on its own.
    QString LibraryName() const override { return QStringLiteral("FuncoesProbe"); }
};
// Borrowed pointer, null until the factory below has run. Ownership leaves with the unique_ptr the
// factory returns, so nothing here may delete it; a further run of the factory would make it point
// at the newer instance.
Probe* probe = nullptr;

// GoogleTest runs this once before the first test, so the libraries are known by the time a
// fixture's engine asks for one by name.
class Libraries : public ::testing::Environment
{
public:
    void SetUp() override
    {
        zeq::scripting::RegisterScriptLibraries();
        RegisterLibrary(
            [] {
                auto p = std::make_unique<Probe>();
                // The raw pointer has to be taken before p is returned, since the return moves the
                // object out of this function's hands.
                probe = p.get();
                return p;
            },
            true);
    }
};
// Adding the environment from a static initialiser gets it in before the tests are run, with no
// main of its own. GoogleTest takes ownership of the object, so it must not be deleted here; the
// variable exists only to make the call happen.
const auto* const librariesEnvironment = ::testing::AddGlobalTestEnvironment(new Libraries);

using R = TResultKind;
// One-letter names keep the routine table compact. N marks routines that give no result, and A
// those whose result is declared without a fixed kind.
constexpr R A = R::Any, I = R::Integer, E = R::Enumeration, C = R::Class, N = R::None;

// One expected declaration. The name is spelled as in the list and lowered only at lookup, so
// failure messages show the familiar spelling.
struct Routine
{
    const char* name;
    // Counts the whole parameter list: the test also demands that no parameter has a default, so a
    // call must pass exactly this many.
    int argc;
    R kind;
};

// The library's routines in their declaration order.
const Routine kRoutines[] = {
    {"RastreioServico", 4, A}, {"EditorHtml", 1, A}, {"EnviaMailTela", 5, A}, {"CadastroPadrao", 2, N},
    {"CalculoSobreMetal_me", 13, A}, {"RetornaCodigoMUNICIPIOS", 3, A}, {"RetornaCodigoPaises", 2, A},
    {"RetornaCodigoEstado", 2, A}, {"AjustaSelectFrist", 2, A}, {"TaxaMesPeriodo", 2, A},
    {"IsConnectedInternet", 0, A}, {"EnviaMailSistema", 21, A}, {"IntToSSLVersion", 1, A},
    {"SSLVersionToInt", 1, I}, {"EnviarEMail", 16, I}, {"DifHoras", 6, A}, {"EstiloEdit", 1, N},
    {"MacAddress", 0, A}, {"PMT", 4, A}, {"ValorCusto", 12, A}, {"ValorPresente", 3, A}, {"md5Arquivo", 1, A},
    {"HoraStringParaFloat", 1, A}, {"TiraEnter", 1, A}, {"TiraAspasEPontoeVirgula", 1, A},
    {"RetornaEstiloBrush", 2, E}, {"CorPreactor", 1, A}, {"GetWindowsDir", 0, A}, {"GetWindowsTemp", 0, A},
    {"GetTempDir", 0, A}, {"DirectoryTime", 1, A}, {"CorPreactorColor", 2, E}, {"TiraTudo", 1, A},
    {"TiraLetra", 1, A}, {"VerificaIE", 3, A}, {"Mensagem", 3, N}, {"FechaMensagem", 0, N},
    {"ArredondaCurr", 2, A}, {"ArredondaPraCima", 1, I}, {"d", 2, A}, {"ArrumaHrString", 1, A},
    {"ConverteHoraFloat", 1, A}, {"ConverteFloatTime", 1, A}, {"center", 2, A}, {"tira_espaco", 1, A},
    {"ArrumaValorReal", 1, A}, {"ArrumaValorRealtrunc", 1, A}, {"TiraAcento", 1, A}, {"TiraCaracter", 2, A},
    {"MsgInfo", 1, A}, {"MsgErro", 1, A}, {"MsgConfirmacao", 1, A}, {"dif", 2, I}, {"s", 2, I},
    {"Centra", 2, I}, {"Converte", 2, N}, {"PercentualInverso", 2, A}, {"Percentual", 3, A},
    {"DATA_EXTENSO", 1, A}, {"Repete", 2, A}, {"cripto_d", 1, A}, {"cripto_e", 1, A}, {"VDATA", 1, A},
    {"Formata", 4, A}, {"VESTADO", 1, A}, {"VNULO", 1, A}, {"VCGC", 1, A}, {"VCPF", 1, A}, {"VPIS", 1, A},
    {"VH24", 1, A}, {"VHM24", 1, A}, {"VHMS24", 1, A}, {"VANO", 1, A}, {"VMES", 1, A}, {"VMES_ANO1", 1, A},
    {"UtlDiaMes", 1, I}, {"VMES_ANO2", 1, A}, {"ASC", 1, I}, {"Left", 2, A}, {"Right", 2, A}, {"Len", 1, I},
    {"Empty", 1, A}, {"SubStr", 3, A}, {"Lower", 1, A}, {"Upper", 1, A}, {"Espacos", 1, A}, {"StrZero", 3, A},
    {"Alltrim", 1, A}, {"Rtrim", 1, A}, {"Ltrim", 1, A}, {"BuscaDireita", 2, I}, {"BuscaTroca", 3, A},
    {"Replicate", 2, A}, {"ArrumaValorExtenso", 1, A}, {"ConverteBase36", 1, A}, {"Extcem", 1, A},
    {"DataAmericana", 1, A}, {"INIGravaString", 5, N}, {"INILeString", 5, A}, {"Attrib", 2, I},
    {"TiraCaracterFloat", 1, A}, {"Maiusculo", 1, A}, {"Minusculo", 1, A}, {"SeparaValorStringTStrings", 3, I},
    {"QuebraTexto", 3, A}, {"VerificaArquivoAtualizado", 3, A}, {"SeparaValorPorDelimitador", 2, A},
    {"TamanhoArquivo", 1, A}, {"copiaTabela", 5, A}, {"copiaClientDataSet", 2, A}, {"Executa", 2, I},
    {"PesoEspecifico", 7, A}, {"PegaSysDir", 0, A}, {"GetSystem32Dir", 0, A},
    {"ConverteDataParaHoraMinuto", 1, A}, {"ConverteHoraMinutoData", 1, A},
    {"CriptografaSenhaConnection", 2, A}, {"RetornaStringFormatBoolean", 2, C}, {"GetComputerName", 0, A},
    {"DescricaoMedidasME", 8, A}, {"VerificaCEP", 2, A}, {"VerificaCFOP", 1, A}, {"VerificaCFOPRetorno", 1, A},
    {"VerificaCPF_CNPJ", 1, A}, {"VerificaUF", 1, A}, {"VerificaCST", 1, A}, {"VerificaCSO", 1, A},
    {"VerificaCST_IPI", 2, A}, {"VerificaSitTributaria", 1, A}, {"MsgConfirmacao2", 1, A},
    {"LimpaFormatacaoRichEdit", 2, A}, {"ResizeImageFromFile", 4, A}, {"IncrementaString", 1, A},
    {"CalcularProPro", 6, N}, {"ContaCaracter", 2, I}, {"MontaLogLancamentoFinanceiro", 5, N},
    {"MontaLogCNAB", 4, N}, {"EnviaLancamentoFinanceiroParaExclusao", 4, N}, {"PrecisaoDecimal", 2, I},
    {"ArredondaPrecisaoDecimal", 3, A}, {"ExecutaCalculadoraMaterial", 2, A},
    {"VerificaTipoDeCotaInspecao", 2, N}, {"VerificarPermissaoAlteracaoCSTPisCofins", 1, A},
    {"VerificarPermissaoAlteracaoCSTICMS", 1, A}, {"VerificarPermissaoAlteracaoCSTIPI", 1, A},
    {"ConfiguradoSincronizacao", 2, A}, {"ValidaSincronizacao", 2, A}, {"SincronizaExcluir", 6, N},
    {"SincronizaExcluirComCodigoString", 4, N}, {"MsgErroSincronizacao", 1, N}, {"TrocaVirgPPto", 1, A},
    {"SincronizaCadastro", 4, N}, {"SincronizaCadastroComCodigoString", 7, N}, {"ExecutaScript", 3, N},
    {"NomeFormularioToStr", 1, A}, {"MetodoReposicaoToInt", 1, I}, {"IntToMetodoReposicao", 1, E},
    {"ListaTipoItem", 0, C}, {"ListaCST_IPI", 0, C}, {"ListaCST_PIS", 0, C}, {"ListaCST_COFINS", 0, C},
    {"ListaModalidadeICMS", 0, C}, {"ListaModalidadeICMS_ST", 0, C}, {"ListaCST_ICMS_SimplesNacional", 0, C},
    {"ListaOrigem", 0, C}, {"ListaFretePorConta", 0, C}, {"MsgInfo2", 2, N}, {"LiberarMemoriaAplicacao", 0, N},
    {"EmpresasAgrupadas", 1, A}, {"SelecionaEmpresa", 2, N}, {"CarregaEmpresas", 3, N},
    {"ConverterFretePorConta_QORParaSped", 1, I}, {"ConverterFretePorConta_QORParaNFe", 1, I},
    {"ConverterFretePorConta_NFeParaQOR", 1, I}, {"RetornaMascaraCasasDecimais", 1, A},
    {"CadatraPlugin", 1, N}, {"VerificaTeclaNumerica", 1, N}, {"DBChartAddSerie", 2, N}, {"CodigoUnico", 0, A},
    {"CodigoGUID", 0, A}, {"PasswordCharEdit", 1, N}, {"AdicionaMenu", 2, N}, {"ExecAndWait", 2, N},
    {"TipoBancoString", 1, A}, {"RetornaFusoHorario", 3, A}, {"CopyChar", 2, A}, {"CriaQORControle", 6, A},
};

// One expected variable of the library, compared with the property the engine finds under the
// lowered name.
struct Variable
{
    const char* name;
    // True when scripts may assign to it, which the test reads from the presence of a setter. The
    // cl colours, for instance, are read-only, while cTexto can be written.
    bool writable;
};
const Variable kVariables[] = {
    {"clCorFundo", false}, {"clCorHint", false}, {"clCorFonteHint", false}, {"clCorDigitacao", false},
    {"MudaCor", false}, {"MudaCorState", false}, {"xHttp", false}, {"xVersaoQOR", false},
    {"XIgnoraLogZEQ", true}, {"ZEQ", false}, {"cTexto", true}, {"cValor1", true}, {"cPosicao1", true},
    {"cPosicao2", true}, {"cPosicao3", true}, {"cPosicao4", true}, {"cTipoMoeda", true}, {"fmmsg", true},
    {"XUsuario", true}, {"XTipoBanco", true}, {"XCodUsuario", true}, {"xUsuarioAdministrador", true},
    {"xemail_POP_SERVIDOR", true}, {"xemail_POP_PORTA", true}, {"xemail_POP_SENHA", true},
    {"xemail_POP_CONTA", true}, {"xemail_POP_AUTENTICACAO_SSL", true}, {"xemail_POP_VersaoSSL", true},
    {"xemail_EMAIL", true}, {"xemail_remetente", true}, {"xemail_SMTP_SERVIDOR", true},
    {"xemail_SMTP_PORTA", true}, {"xemail_SMTP_TIPO_AUTENTICACAO", true}, {"xemail_SMTP_AUTENTICACAO_SSL", true},
    {"xemail_SMTP_CONTA", true}, {"xemail_SMTP_SENHA", true}, {"xemail_SMTP_VersaoSSL", true},
    {"xemail_assinatura_email", true}, {"Xemail_UsarConfiguracaoQORParaEnvio", true},
    {"xPesquisaProdutoCodigoInterno", true}, {"Segment", true}, {"GMT", true}, {"Suppress", true},
};

struct Constant
{
    const char* name;
    // Carries the kind as well as the value, since both are compared.
    TScriptValue value;
};

// Builds the expected constants in four groups: 23 form names, 10 enumeration members, 6
// characters and 2 booleans, 41 in all. It is a function rather than a table because most values
// are derived from position or converted.
std::vector<Constant> constants()
{
    std::vector<Constant> c;
    const char* const telas[] = {"nfOutro", "nfM18", "nfP22", "nfP22_A", "nfV31", "nfV32", "nfV33", "nfF01",
                                 "nfP88", "nfF02", "nfM17", "nfF02_A", "nfF01_A", "nfNotaFiscal", "nfF01_D",
                                 "nfF30_A", "nfF30", "nfE45", "nfV29", "nfV19", "nfE26_A", "nfF27", "nfF36"};
    // The value is the position in the array: nfOutro is 0, nfM18 is 1 and nfF36, the last, is 22.
    // Inserting a name in the middle shifts all those after it, and the bound 23 must follow the
    // array's length.
    for (int i = 0; i < 23; ++i)
        c.push_back({telas[i], TScriptValue(qint64(i))});
    // Ordinals start again at 0 for each prefix, so mrNenhum, tpMedio, tbManual and pdQuantidade
    // all share the value 0. They are written out because position in this array does not give
    // them.
    const std::pair<const char*, int> ordinals[] = {{"mrNenhum", 0}, {"mrProducao", 1}, {"mrCompra", 2},
                                                    {"tpMedio", 0}, {"tpUltimoCusto", 1}, {"tbManual", 0},
                                                    {"tbDebitoAutomatico", 1}, {"pdQuantidade", 0},
                                                    {"pdPercentual", 1}, {"pdValor", 2}};
    for (const auto& [n, v] : ordinals)
        c.push_back({n, TScriptValue(qint64(v))});
    const std::pair<const char*, char16_t> chars[] = {{"CR", 13}, {"LF", 10}, {"FF", 12},
                                                      {"ESC", 27}, {"BS", 8}, {"Space", 32}};
    // Characters are expected as one-character strings, not as integers. That is why a script can
    // write Ord(CR) and get 13.
    for (const auto& [n, v] : chars)
        c.push_back({n, TScriptValue(QString(QChar(v)))});
    // Yes and No are true booleans, so a script prints them as True and False rather than as 1 and
    // 0.
    c.push_back({"Yes", TScriptValue(true)});
    c.push_back({"No", TScriptValue(false)});
    return c;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own engine. The
// library's variables that live in C++ globals are not renewed with it, and tests that change
// those save and restore them.
class Funcoes : public ::testing::Test
{
protected:
    // Returns what the script printed, without the line break of the last WriteLn. A script that
    // fails comes back as text too, as in "error: 9 is not a valid TIdSSLVersion value", so both
    // outcomes are checked by comparing strings.
    std::string run(const char* source) { return runScript(engine, Q(source)); }
    TScriptEngine engine;
};

TEST_F(Funcoes, DeclaresEveryRoutineVariableAndConstantOfItsList)
{
    // Both checks are ASSERTs because the next statement dereferences probe; going on after a
    // failure would crash the whole run.
    ASSERT_TRUE(engine.AddLibrary(u"FuncoesProbe"));
    ASSERT_NE(probe, nullptr);
    const TClassDesc& g = engine.Globals(*probe);
    // Guards the table itself. The loop checks only rows that exist, so a row deleted by mistake
    // would otherwise pass unnoticed.
    EXPECT_EQ(std::size(kRoutines), 187u); // the list less DescriptografaSenhaConnection
    for (const Routine& r : kRoutines) {
        // Declarations are looked up by lower-case name, in keeping with Pascal's indifference to
        // case; a name passed as spelled in the table would not match.
        const TMethodDesc* m = g.FindMethod(Q(r.name).toLower());
        ASSERT_NE(m, nullptr) << r.name;
        EXPECT_EQ(m->argc, r.argc) << r.name;
        EXPECT_EQ(m->defaultCount, 0) << r.name;
        // Compared as integers so that a mismatch prints two readable numbers.
        EXPECT_EQ(int(m->resultKind), int(r.kind)) << r.name;
    }
    // These two names must stay undeclared. The loop above cannot notice a routine that is there
    // but not in the table, so their absence needs its own check.
    EXPECT_EQ(g.FindMethod(QStringLiteral("descriptografasenhaconnection")), nullptr);
    EXPECT_EQ(g.FindMethod(QStringLiteral("desmontasenha")), nullptr);
    EXPECT_EQ(std::size(kVariables), 43u);
    for (const Variable& v : kVariables) {
        const TPropDesc* p = g.FindProp(Q(v.name).toLower());
        ASSERT_NE(p, nullptr) << v.name;
        // The setter is tested only for being present; it is not called, so this test changes no
        // variable.
        EXPECT_EQ(bool(p->setter), v.writable) << v.name;
    }
    const auto all = constants();
    EXPECT_EQ(all.size(), 41u);
    for (const Constant& c : all) {
        const TScriptValue* v = g.FindConstant(Q(c.name).toLower());
        ASSERT_NE(v, nullptr) << c.name;
        // The kind is checked beside the text because text alone cannot tell an integer 0 from the
        // string '0'.
        EXPECT_EQ(v->Kind(), c.value.Kind()) << c.name;
        EXPECT_EQ(v->toString(), c.value.toString()) << c.name;
    }
}

// Walks every routine, not only those with by-reference parameters, so a parameter that becomes
// by-reference unexpectedly fails just like one that stops being so.
TEST_F(Funcoes, ByReferenceArgumentsAreThoseOfTheList)
{
    ASSERT_TRUE(engine.AddLibrary(u"FuncoesProbe"));
    const TClassDesc& g = engine.Globals(*probe);
    // Parameter positions count from 0. CalculoSobreMetal_me has 13 parameters and the last five,
    // 8 to 12, are by reference. A routine missing from this list is expected to have none.
    const std::pair<const char*, std::vector<int>> byRef[] = {
        {"RastreioServico", {3}}, {"CalculoSobreMetal_me", {8, 9, 10, 11, 12}},
        {"SeparaValorStringTStrings", {1}}, {"QuebraTexto", {0}}, {"copiaClientDataSet", {0, 1}},
        {"CalcularProPro", {0}}, {"MontaLogLancamentoFinanceiro", {0, 1}}, {"MontaLogCNAB", {0, 1}},
        {"EnviaLancamentoFinanceiroParaExclusao", {0}}, {"PrecisaoDecimal", {0}},
        {"ArredondaPrecisaoDecimal", {1}}, {"ConfiguradoSincronizacao", {0}}, {"ValidaSincronizacao", {0}},
        {"VerificaTeclaNumerica", {0}}, {"EditorHtml", {0}}, {"EnviaMailTela", {0, 1, 2, 4}}};
    for (const Routine& r : kRoutines) {
        const TMethodDesc* m = g.FindMethod(Q(r.name).toLower());
        ASSERT_NE(m, nullptr) << r.name;
        std::vector<int> expected;
        // The comparison goes through string_view because == on two char pointers would compare
        // addresses, not letters. When no name matches, expected stays empty.
        for (const auto& [name, idx] : byRef)
            if (std::string_view(name) == r.name)
                expected = idx;
        // Positions are gathered in ascending order and vectors compare element by element, so the
        // lists in byRef must be ascending as well.
        std::vector<int> got;
        for (int i = 0; i < m->argc; ++i)
            if (m->IsVarArg(i))
                got.push_back(i);
        EXPECT_EQ(got, expected) << r.name;
    }
}

TEST_F(Funcoes, MailSettingsAndRoutinesReachTheMailLibraryWithoutShowingPasswords)
{
    // Copies of the global settings the script is about to overwrite. The checks before the
    // restore are EXPECTs, which carry on after a failure, so the old values are put back even
    // then; an ASSERT there could return first.
    const auto antes = std::tuple(xemail_SMTP_SENHA, xemail_SMTP_SERVIDOR, xemail_SMTP_VersaoSSL,
                                  Xemail_UsarConfiguracaoQORParaEnvio);
    // Reading a password that is set gives six asterisks, whatever its length: 'segredo' has seven
    // letters. An unset one reads as empty, which the brackets make visible. The SSL version
    // prints as its ordinal, and EnviarEMail is given all 16 arguments.
    EXPECT_EQ(run("uses Funcoes; begin xemail_SMTP_SENHA := 'segredo'; xemail_SMTP_SERVIDOR := 'smtp.x';\n"
                  "  xemail_SMTP_VersaoSSL := IntToSSLVersion(3); Xemail_UsarConfiguracaoQORParaEnvio := 3;\n"
                  "  WriteLn(xemail_SMTP_SENHA, ' [', xemail_POP_SENHA, '] ', xemail_SMTP_SERVIDOR, ' ', xemail_SMTP_VersaoSSL);\n"
                  "  WriteLn(EnviarEMail('a@x', 'b@x', 's', 'c', False, '', '', '', '', '', '', '', '', '', '', ''));\n"
                  "end."),
              "****** [] smtp.x " + std::to_string(int(IntToSSLVersion(3))) +
                  "\n-1"); // route 3 (no Simple MAPI here) answers -1
    // The C++ side holds the real text, which shows that the asterisks belong to the script's
    // reading and that the assignment itself was not altered.
    EXPECT_EQ(xemail_SMTP_SENHA, QStringLiteral("segredo"));
    EXPECT_EQ(xemail_SMTP_VersaoSSL, IntToSSLVersion(3));
    // An integer outside the enumeration is refused at the assignment with an error naming the
    // type, rather than being stored.
    EXPECT_EQ(run("uses Funcoes; begin xemail_POP_VersaoSSL := 9; end."), "error: 9 is not a valid TIdSSLVersion value");
    std::tie(xemail_SMTP_SENHA, xemail_SMTP_SERVIDOR, xemail_SMTP_VersaoSSL, Xemail_UsarConfiguracaoQORParaEnvio) = antes;
    // Only part of the message is searched for, so whatever else the engine puts around it does
    // not matter to the test.
    EXPECT_NE(run("uses Funcoes; begin WriteLn(DescriptografaSenhaConnection('x')); end.")
                  .find("Unknown identifier 'DescriptografaSenhaConnection'"),
              std::string::npos);
}

// Each row is a case name, a script and the exact output expected. The parentheses around the
// lambda are needed: the preprocessor does not treat braces as grouping, so the commas in the rows
// would split the macro's arguments.
ZEQ_SCRIPT_TABLE(FuncoesRoutines, ([] {
    // Several results look odd but are the behaviour scripts get. Alltrim drops inner spaces too,
    // Upper leaves accented letters alone where Maiusculo raises them, and BuscaDireita gives the
    // position from 1 of the last match, 4 in 'a;b;c'. SeparaValorStringTStrings returns the
    // number of pieces, 3 for 'a;b;a', even when its False argument keeps the repeated A out of
    // the list. Segment holds 16 bits, so 70000 reads back as 70000 - 65536 = 4464.
    static const ScriptCase rows[] = {
        // texts
        {"TextsCutAndPad",
         "uses Funcoes; begin WriteLn(Left('abcdef', 2) + '|' + Right('abcdef', 2) + '|' + SubStr('abcdef', 2, 3));"
         " WriteLn(Len('abc'), '|', StrZero(42, 5, 0), '|', Alltrim(' a b ') + '|' + Rtrim(' a ') + '|' + Ltrim(' a ')"
         " + '|' + Espacos(2) + '|'); end.",
         "ab|ef|bcd\n3|00042|ab| a|a |  |"},
        {"CharacterArgumentsTakeTheFirstCharacter",
         "uses Funcoes; begin WriteLn(Repete('xy', 3), '|', Replicate('-', 4), '|', ContaCaracter('a;b;c', ';;'),"
         " '|', BuscaDireita(';', 'a;b;c'), '|', ASC('A'), '|', CopyChar('ABC', 2)); end.",
         "xxx|----|2|4|65|B"},
        {"TextsCleaned",
         "uses Funcoes; begin WriteLn(TiraAcento('ação'), '|', Upper('ação'), '|', Maiusculo('ação'), '|',"
         " tira_espaco('a   b'), '|', TiraCaracter('a.b.c', '.'), '|', BuscaTroca('a-b-c', '-', '+'), '|',"
         " TrocaVirgPPto('1,5'), '|', IncrementaString('AB')); end.",
         "acao|AçãO|AÇÃO|a b|abc|a+b+c|1.5|AC"},
        {"QuebraTextoShortensItsVariable",
         "uses Funcoes; var t, r: string; begin t := 'um;dois;tres'; r := QuebraTexto(t, 3, ';');"
         " WriteLn(r, '|', t); end.",
         ";dois;tres|um"},
        {"SeparaValorStringTStringsMakesTheListWhenNoneIsGiven",
         "uses Funcoes; var l: TStrings; n: Integer; begin l := nil; n := SeparaValorStringTStrings('a;b;a', l, True);"
         " WriteLn(n, ' ', l.Count, ' ', l[2]); l.Free; end.",
         "3 3 A"},
        {"AListTheScriptKeepsGoesWithTheEngine",
         "uses Funcoes; var l: TStrings; begin l := SeparaValorPorDelimitador(';', 'a;;b'); WriteLn(l.Count); end.",
         "3"},
        {"SeparaValorStringTStringsFillsTheListGiven",
         "uses Funcoes; var l: TStringList; begin l := TStringList.Create;"
         " WriteLn(SeparaValorStringTStrings('a;b;a', l, False), ' ', l.Text); l.Free; end.",
         "3 A\r\nB\r\n"},
        {"VerificaTeclaNumericaClearsALetter",
         "uses Funcoes; var k, j: string; begin k := 'a'; j := '7'; VerificaTeclaNumerica(k);"
         " VerificaTeclaNumerica(j); WriteLn(Ord(k[1]), ' ', j); end.",
         "0 7"},
        // numbers
        {"NumbersRounded",
         "uses Funcoes; begin WriteLn(ArredondaCurr(2.345, 2), '|', ArredondaPraCima(2.1), '|',"
         " ArrumaValorRealtrunc(2.349), '|', Percentual(200, 10, False), '|', ConverteBase36('35')); end.",
         "2,35|3|2,34|20|Z"},
        {"CalculoSobreMetalLeavesItsArgumentsAsNumbers",
         "uses Funcoes; var a, b, c, d2, e: Variant; begin a := '5'; b := 1; c := 2.5; d2 := '7'; e := 0;"
         " CalculoSobreMetal_me(0, 0, 0, 0, 0, 0, 0, 0, a, b, c, d2, e);"
         " WriteLn(VarType(a) <> VarType('x'), ' ', a + 1, ' ', d2 + 1); end.",
         "True 6 8"},
        {"ExecutaCalculadoraMaterialGivesAnEmptyResult",
         "uses Funcoes; var r: TRetornoPadraoWrapper; begin r := ExecutaCalculadoraMaterial(1, 2);"
         " WriteLn(r.Result, ' ', r.cod_erro, ' [', r.msg_retorno, ']'); end.",
         "False 0 []"},
        {"TheResultRecordIsNamedAsScriptsDeclareIt",
         "uses Funcoes; begin WriteLn(ExecutaCalculadoraMaterial(1, 2).ClassName); end.", "TRetornoPadraoWrapper"},
        {"RetornaMascaraCasasDecimais", "uses Funcoes; begin WriteLn(RetornaMascaraCasasDecimais(3)); end.",
         "#,##0.000"},
        // dates
        {"DatesFromTexts",
         "uses Funcoes; begin WriteLn(dif(EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1)), '|',"
         " UtlDiaMes(EncodeDate(2024, 2, 10)), '|', DataAmericana(EncodeDate(2024, 2, 10)), '|',"
         " VDATA('31/02/2024'), '|', VDATA('29/02/2024'), '|', ConverteFloatTime(1.5)); end.",
         "29|29|02/10/2024|False|True|01:30:00"},
        // validation
        {"Validation",
         "uses Funcoes; begin WriteLn(VCPF('11144477735'), VCPF('11144477736'), VCGC('11222333000181'),"
         " VESTADO('SP'), VESTADO('XX'), VerificaUF('MG'), VNULO('')); end.",
         "TrueFalseTrueTrueFalseTrueFalse"},
        // lists and enumerations
        {"ListsBelongToTheScript",
         "uses Funcoes; var l: TStrings; begin l := ListaFretePorConta; WriteLn(l.Count > 0); l.Free;"
         " WriteLn(IntToMetodoReposicao(MetodoReposicaoToInt(mrCompra)) = mrCompra, ' ', NomeFormularioToStr(nfOutro) <> 'x'); end.",
         "True\nTrue True"},
        // variables and constants
        {"VariablesReadAndWritten",
         "uses Funcoes; begin XUsuario := 'ana'; XCodUsuario := 7; cTexto := 'c'; Segment := 70000;"
         " WriteLn(XUsuario, ' ', XCodUsuario, ' ', cTexto, ' ', Segment, ' ', Ord(CR), Ord(LF), ' ', Yes, No); end.",
         "ana 7 c 4464 1310 TrueFalse"},
        {"AReadOnlyVariableRefusesAnAssignment", "uses Funcoes; begin xVersaoQOR := 'x'; end.",
         "error: Cannot assign to a read-only property 'xVersaoQOR'"},
    };
    // The vector is sized from the array, so a new row is picked up without any count to change.
    return std::vector<ScriptCase>(std::begin(rows), std::end(rows));
}()));

// Adds a recording dialog service to the fixture, so message routines can run unattended and be
// examined afterwards.
class FuncoesDialogs : public Funcoes
{
protected:
    void SetUp() override
    {
        // The library is added here, which is why the scripts of these tests have no uses clause.
        engine.AddLibrary(u"Funcoes");
        // With answer 1 the confirmation routines return True; a test that wants a refusal sets
        // another answer before running its script.
        rec->SetDefaultAnswer(1);
    }
    std::shared_ptr<TRecordingDialogService> rec = std::make_shared<TRecordingDialogService>();
    // Must stay declared after rec: members are built in declaration order, and this one is
    // initialised from that pointer.
    TScopedDialogService scope{rec};
};

TEST_F(FuncoesDialogs, MessagesGoThroughTheDialogServiceAtTheirSizes)
{
    // Five message calls in a known order, which the indexes below rely on: MsgErro, MsgInfo,
    // MsgConfirmacao, MsgConfirmacao2, MsgInfo2. MsgErro is used as a function here to show that
    // its result is an empty Variant.
    EXPECT_EQ(run("var r: Variant; begin r := MsgErro('falhou'); WriteLn(VarIsEmpty(r)); MsgInfo('oi');"
                  " WriteLn(MsgConfirmacao('seguro?'), MsgConfirmacao2('mesmo?')); MsgInfo2('texto', 'Título'); end."),
              "True\nTrueTrue");
    const auto m = rec->Messages();
    // An ASSERT, because the lines below index up to m[4] and would read past the end of a shorter
    // list.
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].title, QStringLiteral("Erro"));
    EXPECT_EQ(m[0].text, QStringLiteral("falhou"));
    EXPECT_EQ(m[0].height, 385);
    EXPECT_EQ(m[0].width, 484);
    // MsgInfo and the two confirmations share one size, 396 by 860. MsgErro differs in both
    // measures, and MsgInfo2 has the height of the former with the width of the latter.
    for (int i : {1, 2, 3}) {
        EXPECT_EQ(m[size_t(i)].height, 396) << i;
        EXPECT_EQ(m[size_t(i)].width, 860) << i;
    }
    EXPECT_EQ(m[1].text, QStringLiteral("oi"));
    // MsgInfo2 takes the text first and the title second; swapped arguments would show up here.
    EXPECT_EQ(m[4].title, Q("Título"));
    EXPECT_EQ(m[4].height, 385);
    EXPECT_EQ(m[4].width, 860);
}

TEST_F(FuncoesDialogs, ARefusedConfirmationIsFalse)
{
    // Replaces the answer 1 given in SetUp. The same routine returned True under that one, so the
    // result does follow the dialog's answer.
    rec->SetDefaultAnswer(2);
    EXPECT_EQ(run("begin WriteLn(MsgConfirmacao('seguro?')); end."), "False");
}

TEST_F(Funcoes, IniFilesWrittenAndRead)
{
    // The folder and the file written in it are removed when this object goes out of scope, so it
    // has to outlive the script run.
    QTemporaryDir pasta;
    const std::string folder = pasta.path().toStdString();
    // INIGravaString and INILeString take the file name and the folder separately, while
    // RetornaStringFormatBoolean takes one full path, hence the "/a.ini" joined on. The key
    // 'Falta' is not written, so reading it must give the default 'padrão'. The returned list is
    // the script's to free.
    const std::string src = "uses Funcoes; var l: TStrings; begin INIGravaString('S', 'Chave', 'valor', 'a.ini', '" +
                            folder + "'); INIGravaString('S', 'Outra', 'True', 'a.ini', '" + folder +
                            "'); WriteLn(INILeString('S', 'Chave', 'x', 'a.ini', '" + folder +
                            "'), ' ', INILeString('S', 'Falta', 'padrão', 'a.ini', '" + folder +
                            "')); l := RetornaStringFormatBoolean('S', '" + folder +
                            "/a.ini'); WriteLn(l.Count); l.Free; end.";
    // The 2 on the second line matches the two keys written to section S, 'Chave' and 'Outra'.
    EXPECT_EQ(runScript(engine, QString::fromStdString(src)), Q("valor padrão\n2").toStdString());
}

TEST_F(Funcoes, WritingTheDatabaseKindReachesTheSqlHelpers)
{
    // XTipoBanco is a C++ global that outlasts this test's engine, so its value is kept here and
    // put back at the end to leave other tests unaffected.
    const TTipoBanco before = XTipoBanco;
    EXPECT_EQ(run("uses Funcoes; begin XTipoBanco := 3; WriteLn(XTipoBanco); end."), "3");
    // Checks the variable from the C++ side: the script's integer 3 has to arrive as tbSQLServer,
    // and reading it back through the same script would not prove that.
    EXPECT_EQ(XTipoBanco, tbSQLServer);
    XTipoBanco = before;
}

TEST_F(Funcoes, TheCipherRoundTrips)
{
    // Checking that the encoded text differs from 'segredo' matters as much as the round trip,
    // since two routines that returned their argument unchanged would pass the second check alone.
    EXPECT_EQ(run("uses Funcoes; var c: string; begin c := cripto_e('segredo'); WriteLn(c <> 'segredo', ' ',"
                  " cripto_d(c)); end."),
              "True segredo");
}

} // namespace
