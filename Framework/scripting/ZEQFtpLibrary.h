#pragma once
// The attachment store script library ("ZEQ_Ftp"): TZEQ_Ftp as scripts create and call it.
#include "platform/script/Binding.h"

namespace zeq::scripting {

class TatZEQ_FtpLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("ZEQ_Ftp"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

} // namespace zeq::scripting
