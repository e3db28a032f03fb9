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
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kSecao = QStringLiteral("ZEQWARDEX");
constexpr TColor kLampadaVerde = 39680; // red 0, green 155, blue 0
constexpr TColor kLampadaVermelha = 204;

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
    g.drawEllipse(QRectF(20, 4, 24, 56));
    return p;
}

} // namespace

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
    // The module (and its client) log and signal into this window while they die.
    DestroyComponents();
    dm_ = nullptr;
}

QPushButton* TFMMain::Botao(QAction* action)
{
    auto* b = new QPushButton(action->text(), this);
    b->setObjectName(QStringLiteral("btn_") + action->objectName());
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    auto sync = [b, action] {
        b->setText(action->text());
        b->setEnabled(action->isEnabled());
        b->setVisible(action->isVisible());
    };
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

    timerStatus = new QTimer(this);
    timerStatus->setInterval(settings_.Timings.StatusTimerMs);
    connect(timerStatus, &QTimer::timeout, this, &TFMMain::timerStatusTimer);
    timerMensagem_ = new QTimer(this);
    timerMensagem_->setSingleShot(true);
    timerMensagem_->setInterval(settings_.Timings.MessageMs);
    connect(timerMensagem_, &QTimer::timeout, pnlMensagem, &QLabel::clear);

    resize(802, 590);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFMMain::FormCreate()
{
    FConfigHasChanged = false;
    dm_ = new Tdm(this, executavel_, settings_);
    connect(dm_, &Tdm::StatusChanged, this, &TFMMain::ActionList1Update);

    // What the module will connect with, not a default it would not use.
    edtEndereco->setText(dm_->Endereco());
    edtChave->setText(dm_->Chave());

    setWindowTitle(TituloProduto());
    pgcPrincipal->setCurrentWidget(reLog);
    reLog->clear();

    if (parametros_.value(0).trimmed().toUpper() == QLatin1String("CFG"))
        timerStatus->start();

    const QString pasta = QDir(QFileInfo(executavel_).absolutePath()).filePath(QStringLiteral("Log"));
    TRegisterLog::i().SetProperties(ExisteParametro(parametros_, QStringLiteral("logtela")) ? reLog : nullptr, pasta,
                                    QStringLiteral("ZEQWardexSvc"), 30);
    ActionList1Update();
}

int TFMMain::CreateFormMain()
{
    TFMMain form;
    form.show();
    return QApplication::exec();
}

void TFMMain::IniciarServicoWindows()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { IniciarServicoWindows(); }, Qt::BlockingQueuedConnection);
        return;
    }
    ActionList1Update();
    acnStart->trigger();
}

void TFMMain::PararServicoWindows()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { PararServicoWindows(); }, Qt::BlockingQueuedConnection);
        return;
    }
    ActionList1Update();
    acnStop->trigger();
}

void TFMMain::ActionList1Update()
{
    const bool running = dm_ && dm_->Status() == ssConectado;
    PintarLampada(running ? kLampadaVerde : kLampadaVermelha);
    acnStart->setEnabled(!running);
    acnStop->setEnabled(running);
    actSair->setEnabled(!running);
    actSaveConfig->setVisible(FConfigHasChanged);
}

void TFMMain::PintarLampada(TColor color)
{
    if (color == lampColor_)
        return;
    lampColor_ = color;
    shpStatus->setStyleSheet(QStringLiteral("QFrame#shpStatus { background-color: %1; border: 1px solid #404040;"
                                            " border-radius: 14px; }")
                                 .arg(ColorToQColor(color).name()));
}

void TFMMain::timerStatusTimer()
{
    if (dm_)
        pnlStatus->setText(StatusServicoToString(dm_->Status()));
}

void TFMMain::cxImage1Click()
{
    const QUrl url(settings_.PaginaWeb);
    if (settings_.PaginaWeb.isEmpty() || !url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(url);
}

void TFMMain::edtBancoKeyPress()
{
    FConfigHasChanged = true;
    ActionList1Update();
}

void TFMMain::acnStartExecute()
{
    if (FConfigHasChanged)
        actSaveConfig->trigger();
    RegistrarLog(QStringLiteral("Iniciando serviço..."), clBlack);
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
    FConfigHasChanged = false;
    try {
        TIniFile& ini = dm_->IniFile();
        ini.WriteString(kSecao, QStringLiteral("ENDERECO"), edtEndereco->text());
        ini.WriteString(kSecao, QStringLiteral("CHAVE"), edtChave->text());
        pnlMensagem->setText(QStringLiteral("Configuração salva."));
        timerMensagem_->start();
    } catch (const Exception& e) {
        FConfigHasChanged = true;
        DialogService().ShowSystemMessage(windowTitle(), e.Message());
    }
    ActionList1Update();
}

void TFMMain::ExecutarInstalacao(const QString& fileName, const QString& sw, bool deleteByFullPath)
{
    try {
        const QString path = QDir(PrivateTempFolder()).filePath(fileName);
        ExecutarBat(fileName, ServiceSwitchLines(executavel_, sw, deleteByFullPath ? path : fileName), executavel_);
    } catch (...) {
        DialogService().ShowSystemMessage(windowTitle(), QStringLiteral("erro"));
    }
}

void TFMMain::acnInstallServiceExecute()
{
    ExecutarInstalacao(QStringLiteral("ConnectServerInstall.bat"), QStringLiteral("/install"), true);
}

void TFMMain::acnUninstallServiceExecute()
{
    ExecutarInstalacao(QStringLiteral("ConnectServerUninstall.bat"), QStringLiteral("/uninstall"), false);
}

void TFMMain::closeEvent(QCloseEvent* event)
{
    if (!terminating_) {
        acnStopExecute();
        TRegisterLog::myFree();
    }
    event->accept();
}

bool TFMMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == edtEndereco || watched == edtChave)) {
        if (!static_cast<QKeyEvent*>(event)->text().isEmpty())
            edtBancoKeyPress();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == cxImage1) {
        cxImage1Click();
    }
    return QWidget::eventFilter(watched, event);
}
