// The table, connection and data-source libraries as scripts see them: every class, member
// (argument count, trailing defaults, by-reference arguments), property, event, routine and
// constant each declares, and the members this program lacks refused by name.
// The FTP library's Register is checked with theirs.
#include "Framework/controls/importacao/ZEQImport.h"
#include "Framework/data/DS.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/data/ZEQFtp.h"
#include "Framework/scripting/ConnectionLibraries.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/TBLibrary.h"
#include "Framework/scripting/ZEQFtpLibrary.h"
#include "Framework/scripting/ZeqRttiScript.h"

#include "platform/script/Engine.h"
#include "platform/script/Events.h"
#include "platform/script/Handle.h"
#include "tests/platform/script/ScriptRunner.h"

#include <gtest/gtest.h>
#include <memory>
#include <typeindex>
#include <vector>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Texts are decoded as UTF-8, so an accented letter in a script or a caption reaches the engine as
// one character.
QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// Second instances of the libraries under their own names, to read their globals.
template <class L>
class Probe : public L
{
public:
    // The name is the one thing that differs from L: what the library declares is inherited
    // unchanged, so whatever holds for the probe's globals holds for the real library's.
    explicit Probe(const char* name) : name_(QString::fromLatin1(name)) {}
    QString LibraryName() const override { return name_; }

private:
    QString name_;
};

// Borrowed pointers: the factories hand ownership away with the unique_ptr and leave only the
// address here. A slot is null until its factory has run, so the tests load the probe by name
// before they dereference it. The instance itself is needed because TScriptEngine::Globals is
// asked by library object, not by name.
struct Probes
{
    zeq::script::IScriptLibrary* tb = nullptr;
    zeq::script::IScriptLibrary* qorConnection = nullptr;
    zeq::script::IScriptLibrary* connection = nullptr;
    zeq::script::IScriptLibrary* ds = nullptr;
    zeq::script::IScriptLibrary* ftp = nullptr;
} probes;

// The factory keeps a reference to the slot and a bare pointer to the name, so both must last as
// long as the registration does. The static `probes` and string literals satisfy that; a local
// slot or a temporary string would dangle.
template <class L>
void registerProbe(const char* name, zeq::script::IScriptLibrary*& slot)
{
    RegisterLibrary(
        [name, &slot] {
            auto p = std::make_unique<Probe<L>>(name);
            // The address is taken before `p` is returned, because afterwards the unique_ptr no
            // longer belongs to this code.
            slot = p.get();
            return p;
        },
        true);
}

class Libraries : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The real libraries are needed beside the probes: the scripts below still write `uses TB`
        // and `uses DS`.
        zeq::scripting::RegisterScriptLibraries();
        registerProbe<zeq::scripting::TatTBLibrary>("TBProbe", probes.tb);
        registerProbe<zeq::scripting::TatQORConnectionLibrary>("QORConnectionProbe", probes.qorConnection);
        registerProbe<zeq::scripting::TatConnectionLibrary>("ConnectionProbe", probes.connection);
        registerProbe<zeq::scripting::TatDSLibrary>("DSProbe", probes.ds);
        registerProbe<zeq::scripting::TatZEQ_FtpLibrary>("ZEQ_FtpProbe", probes.ftp);
    }
};
// Initialising this variable adds the environment before the tests start, and its SetUp then runs
// once ahead of them. Google Test owns and deletes the object, so the `new` has no matching
// delete.
const auto* const librariesEnvironment = ::testing::AddGlobalTestEnvironment(new Libraries);

// The shape expected of one method. `argc` counts the arguments with a default too, so a call may
// give from argc - defaults up to argc of them: Campo, with 5 and 3, takes 2 to 5.
struct Member
{
    const char* name;
    int argc;
    int defaults = 0;
    // Zero-based positions in ascending order, since expectMembers gathers them that way and
    // compares the two vectors whole. {1} for SAtrbi is its second argument.
    std::vector<int> byRef = {};
    bool absent = false; // this program has no such operation: calling it is an error naming it
};

// TTB's members in declaration order, less Create and Destroy (every class has those).
const Member kTTB[] = {
    {"NomeCampoCodEmpresa", 0}, {"DropIndexInstrucao", 2}, {"verificaIndice", 2},
    {"TemRestricaoIntegridade", 1, 0, {0}}, {"AnexoCarrega", 1, 0, {}, true}, {"AnexoExporta", 1, 0, {}, true},
    {"AnexoAbre", 1, 0, {}, true}, {"setCampoAutIncremento", 1}, {"AtualizaBanco", 1},
    {"Incremento", 0}, {"AchaPathAlias", 0}, {"Anterior", 0}, {"Apaga", 0}, {"ApagaArquivos", 1},
    {"AtualizaIndex", 0, 0, {}, true}, {"AtualizaTabela", 2}, {"Campo", 5, 3}, {"Cancela", 0}, {"Ultimo", 1, 1},
    {"CriaArquivo", 0}, {"CriaBackupTabela", 0}, {"CriaIndicePrimario", 3, 1}, {"CriaIndiceSecundarios", 2},
    {"ApagaInidices", 3, 1}, {"ReCriaTabela", 2}, {"CriaTabela", 3, 1}, {"deRegistraDataSet", 1},
    {"DoOnCalcFields", 0}, {"DoOnCalcFields_validate", 1}, {"DoOnNewRecord", 0}, {"Editar", 0},
    {"FechaTodasTabelas", 0, 0, {}, true}, {"Grava", 0}, {"IndicePrimario", 0}, {"IndiceSecundario", 0, 0, {}, true},
    {"MarcaRegistro", 0}, {"Novo", 0}, {"PegaSysDir", 0}, {"Pesquisa", 2, 1}, {"Pesquisa3", 4}, {"Posiciona", 1},
    {"Posterior", 0}, {"Prepare", 0}, {"Procura", 1}, {"Refresh", 0}, {"RefreshLinks", 0}, {"RegistraDataSet", 1},
    {"RegistraHistoricoAlteracao", 5}, {"RetornaValoresIndicePrimario", 1, 1}, {"rlock", 0}, {"SeparaIndices", 1},
    {"SeparaValores", 1}, {"setxcampos", 0}, {"Soma", 3, 2}, {"Maximo", 3, 2}, {"Minimo", 3, 2}, {"Contar", 3, 3},
    {"DeleteTB", 1, 1}, {"TabelaSemDB", 0}, {"Update", 2, 1}, {"UserButton1Click", 2}, {"VaiParaRegistroMarcado", 0},
    {"VerificaEstrutura", 0, 0, {}, true}, {"VerificaSeCampoRequerido", 1, 0, {}, true}, {"VerificaSeIDEAberto", 2},
    {"VerificaTabelaExiste", 0}, {"verificatmp", 0}, {"PosicionaTB", 2, 1}, {"TabelaVazia", 0}, {"Optimiza", 1},
    {"ArrumaIncrementos", 0}, {"ApagaIndices", 0}, {"RefreshTB", 0}, {"GetBookmark", 0}, {"GotoBookMark", 1},
    {"ExisteTabela", 2}, {"ResetTabela", 0}, {"SomaCampo", 1}, {"TB_Proximo", 2, 2}, {"TB_Anterior", 2, 2},
    {"GotoKey", 0}, {"ExisteIndicePrimario", 2}, {"ApplyUpdates", 1}, {"RetornarStatusOptimiza", 0},
};

// TQORConnection's methods in declaration order, less DesmontaSenha (never bound).
const Member kTQORConnection[] = {
    {"CloseDataSets", 0}, {"AfterConstruction", 0, 0, {}, true}, {"SAtrbi", 2, 0, {1}, true}, {"AtualizaSAtrib", 0},
    {"Execute", 0}, {"INILeString", 3}, {"INIGravaString", 3}, {"TipoBanco", 0}, {"TipoBancoString", 0},
    {"ListaAlias", 1, 1}, {"RemoveAlias", 1}, {"AdicionaAlias", 2}, {"CarregaAlias", 2, 2}, {"MontaSenha", 2},
    {"GetTableNames", 1}, {"RetornaDadosConexao", 1, 0, {0}}, {"TipoBancoToStr", 1}, {"TipoAutenticacaoToInt", 2},
    {"TipoAutenticacaoToStr", 2}, {"IntToTipoAutenticacao", 2}, {"StrToTipoAutenticacao", 2}, {"GetIniPath", 0},
    {"ExecuteDirect", 1},
};

// The members the lists give a result (text, number, Boolean, bookmark, record).
const char* const kTTBResults[] = {
    "NomeCampoCodEmpresa", "DropIndexInstrucao", "IndicePrimario", "PegaSysDir", "Posiciona",
    "RetornaValoresIndicePrimario", "TabelaSemDB", "CriaIndiceSecundarios", "Campo", "Incremento", "SeparaIndices",
    "SeparaValores", "Contar", "ApplyUpdates", "SomaCampo", "Soma", "Maximo", "Minimo", "DeleteTB", "GetBookmark",
    "TemRestricaoIntegridade", "CriaIndicePrimario", "CriaTabela", "Pesquisa", "PosicionaTB", "VerificaSeIDEAberto"};
// The names here say only that a result exists. Its kind is not compared, and a method missing
// from the list may still give one, as ExecuteDirect does.
const char* const kTQORConnectionResults[] = {
    "INILeString", "TipoBanco", "TipoBancoString", "CarregaAlias", "MontaSenha", "RetornaDadosConexao",
    "TipoBancoToStr", "TipoAutenticacaoToInt", "TipoAutenticacaoToStr", "IntToTipoAutenticacao",
    "StrToTipoAutenticacao", "GetIniPath"};

// N is deduced from the array, so a name added to a list is checked without a count to keep in
// step.
template <size_t N>
void expectResults(const TClassDesc& cls, const char* const (&names)[N])
{
    for (const char* name : names) {
        const TMethodDesc* m = cls.FindMethod(Q(name).toLower());
        // Fatal, because the next line dereferences `m`. It leaves only this function, and the
        // calling test goes on with its remaining checks.
        ASSERT_NE(m, nullptr) << name;
        EXPECT_NE(m->resultKind, TResultKind::None) << name;
    }
}

struct Constant
{
    const char* name;
    qint64 value;
};

// The numbers are visible to scripts: WriteLn(TSInsert, TSUpdate, TSSql, TSDelete) prints 0123.
const Constant kTBConstants[] = {{"TSInsert", 0}, {"TSUpdate", 1}, {"TSSql", 2}, {"TSDelete", 3}};
// Two groups share this list, so tbInterbase and taNone are both 0. The lookup goes by name, and
// equal values do not clash.
const Constant kQORConnectionConstants[] = {{"tbInterbase", 0}, {"tbMySQL", 1}, {"tbOracle", 2}, {"tbSQLServer", 3},
                                            {"taNone", 0}, {"taSQLServerAuthentication", 1},
                                            {"taWindowsAuthentication", 2}};

// A call with argc nils, as the script source writes it.
QString callText(const char* object, const Member& m)
{
    QStringList args;
    // Arguments with defaults are written out too, so the call cannot fail on its argument count
    // before it reaches the refusal being tested. A member without arguments gets empty
    // parentheses, as in `TTB.Create(nil).AtualizaIndex()`.
    for (int i = 0; i < m.argc; ++i)
        args << QStringLiteral("nil");
    return QStringLiteral("%1.%2(%3)").arg(Q(object), Q(m.name), args.join(u", "));
}

// Each member declared on the class itself with its shape; the absent ones refused by name
// when called with their full argument count.
template <size_t N>
void expectMembers(TScriptEngine& e, const TClassDesc& cls, const Member (&members)[N], const char* object)
{
    for (const Member& m : members) {
        // The loop fails on the same source lines for every member, so the trace adds the class
        // and member name to tell them apart.
        SCOPED_TRACE(cls.Name().toStdString() + "." + m.name);
        // Methods() is keyed by the name in lower case, while the description keeps the declared
        // spelling: the key "nomecampocodempresa" leads to the name "NomeCampoCodEmpresa". That is
        // why the spelling gets a check of its own below.
        const auto it = cls.Methods().find(Q(m.name).toLower());
        ASSERT_NE(it, cls.Methods().end());
        const TMethodDesc& d = it->second;
        EXPECT_EQ(d.name, Q(m.name));
        EXPECT_EQ(d.argc, m.argc);
        EXPECT_EQ(d.defaultCount, m.defaults);
        EXPECT_FALSE(d.isClassMethod);
        // Collected from the description one position at a time, so a by-reference mark on the
        // wrong argument fails just as a missing one does.
        std::vector<int> byRef;
        for (int i = 0; i < d.argc; ++i)
            if (d.IsVarArg(i))
                byRef.push_back(i);
        EXPECT_EQ(byRef, m.byRef);
        if (m.absent) {
            // For AnexoCarrega the script is `begin TTB.Create(nil).AnexoCarrega(nil); end.` and
            // the answer "error: TTB.AnexoCarrega is not available". SAtrbi gets nil even for its
            // by-reference argument, and the refusal is still the one about availability.
            EXPECT_EQ(runScript(e, QStringLiteral("begin %1; end.").arg(callText(object, m))),
                      "error: " + cls.Name().toStdString() + "." + m.name + " is not available");
        }
    }
}

template <size_t N>
void expectConstants(const TClassDesc& globals, const Constant (&constants)[N])
{
    for (const Constant& c : constants) {
        const TScriptValue* v = globals.FindConstant(Q(c.name).toLower());
        ASSERT_NE(v, nullptr) << c.name;
        // The kind is checked apart from the value, so a constant of another kind that merely
        // converts to the same number does not pass.
        EXPECT_EQ(v->Kind(), TScriptValueKind::Integer) << c.name;
        EXPECT_EQ(v->toInt(), c.value) << c.name;
    }
}

// Register, a routine of no arguments and no result.
void expectRegister(const TClassDesc& globals)
{
    const TMethodDesc* r = globals.FindMethod(QStringLiteral("register"));
    // Stops here when the routine is missing, since the checks after it read through the pointer.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->argc, 0);
    EXPECT_EQ(r->resultKind, TResultKind::None);
}

// Google Test builds a new fixture for each test, so classes and objects added to `engine` do not
// carry over. The registered libraries and `probes` are shared by the whole program.
class DataLibraries : public ::testing::Test
{
protected:
    std::string run(const char* source) { return runScript(engine, Q(source)); }
    TScriptEngine engine;
};

TEST_F(DataLibraries, TBDeclaresTheTableItsInternalQueryItsEventsAndGlobals)
{
    // The probe is loaded rather than TB itself, so that the globals read at the end belong to the
    // instance `probes.tb` points at.
    ASSERT_TRUE(engine.AddLibrary(u"TBProbe"));
    const TClassDesc* internal = engine.FindClass(QStringLiteral("TZEQQueryInternal"));
    ASSERT_NE(internal, nullptr);
    // The class adds nothing of its own; what a script can do with a table's internal query comes
    // from its ancestors.
    EXPECT_TRUE(internal->Methods().empty());
    EXPECT_TRUE(internal->Props().empty());

    const TClassDesc* tb = engine.FindClass(QStringLiteral("TTB"));
    ASSERT_NE(tb, nullptr);
    // Guards the list, not the class: an entry dropped from kTTB would otherwise simply go
    // unchecked. Adding a method means adding its entry and raising this number.
    EXPECT_EQ(std::size(kTTB), 84u);
    expectMembers(engine, *tb, kTTB, "TTB.Create(nil)");
    expectResults(*tb, kTTBResults);

    const TPropDesc* dataSet = tb->FindProp(QStringLiteral("dataset"));
    ASSERT_NE(dataSet, nullptr);
    EXPECT_TRUE(dataSet->getter);
    EXPECT_FALSE(dataSet->setter);

    // Create takes the owner (nil allowed), Destroy frees the table
    EXPECT_TRUE(tb->Factory());
    // Using T after Destroy ends in a script error instead of a call into freed memory. The text
    // printed before the error is kept, so one expected string covers both.
    EXPECT_EQ(run("uses TB; var T: TTB; begin T := TTB.Create(nil); WriteLn(T.ClassName); T.Destroy; T.Prepare; end."),
              "TTB\nerror: o objeto já foi liberado");

    const std::pair<const char*, const char*> events[] = {{"UserButtom1", "TUserButtom1"},
                                                          {"UserButtom2", "TUserButtom2"},
                                                          {"DepoisIncremento", "TDepoisIncremento"},
                                                          {"OnEditError", "TDataSetErrorEvent"}};
    for (const auto& [name, type] : events) {
        const TEventDesc* ev = tb->FindEvent(Q(name).toLower());
        ASSERT_NE(ev, nullptr) << name;
        EXPECT_EQ(ev->eventType, Q(type)) << name;
    }
    // Adapters are looked up by type name alone, without an engine. The list also has TOnAfterPost
    // and TOnCalcFields, which are not among the events checked above.
    for (const char* type : {"TUserButtom1", "TUserButtom2", "TDepoisIncremento", "TOnAfterPost", "TOnCalcFields",
                             "TDataSetErrorEvent"})
        EXPECT_NE(FindEventAdapter(Q(type)), nullptr) << type;

    const TClassDesc& g = engine.Globals(*probes.tb);
    expectRegister(g);
    expectConstants(g, kTBConstants);
}

TEST_F(DataLibraries, QORConnectionDeclaresTheConnectionTheAliasRecordAndGlobals)
{
    ASSERT_TRUE(engine.AddLibrary(u"QORConnectionProbe"));
    const TClassDesc* con = engine.FindClass(QStringLiteral("TQORConnection"));
    ASSERT_NE(con, nullptr);
    EXPECT_FALSE(con->Factory()); // no constructor
    TQORConnection c;
    // There is no constructor to write in the script, so the absent members are called on this
    // object. It must be added before expectMembers runs its scripts against "Con".
    engine.AddObject(QStringLiteral("Con"), makeHandle(&c));
    EXPECT_EQ(std::size(kTQORConnection), 23u);
    expectMembers(engine, *con, kTQORConnection, "Con");
    expectResults(*con, kTQORConnectionResults);
    // it would hand a script the password in the clear
    EXPECT_EQ(con->FindMethod(QStringLiteral("desmontasenha")), nullptr);

    const TClassDesc& g = engine.Globals(*probes.qorConnection);
    expectRegister(g);
    expectConstants(g, kQORConnectionConstants);
    EXPECT_EQ(g.FindConstant(QStringLiteral("tbodbc")), nullptr);

    // the alias record: its fields but the character set, the password masked
    TAlias alias{QStringLiteral("X"), tbSQLServer, QStringLiteral("h"), QStringLiteral("p"), QStringLiteral("cs"),
                 QStringLiteral("d"), taWindowsAuthentication, QStringLiteral("u"), QStringLiteral("segredo")};
    engine.AddObject(QStringLiteral("A"), zeq::scripting::wrapRecord<zeq::scripting::TAliasWrapper>(alias));
    // TipoBanco prints as 3 and TipoAutenticacao as 2, hence X, 3, h, p, d, 2, u in one run. The
    // password reads as six asterisks both for 'segredo' (seven letters) and for 'outra' (five),
    // so not even its length shows. CharSet comes last because the error ends the script.
    EXPECT_EQ(run("begin WriteLn(A.Alias, A.TipoBanco, A.HostName, A.Path, A.DataBase, A.TipoAutenticacao, A.UserName,\n"
                  "  ' ', A.Password); A.Alias := 'Y'; A.Password := 'outra'; WriteLn(A.Alias, ' ', A.Password);\n"
                  "  WriteLn(A.CharSet); end."),
              "X3hpd2u ******\nY ******\nerror: Unknown member 'CharSet' of class 'TAliasWrapper'");
    EXPECT_EQ(run("begin WriteLn(A.ClassName); end."), "TAliasWrapper");
}

TEST_F(DataLibraries, ConnectionDeclaresTheSubclassAloneAndRegister)
{
    ASSERT_TRUE(engine.AddLibrary(u"ConnectionProbe"));
    const TClassDesc* con = engine.FindClass(QStringLiteral("TConnection"));
    ASSERT_NE(con, nullptr);
    EXPECT_TRUE(con->Methods().empty());
    EXPECT_TRUE(con->Props().empty());
    // The two descriptions are compared by address, so the parent has to be the very class this
    // engine knows under that name.
    EXPECT_EQ(con->Parent(), engine.FindClass(QStringLiteral("TQORConnection")));
    expectRegister(engine.Globals(*probes.connection));
}

TEST_F(DataLibraries, DSDeclaresTheDataSourceWithItsConstructorAndRegister)
{
    ASSERT_TRUE(engine.AddLibrary(u"DSProbe"));
    const TClassDesc* ds = engine.FindClass(QStringLiteral("TDS"));
    ASSERT_NE(ds, nullptr);
    EXPECT_TRUE(ds->Methods().empty());
    EXPECT_TRUE(ds->Factory());
    expectRegister(engine.Globals(*probes.ds));
    // `create` in lower case finds the same constructor, and the owner may be left out, hence "0
    // to 1". D is freed before the second call, because that call ends the script.
    EXPECT_EQ(run("uses DS; var D: TDS; begin D := TDS.create(nil); WriteLn(D.ClassName, ' ', D.AutoEdit); D.Free;\n"
                  "D := TDS.Create(nil, nil); end."),
              "TDS False\nerror: Wrong number of arguments for 'Create' (2 given, 0 to 1 expected)");
}

// Register: the class becomes one CriarComponente builds by name, with its owner and name;
// a component that is no control takes no parent and is not left behind when refused one.
// (A bare `Register` in a script is the last loaded library's: each is called as declared.)
TEST_F(DataLibraries, RegisterMakesTheClassCreatableByName)
{
    struct Case
    {
        const char* library;
        // The address of the slot, not its content: the slot may still be null when the cases are
        // listed, and is read through `**c.probe` after AddLibrary.
        zeq::script::IScriptLibrary* const* probe;
        const char* cls;
        std::type_index type;
    };
    const Case cases[] = {{"TBProbe", &probes.tb, "TTB", typeid(TTB)},
                          {"QORConnectionProbe", &probes.qorConnection, "TQORConnection", typeid(TQORConnection)},
                          {"ConnectionProbe", &probes.connection, "TConnection", typeid(TConnection)},
                          {"DSProbe", &probes.ds, "TDS", typeid(TDS)},
                          {"ZEQ_FtpProbe", &probes.ftp, "TZEQ_Ftp", typeid(TZEQ_Ftp)}};
    // Owner of everything created below, which is therefore freed with it. "Outro" is a component
    // but no control, which makes it the parent to be refused.
    TZEQImportXLS dono;
    dono.SetName(QStringLiteral("Dono"));
    (new TZEQImportXLS(&dono))->SetName(QStringLiteral("Outro"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        TScriptEngine e;
        ASSERT_TRUE(e.AddLibrary(Q(c.library)));
        const TMethodDesc* reg = e.Globals(**c.probe).FindMethod(QStringLiteral("register"));
        ASSERT_NE(reg, nullptr);
        expectRegister(e.Globals(**c.probe));
        // Register has no object and no arguments, so the call context carries null pointers and a
        // count of zero.
        TCallContext call(e, nullptr, 0, nullptr, nullptr);
        // The effect outlives this engine: CriarComponente, called next, is given no engine at
        // all.
        reg->binding(call);
        const QString nome = QStringLiteral("Novo") + Q(c.cls);
        // No component is called "NaoExiste", and an unknown parent is no error: the component is
        // still created.
        zeq::scripting::CriarComponente(&dono, Q(c.cls), nome, QStringLiteral("NaoExiste"));
        TComponent* criado = dono.FindComponent(nome);
        ASSERT_NE(criado, nullptr);
        // Compares the exact dynamic type. TConnection derives from TQORConnection, so a cast to
        // the base could not tell which of the two was built.
        EXPECT_EQ(std::type_index(typeid(*criado)), c.type);
        // Counted after the successful creation, so the refused one must leave the number exactly
        // as it is here.
        const int antes = dono.ComponentCount();
        EXPECT_THROW(zeq::scripting::CriarComponente(&dono, Q(c.cls), QStringLiteral("Recusado"), QStringLiteral("Outro")),
                     EInvalidCast);
        EXPECT_EQ(dono.ComponentCount(), antes);
    }
}

// The table hands a script routine the edit error's action and takes back the one it leaves.
TEST_F(DataLibraries, OnEditErrorOfATableWritesTheActionBack)
{
    TTB tb;
    engine.AddLibrary(u"TB");
    engine.AddObject(QStringLiteral("TBCid"), makeHandle(&tb));
    // The main block only attaches the routine, by its name in a string. The routine runs later,
    // when the event is fired from C++.
    engine.SetSource(Q("var Visto: Integer;\n"
                       "procedure Erro(DataSet: TDataSet; E: Exception; var Action: TDataAction);\n"
                       "begin Visto := Action; if E.Message = 'travado' then Action := daAbort; end;\n"
                       "begin TBCid.OnEditError := 'Erro'; end."));
    ASSERT_TRUE(engine.Execute().ok);
    ASSERT_TRUE(tb.OnEditError);
    EDatabaseError erro(QStringLiteral("travado"));
    // The starting value differs from the one the script sets, so the two checks below are
    // independent: Visto shows that daRetry went in, and `action` that daAbort came back.
    TDataAction action = daRetry;
    tb.OnEditError(&tb, erro, action);
    EXPECT_EQ(engine.Variable(u"Visto").toInt(), qint64(daRetry));
    EXPECT_EQ(action, daAbort);
}

} // namespace
