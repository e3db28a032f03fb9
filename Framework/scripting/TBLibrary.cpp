// TTB for scripts: created by TTB.Create(AOwner), walked and edited as a dataset.
#include "Framework/scripting/TBLibrary.h"

#include "Framework/data/TB.h"
#include "platform/script/Handle.h"

namespace zeq::scripting {

using namespace zeq::script;

void TatTBLibrary::Init(TScriptEngine& engine)
{
    engine.AddLibrary(QStringLiteral("DB"));
    TClassDesc& tb = DefineNativeClass<TTB>(engine, QStringLiteral("TTB"), QStringLiteral("TClientDataSet"));
    SetNativeFactory<TTB>(tb);
}

} // namespace zeq::scripting
