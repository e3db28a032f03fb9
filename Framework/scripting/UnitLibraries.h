#pragma once
// The platform units IniFiles and Dialogs as scripts name them in `uses`; and the
// function library's ini object and wait window, for the library that declares them.
#include "platform/script/Engine.h"

namespace zeq::scripting {

class TatIniFilesLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("IniFiles"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

// ShowMessage, MessageDlg, InputQuery and InputBox, answered by the dialog service.
class TatDialogsLibrary : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("Dialogs"); }
    void Init(zeq::script::TScriptEngine& engine) override;
};

// Declares on globals the variable `ZEQ` (the program's ini object, read-only) and
// `fmmsg` (the wait window while it is shown; scripts may set it to nil or to that
// window only), with the classes TIniFile and TFMsg.
void DefineFuncoesObjects(zeq::script::TScriptEngine& engine, zeq::script::TClassDesc& globals);

} // namespace zeq::scripting
