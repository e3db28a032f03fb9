// Registers the framework's script libraries with the engine, once per process.
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/ConnectionLibraries.h"
#include "Framework/scripting/ControlLibraries.h"
#include "Framework/scripting/FuncoesLibrary.h"
#include "Framework/scripting/PlatformLibraries.h"
#include "Framework/scripting/PlatformUnits.h"
#include "Framework/scripting/TBLibrary.h"
#include "Framework/scripting/UnitLibraries.h"
#include "Framework/scripting/WidgetLibraries.h"
#include "Framework/scripting/ZEQFtpLibrary.h"
#include "Framework/scripting/ZeqRttiScript.h"

#include "platform/dataset/DbTypes.h"
#include "platform/script/HostErrors.h"
#include "platform/script/Value.h"

#include <cmath>

namespace zeq::scripting {

// Fills the process-wide list with factories, not with library objects: each lambda makes a new
// library whenever it is called, so engines need not share one. The platform units and the control
// libraries add themselves through their own functions.
void RegisterScriptLibraries()
{
    // The list lives as long as the process, so a second pass would enter each library again;
    // later calls return at once.
    static bool done = false;
    if (done)
        return;
    // Set before the registrations, so a call made while they are running also returns at once.
    done = true;
    // A script's Abort in a handler is the framework's silent abort: whoever raised the
    // event treats it as such (nothing shown, the operation just ends).
    zeq::script::RegisterHostException(QStringLiteral("EAbort"), [](const QString& message) { throw EAbort(message); });
    RegisterFrameworkComponentClasses();
    zeq::script::RegisterLibrary([] { return std::make_unique<TatzeqRTTIScriptLibrary>(); }, true);
    zeq::script::RegisterLibrary([] { return std::make_unique<TatClassesLibrary>(); }, true);
    zeq::script::RegisterLibrary([] { return std::make_unique<TatDBLibrary>(); }, true);
    zeq::script::RegisterLibrary([] { return std::make_unique<TatTBLibrary>(); }, true);
    zeq::script::RegisterLibrary([] { return std::make_unique<TatZEQ_FtpLibrary>(); }, true);
    RegisterWidgetLibraries();
    zeq::script::RegisterLibrary([] { return std::make_unique<TatQORConnectionLibrary>(); }, true);
    zeq::script::RegisterLibrary([] { return std::make_unique<TatConnectionLibrary>(); }, true);
    zeq::script::RegisterLibrary([] { return std::make_unique<TatDSLibrary>(); }, true);
    zeq::script::RegisterLibrary([] { return std::make_unique<TatIniFilesLibrary>(); }, true);
    zeq::script::RegisterLibrary([] { return std::make_unique<TatDialogsLibrary>(); }, true);
    RegisterPlatformUnits();
    RegisterControlLibraries();
    zeq::script::RegisterLibrary([] { return std::make_unique<TatFuncoesLibrary>(); }, true);
}

namespace conv {

QString toText(const TScriptValue& v, TNullText policy)
{
    return policy == TNullText::Tolerant ? v.toString() : v.toStringStrict();
}

QChar toChar(const TScriptValue& v)
{
    return v.toChar();
}

int toInt(const TScriptValue& v)
{
    return int(v.toInt());
}

// No check against an enumeration happens here, since the function does not know which one is
// meant; a caller that needs a range has to test it.
int toEnum(const TScriptValue& v)
{
    return int(v.toInt());
}

// An integer is taken as bits already, an array as ordinals: 5 means elements 0 and 2, while [5]
// means bit 5, that is 32. An empty array gives 0.
int toSet(const TScriptValue& v)
{
    if (!v.isArray())
        return int(v.toInt());
    int bits = 0;
    for (const TScriptValue& e : v.arrayData().items) {
        const qint64 ordinal = e.toInt();
        // Checked in 64 bits and before the shift, because shifting an int by a negative count or
        // by 32 and more is undefined.
        if (ordinal < 0 || ordinal > 31)
            throw EConvertError(QStringLiteral("Set element %1 out of range").arg(ordinal));
        // Or-ing makes repeated elements harmless: [0, 2, 2] gives 5, the same as [0, 2].
        bits |= 1 << ordinal;
    }
    return bits;
}

bool toBool(const TScriptValue& v)
{
    return v.toBool();
}

double toDouble(const TScriptValue& v)
{
    // A text is read as a date and time, not as a number; other kinds convert as numbers. Both
    // results are doubles, so one function serves the two types.
    return v.Kind() == zeq::script::TScriptValueKind::String ? v.toDateTime() : v.toDouble();
}

double toCurrency(const TScriptValue& v)
{
    // Scales to ten-thousandths, rounds, and scales back. Ties go to the even digit: 0.03125
    // becomes 312.5, then 312, giving 0.0312, while 0.09375 becomes 937.5, then 938, giving
    // 0.0938.
    return zeq::script::roundHalfEven(v.toDouble() * 10000.0) / 10000.0;
}

QByteArray toBytes(const TScriptValue& v)
{
    // An unset or Null value means no bytes. It must be caught before the array is read below.
    if (v.isEmpty() || v.isNull())
        return {};
    QByteArray b;
    // Keeps the low eight bits, so -1 is stored as 255 and 256 as 0.
    for (const TScriptValue& e : v.arrayData().items)
        b.append(char(e.toInt() & 0xFF));
    return b;
}

TScriptValue fromBytes(const QByteArray& b)
{
    std::vector<TScriptValue> items;
    items.reserve(size_t(b.size()));
    // char may be signed; without the cast a byte 255 would reach the script as -1.
    for (char c : b)
        items.emplace_back(qint64(static_cast<unsigned char>(c)));
    return TScriptValue::array(std::move(items));
}

} // namespace conv

// Copies the fields, so what a script changes in the wrapper does not touch the record it came
// from. A new field has to be added here, in ObjToRec and as a property.
TRetornoPadraoWrapper::TRetornoPadraoWrapper(const TRetornoPadrao& r)
    : Result(r.Result), msg_retorno(r.msg_retorno), cod_erro(r.cod_erro), Result_string(r.Result_string),
      Result_double(r.Result_double)
{
}

TRetornoPadrao TRetornoPadraoWrapper::ObjToRec() const
{
    TRetornoPadrao r;
    r.Result = Result;
    r.msg_retorno = msg_retorno;
    r.cod_erro = cod_erro;
    r.Result_string = Result_string;
    r.Result_double = Result_double;
    return r;
}

// The two enumerations are kept as int because the properties are declared so. The password is
// copied whole; the masking happens in the property's getter.
TAliasWrapper::TAliasWrapper(const TAlias& a)
    : Alias(a.Alias), TipoBanco(int(a.TipoBanco)), HostName(a.HostName), Path(a.Path), DataBase(a.DataBase),
      TipoAutenticacao(int(a.TipoAutenticacao)), UserName(a.UserName), Password(a.Password)
{
}

TAlias TAliasWrapper::ObjToRec() const
{
    TAlias a;
    a.Alias = Alias;
    // A plain cast back: a number the script wrote is not compared with the enumeration's values.
    a.TipoBanco = static_cast<TTipoBanco>(TipoBanco);
    a.HostName = HostName;
    a.Path = Path;
    a.DataBase = DataBase;
    a.TipoAutenticacao = static_cast<TTipoAutenticacaoSQLServer>(TipoAutenticacao);
    a.UserName = UserName;
    // Taken from the member and not through the masked property, so the record gets the real text
    // and not the asterisks.
    a.Password = Password;
    return a;
}

} // namespace zeq::scripting
