// The dataset transport text: round trips, malformed input and the documented inner format.
#include "messaging/UProtMsg.h"
#include "platform/dataset/DataSet.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <zlib.h>

namespace {

// The first record has a value in every column and the second has only ID, so one round trip
// covers both values and nulls. The columns must be defined before CreateDataSet, and AppendRecord
// takes its values in the order they were defined.
void MakeSample(TMemTable& t)
{
    t.FieldDefs().Clear();
    t.FieldDefs().Add("ID", ftInteger);
    t.FieldDefs().Add("NOME", ftString, 40);
    t.FieldDefs().Add("BIG", ftLargeint);
    t.FieldDefs().Add("VALOR", ftFloat);
    t.FieldDefs().Add("ATIVO", ftBoolean);
    t.FieldDefs().Add("QUANDO", ftDateTime);
    t.FieldDefs().Add("DIA", ftDate);
    t.FieldDefs().Add("DADOS", ftBlob);
    t.CreateDataSet();
    // BIG is 2^53 + 1, which a double can't hold: sent as a plain floating-point number it would
    // come back as 9007199254740992. The blob passes its length because it starts with a zero
    // byte, where a C string would end.
    t.AppendRecord({Variant(1), Variant(QStringLiteral("Ação|\"x\"")), Variant(qint64(9007199254740993LL)), Variant(1.25),
                    Variant(true), Variant::FromDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999)),
                    Variant::FromDateTime(EncodeDate(1899, 12, 1)), Variant(QByteArray("\0\1\xff", 3))});
    t.AppendRecord({Variant(2), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                    Variant::Null(), Variant::Null()});
}

// Wraps a table's JSON in the layers of the transport text, so a test can hand the converter
// content that ConvertToString would not write. The JSON is zlib-compressed, put in base64 as the
// "data" member of an outer JSON object, and that object is put in base64 again. The format name
// goes in unescaped, so it must not contain quotes.
QString Envelope(const QByteArray& tableJson, const QString& format = QStringLiteral("ZEQDS/1"))
{
    // len goes into compress as the buffer's capacity, here the worst case, and comes out as the
    // number of bytes written.
    uLongf len = compressBound(static_cast<uLong>(tableJson.size()));
    QByteArray z(static_cast<qsizetype>(len), '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(tableJson.constData()),
             static_cast<uLong>(tableJson.size()));
    // Without this cut the unused zero bytes at the end of the buffer would be encoded along with
    // the stream.
    z.resize(static_cast<qsizetype>(len));
    const QByteArray env = "{\"datasets\":[{\"name\":\"\",\"format\":\"" + format.toLatin1() + "\",\"data\":\""
        + z.toBase64() + "\"}]}";
    // This text is one unbroken line, while ConvertToString wraps its own at 76 characters, so the
    // converter has to accept both.
    return QString::fromLatin1(env.toBase64());
}

} // namespace

TEST(FDTransport, RoundTripKeepsColumnsValuesAndNulls)
{
    TMemTable src;
    MakeSample(src);
    const QString text = TZEQFDTransport::ConvertToString(&src);

    // The line breaks separate lines and don't end the text, so the last line has none after it.
    for (const QString& line : text.split("\r\n"))
        EXPECT_LE(line.size(), 76);
    EXPECT_FALSE(text.endsWith("\r\n"));

    // This table has no columns and is not open: the conversion has to define the columns from the
    // text and open it.
    TMemTable dst;
    TZEQFDTransport::ConvertFromString(&dst, text);
    ASSERT_TRUE(dst.Active());
    EXPECT_TRUE(dst.FieldDefs() == src.FieldDefs());
    ASSERT_EQ(dst.RecordCount(), 2);
    dst.First();
    EXPECT_EQ(dst.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(dst.FieldByName("NOME")->AsString(), QStringLiteral("Ação|\"x\""));
    EXPECT_EQ(dst.FieldByName("BIG")->AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(dst.FieldByName("VALOR")->AsFloat(), 1.25);
    EXPECT_TRUE(dst.FieldByName("ATIVO")->AsBoolean());
    EXPECT_EQ(dst.FieldByName("QUANDO")->AsDateTime(), EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
    EXPECT_EQ(dst.FieldByName("DIA")->AsDateTime(), EncodeDate(1899, 12, 1));
    EXPECT_EQ(dst.FieldByName("DADOS")->AsBytes(), QByteArray("\0\1\xff", 3));
    dst.Next();
    // Starts at 1 because column 0 is ID, the one value the second record has.
    for (int c = 1; c < dst.FieldCount(); ++c)
        EXPECT_TRUE(dst.Fields(c)->IsNull()) << c;
}

// Columns are matched by name, not position: here NOME and ID stand in the opposite order to the
// source. Source columns the open table lacks, such as BIG, are left out.
TEST(FDTransport, ReplacesTheRowsOfAnOpenTable)
{
    TMemTable src;
    MakeSample(src);
    TMemTable dst;
    dst.FieldDefs().Add("NOME", ftString, 40);
    dst.FieldDefs().Add("ID", ftInteger);
    dst.FieldDefs().Add("OUTRO", ftString, 5);
    dst.CreateDataSet();
    for (int i = 0; i < 5; ++i)
        dst.AppendRecord({Variant("old"), Variant(100 + i), Variant("z")});

    TZEQFDTransport::ConvertFromString(&dst, TZEQFDTransport::ConvertToString(&src));
    ASSERT_EQ(dst.RecordCount(), 2);
    EXPECT_EQ(dst.FieldCount(), 3); // the open table keeps its own columns
    dst.First();
    EXPECT_EQ(dst.FieldByName("ID")->AsInteger(), 1);
    // OUTRO has no counterpart in the source, so it must be null and not keep the "z" of an old
    // row.
    EXPECT_TRUE(dst.FieldByName("OUTRO")->IsNull());
    EXPECT_EQ(dst.RecNo(), 1);
}

// With no rows to carry, the column definitions alone must be enough to open the destination.
TEST(FDTransport, EmptyTableTravels)
{
    TMemTable src;
    src.FieldDefs().Add("A", ftString, 1);
    src.CreateDataSet();
    TMemTable dst;
    TZEQFDTransport::ConvertFromString(&dst, TZEQFDTransport::ConvertToString(&src));
    EXPECT_TRUE(dst.Active());
    EXPECT_TRUE(dst.IsEmpty());
    EXPECT_TRUE(dst.Eof());
}

TEST(FDTransport, LoadsWhatAPeerWrites)
{
    // What a peer writes by hand, per DatasetTransport.md.
    const QString text = Envelope(R"({"fields":[{"name":"NomeInstancia","type":"String","size":100},)"
                                  R"({"name":"Disponibilidade","type":"Integer"}],"rows":[["A",50],["B",0]]})");
    TMemTable t;
    TZEQFDTransport::ConvertFromString(&t, text);
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("NomeInstancia")->AsString(), "A");
    EXPECT_EQ(t.FieldByName("Disponibilidade")->AsInteger(), 50);
}

// Each text breaks one layer, and the table must keep its old row after the exception. The
// converter therefore can't clear or alter the table until the whole text has been accepted.
TEST(FDTransport, MalformedTextRaisesAndLeavesTheTable)
{
    // Valid in itself, so that the case using it can fail only on the format name.
    const QString table = R"({"fields":[{"name":"A","type":"Integer"}],"rows":[[1]]})";
    // The cases run roughly from the outside in: the base64, the outer JSON, the dataset list, the
    // compressed data and the format name, then the table itself. There an unknown type, a row
    // longer than the field list, a string or a fraction for an Integer, 30 February, two names
    // differing only in case and a missing "rows" must all be refused.
    const QString cases[] = {
        QString(),
        QStringLiteral("not base64 at all!"),
        QStringLiteral("QUJD"),                                              // "ABC"
        QString::fromLatin1(QByteArray("[1,2]").toBase64()),                 // JSON, not an object
        QString::fromLatin1(QByteArray("{\"datasets\":[]}").toBase64()),
        QString::fromLatin1(QByteArray("{\"datasets\":[{\"format\":\"ZEQDS/1\",\"data\":\"AAAA\"}]}").toBase64()),
        Envelope(table.toUtf8(), QStringLiteral("other")),
        Envelope(R"({"fields":[{"name":"A","type":"Nope"}],"rows":[]})"),
        Envelope(R"({"fields":[{"name":"A","type":"Integer"}],"rows":[[1,2]]})"),
        Envelope(R"({"fields":[{"name":"A","type":"Integer"}],"rows":[["1"]]})"),
        Envelope(R"({"fields":[{"name":"A","type":"Integer"}],"rows":[[1.5]]})"),
        Envelope(R"({"fields":[{"name":"A","type":"Date"}],"rows":[["2024-02-30"]]})"),
        Envelope(R"({"fields":[{"name":"A","type":"Integer"},{"name":"a","type":"Integer"}],"rows":[]})"),
        Envelope(R"({"fields":[{"name":"A","type":"Integer"}]})"),
        Envelope("{broken json"),
    };
    // A new table for each case keeps damage done by one text from showing up in the next.
    for (const QString& c : cases) {
        TMemTable t;
        t.FieldDefs().Add("X", ftInteger);
        t.CreateDataSet();
        t.AppendRecord({Variant(7)});
        EXPECT_THROW(TZEQFDTransport::ConvertFromString(&t, c), Exception) << c.toStdString();
        ASSERT_EQ(t.RecordCount(), 1);
        EXPECT_EQ(t.FieldByName("X")->AsInteger(), 7);
    }
}

// A file becomes an array of three elements: its bytes as decimal numbers in one string, its size,
// and its name without the directory.
TEST(ZEQJSon, FileRoundTripOfThreeBytes)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("origem.bin");
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x01\x02\xff", 3));
    // Closing flushes the buffered bytes to disk; before that, reading the file by its path could
    // find it empty.
    f.close();

    const QJsonArray a = TZEQJSon::FileToJSonFile(src);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a.at(0).toString(), "1, 2, 255");
    EXPECT_EQ(a.at(1).toInt(), 3);
    EXPECT_EQ(a.at(2).toString(), "origem.bin");

    // An empty name means the one stored in the array is used. Neither level of "sub/dir" exists
    // yet, so the call has to create both.
    TZEQJSon::JSonFileToFile(a, dir.filePath("sub/dir"), QString());
    QFile back(dir.filePath("sub/dir/origem.bin"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("\x01\x02\xff", 3));

    TZEQJSon::JSonFileToFile(a, dir.path(), "outro.bin");
    EXPECT_TRUE(QFile::exists(dir.filePath("outro.bin")));
}

TEST(ZEQJSon, EmptyFileAndBadArrays)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("vazio");
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QJsonArray empty = TZEQJSon::FileToJSonFile(src);
    EXPECT_EQ(empty.at(0).toString(), "");
    EXPECT_EQ(empty.at(1).toInt(), 0);
    TZEQJSon::JSonFileToFile(empty, dir.filePath("out"), QString());
    EXPECT_EQ(QFileInfo(dir.filePath("out/vazio")).size(), 0);

    EXPECT_THROW(TZEQJSon::FileToJSonFile(dir.filePath("missing")), Exception);
    // The size must not be negative, each number must fit a byte (0 to 255), and the name must be
    // present and usable as a file name.
    const QJsonArray bad[] = {
        QJsonArray{"1, 2", 3, "x"},          // fewer bytes than the size
        QJsonArray{"1, 256, 3", 3, "x"},
        QJsonArray{"1, a, 3", 3, "x"},
        QJsonArray{"1", -1, "x"},
        QJsonArray{"1", 1},
        QJsonArray{"1", 1, "../../escape"},  // only the bare name is kept: this one is fine
        QJsonArray{"1", 1, ".."},
    };
    for (const auto& a : bad) {
        if (a.size() == 3 && a.at(2).toString() == "../../escape") {
            TZEQJSon::JSonFileToFile(a, dir.filePath("safe"), QString());
            EXPECT_TRUE(QFile::exists(dir.filePath("safe/escape")));
            // From "safe", two levels up is the parent of the temporary directory, so that is
            // where the file would land if the path were kept.
            EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath("../escape")));
            continue;
        }
        EXPECT_THROW(TZEQJSon::JSonFileToFile(a, dir.filePath("bad"), QString()), Exception)
            << QJsonDocument(a).toJson().toStdString();
    }
    // Extra numbers beyond the size are ignored.
    TZEQJSon::JSonFileToFile(QJsonArray{"7, 8, 9", 2, "two"}, dir.path(), QString());
    QFile two(dir.filePath("two"));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    // Size 2 takes 7 and 8 and leaves the 9.
    EXPECT_EQ(two.readAll(), QByteArray("\x07\x08"));
}

// Two failures are told apart: text that can't be parsed gives an empty optional, while valid JSON
// with the wrong kind of root raises an exception.
TEST(ZEQJSon, TextObjectsArraysAndStreams)
{
    EXPECT_FALSE(TZEQJSon::StringToJSonObject("{nope").has_value());
    EXPECT_THROW(TZEQJSon::StringToJSonObject("[1]"), Exception);
    const auto o = TZEQJSon::StringToJSonObject(R"({ "a" : 1, "b" : "é" })");
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(TZEQJSon::JSonObjectToString(*o), QStringLiteral(R"({"a":1,"b":"é"})"));

    EXPECT_THROW(TZEQJSon::StringToJSonArray("{}"), Exception);
    const auto a = TZEQJSon::StringToJSonArray(R"([1, "ç"])");
    ASSERT_TRUE(a.has_value());
    // Unlike the object form above, which keeps "é", the array form turns "ç" into a question
    // mark.
    EXPECT_EQ(TZEQJSon::JSonArrayToString(*a), QStringLiteral(R"([1,"?"])"));

    EXPECT_TRUE(TZEQJSon::StreamToString(nullptr).isEmpty());
    auto stream = TZEQJSon::StringToStream(QStringLiteral("Ação €"));
    // Leaves the position at the end, so StreamToString passes only if it reads from the start
    // whatever the position.
    stream->seek(stream->size());
    EXPECT_EQ(stream->size(), 6); // one byte a character in the code page
    EXPECT_EQ(TZEQJSon::StreamToString(stream.get()), QStringLiteral("Ação €"));
}
