// A fake page-source reader for the client's tests: readers that start, announce themselves, take
// commands and answer them as told, on a fake clock that the client's sleeps move. Install its
// hooks with SetReaderClientHooks (ScopedExchange) and reset the client's state around it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader/reader_client.h"
#include "reader/reader_protocol.h"

struct FakeReaderPeer {
  // How a started reader behaves.
  bool announces = true;
  bool answers = true;
  bool writesResult = true;
  int diesAfterHandOvers = -1;  // -1: never
  bool alwaysDies = false;      // every reader dies at its hand-over
  std::u16string startFailure;  // not empty: every reader says so and ends without announcing
  std::u16string page = u"<img src=x.png>";
  // The page had not begun to arrive within the wait: an empty result and a notice that says so.
  bool pageNotLoaded = false;

  uint64_t now = 5'000'000;
  std::vector<std::vector<std::u16string>> starts;
  std::vector<std::u16string> proxies;
  std::vector<int> codesReceived;
  std::vector<std::u16string> commands;
  WindowHandle address = 0;
  bool alive = false;
  int pendingAnnounce = -1, pendingAnswer = -1, pendingFailure = -1;
  int handOvers = 0;
  std::function<void()> onPump;

  void Pump() {
    if (onPump) onPump();
    if (pendingAnnounce >= 0 && --pendingAnnounce < 0) OnBrowserReaderNotice(kReaderReady, address);
    if (pendingFailure >= 0 && --pendingFailure < 0) OnBrowserReaderNotice(kReaderStartFailed, 0);
    if (pendingAnswer >= 0 && --pendingAnswer < 0 && alive) {
      if (writesResult) {
        EXPECT_TRUE(WriteReaderFile(ReaderResultFilePath(ReaderClientAddress()),
                                    pageNotLoaded ? u"" : page));
      }
      OnBrowserReaderNotice(kReaderCommand, pageNotLoaded ? kReaderResultNotLoaded : 0);
    }
  }
  bool Post(WindowHandle to, int32_t code) {
    if (!alive || to != address) return false;
    codesReceived.push_back(code);
    if (code == kReaderCommand) {
      const std::u16string path = ReaderCommandFilePath(ReaderClientAddress());
      commands.push_back(ReadReaderFile(path));
      DeleteReaderFile(path);
      if (++handOvers == diesAfterHandOvers || alwaysDies) {
        alive = false;
        diesAfterHandOvers = -1;  // the next reader lives
      } else if (answers) {
        pendingAnswer = 3;
      }
    }
    if (code == kReaderClose) alive = false;
    return true;
  }
  void Start(const std::vector<std::u16string>& args, const std::u16string& proxy) {
    starts.push_back(args);
    proxies.push_back(proxy);
    if (!startFailure.empty()) {
      EXPECT_TRUE(WriteReaderFile(ReaderFailureFilePath(ReaderClientAddress()), startFailure));
      pendingFailure = 2;
      return;
    }
    if (!announces) return;
    alive = true;
    address = 900 + static_cast<WindowHandle>(starts.size());
    pendingAnnounce = 2;
  }
  ReaderClientHooks Hooks() {
    ReaderClientHooks h;
    h.post = [this](WindowHandle to, int32_t code, int64_t) { return Post(to, code); };
    h.startReader = [this](const std::vector<std::u16string>& a, const std::u16string& p) {
      Start(a, p);
    };
    h.pump = [this] { Pump(); };
    h.sleep = [this](int ms) { now += static_cast<uint64_t>(ms); };
    h.tick = [this] { return now; };
    return h;
  }
};
