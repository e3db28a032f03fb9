// System and file routines: codes, identity, folders, processes, archives and images.
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Random.h"
#include "platform/ui/DialogService.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A failed open ends only this helper, not the calling test. The data reaches the disk when f is
// destroyed on return, so callers can use the file at once.
void Grava(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened reads as empty, just like an empty file, so it is compared with
// non-empty contents in these tests.
QByteArray Le(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An archive with exactly these entry names and contents, written with libzip.
void ZipCom(const QString& zipPath, const std::vector<std::pair<const char*, QByteArray>>& entradas)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [nome, dados] : entradas) {
        // libzip reads the buffer only in zip_close and then frees it itself, as the last argument
        // of zip_source_buffer asks. It therefore needs a malloc block of its own rather than the
        // QByteArray's memory. The extra byte keeps the allocation from being of size zero for
        // empty contents.
        char* copia = static_cast<char*>(malloc(size_t(dados.size()) + 1));
        memcpy(copia, dados.constData(), size_t(dados.size()));
        zip_source_t* src = zip_source_buffer(z, copia, zip_uint64_t(dados.size()), 1);
        // The entry name is stored as given, which is how names such as "../evil" get into the
        // test archives.
        ASSERT_GE(zip_file_add(z, nome, src, ZIP_FL_ENC_UTF_8), 0) << nome;
    }
    // The archive is written to disk only here.
    ASSERT_EQ(zip_close(z), 0);
}

// Each test has its own temporary folder and its own recorder. The clock, the random source and
// the dialog service are shared by the process, so TearDown takes them out again.
class Sistema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        SetDialogService(rec_);
    }
    void TearDown() override
    {
        SetDialogService(nullptr);
        // Some tests install clocks and random sources that refer to their own local variables;
        // these must be gone before another test asks for a code.
        SetClock(nullptr);
        SetRandomSource(nullptr);
    }
    QString P(const char* name) const { return dir_.filePath(U(name)); }

    QTemporaryDir dir_;
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
};

// Runs first in this file: later codes may not fall below earlier ones.
TEST_F(Sistema, CodigoGUIDFromAFixedClock)
{
    // A fixed instant and a random source that yields only zeros make the code exact. Its first
    // eight symbols come from the time, SHV309FE, and the seven random ones are all 0.
    SetClock([] { return 80000.0; });
    SetRandomSource([](uint32_t) { return 0u; });
    EXPECT_EQ(CodigoGUID(), U("SHV309FE0000000")); // the leading symbol of the time value is left out
    uint32_t next = 0;
    // A counter in place of chance: successive draws differ, and the remainder keeps each one
    // below the requested range.
    SetRandomSource([&next](uint32_t range) { return next++ % range; });
    const QString a = CodigoGUID();
    const QString b = CodigoGUID();
    ASSERT_EQ(a.size(), 15);
    EXPECT_NE(a, b); // same instant, still different
    // The alphabet has no W and no Y. It rises in character order, which is what lets codes be
    // compared as plain text.
    for (QChar c : a + b)
        EXPECT_TRUE(QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVXZ").contains(c)) << c.toLatin1();
}

TEST_F(Sistema, CodigoGUIDNeverStepsBackWithTheClock)
{
    // One day after the instant of the previous test, so that codes already given out do not hold
    // this one up.
    double agora = 80001.0;
    SetClock([&agora] { return agora; });
    const QString antes = CodigoGUID();
    agora -= 1.0 / 24; // the clock goes back an hour
    const QString depois = CodigoGUID();
    // The first eight symbols carry the time. They still rise although the clock now shows an
    // earlier hour, so later codes keep sorting after earlier ones.
    EXPECT_GT(depois.left(8), antes.left(8));
    // Two hours forward from the set-back time is one hour past the start, so the clock is again
    // ahead of the codes given out.
    agora += 2.0 / 24;
    EXPECT_GT(CodigoGUID().left(8), depois.left(8));
}

// The successor stays in the alphabet: after N comes O, after V comes X (no W, no Y).
TEST(CodigoGUIDSucessor, RaisesTheLastSymbolAndCarries)
{
    // A Z turns into 0 and carries to the left, as in A0Z to A10 and AZZ to B00. When there is
    // nothing left to raise, as in ZZ, a 1 is added at the end instead: ZZ1 still sorts after ZZ,
    // while 000 would not. The empty code follows the same rule and gives 1.
    const struct
    {
        const char* codigo;
        const char* sucessor;
    } casos[] = {{"A0N", "A0O"}, {"A0V", "A0X"}, {"A0X", "A0Z"}, {"A09", "A0A"}, {"A0Z", "A10"}, {"AZZ", "B00"},
                 {"ZZ", "ZZ1"}, {"", "1"}};
    for (const auto& c : casos)
        EXPECT_EQ(SucessorCodigoGUID(QString::fromLatin1(c.codigo)), QString::fromLatin1(c.sucessor)) << c.codigo;
}

TEST_F(Sistema, CodigoUnicoFromTheClock)
{
    // Worked out: 15 + 7 = 22 is L; 2024 + 13 + 7500 = 9537, and 9537 mod 36 = 33 is X; 45 mod 36
    // = 9 is the digit 9. The alphabet puts the underscore at 10, so A is 11.
    SetClock([] { return EncodeDateTime(2024, 7, 15, 13, 45, 30, 250); });
    // (15 + 7) mod 36, (2024 + 13 + 30 × 250) mod 36, 45 mod 36 over "0-9 _ A-V X Z W"
    EXPECT_EQ(CodigoUnico(), U("LX9"));
}

TEST_F(Sistema, MacAddressIsAskedOnceFound)
{
    int perguntas = 0;
    QString resposta;
    SetMacAddressLookup([&] {
        ++perguntas;
        return resposta;
    });
    // The cache is a global that may hold a real address from earlier; it is emptied here, and
    // again at the end so that the made-up one does not stay behind.
    XCacheMacAddress.clear();
    EXPECT_EQ(MacAddress(), QString());
    EXPECT_EQ(MacAddress(), QString());
    EXPECT_EQ(perguntas, 2); // an empty answer is asked again
    resposta = U("00-1A-2B-3C-4D-5E");
    EXPECT_EQ(MacAddress(), resposta);
    EXPECT_EQ(MacAddress(), resposta);
    // Two questions for the empty answers and one for the address; the fourth call was served from
    // the cache.
    EXPECT_EQ(perguntas, 3);
    EXPECT_EQ(XCacheMacAddress, resposta);
    // The lookup refers to the local counter and answer, so it must not stay installed after the
    // test.
    SetMacAddressLookup(nullptr);
    XCacheMacAddress.clear();
}

TEST_F(Sistema, FoldersAndFiles)
{
    EXPECT_EQ(GetTempDir(), PrivateTempFolder());
    EXPECT_TRUE(GetTempDir().endsWith(u'/'));
    EXPECT_EQ(GetWindowsTemp(), GetTempDir());
    EXPECT_FALSE(GetWindowsDir().isEmpty());
    EXPECT_EQ(PegaSysDir(), QString());
    EXPECT_EQ(GetSystem32Dir(), QString());
    // PegaSysDir and GetSystem32Dir each return an empty string and show one message, which makes
    // two.
    ASSERT_EQ(rec_->Messages().size(), 2u);
    EXPECT_EQ(rec_->Messages()[0].text, U("implementar pegaSysDir"));

    // Zero stands for a missing file and, below, for a folder; a caller cannot tell these from an
    // empty file by the size alone.
    EXPECT_EQ(TamanhoArquivo(P("missing")), 0);
    Grava(P("five.txt"), "12345");
    EXPECT_EQ(TamanhoArquivo(P("five.txt")), 5);
    EXPECT_EQ(TamanhoArquivo(dir_.path()), 0);

    EXPECT_EQ(DirectoryTime(P("*.none")), QString());
    // The pattern finds five.txt, written above. Its time is not fixed, so only the shape is
    // checked: eight characters with a colon at the third place.
    const QString hora = DirectoryTime(P("f*.txt"));
    EXPECT_EQ(hora.size(), 8);
    EXPECT_EQ(hora.at(2), u':');

    // The result is 0 on success and an errno value on failure, such as ENOENT for the missing
    // file below. Bit 1 marks the file read-only, seen here as the loss of the owner's write
    // permission; a value without that bit gives the permission back.
    EXPECT_EQ(Attrib(P("five.txt"), 1), 0);
    EXPECT_FALSE(QFileInfo(P("five.txt")).permission(QFileDevice::WriteOwner));
    EXPECT_EQ(Attrib(P("five.txt"), 32), 0); // archive bit: back to writable
    EXPECT_TRUE(QFileInfo(P("five.txt")).permission(QFileDevice::WriteOwner));
    EXPECT_EQ(Attrib(P("missing"), 0), ENOENT);
}

TEST_F(Sistema, ProgramsRunWithoutAShell)
{
    // The quotes keep "exit 3" together as one argument for sh, and its exit code comes back as
    // the result. A program that cannot be started and an empty command both give -1.
    EXPECT_EQ(Executa(U("/bin/sh -c \"exit 3\""), 1), 3);
    EXPECT_EQ(Executa(U("/nonexistent/programa"), 1), -1);
    EXPECT_EQ(Executa(QString(), 1), -1);
    // A file name with shell characters is one argument, never a command.
    const QString alvo = P("a b;touch x");
    // Passed through a shell, the unquoted form of this name would end at the semicolon and start
    // a second command. Here the whole name must turn up as one file.
    EXPECT_EQ(Executa(U("/usr/bin/touch \"") + alvo + u'"', 1), 0);
    EXPECT_TRUE(QFile::exists(alvo));
    EXPECT_FALSE(QFile::exists(P("x")));

    const QString script = P("pasta.sh");
    // The script writes to a relative name. Finding saida.txt beside it shows that the program
    // runs in its own folder, and the second line shows that the quoted parameter arrived as one
    // argument.
    Grava(script, "#!/bin/sh\npwd > saida.txt\necho \"$1\" >> saida.txt\n");
    // A newly written file has no execute permission, and without it the script could not be
    // started directly.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ExecAndWait(script, U(" \"um argumento\""));
    // The file is read straight after the call, so this also relies on ExecAndWait returning only
    // when the script has ended. The canonical path is used because the temporary folder may be
    // reached through a link.
    EXPECT_EQ(Le(P("saida.txt")), (QFileInfo(dir_.path()).canonicalFilePath() + U("\num argumento\n")).toUtf8());
    ExecAndWait(P("missing.sh"), QString()); // reports nothing
}

TEST_F(Sistema, ProcessoEmExecucao)
{
    // The test looks for its own process, the one program sure to be running. Letter case, an
    // added .exe and a full path must not prevent the match.
    const QString eu = QCoreApplication::applicationFilePath();
    EXPECT_TRUE(ProcessoEmExecucao(QFileInfo(eu).fileName()));
    EXPECT_TRUE(ProcessoEmExecucao(QFileInfo(eu).fileName().toUpper() + U(".exe")));
    EXPECT_TRUE(ProcessoEmExecucao(eu));
    EXPECT_FALSE(ProcessoEmExecucao(U("processo-que-nao-existe-zeq")));
    LiberarMemoriaAplicacao();
}

TEST_F(Sistema, ZipRoundTripWithRename)
{
    // A run of 5000 equal bytes compresses well, so the later check that the packed size is
    // smaller cannot fail by chance.
    Grava(P("nota.pdf"), QByteArray(5000, 'n'));
    Grava(P("outro.txt"), "outro");
    const QString zip = P("K1_2-nota.pdf.zip");
    // A missing source is skipped without failing the call, so true does not mean that each listed
    // file is in the archive.
    ASSERT_TRUE(CompactarArquivos({P("nota.pdf"), P("missing.txt"), P("outro.txt")}, zip));

    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_get_num_entries(z, 0), 2); // the missing file is left out
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_STREQ(st.name, "nota.pdf"); // its own name, no folder
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(st.comp_size, st.size);
    // The archive was only inspected; discarding closes it without writing anything.
    zip_discard(z);

    const QString destino = P("destino");
    ASSERT_TRUE(CompactarArquivo(P("outro.txt"), zip)); // replaces the archive
    // The third argument asks for a rename and the fourth gives the name. When that is empty the
    // name comes from the archive: K1_2-nota.pdf.zip without its key and its .zip leaves nota.pdf.
    ASSERT_TRUE(DescompactarArquivo(zip, destino, true, QString()));
    // "outro.txt" takes the name the archive carries after its key.
    EXPECT_EQ(Le(destino + U("/nota.pdf")), QByteArray("outro"));
    EXPECT_FALSE(QFile::exists(destino + U("/outro.txt")));

    // A name that is given wins over the one in the archive's name. Below, with renaming off, the
    // entry keeps its own name.
    ASSERT_TRUE(DescompactarArquivo(zip, destino, true, U("novo.txt")));
    EXPECT_EQ(Le(destino + U("/novo.txt")), QByteArray("outro"));
    ASSERT_TRUE(DescompactarArquivo(zip, destino, false, QString()));
    EXPECT_EQ(Le(destino + U("/outro.txt")), QByteArray("outro"));
    EXPECT_TRUE(rec_->Events().empty());

    // Having nothing to pack still counts as success, and so does unpacking vazio.zip. A target
    // folder that does not exist is a failure, since the archive cannot be written there.
    ASSERT_TRUE(CompactarArquivos({P("missing.txt")}, P("vazio.zip")));
    EXPECT_TRUE(DescompactarArquivo(P("vazio.zip"), destino, false, QString()));
    EXPECT_FALSE(CompactarArquivos({P("outro.txt")}, P("sem/pasta/x.zip")));
}

TEST_F(Sistema, ZipEntriesOutsideTheTargetAreRefused)
{
    QDir().mkpath(P("fora"));
    QDir().mkpath(P("alvo"));
    // The link lies inside the target but leads out of it, so "link/evil3" has no ".." and would
    // still be written to the other folder. Checking the text of the name is not enough to catch
    // it.
    ASSERT_TRUE(QFile::link(P("fora"), P("alvo/link")));
    const QString zip = P("mau.zip");
    // Four names lead outside in different ways: a leading "..", an absolute path, a ".." that
    // climbs past its own subfolder, and a link on disk. The two ordinary names come last, so they
    // show that a refusal does not stop the loop.
    ZipCom(zip, {{"../evil", "1"},
                 {"/tmp/zeq-abs-evil", "2"},
                 {"sub/../../evil2", "3"},
                 {"link/evil3", "4"},
                 {"ok.txt", "bom"},
                 {"sub/dentro.txt", "sub"}});
    // One refused entry is enough for false, even though other entries have been written.
    EXPECT_FALSE(DescompactarArquivo(zip, P("alvo"), false, QString()));
    EXPECT_FALSE(QFile::exists(P("evil")));
    EXPECT_FALSE(QFile::exists(U("/tmp/zeq-abs-evil")));
    EXPECT_FALSE(QFile::exists(P("evil2")));
    EXPECT_FALSE(QFile::exists(P("fora/evil3")));
    EXPECT_EQ(Le(P("alvo/ok.txt")), QByteArray("bom")); // the good entries still come out
    EXPECT_EQ(Le(P("alvo/sub/dentro.txt")), QByteArray("sub"));
    const auto msgs = rec_->Events();
    // One message for each of the four refused entries and none for the two good ones.
    ASSERT_EQ(msgs.size(), 4u);
    for (const TDialogEvent& e : msgs) {
        EXPECT_EQ(e.kind, TDialogEvent::SystemMessage);
        EXPECT_TRUE(e.text.startsWith(U("EZipException error raised, with message : "))) << e.text.toStdString();
    }
}

TEST_F(Sistema, ZipRenameTargetMustBeAPlainName)
{
    Grava(P("a.txt"), "a");
    const QString zip = P("chave-a.txt.zip");
    ASSERT_TRUE(CompactarArquivo(P("a.txt"), zip));
    // The given name holds a folder part and would end up beside the target folder. It is refused
    // with one message; the missing archive below adds the second.
    EXPECT_FALSE(DescompactarArquivo(zip, P("d"), true, U("../fora.txt")));
    EXPECT_FALSE(QFile::exists(P("fora.txt")));
    EXPECT_FALSE(DescompactarArquivo(P("missing.zip"), P("d"), false, QString()));
    EXPECT_EQ(rec_->Events().size(), 2u);
}

TEST_F(Sistema, ZipRenameKeepsAFileAlreadyUnderTheTargetName)
{
    const QString zip = P("K9-nota.pdf.zip");
    // Neither entry is called nota.pdf, so only the rename can collide with the file already
    // there.
    ZipCom(zip, {{"outro.txt", "novo"}, {"b.txt", "b"}});
    const QString destino = P("destino");
    QDir().mkpath(destino);
    Grava(destino + U("/nota.pdf"), "do usuario");
    QFile::link(destino + U("/nenhum"), destino + U("/pendente.txt")); // a link to nothing is a name in use too

    const struct
    {
        const char* caso;
        QString novoNome;
        const char* existente;
    } casos[] = {{"name from the archive", QString(), "/nota.pdf"}, {"name given", U("pendente.txt"), "/pendente.txt"}};
    for (const auto& c : casos) {
        // The recording is emptied so that the count of two holds for each case separately.
        rec_->Clear();
        EXPECT_FALSE(DescompactarArquivo(zip, destino, true, c.novoNome)) << c.caso;
        const auto msgs = rec_->Events();
        ASSERT_EQ(msgs.size(), 2u) << c.caso; // one for each entry that met the file
        for (const TDialogEvent& e : msgs)
            EXPECT_TRUE(e.text.startsWith(U("EZipException error raised, with message : "))) << e.text.toStdString();
        // Entries are unpacked under their own names first, and only the rename fails. The second
        // case finds these files left by the first and still reports just two messages, so an
        // existing file under an entry's own name is no failure.
        EXPECT_EQ(Le(destino + U("/outro.txt")), QByteArray("novo")) << c.caso; // left under its own name
        EXPECT_EQ(Le(destino + U("/b.txt")), QByteArray("b")) << c.caso;
    }
    EXPECT_EQ(Le(destino + U("/nota.pdf")), QByteArray("do usuario"));
    EXPECT_TRUE(QFileInfo(destino + U("/pendente.txt")).isSymLink());
    // Writing through the dangling link would have created its target, so the absence of that file
    // shows the link was not followed.
    EXPECT_FALSE(QFileInfo::exists(destino + U("/nenhum")));
}

QImage Imagem(int w, int h, QColor cor)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(cor);
    return img;
}

// JPEG changes colours slightly, so each channel may be off by up to 39. That is still far from
// taking red or blue for black.
bool Perto(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

TEST_F(Sistema, ResizeImageFromFile)
{
    ASSERT_TRUE(Imagem(400, 200, Qt::red).save(P("foto.jpg"), "JPEG", 100));
    // Keeping proportions, 400 × 200 shrinks by four to 100 × 50 and sits at the top of the box.
    // Row 25 is picture and row 75 is the black remainder.
    const QImage keep = QImage::fromData(ResizeImageFromFile(P("foto.jpg"), 100, 100, true), "JPEG");
    ASSERT_EQ(keep.size(), QSize(100, 100));
    EXPECT_TRUE(Perto(keep.pixelColor(50, 25), Qt::red));
    EXPECT_TRUE(Perto(keep.pixelColor(50, 75), Qt::black));

    // Without proportions the picture fills the box, so the same row 75 is now red.
    const QImage stretch = QImage::fromData(ResizeImageFromFile(P("foto.jpg"), 100, 100, false), "JPEG");
    EXPECT_TRUE(Perto(stretch.pixelColor(50, 75), Qt::red));

    // A landscape picture into a flat box keeps inside it (fitted, not cropped).
    ASSERT_TRUE(Imagem(400, 200, Qt::blue).save(P("faixa.bmp"), "BMP"));
    // Here the height decides: 200 to 10 is a factor of 20, so the width becomes 20. Column 10
    // lies in the picture and column 90 in the black rest.
    const QImage flat = QImage::fromData(ResizeImageFromFile(P("faixa.bmp"), 100, 10, true), "JPEG");
    ASSERT_EQ(flat.size(), QSize(100, 10));
    EXPECT_TRUE(Perto(flat.pixelColor(10, 5), Qt::blue));
    EXPECT_TRUE(Perto(flat.pixelColor(90, 5), Qt::black));

    // A missing file and an unreadable one both give empty data and one message each; only the
    // message tells them apart.
    EXPECT_TRUE(ResizeImageFromFile(P("nada.jpg"), 10, 10, true).isEmpty());
    Grava(P("quebrada.jpg"), "not a picture");
    EXPECT_TRUE(ResizeImageFromFile(P("quebrada.jpg"), 10, 10, true).isEmpty());
    const auto msgs = rec_->Messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].text, U("Erro ao redimensionar imagem!\r\rArquivo \"") + P("nada.jpg") + U("\" não encontrado!"));
    EXPECT_EQ(msgs[1].text, U("Erro ao redimensionar imagem. Possível corrompimento do arquivo."));
}

} // namespace
