// The example program stopped by a signal while its script waits on a message box: the box
// is answered as Escape would, the script goes no further, and the program exits with 0.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The Gravar handler asks first; whatever comes after the question must not run once the
// program is asked to end: the branch its answer chose, the other messages, the save.
const char* const kScriptTresMensagens = R"(
procedure GravarClick(Sender: TObject);
begin
  if not MsgConfirmacao('Gravar sem conferir?') then
    ShowMessage('depois da pergunta');
  ShowMessage('segunda');
  TBClientes.Edit;
  TBClientes.FieldByName('NOME').AsString := 'GRAVADO DEPOIS DO SINAL';
  TBClientes.Post;
  TBClientes.ApplyUpdates(0);
  ShowMessage('gravado');
end;
procedure Demonstra;
begin
end;
begin
  BtnGravar.OnClick := 'GravarClick';
end.
)";

struct TCaso
{
    const char* nome;
    int sinal;
    const char* script;  // null: the example's own
    const char* aberta;  // the message box the signal finds open
    QStringList nuncaAbertas; // boxes of the statements after it
};

void PrintTo(const TCaso& c, std::ostream* os) { *os << c.nome; }

class ProgramaExemploSinalSobMensagem : public ::testing::TestWithParam<TCaso>
{
};

TEST_P(ProgramaExemploSinalSobMensagem, TheBoxIsAnsweredTheScriptStopsAndTheProgramExitsWithZero)
{
    const TCaso& c = GetParam();
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    QStringList args{pasta.filePath(QStringLiteral("tela.png")), QStringLiteral("--aberta"), QStringLiteral("--grava")};
    if (c.script) {
        QFile f(pasta.filePath(QStringLiteral("tela.pas")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.script);
        f.close();
        args << QStringLiteral("--script") << f.fileName();
    }
    QProcess p;
    p.setWorkingDirectory(pasta.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), pasta.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZEQ_BINARY_DIR "/examples/screen/zeq_tela_exemplo"), args);
    ASSERT_TRUE(p.waitForStarted());
    QString saida;
    auto le = [&] {
        saida += QString::fromUtf8(p.readAll());
        return saida;
    };
    const QString aberta = QStringLiteral("Mensagem aberta: ") + QString::fromUtf8(c.aberta);
    const bool abriu =
        QTest::qWaitFor([&] { return le().contains(aberta) || p.state() == QProcess::NotRunning; }, 180000);
    ASSERT_TRUE(abriu && p.state() == QProcess::Running) << le().toStdString();

    QString banco;
    for (const QString& linha : saida.split(u'\n'))
        if (linha.startsWith(QStringLiteral("Banco de exemplo: ")))
            banco = linha.mid(18).trimmed();
    ASSERT_FALSE(banco.isEmpty()) << saida.toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), c.sinal), 0);
    const bool terminou = p.waitForFinished(120000);
    le();
    if (!terminou) {
        p.kill();
        p.waitForFinished();
        FAIL() << "still running after the signal\n" << saida.toStdString();
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << saida.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString();
    EXPECT_EQ(saida.count(QStringLiteral("Mensagem aberta: ")), 1) << saida.toStdString();
    for (const QString& nunca : c.nuncaAbertas)
        EXPECT_FALSE(saida.contains(QStringLiteral("Mensagem aberta: ") + nunca)) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("Banco de exemplo fechado"))) << saida.toStdString();
    EXPECT_FALSE(QFileInfo::exists(banco));
}

INSTANTIATE_TEST_SUITE_P(
    Sinais, ProgramaExemploSinalSobMensagem,
    ::testing::Values(
        // the example's own handler: saved, and its "Cliente … gravado" box open
        TCaso{"SIGTERM_ExampleSaved", SIGTERM, nullptr, "Cliente ", {}},
        TCaso{"SIGTERM_Question", SIGTERM, kScriptTresMensagens, "Gravar sem conferir?",
              {"depois da pergunta", "segunda", "gravado"}},
        TCaso{"SIGINT_Question", SIGINT, kScriptTresMensagens, "Gravar sem conferir?",
              {"depois da pergunta", "segunda", "gravado"}}),
    [](const ::testing::TestParamInfo<TCaso>& i) { return std::string(i.param.nome); });

} // namespace
