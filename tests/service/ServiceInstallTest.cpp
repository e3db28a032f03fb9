// "/install" and "/uninstall" into temp folders with a recording systemctl: the program's own
// folder, its ini, log folder and secrets file, kept on a second install.
#include "service/ServiceApplication.h"
#include "service/UZEQWardexSvc.h"
#include "tests/service/WardexTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wardextest;

namespace {

// Runs the install and uninstall switches inside the test process, with the unit folder, systemctl
// and install folder all redirected below one temp folder. Each Run builds a new application and
// service from the same settings, so what carries over from one call to the next is what lies on
// disk. The tests then compare file contents, modes, the unit's text, the recorded systemctl calls
// and the captured output. ReadText returns a marker for a missing file, which keeps it apart from
// an empty one.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<ausente>");
}

// Keeps the permission bits together with setuid, setgid and sticky. A failed stat gives 0, which
// matches none of the modes expected here.
mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A built program (a small script) with its ini beside it, a unit folder, a systemctl that
// records its calls and an install folder, all in one temp folder.
class ServiceInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir().mkpath(dir_.filePath(QStringLiteral("build/service")));
        QDir().mkpath(dir_.filePath(QStringLiteral("units")));
        built_ = dir_.filePath(QStringLiteral("build/service/ZEQWardexSvc"));
        // The echoed version tells later which build an installed copy came from.
        ASSERT_TRUE(WriteText(built_, "#!/bin/sh\necho v1\n"));
        QFile::setPermissions(built_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(WriteText(built_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=broker.lan\r\n"));
        const QString ctl = dir_.filePath(QStringLiteral("systemctl"));
        ASSERT_TRUE(WriteText(ctl, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n")
                                       .arg(dir_.filePath(QStringLiteral("calls.log")))
                                       .toUtf8()));
        QFile::setPermissions(ctl, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        settings_.unitDir = dir_.filePath(QStringLiteral("units"));
        settings_.systemctl = ctl;
        // Not created here, so the install has to make the whole path itself.
        settings_.installDir = dir_.filePath(QStringLiteral("opt/zeq"));
        folder_ = settings_.installDir + QStringLiteral("/ZEQWardexSvc");
    }

    // Runs the program's switch; its exit status, what it printed in out and err.
    int Run(const QString& sw)
    {
        // The switch is the whole parameter list; the path of the program to install is passed
        // separately.
        TServiceApplication app({sw}, nullptr, built_, settings_);
        TZEQWardexSvc service(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = app.Run(service);
        // Both captures must be ended before returning, because gtest allows one at a time for
        // each stream and the next Run starts new ones.
        out_ = QString::fromStdString(testing::internal::GetCapturedStdout());
        err_ = QString::fromStdString(testing::internal::GetCapturedStderr());
        return rc;
    }
    QString Unit() const { return ReadText(settings_.unitDir + QStringLiteral("/ZEQWardexSvc.service")); }
    QString Installed(const QString& name) const { return folder_ + u'/' + name; }

    QTemporaryDir dir_;
    QString built_, folder_, out_, err_;
    TSystemdSettings settings_;
};

TEST_F(ServiceInstallTest, InstallsAFolderOfItsOwnAndAgainKeepsIniAndSecrets)
{
    ASSERT_EQ(Run(QStringLiteral("/install")), 0) << err_.toStdString();
    const QString exe = Installed(QStringLiteral("ZEQWardexSvc"));
    const QString env = Installed(QStringLiteral("ZEQWardexSvc.env"));
    const QString ini = Installed(QStringLiteral("ZEQWardexSvc.ini"));
    EXPECT_TRUE(out_.contains(QStringLiteral("instalado e habilitado: ") + exe)) << out_.toStdString();
    EXPECT_TRUE(out_.contains(env)) << "the new secrets file is named";

    EXPECT_EQ(ReadText(exe), QStringLiteral("#!/bin/sh\necho v1\n"));
    // The built file is 0700, so the install sets this mode itself instead of carrying the
    // source's over.
    EXPECT_EQ(ModeOf(exe), 0755u);
    EXPECT_EQ(ReadText(ini), QStringLiteral("[ZEQWARDEX]\r\nENDERECO=broker.lan\r\n")) << "copied from the build";
    EXPECT_TRUE(QFileInfo(Installed(QStringLiteral("Log"))).isDir());
    EXPECT_EQ(ModeOf(env), 0600u);
    // The password's line is there with an empty value, ready for the administrator to fill in.
    EXPECT_TRUE(ReadText(env).contains(QStringLiteral("\nZEQ_WARDEX_SENHA=\n")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(env).constData(), &st), 0);
    // The secrets file belongs to the effective user who ran the install.
    EXPECT_EQ(st.st_uid, ::geteuid());

    const QString unit = Unit();
    EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=\"%1\"\n").arg(exe))) << unit.toStdString();
    // In a unit file a "-" before the path would let the service start without the file.
    EXPECT_TRUE(unit.contains(QStringLiteral("EnvironmentFile=%1\n").arg(env))) << "required, no \"-\"";
    EXPECT_TRUE(unit.contains(QStringLiteral("ReadWritePaths=\"%1\"\n").arg(folder_)));
    EXPECT_FALSE(unit.contains(dir_.filePath(QStringLiteral("build")))) << "nothing of the build tree";
    // The reload comes first so that systemd knows the new unit when it is enabled. The exact
    // match also shows that the install does not start the service.
    EXPECT_EQ(ReadText(dir_.filePath(QStringLiteral("calls.log"))), QStringLiteral("daemon-reload\nenable ZEQWardexSvc.service\n"));

    // The administrator configures the installed copy; then a rebuild and a new install.
    ASSERT_TRUE(WriteText(ini, "[ZEQWARDEX]\r\nENDERECO=producao\r\n"));
    ASSERT_TRUE(WriteText(env, "ZEQ_WARDEX_SENHA=segredo\n"));
    ASSERT_TRUE(WriteText(built_, "#!/bin/sh\necho v2\n"));
    // Differs from both the first build's ini and the administrator's, so the check below can tell
    // which one survived.
    ASSERT_TRUE(WriteText(built_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=teste\r\n"));
    ASSERT_EQ(Run(QStringLiteral("/install")), 0) << err_.toStdString();
    EXPECT_FALSE(out_.contains(env)) << "no new secrets file to announce";
    // A second install replaces the program, while the ini and the secrets file stay as the
    // administrator left them.
    EXPECT_EQ(ReadText(exe), QStringLiteral("#!/bin/sh\necho v2\n"));
    EXPECT_EQ(ReadText(ini), QStringLiteral("[ZEQWARDEX]\r\nENDERECO=producao\r\n"));
    EXPECT_EQ(ReadText(env), QStringLiteral("ZEQ_WARDEX_SENHA=segredo\n"));
    EXPECT_EQ(ModeOf(env), 0600u);

    // A clean of the build tree leaves the installed service whole.
    ASSERT_TRUE(QDir(dir_.filePath(QStringLiteral("build"))).removeRecursively());
    // Holds because the install made a real copy; a link into the build tree would now be broken.
    EXPECT_EQ(ReadText(exe), QStringLiteral("#!/bin/sh\necho v2\n"));

    // Uninstalling removes the unit and leaves the folder with its configuration and logs.
    ASSERT_EQ(Run(QStringLiteral("/uninstall")), 0) << err_.toStdString();
    EXPECT_TRUE(out_.contains(QStringLiteral("desinstalado"))) << out_.toStdString();
    EXPECT_FALSE(QFileInfo::exists(settings_.unitDir + QStringLiteral("/ZEQWardexSvc.service")));
    EXPECT_EQ(ReadText(ini), QStringLiteral("[ZEQWARDEX]\r\nENDERECO=producao\r\n"));
}

TEST_F(ServiceInstallTest, ASecretsFileOthersCanReadStopsTheInstall)
{
    // The folder is made in advance with an explicit mode, since the umask would otherwise decide
    // it.
    QDir().mkpath(folder_);
    ::chmod(QFile::encodeName(folder_).constData(), 0755);
    const QString env = Installed(QStringLiteral("ZEQWardexSvc.env"));
    ASSERT_TRUE(WriteText(env, "ZEQ_WARDEX_SENHA=segredo\n"));
    ::chmod(QFile::encodeName(env).constData(), 0644);

    // Mode 0644 lets group and others read the password. The refusal comes before the first copy,
    // so no program, unit or systemctl call may be found afterwards.
    EXPECT_EQ(Run(QStringLiteral("/install")), 1);
    EXPECT_TRUE(err_.contains(env)) << err_.toStdString();
    EXPECT_TRUE(err_.contains(QStringLiteral("chmod 600"))) << err_.toStdString();
    EXPECT_TRUE(out_.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Installed(QStringLiteral("ZEQWardexSvc")))) << "nothing copied";
    EXPECT_EQ(Unit(), QStringLiteral("<ausente>"));
    EXPECT_EQ(ModeOf(env), 0644u) << "the administrator's file is not changed behind his back";
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("calls.log"))));

    // A program folder others may write in is refused too: the service runs what it holds.
    ::chmod(QFile::encodeName(env).constData(), 0600);
    ::chmod(QFile::encodeName(folder_).constData(), 0777);
    // The secrets file is back at 0600, so the folder's 0777 is what stops this run.
    EXPECT_EQ(Run(QStringLiteral("/install")), 1);
    EXPECT_TRUE(err_.contains(folder_)) << err_.toStdString();
    ::chmod(QFile::encodeName(folder_).constData(), 0755);
    // With both modes in order the same install succeeds, so the refusals left nothing behind that
    // blocks it.
    EXPECT_EQ(Run(QStringLiteral("/install")), 0) << err_.toStdString();
}

TEST_F(ServiceInstallTest, FailuresArePrintedWithTheirReason)
{
    // This unit folder does not exist, and the install reports it by path instead of creating it.
    settings_.unitDir = dir_.filePath(QStringLiteral("no-units"));
    EXPECT_EQ(Run(QStringLiteral("/install")), 1);
    EXPECT_TRUE(err_.contains(settings_.unitDir)) << err_.toStdString();
    // No unit was written by the failed install, so uninstalling is an error with its own message
    // and not a silent success.
    EXPECT_EQ(Run(QStringLiteral("/uninstall")), 1);
    EXPECT_TRUE(err_.contains(QStringLiteral("não está instalado"))) << err_.toStdString();
}

} // namespace
