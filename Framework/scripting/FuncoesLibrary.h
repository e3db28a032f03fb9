#pragma once
// The function library for scripts ("Funcoes"): its routines, process-wide variables and
// enumeration values, all on the library itself.
#include "platform/script/Binding.h"

namespace zeq::scripting {

class TatFuncoesLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("Funcoes"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

} // namespace zeq::scripting
