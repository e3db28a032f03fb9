// The shared part of the framework's script libraries: conversions and record wrappers.
#include "Framework/scripting/ScriptLibraries.h"

#include "platform/script/Engine.h"

#include <gtest/gtest.h>

using namespace zeq::scripting;
using zeq::script::Engine;
using zeq::script::Value;

namespace {

TEST(ScriptConversions, NullTextFollowsThePolicy)
{
    EXPECT_EQ(conv::toText(Value::null(), NullText::Tolerant).toStdString(), "");
    EXPECT_THROW(conv::toText(Value::null(), NullText::Strict), EVariantError);
    EXPECT_EQ(conv::toText(Value(12), NullText::Strict).toStdString(), "12");
}

TEST(ScriptConversions, SingleCharacters)
{
    EXPECT_EQ(conv::toChar(Value("abc")), QChar(u'a'));
    EXPECT_EQ(conv::toChar(Value("")), QChar(0)); // never reads past an empty text
}

TEST(ScriptConversions, NumbersSetsAndBytes)
{
    EXPECT_EQ(conv::toInt(Value(2.5)), 2);
    EXPECT_EQ(conv::toInt(Value("7")), 7);
    EXPECT_EQ(conv::toSet(Value::array({Value(0), Value(2)})), 5);
    EXPECT_EQ(conv::toSet(Value(6)), 6);
    EXPECT_THROW(conv::toSet(Value::array({Value(40)})), EConvertError);
    EXPECT_DOUBLE_EQ(conv::toCurrency(Value(1.23456)), 1.2346);
    EXPECT_DOUBLE_EQ(conv::toDouble(Value("31/12/1899")), 1.0);
    const QByteArray b("\x01\xff", 2);
    EXPECT_EQ(conv::toBytes(conv::fromBytes(b)), b);
}

TEST(ScriptConversions, ObjectsAreChecked)
{
    auto* w = new TAliasWrapper;
    const Value v = Value::object(w);
    EXPECT_EQ(conv::toObject<TAliasWrapper>(v), w);
    EXPECT_THROW(conv::toObject<TRetornoPadraoWrapper>(v), zeq::script::EInvalidCast);
    EXPECT_EQ(conv::toObject<TAliasWrapper>(Value(0)), nullptr);
    EXPECT_EQ(conv::toObject<TAliasWrapper>(Value::null()), nullptr);
    delete w;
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
    EXPECT_TRUE(ab.CharSet.isEmpty());
}

TEST(RecordWrappers, EachReturnIsADistinctObject)
{
    class Lib : public zeq::script::Library
    {
    public:
        QString libraryName() const override { return QStringLiteral("RecordTest"); }
        void init(Engine& e) override
        {
            e.globals(*this).defineMethod(QStringLiteral("Retorno"), 0, zeq::script::ResultKind::Class,
                                          &TRetornoPadraoWrapper::staticMetaObject, [](zeq::script::CallContext& c) {
                                              TRetornoPadrao r;
                                              r.msg_retorno = QStringLiteral("orig");
                                              c.returnOutputArg(wrapRecord<TRetornoPadraoWrapper>(r));
                                          });
        }
    };
    zeq::script::registerLibrary([] { return std::make_unique<Lib>(); });
    Engine engine;
    ASSERT_TRUE(engine.addLibrary(u"RecordTest"));
    QString out;
    engine.setOutput([&](const QString& s) { out += s; });
    engine.setSource(QStringLiteral("var a, b: Variant; begin a := Retorno; b := Retorno; a.msg_retorno := 'changed';"
                                    " WriteLn(a.msg_retorno, ' ', b.msg_retorno, ' ', a <> b); end."));
    const auto r = engine.execute();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(out.toStdString(), "changed orig True\n");
}

TEST(ScriptLibraryList, ReflectionLibraryLoadsOnlyWhenAdded)
{
    RegisterScriptLibraries();
    Engine engine;
    engine.setSource(QStringLiteral("begin ValorPropriedade(nil, 'x', 'y'); end."));
    EXPECT_FALSE(engine.compile().ok);
    ASSERT_TRUE(engine.addLibrary(u"zeq.RTTI.Script"));
    EXPECT_TRUE(engine.compile().ok);
}

} // namespace
