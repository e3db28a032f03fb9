// The configuration window, offscreen: defaults, saving, status panel, log echo, install and
// uninstall, closing, the skin and a picture of the window.
#include "platform/ui/DialogService.h"
#include "platform/ui/MessageForm.h"
#include "platform/ui/Skins.h"
#include "service/FoggyZEQ.h"
#include "service/UDM.h"
#include "service/UFMMain.h"
#include "service/uRegisterLog.h"
#include "tests/service/WardexTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Telas.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace wardextest;
using testsupport::ProcessEventsFor;
using testsupport::ProcessEventsUntil;

namespace {

// Drives a real TFMMain over a temp folder by triggering its actions, then reads back widgets, ini
// bytes, log files, recorded dialogs and the calls of a fake program. SetUp lays out the folder
// with a default ini; a test that needs another ini changes it before calling Window(), because
// the edits are filled while the window is built. An action goes through the window to its module,
// w.dm(), whose lines pass through the process-wide TRegisterLog to the file and, when echoed, to
// reLog. TRegisterLog and TMPDIR outlive a window, so TearDown frees the one and restores the
// other. Results of timers, other threads and child processes are awaited with ProcessEventsUntil.
QString ReadText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty text, so tests that must tell a missing file
    // from an empty one ask QFileInfo::exists instead.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Sends a press and a release straight to the widget with sendEvent, which returns after the
// widget has handled them, so the caller can check the effect on its next line. The text is what a
// line edit inserts; an empty one stands for keys that type nothing.
void TypeKey(QWidget* w, Qt::Key key, const QString& text)
{
    w->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// Finds the button that goes with an action by the naming rule "btn_" plus the action's object
// name. The two names have to change together: without a match the result is null, and callers use
// it directly.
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
        // The program, its ini and its log live in bin, the batches in tmp, so a test can look at
        // either without meeting the other's files.
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
        exe_ = dir_.filePath(QStringLiteral("bin/ZEQWardexSvc"));
        // The script appends its arguments to calls.log and prints them after "instalado: ". The
        // first shows which calls were made and in what order, the second is the text the window
        // is expected to show.
        ASSERT_TRUE(WriteText(exe_, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\necho \"instalado: $*\"\n")
                                        .arg(dir_.filePath(QStringLiteral("calls.log")))
                                        .toUtf8()));
        // The shell has to open the script to run it, so execute permission alone would not be
        // enough.
        QFile::setPermissions(exe_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        ini_ = exe_ + QStringLiteral(".ini");
        logFolder_ = dir_.filePath(QStringLiteral("bin/Log"));
        // TMPDIR belongs to the whole process, so the old value is kept for TearDown and later
        // tests do not inherit this test's folder.
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir_.filePath(QStringLiteral("tmp")).toUtf8());
        // Intervals run at a twentieth of their normal length: the 30 s a ping is given, for
        // instance, shrinks to 1.5 s.
        settings_.Timings = TWardexTimings{}.Scaled(0.05);
        // A recognisable text, so that a test can search the saved ini for it and show that the
        // password is not written there.
        settings_.Senha = QStringLiteral("nunca-na-tela");
        ASSERT_TRUE(WriteText(ini_, "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=1\r\n"));
    }
    void TearDown() override
    {
        // The window goes first, so whatever it still logs while being destroyed finds the logger
        // set up as the window left it.
        window_.reset();
        TRegisterLog::myFree();
        qputenv("TMPDIR", savedTmp_);
    }
    // Builds the window from the ini as it is at this moment. On a second call the new window is
    // built before the assignment destroys the old one, and references returned earlier are then
    // no longer valid.
    TFMMain& Window(const QStringList& params = {})
    {
        window_ = std::make_unique<TFMMain>(params, exe_, settings_);
        return *window_;
    }
    QStringList Log() const { return FolderLogTexts(logFolder_); }
    // Looks in the first "zeq-*" folder under the test's tmp folder. Without such a folder the
    // path is empty, which QFileInfo::exists reports as not existing.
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
    // The missing ini stops the start before the module takes up a new status, so INICIAR stays
    // enabled for another try and the success line is absent from the log.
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
    // Taken before the window exists, so a key added while building the window would be noticed as
    // well as one added by starting.
    const QByteArray before = ReadText(ini_).toUtf8();
    TFMMain& w = Window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ZEQ Wardex Svc ( v 0.5 )"));
    EXPECT_EQ(w.edtEndereco->text(), QStringLiteral("broker.lan:1884"));
    EXPECT_EQ(w.edtChave->text(), QStringLiteral("7"));
    // The page order matters beyond this test: other code here switches to the settings by index
    // 1.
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

    // Clicking the button rather than triggering the action also covers the link between the two.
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
    // Still the two lines of the first start: a second start that got as far as logging would have
    // made it three or more.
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
    // A child widget counts as visible only once its window is shown, so without this the later
    // checks that the save button appears could not succeed.
    w.show();
    EXPECT_EQ(w.edtEndereco->text(), QStringLiteral("broker.lan"));
    EXPECT_EQ(w.edtChave->text(), QStringLiteral("123.456.789"));
    QPushButton* save = ButtonOf(w, w.actSaveConfig);
    EXPECT_FALSE(save->isVisible());

    w.pgcPrincipal->setCurrentIndex(1);
    // Puts the cursor at the end with nothing selected, so the typed 0 is appended and
    // "123.456.789" becomes "123.456.7890"; over a selection it would replace the text.
    w.edtChave->end(false);
    TypeKey(w.edtChave, Qt::Key_0, QStringLiteral("0"));
    EXPECT_EQ(w.edtChave->text(), QStringLiteral("123.456.7890"));
    EXPECT_TRUE(w.ConfigHasChanged());
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(save->text(), QStringLiteral("Gravar configurações"));

    ButtonOf(w, w.acnStart)->click();
    EXPECT_FALSE(save->isVisible());
    // Read through the module's own ini object, so the value the module will work with is the one
    // checked, not merely what the edit shows.
    EXPECT_EQ(w.dm()->IniFile().ReadString(QStringLiteral("ZEQWARDEX"), QStringLiteral("CHAVE"), QString()),
              QStringLiteral("123.456.7890"));
    EXPECT_EQ(w.dm()->IniFile().ReadString(QStringLiteral("ZEQWARDEX"), QStringLiteral("ENDERECO"), QString()),
              QStringLiteral("broker.lan"));
    EXPECT_EQ(w.pnlMensagem->text(), QStringLiteral("Configuração salva."));
    // The message is removed later by the window itself, so events have to be processed until it
    // is gone; 5000 ms is only the upper bound.
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.pnlMensagem->text().isEmpty(); }, 5000)) << "cleared after a while";
    EXPECT_FALSE(ReadText(ini_).contains(QStringLiteral("nunca-na-tela")));

    // A key that types nothing (an arrow) marks nothing; "Valores padrão" does.
    ButtonOf(w, w.acnStop)->click();
    // The empty text is what makes this key count as no edit, although it goes through the same
    // press event as the 0 above.
    TypeKey(w.edtEndereco, Qt::Key_Left, QString());
    EXPECT_FALSE(w.ConfigHasChanged());
    w.acnTimeoutDefault->trigger();
    EXPECT_TRUE(w.ConfigHasChanged());
    EXPECT_TRUE(save->isVisible());
}

TEST_F(WardexGuiTest, TheStatusPanelIsRefreshedOnlyWhenCfgComesFirst)
{
    {
        // The parameter has blanks around it on purpose: it must be trimmed before it is compared.
        // The inner scope ends this reference before the second Window() call replaces the window.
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
    // Four times the 100 ms interval checked above, so a running timer would have filled the panel
    // by now.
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
    // Reads the colour of the first piece of text in a line; a line echoed in several colours
    // would be judged by its beginning.
    auto colourOf = [&](int block) {
        return doc->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
    };
    // Lines on screen carry a prefix in front of two blanks, so the comparison is made on their
    // end.
    EXPECT_TRUE(doc->findBlockByNumber(0).text().endsWith(QStringLiteral("  Iniciando serviço...")));
    EXPECT_EQ(colourOf(0), QColor(Qt::black));
    EXPECT_TRUE(doc->findBlockByNumber(1).text().endsWith(QStringLiteral("  Iniciado com sucesso!")));
    EXPECT_EQ(colourOf(1), QColor(0, 128, 0));
    EXPECT_TRUE(doc->findBlockByNumber(2).text().endsWith(QStringLiteral("  Parando serviço...")));
    EXPECT_EQ(colourOf(2), QColor(255, 0, 0));

    // From another thread the line is echoed by the main thread while the caller waits.
    bool done = false;
    // Log() blocks this thread until the main thread has echoed the line. The main thread
    // therefore has to process events before it joins; joining first would leave both waiting for
    // each other.
    std::thread t([&] {
        TRegisterLog::i().Log(QStringLiteral("de outra thread"), clYellow);
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.reLog->toPlainText().contains(QStringLiteral("de outra thread")); }, 5000));
    t.join();
    // A plain bool is enough here, because join() orders the thread's write before this read.
    EXPECT_TRUE(done);

    // No folder: no file, the echo still comes.
    TRegisterLog::i().SetProperties(w.reLog, QString(), QStringLiteral("ZEQWardexSvc"), 30);
    // Removed after the folder was switched off, so if the next line were written to a file the
    // folder would reappear and the last check would notice.
    QDir(logFolder_).removeRecursively();
    // Logged from the main thread, so the echo is there when the call returns and no events need
    // processing.
    TRegisterLog::i().Log(QStringLiteral("só na tela"));
    EXPECT_TRUE(w.reLog->toPlainText().contains(QStringLiteral("só na tela")));
    EXPECT_FALSE(QFileInfo::exists(logFolder_));
}

TEST_F(WardexGuiTest, InstallAndUninstallRunTheProgramThroughSelfDeletingBatchesAndSayHowItWent)
{
    auto recorder = std::make_shared<TRecordingDialogService>();
    // Takes the place of the real dialogs while the test runs; a modal message would otherwise
    // wait for somebody to close it.
    TScopedDialogService scoped(recorder);
    TFMMain& w = Window();
    const QString calls = dir_.filePath(QStringLiteral("calls.log"));
    // Collects the texts of the system messages so far, oldest first. The list is built anew on
    // each call, so its size tells how many runs have reported.
    auto shown = [&] {
        std::vector<QString> out;
        for (const TDialogEvent& e : recorder->Events())
            if (e.kind == TDialogEvent::SystemMessage)
                out.push_back(e.text);
        return out;
    };
    ButtonOf(w, w.acnInstallService)->click();
    // The click returns while the batch is still running. The action comes back only when the run
    // has ended, together with the message.
    EXPECT_FALSE(w.acnInstallService->isEnabled()) << "one install at a time";
    ASSERT_TRUE(ProcessEventsUntil([&] { return shown().size() == 1; }, 10000));
    EXPECT_EQ(ReadText(calls), QLatin1String("/install\n"));
    EXPECT_EQ(shown()[0], QStringLiteral("instalado: /install"));
    EXPECT_TRUE(w.acnInstallService->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(TempFile(QStringLiteral("ConnectServerInstall.bat")))) << "the batch deletes itself";

    ButtonOf(w, w.acnUninstallService)->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return shown().size() == 2; }, 10000));
    // The fake program appends, so the earlier install call is still in front of the uninstall
    // one.
    EXPECT_EQ(ReadText(calls), QLatin1String("/install\n/uninstall\n"));
    EXPECT_FALSE(QFileInfo::exists(TempFile(QStringLiteral("ConnectServerUninstall.bat"))))
        << "deleted by its bare name: it runs in the temp folder";

    // The program fails: its error text is shown, and the batch does not stay behind.
    ASSERT_TRUE(WriteText(exe_, "#!/bin/sh\necho 'ZEQWardexSvc: Permissão negada' >&2\nexit 1\n"));
    w.acnInstallService->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return shown().size() == 3; }, 10000));
    EXPECT_EQ(shown()[2], QStringLiteral("Não foi possível instalar o serviço:\nZEQWardexSvc: Permissão negada"));
    EXPECT_EQ(recorder->Events().back().icon, TMessageIcon::Exclamation);
    EXPECT_FALSE(QFileInfo::exists(TempFile(QStringLiteral("ConnectServerInstall.bat"))));

    // A temp folder that cannot be used: the reason is shown.
    WriteText(dir_.filePath(QStringLiteral("file")), "x");
    // TMPDIR now names a plain file, below which no folder can be created, so the uninstall fails
    // before a batch is started.
    qputenv("TMPDIR", dir_.filePath(QStringLiteral("file")).toUtf8());
    w.acnUninstallService->trigger();
    // No waiting here: this failure is reported before trigger() returns.
    ASSERT_EQ(shown().size(), 4u);
    EXPECT_TRUE(shown()[3].startsWith(QStringLiteral("Erro ao desinstalar o serviço: "))) << shown()[3].toStdString();
    // Longer than the bare prefix, which means that a reason follows it, without tying the test to
    // the system's wording.
    EXPECT_GT(shown()[3].size(), QStringLiteral("Erro ao desinstalar o serviço: ").size());
}

TEST_F(WardexGuiTest, ASaveIsRefusedWhenTheIniCannotHoldItAndNothingIsWritten)
{
    auto recorder = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scoped(recorder);
    const QByteArray original("[ZEQWARDEX]\r\nENDERECO=broker.lan\r\nCHAVE=123\r\n");
    WriteText(ini_, original);
    TFMMain& w = Window();
    // Compares raw bytes, because the ini is kept in Windows-1252 and decoding it as UTF-8 would
    // spoil characters such as ç.
    auto bytes = [&] {
        QFile f(ini_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case
    {
        const char* what;
        QString endereco, chave, message;
    };
    // In the first key ç, ã and € exist in Windows-1252 while → and ŝ do not, so the message must
    // name just those two. A blank address counts as an empty one.
    const Case cases[] = {
        {"a key outside Windows-1252", QStringLiteral("novo.lan"), QStringLiteral("chave-ção€→ŝ"),
         QStringLiteral("O campo \"Chave\" tem caracteres que o arquivo de configuração não pode guardar: →ŝ")},
        {"an address outside Windows-1252", QStringLiteral("serviço→"), QStringLiteral("1"),
         QStringLiteral("O campo \"Endereço\" tem caracteres")},
        {"an empty address", QString(), QStringLiteral("1"), QStringLiteral("Informe o \"Endereço\"")},
        {"a blank address", QStringLiteral("   "), QStringLiteral("1"), QStringLiteral("Informe o \"Endereço\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->Clear();
        w.edtEndereco->setText(c.endereco);
        w.edtChave->setText(c.chave);
        // Besides its own job, this action marks the configuration as changed, which setText does
        // not stand in for here; typing would do the same.
        w.acnTimeoutDefault->trigger();
        w.actSaveConfig->trigger();
        // A copy, so the message that a refused start may add further down does not disturb these
        // checks; Clear() drops it before the next case.
        const auto trace = recorder->Events();
        ASSERT_EQ(trace.size(), 1u);
        EXPECT_TRUE(trace[0].text.startsWith(c.message)) << trace[0].text.toStdString();
        EXPECT_EQ(bytes(), original);
        EXPECT_TRUE(w.ConfigHasChanged()) << "the edits are still unsaved";
        EXPECT_TRUE(w.pnlMensagem->text().isEmpty());
        // Starting does not go on with settings other than those shown.
        w.acnStart->trigger();
        // Starting with unsaved edits saves first, and since that save is refused the start has to
        // end there.
        EXPECT_NE(w.dm()->Status(), ssConectado);
    }

    // A read-only ini: refused, unchanged; a writable one of another user keeps its owner.
    recorder->Clear();
    // When the tests run as root, the system lets a read-only file be opened for writing, so the
    // refusal expected below cannot rest on a failed open.
    const QByteArray native = QFile::encodeName(ini_);
    ::chmod(native.constData(), 0444);
    w.edtEndereco->setText(QStringLiteral("novo.lan"));
    w.edtChave->setText(QStringLiteral("chave-ção€"));
    w.actSaveConfig->trigger();
    ASSERT_EQ(recorder->Events().size(), 1u);
    EXPECT_TRUE(recorder->Events()[0].text.contains(QStringLiteral("somente leitura")))
        << recorder->Events()[0].text.toStdString();
    EXPECT_EQ(bytes(), original);
    EXPECT_TRUE(w.ConfigHasChanged());

    ::chmod(native.constData(), 0664);
    // Changing the owner takes root. For another user the file stays his own, and the later
    // comparison only shows that the save left it so.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
    }
    // Taken after the mode and owner were set, so it is the state the save has to preserve.
    struct stat before {};
    ::stat(native.constData(), &before);
    w.actSaveConfig->trigger();
    // Still the one refusal from before: the successful save adds no dialog.
    EXPECT_EQ(recorder->Events().size(), 1u);
    EXPECT_EQ(w.pnlMensagem->text(), QStringLiteral("Configuração salva."));
    EXPECT_FALSE(w.ConfigHasChanged());
    // One byte per character in Windows-1252: ç is E7, ã is E3 and € is 80, where UTF-8 would need
    // two or three. Sections, key order and CRLF line ends stay as they were.
    EXPECT_EQ(bytes(), QByteArray("[ZEQWARDEX]\r\nENDERECO=novo.lan\r\nCHAVE=chave-\xE7\xE3o\x80\r\n"));
    struct stat after {};
    ::stat(native.constData(), &after);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // The mask drops the file type bits, leaving the permissions to compare. A save that put a new
    // file in place of the old could lose them along with the owner.
    EXPECT_EQ(after.st_mode & 07777, 0664u);
}

TEST_F(WardexGuiTest, ClosingWithUnsavedEditsAsksAndNoKeepsTheWindowAndTheEdits)
{
    auto recorder = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scoped(recorder);
    TFMMain& w = Window({QStringLiteral("cfg")});
    w.show();
    w.acnStart->trigger();

    // Without edits nothing is asked; with them, "Não" (and closing the question) keep all.
    w.edtChave->setText(QStringLiteral("editada"));
    w.acnTimeoutDefault->trigger();
    // Answers are used in the order queued: 2 is "Não" for the first close, -1 is the question
    // closed without an answer for the second.
    recorder->QueueAnswer(2);
    recorder->QueueAnswer(-1);
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.edtChave->text(), QStringLiteral("editada"));
    EXPECT_EQ(w.dm()->Status(), ssConectado) << "the stop step runs only when the window really closes";
    const auto asked = recorder->Messages();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, QStringLiteral("Existem alterações não gravadas na configuração. Deseja sair e descartá-las?"));
    EXPECT_EQ(asked[0].buttons[0].caption, QStringLiteral("Sim"));
    EXPECT_EQ(asked[0].buttons[1].caption, QStringLiteral("Não"));
    // The recorder shows no window, so a real form is built from the recorded message to see which
    // button Enter would press. Buttons count from 1: 1 is "Sim", 2 is "Não".
    TMessageForm form(asked[0]);
    EXPECT_TRUE(form.Button(2)->isDefault()) << "Enter keeps the edits";
    EXPECT_FALSE(form.Button(1)->isDefault());

    // "Sair" asks the same.
    w.acnStop->trigger();
    recorder->QueueAnswer(2);
    w.actSair->trigger();
    EXPECT_EQ(recorder->Messages().size(), 3u);

    recorder->QueueAnswer(1);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(recorder->Messages().size(), 4u);
    EXPECT_EQ(ReadText(ini_), QStringLiteral("[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=1\r\n")) << "discarded";
}

TEST_F(WardexGuiTest, TheWindowShowsTheLiveLogBoundedAndLeavesTheReaderWhereHeIs)
{
    TFMMain& w = Window({QStringLiteral("cfg")});
    w.show();
    QScrollBar* bar = w.reLog->verticalScrollBar();
    // Logs count lines numbered from the first argument; the calls below continue each other's
    // numbers, so a line's text shows its place in the sequence.
    auto log = [](int from, int count) {
        for (int i = from; i < from + count; ++i)
            TRegisterLog::i().Log(QStringLiteral("linha %1").arg(i));
    };
    log(0, 300);
    // Gives the document and scroll bar time to take in the lines before their positions are read.
    ProcessEventsFor(50);
    EXPECT_TRUE(w.reLog->toPlainText().contains(QStringLiteral("  linha 299"))) << "shown without logtela";
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "a reader at the bottom follows";

    // A reader who scrolled up stays on his line, also while the oldest lines go.
    bar->setValue(bar->maximum() / 2);
    // The text of the line at the top left corner of the view. Comparing it rather than the scroll
    // value works even when lines removed above shift that value.
    auto firstVisible = [&] { return w.reLog->cursorForPosition(QPoint(2, 2)).block().text(); };
    const QString reading = firstVisible();
    log(300, 50);
    EXPECT_EQ(firstVisible(), reading);
    const QTextDocument* doc = w.reLog->document();
    const int limit = doc->maximumBlockCount();
    ASSERT_GT(limit, 0);
    log(350, limit);
    EXPECT_LE(doc->blockCount(), limit);
    EXPECT_FALSE(w.reLog->toPlainText().contains(QStringLiteral("  linha 0\n"))) << "the oldest lines went";
    EXPECT_TRUE(w.reLog->toPlainText().contains(QStringLiteral("  linha %1").arg(349 + limit)));
    // The document is full: each new line drops the oldest, and the reader's line stays put.
    bar->setValue(bar->maximum() / 2);
    const QString readingFull = firstVisible();
    log(350 + limit, 50);
    EXPECT_EQ(firstVisible(), readingFull);

    bar->setValue(bar->maximum());
    log(400 + limit, 5);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(Log().contains(QStringLiteral("linha 0"))) << "the file keeps every line";
}

TEST_F(WardexGuiTest, ClosingStopsTheModule)
{
    TFMMain& w = Window();
    w.show();
    w.acnStart->trigger();
    ASSERT_EQ(w.dm()->Status(), ssConectado);
    // Nothing was edited, so the window closes without a question and goes straight to stopping
    // the module.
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
    // The name is found whatever its case, while an unknown one further down gives false.
    EXPECT_TRUE(TSkinRegistry::Apply(QStringLiteral("foggyzeq"), &probe));
    EXPECT_EQ(probe.palette().color(QPalette::Window), FoggyZEQSkin().Palette.color(QPalette::Window));
    EXPECT_FALSE(TSkinRegistry::Apply(QStringLiteral("Nenhuma"), &probe));
    // The registry is shared by the process, so the skin is taken out again and later tests do not
    // find it there.
    UnregisterFoggyZEQ();
    EXPECT_FALSE(TSkinRegistry::Names().contains(QStringLiteral("FoggyZEQ")));
}

// The log on screen shows each line in its colour.
TEST_F(WardexGuiTest, TheWindowsLogShowsItsLinesInTheirColours)
{
    TFMMain& w = Window({QStringLiteral("cfg"), QStringLiteral("logtela")});
    w.show();
    w.acnStart->trigger();
    TRegisterLog::i().Log(QStringLiteral("Ping Failed..."), clRed);
    TRegisterLog::i().Log(QStringLiteral("Reconectando..."), clYellow);
    w.acnTimeoutDefault->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.reLog->toPlainText().contains(QStringLiteral("Reconectando...")); }, 5000));
    // Delivers what is still queued, such as layout and repaint requests, so that the picture
    // shows the finished window.
    QCoreApplication::sendPostedEvents();
    const QImage foto = testsupport::SalvaTela(w, QStringLiteral("service-window"));
    ASSERT_TRUE(w.reLog->isVisible());
    const QRect log = testsupport::RegiaoNaTela(foto, w, *w.reLog->viewport());
    int vermelhos = 0;
    int amarelos = 0;
    // Scans just the log's area, cut off at the picture's edges, so red or yellow elsewhere in the
    // window does not count.
    for (int y = log.top(); y <= log.bottom() && y < foto.height(); ++y)
        for (int x = log.left(); x <= log.right() && x < foto.width(); ++x) {
            const QColor c = foto.pixelColor(x, y);
            // The limits keep the two colours apart: (255, 0, 0) counts as red, (255, 255, 0) as
            // yellow and not red. Blended pixels at the edges of letters may fall in neither,
            // hence the low demand of more than 10.
            vermelhos += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            amarelos += c.red() > 200 && c.green() > 200 && c.blue() < 60;
        }
    EXPECT_GT(vermelhos, 10);
    EXPECT_GT(amarelos, 10);
}

} // namespace
