// IniFiles and Dialogs for scripts, and the function library's ini object and wait window.
#include "Framework/scripting/UnitLibraries.h"

#include "Framework/data/AliasFile.h"
#include "Framework/functions/FMsg.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/scripting/NativeBinder.h"
#include "platform/rtl/MemIniFile.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/DialogService.h"

#include <QCoreApplication>

namespace zeq::scripting {

using namespace zeq::script;

namespace {

using K = TScriptValueKind;

// The bytes are read as Latin-1, one character per byte, so only plain identifiers go through
// here; captions with accents are converted with fromUtf8 in messageDlg instead.
QString s(const char* name)
{
    return QString::fromLatin1(name);
}

QString text(const TCallContext& c, int i)
{
    return c.InputArg(i).toString();
}

// Gives back the script's own list, so what the caller puts in it is seen by the script. A nil
// argument throws here instead of being followed as a null pointer.
TStrings& listArg(const TCallContext& c, int i)
{
    TStrings* l = handleCast<TStrings>(c.InputArg(i));
    if (!l)
        throw EScriptError(QStringLiteral("A string list is needed, not nil"));
    return *l;
}

// The old content goes first, so the result replaces the list and is not added to it; no items
// leaves it empty.
void fill(TStrings& target, const QStringList& items)
{
    target.Clear();
    for (const QString& item : items)
        target.Add(item);
}

// A name without a folder is the program's own rule for its ini files: beside the program.
QString iniPath(const QString& fileName)
{
    return JuntaCaminhoIni(fileName, PastaDoPrograma());
}

// TIniFile and TMemIniFile read and write the same way.
template <class T>
void defineIni(TScriptEngine& e, const char* name)
{
    // One template serves both ini classes, so each of them must offer the same method names with
    // the same arguments.
    TClassDesc& cls = DefineNativeClass<T>(e, s(name), s("TObject"));
    // Create takes exactly the file name. The count is checked before the argument is read, so a
    // bare Create fails with "0 given, 1 expected" and nothing is built.
    cls.SetFactory([](TCallContext& c) -> void* {
        if (c.InputArgCount() != 1)
            throw EScriptError(QStringLiteral("Wrong number of arguments for 'Create' (%1 given, 1 expected)")
                                   .arg(c.InputArgCount()));
        return new T(iniPath(conv::toText(c.InputArg(0), TNullText::Strict)));
    });
    // Registers one method and hands f the object already cast to T. cls is held by reference, as
    // m runs only within this function, while f is copied into the binding, which outlives it. A
    // lambda that never calls ReturnOutputArg, as the writers do, sets no result.
    auto m = [&cls](const char* n, int argc, auto f) {
        cls.DefineMethod(s(n), argc, TResultKind::Any, nullptr, [f](TCallContext& c) { f(*nativeSelf<T>(c), c); });
    };
    m("ReadString", 3, [](T& o, TCallContext& c) { c.ReturnOutputArg(o.ReadString(text(c, 0), text(c, 1), text(c, 2))); });
    m("WriteString", 3, [](T& o, TCallContext& c) { o.WriteString(text(c, 0), text(c, 1), text(c, 2)); });
    m("ReadInteger", 3, [](T& o, TCallContext& c) {
        c.ReturnOutputArg(qint64(o.ReadInteger(text(c, 0), text(c, 1), int(c.InputArg(2).toInt()))));
    });
    m("WriteInteger", 3, [](T& o, TCallContext& c) { o.WriteInteger(text(c, 0), text(c, 1), int(c.InputArg(2).toInt())); });
    m("ReadBool", 3, [](T& o, TCallContext& c) { c.ReturnOutputArg(o.ReadBool(text(c, 0), text(c, 1), c.InputArg(2).toBool())); });
    m("WriteBool", 3, [](T& o, TCallContext& c) { o.WriteBool(text(c, 0), text(c, 1), c.InputArg(2).toBool()); });
    m("SectionExists", 1, [](T& o, TCallContext& c) { c.ReturnOutputArg(o.SectionExists(text(c, 0))); });
    m("ValueExists", 2, [](T& o, TCallContext& c) { c.ReturnOutputArg(o.ValueExists(text(c, 0), text(c, 1))); });
    // The three list readers gather into a local QStringList, then copy it to the script's
    // TStrings. The list is the last argument: 0 here, 1 in the two that also take a section.
    m("ReadSections", 1, [](T& o, TCallContext& c) {
        QStringList l;
        o.ReadSections(l);
        fill(listArg(c, 0), l);
    });
    m("ReadSection", 2, [](T& o, TCallContext& c) {
        QStringList l;
        o.ReadSection(text(c, 0), l);
        fill(listArg(c, 1), l);
    });
    m("ReadSectionValues", 2, [](T& o, TCallContext& c) {
        QStringList l;
        o.ReadSectionValues(text(c, 0), l);
        fill(listArg(c, 1), l);
    });
    m("EraseSection", 1, [](T& o, TCallContext& c) { o.EraseSection(text(c, 0)); });
    m("DeleteKey", 2, [](T& o, TCallContext& c) { o.DeleteKey(text(c, 0), text(c, 1)); });
    m("UpdateFile", 0, [](T& o, TCallContext&) { o.UpdateFile(); });
    cls.DefineProp(s("FileName"), K::String, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<T>(c)->FileName()); });
}

// ---- Dialogs

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// The order matters: each value is both a bit number in the set MessageDlg receives and the row of
// kButtons. mbOK is 2 and mbCancel is 3, so the set of both is 4 + 8 = 12.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
// Scripts get these numbers as constants and as MessageDlg's result, so the order is part of what
// they see: mrOk is 1, mrYes is 6, mrYesToAll is 14.
enum TModalResult { mrNone = 0, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrClose, mrHelp, mrTryAgain,
                    mrContinue, mrAll, mrNoToAll, mrYesToAll };

// One button: the constant's name in scripts, the caption shown, and what MessageDlg returns when
// it is pressed.
struct TButtonInfo
{
    const char* constant;
    const char* caption;
    TModalResult result;
};
// Indexed by TMsgDlgBtn, so the rows must stay in that enum's order, with one row for each member.
constexpr TButtonInfo kButtons[] = {
    {"mbYes", "Sim", mrYes}, {"mbNo", "Não", mrNo}, {"mbOK", "OK", mrOk}, {"mbCancel", "Cancelar", mrCancel},
    {"mbAbort", "Anular", mrAbort}, {"mbRetry", "Repetir", mrRetry}, {"mbIgnore", "Ignorar", mrIgnore},
    {"mbAll", "Todos", mrAll}, {"mbNoToAll", "Não para todos", mrNoToAll}, {"mbYesToAll", "Sim para todos", mrYesToAll},
    {"mbHelp", "Ajuda", mrHelp}, {"mbClose", "Fechar", mrClose},
};

// A type outside the enum throws. messageDlg calls this while it builds the request, so a bad
// value stops it before a dialog appears.
QString dialogTitle(qint64 type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Aviso");
    case mtError: return QStringLiteral("Erro");
    case mtInformation: return QStringLiteral("Informação");
    case mtConfirmation: return QStringLiteral("Confirmação");
    case mtCustom: return ApplicationTitle();
    default: throw EConvertError(QStringLiteral("%1 is not a valid TMsgDlgType value").arg(type));
    }
}

// Errors and confirmations have a kind of their own. The other types share Info, so a warning
// differs from an information only by its title.
TMessageKind dialogKind(qint64 type)
{
    return type == mtError ? TMessageKind::Error : type == mtConfirmation ? TMessageKind::Confirmation
                                                                         : TMessageKind::Info;
}

// The same text fills both the short text and the document, and the document is marked as plain
// text, not HTML.
TMessageRequest plainRequest(TMessageKind kind, const QString& title, const QString& textShown)
{
    TMessageRequest r;
    r.kind = kind;
    r.title = title;
    r.text = textShown;
    r.document = textShown;
    r.documentIsHtml = false;
    return r;
}

// Turns the button set into up to r.buttons.size() captions, with results kept in step so that the
// answer's position finds its value. With mbYesNo the set is 3: "Sim" and "Não" take places 0 and
// 1, and answer 2 reads results[1], mrNo, which is 7.
void messageDlg(TCallContext& c)
{
    const qint64 type = c.InputArg(1).toInt();
    TMessageRequest r = plainRequest(dialogKind(type), dialogTitle(type), text(c, 0));
    const int set = conv::toSet(c.InputArg(2));
    std::vector<TModalResult> results;
    // Buttons appear in enum order, whatever order the script wrote: [mbCancel, mbOK] shows OK
    // first, because a set keeps only bits.
    for (int b = mbYes; b <= mbClose; ++b)
        if (set & (1 << b)) {
            // results.size() is also the next free place in r.buttons, so this check must come
            // before the write below.
            if (results.size() == r.buttons.size())
                throw EScriptError(QStringLiteral("MessageDlg shows at most %1 buttons").arg(r.buttons.size()));
            r.buttons[results.size()] = TMessageButton{true, QString::fromUtf8(kButtons[b].caption)};
            results.push_back(kButtons[b].result);
        }
    // An empty set is refused before the dialog is shown, as there would be no result to map an
    // answer to.
    if (results.empty())
        throw EScriptError(QStringLiteral("MessageDlg needs at least one button"));
    const TMessageResult answer = DialogService().ShowMessage(r);
    TModalResult result = mrNone;
    // Answers count from 1 and results from 0. An answer outside the buttons gives mrCancel or,
    // without a Cancel button, stays mrNone.
    if (answer.button >= 1 && answer.button <= int(results.size()))
        result = results[size_t(answer.button - 1)];
    else if (std::find(results.begin(), results.end(), mrCancel) != results.end())
        result = mrCancel; // closed without a button: as Cancel when there is one
    c.ReturnOutputArg(qint64(result));
}

// The text asked for, or nothing when the user cancelled.
std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& value)
{
    TMessageRequest r = plainRequest(TMessageKind::Form, caption, prompt);
    r.showTextField = true;
    r.textFieldText = value;
    r.buttons[0] = TMessageButton{true, QStringLiteral("OK")};
    r.buttons[1] = TMessageButton{true, QStringLiteral("Cancelar")};
    const TMessageResult answer = DialogService().ShowMessage(r);
    // Only OK, the first button, counts as an answer. An empty text confirmed with OK is still a
    // value, so callers can tell it from a cancel.
    if (answer.button != 1)
        return std::nullopt;
    return answer.textField;
}

// ---- the function library's objects

void defineWaitWindow(TScriptEngine& e)
{
    // The methods are bound straight to TFMsg's own, while the two properties have getters alone,
    // so scripts change the window only through Mostra, Esconde and Reexibe.
    TClassDesc& w = DefineNativeClass<TFMsg>(e, s("TFMsg"), s("TComponent"));
    bind::method(w, s("Mostra"), &TFMsg::Mostra, s("texto: string; posicao: integer; maximo: integer"));
    bind::method(w, s("Esconde"), &TFMsg::Esconde);
    bind::method(w, s("Reexibe"), &TFMsg::Reexibe);
    w.DefineProp(s("Texto"), K::String, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<TFMsg>(c)->Texto()); });
    w.DefineProp(s("Visivel"), K::Boolean, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<TFMsg>(c)->Visivel()); });
}

} // namespace

void TatIniFilesLibrary::Init(TScriptEngine& engine)
{
    // The ini classes' list methods take string lists, which belong to the unit Classes.
    engine.AddLibrary(QStringLiteral("Classes"));
    defineIni<TIniFile>(engine, "TIniFile");
    defineIni<TMemIniFile>(engine, "TMemIniFile");
}

void TatDialogsLibrary::Init(TScriptEngine& engine)
{
    TClassDesc& g = engine.Globals(*this);
    g.DefineMethod(s("ShowMessage"), 1, TResultKind::None, nullptr, [](TCallContext& c) {
        DialogService().ShowSystemMessage(ApplicationTitle(), text(c, 0));
    });
    // The 1 lets a script leave out the last argument, HelpCtx, which the signature gives as 0.
    g.DefineMethod(s("MessageDlg"), 4, TResultKind::Integer, nullptr, messageDlg, false, 1,
                   s("Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint = 0"));
    // The third argument is a var parameter, written back only after OK. A cancel returns False
    // and leaves the script's variable as it was.
    g.DefineMethod(
         s("InputQuery"), 3, TResultKind::Any, nullptr,
         [](TCallContext& c) {
             const std::optional<QString> v = askText(text(c, 0), text(c, 1), text(c, 2));
             if (v)
                 c.SetInputArg(2, *v);
             c.ReturnOutputArg(v.has_value());
         },
         false, 0, s("ACaption, APrompt: string; var Value: string"))
        .SetVarArgs({2});
    // A cancel returns the default text, so the script cannot tell it from OK on an unchanged
    // text; InputQuery can.
    g.DefineMethod(s("InputBox"), 3, TResultKind::Any, nullptr, [](TCallContext& c) {
        c.ReturnOutputArg(askText(text(c, 0), text(c, 1), text(c, 2)).value_or(text(c, 2)));
    });
    const std::pair<const char*, int> types[] = {{"mtWarning", mtWarning}, {"mtError", mtError},
                                                 {"mtInformation", mtInformation}, {"mtConfirmation", mtConfirmation},
                                                 {"mtCustom", mtCustom}};
    for (const auto& [name, value] : types)
        g.AddConstant(s(name), qint64(value));
    // The constants are bit numbers, not masks: mbCancel is 3, and messageDlg tests 1 << 3.
    for (int b = mbYes; b <= mbClose; ++b)
        g.AddConstant(s(kButtons[b].constant), qint64(b));
    // The ready-made sets are arrays of bit numbers, like a set written out in the script.
    // mbAbortRetryIgnore holds 4, 5 and 6, which messageDlg tests as 16 + 32 + 64 = 112.
    const std::pair<const char*, std::vector<int>> sets[] = {
        {"mbYesNo", {mbYes, mbNo}}, {"mbYesNoCancel", {mbYes, mbNo, mbCancel}}, {"mbOKCancel", {mbOK, mbCancel}},
        {"mbAbortRetryIgnore", {mbAbort, mbRetry, mbIgnore}}};
    for (const auto& [name, members] : sets) {
        std::vector<TScriptValue> items;
        for (int m : members)
            items.emplace_back(qint64(m));
        g.AddConstant(s(name), TScriptValue::array(std::move(items)));
    }
    const std::pair<const char*, int> results[] = {
        {"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel}, {"mrAbort", mrAbort}, {"mrRetry", mrRetry},
        {"mrIgnore", mrIgnore}, {"mrYes", mrYes}, {"mrNo", mrNo}, {"mrClose", mrClose}, {"mrHelp", mrHelp},
        {"mrTryAgain", mrTryAgain}, {"mrContinue", mrContinue}, {"mrAll", mrAll}, {"mrNoToAll", mrNoToAll},
        {"mrYesToAll", mrYesToAll}};
    for (const auto& [name, value] : results)
        g.AddConstant(s(name), qint64(value));
}

void DefineFuncoesObjects(TScriptEngine& engine, TClassDesc& globals)
{
    // ZEQ below is handed out as an ini object, so the unit that defines TIniFile is added first.
    engine.AddLibrary(QStringLiteral("IniFiles"));
    defineWaitWindow(engine);
    // The global is read at each access, not when the library is set up, so scripts see the ini
    // object that is current then.
    globals.DefineProp(s("ZEQ"), K::Object, [](TCallContext& c) { c.ReturnOutputArg(makeHandle(ZEQ)); });
    // Only the live wait window: a script's own object there would outlive the script.
    globals.DefineProp(
        s("fmmsg"), K::Object,
        [](TCallContext& c) { c.ReturnOutputArg(makeHandle(fmmsg && fmmsg == FMsg ? fmmsg : nullptr)); },
        [](TCallContext& c) {
            // Nil gives a null window and is accepted, which clears fmmsg. Another window throws
            // before the assignment, so fmmsg keeps its value.
            TFMsg* w = handleCast<TFMsg>(c.InputArg(0));
            if (w && w != FMsg)
                throw EScriptError(QStringLiteral("fmmsg holds only the wait window"));
            fmmsg = w;
        });
}

} // namespace zeq::scripting
