// The shared part of the framework's script libraries: conversions and record wrappers.
#include "Framework/scripting/ScriptLibraries.h"

#include "platform/script/Engine.h"

#include <gtest/gtest.h>

using namespace zeq::scripting;
using zeq::script::TScriptEngine;
using zeq::script::TScriptValue;

namespace {

// Pins down the conversions between script values and C++ types, and the wrapper objects that
// carry records into scripts. The conversion tests pass single values straight to the conv
// functions, without an engine. The record tests wrap a record, let a script read or change the
// wrapper, and unwrap it again to see what survived. The last test shows that a library has to be
// registered first and then added to an engine before its names compile.
TEST(ScriptConversions, NullTextFollowsThePolicy)
{
    // Null becomes empty text under Tolerant and an error under Strict; other values convert
    // normally, so 12 gives "12" even under Strict.
    EXPECT_EQ(conv::toText(TScriptValue::null(), TNullText::Tolerant).toStdString(), "");
    EXPECT_THROW(conv::toText(TScriptValue::null(), TNullText::Strict), EVariantError);
    EXPECT_EQ(conv::toText(TScriptValue(12), TNullText::Strict).toStdString(), "12");
}

TEST(ScriptConversions, SingleCharacters)
{
    // Longer text is cut to its first character without an error.
    EXPECT_EQ(conv::toChar(TScriptValue("abc")), QChar(u'a'));
    EXPECT_EQ(conv::toChar(TScriptValue("")), QChar(0)); // never reads past an empty text
}

TEST(ScriptConversions, NumbersSetsAndBytes)
{
    // 2.5 gives 2, so halves are not simply rounded up.
    EXPECT_EQ(conv::toInt(TScriptValue(2.5)), 2);
    EXPECT_EQ(conv::toInt(TScriptValue("7")), 7);
    // Elements become bits: 0 and 2 give 1 + 4 = 5. A plain number, as in the next check, is taken
    // as the finished mask.
    EXPECT_EQ(conv::toSet(TScriptValue::array({TScriptValue(0), TScriptValue(2)})), 5);
    EXPECT_EQ(conv::toSet(TScriptValue(6)), 6);
    // Element 40 is refused rather than shifted out of the mask.
    EXPECT_THROW(conv::toSet(TScriptValue::array({TScriptValue(40)})), EConvertError);
    // Currency keeps four decimals, so 1.23456 rounds to 1.2346.
    EXPECT_DOUBLE_EQ(conv::toCurrency(TScriptValue(1.23456)), 1.2346);
    // Dates count in days from 30/12/1899, which makes the next day 1.0.
    EXPECT_DOUBLE_EQ(conv::toDouble(TScriptValue("31/12/1899")), 1.0);
    EXPECT_DOUBLE_EQ(conv::toDouble(TScriptValue("10")), 10.0); // a number, not ten o'clock
    EXPECT_DOUBLE_EQ(conv::toDouble(TScriptValue("1,5")), 1.5);
    // The length is given explicitly, and 0xFF is no valid UTF-8, so a detour through text would
    // damage the bytes.
    const QByteArray b("\x01\xff", 2);
    EXPECT_EQ(conv::toBytes(conv::fromBytes(b)), b);
}

TEST(ScriptConversions, ObjectsAreChecked)
{
    auto* w = new TAliasWrapper;
    // The value refers to the object without owning it; the test deletes the wrapper itself.
    const TScriptValue v = TScriptValue::object(w);
    EXPECT_EQ(conv::toObject<TAliasWrapper>(v), w);
    EXPECT_THROW(conv::toObject<TRetornoPadraoWrapper>(v), zeq::script::EInvalidCast);
    // Zero and null both stand for nil and give a null pointer instead of a cast error.
    EXPECT_EQ(conv::toObject<TAliasWrapper>(TScriptValue(0)), nullptr);
    EXPECT_EQ(conv::toObject<TAliasWrapper>(TScriptValue::null()), nullptr);
    delete w;
    // The value notices that its object is gone and raises an error rather than handing out a
    // dangling pointer.
    EXPECT_THROW(conv::toObject<TAliasWrapper>(v), zeq::script::EScriptError);
}

TEST(RecordWrappers, CarryTheirFieldsOnly)
{
    TRetornoPadrao r;
    r.Result = true;
    r.msg_retorno = QStringLiteral("ok");
    r.cod_erro = 3;
    r.Result_string = QStringLiteral("s");
    r.Result_double = 1.5;
    r.Result_integer = 9;
    const TRetornoPadrao back = toRecord<TRetornoPadraoWrapper>(wrapRecord<TRetornoPadraoWrapper>(r));
    EXPECT_TRUE(back.Result);
    EXPECT_EQ(back.msg_retorno, r.msg_retorno);
    EXPECT_EQ(back.cod_erro, 3);
    EXPECT_EQ(back.Result_double, 1.5);
    // Was 9 before wrapping. The wrapper has no such property, so the field comes back with its
    // default.
    EXPECT_EQ(back.Result_integer, 0);
    EXPECT_EQ(TRetornoPadraoWrapper::staticMetaObject.indexOfProperty("Result_integer"), -1);

    TAlias a;
    a.Alias = QStringLiteral("main");
    a.TipoBanco = tbSQLServer;
    a.CharSet = QStringLiteral("UTF8");
    a.TipoAutenticacao = taWindowsAuthentication;
    const TAlias ab = toRecord<TAliasWrapper>(wrapRecord<TAliasWrapper>(a));
    EXPECT_EQ(ab.Alias, a.Alias);
    EXPECT_EQ(ab.TipoBanco, tbSQLServer);
    EXPECT_EQ(ab.TipoAutenticacao, taWindowsAuthentication);
    // CharSet is not carried by the wrapper either, so the text set above is lost on the way back.
    EXPECT_TRUE(ab.CharSet.isEmpty());
}

TEST(RecordWrappers, EachReturnIsADistinctObject)
{
    class Lib : public zeq::script::IScriptLibrary
    {
    public:
        QString LibraryName() const override { return QStringLiteral("RecordTest"); }
        void Init(TScriptEngine& e) override
        {
            e.Globals(*this).DefineMethod(QStringLiteral("Retorno"), 0, zeq::script::TResultKind::Class,
                                          &TRetornoPadraoWrapper::staticMetaObject, [](zeq::script::TCallContext& c) {
                                              // A new record and a new wrapper are made in every
                                              // call; a shared one would let the change to a show
                                              // up in b.
                                              TRetornoPadrao r;
                                              r.msg_retorno = QStringLiteral("orig");
                                              c.ReturnOutputArg(wrapRecord<TRetornoPadraoWrapper>(r));
                                          });
        }
    };
    // The factory has to be registered before AddLibrary can find the name.
    zeq::script::RegisterLibrary([] { return std::make_unique<Lib>(); });
    TScriptEngine engine;
    ASSERT_TRUE(engine.AddLibrary(u"RecordTest"));
    QString out;
    engine.SetOutput([&](const QString& s) { out += s; });
    engine.SetSource(QStringLiteral("var a, b: Variant; begin a := Retorno; b := Retorno; a.msg_retorno := 'changed';"
                                    " WriteLn(a.msg_retorno, ' ', b.msg_retorno, ' ', a <> b); end."));
    const auto r = engine.Execute();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The last value compares the objects themselves, so two separate wrappers are unequal.
    EXPECT_EQ(out.toStdString(), "changed orig True\n");
}

TEST(RecordWrappers, AnAliasPasswordReadsMaskedAndIsKeptAsWritten)
{
    TAlias a;
    a.Alias = QStringLiteral("main");
    a.Password = QStringLiteral("segredo");
    TScriptEngine engine;
    // The value is kept so that the same wrapper can be unwrapped after the script has run.
    const TScriptValue alias = wrapRecord<TAliasWrapper>(a);
    engine.AddObject(QStringLiteral("A"), alias);
    QString out;
    engine.SetOutput([&](const QString& s) { out += s; });
    // Another field is written between the two reads to show that this does not disturb the
    // password.
    engine.SetSource(QStringLiteral("begin WriteLn(A.Password); A.Alias := 'outro'; WriteLn(A.Password); end."));
    auto r = engine.Execute();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The mask has six characters for a seven-letter password, so it does not give away the
    // length.
    EXPECT_EQ(out.toStdString(), "******\n******\n");
    EXPECT_EQ(toRecord<TAliasWrapper>(alias).Password, QStringLiteral("segredo")); // kept for the connection
    // The new source replaces the old script, while the object A stays known to the engine.
    engine.SetSource(QStringLiteral("begin A.Password := 'nova'; end."));
    r = engine.Execute();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(toRecord<TAliasWrapper>(alias).Password, QStringLiteral("nova"));

    RegisterScriptLibraries();
    TScriptEngine con;
    ASSERT_TRUE(con.AddLibrary(u"QORConnection"));
    con.SetSource(QStringLiteral("var C: TQORConnection; begin C.DesmontaSenha('x'); end."));
    EXPECT_FALSE(con.Compile().ok && con.Execute().ok); // not bound: no clear password for scripts
}

TEST(ScriptLibraryList, ReflectionLibraryLoadsOnlyWhenAdded)
{
    RegisterScriptLibraries();
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("begin ValorPropriedade(nil, 'x', 'y'); end."));
    // The library is registered but not yet added to this engine, so the function name is unknown.
    EXPECT_FALSE(engine.Compile().ok);
    ASSERT_TRUE(engine.AddLibrary(u"zeq.RTTI.Script"));
    // Compiling is enough here: it shows that the name resolves, without running a call on nil.
    EXPECT_TRUE(engine.Compile().ok);
}

} // namespace
