// A script keeps an attachment on a real FTP server (tests/peers/ftp_server.py) through
// the ZEQ_Ftp library, whose surface is checked against its table.
#include "Framework/data/ZEQFtp.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "platform/script/Handle.h"
#include "platform/ui/DialogService.h"
#include "tests/platform/script/ScriptRunner.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/ScopedTmpDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;
using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// One test compares the members of the script class with a table, the other sends a file through
// upload, copy, download and deletion against a local server process. In the second, the C++
// TZEQ_Ftp object holds the connection settings and the script reaches it by name; the results are
// then checked in the server's folder and in the downloaded file. U turns UTF-8 literals into
// QString for both.
QString U(const char* s) { return QString::fromUtf8(s); }

TEST(ZEQFtpLibrary, TheClassHasTheTablesMembers)
{
    zeq::scripting::RegisterScriptLibraries();
    TScriptEngine engine;
    // The libraries have to be registered before this, or the engine would have no ZEQ_Ftp to add.
    ASSERT_TRUE(engine.AddLibrary(u"ZEQ_Ftp"));
    const TClassDesc* c = engine.FindClass(U("TZEQ_Ftp"));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Parent(), nullptr);
    EXPECT_EQ(c->Parent()->Name(), U("TComponent"));
    // A class with a factory can be built by scripts with Create, as the other test does.
    EXPECT_TRUE(c->Factory());
    struct M
    {
        const char* nome;
        int argc;
        TResultKind resultado;
    };
    // Each row gives name, argument count and result. None marks the one method that returns
    // nothing.
    const M tabela[] = {{"CarregaConfiguracoes", 0, TResultKind::None}, {"AlterarDiretorio", 1, TResultKind::Any},
                        {"CriaDiretorio", 1, TResultKind::Any},        {"SubirArquivo", 4, TResultKind::Any},
                        {"ApagarArquivo", 3, TResultKind::Any},        {"BaixarArquivo", 5, TResultKind::Any},
                        {"CopiarAquivo", 5, TResultKind::Any}};
    // With the equal count, the loop below shows that the class has these methods and no others.
    EXPECT_EQ(c->Methods().size(), std::size(tabela));
    for (const M& m : tabela) {
        // The lookup is given the name in lower case, since script identifiers ignore case.
        const TMethodDesc* d = c->FindMethod(U(m.nome).toLower());
        ASSERT_NE(d, nullptr) << m.nome;
        EXPECT_EQ(d->argc, m.argc) << m.nome;
        EXPECT_EQ(d->resultKind, m.resultado) << m.nome;
        EXPECT_FALSE(d->isClassMethod) << m.nome;
        EXPECT_EQ(d->defaultCount, 0) << m.nome;
        EXPECT_TRUE(d->argDef.isEmpty()) << m.nome;
    }
}

TEST(ZEQFtpLibrary, AScriptUploadsCopiesDownloadsAndDeletesAnAttachment)
{
    zeq::scripting::RegisterScriptLibraries();
    auto rec = std::make_shared<TRecordingDialogService>();
    // Set for the whole program and not for a scope, so it is taken out again by hand at the end.
    SetDialogService(rec);
    QTemporaryDir base;
    QTemporaryDir temp; // the store's archives go there under fixed names
    const TScopedTmpDir tmpdir(temp.path());
    QDir(base.path()).mkdir(U("store"));
    QDir(base.path()).mkdir(U("saida"));
    TPythonPeer servidor(PeerScript(U("ftp_server.py")), {U("--root"), base.path() + U("/store"), U("--user"), U("u"),
                                                          U("--password"), U("p")});
    ASSERT_TRUE(servidor.WaitForLine(U("PORT "))) << servidor.Errors().toStdString();
    // The server tells its port in a line such as "PORT 2121"; dropping the first five characters
    // leaves the number.
    const int porta = servidor.Lines().filter(QRegularExpression(U("^PORT "))).value(0).mid(5).toInt();
    ASSERT_TRUE(servidor.WaitReady());
    {
        QFile f(base.path() + U("/nota.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the data holds a zero byte, where a plain C string would
        // end: 8 letters, CR, LF, 0x00 and 0xFF make 12. The enclosing block closes the file
        // before the script reads it.
        f.write("conteudo\r\n\x00\xff", 12);
    }
    // Declared before the engine, so it outlives the engine that holds a handle to it.
    TZEQ_Ftp ftp;
    ftp.SetHost(U("127.0.0.1"));
    ftp.SetPort(porta);
    ftp.SetUsername(U("u"));
    ftp.SetPassword(U("p"));
    TScriptEngine engine;
    engine.AddLibrary(u"ZEQ_Ftp");
    engine.AddObject(U("Ftp"), makeHandle(&ftp));
    engine.AddObject(U("Base"), TScriptValue(base.path() + u'/'));
    // The second CriaDiretorio gives False because the folder exists by then. The file goes up
    // under '4;2', is copied to '5' and comes down from there before '4;2' is deleted. Nothing is
    // stored under '9', so that download raises; Copy keeps the first 31 characters, the constant
    // start of the message. Outro was given no host and gets False.
    EXPECT_EQ(runScript(engine, U("var Outro: TZEQ_Ftp;\n"
                                  "begin\n"
                                  "  WriteLn(Ftp.CriaDiretorio('TNOTA'), ' ', Ftp.CriaDiretorio('TNOTA'));\n"
                                  "  WriteLn(Ftp.SubirArquivo(Base + 'nota.txt', 'TNOTA', '4;2', True));\n"
                                  "  WriteLn(Ftp.CopiarAquivo('nota.txt', 'TNOTA', '4;2', 'TNOTA', '5'));\n"
                                  "  WriteLn(Ftp.BaixarArquivo(Base + 'saida', 'TNOTA', '5', 'nota.txt', True));\n"
                                  "  WriteLn(Ftp.AlterarDiretorio('TNOTA'), ' ', Ftp.ApagarArquivo('TNOTA', '4;2', 'nota.txt'));\n"
                                  "  try\n"
                                  "    Ftp.BaixarArquivo(Base, 'TNOTA', '9', 'nota.txt', False);\n"
                                  "  except\n"
                                  "    on E: Exception do WriteLn(Copy(E.Message, 1, 31));\n"
                                  "  end;\n"
                                  "  Outro := TZEQ_Ftp.Create(nil);\n"
                                  "  WriteLn(Outro.ClassName, ' ', Outro.CriaDiretorio('X'));\n"
                                  "  Outro.Free;\n"
                                  "end.")),
              "True False\nTrue\nTrue\nTrue\nTrue True\nErro ao baixar arquivo do FTP: \nTZEQ_Ftp False");
    // Only the copy is left. Its name is made of the key '5', the file name and .zip.
    EXPECT_EQ(QDir(base.path() + U("/store/TNOTA")).entryList(QDir::Files), QStringList{U("5-nota.txt.zip")});
    QFile baixado(base.path() + U("/saida/nota.txt"));
    ASSERT_TRUE(baixado.open(QIODevice::ReadOnly));
    // The bytes come back unchanged, the line break and the zero byte included, so nothing on the
    // way treated them as text.
    EXPECT_EQ(baixado.readAll(), QByteArray("conteudo\r\n\x00\xff", 12));
    // rfind with position 0 looks only at the start, so a result of 0 means that the output begins
    // with "error: ".
    EXPECT_EQ(runScript(engine, U("begin Ftp.SubirArquivo(Null, 'TNOTA', '1', True); end.")).rfind("error: ", 0), 0u)
        << "a null text is refused";
    FechaMensagem();
    SetDialogService(nullptr);
}

} // namespace
