// TTB for scripts: created by TTB.Create(AOwner), walked and edited as a dataset, and its own
// operations (schema, numbering, saving, search, aggregates) with the defaults scripts leave out.
#include "Framework/scripting/TBLibrary.h"

#include "Framework/data/TB.h"
#include "Framework/scripting/NativeBinder.h"
#include "Framework/search/Pesquisa.h"
#include "platform/script/Events.h"

namespace zeq::scripting {

using namespace zeq::script;

namespace {

using K = TScriptValueKind;
using bind::absent;
using bind::method;

// The table's protected virtual operations, reached so that overrides run.
struct TTBAccess : TTB
{
    using TTB::DoOnCalcFields;
    using TTB::DoOnNewRecord;
};

QString s(const char* name)
{
    return QString::fromLatin1(name);
}

// DepoisIncremento hands the script routine the number only.
std::any depoisIncremento(std::shared_ptr<TDispatchState> st)
{
    // Builds the native handler for a script routine, to run in the order earlier handler, script,
    // later handler. It captures the shared state, which therefore lives at least as long as the
    // handler does.
    return std::any(TDepoisIncremento([st](TTB* sender, int numero) {
        TScriptEngine* e = st->engine.data();
        // If the engine is gone or may not dispatch now, the chain ends here, the handlers before
        // and after included.
        if (!e || !e->CanDispatchEvents())
            return;
        // The pointer form of any_cast gives null for an empty or differently typed value instead
        // of throwing. The second test skips a handler that is present but holds no function.
        if (auto* before = std::any_cast<TDepoisIncremento>(&st->before); before && *before)
            (*before)(sender, numero);
        // With no routine named, the handlers before and after still run.
        if (!st->routine.isEmpty()) {
            // CallSubroutine takes a span of values it can write to, so the number needs a
            // variable. Whatever the routine does to it is dropped; the later handler gets the
            // original numero.
            TScriptValue v{qint64(numero)};
            e->CallSubroutine(st->routine, std::span<TScriptValue>(&v, 1));
        }
        if (auto* after = std::any_cast<TDepoisIncremento>(&st->after); after && *after)
            (*after)(sender, numero);
    }));
}

// A table's extra-button event holds its lookup table typed TTB; scripts see the shape
// every extra button has (Sender, LookupTable: TDataSet).
void tableButton(TClassDesc& tb, const QString& name, const QString& type, TUserButtomEvent TTB::*member)
{
    // Describes the event by hand with a reader and a writer that convert between the two handler
    // types. Each wraps the other's function by value, so a handler read out keeps working after
    // the table's event has been replaced.
    tb.AddEvent(TEventDesc{
        name, type,
        [member](void* o) {
            // The untyped pointer has to be turned back into TComponent before TTB: a direct cast
            // from void* would be wrong if the two do not start at the same address.
            const TUserButtomEvent h = static_cast<TTB*>(static_cast<TComponent*>(o))->*member;
            // An unset event must read as an empty function. Wrapping it would give one that looks
            // assigned and throws when called.
            if (!h)
                return std::any(TUserButtom1{});
            // A caller may pass a dataset that is not a TTB; the dynamic_cast then hands the
            // handler a null table.
            return std::any(TUserButtom1([h](TComponent* sender, TDataSet* d) { h(sender, dynamic_cast<TTB*>(d)); }));
        },
        [member](void* o, const std::any& a) {
            // This form of any_cast throws on another type, so what is assigned must be exactly a
            // TUserButtom1, even when empty. An empty one clears the event instead of being
            // wrapped.
            const TUserButtom1 h = std::any_cast<TUserButtom1>(a);
            static_cast<TTB*>(static_cast<TComponent*>(o))->*member =
                h ? TUserButtomEvent([h](TComponent* sender, TTB* d) { h(sender, d); }) : TUserButtomEvent{};
        }});
}

// Binds the search component: its texts, its flag, its links to the connection and tables, the
// call that runs it, and its two extra buttons. The buttons use the TUserButtom adapters, so Init
// registers those before calling this.
void defineSearch(TScriptEngine& e)
{
    using P = TPesquisa;
    TClassDesc& p = DefineNativeClass<P>(e, s("TPesquisa"), s("TComponent"));
    SetNativeFactory<P>(p);
    // Shortens the text properties, which differ merely in name and accessors. p is captured by
    // reference for use within this function; the handlers that outlive it capture the member
    // pointers by value.
    auto text = [&p](const char* name, auto get, auto set) {
        p.DefineProp(
            s(name), TScriptValueKind::String, [get](TCallContext& c) { c.ReturnOutputArg((nativeSelf<P>(c)->*get)()); },
            [set](TCallContext& c) { (nativeSelf<P>(c)->*set)(c.InputArg(0).toString()); });
    };
    text("NomePesquisa", &P::prop_NomePesquisa, &P::SetProp_NomePesquisa);
    text("WhereAdicional", &P::prop_WhereAdicional, &P::SetProp_WhereAdicional);
    text("UserCaption1", &P::UserCaption1, &P::SetUserCaption1);
    text("UserCaption2", &P::UserCaption2, &P::SetUserCaption2);
    p.DefineProp(
        s("TrazerFiltrado"), TScriptValueKind::Boolean,
        [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<P>(c)->prop_TrazerFiltrado()); },
        [](TCallContext& c) { nativeSelf<P>(c)->SetProp_TrazerFiltrado(c.InputArg(0).toBool()); });
    // Object links cross as handles, here and in the two table properties below, and are cast back
    // to the C++ class on assignment.
    p.DefineProp(
        s("Connection"), TScriptValueKind::Object,
        [](TCallContext& c) { c.ReturnOutputArg(makeHandle(nativeSelf<P>(c)->prop_Connection())); },
        [](TCallContext& c) { nativeSelf<P>(c)->SetProp_Connection(handleCast<TQORConnection>(c.InputArg(0))); });
    p.DefineProp(
        s("TBEmpresa"), TScriptValueKind::Object,
        [](TCallContext& c) { c.ReturnOutputArg(makeHandle(nativeSelf<P>(c)->prop_TBEmpresa())); },
        [](TCallContext& c) { nativeSelf<P>(c)->SetProp_TBEmpresa(handleCast<TTB>(c.InputArg(0))); });
    p.DefineProp(
        s("TTBPesquisa"), TScriptValueKind::Object,
        [](TCallContext& c) { c.ReturnOutputArg(makeHandle(nativeSelf<P>(c)->prop_TTBPesquisa())); },
        [](TCallContext& c) { nativeSelf<P>(c)->SetProp_TTBPesquisa(handleCast<TTB>(c.InputArg(0))); });
    method(p, s("Executa"), &P::Executa);
    // TPesquisa's button events already have the script shape, so they bind directly and need no
    // conversion such as tableButton does.
    DefineNativeEvent(p, s("UserButtom1"), s("TUserButtom1"), &P::UserButtom1);
    DefineNativeEvent(p, s("UserButtom2"), s("TUserButtom2"), &P::UserButtom2);
}

// Each entry pairs a script name with a TTB member, the parameter list as scripts see it, and the
// values for trailing arguments left out. Those values fill the last parameters in order, so a
// list and its defaults must be changed together.
void defineTableOperations(TClassDesc& tb)
{
    // The two defaults used most below: an empty text and False.
    const TScriptValue none{QString()};
    const TScriptValue no{false};
    method(tb, s("NomeCampoCodEmpresa"), &TTB::NomeCampoCodEmpresa);
    method(tb, s("DropIndexInstrucao"), &TTB::DropIndexInstrucao, s("Tabela: string; Indice: string"));
    method(tb, s("verificaIndice"), &TTB::verificaIndice, s("Tabela: string; nomeIndice: string"));
    // Written by hand because XMensagem is a var parameter: the method changes the text, and the
    // script's variable has to receive the change.
    tb.DefineMethod(
          s("TemRestricaoIntegridade"), 1, TResultKind::Any, nullptr,
          [](TCallContext& c) {
              // The table's method takes the message by reference, so the argument is first copied
              // to a local text, and that text is put back after the call. SetVarArgs({0}) marks
              // the argument as one that can be written.
              QString msg = c.InputArg(0).toString();
              c.ReturnOutputArg(nativeSelf<TTB>(c)->TemRestricaoIntegridade(msg));
              c.SetInputArg(0, msg);
          },
          false, 0, s("XMensagem: string"))
        .SetVarArgs({0});
    // Names entered with absent have an argument count but no TTB member behind them; the same
    // holds for the others further down.
    absent(tb, s("AnexoCarrega"), 1);
    absent(tb, s("AnexoExporta"), 1);
    absent(tb, s("AnexoAbre"), 1);
    // The script name differs from the C++ one; scripts depend on the name given here, so the two
    // can be changed separately.
    method(tb, s("setCampoAutIncremento"), &TTB::SetAutoIncremento, s("Value: string"));
    method(tb, s("AtualizaBanco"), &TTB::AtualizaBanco, s("TBanco: TClientDataSet"));
    method(tb, s("Incremento"), &TTB::Incremento);
    method(tb, s("AchaPathAlias"), &TTB::AchaPathAlias);
    method(tb, s("Anterior"), &TTB::Anterior);
    // The member is overloaded, and its bare address would be ambiguous. The cast picks the form
    // without arguments, as it does for Editar and Novo below.
    method(tb, s("Apaga"), static_cast<bool (TTB::*)()>(&TTB::Apaga));
    method(tb, s("ApagaArquivos"), &TTB::ApagaArquivos, s("Masc: String"));
    absent(tb, s("AtualizaIndex"), 0);
    method(tb, s("AtualizaTabela"), &TTB::AtualizaTabela, s("Conexcao: TConnection; Tabela: string"));
    // The cast names the overload with five parameters. The three defaults stand for Tamanho,
    // default and xCalculo, so Campo('NOME', 1) is complete and passes three empty texts.
    method(tb, s("Campo"), static_cast<QString (TTB::*)(const QString&, int, const QString&, const QString&, const QString&) const>(&TTB::Campo),
           s("Campo: string; Obrigatorio: integer; Tamanho: string = ''; default: string = ''; xCalculo: String = ''"),
           {none, none, none});
    method(tb, s("Cancela"), &TTB::Cancela);
    method(tb, s("Ultimo"), &TTB::Ultimo, s("Usar_Filtro2: Boolean = False"), {no});
    method(tb, s("CriaArquivo"), &TTB::CriaArquivo);
    method(tb, s("CriaBackupTabela"), &TTB::CriaBackupTabela);
    // The third argument is accepted and not used; the message the table leaves is dropped.
    tb.DefineMethod(
        s("CriaIndicePrimario"), 3, TResultKind::Any, nullptr,
        [](TCallContext& c) {
            QString msg;
            c.ReturnOutputArg(nativeSelf<TTB>(c)->CriaIndicePrimario(handleCast<TQORConnection>(c.InputArg(0)),
                                                                     c.InputArg(1).toString(), msg));
        },
        false, 1, s("Conexcao: TConnection; Tabela: string; mostrarMensagem: boolean = true"));
    method(tb, s("CriaIndiceSecundarios"), &TTB::CriaIndiceSecundarios, s("Conexcao: TConnection; Tabela: string"));
    // Here the default is True: leaving the last argument out asks for the primary index to be
    // removed as well.
    method(tb, s("ApagaInidices"), &TTB::ApagaInidices,
           s("Conexcao: TConnection; Tabela: string; ApagarIndicePrimario: boolean = true"), {TScriptValue(true)});
    method(tb, s("ReCriaTabela"), &TTB::ReCriaTabela, s("Conexcao: TConnection; Nome_tabela: string"));
    method(tb, s("CriaTabela"), &TTB::CriaTabela, s("Conexcao: TConnection; Nome_tabela: string; Backup: boolean = false"),
           {no});
    method(tb, s("deRegistraDataSet"), &TTB::deRegistraDataSet, s("xdataset: TClientDataSet"));
    // The method is protected, so its address is taken through TTBAccess. A using declaration does
    // not change the class a member pointer belongs to, which is why it can be applied to a plain
    // TTB, with virtual dispatch intact.
    tb.DefineMethod(s("DoOnCalcFields"), 0, TResultKind::None, nullptr,
                    [](TCallContext& c) { (nativeSelf<TTB>(c)->*(&TTBAccess::DoOnCalcFields))(); });
    method(tb, s("DoOnCalcFields_validate"), &TTB::DoOnCalcFields_validate, s("Xtag: integer"));
    tb.DefineMethod(s("DoOnNewRecord"), 0, TResultKind::None, nullptr,
                    [](TCallContext& c) { (nativeSelf<TTB>(c)->*(&TTBAccess::DoOnNewRecord))(); });
    method(tb, s("Editar"), static_cast<bool (TTB::*)()>(&TTB::Editar));
    absent(tb, s("FechaTodasTabelas"), 0);
    method(tb, s("Grava"), &TTB::Grava);
    method(tb, s("IndicePrimario"), &TTB::IndicePrimario);
    absent(tb, s("IndiceSecundario"), 0);
    method(tb, s("MarcaRegistro"), &TTB::MarcaRegistro);
    method(tb, s("Novo"), static_cast<void (TTB::*)()>(&TTB::Novo));
    method(tb, s("PegaSysDir"), &TTB::PegaSysDir);
    // Without a company the search is called with cod_empresa 0.
    method(tb, s("Pesquisa"), &TTB::Pesquisa, s("NomePesquisa: string; cod_empresa: integer = 0"), {TScriptValue(0)});
    method(tb, s("Pesquisa3"), &TTB::Pesquisa3, s("campo: string; chave1: string; chave2: string; indice: string"));
    method(tb, s("Posiciona"), &TTB::Posiciona, s("XcamposPesquisa: string"));
    method(tb, s("Posterior"), &TTB::Posterior);
    method(tb, s("Prepare"), &TTB::Prepare);
    method(tb, s("Procura"), &TTB::Procura, s("campo: string"));
    method(tb, s("Refresh"), &TTB::Refresh);
    method(tb, s("RefreshLinks"), &TTB::RefreshLinks);
    method(tb, s("RegistraDataSet"), &TTB::RegistraDataSet, s("xdataset: TClientDataSet"));
    // The four names share one type, and none has a default: a call must give all four texts.
    method(tb, s("RegistraHistoricoAlteracao"), &TTB::RegistraHistoricoAlteracao,
           s("pCampoAlterado,pInfoAnterior,pInfoNova,pObs: String"));
    method(tb, s("RetornaValoresIndicePrimario"), &TTB::RetornaValoresIndicePrimario, s("Indice: String = ''"), {none});
    method(tb, s("rlock"), &TTB::rlock);
    method(tb, s("SeparaIndices"), &TTB::SeparaIndices, s("Index: string"));
    method(tb, s("SeparaValores"), &TTB::SeparaValores, s("index: string"));
    method(tb, s("setxcampos"), &TTB::setxcampos);
    // Shared by the sum, maximum and minimum. The defaults cover the last two parameters, so
    // Soma('VALOR') is the same call as Soma('VALOR', '', False).
    const QString aggregate = s("Campos: string; WhereAdicional: string = ''; IgnoraFiltros: Boolean = false");
    method(tb, s("Soma"), &TTB::Soma, aggregate, {none, no});
    method(tb, s("Maximo"), &TTB::Maximo, aggregate, {none, no});
    method(tb, s("Minimo"), &TTB::Minimo, aggregate, {none, no});
    // Counting needs no field name, so every argument has a default and Contar with none is valid.
    method(tb, s("Contar"), &TTB::Contar,
           s("WhereAdicional: string = ''; IgnoraFiltro: boolean = false; ignoraFiltro2: boolean = false"), {none, no, no});
    // A call without an argument reaches the table with an empty WhereAdicional; nothing at this
    // level asks for a condition. The same goes for Update below.
    method(tb, s("DeleteTB"), &TTB::DeleteTB, s("WhereAdicional: string = ''"), {none});
    method(tb, s("TabelaSemDB"), &TTB::TabelaSemDB);
    method(tb, s("Update"), &TTB::Update, s("Campos: string; WhereAdicional: string = ''"), {none});
    method(tb, s("UserButton1Click"), &TTB::UserButton1Click, s("Sender: TObject; LookupTable: TDataSet"));
    method(tb, s("VaiParaRegistroMarcado"), &TTB::VaiParaRegistroMarcado);
    absent(tb, s("VerificaEstrutura"), 0);
    absent(tb, s("VerificaSeCampoRequerido"), 1);
    method(tb, s("VerificaSeIDEAberto"), &TTB::VerificaSeIDEAberto, s("Classe: String; Janela: String"));
    method(tb, s("VerificaTabelaExiste"), &TTB::VerificaTabelaExiste);
    method(tb, s("verificatmp"), &TTB::verificatmp);
    method(tb, s("PosicionaTB"), &TTB::PosicionaTB, s("Filtro: string; Usar_Filtro2: Boolean = False"), {no});
    method(tb, s("TabelaVazia"), &TTB::TabelaVazia);
    method(tb, s("Optimiza"), &TTB::Optimiza, s("Sim: boolean"));
    method(tb, s("ArrumaIncrementos"), &TTB::ArrumaIncrementos);
    method(tb, s("ApagaIndices"), &TTB::ApagaIndices);
    method(tb, s("RefreshTB"), &TTB::RefreshTB);
    method(tb, s("GetBookmark"), &TTB::GetBookmark);
    method(tb, s("GotoBookMark"), &TTB::GotoBookMark, s("xreg: TBookmark"));
    method(tb, s("ExisteTabela"), &TTB::ExisteTabela, s("Conexcao: TConnection; Tabela: string"));
    method(tb, s("ResetTabela"), &TTB::ResetTabela);
    method(tb, s("SomaCampo"), &TTB::SomaCampo, s("Campo: string"));
    // Here the Boolean comes first and the text second, the reverse of the aggregates, so the
    // defaults are {no, none}.
    const QString step = s("Usar_Filtro2: Boolean = False; IndiceAdicional: String = ''");
    method(tb, s("TB_Proximo"), &TTB::TB_Proximo, step, {no, none});
    method(tb, s("TB_Anterior"), &TTB::TB_Anterior, step, {no, none});
    method(tb, s("GotoKey"), &TTB::GotoKey);
    method(tb, s("ExisteIndicePrimario"), &TTB::ExisteIndicePrimario, s("XConnection: TConnection; Tabela: string"));
    method(tb, s("ApplyUpdates"), &TTB::ApplyUpdates, s("MaxErrors: Integer"));
    method(tb, s("RetornarStatusOptimiza"), &TTB::RetornarStatusOptimiza);
}

void defineTableProperties(TClassDesc& tb)
{
    // Has a getter and no setter: scripts reach the table's dataset but cannot exchange it from
    // here.
    tb.DefineProp(s("DataSet"), K::Object, [](TCallContext& c) { c.ReturnOutputArg(makeHandle(nativeSelf<TTB>(c)->DataSet())); });
    // Its own server-side order (its Filter and Filtered are routed to it by DB).
    tb.DefineProp(
        s("IndexFieldNames"), K::String, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<TTB>(c)->IndexFieldNames()); },
        [](TCallContext& c) { nativeSelf<TTB>(c)->SetIndexFieldNames(c.InputArg(0).toString()); });
    tb.DefineProp(
        s("TableName"), K::String, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<TTB>(c)->TableName()); },
        [](TCallContext& c) { nativeSelf<TTB>(c)->SetTableName(c.InputArg(0).toString()); });
    // The value assigned must be a TQORConnection, whose library Init adds before the table is
    // described.
    tb.DefineProp(
        s("Connection"), K::Object, [](TCallContext& c) { c.ReturnOutputArg(makeHandle(nativeSelf<TTB>(c)->Connection())); },
        [](TCallContext& c) { nativeSelf<TTB>(c)->SetConnection(handleCast<TQORConnection>(c.InputArg(0))); });

    // The table's button events carry a TTB where scripts expect a TDataSet, so they go through
    // tableButton.
    tableButton(tb, s("UserButtom1"), s("TUserButtom1"), &TTB::UserButtom1);
    tableButton(tb, s("UserButtom2"), s("TUserButtom2"), &TTB::UserButtom2);
    // Binds directly, as the adapter registered under this name builds a handler of exactly the
    // event's C++ type.
    DefineNativeEvent(tb, s("DepoisIncremento"), s("TDepoisIncremento"), &TTB::DepoisIncremento);
}

} // namespace

// Sets TTB up in one engine. The order matters: first the libraries it leans on, then the event
// adapters, then the classes whose events refer to those adapters by name, and at the end the
// unit's globals.
void TatTBLibrary::Init(TScriptEngine& engine)
{
    // DB and QORConnection come first, because the classes below name parents and property types
    // that are not defined in this library.
    engine.AddLibrary(QStringLiteral("DB"));
    engine.AddLibrary(QStringLiteral("QORConnection"));
    // Init runs again for another engine, whereas the adapters belong to the process; the static's
    // initializer sees to it that they are registered once.
    static const bool adapters = [] {
        DefineEventAdapter<void(TComponent*, TDataSet*)>(s("TUserButtom1"));
        DefineEventAdapter<void(TComponent*, TDataSet*)>(s("TUserButtom2"));
        // Registered by hand because the C++ event passes the table and the number, while the
        // script routine takes just the number.
        RegisterEventAdapter(s("TDepoisIncremento"), &depoisIncremento);
        DefineEventAdapter<void(TDataSet*)>(s("TOnAfterPost"));
        DefineEventAdapter<void(TDataSet*)>(s("TOnCalcFields"));
        return true;
    }();
    (void)adapters;
    TClassDesc& internal = DefineNativeClass<TZEQQueryInternal>(engine, s("TZEQQueryInternal"), s("TSQLQuery"));
    (void)internal;
    TClassDesc& tb = DefineNativeClass<TTB>(engine, s("TTB"), s("TClientDataSet"));
    // With a factory a script can create a table itself; the internal query above is described
    // without one here.
    SetNativeFactory<TTB>(tb);
    defineTableOperations(tb);
    defineTableProperties(tb);
    defineSearch(engine);
    // The names that stand on their own, the TTB routine and the constants below, go into the
    // globals kept for this library.
    TClassDesc& g = engine.Globals(*this);
    bind::registerRoutine<TTB>(g, s("TTB"));
    // The values come from the C++ enumeration, so a script's constant keeps matching the
    // framework if the enumeration is renumbered.
    const std::pair<const char*, int> tipos[] = {{"TSInsert", TSInsert}, {"TSUpdate", TSUpdate}, {"TSSql", TSSql},
                                                 {"TSDelete", TSDelete}};
    for (const auto& [name, value] : tipos)
        g.AddConstant(s(name), qint64(value));
}

} // namespace zeq::scripting
