// The runtime library scripts get without any library: System, SysUtils, StrUtils,
// DateUtils, Math and Variants routines. Nothing here reaches files, processes or the network.
#include "platform/script/BuiltinUnits.h"

#include <QHash>

namespace zeq::script {

const TBuiltin* findBuiltin(const QString& lowerName)
{
    static const QHash<QString, const TBuiltin*> index = [] {
        QHash<QString, const TBuiltin*> h;
        for (const std::span<const TBuiltin> unit :
             {builtins::systemRoutines(), builtins::sysUtilsRoutines(), builtins::strUtilsRoutines(),
              builtins::dateUtilsRoutines(), builtins::mathRoutines(), builtins::variantsRoutines()})
            for (const auto& b : unit)
                h.insert(QString::fromLatin1(b.name).toLower(), &b);
        return h;
    }();
    return index.value(lowerName, nullptr);
}

} // namespace zeq::script
