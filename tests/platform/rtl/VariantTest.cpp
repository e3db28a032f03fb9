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

// Runs a conversion and turns its failure into one comparable text, the class name followed by the
// message. Overflow errors are caught here as well, because they derive from EVariantError, and
// keep their own class name. An exception of another type passes through and fails the test, and a
// conversion that succeeds yields a text that no expected message matches.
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
    // The kind follows the C++ type of the argument and not the size of the number: the same 5
    // gives Integer or Int64.
    EXPECT_EQ(Variant(qint64(5)).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant(5L).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant(2.5).Kind(), VariantKind::Double);
    EXPECT_EQ(Variant::FromDateTime(1.5).Kind(), VariantKind::DateTime);
    EXPECT_EQ(Variant(QStringLiteral("x")).Kind(), VariantKind::String);
    // A narrow literal is read as UTF-8, so accented text survives.
    EXPECT_EQ(Variant("ação").AsString(), QString::fromUtf8("ação"));
    EXPECT_EQ(Variant(QByteArray("ab")).Kind(), VariantKind::Bytes);

    // Empty and Null are two distinct states, and IsNullOrEmpty is the test that covers both. Zero
    // and the empty text are real values and must not be mistaken for a missing one.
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
    // The decimal comma comes from the settings, and no thousands separator is written.
    EXPECT_EQ(Variant(1234.5).AsString(), "1234,5");
    // Reals are written with at most 15 significant digits, which cuts the endless thirds here.
    EXPECT_EQ(Variant(1.0 / 3).AsString(), "0,333333333333333");
    // A date at midnight is written without its time; the next line shows the time appearing once
    // there is one.
    EXPECT_EQ(Variant::FromDateTime(EncodeDate(2024, 3, 5)).AsString(), "05/03/2024");
    EXPECT_EQ(Variant::FromDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)).AsString(), "05/03/2024 14:07:09");
    // Bytes become text one byte to a character, E3 being "ã". Read as UTF-8 this sequence would
    // be malformed.
    EXPECT_EQ(Variant(QByteArray("S\xE3o")).AsString(), QString::fromUtf8("São"));
}

TEST(VariantTest, NumbersFromEveryKind)
{
    EXPECT_EQ(Variant().AsInteger(), 0);
    // True counts as -1, not 1, and AsDouble below keeps to the same rule. Code that compares a
    // converted boolean with 1 would miss it.
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(false).AsInteger(), 0);
    EXPECT_EQ(Variant(7).AsInt64(), 7);
    EXPECT_EQ(Variant(qint64(7)).AsInteger(), 7);
    // Reals become integers with banker's rounding.
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Away from a tie the nearest
    // integer wins, so 2.6 gives 3.
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
    EXPECT_EQ(Variant(2.6).AsInt64(), 3);
    // The fraction of a date is its time of day and is rounded like any real, so 18:00 moves the
    // result on to the following day number.
    EXPECT_EQ(Variant::FromDateTime(45356.75).AsInteger(), 45357);
    // Text is read with the settings: decimal comma.
    EXPECT_EQ(Variant(" 12").AsInteger(), 12);
    // A leading dollar sign marks hexadecimal: 1F is 16 + 15 = 31.
    EXPECT_EQ(Variant("$1F").AsInteger(), 31);
    // Text with decimals is accepted for an integer and takes the same rounding as a real, so the
    // tie in 2,5 goes down to 2.
    EXPECT_EQ(Variant("2,5").AsInteger(), 2);
    EXPECT_EQ(Variant("9000000000").AsInt64(), 9000000000LL);
    EXPECT_DOUBLE_EQ(Variant("1,25").AsDouble(), 1.25);
    EXPECT_DOUBLE_EQ(Variant("1e3").AsDouble(), 1000);
    EXPECT_DOUBLE_EQ(Variant(3).AsDouble(), 3);
    EXPECT_DOUBLE_EQ(Variant(true).AsDouble(), -1);
    EXPECT_DOUBLE_EQ(Variant().AsDouble(), 0);
    EXPECT_DOUBLE_EQ(Variant::FromDateTime(1.5).AsDouble(), 1.5);
}

// The message names the value it started from (a long text cut) and what it was to become,
// in the user's words: it reaches screens as it is.
TEST(VariantTest, ConversionErrorsNameTheValueAndTheTarget)
{
    // One conversion that must fail. A null erro means that the number inside the message is not
    // pinned, because its spelling is of no interest for NaN or 1e300; the text around it is still
    // checked.
    struct Caso
    {
        const char* nome;
        std::function<void()> conversao;
        const char* erro;
    };
    // Ten characters longer than the 60 that a message quotes, for the check after the table.
    const QString longo = QString(70, u'x');
    const Caso casos[] = {
        {"null_integer", [] { Variant::Null().AsInteger(); }, "EVariantError: Não foi possível converter um valor nulo em número inteiro"},
        {"null_int64", [] { Variant::Null().AsInt64(); }, "EVariantError: Não foi possível converter um valor nulo em número inteiro"},
        {"null_double", [] { Variant::Null().AsDouble(); }, "EVariantError: Não foi possível converter um valor nulo em número"},
        {"null_boolean", [] { Variant::Null().AsBoolean(); }, "EVariantError: Não foi possível converter um valor nulo em valor lógico"},
        {"null_date", [] { Variant::Null().AsDateTime(); }, "EVariantError: Não foi possível converter um valor nulo em data"},
        {"null_bytes", [] { Variant::Null().AsBytes(); }, "EVariantError: Não foi possível converter um valor nulo em dados binários"},
        {"text_integer", [] { Variant("abc").AsInteger(); }, "EVariantError: Não foi possível converter o texto \"abc\" em número inteiro"},
        {"empty_text_double", [] { Variant("").AsDouble(); }, "EVariantError: Não foi possível converter o texto \"\" em número"},
        // the settings' separator is the comma
        {"dot_double", [] { Variant("1.5").AsDouble(); }, "EVariantError: Não foi possível converter o texto \"1.5\" em número"},
        {"text_boolean", [] { Variant("talvez").AsBoolean(); }, "EVariantError: Não foi possível converter o texto \"talvez\" em valor lógico"},
        {"bad_date", [] { Variant("31/02/2024").AsDateTime(); }, "EVariantError: Não foi possível converter o texto \"31/02/2024\" em data"},
        {"bytes_integer", [] { Variant(QByteArray("1")).AsInteger(); }, "EVariantError: Não foi possível converter dados binários em número inteiro"},
        // out of range is an overflow, which is also a variant error
        {"double_integer", [] { Variant(1e10).AsInteger(); }, "EVariantOverflowError: O número 10000000000 está fora do intervalo de um número inteiro"},
        {"int64_integer", [] { Variant(qint64(1) << 40).AsInteger(); }, "EVariantOverflowError: O número 1099511627776 está fora do intervalo de um número inteiro"},
        {"text_integer_range", [] { Variant("3000000000").AsInteger(); }, "EVariantOverflowError: O texto \"3000000000\" está fora do intervalo de um número inteiro"},
        // no number at all: still an overflow, never the English text
        {"nan_integer", [] { Variant(std::nan("")).AsInteger(); }, nullptr},
        {"huge_int64", [] { Variant(1e300).AsInt64(); }, nullptr},
    };
    for (const Caso& c : casos) {
        // The lambdas say nothing when a row fails, so the trace adds the name of the row to each
        // failure.
        SCOPED_TRACE(c.nome);
        const QString erro = ErrorOf(c.conversao);
        if (c.erro) {
            EXPECT_EQ(erro, QString::fromUtf8(c.erro));
            continue;
        }
        // Beginning and end together prove the overflow class and the Portuguese wording while
        // leaving the number free.
        EXPECT_TRUE(erro.startsWith(QStringLiteral("EVariantOverflowError: O número "))) << erro.toStdString();
        EXPECT_TRUE(erro.endsWith(QStringLiteral(" está fora do intervalo de um número inteiro"))) << erro.toStdString();
    }
    // A long text is named by its beginning, cut where the message says so.
    const QString erro = ErrorOf([&] { Variant(longo).AsDouble(); });
    // The first 60 characters, an ellipsis and the closing quote must follow one another directly.
    // The next check makes sure that a 61st character does not slip in.
    EXPECT_TRUE(erro.contains(QString(60, u'x') + QChar(0x2026) + u'"')) << erro.toStdString();
    EXPECT_FALSE(erro.contains(QString(61, u'x'))) << erro.toStdString();
}

TEST(VariantTest, BooleansAndDates)
{
    EXPECT_FALSE(Variant().AsBoolean());
    // Any nonzero number tried here is true, not just the -1 that true itself converts to.
    EXPECT_TRUE(Variant(-1).AsBoolean());
    EXPECT_FALSE(Variant(0.0).AsBoolean());
    EXPECT_TRUE(Variant("true").AsBoolean());
    // Words are matched without regard to case or outer blanks.
    EXPECT_FALSE(Variant(" FALSE ").AsBoolean());
    // Text that is no such word is judged as a number, so "2" is true and "0" is false.
    EXPECT_TRUE(Variant("2").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());

    const TDateTime when = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    // A date is a count of days held in a double, and reading it from text may round differently
    // from encoding it. Half a millisecond, expressed in days, is the allowance. The next line
    // goes through no text and can demand equality.
    EXPECT_NEAR(Variant("05/03/2024 14:07:09").AsDateTime(), when, 0.5 / MSecsPerDay);
    EXPECT_EQ(Variant::FromDateTime(when).AsDateTime(), when);
    // A plain number is taken as the day count, here 5 March 2024 at midnight.
    EXPECT_EQ(Variant(45356).AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(Variant().AsDateTime(), 0);
}

TEST(VariantTest, Bytes)
{
    // The length is given because the first byte is zero and would otherwise end the literal. The
    // bytes must come back whole, zero included.
    EXPECT_EQ(Variant(QByteArray("\x00\xFF", 2)).AsBytes(), QByteArray("\x00\xFF", 2));
    // Text becomes one byte per character, the reverse of reading bytes as text: "ç" is E7 and "ã"
    // is E3.
    EXPECT_EQ(Variant(QString::fromUtf8("ação")).AsBytes(), QByteArray("a\xE7\xE3o"));
    // A number gives the bytes of its written form, not its binary representation.
    EXPECT_EQ(Variant(12).AsBytes(), QByteArray("12"));
    EXPECT_TRUE(Variant().AsBytes().isEmpty());
}

TEST(VariantTest, Equality)
{
    // Numbers of different kinds are equal when their values are. Text, booleans, dates and bytes
    // equal nothing of another kind, even where a conversion would yield the same number.
    EXPECT_EQ(Variant(), Variant());
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_NE(Variant(), Variant::Null());
    EXPECT_EQ(Variant(1), Variant(qint64(1)));
    EXPECT_EQ(Variant(1), Variant(1.0));
    // 2 to the power of 53 has an exact double, so the two kinds can agree on it.
    EXPECT_EQ(Variant(qint64(1) << 53), Variant(9007199254740992.0));
    EXPECT_NE(Variant(1), Variant(1.5));
    // The integer is 2^63 - 1 and the double is 2^63. Converting the integer to double would round
    // it up and make them equal, so the comparison has to be exact.
    EXPECT_NE(Variant(INT64_MAX), Variant(9223372036854775808.0));
    EXPECT_NE(Variant(1), Variant("1"));
    EXPECT_NE(Variant(1), Variant(true));
    EXPECT_NE(Variant(1.0), Variant::FromDateTime(1.0));
    EXPECT_EQ(Variant::FromDateTime(1.0), Variant::FromDateTime(1.0));
    EXPECT_EQ(Variant("a"), Variant(QStringLiteral("a")));
    EXPECT_NE(Variant("a"), Variant("A"));
    // NaN differs from itself, as in ordinary floating point, which also keeps it out of the round
    // trip table below.
    EXPECT_NE(Variant(std::nan("")), Variant(std::nan("")));
    EXPECT_EQ(Variant(QByteArray("x")), Variant(QByteArray("x")));
    EXPECT_NE(Variant(QByteArray("x")), Variant("x"));
}

TEST(VariantTest, QVariantRoundTrip)
{
    // The 45 milliseconds are there to show that the trip through QVariant does not cut the time
    // to whole seconds.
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
        // The kind is checked apart from the value, since 1 and 1.0 compare equal and a changed
        // numeric kind would go unnoticed.
        EXPECT_EQ(back.Kind(), v.Kind()) << Variant::KindName(v.Kind()).toStdString();
        if (v.Kind() == VariantKind::DateTime) {
            EXPECT_NEAR(back.AsDateTime(), when, 0.5 / MSecsPerDay);
        } else {
            EXPECT_EQ(back, v) << Variant::KindName(v.Kind()).toStdString();
        }
    }
    // Empty becomes an invalid QVariant, which is how the way back can tell it from Null.
    EXPECT_FALSE(Variant().ToQVariant().isValid());
    EXPECT_TRUE(Variant::Null().ToQVariant().isNull());

    // What database drivers hand over.
    EXPECT_TRUE(Variant::FromQVariant(QVariant(QMetaType(QMetaType::Int))).IsNull());
    EXPECT_TRUE(Variant::FromQVariant(QVariant(QMetaType(QMetaType::QString))).IsNull());
    // A null QString wrapped in a QVariant is a value all the same, so it stays text.
    EXPECT_EQ(Variant::FromQVariant(QVariant(QString())).Kind(), VariantKind::String);
    // An unsigned number takes the smallest kind that holds its value: 4000000000 exceeds
    // 2147483647 and needs Int64, while 7 fits Integer. The largest 64-bit one, below, fits
    // neither and becomes a Double.
    EXPECT_EQ(Variant::FromQVariant(QVariant(4000000000u)).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant::FromQVariant(QVariant(7u)).Kind(), VariantKind::Integer);
    EXPECT_EQ(Variant::FromQVariant(QVariant(qulonglong(UINT64_MAX))).Kind(), VariantKind::Double);
    EXPECT_EQ(Variant::FromQVariant(QVariant(1.5f)).AsDouble(), 1.5);
    EXPECT_EQ(Variant::FromQVariant(QVariant(QDate(2024, 3, 5))).AsDateTime(), EncodeDate(2024, 3, 5));
    // A time without a date is a fraction of a day, so noon is 0.5.
    EXPECT_DOUBLE_EQ(Variant::FromQVariant(QVariant(QTime(12, 0))).AsDateTime(), 0.5);
    EXPECT_EQ(Variant::FromQVariant(QVariant(QChar(u'z'))).AsString(), "z");
}

} // namespace
