// Calling functions of shared libraries by name (dlopen/dlsym), and the platform's window
// subclassing: a hook that sees a window's events before its own handlers (an event filter).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QObject;
class QEvent;

// Loads a library by name, looks a function up and calls it with 0 to 5 pointer-sized
// arguments. Destroying the object does not unload the library; DllFree does.
class rg_class_DongTaiDiaoYongDLL {
 public:
  rg_class_DongTaiDiaoYongDLL() = default;
  // A copy of a loaded object takes its own reference to the library, so that freeing each copy
  // releases only its own.
  rg_class_DongTaiDiaoYongDLL(const rg_class_DongTaiDiaoYongDLL& other);
  rg_class_DongTaiDiaoYongDLL& operator=(const rg_class_DongTaiDiaoYongDLL& other);
  ~rg_class_DongTaiDiaoYongDLL() = default;

  bool operator==(const rg_class_DongTaiDiaoYongDLL& other) const = default;

  intptr_t ModuleHandle() const { return reinterpret_cast<intptr_t>(module_); }
  intptr_t ProcedureAddress() const { return reinterpret_cast<intptr_t>(procedure_); }
  const std::u16string& LibraryName() const { return libraryName_; }
  int ArgumentCount() const { return argumentCount_; }

  friend void DllLoad(rg_class_DongTaiDiaoYongDLL& dll, const std::u16string& libraryName);
  friend void DllGetProcedure(rg_class_DongTaiDiaoYongDLL& dll, const std::u16string& name,
                              int argumentCount);
  friend intptr_t DllCall(const rg_class_DongTaiDiaoYongDLL& dll, intptr_t a1, intptr_t a2,
                          intptr_t a3, intptr_t a4, intptr_t a5);
  friend void DllFree(rg_class_DongTaiDiaoYongDLL& dll);

 private:
  void* module_ = nullptr;
  void* procedure_ = nullptr;
  std::u16string libraryName_;
  int argumentCount_ = 0;
};

// Loads the library (a name such as "libc.so.6" is looked up the system's way, a path is taken
// as given) unless one is loaded already; the module handle stays 0 when loading fails. An empty
// name loads nothing.
void DllLoad(rg_class_DongTaiDiaoYongDLL& dll, const std::u16string& libraryName);

// Looks the function up in the loaded library and stores the argument count; the procedure
// address is 0 when the name is not found or no library is loaded.
void DllGetProcedure(rg_class_DongTaiDiaoYongDLL& dll, const std::u16string& name,
                     int argumentCount);

// Calls the procedure with the first ArgumentCount() arguments (0 to 5) and returns its
// pointer-sized result; a function declared to return a 32-bit int leaves only the low half
// meaningful. Returns 0 without calling when no procedure was found or the count is not 0..5.
intptr_t DllCall(const rg_class_DongTaiDiaoYongDLL& dll, intptr_t a1 = 0, intptr_t a2 = 0,
                 intptr_t a3 = 0, intptr_t a4 = 0, intptr_t a5 = 0);

// Releases the library reference taken by DllLoad; the handle and the procedure become 0.
void DllFree(rg_class_DongTaiDiaoYongDLL& dll);

// A window procedure in Qt terms: it sees each event of the window before the window's own
// handlers; returning true consumes the event, false passes it on.
using WindowProc = std::function<bool(QObject* window, QEvent* event)>;

// Makes proc the window's procedure and returns the previous one, which the new procedure calls
// for the events it does not handle. Before any subclassing the previous procedure passes every
// event on to the window (returns false). Returns an empty procedure (and changes nothing) when
// the window is null, proc is empty, or the call is not made on the window's thread. The hook
// lives as long as the window.
WindowProc SubclassWindowProc(QObject* window, WindowProc proc);
