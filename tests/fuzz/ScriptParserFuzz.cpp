// Any source text must compile or be rejected with a position, never crash. Scripts are
// only compiled here: running arbitrary text could loop for ever.
#include "platform/script/Engine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zeq::script::TScriptEngine engine;
    engine.SetSource(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    engine.Compile();
    return 0;
}
