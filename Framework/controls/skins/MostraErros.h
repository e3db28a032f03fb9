// The controls' handlers run from the event loop: their errors are shown, a silent abort
// is not, and nothing is thrown on. The screen stays as it was.
#pragma once
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/Exception.h"

#include <exception>
#include <utility>

// True when f ran to its end.
template <class F>
bool MostraErros(F&& f)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        if (IsSilentAbort(e)) // a script's EAbort too
            return false;
        if (const auto* x = dynamic_cast<const Exception*>(&e))
            MsgErro(x->Message(), QStringLiteral("Erro"));
        else
            MsgErro(QString::fromUtf8(e.what()), QStringLiteral("Erro"));
    }
    return false;
}
