#include "reader/web_engine_module.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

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

// The module's own file is there but is not this program's module: reinstalling the program
// replaces it, the engine's package would not.
std::u16string DamagedModuleText(const std::u16string& path, const std::u16string& detail) {
  return u"浏览器引擎模块无法载入：" + path + u" 已损坏或不是本软件的文件（" + detail +
         u"），请重新安装本软件。";
}

// The loader names the object that failed before ": ": the module's own file (empty, not a
// library, built for another machine, or not matching the program), or a library it needs, which
// the engine's package brings.
std::u16string ModuleLoadErrorText(const std::u16string& path, const std::string& file,
                                   const std::string& error) {
  const std::string ownPrefix = file + ": ";
  if (error.starts_with(ownPrefix))
    return DamagedModuleText(path, Utf8ToText(error.substr(ownPrefix.size())));
  return u"浏览器引擎无法载入：" + Utf8ToText(error) + u"\n请安装软件包 " + kBrowserEnginePackage +
         u"。";
}

Factory OpenModule() {
  std::lock_guard<std::mutex> lock(moduleLock);
  if (!moduleHandle) {
    // A missing file is the program's own fault, not the engine package's: it is named as such.
    moduleError = WebEngineModuleMissingText();
    if (!moduleError.empty()) return nullptr;
    const std::u16string path = WebEngineModuleFolder() + kWebEngineModuleName;
    // Local scope: the engine's symbols (among them a close() of its own) stay out of the
    // program's lookups. The module stays open for the life of the process.
    const std::string file = TextToUtf8(path);
    moduleHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!moduleHandle) {
      const char* error = dlerror();
      moduleError = ModuleLoadErrorText(path, file, error ? error : "");
      return nullptr;
    }
    moduleError.clear();
  }
  auto factory = reinterpret_cast<Factory>(dlsym(moduleHandle, "PcNewWebEngineBrowser"));
  if (!factory) {
    moduleError = DamagedModuleText(WebEngineModuleFolder() + kWebEngineModuleName,
                                    u"缺少入口 PcNewWebEngineBrowser");
  }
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
