#include "platform/dynamic_call.h"

#include <dlfcn.h>

#include <QEvent>
#include <QObject>
#include <QThread>

#include "platform/core/text.h"

namespace {

void* OpenLibrary(const std::u16string& name, int extraFlags) {
  if (name.empty()) return nullptr;  // dlopen of no name would hand out the program itself
  return dlopen(TextToUtf8(name).c_str(), RTLD_NOW | RTLD_LOCAL | extraFlags);
}

// The hook object: a child of the window, so it lives exactly as long as the window does.
class WindowProcHook : public QObject {
 public:
  explicit WindowProcHook(QObject* window) : QObject(window) {}

  WindowProc proc;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent() || !proc) return false;
    // A copy: the procedure may subclass the window again while it runs.
    WindowProc current = proc;
    // An exception must not cross Qt's event dispatch; the window then handles the event itself.
    try {
      return current(watched, event);
    } catch (...) {
      return false;
    }
  }
};

constexpr const char* kHookName = "rg_WindowProcHook";

}  // namespace

rg_class_DongTaiDiaoYongDLL::rg_class_DongTaiDiaoYongDLL(const rg_class_DongTaiDiaoYongDLL& other)
    : libraryName_(other.libraryName_), argumentCount_(other.argumentCount_) {
  if (other.module_) {
    // Same handle, one more reference (the library is loaded, so NOLOAD finds it).
    module_ = OpenLibrary(other.libraryName_, RTLD_NOLOAD);
    procedure_ = module_ ? other.procedure_ : nullptr;
  }
}

rg_class_DongTaiDiaoYongDLL& rg_class_DongTaiDiaoYongDLL::operator=(
    const rg_class_DongTaiDiaoYongDLL& other) {
  if (this == &other) return *this;
  rg_class_DongTaiDiaoYongDLL copy(other);
  // This object's own reference is kept as before: freeing is always an explicit step.
  module_ = copy.module_;
  procedure_ = copy.procedure_;
  libraryName_ = copy.libraryName_;
  argumentCount_ = copy.argumentCount_;
  copy.module_ = nullptr;
  return *this;
}

void DllLoad(rg_class_DongTaiDiaoYongDLL& dll, const std::u16string& libraryName) {
  if (dll.module_) return;
  dll.libraryName_ = libraryName;
  dll.module_ = OpenLibrary(libraryName, 0);
}

void DllGetProcedure(rg_class_DongTaiDiaoYongDLL& dll, const std::u16string& name,
                     int argumentCount) {
  // dlsym of a null handle would search the whole process: no library, no procedure.
  dll.procedure_ = dll.module_ ? dlsym(dll.module_, TextToUtf8(name).c_str()) : nullptr;
  dll.argumentCount_ = argumentCount;
}

intptr_t DllCall(const rg_class_DongTaiDiaoYongDLL& dll, intptr_t a1, intptr_t a2, intptr_t a3,
                 intptr_t a4, intptr_t a5) {
  void* p = dll.procedure_;
  if (!p) return 0;
  switch (dll.argumentCount_) {
    case 0:
      return reinterpret_cast<intptr_t (*)()>(p)();
    case 1:
      return reinterpret_cast<intptr_t (*)(intptr_t)>(p)(a1);
    case 2:
      return reinterpret_cast<intptr_t (*)(intptr_t, intptr_t)>(p)(a1, a2);
    case 3:
      return reinterpret_cast<intptr_t (*)(intptr_t, intptr_t, intptr_t)>(p)(a1, a2, a3);
    case 4:
      return reinterpret_cast<intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t)>(p)(a1, a2, a3,
                                                                                       a4);
    case 5:
      return reinterpret_cast<intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)>(p)(
          a1, a2, a3, a4, a5);
    default:
      return 0;
  }
}

void DllFree(rg_class_DongTaiDiaoYongDLL& dll) {
  if (dll.module_) dlclose(dll.module_);
  // A freed handle may be unmapped: nothing may be called through it any more.
  dll.module_ = nullptr;
  dll.procedure_ = nullptr;
}

WindowProc SubclassWindowProc(QObject* window, WindowProc proc) {
  if (!window || !proc || window->thread() != QThread::currentThread()) return {};
  auto* hook = dynamic_cast<WindowProcHook*>(
      window->findChild<QObject*>(kHookName, Qt::FindDirectChildrenOnly));
  WindowProc previous;
  if (hook) {
    previous = hook->proc;
  } else {
    hook = new WindowProcHook(window);
    hook->setObjectName(kHookName);
    window->installEventFilter(hook);
    // Before any subclassing, the window's own handlers are the previous procedure.
    previous = [](QObject*, QEvent*) { return false; };
  }
  hook->proc = std::move(proc);
  return previous;
}
