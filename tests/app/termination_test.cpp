// The built program ended by SIGTERM or SIGINT (a session that logs out, a service manager, a
// terminal's Ctrl+C) while a modal box is open: the box is closed as its close box would close it,
// the main window closes as by its close box (its settings saved) and the process ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/config_store.h"
#include "platform/core/text.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Qt names every box it shows to the accessibility cache, whose debug output is the one sign
// outside the process that the box is up (offscreen, no window system to ask).
constexpr char kShownBoxMark[] = "role=AlertMessage";

TEST(TerminationSignal, EndsTheProgramWhileTheStartUpBoxIsOpenAndSavesTheSettings) {
  EnsureQtApp();
  const struct {
    const char* name;
    std::vector<int> signals;
  } cases[] = {
      {"SIGTERM", {SIGTERM}},
      {"SIGINT", {SIGINT}},
      // The second comes while the first one's close runs, or just after it.
      {"SIGTERM twice", {SIGTERM, SIGTERM}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy without its engine module asks about the browser engine at start-up, in a modal
    // box; its settings go beside it.
    TempDir dir;
    const fs::path program = dir.path() / "picture_collector";
    ASSERT_TRUE(fs::copy_file(PC_PROGRAM_PATH, program));
    const fs::path runtime = dir.path() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    env.insert("QT_LOGGING_RULES", "qt.accessibility.cache.debug=true");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program.string()), {});
    ASSERT_TRUE(process.waitForStarted(30000));
    QByteArray output;
    while (!output.contains(kShownBoxMark) && process.state() == QProcess::Running) {
      process.waitForReadyRead(1000);
      output += process.readAll();
    }
    ASSERT_TRUE(output.contains(kShownBoxMark)) << output.toStdString();
    for (int signal : c.signals)
      ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), signal), 0);
    // Only a process that stays misses this bound.
    const bool ended = process.waitForFinished(30000);
    if (!ended) {
      process.kill();
      process.waitForFinished(30000);
    }
    ASSERT_TRUE(ended) << "the process stayed after the signal";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // The close saved the window's place, as its close box does.
    rg_DorvaneNeiCunPeiZhiJiLei config;
    LoadConfigFile(config, Utf8ToText((dir.path() / "软件配置.ini").string()), 0);
    std::u16string text;
    ConfigToText(config, text);
    EXPECT_NE(text.find(u"[主界面]"), std::u16string::npos) << TextToUtf8(text);
    EXPECT_NE(text.find(u"窗口位置<DPI"), std::u16string::npos) << TextToUtf8(text);
  }
}

}  // namespace
