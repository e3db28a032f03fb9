#pragma once
// The table script library ("TB"): the framework's table as scripts hold it.
#include "platform/script/Binding.h"

namespace zeq::scripting {

class TatTBLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("TB"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

} // namespace zeq::scripting
