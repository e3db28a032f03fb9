// TQORConnection, TConnection and TDS for scripts: the connection's alias file, kinds of
// database and statements; texts take Null as empty.
#include "Framework/scripting/ConnectionLibraries.h"

#include "Framework/data/DS.h"
#include "Framework/data/QORConnection.h"
#include "Framework/scripting/NativeBinder.h"
#include "platform/rtl/StringList.h"

namespace zeq::scripting {

using namespace zeq::script;

namespace {

using C = TQORConnection;
using bind::method;

// Turns the plain ASCII names written in this file into the QString that the engine's definitions
// take.
QString s(const char* name)
{
    return QString::fromLatin1(name);
}

// An argument the script left out reads as empty text, so callers need no count check of their
// own: CarregaAlias called with no arguments passes on two empty texts.
QString text(const TCallContext& c, int i)
{
    return i < c.InputArgCount() ? conv::toText(c.InputArg(i), TNullText::Tolerant) : QString();
}

// Wraps f so that it receives the connection behind the script object as well as the call itself.
// Every routine is declared with result kind Any; one that has no result just leaves
// ReturnOutputArg uncalled. argc counts all declared parameters, defaults how many of the last
// ones may be left out.
template <class F>
TMethodDesc& call(TClassDesc& cls, const char* name, int argc, int defaults, const char* argDef, F f)
{
    return cls.DefineMethod(
        s(name), argc, TResultKind::Any, nullptr, [f](TCallContext& c) { f(*nativeSelf<C>(c), c); }, false, defaults,
        s(argDef));
}

TTipoBanco tipoBanco(const TScriptValue& v)
{
    const qint64 t = v.toInt();
    // The range is checked on the 64-bit value, before the cast, so a large number cannot wrap
    // into range. With tbInterbase at 0 and tbODBC at 4, both -1 and 5 raise the error. The test
    // relies on those two staying first and last in the enumeration.
    if (t < tbInterbase || t > tbODBC)
        throw EConvertError(QStringLiteral("%1 is not a valid TTipoBanco value").arg(t));
    return static_cast<TTipoBanco>(t);
}

TTipoAutenticacaoSQLServer tipoAutenticacao(const TScriptValue& v)
{
    const qint64 t = v.toInt();
    // Same check as in tipoBanco; it holds only while taNone is the lowest and
    // taWindowsAuthentication the highest value.
    if (t < taNone || t > taWindowsAuthentication)
        throw EConvertError(QStringLiteral("%1 is not a valid TTipoAutenticacaoSQLServer value").arg(t));
    return static_cast<TTipoAutenticacaoSQLServer>(t);
}

void defineConnection(TScriptEngine& e)
{
    // Members whose C++ signature suits scripts as it stands go through method. Those that need
    // optional arguments, tolerant texts, enumeration checks or a converted result go through call
    // with a lambda.
    TClassDesc& q = DefineNativeClass<C>(e, s("TQORConnection"), s("TComponent"));
    method(q, s("CloseDataSets"), &C::CloseDataSets);
    bind::absent(q, s("AfterConstruction"), 0);
    // Positions count from zero, so {1} marks the second argument as passed by reference.
    bind::absent(q, s("SAtrbi"), 2).SetVarArgs({1});
    method(q, s("AtualizaSAtrib"), &C::AtualizaSAtrib);
    method(q, s("Execute"), &C::Execute);
    call(q, "INILeString", 3, 0, "Sessao: string; Indentificacao: string; ValorPadrao: string",
         [](C& o, TCallContext& c) { c.ReturnOutputArg(o.INILeString(text(c, 0), text(c, 1), text(c, 2))); });
    call(q, "INIGravaString", 3, 0, "Sessao: string; Indentificacao: string; Valor: string",
         [](C& o, TCallContext& c) { o.INIGravaString(text(c, 0), text(c, 1), text(c, 2)); });
    call(q, "TipoBanco", 0, 0, "", [](C& o, TCallContext& c) { c.ReturnOutputArg(qint64(o.TipoBanco())); });
    method(q, s("TipoBancoString"), &C::TipoBancoString);
    // The alias names, one a line (a list's Text).
    call(q, "ListaAlias", 1, 1, "IgonraAliasMENU: Boolean = false", [](C& o, TCallContext& c) {
        // The first argument is fixed to empty text; scripts choose only the flag. Left out, the
        // flag reads as false, which must stay in step with the default in the declaration above.
        const QStringList nomes = o.ListaAlias(QString(), c.InputArgCount() > 0 && c.InputArg(0).toBool());
        TStringList l;
        for (const QString& n : nomes)
            l.Add(n);
        c.ReturnOutputArg(l.Text());
    });
    call(q, "RemoveAlias", 1, 0, "Alias: String", [](C& o, TCallContext& c) { o.RemoveAlias(text(c, 0)); });
    call(q, "AdicionaAlias", 2, 0, "Alias: TAlias; ConfiguraMenu: Boolean", [](C& o, TCallContext& c) {
        // Neither parameter has a default, so both are read without looking at InputArgCount.
        o.AdicionaAlias(toRecord<TAliasWrapper>(c.InputArg(0)), c.InputArg(1).toBool());
    });
    call(q, "CarregaAlias", 2, 2, "NomeAlias: String = ''; CaminhoCompleto: String = ''", [](C& o, TCallContext& c) {
        // The result is wrapped in the same TAliasWrapper that AdicionaAlias unwraps, so a script
        // can load an alias and hand it back.
        c.ReturnOutputArg(wrapRecord<TAliasWrapper>(o.CarregaAlias(text(c, 0), text(c, 1))));
    });
    call(q, "MontaSenha", 2, 0, "xUsuario: String; xSenha: String",
         [](C&, TCallContext& c) { c.ReturnOutputArg(C::MontaSenha(text(c, 0), text(c, 1))); });
    // DesmontaSenha is not bound: it would hand a script the password in the clear.
    call(q, "GetTableNames", 1, 0, "List: TStrings", [](C& o, TCallContext& c) {
        TStrings* list = handleCast<TStrings>(c.InputArg(0));
        if (!list)
            throw EScriptError(QStringLiteral("GetTableNames needs a list"));
        // The names are collected apart and the script's list is cleared only afterwards, so an
        // error while reading them leaves that list as it was.
        QStringList nomes;
        o.GetTableNames(nomes);
        list->Clear();
        for (const QString& n : nomes)
            list->Add(n);
    });
    call(q, "RetornaDadosConexao", 1, 0, "CaminhoCompleto: String", [](C& o, TCallContext& c) {
        // The connection works on this local copy, and whatever it leaves there is written back to
        // argument 0. SetVarArgs({0}) below declares that argument as by reference to match.
        QString caminho = text(c, 0);
        c.ReturnOutputArg(o.RetornaDadosConexao(caminho));
        c.SetInputArg(0, caminho);
    }).SetVarArgs({0});
    call(q, "TipoBancoToStr", 1, 0, "TipoBanco: TTipoBanco",
         [](C&, TCallContext& c) { c.ReturnOutputArg(C::TipoBancoToStr(tipoBanco(c.InputArg(0)))); });
    const char* tipos = "TipoBanco: TTipoBanco; TipoAutenticacao: TTipoAutenticacaoSQLServer";
    call(q, "TipoAutenticacaoToInt", 2, 0, tipos, [](C&, TCallContext& c) {
        c.ReturnOutputArg(qint64(TipoAutenticacaoToInt(tipoBanco(c.InputArg(0)), tipoAutenticacao(c.InputArg(1)))));
    });
    call(q, "TipoAutenticacaoToStr", 2, 0, tipos, [](C&, TCallContext& c) {
        c.ReturnOutputArg(TipoAutenticacaoToStr(tipoBanco(c.InputArg(0)), tipoAutenticacao(c.InputArg(1))));
    });
    // The kind of database is declared but the stored code alone decides.
    call(q, "IntToTipoAutenticacao", 2, 0, "TipoBanco: TTipoBanco; TipoAutenticacao: Integer",
         [](C&, TCallContext& c) { c.ReturnOutputArg(qint64(IntToTipoAutenticacao(int(c.InputArg(1).toInt())))); });
    // Only the second argument is read here too, so the kind of database is not range-checked as
    // it is in TipoAutenticacaoToStr.
    call(q, "StrToTipoAutenticacao", 2, 0, "TipoBanco: TTipoBanco; TipoAutenticacao: String",
         [](C&, TCallContext& c) { c.ReturnOutputArg(qint64(StrToTipoAutenticacao(text(c, 1)))); });
    call(q, "GetIniPath", 0, 0, "", [](C& o, TCallContext& c) { c.ReturnOutputArg(o.GetIniPath()); });
    // True when the statement ran (failures are otherwise silent).
    call(q, "ExecuteDirect", 1, 0, "SQL: AnsiString",
         [](C& o, TCallContext& c) { c.ReturnOutputArg(o.ExecuteDirect(text(c, 0))); });
    // Only a getter is given, so scripts read the state here but do not set it.
    q.DefineProp(s("Connected"), TScriptValueKind::Boolean,
                 [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<C>(c)->Connected()); });
}

} // namespace

void TatQORConnectionLibrary::Init(TScriptEngine& engine)
{
    // Comes before the definitions, because they name TComponent as ancestor and TStrings as a
    // parameter type.
    engine.AddLibrary(QStringLiteral("Classes"));
    defineConnection(engine);
    engine.DefineClass(TAliasWrapper::staticMetaObject, s("TAliasWrapper"));
    TClassDesc& g = engine.Globals(*this);
    bind::registerRoutine<TQORConnection>(g, s("TQORConnection"));
    const std::pair<const char*, int> constants[] = {
        {"tbInterbase", tbInterbase}, {"tbMySQL", tbMySQL}, {"tbOracle", tbOracle}, {"tbSQLServer", tbSQLServer},
        {"taNone", taNone}, {"taSQLServerAuthentication", taSQLServerAuthentication},
        {"taWindowsAuthentication", taWindowsAuthentication},
    };
    // The enumerators go in as integers, the form in which tipoBanco and tipoAutenticacao read
    // them back.
    for (const auto& [name, value] : constants)
        g.AddConstant(s(name), qint64(value));
}

void TatConnectionLibrary::Init(TScriptEngine& engine)
{
    // TQORConnection, the ancestor named on the next line, is defined by that library's Init, so
    // it has to be added first.
    engine.AddLibrary(QStringLiteral("QORConnection"));
    DefineNativeClass<TConnection>(engine, s("TConnection"), s("TQORConnection"));
    bind::registerRoutine<TConnection>(engine.Globals(*this), s("TConnection"));
}

void TatDSLibrary::Init(TScriptEngine& engine)
{
    // Added first because TDS is declared as a descendant of TDataSource.
    engine.AddLibrary(QStringLiteral("DB"));
    TClassDesc& ds = DefineNativeClass<TDS>(engine, s("TDS"), s("TDataSource"));
    SetNativeFactory<TDS>(ds);
    bind::registerRoutine<TDS>(engine.Globals(*this), s("TDS"));
}

} // namespace zeq::scripting
