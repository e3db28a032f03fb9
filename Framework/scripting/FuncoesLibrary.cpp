// The function library for scripts: each routine reaches the library routine of the same
// name; the few whose script form differs are written out below.
#include "Framework/scripting/FuncoesLibrary.h"

#include "Framework/controls/classic/TBClassico.h"
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/fields/TBCustom.h"
#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/word/UCadPlugin.h"
#include "Framework/data/PrecisaoDecimal.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/functions/Funcoes.h"
#include "Framework/functions/FuncoesBanco.h"
#include "Framework/functions/FuncoesEmail.h"
#include "Framework/functions/FuncoesCustos.h"
#include "Framework/functions/FuncoesFinanceiro.h"
#include "Framework/functions/FuncoesFiscais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/scripting/FuncoesBinder.h"
#include "Framework/scripting/UnitLibraries.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <set>

namespace zeq::scripting {

using namespace zeq::script;
using namespace zeq::scripting::funcoes;

namespace {

using K = TScriptValueKind;
using R = TResultKind;

// Hides the library's global routine of the same name inside this namespace, so that one has to be
// written ::s.
QString s(const char* name)
{
    return QString::fromLatin1(name);
}

// Affects texts and characters only: the flag decides how a null value is converted to text.
// Numbers, booleans and objects are converted as under the default policy.
constexpr TArgPolicy kTolerant{TNullText::Tolerant, false};
constexpr TArgPolicy kDates{TNullText::Strict, true};

// Applies the same Strict policy as the default for fn, so a text argument behaves alike in both
// kinds of binding. Lambdas that call InputArg(i).toString() directly do not go through this
// policy.
QString text(const TCallContext& c, int i)
{
    return conv::toText(c.InputArg(i), TNullText::Strict);
}

// Can give back null, so the caller either passes the pointer on to a routine that takes one or
// tests it first. Where a reference is needed, use required.
template <class T>
T* object(const TCallContext& c, int i)
{
    return fromScript<T*>(c.InputArg(i), {});
}

// Raises the same error as load does for reference parameters, so a script sees one message
// whether the routine was bound by fn or by hand.
template <class T>
T& required(const TCallContext& c, int i)
{
    T* o = object<T>(c, i);
    if (!o)
        throw EScriptError(QStringLiteral("An object is needed, not nil"));
    return *o;
}

// A by-reference object argument the routine keeps as it is: the same object goes back.
void keepBack(TCallContext& c, std::initializer_list<int> indexes)
{
    // Each index given here is also named in the SetVarArgs of the same registration; keep the two
    // lists in step when an argument is moved. The value is copied before it is set into the slot
    // it came from.
    for (int i : indexes)
        c.SetInputArg(i, TScriptValue(c.InputArg(i)));
}

// The result kind is taken as given, without a look at kindOf, and argc must match the indexes the
// binding reads. The returned descriptor lets the caller chain SetVarArgs. Without argDef the
// parameter declaration stays empty.
TMethodDesc& lambda(TClassDesc& g, const char* name, int argc, R kind, TBinding b, const char* argDef = nullptr)
{
    return g.DefineMethod(s(name), argc, kind, nullptr, std::move(b), false, 0,
                          argDef ? s(argDef) : QString());
}

// Matched letter for letter, case included, against the name given to fn, so renaming a routine
// means renaming it here too. SSLVersionToInt, EnviarEMail and SeparaValorStringTStrings are
// registered through lambda, which states R::Integer itself; their entries here do not affect
// them.
const std::set<QString>& integerResults()
{
    static const std::set<QString> names{
        s("SSLVersionToInt"), s("EnviarEMail"), s("ArredondaPraCima"), s("dif"), s("s"), s("Centra"),
        s("UtlDiaMes"), s("ASC"), s("Len"), s("BuscaDireita"), s("Attrib"), s("SeparaValorStringTStrings"),
        s("Executa"), s("ContaCaracter"), s("PrecisaoDecimal"), s("MetodoReposicaoToInt"),
        s("ConverterFretePorConta_QORParaSped"), s("ConverterFretePorConta_QORParaNFe"),
        s("ConverterFretePorConta_NFeParaQOR")};
    return names;
}

// The kind follows from the script name, not from the C++ result type: Len is declared Integer
// because it is in the set, while TamanhoArquivo falls through to Any. For a void function the
// answer is ignored, since routine puts None in its place.
R kindOf(const char* name)
{
    const QString n = s(name);
    if (integerResults().count(n))
        return R::Integer;
    if (n == u"RetornaEstiloBrush" || n == u"CorPreactorColor" || n == u"IntToMetodoReposicao")
        return R::Enumeration;
    // The prefix covers the whole family from ListaTipoItem to ListaFretePorConta. A new routine
    // whose name starts with Lista is declared as returning an object too, whatever its C++ result
    // is.
    if (n == u"RetornaStringFormatBoolean" || n.startsWith(u"Lista"))
        return R::Class;
    return R::Any;
}

// The name is used twice, as the script's name and as the key for kindOf. The result parameter is
// called Ret because R already stands for TResultKind here.
template <class Ret, class... A>
TMethodDesc& fn(TClassDesc& g, const char* name, Ret (*f)(A...), TArgPolicy p = {})
{
    return routine(g, s(name), f, kindOf(name), p);
}

// Use fn when the script's arguments match the C++ parameters one for one. A lambda is needed when
// the order or count differs, when fixed values are filled in, or when a list has to be converted
// both ways.
void bindRoutinesA(TClassDesc& g)
{
    lambda(g, "RastreioServico", 4, R::Any,
           [](TCallContext& c) {
               // Connection and dataset are fetched with object, not required, so a null pointer
               // is handed to the routine instead of raising the nil error here.
               c.ReturnOutputArg(wrapRecord<TRetornoPadraoWrapper>(
                   RastreioServico(object<TQORConnection>(c, 0), int(c.InputArg(1).toInt()),
                                   int(c.InputArg(2).toInt()), object<TClientDataSet>(c, 3))));
               keepBack(c, {3});
           },
           "pConnection: TConnection; pCodEmpresa: Integer; pCodOS: Integer; pClientServicoRastreio: TClientDataSet")
        .SetVarArgs({3});
    lambda(g, "EditorHtml", 1, R::Any, [](TCallContext& c) {
        // The routine edits this local copy. The text goes back to the script whatever ok says, so
        // a false result does not by itself mean the variable was left as it was.
        QString html = c.InputArg(0).toString();
        const bool ok = EditorHtml(html);
        c.SetInputArg(0, TScriptValue(html));
        c.ReturnOutputArg(TScriptValue(ok));
    }).SetVarArgs({0});
    lambda(g, "EnviaMailTela", 5, R::Any, [](TCallContext& c) {
        QString para = c.InputArg(0).toString(), assunto = c.InputArg(1).toString(), corpo = c.InputArg(2).toString();
        // The attachment list is optional. The routine works on a QStringList copy, which is then
        // assigned into the same TStrings object, so other references to that list see the change
        // too. With a null list the routine starts from an empty copy, and what it adds goes
        // nowhere.
        TStrings* lista = object<TStrings>(c, 4);
        QStringList anexos = lista ? lista->List() : QStringList();
        const bool ok = EnviaMailTela(para, assunto, corpo, c.InputArg(3).toString(), anexos, true);
        // The three texts were passed as locals and are stored back here, also when ok is false.
        c.SetInputArg(0, TScriptValue(para));
        c.SetInputArg(1, TScriptValue(assunto));
        c.SetInputArg(2, TScriptValue(corpo));
        if (lista)
            lista->Assign(anexos);
        keepBack(c, {4});
        c.ReturnOutputArg(TScriptValue(ok));
    }).SetVarArgs({0, 1, 2, 4});
    fn(g, "CadastroPadrao", &CadastroPadrao);
    lambda(g, "CalculoSobreMetal_me", 13, R::Any, [](TCallContext& c) {
        for (int i = 8; i < 13; ++i)
            c.SetInputArg(i, TScriptValue(c.InputArg(i).toDouble()));
    }).SetVarArgs({8, 9, 10, 11, 12});
    lambda(g, "RetornaCodigoMUNICIPIOS", 3, R::Any, [](TCallContext&) {});
    lambda(g, "RetornaCodigoPaises", 2, R::Any, [](TCallContext&) {});
    lambda(g, "RetornaCodigoEstado", 2, R::Any, [](TCallContext&) {});
    fn(g, "AjustaSelectFrist", &AjustaSelectFrist);
    fn(g, "TaxaMesPeriodo", &TaxaMesPeriodo);
    fn(g, "IsConnectedInternet", &IsConnectedInternet);
    lambda(g, "EnviaMailSistema", 21, R::Any, [](TCallContext& c) {
        // The 21 script arguments keep their order in the C++ call: texts 0 to 5, a version at 6,
        // texts 7 to 13, a version at 14, texts 15 to 17, the list at 18, a number at 19 and a
        // boolean at 20. The leading nullptr and the last two parameters are supplied by the
        // binding.
        auto t = [&c](int i) { return c.InputArg(i).toString(); };
        // The script's number is mapped by IntToSSLVersion, not cast to the enumeration, so
        // arguments 6 and 14 use that routine's numbering and not the enumeration's ordinals.
        auto versao = [&c](int i) { return IntToSSLVersion(int(c.InputArg(i).toInt())); };
        // A null list and an empty one are told apart: the first passes nullptr, the second a
        // pointer to an empty QStringList. The copy is a local of the binding so that this pointer
        // stays valid during the call.
        TStrings* lista = object<TStrings>(c, 18);
        const QStringList anexos = lista ? lista->List() : QStringList();
        QString erro;
        c.ReturnOutputArg(TScriptValue(EnviaMailSistema(
            nullptr, t(0), t(1), t(2), t(3), t(4), t(5), versao(6), t(7), t(8), t(9), t(10), t(11), t(12), t(13),
            versao(14), t(15), t(16), t(17), lista ? &anexos : nullptr, int(c.InputArg(19).toInt()),
            c.InputArg(20).toBool(), erro, 0)));
    });
    // The script receives the enumeration value as its ordinal, which is the form the
    // SSLVersionToInt binding below takes as its argument.
    lambda(g, "IntToSSLVersion", 1, R::Any,
           [](TCallContext& c) { c.ReturnOutputArg(TScriptValue(qint64(IntToSSLVersion(int(c.InputArg(0).toInt()))))); });
    lambda(g, "SSLVersionToInt", 1, R::Integer, [](TCallContext& c) {
        c.ReturnOutputArg(TScriptValue(qint64(SSLVersionToInt(static_cast<TIdSSLVersion>(c.InputArg(0).toInt())))));
    });
    lambda(g, "EnviarEMail", 16, R::Integer, [](TCallContext& c) {
        auto t = [&c](int i) { return c.InputArg(i).toString(); };
        c.ReturnOutputArg(TScriptValue(qint64(EnviarEMail(t(0), t(1), t(2), t(3), c.InputArg(4).toBool(), t(5), t(6),
                                                          t(7), t(8), t(9), t(10), t(11), t(12), t(13), t(14), t(15)))));
    });
    fn(g, "DifHoras", &DifHoras, kDates);
    lambda(g, "EstiloEdit", 1, R::None, [](TCallContext& c) {
        // The two edit classes are tried in turn and each supplies its own Frame to style. A null
        // object fails both casts as well, so it ends in the same exception as an object of an
        // unrelated class.
        QObject* o = c.InputArg(0).toObject();
        if (auto* classic = dynamic_cast<TTBClassico*>(o))
            EstiloEdit(classic->Frame());
        else if (auto* custom = dynamic_cast<TTBCustom*>(o))
            EstiloEdit(custom->Frame());
        else
            throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
    });
    fn(g, "MacAddress", &MacAddress);
    fn(g, "PMT", &PMT);
    fn(g, "ValorCusto", &ValorCusto);
    fn(g, "ValorPresente", &ValorPresente);
    fn(g, "md5Arquivo", &md5Arquivo);
    fn(g, "HoraStringParaFloat", &HoraStringParaFloat);
    fn(g, "TiraEnter", &TiraEnter);
    fn(g, "TiraAspasEPontoeVirgula", &TiraAspasEPontoeVirgula);
    fn(g, "RetornaEstiloBrush", &RetornaEstiloBrush);
    fn(g, "CorPreactor", &CorPreactor);
    fn(g, "GetWindowsDir", &GetWindowsDir);
    fn(g, "GetWindowsTemp", &GetWindowsTemp);
    fn(g, "GetTempDir", &GetTempDir);
    fn(g, "DirectoryTime", &DirectoryTime);
    fn(g, "CorPreactorColor", &CorPreactorColor);
    fn(g, "TiraTudo", &TiraTudo);
    fn(g, "TiraLetra", &TiraLetra);
    fn(g, "VerificaIE", &VerificaIE);
    fn(g, "Mensagem", &Mensagem);
    fn(g, "FechaMensagem", &FechaMensagem);
    fn(g, "ArredondaCurr", &ArredondaCurr);
    fn(g, "ArredondaPraCima", &ArredondaPraCima);
    fn(g, "d", &d);
    fn(g, "ArrumaHrString", &ArrumaHrString);
    fn(g, "ConverteHoraFloat", &ConverteHoraFloat);
    fn(g, "ConverteFloatTime", &ConverteFloatTime);
    fn(g, "center", &center);
    fn(g, "tira_espaco", &tira_espaco);
    fn(g, "ArrumaValorReal", &ArrumaValorReal);
    fn(g, "ArrumaValorRealtrunc", &ArrumaValorRealtrunc);
    fn(g, "TiraAcento", &TiraAcento);
    fn(g, "TiraCaracter", &TiraCaracter);
    // The script gives only the text; height, width and the last flag are fixed here.
    // MsgConfirmacao and MsgConfirmacao2 are bound the same way.
    lambda(g, "MsgInfo", 1, R::Any, [](TCallContext& c) {
        c.ReturnOutputArg(MsgInfo(text(c, 0), MsgAlturaPadrao, MsgLarguraPadrao, false));
    });
    // The message is converted under the Tolerant policy, while MsgInfo and MsgConfirmacao convert
    // theirs under Strict, so a null value is not treated alike in the three.
    lambda(g, "MsgErro", 1, R::Any, [](TCallContext& c) {
        MsgErro(conv::toText(c.InputArg(0), TNullText::Tolerant), s("Erro"), 385, 484);
    });
    lambda(g, "MsgConfirmacao", 1, R::Any, [](TCallContext& c) {
        c.ReturnOutputArg(MsgConfirmacao(text(c, 0), MsgAlturaPadrao, MsgLarguraPadrao, false));
    });
    fn(g, "dif", &dif, kDates);
    // The qualifier picks the library routine; a bare s would be the helper that builds names in
    // this file.
    fn(g, "s", &::s, kDates);
    fn(g, "Centra", &Centra);
    fn(g, "Converte", &Converte);
    fn(g, "PercentualInverso", &PercentualInverso);
    fn(g, "Percentual", &Percentual);
    fn(g, "DATA_EXTENSO", &DATA_EXTENSO);
    fn(g, "Repete", &Repete, kTolerant);
    // fn deduces its template arguments from the pointer, which fails for an overloaded name, so
    // the cast settles on the form with one text in and one text out.
    fn(g, "cripto_d", static_cast<QString (*)(const QString&)>(&cripto_d));
    fn(g, "cripto_e", static_cast<QString (*)(const QString&)>(&cripto_e));
    fn(g, "VDATA", &VDATA);
    fn(g, "Formata", &Formata, kTolerant);
    fn(g, "VESTADO", &VESTADO);
    fn(g, "VNULO", &VNULO);
    fn(g, "VCGC", &VCGC);
    fn(g, "VCPF", &VCPF);
    fn(g, "VPIS", &VPIS);
    fn(g, "VH24", &VH24);
    fn(g, "VHM24", &VHM24);
    fn(g, "VHMS24", &VHMS24);
    fn(g, "VANO", &VANO);
    fn(g, "VMES", &VMES);
    fn(g, "VMES_ANO1", &VMES_ANO1);
    fn(g, "UtlDiaMes", &UtlDiaMes, kDates);
    fn(g, "VMES_ANO2", &VMES_ANO2);
    fn(g, "ASC", &ASC);
    fn(g, "Left", &Left);
    fn(g, "Right", &Right);
    fn(g, "Len", &Len);
    fn(g, "Empty", &Empty);
    fn(g, "SubStr", &SubStr);
    fn(g, "Lower", &Lower);
    fn(g, "Upper", &Upper);
    fn(g, "Espacos", &Espacos);
    fn(g, "StrZero", &StrZero);
    fn(g, "Alltrim", &Alltrim);
    fn(g, "Rtrim", &Rtrim);
    fn(g, "Ltrim", &Ltrim);
    fn(g, "BuscaDireita", &BuscaDireita);
    fn(g, "BuscaTroca", &BuscaTroca);
    fn(g, "Replicate", &Replicate, kTolerant);
    fn(g, "ArrumaValorExtenso", &ArrumaValorExtenso);
    fn(g, "ConverteBase36", &ConverteBase36);
    fn(g, "Extcem", &Extcem);
    fn(g, "DataAmericana", &DataAmericana, kDates);
    fn(g, "INIGravaString", &INIGravaString);
    fn(g, "INILeString", &INILeString);
    fn(g, "Attrib", &Attrib);
    fn(g, "TiraCaracterFloat", &TiraCaracterFloat);
    fn(g, "Maiusculo", &Maiusculo);
    fn(g, "Minusculo", &Minusculo);
}

void bindRoutinesB(TClassDesc& g)
{
    lambda(g, "SeparaValorStringTStrings", 3, R::Integer, [](TCallContext& c) {
        // Entries already in the script's list are copied into parts first, so the routine starts
        // from what the list held.
        TStrings* given = object<TStrings>(c, 1);
        QStringList parts;
        if (given)
            for (int i = 0; i < given->Count(); ++i)
                parts.append(given->Strings(i));
        const int count = SeparaValorStringTStrings(text(c, 0), parts, c.InputArg(2).toBool());
        // A given list is emptied and refilled in place, so the script keeps the same object. It
        // can be cleared because parts holds its own copy of the entries. When there was no list,
        // a new one owned by the engine is put into argument 1, and the script's variable receives
        // it.
        if (given) {
            given->Clear();
            for (const QString& p : parts)
                given->Add(p);
            keepBack(c, {1});
        } else
            c.SetInputArg(1, adoptList(c.Engine(), parts));
        c.ReturnOutputArg(qint64(count));
    }).SetVarArgs({1});
    fn(g, "QuebraTexto", &QuebraTexto);
    fn(g, "VerificaArquivoAtualizado", &VerificaArquivoAtualizado);
    fn(g, "SeparaValorPorDelimitador", &SeparaValorPorDelimitador);
    fn(g, "TamanhoArquivo", &TamanhoArquivo);
    lambda(g, "copiaTabela", 5, R::Any, [](TCallContext& c) {
        c.ReturnOutputArg(qint64(copiaTabela(object<TDataSet>(c, 0), object<TTB>(c, 1), c.InputArg(2).toBool(),
                                             c.InputArg(3).toBool(), c.InputArg(4).toBool(), true)));
    });
    // Both datasets are var arguments for the script, so the same two objects are set back after
    // the copy; the result goes out as an integer.
    lambda(g, "copiaClientDataSet", 2, R::Any, [](TCallContext& c) {
        c.ReturnOutputArg(qint64(copiaClientDataSet(object<TDataSet>(c, 0), object<TDataSet>(c, 1))));
        keepBack(c, {0, 1});
    }).SetVarArgs({0, 1});
    fn(g, "Executa", &Executa);
    fn(g, "PesoEspecifico", &PesoEspecifico, kTolerant);
    fn(g, "PegaSysDir", &PegaSysDir);
    fn(g, "GetSystem32Dir", &GetSystem32Dir);
    fn(g, "ConverteDataParaHoraMinuto", &ConverteDataParaHoraMinuto);
    fn(g, "ConverteHoraMinutoData", &ConverteHoraMinutoData);
    fn(g, "CriptografaSenhaConnection", &CriptografaSenhaConnection);
    // DescriptografaSenhaConnection is left out: scripts never read a password in the clear.
    fn(g, "RetornaStringFormatBoolean", &RetornaStringFormatBoolean);
    fn(g, "GetComputerName", &GetComputerName);
    fn(g, "DescricaoMedidasME", &DescricaoMedidasME);
    fn(g, "VerificaCEP", &VerificaCEP);
    fn(g, "VerificaCFOP", &VerificaCFOP);
    fn(g, "VerificaCFOPRetorno", &VerificaCFOPRetorno);
    fn(g, "VerificaCPF_CNPJ", &VerificaCPF_CNPJ);
    fn(g, "VerificaUF", &VerificaUF);
    fn(g, "VerificaCST", &VerificaCST);
    fn(g, "VerificaCSO", &VerificaCSO);
    fn(g, "VerificaCST_IPI", &VerificaCST_IPI);
    fn(g, "VerificaSitTributaria", &VerificaSitTributaria);
    lambda(g, "MsgConfirmacao2", 1, R::Any, [](TCallContext& c) {
        c.ReturnOutputArg(MsgConfirmacao2(text(c, 0), MsgAlturaPadrao, MsgLarguraPadrao, false));
    });
    fn(g, "LimpaFormatacaoRichEdit", &LimpaFormatacaoRichEdit);
    fn(g, "ResizeImageFromFile", &ResizeImageFromFile);
    fn(g, "IncrementaString", &IncrementaString);
    // SetVarArgs names the var argument by hand. The mask that routine derives leaves out objects
    // taken by reference, and call does not write those back either.
    fn(g, "CalcularProPro", &CalcularProPro).SetVarArgs({0});
    fn(g, "ContaCaracter", &ContaCaracter, kTolerant);
    lambda(g, "MontaLogLancamentoFinanceiro", 5, R::None, [](TCallContext& c) {
        // Fetched ahead of the call because it is passed twice, as the second argument and by
        // address as the fourth. A nil in either dataset raises the error before the routine runs.
        // The boolean in argument 2 becomes 1 or 0.
        TDataSet& plano = required<TDataSet>(c, 1);
        MontaLogLancamentoFinanceiro(required<TDataSet>(c, 0), plano, c.InputArg(2).toBool() ? 1 : 0, &plano,
                                     int(c.InputArg(3).toInt()), text(c, 4));
        keepBack(c, {0, 1});
    }).SetVarArgs({0, 1});
    fn(g, "MontaLogCNAB", &MontaLogCNAB).SetVarArgs({0, 1});
    fn(g, "EnviaLancamentoFinanceiroParaExclusao", &EnviaLancamentoFinanceiroParaExclusao).SetVarArgs({0});
    fn(g, "PrecisaoDecimal", &PrecisaoDecimal).SetVarArgs({0});
    // The order differs between the two sides: the script passes value, dataset, number, while the
    // routine takes dataset, number, value. Hence the indexes 1, 2, 0 in the call.
    lambda(g, "ArredondaPrecisaoDecimal", 3, R::Any, [](TCallContext& c) {
        c.ReturnOutputArg(ArredondaPrecisaoDecimal(object<TDataSet>(c, 1), int(c.InputArg(2).toInt()),
                                                   c.InputArg(0).toDouble()));
        keepBack(c, {1});
    }).SetVarArgs({1});
    lambda(g, "ExecutaCalculadoraMaterial", 2, R::Any, [](TCallContext& c) {
        c.ReturnOutputArg(wrapRecord<TRetornoPadraoWrapper>(
            ExecutaCalculadoraMaterial(c.InputArg(0).toString(), c.InputArg(1).toString())));
    });
    fn(g, "VerificaTipoDeCotaInspecao", &VerificaTipoDeCotaInspecao);
    fn(g, "VerificarPermissaoAlteracaoCSTPisCofins", &VerificarPermissaoAlteracaoCSTPisCofins);
    fn(g, "VerificarPermissaoAlteracaoCSTICMS", &VerificarPermissaoAlteracaoCSTICMS);
    fn(g, "VerificarPermissaoAlteracaoCSTIPI", &VerificarPermissaoAlteracaoCSTIPI);
    fn(g, "ConfiguradoSincronizacao", &ConfiguradoSincronizacao).SetVarArgs({0});
    fn(g, "ValidaSincronizacao", &ValidaSincronizacao).SetVarArgs({0});
    // Argument 3 is read as an integer and wrapped in a Variant, so a code that is text belongs to
    // SincronizaExcluirComCodigoString. The final 1 and true are fixed here and out of the
    // script's reach.
    lambda(g, "SincronizaExcluir", 6, R::None, [](TCallContext& c) {
        SincronizaExcluir(object<TTB>(c, 0), text(c, 1), text(c, 2), Variant(qint64(c.InputArg(3).toInt())),
                          text(c, 4), text(c, 5), 1, true);
    });
    fn(g, "SincronizaExcluirComCodigoString", &SincronizaExcluirComCodigoString);
    fn(g, "MsgErroSincronizacao", &MsgErroSincronizacao);
    fn(g, "TrocaVirgPPto", &TrocaVirgPPto);
    fn(g, "SincronizaCadastro", &SincronizaCadastro);
    fn(g, "SincronizaCadastroComCodigoString", &SincronizaCadastroComCodigoString);
    fn(g, "ExecutaScript", &ExecutaScript);
    fn(g, "NomeFormularioToStr", &NomeFormularioToStr);
    fn(g, "MetodoReposicaoToInt", &MetodoReposicaoToInt);
    fn(g, "IntToMetodoReposicao", &IntToMetodoReposicao);
    fn(g, "ListaTipoItem", &ListaTipoItem);
    fn(g, "ListaCST_IPI", &ListaCST_IPI);
    fn(g, "ListaCST_PIS", &ListaCST_PIS);
    fn(g, "ListaCST_COFINS", &ListaCST_COFINS);
    fn(g, "ListaModalidadeICMS", &ListaModalidadeICMS);
    fn(g, "ListaModalidadeICMS_ST", &ListaModalidadeICMS_ST);
    fn(g, "ListaCST_ICMS_SimplesNacional", &ListaCST_ICMS_SimplesNacional);
    fn(g, "ListaOrigem", &ListaOrigem);
    fn(g, "ListaFretePorConta", &ListaFretePorConta);
    lambda(g, "MsgInfo2", 2, R::None, [](TCallContext& c) {
        MsgInfo2(text(c, 0), text(c, 1), 385, MsgLarguraPadrao, false);
    });
    fn(g, "LiberarMemoriaAplicacao", &LiberarMemoriaAplicacao);
    fn(g, "EmpresasAgrupadas", &EmpresasAgrupadas);
    fn(g, "SelecionaEmpresa", &SelecionaEmpresa);
    fn(g, "CarregaEmpresas", &CarregaEmpresas);
    fn(g, "ConverterFretePorConta_QORParaSped", &ConverterFretePorConta_QORParaSped);
    fn(g, "ConverterFretePorConta_QORParaNFe", &ConverterFretePorConta_QORParaNFe);
    fn(g, "ConverterFretePorConta_NFeParaQOR", &ConverterFretePorConta_NFeParaQOR);
    // A static member function, whose address is an ordinary function pointer, so fn takes it like
    // a free routine.
    fn(g, "RetornaMascaraCasasDecimais", &TPrecisaoDecimal::RetornaMascaraCasasDecimais);
    lambda(g, "CadatraPlugin", 1, R::None, [](TCallContext& c) { CadatraPlugin(object<TDataSource>(c, 0)); });
    fn(g, "VerificaTeclaNumerica", &VerificaTeclaNumerica, kTolerant);
    lambda(g, "DBChartAddSerie", 2, R::None, [](TCallContext&) {});
    fn(g, "CodigoUnico", &CodigoUnico);
    fn(g, "CodigoGUID", &CodigoGUID);
    fn(g, "PasswordCharEdit", &PasswordCharEdit);
    fn(g, "AdicionaMenu", &AdicionaMenu);
    fn(g, "ExecAndWait", &ExecAndWait);
    fn(g, "TipoBancoString", &TipoBancoString);
    fn(g, "RetornaFusoHorario", &RetornaFusoHorario);
    // The routine's result is a character code, turned here into a text of one character: 65 comes
    // back as "A".
    lambda(g, "CopyChar", 2, R::Any, [](TCallContext& c) {
        c.ReturnOutputArg(QString(QChar(char16_t(CopyChar(text(c, 0), int(c.InputArg(1).toInt()))))));
    });
    // The control goes out through makeHandle and not through adoptList's Adopt, so this binding
    // does not hand its ownership to the engine. The last two parameters of the routine are fixed
    // here.
    lambda(g, "CriaQORControle", 6, R::Any,
           [](TCallContext& c) {
               c.ReturnOutputArg(makeHandle(CriaQORControle(
                   object<TComponent>(c, 0), object<TDataSource>(c, 1), text(c, 2), object<QWidget>(c, 3),
                   int(c.InputArg(4).toInt()), int(c.InputArg(5).toInt()), 0, nullptr)));
           },
           "AOwner : tcomponent; pDataSet : TDataSource ; pCampo : string; pParent : TWinControl; pTop :Integer; "
           "pLeft : integer");
}

// Captures the variable by reference, so each read gives its present value and not the one it had
// at registration. The variable must therefore outlive the engine; pass a global, never a local or
// a temporary.
template <class T>
void readOnly(TClassDesc& g, const char* name, K kind, const T& global)
{
    g.DefineProp(s(name), kind, [&global](TCallContext& c) { c.ReturnOutputArg(toScript(global)); });
}

// The setter writes straight into the application's own variable, so C++ code sees the new value
// at once. The incoming value is converted to T under the default policy, and a conversion that
// throws leaves the variable unchanged.
template <class T>
void readWrite(TClassDesc& g, const char* name, K kind, T& global)
{
    g.DefineProp(
        s(name), kind, [&global](TCallContext& c) { c.ReturnOutputArg(toScript(global)); },
        [&global](TCallContext& c) { global = fromScript<T>(c.InputArg(0), {}); });
}

// A password setting: a script sets it but never reads it in the clear.
void secret(TClassDesc& g, const char* name, QString& global)
{
    // An unset password reads as an empty text and a set one as six asterisks whatever its length,
    // so a script can still test whether there is one.
    g.DefineProp(
        s(name), K::String,
        [&global](TCallContext& c) { c.ReturnOutputArg(TScriptValue(global.isEmpty() ? QString() : s("******"))); },
        [&global](TCallContext& c) { global = c.InputArg(0).toString(); });
}

// Travels as the enumeration's ordinal in both directions. Unlike readWrite, the setter checks the
// range first: both ends are allowed, and a number outside them throws before the variable is
// touched.
void sslVersion(TClassDesc& g, const char* name, TIdSSLVersion& global)
{
    g.DefineProp(
        s(name), K::Integer, [&global](TCallContext& c) { c.ReturnOutputArg(TScriptValue(qint64(global))); },
        [&global](TCallContext& c) {
            const qint64 v = c.InputArg(0).toInt();
            if (v < sslvSSLv2 || v > sslvTLSv1_2)
                throw EConvertError(QStringLiteral("%1 is not a valid TIdSSLVersion value").arg(v));
            global = static_cast<TIdSSLVersion>(v);
        });
}

// The kind beside each variable is written by hand and has to agree with what toScript produces:
// enumerations and integers both leave as qint64, texts as strings, bool as a boolean.
void bindVariables(TScriptEngine& e, TClassDesc& g)
{
    readOnly(g, "clCorFundo", K::Integer, clCorFundo);
    readOnly(g, "clCorHint", K::Integer, clCorHint);
    readOnly(g, "clCorFonteHint", K::Integer, clCorFonteHint);
    readOnly(g, "clCorDigitacao", K::Integer, clCorDigitacao);
    readOnly(g, "MudaCor", K::Boolean, MudaCor);
    readOnly(g, "MudaCorState", K::Boolean, MudaCorState);
    readOnly(g, "xHttp", K::String, xHttp);
    readOnly(g, "xVersaoQOR", K::String, xVersaoQOR);
    readWrite(g, "XIgnoraLogZEQ", K::Boolean, XIgnoraLogZEQ);
    DefineFuncoesObjects(e, g); // ZEQ, fmmsg
    readWrite(g, "cTexto", K::String, cTexto);
    readWrite(g, "cValor1", K::String, cValor1);
    readWrite(g, "cPosicao1", K::String, cPosicao1);
    readWrite(g, "cPosicao2", K::String, cPosicao2);
    readWrite(g, "cPosicao3", K::String, cPosicao3);
    readWrite(g, "cPosicao4", K::String, cPosicao4);
    readWrite(g, "cTipoMoeda", K::Integer, cTipoMoeda);
    readWrite(g, "XUsuario", K::String, XUsuario);
    readWrite(g, "XTipoBanco", K::Integer, XTipoBanco);
    readWrite(g, "XCodUsuario", K::Integer, XCodUsuario);
    readWrite(g, "xUsuarioAdministrador", K::Boolean, xUsuarioAdministrador);
    readWrite(g, "xemail_POP_SERVIDOR", K::String, xemail_POP_SERVIDOR);
    readWrite(g, "xemail_POP_PORTA", K::String, xemail_POP_PORTA);
    secret(g, "xemail_POP_SENHA", xemail_POP_SENHA);
    readWrite(g, "xemail_POP_CONTA", K::String, xemail_POP_CONTA);
    readWrite(g, "xemail_POP_AUTENTICACAO_SSL", K::String, xemail_POP_AUTENTICACAO_SSL);
    sslVersion(g, "xemail_POP_VersaoSSL", xemail_POP_VersaoSSL);
    readWrite(g, "xemail_EMAIL", K::String, xemail_EMAIL);
    readWrite(g, "xemail_remetente", K::String, xemail_remetente);
    readWrite(g, "xemail_SMTP_SERVIDOR", K::String, xemail_SMTP_SERVIDOR);
    readWrite(g, "xemail_SMTP_PORTA", K::String, xemail_SMTP_PORTA);
    readWrite(g, "xemail_SMTP_TIPO_AUTENTICACAO", K::String, xemail_SMTP_TIPO_AUTENTICACAO);
    readWrite(g, "xemail_SMTP_AUTENTICACAO_SSL", K::String, xemail_SMTP_AUTENTICACAO_SSL);
    readWrite(g, "xemail_SMTP_CONTA", K::String, xemail_SMTP_CONTA);
    secret(g, "xemail_SMTP_SENHA", xemail_SMTP_SENHA);
    sslVersion(g, "xemail_SMTP_VersaoSSL", xemail_SMTP_VersaoSSL);
    readWrite(g, "xemail_assinatura_email", K::String, xemail_assinatura_email);
    readWrite(g, "Xemail_UsarConfiguracaoQORParaEnvio", K::Integer, Xemail_UsarConfiguracaoQORParaEnvio);
    readWrite(g, "xPesquisaProdutoCodigoInterno", K::Boolean, xPesquisaProdutoCodigoInterno);
    readWrite(g, "Segment", K::Integer, Segment);
    readWrite(g, "GMT", K::Boolean, GMT);
    readWrite(g, "Suppress", K::Boolean, Suppress);
}

void bindConstants(TClassDesc& g)
{
    // Each constant's value is its position in this table: nfOutro is 0, nfM18 is 1 and the last,
    // nfF36, is 22. Inserting or moving a name renumbers those after it, so scripts would then see
    // other values under the same names.
    const char* const telas[] = {"nfOutro", "nfM18", "nfP22", "nfP22_A", "nfV31", "nfV32", "nfV33", "nfF01",
                                 "nfP88", "nfF02", "nfM17", "nfF02_A", "nfF01_A", "nfNotaFiscal", "nfF01_D",
                                 "nfF30_A", "nfF30", "nfE45", "nfV29", "nfV19", "nfE26_A", "nfF27", "nfF36"};
    for (qint64 i = 0; i < qint64(std::size(telas)); ++i)
        g.AddConstant(s(telas[i]), i);
    // Here the values come from the C++ enumerators themselves, so they follow a change in the
    // enumeration, and the order of the rows does not matter.
    const std::pair<const char*, int> ordinals[] = {
        {"mrNenhum", mrNenhum}, {"mrProducao", mrProducao}, {"mrCompra", mrCompra},
        {"tpMedio", tpMedio}, {"tpUltimoCusto", tpUltimoCusto}, {"tbManual", tbManual},
        {"tbDebitoAutomatico", tbDebitoAutomatico}, {"pdQuantidade", pdQuantidade},
        {"pdPercentual", pdPercentual}, {"pdValor", pdValor}};
    for (const auto& [name, value] : ordinals)
        g.AddConstant(s(name), qint64(value));
    // The table holds addresses, so the global texts are not copied into it; each is read once,
    // when its constant is added.
    const std::pair<const char*, const QString*> chars[] = {{"CR", &CR}, {"LF", &LF}, {"FF", &FF},
                                                            {"ESC", &ESC}, {"BS", &BS}, {"Space", &Space}};
    for (const auto& [name, value] : chars)
        g.AddConstant(s(name), *value);
    g.AddConstant(s("Yes"), Yes);
    g.AddConstant(s("No"), No);
}

} // namespace

void TatFuncoesLibrary::Init(TScriptEngine& engine)
{
    // adoptList looks up TStringList in the engine when a routine returns a list, and throws if
    // the class is not declared there.
    engine.AddLibrary(QStringLiteral("Classes"));
    // Results of type TRetornoPadrao, such as that of RastreioServico, reach the script wrapped in
    // this class.
    engine.DefineClass(TRetornoPadraoWrapper::staticMetaObject, s("TRetornoPadraoWrapper"));
    // The four steps below all add to this one descriptor, so routines, variables and constants
    // share a single set of names.
    TClassDesc& g = engine.Globals(*this);
    bindRoutinesA(g);
    bindRoutinesB(g);
    bindVariables(engine, g);
    bindConstants(g);
}

} // namespace zeq::scripting
