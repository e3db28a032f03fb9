// The configuration window, offscreen: defaults, saving, status panel, log echo, install and
// uninstall, closing, the skin and a picture of the window.
#include "platform/ui/DialogService.h"
#include "platform/ui/Skins.h"
#include "service/FoggyZEQ.h"
#include "service/UDM.h"
#include "service/UFMMain.h"
#include "service/uRegisterLog.h"
#include "tests/service/WardexTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace wardextest;
using testsupport::ProcessEventsFor;
using testsupport::ProcessEventsUntil;

namespace {

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TypeKey(QWidget* w, Qt::Key key, const QString& text)
{
    w->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

QPushButton* ButtonOf(TFMMain& w, QAction* a)
{
    return w.findChild<QPushButton*>(QStringLiteral("btn_") + a->objectName());
}

// A window beside a fake program in a temp folder; the fake program records how it was
// called, so the install and uninstall batches can be followed. Short intervals.
class WardexGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
        exe_ = dir_.filePath(QStringLiteral("bin/ZEQWardexSvc"));
        ASSERT_TRUE(WriteText(exe_, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n")
                                        .arg(dir_.filePath(QStringLiteral("calls.log")))
                                        .toUtf8()));
        QFile::setPermissions(exe_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        ini_ = exe_ + QStringLiteral(".ini");
        logFolder_ = dir_.filePath(QStringLiteral("bin/Log"));
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir_.filePath(QStringLiteral("tmp")).toUtf8());
        settings_.Timings = TWardexTimings{}.Scaled(0.05);
        settings_.Senha = QStringLiteral("nunca-na-tela");
        ASSERT_TRUE(WriteText(ini_, "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=1\r\n"));
    }
    void TearDown() override
    {
        window_.reset();
        TRegisterLog::myFree();
        qputenv("TMPDIR", savedTmp_);
    }
    TFMMain& Window(const QStringList& params = {})
    {
        window_ = std::make_unique<TFMMain>(params, exe_, settings_);
        return *window_;
    }
    QStringList Log() const { return FolderLogTexts(logFolder_); }
    QString TempFile(const QString& name) const
    {
        QDir tmp(dir_.filePath(QStringLiteral("tmp")));
        const QStringList sub = tmp.entryList(QStringList{QStringLiteral("zeq-*")}, QDir::Dirs);
        return sub.isEmpty() ? QString() : tmp.filePath(sub.first() + u'/' + name);
    }

    QTemporaryDir dir_;
    QString exe_, ini_, logFolder_;
    QByteArray savedTmp_;
    TWardexSettings settings_;
    std::unique_ptr<TFMMain> window_;
};

// The edits show what the module will use: nothing where the ini has nothing.
TEST_F(WardexGuiTest, WithoutAnIniTheEditsAreEmptyAndStartingSaysWhyAndCreatesNoKeys)
{
    QFile::remove(ini_);
    TFMMain& w = Window();
    EXPECT_EQ(w.edtEndereco->text(), QString());
    EXPECT_EQ(w.edtChave->text(), QString());
    w.acnStart->trigger();
    EXPECT_EQ(w.dm()->Status(), ssIndefinido);
    EXPECT_TRUE(w.acnStart->isEnabled());
    EXPECT_EQ(w.LampColor(), 204);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Iniciando serviço..."),
                                  QStringLiteral("Erro de configuração: arquivo de configuração \"%1\": arquivo não "
                                                 "encontrado")
                                      .arg(ini_)}));
    EXPECT_FALSE(QFileInfo::exists(ini_)) << "starting without edits writes no keys";
}

TEST_F(WardexGuiTest, TheEditsShowTheIniAndStartingCreatesNoKeys)
{
    WriteText(ini_, "[ZEQWARDEX]\r\nENDERECO=broker.lan:1884\r\nCHAVE=7\r\n");
    const QByteArray before = ReadText(ini_).toUtf8();
    TFMMain& w = Window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ZEQ Wardex Svc ( v 0.5 )"));
    EXPECT_EQ(w.edtEndereco->text(), QStringLiteral("broker.lan:1884"));
    EXPECT_EQ(w.edtChave->text(), QStringLiteral("7"));
    EXPECT_EQ(w.pgcPrincipal->currentWidget(), w.reLog);
    EXPECT_EQ(w.pgcPrincipal->tabText(0), QStringLiteral("Log de execução"));
    EXPECT_EQ(w.pgcPrincipal->tabText(1), QStringLiteral("Configurações"));
    EXPECT_EQ(w.size(), QSize(802, 590));
    EXPECT_EQ(w.shpStatus->toolTip(), QStringLiteral("status conexão mensageria"));
    EXPECT_EQ(w.dm()->Owner(), &w);

    // Stopped: red lamp, INICIAR and Sair enabled.
    EXPECT_EQ(w.LampColor(), 204);
    EXPECT_TRUE(w.acnStart->isEnabled());
    EXPECT_FALSE(w.acnStop->isEnabled());
    EXPECT_TRUE(w.actSair->isEnabled());
    EXPECT_FALSE(w.actSaveConfig->isVisible());

    ButtonOf(w, w.acnStart)->click();
    EXPECT_EQ(w.dm()->Status(), ssConectado);
    EXPECT_EQ(w.LampColor(), 39680);
    EXPECT_FALSE(w.acnStart->isEnabled());
    EXPECT_TRUE(w.acnStop->isEnabled());
    EXPECT_FALSE(w.actSair->isEnabled()) << "the window cannot be left through Sair while started";
    EXPECT_FALSE(ButtonOf(w, w.actSair)->isEnabled());
    EXPECT_EQ(ReadText(ini_).toUtf8(), before) << "starting without edits writes no keys";
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Iniciando serviço..."), QStringLiteral("Iniciado com sucesso!")}));

    // Starting again while started does nothing.
    w.IniciarServicoWindows();
    EXPECT_EQ(Log().size(), 2);

    ButtonOf(w, w.acnStop)->click();
    EXPECT_EQ(w.dm()->Status(), ssServicoParado);
    EXPECT_EQ(w.LampColor(), 204);
    EXPECT_TRUE(w.actSair->isEnabled());
    EXPECT_EQ(Log().last(), QStringLiteral("Parando serviço..."));
    EXPECT_TRUE(w.reLog->toPlainText().isEmpty()) << "no echo without logtela";
}

TEST_F(WardexGuiTest, AKeyPressShowsSaveAndStartSavesFirst)
{
    WriteText(ini_, "[ZEQWARDEX]\r\nENDERECO=broker.lan\r\nCHAVE=123.456.789\r\n");
    TFMMain& w = Window();
    w.show();
    EXPECT_EQ(w.edtEndereco->text(), QStringLiteral("broker.lan"));
    EXPECT_EQ(w.edtChave->text(), QStringLiteral("123.456.789"));
    QPushButton* save = ButtonOf(w, w.actSaveConfig);
    EXPECT_FALSE(save->isVisible());

    w.pgcPrincipal->setCurrentIndex(1);
    w.edtChave->end(false);
    TypeKey(w.edtChave, Qt::Key_0, QStringLiteral("0"));
    EXPECT_EQ(w.edtChave->text(), QStringLiteral("123.456.7890"));
    EXPECT_TRUE(w.ConfigHasChanged());
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(save->text(), QStringLiteral("Gravar configurações"));

    ButtonOf(w, w.acnStart)->click();
    EXPECT_FALSE(save->isVisible());
    EXPECT_EQ(w.dm()->IniFile().ReadString(QStringLiteral("ZEQWARDEX"), QStringLiteral("CHAVE"), QString()),
              QStringLiteral("123.456.7890"));
    EXPECT_EQ(w.dm()->IniFile().ReadString(QStringLiteral("ZEQWARDEX"), QStringLiteral("ENDERECO"), QString()),
              QStringLiteral("broker.lan"));
    EXPECT_EQ(w.pnlMensagem->text(), QStringLiteral("Configuração salva."));
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.pnlMensagem->text().isEmpty(); }, 5000)) << "cleared after a while";
    EXPECT_FALSE(ReadText(ini_).contains(QStringLiteral("nunca-na-tela")));

    // A key that types nothing (an arrow) marks nothing; "Valores padrão" does.
    ButtonOf(w, w.acnStop)->click();
    TypeKey(w.edtEndereco, Qt::Key_Left, QString());
    EXPECT_FALSE(w.ConfigHasChanged());
    w.acnTimeoutDefault->trigger();
    EXPECT_TRUE(w.ConfigHasChanged());
    EXPECT_TRUE(save->isVisible());
}

TEST_F(WardexGuiTest, TheStatusPanelIsRefreshedOnlyWhenCfgComesFirst)
{
    {
        TFMMain& w = Window({QStringLiteral("  cfg ")});
        EXPECT_TRUE(w.timerStatus->isActive());
        EXPECT_EQ(w.timerStatus->interval(), 100);
        EXPECT_TRUE(ProcessEventsUntil([&] { return w.pnlStatus->text() == QLatin1String("ssIndefinido"); }, 3000));
        w.acnStart->trigger();
        EXPECT_TRUE(ProcessEventsUntil([&] { return w.pnlStatus->text() == QLatin1String("ssConectado"); }, 3000));
        EXPECT_EQ(w.pnlStatusTitulo->text(), QStringLiteral("Status atual:"));
    }
    TFMMain& w = Window({QStringLiteral("logtela"), QStringLiteral("cfg")});
    EXPECT_FALSE(w.timerStatus->isActive());
    ProcessEventsFor(400);
    EXPECT_TRUE(w.pnlStatus->text().isEmpty());
}

TEST_F(WardexGuiTest, LogtelaEchoesColouredLinesFromAnyThread)
{
    TFMMain& w = Window({QStringLiteral("LogTela")});
    w.acnStart->trigger();
    w.acnStop->trigger();
    QTextDocument* doc = w.reLog->document();
    ASSERT_GE(doc->blockCount(), 3);
    auto colourOf = [&](int block) {
        return doc->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
    };
    EXPECT_TRUE(doc->findBlockByNumber(0).text().endsWith(QStringLiteral("  Iniciando serviço...")));
    EXPECT_EQ(colourOf(0), QColor(Qt::black));
    EXPECT_TRUE(doc->findBlockByNumber(1).text().endsWith(QStringLiteral("  Iniciado com sucesso!")));
    EXPECT_EQ(colourOf(1), QColor(0, 128, 0));
    EXPECT_TRUE(doc->findBlockByNumber(2).text().endsWith(QStringLiteral("  Parando serviço...")));
    EXPECT_EQ(colourOf(2), QColor(255, 0, 0));

    // From another thread the line is echoed by the main thread while the caller waits.
    bool done = false;
    std::thread t([&] {
        TRegisterLog::i().Log(QStringLiteral("de outra thread"), clYellow);
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.reLog->toPlainText().contains(QStringLiteral("de outra thread")); }, 5000));
    t.join();
    EXPECT_TRUE(done);

    // No folder: no file, the echo still comes.
    TRegisterLog::i().SetProperties(w.reLog, QString(), QStringLiteral("ZEQWardexSvc"), 30);
    QDir(logFolder_).removeRecursively();
    TRegisterLog::i().Log(QStringLiteral("só na tela"));
    EXPECT_TRUE(w.reLog->toPlainText().contains(QStringLiteral("só na tela")));
    EXPECT_FALSE(QFileInfo::exists(logFolder_));
}

TEST_F(WardexGuiTest, InstallAndUninstallRunTheProgramThroughSelfDeletingBatches)
{
    TFMMain& w = Window();
    const QString calls = dir_.filePath(QStringLiteral("calls.log"));
    ButtonOf(w, w.acnInstallService)->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ReadText(calls) == QLatin1String("/install\n"); }, 10000));
    const QString install = TempFile(QStringLiteral("ConnectServerInstall.bat"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !QFileInfo::exists(install); }, 10000)) << "the batch deletes itself";

    ButtonOf(w, w.acnUninstallService)->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ReadText(calls) == QLatin1String("/install\n/uninstall\n"); }, 10000));
    const QString uninstall = TempFile(QStringLiteral("ConnectServerUninstall.bat"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !QFileInfo::exists(uninstall); }, 10000))
        << "deleted by its bare name: it runs in the temp folder";

    // A temp folder that cannot be used: the user sees "erro".
    auto recorder = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scoped(recorder);
    WriteText(dir_.filePath(QStringLiteral("file")), "x");
    qputenv("TMPDIR", dir_.filePath(QStringLiteral("file")).toUtf8());
    w.acnInstallService->trigger();
    const auto trace = recorder->Trace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_TRUE(trace[0].endsWith(QStringLiteral(": erro"))) << trace[0].toStdString();
}

TEST_F(WardexGuiTest, ClosingStopsTheModule)
{
    TFMMain& w = Window();
    w.show();
    w.acnStart->trigger();
    ASSERT_EQ(w.dm()->Status(), ssConectado);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(w.dm()->Status(), ssServicoParado);
    EXPECT_FALSE(w.dm()->tmrPing()->isActive());
    EXPECT_EQ(Log().last(), QStringLiteral("Parando serviço..."));
}

TEST_F(WardexGuiTest, FoggyZEQIsRegisteredWhenWidgetsCanPaintIt)
{
    ASSERT_TRUE(TSkinRegistry::Available());
    EXPECT_TRUE(RegisterFoggyZEQ());
    EXPECT_TRUE(TSkinRegistry::Names().contains(QStringLiteral("FoggyZEQ")));
    QWidget probe;
    EXPECT_TRUE(TSkinRegistry::Apply(QStringLiteral("foggyzeq"), &probe));
    EXPECT_EQ(probe.palette().color(QPalette::Window), FoggyZEQSkin().Palette.color(QPalette::Window));
    EXPECT_FALSE(TSkinRegistry::Apply(QStringLiteral("Nenhuma"), &probe));
    UnregisterFoggyZEQ();
    EXPECT_FALSE(TSkinRegistry::Names().contains(QStringLiteral("FoggyZEQ")));
}

// Not an assertion on pixels: the picture is looked at by a person.
TEST_F(WardexGuiTest, SavesAPictureOfTheWindow)
{
    TFMMain& w = Window({QStringLiteral("cfg"), QStringLiteral("logtela")});
    w.show();
    w.acnStart->trigger();
    TRegisterLog::i().Log(QStringLiteral("Ping Failed..."), clRed);
    TRegisterLog::i().Log(QStringLiteral("Reconectando..."), clYellow);
    w.acnTimeoutDefault->trigger();
    ProcessEventsFor(300);
    const QString out = QStringLiteral(ZEQ_BINARY_DIR "/service-window.png");
    EXPECT_TRUE(w.grab().save(out)) << out.toStdString();
}

} // namespace
