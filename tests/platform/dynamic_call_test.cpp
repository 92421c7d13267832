#include "platform/dynamic_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/text.h"
#include "support/qt_app.h"

namespace {

intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }

TEST(DynamicCall, CallsLibraryFunctionsWithZeroToFiveArguments) {
  rg_class_DongTaiDiaoYongDLL dll;
  DllLoad(dll, u"libc.so.6");
  ASSERT_NE(dll.ModuleHandle(), 0);
  EXPECT_EQ(dll.LibraryName(), u"libc.so.6");

  const char text[] = "hello";
  const char* source = "abc";
  const char hay[] = "xxabyy";
  struct Case {
    const char16_t* name;
    int count;
    intptr_t args[5];
    intptr_t expected;
  };
  const Case cases[] = {
      // Extra values are not passed: the count decides.
      {u"getpid", 0, {1, 2, 3, 4, 5}, static_cast<intptr_t>(getpid())},
      {u"strlen", 1, {P(text), 99, 99, 99, 99}, 5},
      {u"strncmp", 3, {P("abc"), P("abd"), 2, 0, 0}, 0},
      {u"memmem", 4, {P(hay), 6, P("ab"), 2, 0}, P(hay + 2)},
      // The count of wide characters that 2 bytes of "abc" make, with the fifth argument 0.
      {u"mbsnrtowcs", 5, {0, P(&source), 2, 100, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.name));
    DllGetProcedure(dll, c.name, c.count);
    ASSERT_NE(dll.ProcedureAddress(), 0);
    EXPECT_EQ(DllCall(dll, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), c.expected);
  }
  DllFree(dll);
  EXPECT_EQ(dll.ModuleHandle(), 0);
  EXPECT_EQ(DllCall(dll, P(text)), 0);  // nothing is called through a freed library
}

TEST(DynamicCall, FailuresCallNothing) {
  rg_class_DongTaiDiaoYongDLL dll;
  DllLoad(dll, u"libdoes-not-exist-here.so");
  EXPECT_EQ(dll.ModuleHandle(), 0);
  DllGetProcedure(dll, u"getpid", 0);  // no library: not looked up in the whole process
  EXPECT_EQ(dll.ProcedureAddress(), 0);
  EXPECT_EQ(DllCall(dll), 0);
  DllFree(dll);  // harmless

  DllLoad(dll, u"");
  EXPECT_EQ(dll.ModuleHandle(), 0);

  DllLoad(dll, u"libc.so.6");
  DllGetProcedure(dll, u"no_such_function_here", 0);
  EXPECT_EQ(dll.ProcedureAddress(), 0);
  EXPECT_EQ(DllCall(dll), 0);
  for (int count : {6, 7, -1}) {
    DllGetProcedure(dll, u"abort", count);  // would end the test if it were called
    ASSERT_NE(dll.ProcedureAddress(), 0);
    EXPECT_EQ(DllCall(dll, 1, 2, 3, 4, 5), 0);
  }
  // A second load keeps the loaded library.
  const intptr_t handle = dll.ModuleHandle();
  DllLoad(dll, u"libm.so.6");
  EXPECT_EQ(dll.ModuleHandle(), handle);
  EXPECT_EQ(dll.LibraryName(), u"libc.so.6");

  // A copy holds its own reference: freeing the original leaves the copy usable.
  rg_class_DongTaiDiaoYongDLL copy(dll);
  DllFree(dll);
  EXPECT_EQ(copy.ModuleHandle(), handle);
  DllGetProcedure(copy, u"getpid", 0);
  EXPECT_EQ(DllCall(copy), static_cast<intptr_t>(getpid()));
  DllFree(copy);
}

// A window that records the events its own handler sees.
class RecordingWidget : public QWidget {
 public:
  std::vector<int> seen;

 protected:
  bool event(QEvent* e) override {
    if (e->type() >= QEvent::User) seen.push_back(e->type());
    return QWidget::event(e);
  }
};

QEvent::Type UserType(int n) { return static_cast<QEvent::Type>(QEvent::User + n); }

void Send(QObject* target, int n) {
  QEvent e(UserType(n));
  QCoreApplication::sendEvent(target, &e);
}

TEST(SubclassWindow, ProcedureSeesEventsFirstAndForwardsTheRest) {
  EnsureQtApp();
  RecordingWidget window;
  std::vector<std::string> order;
  WindowProc previous = SubclassWindowProc(&window, [&](QObject* w, QEvent* e) {
    EXPECT_EQ(w, &window);
    if (e->type() == UserType(1)) {
      order.push_back("hook consumed 1");
      return true;
    }
    if (e->type() >= QEvent::User)
      order.push_back("hook saw " + std::to_string(e->type() - QEvent::User));
    return previous(w, e);
  });
  ASSERT_TRUE(previous);  // the window's own handling
  Send(&window, 1);
  Send(&window, 2);
  EXPECT_EQ(order, (std::vector<std::string>{"hook consumed 1", "hook saw 2"}));
  EXPECT_EQ(window.seen, std::vector<int>{UserType(2)});

  // Subclassing again returns the procedure installed before, which the new one chains to.
  int outerCalls = 0;
  WindowProc inner = SubclassWindowProc(&window, [&](QObject* w, QEvent* e) {
    if (e->type() >= QEvent::User) ++outerCalls;
    return inner(w, e);
  });
  ASSERT_TRUE(inner);
  Send(&window, 1);
  EXPECT_EQ(outerCalls, 1);
  EXPECT_EQ(order.back(), "hook consumed 1");
  EXPECT_EQ(window.seen.size(), 1u);
}

TEST(SubclassWindow, FailingProcedureLeavesTheEventToTheWindow) {
  EnsureQtApp();
  RecordingWidget window;
  SubclassWindowProc(&window, [](QObject*, QEvent* e) -> bool {
    if (e->type() == UserType(4)) throw std::runtime_error("drop handler failed");
    return false;
  });
  Send(&window, 4);
  EXPECT_EQ(window.seen, std::vector<int>{UserType(4)});
}

TEST(SubclassWindow, FailsWithoutAWindowOrFromAnotherThread) {
  EnsureQtApp();
  auto proc = [](QObject*, QEvent*) { return false; };
  EXPECT_FALSE(SubclassWindowProc(nullptr, proc));
  QObject object;
  EXPECT_FALSE(SubclassWindowProc(&object, WindowProc()));
  bool fromOtherThread = true;
  std::thread([&] {
    fromOtherThread = static_cast<bool>(SubclassWindowProc(&object, proc));
  }).join();
  EXPECT_FALSE(fromOtherThread);
  EXPECT_TRUE(object.children().isEmpty());  // nothing changed

  // The hook goes with its window.
  auto* owned = new QObject;
  int calls = 0;
  ASSERT_TRUE(SubclassWindowProc(owned, [&](QObject*, QEvent*) { return ++calls, false; }));
  Send(owned, 3);
  EXPECT_EQ(calls, 1);
  delete owned;
}

}  // namespace
