// The page-source reader as the tests start it: a real process of the built program (or a copy of
// it), its engine set up for the test machine (no sandbox, no GPU, offscreen), its output on the
// test's own.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "reader/reader_client.h"

// The client's hooks with readers started from program; each process is kept in readers, so that
// it lives as long as the test's list.
inline ReaderClientHooks HooksStartingReader(const std::string& program,
                                             std::vector<std::unique_ptr<QProcess>>& readers) {
  ReaderClientHooks hooks = RealReaderClientHooks();
  hooks.startReader = [program, &readers](const std::vector<std::u16string>& args,
                                          const std::u16string&) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(TextToUtf8(a));
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Under the address sanitizer: the engine's own library frees one of its objects with a
    // sized delete of another type at teardown; that is not ours to find.
    QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? asan : asan + ":") + "new_delete_type_mismatch=0");
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QString::fromStdString(program), list);
    readers.push_back(std::move(process));
  };
  return hooks;
}
