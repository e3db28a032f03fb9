// The framework grid's handlers run from the event loop: their errors are shown, a silent
// abort is not, and nothing is thrown on.
#pragma once
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/Exception.h"

#include <exception>
#include <utility>

template <class F>
void MostraErrosGrade(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        MsgErro(e.Message(), QStringLiteral("Erro"));
    } catch (const std::exception& e) {
        MsgErro(QString::fromUtf8(e.what()), QStringLiteral("Erro"));
    }
}
