// Variant conversions.
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace {

QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EVariantError& e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    return QStringLiteral("no exception");
}

TEST(VariantTest, KindsAndConstructors)
{
    EXPECT_EQ(Variant().Kind(), VariantKind::Empty);
    EXPECT_EQ(Variant::Null().Kind(), VariantKind::Null);
    EXPECT_EQ(Variant(true).Kind(), VariantKind::Boolean);
    EXPECT_EQ(Variant(5).Kind(), VariantKind::Integer);
    EXPECT_EQ(Variant(qint64(5)).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant(5L).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant(2.5).Kind(), VariantKind::Double);
    EXPECT_EQ(Variant::FromDateTime(1.5).Kind(), VariantKind::DateTime);
    EXPECT_EQ(Variant(QStringLiteral("x")).Kind(), VariantKind::String);
    EXPECT_EQ(Variant("ação").AsString(), QString::fromUtf8("ação"));
    EXPECT_EQ(Variant(QByteArray("ab")).Kind(), VariantKind::Bytes);

    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_FALSE(Variant().IsNull());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_TRUE(Variant().IsNullOrEmpty());
    EXPECT_TRUE(Variant::Null().IsNullOrEmpty());
    EXPECT_FALSE(Variant(0).IsNullOrEmpty());
    EXPECT_FALSE(Variant("").IsNullOrEmpty());
}

TEST(VariantTest, AsStringUsesTheProcessSettings)
{
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_EQ(Variant::Null().AsString(), "");
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(false).AsString(), "False");
    EXPECT_EQ(Variant(-42).AsString(), "-42");
    EXPECT_EQ(Variant(qint64(1) << 40).AsString(), "1099511627776");
    EXPECT_EQ(Variant(1234.5).AsString(), "1234,5");
    EXPECT_EQ(Variant(1.0 / 3).AsString(), "0,333333333333333");
    EXPECT_EQ(Variant::FromDateTime(EncodeDate(2024, 3, 5)).AsString(), "05/03/2024");
    EXPECT_EQ(Variant::FromDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)).AsString(), "05/03/2024 14:07:09");
    EXPECT_EQ(Variant(QByteArray("S\xE3o")).AsString(), QString::fromUtf8("São"));
}

TEST(VariantTest, NumbersFromEveryKind)
{
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(false).AsInteger(), 0);
    EXPECT_EQ(Variant(7).AsInt64(), 7);
    EXPECT_EQ(Variant(qint64(7)).AsInteger(), 7);
    // Reals become integers with banker's rounding.
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
    EXPECT_EQ(Variant(2.6).AsInt64(), 3);
    EXPECT_EQ(Variant::FromDateTime(45356.75).AsInteger(), 45357);
    // Text is read with the settings: decimal comma.
    EXPECT_EQ(Variant(" 12").AsInteger(), 12);
    EXPECT_EQ(Variant("$1F").AsInteger(), 31);
    EXPECT_EQ(Variant("2,5").AsInteger(), 2);
    EXPECT_EQ(Variant("9000000000").AsInt64(), 9000000000LL);
    EXPECT_DOUBLE_EQ(Variant("1,25").AsDouble(), 1.25);
    EXPECT_DOUBLE_EQ(Variant("1e3").AsDouble(), 1000);
    EXPECT_DOUBLE_EQ(Variant(3).AsDouble(), 3);
    EXPECT_DOUBLE_EQ(Variant(true).AsDouble(), -1);
    EXPECT_DOUBLE_EQ(Variant().AsDouble(), 0);
    EXPECT_DOUBLE_EQ(Variant::FromDateTime(1.5).AsDouble(), 1.5);
}

TEST(VariantTest, ConversionErrorsNameBothTypes)
{
    EXPECT_EQ(ErrorOf([] { Variant::Null().AsInteger(); }),
              "EVariantError: Could not convert variant of type (Null) into type (Integer)");
    EXPECT_EQ(ErrorOf([] { Variant::Null().AsInt64(); }),
              "EVariantError: Could not convert variant of type (Null) into type (Int64)");
    EXPECT_EQ(ErrorOf([] { Variant::Null().AsDouble(); }),
              "EVariantError: Could not convert variant of type (Null) into type (Double)");
    EXPECT_EQ(ErrorOf([] { Variant::Null().AsBoolean(); }),
              "EVariantError: Could not convert variant of type (Null) into type (Boolean)");
    EXPECT_EQ(ErrorOf([] { Variant::Null().AsDateTime(); }),
              "EVariantError: Could not convert variant of type (Null) into type (Date)");
    EXPECT_EQ(ErrorOf([] { Variant::Null().AsBytes(); }),
              "EVariantError: Could not convert variant of type (Null) into type (Array Byte)");
    EXPECT_EQ(ErrorOf([] { Variant("abc").AsInteger(); }),
              "EVariantError: Could not convert variant of type (String) into type (Integer)");
    EXPECT_EQ(ErrorOf([] { Variant("").AsDouble(); }),
              "EVariantError: Could not convert variant of type (String) into type (Double)");
    EXPECT_EQ(ErrorOf([] { Variant("1.5").AsDouble(); }), // not the settings' separator
              "EVariantError: Could not convert variant of type (String) into type (Double)");
    EXPECT_EQ(ErrorOf([] { Variant("talvez").AsBoolean(); }),
              "EVariantError: Could not convert variant of type (String) into type (Boolean)");
    EXPECT_EQ(ErrorOf([] { Variant("31/02/2024").AsDateTime(); }),
              "EVariantError: Could not convert variant of type (String) into type (Date)");
    EXPECT_EQ(ErrorOf([] { Variant(QByteArray("1")).AsInteger(); }),
              "EVariantError: Could not convert variant of type (Array Byte) into type (Integer)");
    // Out of range is an overflow, which is also a variant error.
    EXPECT_EQ(ErrorOf([] { Variant(1e10).AsInteger(); }),
              "EVariantOverflowError: Range check error while converting variant of type (Double) into type (Integer)");
    EXPECT_EQ(ErrorOf([] { Variant(qint64(1) << 40).AsInteger(); }),
              "EVariantOverflowError: Range check error while converting variant of type (Int64) into type (Integer)");
    EXPECT_EQ(ErrorOf([] { Variant("3000000000").AsInteger(); }),
              "EVariantOverflowError: Range check error while converting variant of type (String) into type (Integer)");
    EXPECT_EQ(ErrorOf([] { Variant(1e300).AsInt64(); }),
              "EVariantOverflowError: Range check error while converting variant of type (Double) into type (Int64)");
    EXPECT_EQ(ErrorOf([] { Variant(std::nan("")).AsInteger(); }),
              "EVariantOverflowError: Range check error while converting variant of type (Double) into type (Integer)");
}

TEST(VariantTest, BooleansAndDates)
{
    EXPECT_FALSE(Variant().AsBoolean());
    EXPECT_TRUE(Variant(-1).AsBoolean());
    EXPECT_FALSE(Variant(0.0).AsBoolean());
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant(" FALSE ").AsBoolean());
    EXPECT_TRUE(Variant("2").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());

    const TDateTime when = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    EXPECT_NEAR(Variant("05/03/2024 14:07:09").AsDateTime(), when, 0.5 / MSecsPerDay);
    EXPECT_EQ(Variant::FromDateTime(when).AsDateTime(), when);
    EXPECT_EQ(Variant(45356).AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(Variant().AsDateTime(), 0);
}

TEST(VariantTest, Bytes)
{
    EXPECT_EQ(Variant(QByteArray("\x00\xFF", 2)).AsBytes(), QByteArray("\x00\xFF", 2));
    EXPECT_EQ(Variant(QString::fromUtf8("ação")).AsBytes(), QByteArray("a\xE7\xE3o"));
    EXPECT_EQ(Variant(12).AsBytes(), QByteArray("12"));
    EXPECT_TRUE(Variant().AsBytes().isEmpty());
}

TEST(VariantTest, Equality)
{
    EXPECT_EQ(Variant(), Variant());
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_NE(Variant(), Variant::Null());
    EXPECT_EQ(Variant(1), Variant(qint64(1)));
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(qint64(1) << 53), Variant(9007199254740992.0));
    EXPECT_NE(Variant(1), Variant(1.5));
    EXPECT_NE(Variant(INT64_MAX), Variant(9223372036854775808.0));
    EXPECT_NE(Variant(1), Variant("1"));
    EXPECT_NE(Variant(1), Variant(true));
    EXPECT_NE(Variant(1.0), Variant::FromDateTime(1.0));
    EXPECT_EQ(Variant::FromDateTime(1.0), Variant::FromDateTime(1.0));
    EXPECT_EQ(Variant("a"), Variant(QStringLiteral("a")));
    EXPECT_NE(Variant("a"), Variant("A"));
    EXPECT_NE(Variant(std::nan("")), Variant(std::nan("")));
    EXPECT_EQ(Variant(QByteArray("x")), Variant(QByteArray("x")));
    EXPECT_NE(Variant(QByteArray("x")), Variant("x"));
}

TEST(VariantTest, QVariantRoundTrip)
{
    const TDateTime when = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    const Variant values[] = {
        Variant(),
        Variant::Null(),
        Variant(true),
        Variant(-5),
        Variant(qint64(1) << 40),
        Variant(2.5),
        Variant::FromDateTime(when),
        Variant("texto"),
        Variant(QByteArray("\x01\x02", 2)),
    };
    for (const Variant& v : values) {
        const Variant back = Variant::FromQVariant(v.ToQVariant());
        EXPECT_EQ(back.Kind(), v.Kind()) << Variant::KindName(v.Kind()).toStdString();
        if (v.Kind() == VariantKind::DateTime) {
            EXPECT_NEAR(back.AsDateTime(), when, 0.5 / MSecsPerDay);
        } else {
            EXPECT_EQ(back, v) << Variant::KindName(v.Kind()).toStdString();
        }
    }
    EXPECT_FALSE(Variant().ToQVariant().isValid());
    EXPECT_TRUE(Variant::Null().ToQVariant().isNull());

    // What database drivers hand over.
    EXPECT_TRUE(Variant::FromQVariant(QVariant(QMetaType(QMetaType::Int))).IsNull());
    EXPECT_TRUE(Variant::FromQVariant(QVariant(QMetaType(QMetaType::QString))).IsNull());
    EXPECT_EQ(Variant::FromQVariant(QVariant(QString())).Kind(), VariantKind::String);
    EXPECT_EQ(Variant::FromQVariant(QVariant(4000000000u)).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant::FromQVariant(QVariant(7u)).Kind(), VariantKind::Integer);
    EXPECT_EQ(Variant::FromQVariant(QVariant(qulonglong(UINT64_MAX))).Kind(), VariantKind::Double);
    EXPECT_EQ(Variant::FromQVariant(QVariant(1.5f)).AsDouble(), 1.5);
    EXPECT_EQ(Variant::FromQVariant(QVariant(QDate(2024, 3, 5))).AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(Variant::FromQVariant(QVariant(QTime(12, 0))).AsDateTime(), 0.5);
    EXPECT_EQ(Variant::FromQVariant(QVariant(QChar(u'z'))).AsString(), "z");
}

} // namespace
