// The tool's side of the page-source reader: hands one page address to a reader process (started
// on demand) and waits, dispatching the thread's messages, for the rendered source.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/window_handle.h"

// What the client does to the world; tests replace it with a fake reader peer and a fake clock.
struct ReaderClientHooks {
  std::function<bool(WindowHandle reader, int32_t code, int64_t value)> post;
  // Starts a reader process with the given arguments (no shell).
  std::function<void(const std::vector<std::u16string>& args, const std::u16string& proxy)>
      startReader;
  std::function<void()> pump;
  std::function<void(int ms)> sleep;
  std::function<uint64_t()> tick;
};
// The real hooks: socket posts, the program itself started with an argument list, the platform's
// pump, sleep and tick count.
ReaderClientHooks RealReaderClientHooks();
// Replaces the hooks (tests); returns the former ones.
ReaderClientHooks SetReaderClientHooks(ReaderClientHooks hooks);

// The address by which the reader reaches this tool: put on the reader's command line and into
// the file names. The process id here; see message_channel.h.
WindowHandle ReaderClientAddress();
// Listens for the reader's notices and routes them to OnBrowserReaderNotice (UI thread; once).
void InstallBrowserReaderClient();

// Returns the page source, or an empty text when the request failed; then failure (when given)
// says why: a reader that could not start gives its own reason (a missing engine module names its
// file), a page that had not begun to arrive within the wait gives "网页在等待的 N 秒内没有载入",
// a stop gives an empty reason. Blocks the calling thread while dispatching its messages.
// A nested call on the same thread returns empty at once.
std::u16string FetchPageViaBrowserReader(
    const std::u16string& address, double waitSeconds, const std::u16string& requiredKeywords,
    const std::u16string& userAgent, const std::u16string& browserProxy,
    const std::u16string& secondRequiredKeywords, const std::u16string& excludedKeywords,
    const std::u16string& acceptAtOnceKeywords, const std::u16string& userDataFolder,
    const std::u16string& scripts, const std::u16string& waitsAfterScripts,
    const std::atomic<int>* stopFlag = nullptr, std::u16string* failure = nullptr);

// The tool's handler of message 1991: code 2 marks the result ready (with the value
// kReaderResultNotLoaded: the page had not begun to arrive), code 3 keeps the reader's address,
// code 7 marks the reader started last as failed; other codes do nothing.
void OnBrowserReaderNotice(intptr_t code, intptr_t value);

// Client state, for tests.
WindowHandle ReaderWindowHandle();
void ResetBrowserReaderClient();
