// The edit-colour rule's colours as the function library's globals set them.
#pragma once
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/ui/binding/EditColours.h"

inline TEditColourScheme EsquemaCoresEdicao()
{
    TEditColourScheme s;
    s.Enabled = MudaCor;
    s.Hint = clCorHint;
    s.HintFont = clCorFonteHint;
    s.ReadOnly = clCorFundo;
    s.Typing = clCorDigitacao;
    return s;
}
