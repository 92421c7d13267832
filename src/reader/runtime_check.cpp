#include "reader/runtime_check.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

#include "platform/core/desktop.h"
#include "reader/web_engine_module.h"

namespace {

int doneFlag = 0;
std::function<bool()> probeHook;
std::function<bool(const std::u16string&)> askHook;

// The engine starts when its helper process is installed where Qt looks for it.
bool EngineAvailable() {
  QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
  return QFileInfo(helper).isExecutable();
}

const char16_t kMissingText[] =
    u"本机缺少浏览器引擎组件（软件包 libqt6webenginecore6），请用系统的软件包管理器安装。\r\n"
    u"安装后才能使用软件的浏览器功能！";
const char16_t kMissingTail[] = u"\r\n安装后才能使用软件的浏览器功能！";

}  // namespace

void SetRuntimeCheckHooks(std::function<bool()> engineAvailable,
                          std::function<bool(const std::u16string& text)> ask) {
  probeHook = std::move(engineAvailable);
  askHook = std::move(ask);
}

void ResetRuntimeCheck() { doneFlag = 0; }

int EnsureEdgeRuntime() {
  if (doneFlag) return 1;
  std::u16string missing;
  if (!(probeHook ? probeHook() : EngineAvailable())) {
    missing = kMissingText;
  } else {
    // The engine's package is there, but the reader opens it through the module beside the
    // program: a copied or partly installed program has none.
    missing = WebEngineModuleMissingText();
    if (!missing.empty()) missing += kMissingTail;
  }
  if (missing.empty()) {
    doneFlag = 1;
    return 1;
  }
  bool ok = askHook ? askHook(missing)
                    : ShowMessageBox(missing, kMbOkCancel | kMbIconQuestion, u"信息:",
                                     kNoOwnerWindow) == kIdOk;
  if (!ok) {
    doneFlag = 1;
    return 1;
  }
  return 0;
}
