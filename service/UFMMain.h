// The watchdog's configuration window, owner of the watchdog module in both run modes.
#pragma once
#include "platform/rtl/Component.h"
#include "platform/ui/Colors.h"
#include "service/WardexSettings.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class Tdm;

// The watchdog's window: owner of the watchdog module and the place where the log is set
// up, in both run modes (hidden in service mode). Main thread only, except
// IniciarServicoWindows and PararServicoWindows.
class TFMMain : public QWidget, public TComponent
{
    Q_OBJECT

public:
    // parametros: the command line without the program; executavel: the program's path
    // (the ini file and the "Log" folder sit beside it).
    explicit TFMMain(const QStringList& parametros = QCoreApplication::arguments().mid(1),
                     const QString& executavel = QCoreApplication::applicationFilePath(),
                     const TWardexSettings& settings = TWardexSettings::FromEnvironment());
    ~TFMMain() override;

    // Window mode: shows the window and runs the application until it ends.
    static int CreateFormMain();

    void IniciarServicoWindows();
    void PararServicoWindows();
    void ActionList1Update();

    Tdm* dm() const { return dm_; }
    bool ConfigHasChanged() const { return FConfigHasChanged; }
    TColor LampColor() const { return lampColor_; }

    QAction* actSair = nullptr;
    QAction* acnStart = nullptr;
    QAction* acnStop = nullptr;
    QAction* acnInstallService = nullptr;
    QAction* acnUninstallService = nullptr;
    QAction* acnTimeoutDefault = nullptr;
    QAction* actSaveConfig = nullptr;
    QTimer* timerStatus = nullptr;
    QTextEdit* reLog = nullptr;
    QLineEdit* edtEndereco = nullptr;
    QLineEdit* edtChave = nullptr;
    QTabWidget* pgcPrincipal = nullptr;
    QFrame* shpStatus = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* cxImage1 = nullptr;
    QLabel* pnlStatusTitulo = nullptr;
    QLabel* pnlStatus = nullptr;
    QLabel* pnlMensagem = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MontarTela();
    QPushButton* Botao(QAction* action);
    void FormCreate();
    void timerStatusTimer();
    void cxImage1Click();
    void edtBancoKeyPress();
    void acnStartExecute();
    void acnStopExecute();
    void actSaveConfigExecute();
    void acnInstallServiceExecute();
    void acnUninstallServiceExecute();
    bool GravarConfiguracao();
    void Avisar(const QString& texto);
    bool PodeFechar(); // asks when edits would be lost
    void ExecutarInstalacao(const QString& fileName, const QString& sw, bool deleteByFullPath);
    void InstalacaoTerminou(QProcess* processo, const QString& batch, bool instalar, int codigo, const QString& erro);
    void PintarLampada(TColor color);

    const QStringList parametros_;
    const QString executavel_;
    const TWardexSettings settings_;
    Tdm* dm_ = nullptr;
    bool FConfigHasChanged = false;
    bool terminating_ = false;
    TColor lampColor_ = -1;
    QTimer* timerMensagem_ = nullptr;
    QProcess* instalacao_ = nullptr; // the install or uninstall batch running
};
