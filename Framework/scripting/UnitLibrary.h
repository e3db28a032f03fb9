#pragma once
// A platform unit as scripts name it in `uses`: its name and the routine that declares what it holds.
#include "platform/script/Binding.h"
#include "platform/script/Engine.h"

#include <initializer_list>
#include <utility>

namespace zeq::scripting {

class TatUnitLibrary : public zeq::script::IScriptLibrary
{
public:
    using TInit = void (*)(zeq::script::TScriptEngine&, zeq::script::TClassDesc& globals);
    TatUnitLibrary(QString name, TInit init) : name_(std::move(name)), init_(init) {}
    QString LibraryName() const override { return name_; }
    void Init(zeq::script::TScriptEngine& engine) override { init_(engine, engine.Globals(*this)); }

private:
    QString name_;
    TInit init_;
};

// Registers each unit, found by its name in `uses` only.
inline void RegisterUnitLibraries(std::initializer_list<std::pair<const char*, TatUnitLibrary::TInit>> units)
{
    for (const auto& [name, init] : units)
        zeq::script::RegisterLibrary(
            [name, init] { return std::make_unique<TatUnitLibrary>(QString::fromLatin1(name), init); }, true);
}

inline void DefineConstants(zeq::script::TClassDesc& g, std::initializer_list<std::pair<const char*, qint64>> list)
{
    for (const auto& [name, value] : list)
        g.AddConstant(QString::fromLatin1(name), value);
}

} // namespace zeq::scripting
