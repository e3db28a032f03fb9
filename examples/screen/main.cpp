// Opens the example screen on a fresh embedded Firebird database made from the test
// fixture, in a temporary folder removed at the end. Without a display the screen runs
// offscreen: its script saves a customer once and the screen is written to a PNG (the path
// given as the first argument, else tela-exemplo.png in the current folder); with --aberta
// the screen then stays open until the program is stopped (SIGTERM, Ctrl-C), its messages
// from then on real (offscreen) boxes, each printed as it opens, which nobody answers.
// --grava (with --aberta) presses "Gravar" once the screen is open; --script ARQUIVO gives
// the screen the script in ARQUIVO in place of the example's.
#include "examples/screen/TelaExemplo.h"

#include "Framework/data/QORConnection.h"
#include "Framework/forms/Aplicacao.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/sql/QtSqlConnection.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/QtDialogService.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

bool SemTela()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == u"offscreen")
        return true;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void Escreve(const QString& linha)
{
    std::fprintf(stdout, "%s\n", linha.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Real message boxes, each printed as it opens.
class TMensagensImpressas : public TQtDialogService
{
public:
    TMessageResult ShowMessage(const TMessageRequest& request) override
    {
        Escreve(QStringLiteral("Mensagem aberta: ") + request.text);
        return TQtDialogService::ShowMessage(request);
    }
    using TDialogService::ShowSystemMessage;
    void ShowSystemMessage(const QString& caption, const QString& text, TMessageIcon icon) override
    {
        Escreve(QStringLiteral("Mensagem aberta: ") + text);
        TQtDialogService::ShowSystemMessage(caption, text, icon);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const bool semTela = SemTela();
    if (semTela)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IniciaAplicacao(app, QStringLiteral("Clientes"));

    QStringList args = app.arguments().mid(1);
    const bool manterAberta = args.removeAll(QStringLiteral("--aberta")) > 0;
    const bool grava = args.removeAll(QStringLiteral("--grava")) > 0;
    QString scriptProprio;
    if (const qsizetype i = args.indexOf(QStringLiteral("--script")); i >= 0) {
        QFile f(i + 1 < args.size() ? args.at(i + 1) : QString());
        if (!f.open(QIODevice::ReadOnly)) {
            Escreve(QStringLiteral("Não foi possível ler o script: ") + f.fileName());
            return 1;
        }
        scriptProprio = QString::fromUtf8(f.readAll());
        args.remove(i, std::min<qsizetype>(2, args.size() - i));
    }

    // Nothing outside this folder is written: database, dictionary cache and picture.
    QTemporaryDir pasta;
    testsupport::FirebirdFixture banco;
    if (!pasta.isValid() || !banco.IsValid()) {
        Escreve(QStringLiteral("Não foi possível criar o banco de exemplo: ") + banco.Error());
        return 1;
    }
    std::shared_ptr<TRecordingDialogService> gravador;
    std::unique_ptr<TScopedDialogService> servico;
    if (semTela) {
        gravador = std::make_shared<TRecordingDialogService>();
        servico = std::make_unique<TScopedDialogService>(gravador);
    }
    TQORConnection conexao;
    try {
        auto c = banco.Connect();
        c->Open();
        zeq::example::PreparaBancoExemplo(*c);
        if (!scriptProprio.isNull())
            c->Execute(QStringLiteral("UPDATE TSCRIPT_TELA SET SCRIPT = :s WHERE FORM = :f"),
                       {TSqlParam{QStringLiteral("s"), Variant(scriptProprio)},
                        TSqlParam{QStringLiteral("f"), Variant(QString::fromLatin1(zeq::example::NomeTelaExemplo))}});
        c->Close();
        const TSqlConnectionSettings ajustes = banco.Settings();
        conexao.SetDriverName(QStringLiteral("FB"));
        conexao.Params() = QStringList{QStringLiteral("Database=") + ajustes.Database};
        conexao.SetFabricaConexao([ajustes](const QString&, const QStringList&) -> std::unique_ptr<TSqlConnection> {
            return std::make_unique<TQtSqlConnection>(ajustes);
        });
        conexao.SetPastaCacheDicionario(pasta.filePath(QStringLiteral("dicionario")));
        conexao.Open();
    } catch (const std::exception& e) {
        Escreve(QStringLiteral("Não foi possível abrir o banco de exemplo: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    XConexao = &conexao;
    Escreve(QStringLiteral("Banco de exemplo: ") + banco.Database().Path());

    int resultado = 0;
    {
        std::unique_ptr<zeq::example::TTelaExemplo> tela(TTTela::Criar<zeq::example::TTelaExemplo>(conexao));
        if (!semTela) {
            tela->show();
            resultado = app.exec();
        } else {
            tela->show();
            QCoreApplication::processEvents();
            if (!tela->ExecutaRotina(QStringLiteral("Demonstra")))
                resultado = 1;
            QCoreApplication::processEvents();
            for (const TDialogEvent& ev : gravador->Events())
                Escreve(QStringLiteral("Mensagem da tela: ") + (ev.text.isEmpty() ? ev.request.text : ev.text));
            const QString destino = QDir::current().absoluteFilePath(
                !args.isEmpty() ? args.at(0) : QStringLiteral("tela-exemplo.png"));
            if (tela->grab().save(destino))
                Escreve(QStringLiteral("Imagem da tela: ") + destino);
            else {
                Escreve(QStringLiteral("Não foi possível gravar ") + destino);
                resultado = 1;
            }
            if (manterAberta) {
                servico.reset();
                TScopedDialogService mensagens(std::make_shared<TMensagensImpressas>());
                if (grava)
                    QMetaObject::invokeMethod(tela->BtnGravar, &QPushButton::click, Qt::QueuedConnection);
                Escreve(QStringLiteral("Tela aberta até o programa ser encerrado"));
                const int fim = app.exec();
                if (resultado == 0)
                    resultado = fim;
            }
        }
    }
    XConexao = nullptr;
    conexao.Close();
    Escreve(QStringLiteral("Banco de exemplo fechado"));
    return resultado;
}
