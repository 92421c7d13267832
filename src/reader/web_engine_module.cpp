#include "reader/web_engine_module.h"

#include <dlfcn.h>

#include <mutex>

#include "foundation/file_helpers.h"
#include "platform/core/text.h"
#include "reader/runtime_check.h"

namespace {

std::mutex moduleLock;
std::u16string moduleError;
void* moduleHandle = nullptr;
std::mutex folderLock;
std::u16string folderOverride;

using Factory = ReaderBrowser* (*)();

Factory OpenModule() {
  std::lock_guard<std::mutex> lock(moduleLock);
  if (!moduleHandle) {
    // A missing file is the program's own fault, not the engine package's: it is named as such.
    moduleError = WebEngineModuleMissingText();
    if (!moduleError.empty()) return nullptr;
    const std::u16string path = WebEngineModuleFolder() + kWebEngineModuleName;
    // Local scope: the engine's symbols (among them a close() of its own) stay out of the
    // program's lookups. The module stays open for the life of the process.
    moduleHandle = dlopen(TextToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!moduleHandle) {
      const char* why = dlerror();
      moduleError = u"浏览器引擎无法载入：" + Utf8ToText(why ? why : "") + u"\n请安装软件包 " +
                    kBrowserEnginePackage + u"。";
      return nullptr;
    }
    moduleError.clear();
  }
  auto factory = reinterpret_cast<Factory>(dlsym(moduleHandle, "PcNewWebEngineBrowser"));
  if (!factory) moduleError = u"浏览器引擎模块缺少入口 PcNewWebEngineBrowser";
  return factory;
}

}  // namespace

std::u16string WebEngineModuleFolder() {
  {
    std::lock_guard<std::mutex> lock(folderLock);
    if (!folderOverride.empty()) return folderOverride;
  }
  return ModuleDirectory();
}

void SetWebEngineModuleFolderForTest(const std::u16string& folder) {
  std::lock_guard<std::mutex> lock(folderLock);
  folderOverride = folder.empty() || folder.back() == u'/' ? folder : folder + u'/';
}

std::u16string WebEngineModuleMissingText() {
  const std::u16string folder = WebEngineModuleFolder();
  if (PathExists(folder + kWebEngineModuleName)) return {};
  return u"浏览器引擎模块缺失：在 " + folder + u" 中找不到 " + kWebEngineModuleName +
         u"，请重新安装本软件。";
}

std::u16string WebEngineModuleError() {
  std::lock_guard<std::mutex> lock(moduleLock);
  return moduleError;
}

std::unique_ptr<ReaderBrowser> NewWebEngineBrowser() {
  Factory factory = OpenModule();
  return factory ? std::unique_ptr<ReaderBrowser>(factory()) : nullptr;
}
