// TZEQ_Ftp for scripts: created by TZEQ_Ftp.Create(AOwner); its texts may not be null.
#include "Framework/scripting/ZEQFtpLibrary.h"

#include "Framework/data/ZEQFtp.h"
#include "Framework/scripting/NativeBinder.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "platform/script/Handle.h"

namespace zeq::scripting {

using namespace zeq::script;

namespace {

QString texto(const TCallContext& c, int i)
{
    return conv::toText(c.InputArg(i), TNullText::Strict);
}

// Wraps f so that it receives the native TZEQ_Ftp behind the script object along with the call.
// argc must cover the highest argument index that f reads: a body using InputArg(3) needs 4.
template <class F>
void metodo(TClassDesc& cls, const char* nome, int argc, TResultKind resultado, F f)
{
    cls.DefineMethod(QString::fromLatin1(nome), argc, resultado, nullptr,
                     [f](TCallContext& c) { f(*nativeSelf<TZEQ_Ftp>(c), c); });
}

} // namespace

void TatZEQ_FtpLibrary::Init(TScriptEngine& engine)
{
    // Asked for ahead of the class definition below, which names TComponent as its ancestor.
    engine.AddLibrary(QStringLiteral("Classes"));
    TClassDesc& c = DefineNativeClass<TZEQ_Ftp>(engine, QStringLiteral("TZEQ_Ftp"), QStringLiteral("TComponent"));
    // Gives the class its native factory, without which it would be described but have nothing to
    // make a TZEQ_Ftp with.
    SetNativeFactory<TZEQ_Ftp>(c);
    using R = TResultKind;
    metodo(c, "CarregaConfiguracoes", 0, R::None, [](TZEQ_Ftp& f, TCallContext&) { f.CarregaConfiguracoes(); });
    metodo(c, "AlterarDiretorio", 1, R::Any,
           [](TZEQ_Ftp& f, TCallContext& x) { x.ReturnOutputArg(f.AlterarDiretorio(texto(x, 0))); });
    // The script name differs from the native CriarDiretorio. Scripts find the method by this
    // text, so it must stay as it is even if the native one is renamed.
    metodo(c, "CriaDiretorio", 1, R::Any,
           [](TZEQ_Ftp& f, TCallContext& x) { x.ReturnOutputArg(f.CriarDiretorio(texto(x, 0))); });
    metodo(c, "SubirArquivo", 4, R::Any, [](TZEQ_Ftp& f, TCallContext& x) {
        x.ReturnOutputArg(f.SubirArquivo(texto(x, 0), texto(x, 1), texto(x, 2), conv::toBool(x.InputArg(3))));
    });
    metodo(c, "ApagarArquivo", 3, R::Any, [](TZEQ_Ftp& f, TCallContext& x) {
        x.ReturnOutputArg(f.ApagarArquivo(texto(x, 0), texto(x, 1), texto(x, 2)));
    });
    // Scripts pass five arguments while the native method takes six: the last is filled in here
    // with an empty text.
    metodo(c, "BaixarArquivo", 5, R::Any, [](TZEQ_Ftp& f, TCallContext& x) {
        x.ReturnOutputArg(f.BaixarArquivo(texto(x, 0), texto(x, 1), texto(x, 2), texto(x, 3),
                                          conv::toBool(x.InputArg(4)), QString()));
    });
    // As with CriaDiretorio, the spelling in quotes is the one scripts call, and it is not that of
    // the native method.
    metodo(c, "CopiarAquivo", 5, R::Any, [](TZEQ_Ftp& f, TCallContext& x) {
        x.ReturnOutputArg(f.CopiarArquivo(texto(x, 0), texto(x, 1), texto(x, 2), texto(x, 3), texto(x, 4)));
    });
    bind::registerRoutine<TZEQ_Ftp>(engine.Globals(*this), QStringLiteral("TZEQ_Ftp"));
}

} // namespace zeq::scripting
