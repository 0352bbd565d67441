// SPDX-License-Identifier: GPL-3.0-or-later
// The vortane program run as a user runs it, without a desktop: what it
// prints and its exit status for --help, --version, a missing or unreachable
// display, bad options, and a device name that matches no row.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <string_view>

namespace vortane::test {
namespace {

struct ProgramRun {
    int exit_code = -1;
    QString out;
    QString err;
};

QCoreApplication& core_application() {
    static int argc = 1;
    static char name[] = "vortane_process_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// No display of any kind, and no sound server to start.
QProcessEnvironment headless_environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    // Never the user's kept settings.
    static QTemporaryDir config_home;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home.path());
    return env;
}

ProgramRun run_vortane(const QStringList& args, const QProcessEnvironment& env) {
    core_application();
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VORTANE_PROGRAM), args);
    ProgramRun run;
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "could not start " << VORTANE_PROGRAM;
        return run;
    }
    // A window that opened by mistake never ends by itself.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "vortane did not end";
        return run;
    }
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The program's own lines on standard error (Qt may add warnings of its own).
QStringList own_lines(const QString& err) {
    return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^vortane: ")));
}

TEST(VortaneProgram, HelpAndVersionNeedNoDisplay) {
    const ProgramRun help = run_vortane({QStringLiteral("--help")}, headless_environment());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: vortane"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--low-latency")));
    EXPECT_EQ(help.err, QString());

    const ProgramRun version = run_vortane({QStringLiteral("--version")}, headless_environment());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, QStringLiteral("vortane " VORTANE_VERSION "\n"));
    EXPECT_EQ(version.err, QString());
}

TEST(VortaneProgram, ListRigsPrintsHamlibsModelsWithoutADisplay) {
    // In sanitizer builds, hamlib's table of models, kept to the end of the
    // process, is not counted as a leak of the program's.
    QProcessEnvironment env = headless_environment();
    QTemporaryDir dir;
    QFile suppressions(dir.filePath(QStringLiteral("lsan.supp")));
    ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
    suppressions.write("leak:libhamlib.so\n");
    suppressions.close();
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("print_suppressions=0:suppressions=") + suppressions.fileName());
    const ProgramRun run = run_vortane({QStringLiteral("--list-rigs")}, env);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, QString());
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_GT(lines.size(), 100);
    EXPECT_TRUE(lines.contains(QStringLiteral("     1  Hamlib Dummy")));
    EXPECT_TRUE(lines.contains(QStringLiteral("     2  Hamlib NET rigctl")));
}

TEST(VortaneProgram, WithoutADisplayItSaysSoInOneLine) {
    const ProgramRun run = run_vortane({QStringLiteral("--preset"), QStringLiteral("cw400")}, headless_environment());
    EXPECT_EQ(run.exit_code, 1);  // not Qt's abort
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("vortane: no display found"))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
}

// DISPLAY naming an X server that is not there: Qt's X11 platform would abort
// (134); the program says so and ends with 1, whether X11 is Qt's own choice
// or asked for.
TEST(VortaneProgram, AnUnreachableXServerIsSaidInOneLine) {
    for (const char* platform : {"", "xcb"}) {
        QProcessEnvironment env = headless_environment();
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
        if (*platform != '\0') env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        const ProgramRun run = run_vortane({}, env);
        EXPECT_EQ(run.exit_code, 1) << platform << "\n" << run.err.toStdString();
        EXPECT_EQ(own_lines(run.err),
                  QStringList{QStringLiteral("vortane: cannot open the display \":99\": no X server answers there")})
            << run.err.toStdString();
    }
}

TEST(VortaneProgram, BadOptionsEndWithStatusTwo) {
    const QStringList cases[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("--pitch"), QStringLiteral("loud")},
        {QStringLiteral("recording.wav")},
    };
    for (const QStringList& args : cases) {
        const ProgramRun run = run_vortane(args, headless_environment());
        EXPECT_EQ(run.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_EQ(own_lines(run.err).size(), 1) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    }
}

// On Qt's offscreen platform with one ALSA device, "default": the window
// starts and lists it, but a name that matches no row ends the program
// before the window is shown (a shown window would never end).
TEST(VortaneProgram, ADeviceNameThatMatchesNoRowEndsWithStatusTwo) {
    QTemporaryDir runtime_dir;
    ASSERT_TRUE(runtime_dir.isValid());
    QProcessEnvironment env = headless_environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALSA_CONFIG_PATH"), QStringLiteral(VORTANE_TEST_ALSA_CONFIG));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir.path());

    struct Case {
        QStringList args;
        QString message;
    };
    const Case cases[] = {
        {{QStringLiteral("--input"), QStringLiteral("nosuch")},
         QStringLiteral("vortane: --input nosuch: no device row contains 'nosuch' (rows: default)")},
        // The input matches; the output still stops everything.
        {{QStringLiteral("--input"), QStringLiteral("DEF"), QStringLiteral("--output=nosuch"),
          QStringLiteral("--start")},
         QStringLiteral("vortane: --output nosuch: no device row contains 'nosuch' (rows: default)")},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_vortane(c.args, env);
        EXPECT_EQ(run.exit_code, 2) << c.args.join(' ').toStdString() << "\n" << run.err.toStdString();
        EXPECT_EQ(own_lines(run.err), QStringList{c.message}) << run.err.toStdString();
    }
}

// A window on Qt's offscreen platform with one null ALSA device, and a
// settings folder of its own.
struct OffscreenRun {
    OffscreenRun() {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ALSA_CONFIG_PATH"), QStringLiteral(VORTANE_TEST_ALSA_CONFIG));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home.path());
    }
    QTemporaryDir runtime_dir;
    QTemporaryDir config_home;
    QProcessEnvironment env = headless_environment();
};

// --reset forgets the kept settings before anything else happens; without
// it a run that ends early leaves them as they were.
TEST(VortaneProgram, ResetForgetsTheKeptSettings) {
    const OffscreenRun setup;
    ASSERT_TRUE(setup.runtime_dir.isValid() && setup.config_home.isValid());
    const QProcessEnvironment& env = setup.env;
    const QString conf = setup.config_home.filePath(QStringLiteral("vortane/vortane.conf"));

    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "--reset" : "no --reset");
        {
            QSettings kept(conf, QSettings::IniFormat);
            kept.setValue(QStringLiteral("filter/button"), QStringLiteral("cw400"));
        }
        QStringList args{QStringLiteral("--input"), QStringLiteral("nosuch")};  // ends before the window shows
        if (reset) args.prepend(QStringLiteral("--reset"));
        const ProgramRun run = run_vortane(args, env);
        EXPECT_EQ(run.exit_code, 2) << run.err.toStdString();
        QSettings kept(conf, QSettings::IniFormat);
        EXPECT_EQ(kept.value(QStringLiteral("filter/button")).toString(), reset ? QString() : QStringLiteral("cw400"));
    }
}

// Kept settings are saved a little after each change, so a run killed
// outright keeps them, and one asked to end (SIGTERM, SIGHUP) saves them on
// the way out as Exit would.
TEST(VortaneProgram, KeptSettingsSurviveAnyEnd) {
    const OffscreenRun setup;
    ASSERT_TRUE(setup.runtime_dir.isValid() && setup.config_home.isValid());
    const QProcessEnvironment& env = setup.env;
    const QString conf = setup.config_home.filePath(QStringLiteral("vortane/vortane.conf"));
    auto kept = [&](const char* key) { return QSettings(conf, QSettings::IniFormat).value(key).toString(); };

    struct Case {
        const char* how;
        QStringList args;
        QString button;
        const char* switched;  // the DSP switch the run turned on
    } cases[] = {
        {"SIGKILL", {QStringLiteral("--preset"), QStringLiteral("cw200"), QStringLiteral("--nr2")}, QStringLiteral("cw200"),
         "GroupBoxDsp/ck_nr2"},
        {"SIGTERM", {QStringLiteral("--preset"), QStringLiteral("ssb2400"), QStringLiteral("--agc")},
         QStringLiteral("ssb2400"), "GroupBoxDsp/ck_agc"},
        {"SIGHUP", {QStringLiteral("--preset"), QStringLiteral("cw50"), QStringLiteral("--nb")}, QStringLiteral("cw50"),
         "GroupBoxDsp/ck_nb"},
    };
    core_application();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QFile::remove(conf);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VORTANE_PROGRAM), c.args);
        ASSERT_TRUE(process.waitForStarted());
        // Saved while it runs, without any end: wait for the file.
        for (int i = 0; i < 200 && kept("filter/button") != c.button; ++i) process.waitForFinished(50);
        EXPECT_EQ(kept("filter/button"), c.button);
        if (std::string_view(c.how) == "SIGKILL") {
            process.kill();
        } else {
            ::kill(static_cast<pid_t>(process.processId()), std::string_view(c.how) == "SIGTERM" ? SIGTERM : SIGHUP);
        }
        ASSERT_TRUE(process.waitForFinished(20000));
        if (std::string_view(c.how) != "SIGKILL") {
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
        }
        EXPECT_EQ(kept("filter/button"), c.button);
        EXPECT_EQ(kept(c.switched), QStringLiteral("on"));
    }
    EXPECT_EQ(kept("GroupBoxDsp/ck_agc"), QStringLiteral("off"));  // the last run's own file
}

}  // namespace
}  // namespace vortane::test
