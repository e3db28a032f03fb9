// The configuration window: layout, actions, the status lamp and timer, saving the ini keys.
#include "service/UFMMain.h"

#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"
#include "service/BatchFiles.h"
#include "service/UDM.h"
#include "service/UZEQWardexSvc.h"
#include "service/uRegisterLog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Builds the configuration window in code and drives the watchdog module it owns. Buttons mirror
// actions, the actions call the module, and the module's StatusChanged signal leads back to
// ActionList1Update, which works out the lamp and what is enabled. FConfigHasChanged links
// editing, saving, starting and closing: an edit sets it, a successful save clears it, and
// starting or closing first looks at it. Installing and uninstalling run as a background shell
// process held in instalacao_, whose end is reported by InstalacaoTerminou. MontarTela must run
// before FormCreate, which fills the widgets.
const QString kSecao = QStringLiteral("ZEQWARDEX");
// Green sits in the second byte: 155 * 256 = 39680.
constexpr TColor kLampadaVerde = 39680; // red 0, green 155, blue 0
// Red sits in the lowest byte, so 204 alone is a pure red.
constexpr TColor kLampadaVermelha = 204;
constexpr int kLinhasNaTela = 2000; // the log's latest lines; the files keep them all

// Painted at run time, so no image file is needed; the transparent fill lets the window show
// around the rounded corners.
QPixmap Logotipo()
{
    QPixmap p(220, 64);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fundo(0, 0, 0, 64);
    fundo.setColorAt(0, QColor(0x3d, 0x5a, 0x80));
    fundo.setColorAt(1, QColor(0x29, 0x3d, 0x58));
    g.setBrush(fundo);
    g.setPen(Qt::NoPen);
    // One pixel in from each edge of the 220 by 64 image, so that the smoothed border is not cut
    // off.
    g.drawRoundedRect(QRectF(1, 1, 218, 62), 10, 10);
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(28);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRect(14, 0, 80, 64), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("ZEQ"));
    f.setBold(false);
    f.setPixelSize(20);
    g.setFont(f);
    g.setPen(QColor(0xe0, 0xfb, 0xfc));
    g.drawText(QRect(86, 0, 130, 64), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Wardex"));
    return p;
}

QPixmap ImagemSite()
{
    QPixmap p(64, 64);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x3d, 0x5a, 0x80), 3));
    g.setBrush(QColor(0xe0, 0xfb, 0xfc));
    g.drawEllipse(QRectF(4, 4, 56, 56));
    g.drawLine(QPointF(4, 32), QPointF(60, 32));
    // A narrow ellipse, 24 wide from x = 20, shares the circle's centre at x = 32 and makes the
    // globe's meridians.
    g.drawEllipse(QRectF(20, 4, 24, 56));
    return p;
}

QString TextoDoErro(const std::exception& e)
{
    // The program's own exceptions give their QString message; the text of others is read as
    // UTF-8.
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

// CustomizeWindowHint replaces the default title bar buttons with those listed, so no maximise
// button is asked for.
TFMMain::TFMMain(const QStringList& parametros, const QString& executavel, const TWardexSettings& settings)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      TComponent(nullptr),
      parametros_(parametros),
      executavel_(executavel),
      settings_(settings)
{
    setObjectName(QStringLiteral("FMMain"));
    MontarTela();
    FormCreate();
}

TFMMain::~TFMMain()
{
    // An install or uninstall under way is left to finish, not killed half done.
    if (QProcess* p = instalacao_) {
        // Cleared and disconnected before the wait, so that the end of the process does not call
        // InstalacaoTerminou on a window being destroyed.
        instalacao_ = nullptr;
        p->disconnect(this);
        // Blocks the closing window for at most 120000 ms, two minutes.
        p->waitForFinished(120000);
    }
    // The module (and its client) log and signal into this window while they die.
    DestroyComponents();
    // Other methods test dm_ before use, so it must not keep pointing at the deleted module.
    dm_ = nullptr;
}

QPushButton* TFMMain::Botao(QAction* action)
{
    auto* b = new QPushButton(action->text(), this);
    b->setObjectName(QStringLiteral("btn_") + action->objectName());
    // Clicks go through the action, which does nothing while it is disabled, just as when code
    // triggers it.
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    auto sync = [b, action] {
        b->setText(action->text());
        b->setEnabled(action->isEnabled());
        b->setVisible(action->isVisible());
    };
    // QPushButton does not follow a QAction by itself, so text, enabled and visible are copied at
    // each change; the call after this one sets the starting state.
    connect(action, &QAction::changed, b, sync);
    sync();
    return b;
}

void TFMMain::MontarTela()
{
    auto acao = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    actSair = acao("actSair", QStringLiteral("Sair"));
    acnStart = acao("acnStart", QStringLiteral("INICIAR"));
    acnStop = acao("acnStop", QStringLiteral("PARAR"));
    acnInstallService = acao("acnInstallService", QStringLiteral("Instalar Serviço"));
    acnUninstallService = acao("acnUninstallService", QStringLiteral("Desinstalar Serviço"));
    acnTimeoutDefault = acao("acnTimeoutDefault", QStringLiteral("Valores padrão"));
    actSaveConfig = acao("actSaveConfig", QStringLiteral("Gravar configurações"));

    connect(actSair, &QAction::triggered, this, [this] {
        if (!PodeFechar())
            return;
        // Set before quitting, so that a closeEvent caused by it neither asks again nor stops the
        // module.
        terminating_ = true;
        QCoreApplication::quit();
    });
    connect(acnStart, &QAction::triggered, this, &TFMMain::acnStartExecute);
    connect(acnStop, &QAction::triggered, this, &TFMMain::acnStopExecute);
    connect(acnInstallService, &QAction::triggered, this, &TFMMain::acnInstallServiceExecute);
    connect(acnUninstallService, &QAction::triggered, this, &TFMMain::acnUninstallServiceExecute);
    connect(acnTimeoutDefault, &QAction::triggered, this, &TFMMain::edtBancoKeyPress);
    connect(actSaveConfig, &QAction::triggered, this, &TFMMain::actSaveConfigExecute);

    // Top band: logo, the makers' page, and the service group.
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(Logotipo());
    cxImage1 = new QLabel(this);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setPixmap(ImagemSite());
    // A QLabel has no click signal; eventFilter catches the mouse release instead.
    cxImage1->installEventFilter(this);
    if (!settings_.PaginaWeb.isEmpty())
        cxImage1->setCursor(Qt::PointingHandCursor);

    auto* grpServico = new QGroupBox(QStringLiteral("Serviço"), this);
    shpStatus = new QFrame(grpServico);
    shpStatus->setObjectName(QStringLiteral("shpStatus"));
    shpStatus->setFixedSize(28, 28);
    shpStatus->setToolTip(QStringLiteral("status conexão mensageria"));
    auto* servico = new QHBoxLayout(grpServico);
    servico->addWidget(shpStatus);
    servico->addWidget(Botao(acnStart));
    servico->addWidget(Botao(acnStop));

    auto* topo = new QHBoxLayout;
    topo->addWidget(imgLogo);
    topo->addWidget(cxImage1);
    topo->addStretch(1);
    topo->addWidget(grpServico);

    // Tabs.
    pgcPrincipal = new QTabWidget(this);
    pgcPrincipal->setObjectName(QStringLiteral("pgcPrincipal"));
    reLog = new QTextEdit;
    reLog->setObjectName(QStringLiteral("reLog"));
    reLog->setReadOnly(true);
    reLog->setLineWrapMode(QTextEdit::NoWrap);
    reLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reLog->document()->setMaximumBlockCount(kLinhasNaTela);
    // reLog was created without a parent; addTab gives it to the tab widget, which then deletes
    // it.
    pgcPrincipal->addTab(reLog, QStringLiteral("Log de execução"));

    auto* config = new QWidget;
    auto* campos = new QVBoxLayout(config);
    edtEndereco = new QLineEdit;
    edtEndereco->setObjectName(QStringLiteral("edtEndereco"));
    edtChave = new QLineEdit;
    edtChave->setObjectName(QStringLiteral("edtChave"));
    campos->addWidget(new QLabel(QStringLiteral("Endereço")));
    campos->addWidget(edtEndereco);
    campos->addWidget(new QLabel(QStringLiteral("Chave")));
    campos->addWidget(edtChave);
    campos->addStretch(1);
    // The event filter sees typed keys and textEdited the other changes made by the user. setText
    // does not emit textEdited, so filling the fields in FormCreate does not mark the
    // configuration as changed.
    for (QLineEdit* e : {edtEndereco, edtChave}) {
        e->installEventFilter(this);
        // Pasting or cutting through the context menu changes the text without a key.
        connect(e, &QLineEdit::textEdited, this, &TFMMain::edtBancoKeyPress);
    }
    pgcPrincipal->addTab(config, QStringLiteral("Configurações"));

    // Bottom bar.
    auto* rodape = new QHBoxLayout;
    rodape->addWidget(Botao(acnInstallService));
    rodape->addWidget(Botao(acnUninstallService));
    rodape->addStretch(1);
    rodape->addWidget(Botao(actSaveConfig));
    rodape->addWidget(Botao(actSair));

    // Status bar.
    auto* barra = new QStatusBar(this);
    barra->setSizeGripEnabled(false);
    pnlStatusTitulo = new QLabel(QStringLiteral("Status atual:"));
    pnlStatusTitulo->setAlignment(Qt::AlignCenter);
    pnlStatusTitulo->setMinimumWidth(120);
    pnlStatus = new QLabel;
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    pnlStatus->setMinimumWidth(160);
    pnlMensagem = new QLabel;
    pnlMensagem->setObjectName(QStringLiteral("pnlMensagem"));
    barra->addWidget(pnlStatusTitulo);
    barra->addWidget(pnlStatus);
    barra->addWidget(pnlMensagem, 1);

    auto* tela = new QVBoxLayout(this);
    tela->addLayout(topo);
    tela->addWidget(pgcPrincipal, 1);
    tela->addLayout(rodape);
    tela->addWidget(barra);

    // Only prepared here; FormCreate starts it, and only for the "CFG" parameter.
    timerStatus = new QTimer(this);
    timerStatus->setInterval(settings_.Timings.StatusTimerMs);
    connect(timerStatus, &QTimer::timeout, this, &TFMMain::timerStatusTimer);
    timerMensagem_ = new QTimer(this);
    timerMensagem_->setSingleShot(true);
    timerMensagem_->setInterval(settings_.Timings.MessageMs);
    connect(timerMensagem_, &QTimer::timeout, pnlMensagem, &QLabel::clear);

    resize(802, 590);
    // Centre minus centre: with 1920 by 1040 available at the origin, (959, 519) less the window's
    // own (400, 294) puts its corner at (559, 225).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFMMain::FormCreate()
{
    FConfigHasChanged = false;
    // Owned through TComponent, so DestroyComponents in the destructor deletes it.
    dm_ = new Tdm(this, executavel_, settings_);
    // When the module changes status on another thread, Qt queues this call to the window's
    // thread, where widgets may be touched.
    connect(dm_, &Tdm::StatusChanged, this, &TFMMain::ActionList1Update);

    // What the module will connect with, not a default it would not use.
    edtEndereco->setText(dm_->Endereco());
    edtChave->setText(dm_->Chave());

    setWindowTitle(TituloProduto());
    pgcPrincipal->setCurrentWidget(reLog);
    reLog->clear();

    // value(0) gives an empty string when there are no parameters. In other modes the timer stays
    // stopped and the status text is not filled in.
    if (parametros_.value(0).trimmed().toUpper() == QLatin1String("CFG"))
        timerStatus->start();

    // The window shows the log as it is written; the hidden service window only with "logtela".
    const QString pasta = QDir(QFileInfo(executavel_).absolutePath()).filePath(QStringLiteral("Log"));
    // Either parameter is enough; without both the logger gets no text box, only the folder "Log"
    // beside the executable.
    const bool eco = ExisteParametro(parametros_, QStringLiteral("cfg"))
                     || ExisteParametro(parametros_, QStringLiteral("logtela"));
    TRegisterLog::i().SetProperties(eco ? reLog : nullptr, pasta, QStringLiteral("ZEQWardexSvc"), 30);
    // Puts lamp and buttons in the stopped state, since no signal has come from the module yet.
    ActionList1Update();
}

int TFMMain::CreateFormMain()
{
    // Lives on the stack until the event loop ends, so its destructor, with the wait for an
    // installation, runs before this returns.
    TFMMain form;
    form.show();
    return QApplication::exec();
}

void TFMMain::IniciarServicoWindows()
{
    // Widgets belong to the window's thread. The caller waits until the work is done there, so
    // that thread must not be waiting for the caller; the check also avoids the deadlock of a
    // blocking call to one's own thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { IniciarServicoWindows(); }, Qt::BlockingQueuedConnection);
        return;
    }
    // trigger() is ignored on a disabled action, and the update for a status change made elsewhere
    // may still be queued, so the enabled states are worked out afresh first.
    ActionList1Update();
    acnStart->trigger();
}

void TFMMain::PararServicoWindows()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { PararServicoWindows(); }, Qt::BlockingQueuedConnection);
        return;
    }
    // Same reason as in IniciarServicoWindows. When the module is not running, acnStop ends up
    // disabled and the trigger does nothing.
    ActionList1Update();
    acnStop->trigger();
}

void TFMMain::ActionList1Update()
{
    // ssConectado means started, not connected to the broker, so the green lamp says no more than
    // that. The other statuses count as stopped.
    const bool running = dm_ && dm_->Status() == ssConectado;
    PintarLampada(running ? kLampadaVerde : kLampadaVermelha);
    acnStart->setEnabled(!running);
    acnStop->setEnabled(running);
    // Leaving through the button needs the module stopped first; closing the window stops it by
    // itself in closeEvent.
    actSair->setEnabled(!running);
    actSaveConfig->setVisible(FConfigHasChanged);
    // Both go off together while either runs, because instalacao_ holds a single process.
    acnInstallService->setEnabled(!instalacao_);
    acnUninstallService->setEnabled(!instalacao_);
}

void TFMMain::PintarLampada(TColor color)
{
    // Setting a style sheet makes Qt style the widget again, so an unchanged colour is skipped.
    if (color == lampColor_)
        return;
    lampColor_ = color;
    // A radius of 14 on the fixed 28 by 28 frame makes a circle. The name in the selector keeps
    // the style off other widgets, such as the frame's tool tip.
    shpStatus->setStyleSheet(QStringLiteral("QFrame#shpStatus { background-color: %1; border: 1px solid #404040;"
                                            " border-radius: 14px; }")
                                 .arg(ColorToQColor(color).name()));
}

void TFMMain::timerStatusTimer()
{
    // Polled by the timer, so this text may trail the lamp, which follows the signal, by up to one
    // interval.
    if (dm_)
        pnlStatus->setText(StatusServicoToString(dm_->Status()));
}

void TFMMain::cxImage1Click()
{
    const QUrl url(settings_.PaginaWeb);
    // openUrl passes an address to whatever program handles its scheme. Only web pages are meant
    // here, so an empty, invalid or other address, such as "file:", is ignored without a message.
    if (settings_.PaginaWeb.isEmpty() || !url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(url);
}

void TFMMain::edtBancoKeyPress()
{
    // Nothing is compared with the stored values: typing a letter and deleting it still counts as
    // a change.
    FConfigHasChanged = true;
    ActionList1Update();
}

void TFMMain::acnStartExecute()
{
    if (FConfigHasChanged) {
        // The action's slot runs before trigger() returns, so the flag tested next already tells
        // whether the save succeeded.
        actSaveConfig->trigger();
        if (FConfigHasChanged)
            return; // refused: not started on settings other than those shown
    }
    RegistrarLog(QStringLiteral("Iniciando serviço..."), clBlack);
    // The result is not needed: a refused start has logged its reasons, and the update below reads
    // the status that resulted.
    if (dm_)
        dm_->IniciarModulo();
    ActionList1Update();
}

void TFMMain::acnStopExecute()
{
    RegistrarLog(QStringLiteral("Parando serviço..."), clRed);
    if (dm_)
        dm_->PararModulo();
    ActionList1Update();
}

void TFMMain::actSaveConfigExecute()
{
    try {
        // A refusal has already been shown to the user. The flag stays set, here and after an
        // exception, so the save button remains visible and the edits still count as unsaved.
        if (!GravarConfiguracao())
            return;
        FConfigHasChanged = false;
        pnlMensagem->setText(QStringLiteral("Configuração salva."));
        // Starting a running timer begins the interval again, so a second save shows its message
        // for the full time.
        timerMensagem_->start();
    } catch (const std::exception& e) {
        Avisar(QStringLiteral("Não foi possível gravar a configuração: ") + TextoDoErro(e));
    }
    ActionList1Update();
}

bool TFMMain::GravarConfiguracao()
{
    const QString endereco = edtEndereco->text();
    const QString chave = edtChave->text();
    // Only a blank address is refused. An empty "Chave" can be stored, but Tdm::Configuracao then
    // reports it and the module does not start.
    if (endereco.trimmed().isEmpty()) {
        Avisar(QStringLiteral("Informe o \"Endereço\" do broker: a configuração não foi gravada."));
        return false;
    }
    // Both values or neither: what the file cannot hold is refused before anything is written.
    TIniFile& ini = dm_->IniFile();
    const std::pair<QLineEdit*, QString> campos[] = {{edtEndereco, QStringLiteral("Endereço")},
                                                     {edtChave, QStringLiteral("Chave")}};
    for (const auto& [edit, nome] : campos) {
        const QString fora = ini.UnstorableChars(edit->text());
        if (!fora.isEmpty()) {
            Avisar(QStringLiteral("O campo \"%1\" tem caracteres que o arquivo de configuração não pode guardar: "
                                  "%2\nA configuração não foi gravada.")
                       .arg(nome, fora));
            return false;
        }
    }
    // Stored as typed: the trimming above served only the test. A running module picks the values
    // up with its next client.
    ini.WriteStrings(kSecao, {{QStringLiteral("ENDERECO"), endereco}, {QStringLiteral("CHAVE"), chave}});
    return true;
}

void TFMMain::Avisar(const QString& texto)
{
    // Several callers are slots, which must not let an exception out, so a dialog that fails
    // becomes a line on standard error.
    try {
        DialogService().ShowSystemMessage(windowTitle(), texto, TMessageIcon::Exclamation);
    } catch (...) {
        std::fprintf(stderr, "ZEQWardexSvc: %s\n", texto.toUtf8().constData());
    }
}

void TFMMain::ExecutarInstalacao(const QString& fileName, const QString& sw, bool deleteByFullPath)
{
    // One run at a time; a second request is dropped without a message.
    if (instalacao_)
        return;
    const bool instalar = sw == QLatin1String("/install");
    try {
        const QString pasta = PrivateTempFolder();
        // The name the batch is given for itself. A bare name works because the process below runs
        // with that folder as its working directory.
        const QString nome = deleteByFullPath ? QDir(pasta).filePath(fileName) : fileName;
        const QString path = EscreverBat(fileName, ServiceSwitchLines(executavel_, sw, nome), executavel_);

        // Not waited for: the window goes on while the program works, and says how it went.
        // "-e" stops at a failing program, so the batch's status is the program's.
        auto* processo = new QProcess(this);
        // The program prints success on standard output and failure on standard error; merged,
        // both reach the message shown at the end.
        processo->setProcessChannelMode(QProcess::MergedChannels);
        processo->setWorkingDirectory(pasta);
        // After a crash the exit code means nothing, so -1 stands for an abnormal end.
        connect(processo, &QProcess::finished, this, [this, processo, path, instalar](int codigo, QProcess::ExitStatus st) {
            InstalacaoTerminou(processo, path, instalar, st == QProcess::NormalExit ? codigo : -1, QString());
        });
        // A process that fails to start emits no finished signal, so that case is reported from
        // here. A crash emits both signals and is left to the handler above.
        connect(processo, &QProcess::errorOccurred, this, [this, processo, path, instalar](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                InstalacaoTerminou(processo, path, instalar, -1, processo->errorString());
        });
        // Set before start(), which may report a failure at once; InstalacaoTerminou ignores a
        // process other than this one.
        instalacao_ = processo;
        pnlMensagem->setText(instalar ? QStringLiteral("Instalando o serviço...") : QStringLiteral("Desinstalando o serviço..."));
        // A "saved" message may still be waiting to be cleared, and its timer would wipe the
        // progress text.
        timerMensagem_->stop();
        ActionList1Update();
        processo->start(QStringLiteral("/bin/sh"), {QStringLiteral("-e"), path});
    } catch (const std::exception& e) {
        Avisar((instalar ? QStringLiteral("Erro ao instalar o serviço: ") : QStringLiteral("Erro ao desinstalar o serviço: "))
               + TextoDoErro(e));
    }
}

void TFMMain::InstalacaoTerminou(QProcess* processo, const QString& batch, bool instalar, int codigo,
                                 const QString& erro)
{
    // Lets each run be reported once, since the pointer is cleared right after.
    if (processo != instalacao_)
        return;
    instalacao_ = nullptr;
    // This runs inside the process's own signal, so it cannot be deleted on the spot. It stays
    // valid for the readAll below, which comes before any dialog opens an event loop.
    processo->deleteLater();
    QFile::remove(batch); // left behind when the program failed
    const QString saida = QString::fromUtf8(processo->readAll()).trimmed();
    pnlMensagem->clear();
    ActionList1Update();
    if (codigo == 0) {
        const QString texto = !saida.isEmpty() ? saida
                              : instalar       ? QStringLiteral("Serviço instalado.")
                                               : QStringLiteral("Serviço desinstalado.");
        // The work is done by now, so a dialog that cannot be shown is let go; the exception must
        // not leave the slot.
        try {
            DialogService().ShowSystemMessage(windowTitle(), texto);
        } catch (...) {
        }
        return;
    }
    QString texto = instalar ? QStringLiteral("Não foi possível instalar o serviço")
                             : QStringLiteral("Não foi possível desinstalar o serviço");
    // The most telling source wins: the program's own output, then the start error, then the exit
    // status. Status 1 with no output adds "(código de saída 1)", while -1 with neither text is
    // called abnormal.
    if (!saida.isEmpty())
        texto += QStringLiteral(":\n") + saida;
    else if (!erro.isEmpty())
        texto += QStringLiteral(": ") + erro;
    else if (codigo > 0)
        texto += QStringLiteral(" (código de saída %1).").arg(codigo);
    else
        texto += QStringLiteral(": o programa terminou de forma anormal.");
    Avisar(texto);
}

void TFMMain::acnInstallServiceExecute()
{
    // The batch runs this window's own executable with "/install", whatever its file name
    // suggests. It is given its full path, whereas the uninstall batch gets its bare name.
    ExecutarInstalacao(QStringLiteral("ConnectServerInstall.bat"), QStringLiteral("/install"), true);
}

void TFMMain::acnUninstallServiceExecute()
{
    ExecutarInstalacao(QStringLiteral("ConnectServerUninstall.bat"), QStringLiteral("/uninstall"), false);
}

bool TFMMain::PodeFechar()
{
    if (!FConfigHasChanged)
        return true;
    TMessageRequest pergunta;
    pergunta.kind = TMessageKind::Confirmation;
    pergunta.title = windowTitle();
    // Text and document get the same plain string, and documentIsHtml is false to match.
    pergunta.text = pergunta.document =
        QStringLiteral("Existem alterações não gravadas na configuração. Deseja sair e descartá-las?");
    pergunta.documentIsHtml = false;
    pergunta.height = 180;
    pergunta.width = 460;
    pergunta.buttons[0] = TMessageButton{true, QStringLiteral("Sim")};
    pergunta.buttons[1] = TMessageButton{true, QStringLiteral("Não")};
    // Buttons are numbered from 1 although the array starts at 0: 2 is "Não", so the default keeps
    // the edits, and the test for 1 below means "Sim".
    pergunta.defaultButton = 2;
    try {
        return DialogService().ShowMessage(pergunta).button == 1;
    } catch (...) {
        return false; // nothing is lost without an answer
    }
}

void TFMMain::closeEvent(QCloseEvent* event)
{
    // A hidden window, as in service mode, has nobody to answer, so it closes without the
    // question.
    if (!terminating_ && isVisible() && !PodeFechar()) {
        event->ignore();
        return;
    }
    if (!terminating_) {
        // Called directly rather than through the action, so it runs even when acnStop is
        // disabled. It writes to the log, so the log is released after it.
        acnStopExecute();
        TRegisterLog::myFree();
    }
    event->accept();
}

bool TFMMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == edtEndereco || watched == edtChave)) {
        // Keys that carry no text, such as the arrows or Shift, do not mark the configuration as
        // changed.
        if (!static_cast<QKeyEvent*>(event)->text().isEmpty())
            edtBancoKeyPress();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == cxImage1) {
        cxImage1Click();
    }
    // The event is passed on, so the field still receives the key that was noticed here.
    return QWidget::eventFilter(watched, event);
}
