#pragma once
// The platform units scripts name in `uses`: Classes (components, string lists) and DB
// (datasets and fields), their objects held by handle.
#include "platform/dataset/Field.h"
#include "platform/script/Handle.h"

namespace zeq::script {
// Fields of every kind are held as TField.
template <class T>
    requires std::derived_from<T, TField>
struct TNativeRoot<T>
{
    using type = TField;
};
} // namespace zeq::script

namespace zeq::scripting {

class TatClassesLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("Classes"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

class TatDBLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("DB"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

} // namespace zeq::scripting
