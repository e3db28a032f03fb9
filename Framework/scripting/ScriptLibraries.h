#pragma once
// What every framework script library shares: the conversions of script values to the
// framework's types, the record wrappers, and the one place that registers the libraries.
#include "Framework/data/AliasFile.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/script/Binding.h"

#include <QObject>

namespace zeq::scripting {

using zeq::script::TScriptValue;

// Registers every framework script library with the engine's process-wide list (explicit
// load). Called once from the program's start-up, before any engine exists.
void RegisterScriptLibraries();

// Null texts: tolerated (empty) in the libraries of TB, QORConnection, QORcxGrid and
// zeq.RTTI.Script and in a few function-library routines; a conversion error elsewhere.
enum class TNullText { Tolerant, Strict };

namespace conv {
QString toText(const TScriptValue& v, TNullText policy);
QChar toChar(const TScriptValue& v);        // first character; #0 for an empty text
int toInt(const TScriptValue& v);           // Integer, word
int toEnum(const TScriptValue& v);          // ordinal
int toSet(const TScriptValue& v);           // integer or array of element ordinals, as bits
bool toBool(const TScriptValue& v);
double toDouble(const TScriptValue& v);     // Double, TDateTime
double toCurrency(const TScriptValue& v);   // four decimals
QByteArray toBytes(const TScriptValue& v);  // array of byte values (bookmarks)
TScriptValue fromBytes(const QByteArray& b);
// Checked: nil for 0/Null/nil, "Conversão de classe inválida" for another class, "o objeto já foi liberado".
template <class T>
T* toObject(const TScriptValue& v)
{
    QObject* o = v.toObject();
    if (!o)
        return nullptr;
    T* t = qobject_cast<T*>(o);
    if (!t)
        throw zeq::script::EInvalidCast(QStringLiteral("Conversão de classe inválida"));
    return t;
}
} // namespace conv

// Records cross as wrapper objects; each returned record is a new wrapper (reference
// counted, released with the script's last value).
class TRetornoPadraoWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Result MEMBER Result)
    Q_PROPERTY(QString msg_retorno MEMBER msg_retorno)
    Q_PROPERTY(int cod_erro MEMBER cod_erro)
    Q_PROPERTY(QString Result_string MEMBER Result_string)
    Q_PROPERTY(double Result_double MEMBER Result_double)
public:
    TRetornoPadraoWrapper() = default;
    explicit TRetornoPadraoWrapper(const TRetornoPadrao& r);
    TRetornoPadrao ObjToRec() const; // Result_integer is not carried: 0

    bool Result = false;
    QString msg_retorno;
    int cod_erro = 0;
    QString Result_string;
    double Result_double = 0;
};

class TAliasWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Alias MEMBER Alias)
    Q_PROPERTY(int TipoBanco MEMBER TipoBanco)
    Q_PROPERTY(QString HostName MEMBER HostName)
    Q_PROPERTY(QString Path MEMBER Path)
    Q_PROPERTY(QString DataBase MEMBER DataBase)
    Q_PROPERTY(int TipoAutenticacao MEMBER TipoAutenticacao)
    Q_PROPERTY(QString UserName MEMBER UserName)
    // A script never reads the password in the clear; what it writes is kept.
    Q_PROPERTY(QString Password READ SenhaMascarada WRITE SetPassword)
public:
    TAliasWrapper() = default;
    QString SenhaMascarada() const { return Password.isEmpty() ? QString() : QStringLiteral("******"); }
    void SetPassword(const QString& s) { Password = s; }
    explicit TAliasWrapper(const TAlias& a);
    TAlias ObjToRec() const; // CharSet is not carried: empty

    QString Alias;
    int TipoBanco = 0;
    QString HostName;
    QString Path;
    QString DataBase;
    int TipoAutenticacao = 0;
    QString UserName;
    QString Password;
};

template <class W, class R>
TScriptValue wrapRecord(const R& record)
{
    return TScriptValue::ownedObject(std::make_shared<W>(record));
}

// A record argument: the wrapper passed, read back with ObjToRec; nil gives an empty record.
template <class W>
auto toRecord(const TScriptValue& v) -> decltype(std::declval<W>().ObjToRec())
{
    const W* w = conv::toObject<W>(v);
    return w ? w->ObjToRec() : decltype(std::declval<W>().ObjToRec()){};
}

} // namespace zeq::scripting
