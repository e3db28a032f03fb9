#pragma once
// The connection, its registered subclass and the data source as scripts reach them
// ("QORConnection", "Connection", "DS").
#include "platform/script/Binding.h"

namespace zeq::scripting {

class TatQORConnectionLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("QORConnection"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

class TatConnectionLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("Connection"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

class TatDSLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("DS"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

} // namespace zeq::scripting
