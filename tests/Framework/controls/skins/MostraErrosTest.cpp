// A handler's error reaches the user as a box; the silent abort never does, raised by the
// program or by a screen script (whose exceptions carry the class by name).
#include "Framework/controls/skins/MostraErros.h"
#include "platform/script/Runtime.h"
#include "platform/ui/DialogService.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Every case throws, so the return value is false throughout; what separates an abort from a real
// error is whether a message was recorded.
TEST(MostraErros, TheSilentAbortIsNeverShown)
{
    struct Caso
    {
        const char* nome;
        std::function<void()> falha;
        const char* mostrado; // nullptr: nothing shown
    };
    // Script exceptions share one C++ type and differ by the class name they carry, so EAbort
    // stays silent whatever its text is.
    const Caso casos[] = {
        {"native abort", [] { Abort(); }, nullptr},
        {"script abort", [] { throw zeq::script::makeScriptException(QStringLiteral("EAbort"), QStringLiteral("Operation aborted")); },
         nullptr},
        {"script abort with a text", [] { throw zeq::script::makeScriptException(QStringLiteral("EAbort"), QStringLiteral("parou")); },
         nullptr},
        {"script error", [] { throw zeq::script::makeScriptException(QStringLiteral("Exception"), QStringLiteral("Informe o nome")); },
         "Informe o nome"},
        {"database error", [] { throw EDatabaseError(QStringLiteral("Registro não encontrado")); }, "Registro não encontrado"},
        {"standard exception", [] { throw std::runtime_error("falhou"); }, "falhou"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new recorder for each case keeps messages from one failure out of the next one's
        // count.
        auto dialogos = std::make_shared<TRecordingDialogService>();
        TScopedDialogService servico(dialogos);
        EXPECT_FALSE(MostraErros(c.falha));
        const auto mensagens = dialogos->Messages();
        if (!c.mostrado) {
            // The streamed text is evaluated only when the expectation fails, that is when the
            // list has an element, so front() is never called on an empty list.
            EXPECT_TRUE(mensagens.empty()) << mensagens.front().text.toStdString();
            continue;
        }
        // Must stop the test on failure, since the next line indexes the first message.
        ASSERT_EQ(mensagens.size(), 1u);
        EXPECT_EQ(mensagens[0].text, QString::fromUtf8(c.mostrado));
    }
    // The text alone does not make an abort: a standard exception that merely says "EAbort" is
    // still an error to show.
    EXPECT_FALSE(IsSilentAbort(std::runtime_error("EAbort")));
}

} // namespace
