// systemd units in a temp folder with a recording systemctl.
#include "platform/os/OSError.h"
#include "platform/os/Processes.h"
#include "platform/os/ServiceManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// A systemctl stand-in that appends one line per call, "[arg1][arg2]...", to calls.log,
// and fails with exit code 3 while a file named "fail" exists beside it.
class FakeSystemctl
{
public:
    FakeSystemctl()
    {
        EXPECT_TRUE(dir_.isValid());
        units_ = dir_.filePath(QStringLiteral("units"));
        QDir().mkpath(units_);
        script_ = dir_.filePath(QStringLiteral("systemctl"));
        QFile f(script_);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The brackets keep the argument borders visible: "[a b]" is one argument and "[a][b]" are
        // two. The line is logged before the check for the fail file, so failing calls appear in
        // the log as well.
        f.write(QStringLiteral("#!/bin/sh\n"
                               "line=''\n"
                               "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                               "printf '%s\\n' \"$line\" >> '%1/calls.log'\n"
                               "if [ -f '%1/fail' ]; then echo 'unit broke' >&2; exit 3; fi\n")
                    .arg(dir_.path())
                    .toUtf8());
        // Must be closed before the first run: the text has to be on disk, and Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Points the code under test at the temp folder and the script, so no real unit is touched.
    TSystemdSettings Settings() const { return TSystemdSettings{units_, script_}; }
    QString UnitDir() const { return units_; }

    // No log file means no call so far and gives an empty list. The log is not emptied between
    // steps, so each expectation lists the whole history of its test.
    QStringList Calls() const
    {
        QFile f(dir_.filePath(QStringLiteral("calls.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The script is a process of its own, so the switch is a file it can see. It takes effect with
    // the next call and the script need not be rewritten.
    void SetFailing(bool failing)
    {
        const QString flag = dir_.filePath(QStringLiteral("fail"));
        if (failing) {
            QFile f(flag);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(flag);
        }
    }

private:
    // Holds the units, the script, the log and the fail flag, and removes them all when the object
    // goes away.
    QTemporaryDir dir_;
    QString units_;
    QString script_;
};

// A minimal definition that is accepted as it stands. Tests change single fields of it, so a
// different outcome comes from that field.
TServiceDefinition Wardex()
{
    TServiceDefinition d;
    d.name = QStringLiteral("ZEQWardexSvc");
    d.description = QStringLiteral("ZEQ Wardex Svc");
    d.executable = QStringLiteral("/opt/zeq/ZEQWardexSvc");
    return d;
}

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(ServiceManager, UnitFileText)
{
    TServiceDefinition d = Wardex();
    d.environmentFile = QStringLiteral("/opt/zeq/ZEQWardexSvc/ZEQWardexSvc.env");
    // The second folder contains a blank. ReadWritePaths is a blank-separated list, so without the
    // quotes it would be read as two entries.
    d.writablePaths = {QStringLiteral("/opt/zeq/ZEQWardexSvc"), QStringLiteral("/var/lib/zeq x")};
    // Compares the whole text, so a setting that is added, dropped or moved has to be changed here
    // too.
    EXPECT_EQ(TServiceManager::UnitFileText(d).toStdString(),
              "[Unit]\n"
              "Description=ZEQ Wardex Svc\n"
              "Wants=network-online.target\n"
              "After=network-online.target\n"
              "\n[Service]\n"
              "Type=simple\n"
              "ExecStart=\"/opt/zeq/ZEQWardexSvc\"\n"
              "EnvironmentFile=/opt/zeq/ZEQWardexSvc/ZEQWardexSvc.env\n"
              "Restart=on-failure\n"
              "RestartSec=5\n"
              "NoNewPrivileges=yes\n"
              "PrivateTmp=yes\n"
              "PrivateDevices=yes\n"
              "PrivateMounts=yes\n"
              "ProtectHome=yes\n"
              "ProtectSystem=full\n"
              "ReadWritePaths=\"/opt/zeq/ZEQWardexSvc\" \"/var/lib/zeq x\"\n"
              "ProtectKernelTunables=yes\n"
              "ProtectKernelModules=yes\n"
              "ProtectKernelLogs=yes\n"
              "ProtectControlGroups=yes\n"
              "ProtectClock=yes\n"
              "ProtectHostname=yes\n"
              "RestrictRealtime=yes\n"
              "RestrictSUIDSGID=yes\n"
              "RestrictNamespaces=yes\n"
              "LockPersonality=yes\n"
              "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
              "SystemCallArchitectures=native\n"
              "SystemCallFilter=~@clock @cpu-emulation @debug @module @mount @obsolete @raw-io @reboot @swap\n"
              "SystemCallErrorNumber=EPERM\n"
              "\n[Install]\n"
              "WantedBy=multi-user.target\n");

    // With these fields empty the whole line is left out, not written with an empty value.
    d.environmentFile.clear();
    d.writablePaths.clear();
    const QString bare = TServiceManager::UnitFileText(d);
    EXPECT_FALSE(bare.contains(QLatin1String("EnvironmentFile")));
    EXPECT_FALSE(bare.contains(QLatin1String("ReadWritePaths")));
}

// systemd reads % as the start of a specifier and $ as a variable in a command line, so both are
// doubled to stay literal.
TEST(ServiceManager, ExecStartQuotesEveryWord)
{
    TServiceDefinition d = Wardex();
    d.executable = QStringLiteral("/opt/my app/100% zeq");
    // "50%" becomes "50%%" and "$HOME" becomes "$$HOME". The empty argument is kept as a pair of
    // quotes, otherwise the ones after it would move up a place. Inner double quotes and
    // backslashes each get a backslash, while the apostrophe needs none.
    d.arguments = {QStringLiteral("50%"), QStringLiteral("$HOME"), QString(), QStringLiteral("it's \"x\"\\y")};
    d.description = QStringLiteral("100% up");
    // This path is written without quotes, blank included, because the setting takes the rest of
    // the line. Only the % is doubled.
    d.environmentFile = QStringLiteral("/etc/zeq %i/env");
    const QString text = TServiceManager::UnitFileText(d);
    EXPECT_TRUE(text.contains(QLatin1String(
        "ExecStart=\"/opt/my app/100%% zeq\" \"50%%\" \"$$HOME\" \"\" \"it's \\\"x\\\"\\\\y\"\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Description=100%% up\n")));
    EXPECT_TRUE(text.contains(QLatin1String("EnvironmentFile=/etc/zeq %%i/env\n")));
}

// A unit file is made of lines, so a line break inside a value would start a setting of its own:
// "x\nExecStartPre=/bin/rm" would add a command. A backslash at the end of a line joins it to the
// next one, which would swallow the setting after the description. Such values are refused and not
// escaped.
TEST(ServiceManager, RefusesUnusableDefinitions)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(TServiceDefinition&);
    };
    const Case cases[] = {
        {"relative executable", [](TServiceDefinition& d) { d.executable = QStringLiteral("ZEQWardexSvc"); }},
        {"line break in description",
         [](TServiceDefinition& d) { d.description = QStringLiteral("x\nExecStartPre=/bin/rm"); }},
        {"line break in argument", [](TServiceDefinition& d) { d.arguments = {QStringLiteral("a\nb")}; }},
        {"blank in name", [](TServiceDefinition& d) { d.name = QStringLiteral("ZEQ Wardex"); }},
        {"slash in name", [](TServiceDefinition& d) { d.name = QStringLiteral("../evil"); }},
        {"empty name", [](TServiceDefinition& d) { d.name.clear(); }},
        {"relative environment file", [](TServiceDefinition& d) { d.environmentFile = QStringLiteral("env"); }},
        {"backslash in environment file",
         [](TServiceDefinition& d) { d.environmentFile = QStringLiteral("/etc/zeq\\"); }},
        {"relative writable folder", [](TServiceDefinition& d) { d.writablePaths = {QStringLiteral("Log")}; }},
        {"quote in writable folder", [](TServiceDefinition& d) { d.writablePaths = {QStringLiteral("/opt/a\"b")}; }},
        {"line break in writable folder",
         [](TServiceDefinition& d) { d.writablePaths = {QStringLiteral("/opt\nExecStartPre=/x")}; }},
        {"description ending in a backslash",
         [](TServiceDefinition& d) { d.description = QStringLiteral("ZEQ \\"); }},
        // Executable paths systemd will not run, whatever the quoting.
        {"quote in executable", [](TServiceDefinition& d) { d.executable = QStringLiteral("/opt/a\"b"); }},
        {"apostrophe in executable", [](TServiceDefinition& d) { d.executable = QStringLiteral("/opt/it's"); }},
        {"backslash in executable", [](TServiceDefinition& d) { d.executable = QStringLiteral("/opt/a\\b"); }},
        {"dollar in executable", [](TServiceDefinition& d) { d.executable = QStringLiteral("/opt/$HOME/x"); }},
        {"trailing blank in executable", [](TServiceDefinition& d) { d.executable = QStringLiteral("/opt/x "); }},
    };
    for (const Case& c : cases) {
        // A fresh definition for each case, so the changes do not add up and only the named one
        // can cause the exception.
        TServiceDefinition d = Wardex();
        c.change(d);
        EXPECT_THROW(TServiceManager::UnitFileText(d), EOSError) << c.what;
    }
}

TEST(ServiceManager, InstallThenUninstallLeavesNothing)
{
    FakeSystemctl fake;
    TServiceManager manager(fake.Settings());
    const QString unitFile = fake.UnitDir() + QStringLiteral("/ZEQWardexSvc.service");
    EXPECT_EQ(manager.UnitFilePath(QStringLiteral("ZEQWardexSvc")), unitFile);

    manager.Install(Wardex());
    // The installed file must equal the generated text, so nothing is added on the way to disk.
    EXPECT_EQ(ReadAll(unitFile), TServiceManager::UnitFileText(Wardex()));
    // This is mode 0644. Qt reports the rights of the current user beside those of the owner, so
    // the user flags appear as well when the test owns the file.
    EXPECT_EQ(QFile::permissions(unitFile),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                  | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The reload comes first so that systemd knows the new unit file when it is asked to enable
    // it.
    EXPECT_EQ(fake.Calls(), (QStringList{"[daemon-reload]", "[enable][ZEQWardexSvc.service]"}));

    // Installing again replaces the unit.
    TServiceDefinition changed = Wardex();
    changed.arguments = {QStringLiteral("--x")};
    // A second install is no error. It goes through the same reload and enable, so systemd sees
    // the changed command line.
    manager.Install(changed);
    EXPECT_EQ(ReadAll(unitFile), TServiceManager::UnitFileText(changed));

    manager.Uninstall(QStringLiteral("ZEQWardexSvc"));
    // Two calls from each install, then three from the uninstall: disable, stop, and a reload at
    // the end so that systemd forgets the unit.
    EXPECT_EQ(fake.Calls(),
              (QStringList{"[daemon-reload]", "[enable][ZEQWardexSvc.service]", "[daemon-reload]",
                           "[enable][ZEQWardexSvc.service]", "[disable][ZEQWardexSvc.service]",
                           "[stop][ZEQWardexSvc.service]", "[daemon-reload]"}));
    // Hidden entries are listed too, so a temporary file left over from writing the unit would be
    // noticed.
    EXPECT_TRUE(QDir(fake.UnitDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(ServiceManager, FailuresAreReported)
{
    FakeSystemctl fake;
    TServiceManager manager(fake.Settings());

    // Not installed: nothing is run.
    try {
        manager.Uninstall(QStringLiteral("ZEQWardexSvc"));
        ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("não está instalado"))) << e.what();
    }
    EXPECT_TRUE(fake.Calls().isEmpty());

    // systemctl fails: its exit code and output are in the message.
    fake.SetFailing(true);
    try {
        manager.Install(Wardex());
        ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
        // The message names the step that failed, followed by the exit code and the text the
        // script wrote to standard error.
        EXPECT_TRUE(e.Message().contains(QLatin1String("daemon-reload"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String("exit code 3: unit broke"))) << e.what();
    }
    // The failed reload ends the install: enable is not tried. The earlier uninstall ran nothing,
    // so this is the only line in the log.
    EXPECT_EQ(fake.Calls(), QStringList{"[daemon-reload]"});

    // While disable fails the unit file stays, so the uninstall can be repeated.
    fake.SetFailing(false);
    // The earlier failed install must not stand in the way of this one.
    manager.Install(Wardex());
    fake.SetFailing(true);
    EXPECT_THROW(manager.Uninstall(QStringLiteral("ZEQWardexSvc")), EOSError);
    // The file is what marks the service as installed. Had it been removed before the failure, the
    // second try would be turned away as not installed.
    EXPECT_TRUE(QFile::exists(manager.UnitFilePath(QStringLiteral("ZEQWardexSvc"))));
    fake.SetFailing(false);
    manager.Uninstall(QStringLiteral("ZEQWardexSvc"));
    EXPECT_FALSE(QFile::exists(manager.UnitFilePath(QStringLiteral("ZEQWardexSvc"))));

    // No systemctl at all, or no unit folder.
    TSystemdSettings missing = fake.Settings();
    // The path does not exist, so the failure is that the program cannot be started, unlike the
    // exit code 3 above.
    missing.systemctl = fake.UnitDir() + QStringLiteral("/no-such-systemctl");
    EXPECT_THROW(TServiceManager(missing).Install(Wardex()), EOSError);
    TSystemdSettings noDir = fake.Settings();
    // The unit folder is expected to exist already. A missing one ends in an exception.
    noDir.unitDir = fake.UnitDir() + QStringLiteral("/missing");
    EXPECT_THROW(TServiceManager(noDir).Install(Wardex()), EOSError);
    QFile::remove(manager.UnitFilePath(QStringLiteral("ZEQWardexSvc")));
}

TEST(ServiceManager, StartServiceRunsSystemctlStart)
{
    FakeSystemctl fake;
    // The name is passed on as it was given: the log below shows one call without the .service
    // ending and one with it.
    EXPECT_TRUE(StartService(QStringLiteral("ZEQConnectServerSvc"), fake.Settings()).Ok());
    EXPECT_TRUE(StartService(QStringLiteral("ZEQRouterSvc.service"), fake.Settings()).Ok());
    // A name starting with a dash would be read by systemctl as an option, and the others are not
    // plain unit names. These come back as a failed result with an error text and not as an
    // exception.
    for (const char* bad : {"-H", "a b", "x;rm -rf /", "", "../x"}) {
        const TProcessResult r = StartService(QString::fromLatin1(bad), fake.Settings());
        EXPECT_FALSE(r.Ok()) << bad;
        EXPECT_FALSE(r.errorText.isEmpty()) << bad;
    }
    // Only the two good names are in the log, so the refused ones were turned away before
    // systemctl was run.
    EXPECT_EQ(fake.Calls(), (QStringList{"[start][ZEQConnectServerSvc]", "[start][ZEQRouterSvc.service]"}));

    fake.SetFailing(true);
    const TProcessResult r = StartService(QStringLiteral("ZEQRouterSvc"), fake.Settings());
    EXPECT_FALSE(r.Ok());
    // A failure of systemctl is handed back in the result with its own exit code, where Install
    // throws instead.
    EXPECT_EQ(r.exitCode, 3);
}

TEST(ServiceManager, SettingsFromEnvironment)
{
    // The values are saved together with whether they were set at all, because an unset variable
    // and an empty one both read as empty bytes here.
    const QByteArray oldDir = qgetenv("ZEQ_SYSTEMD_UNIT_DIR");
    const QByteArray oldCtl = qgetenv("ZEQ_SYSTEMCTL");
    const bool hadDir = qEnvironmentVariableIsSet("ZEQ_SYSTEMD_UNIT_DIR");
    const bool hadCtl = qEnvironmentVariableIsSet("ZEQ_SYSTEMCTL");

    qunsetenv("ZEQ_SYSTEMD_UNIT_DIR");
    // One variable is unset and the other set to nothing, and both must lead to the default.
    qputenv("ZEQ_SYSTEMCTL", "");
    TSystemdSettings s = TSystemdSettings::FromEnvironment();
    EXPECT_EQ(s.unitDir, QStringLiteral("/etc/systemd/system"));
    EXPECT_EQ(s.systemctl, QStringLiteral("systemctl"));

    qputenv("ZEQ_SYSTEMD_UNIT_DIR", "/tmp/units");
    qputenv("ZEQ_SYSTEMCTL", "/tmp/fake-systemctl");
    s = TSystemdSettings::FromEnvironment();
    EXPECT_EQ(s.unitDir, QStringLiteral("/tmp/units"));
    EXPECT_EQ(s.systemctl, QStringLiteral("/tmp/fake-systemctl"));

    // The environment is shared by all tests in the program, so a variable that was unset before
    // is removed again and not left behind empty.
    hadDir ? qputenv("ZEQ_SYSTEMD_UNIT_DIR", oldDir) : qunsetenv("ZEQ_SYSTEMD_UNIT_DIR");
    hadCtl ? qputenv("ZEQ_SYSTEMCTL", oldCtl) : qunsetenv("ZEQ_SYSTEMCTL");
}

TEST(ServiceManager, ProgramFolderComesFromTheInstallSetting)
{
    TSystemdSettings s;
    s.installDir = QStringLiteral("/tmp/programs");
    EXPECT_EQ(TServiceManager(s).ProgramFolder(QStringLiteral("ZEQWardexSvc")), QStringLiteral("/tmp/programs/ZEQWardexSvc"));
    // The .service ending is dropped, so both spellings of a name lead to the same folder.
    EXPECT_EQ(TServiceManager(s).ProgramFolder(QStringLiteral("ZEQWardexSvc.service")),
              QStringLiteral("/tmp/programs/ZEQWardexSvc"));
    // A name with a slash could lead out of the install folder, so it is refused here as well.
    EXPECT_THROW(TServiceManager(s).ProgramFolder(QStringLiteral("../x")), EOSError);
    // The default applies to settings that were built without naming a folder.
    EXPECT_EQ(TSystemdSettings{}.installDir, QStringLiteral("/opt/zeq"));
}

TEST(ServiceManager, ASecretFileIsMadeOwnerOnlyAndOneOthersCanReachIsRefused)
{
    QTemporaryDir dir;
    const QString env = dir.filePath(QStringLiteral("x.env"));
    const QByteArray native = QFile::encodeName(env);
    // True means that the file was created by this call, with the given text as its first
    // contents.
    EXPECT_TRUE(TServiceManager::EnsureSecretFile(env, "K=\n"));
    EXPECT_EQ(ReadAll(env), QStringLiteral("K=\n"));
    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    // The mode must come out as exactly 0600, with no rights for group or others and no special
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // Kept as it is, whatever it holds.
    QFile f(env);
    // Rewriting an existing file leaves its mode alone, so the next call still meets an owner-only
    // file, now with contents of its own.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("K=segredo\n");
    f.close();
    // False means that an acceptable file was already there. The starting text is then ignored, so
    // a secret that was filled in is not lost.
    EXPECT_FALSE(TServiceManager::EnsureSecretFile(env, "K=\n"));
    EXPECT_EQ(ReadAll(env), QStringLiteral("K=segredo\n"));

    // 0644 lets both group and others read. The remaining four each add a single right: group
    // read, others read, group write, others write. One of them is enough for the file to be
    // refused, and the message names its path.
    for (mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
        ::chmod(native.constData(), mode);
        try {
            TServiceManager::EnsureSecretFile(env, "K=\n");
            ADD_FAILURE() << "mode " << std::oct << mode;
        } catch (const EOSError& e) {
            EXPECT_TRUE(e.Message().contains(env)) << e.what();
        }
        // A refusal leaves the contents untouched.
        EXPECT_EQ(ReadAll(env), QStringLiteral("K=segredo\n"));
    }
    ::chmod(native.constData(), 0600);
    // The target is back at 0600 and belongs to us, so the link itself is the reason for the
    // refusal.
    const QString link = dir.filePath(QStringLiteral("link.env"));
    ASSERT_TRUE(QFile::link(env, link));
    EXPECT_THROW(TServiceManager::EnsureSecretFile(link, "K=\n"), EOSError);
    // Giving a file to another user needs root, so this part is left out otherwise. The mode is
    // still 0600, which leaves the foreign owner as the reason for the refusal.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        EXPECT_THROW(TServiceManager::EnsureSecretFile(env, "K=\n"), EOSError) << "another user could change it";
    }
}
