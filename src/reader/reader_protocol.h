// What passes between the tool and its page-source reader process: the message codes, the
// sixteen-field command text, and the command and result files in the private runtime folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/window_handle.h"

// The one message number of the exchange; its code travels as wParam.
constexpr int kReaderMessage = 1991;

enum ReaderCode : int {
  kReaderHeartbeat = 1,  // reader -> tool: heartbeat; tool -> reader: keep-alive probe
  kReaderCommand = 2,    // tool -> reader: a command file waits; reader -> tool: result written
  kReaderReady = 3,      // reader -> tool, value = the reader's address
  kReaderCancel = 4,     // tool -> reader: end the visit without a result
  kReaderClose = 5,      // tool -> reader: stop, delete cookies, close
  kReaderClearCookies = 6,
  kReaderStartFailed = 7,  // reader -> tool: it cannot start; its failure file says why
  kReaderReadNow = 20,     // reader -> itself
  kReaderShowWindow = 22,
};

// The value of the reader's result notice (code 2) when the visit's page had not begun to arrive
// when its wait was over: the browser still showed its rest page or an earlier document, and the
// result file is empty. Otherwise the value is 0.
constexpr int64_t kReaderResultNotLoaded = 1;

constexpr int kReaderFieldCount = 16;

// The required keyword that the whole-site crawl sends: no real page holds it, so every visit
// waits its whole time.
constexpr char16_t kNeverPresentKeyword[] = u"qzxvjkwpfhgbtmyd";

// One command, fields as read by the reader (numbers and truth values already read).
struct ReaderCommand {
  std::u16string address;                 // 1
  std::u16string requiredKeywords;        // 2
  double waitSeconds = 0;                 // 3
  std::u16string userAgent;               // 4
  std::u16string proxy;                   // 5
  std::u16string secondRequiredKeywords;  // 6
  int minimumVisitMs = 0;                 // 7
  std::u16string excludedKeywords;        // 8
  std::u16string acceptAtOnceKeywords;    // 9
  bool clearCookies = false;              // 10
  std::u16string userDataFolder;          // 11
  std::u16string scripts;                 // 12
  std::u16string scriptWaits;             // 13
  bool ignoreCase = false;                // 14
  bool regularExpressions = false;        // 15
  bool showWindow = false;                // 16
};

// Splits at every "||", trims blanks (up to U+0020 and U+3000) from each field, keeps empty
// fields and pads to sixteen with empty ones.
std::vector<std::u16string> SplitReaderFields(const std::u16string& text);
// True for "1", "true" or "真" (after trimming, ASCII case ignored).
bool ReaderTruth(const std::u16string& field);
ReaderCommand ParseReaderCommand(const std::u16string& text);
// The sixteen fields joined by "||": wait with "%.15G", the truth values as "1"/"0".
std::u16string BuildReaderCommandText(const ReaderCommand& command);
// Whether the reader may load an address: http and https only (an address without any ':' is
// taken as http, as the browser's navigation does). file:, view-source:, data:, javascript: and
// the engine's internal pages never are, so a page source never carries a local file.
bool ReaderAddressAllowed(const std::u16string& address);
// Whether a field can travel in a command: it holds no "||" and neither begins nor ends with "|"
// (that would join with a separator into "|||" and shift every later field).
bool ReaderFieldSendable(const std::u16string& field);
// Whether every text field of a command can travel and its address may be loaded.
bool ReaderCommandSendable(const ReaderCommand& command);
// The reader's check of a command text as it arrived: at most sixteen fields, the numbers
// decimal, the address allowed. An empty text (an unreadable command file) passes.
bool ReaderCommandTextAcceptable(const std::u16string& text);
// "%.15G" of a number.
std::u16string FormatG15(double value);

// The private folder of the exchange (sockets, command and result files): created with mode
// 0700, owned by the user and no link; empty when no such folder can be had.
std::u16string ReaderRuntimeFolder();
// Tests point the folder elsewhere (empty: the default again).
void SetReaderRuntimeFolderForTest(const std::u16string& folder);
// <folder>/<id>访问指令.tmp and <folder>/<id>访问结果.tmp, the id with "%d"; empty without folder.
std::u16string ReaderCommandFilePath(WindowHandle tool);
std::u16string ReaderResultFilePath(WindowHandle tool);
// <folder>/<id>读取器故障.tmp: why a reader started for the tool could not start.
std::u16string ReaderFailureFilePath(WindowHandle tool);

// The text's UTF-16LE code units, no byte-order mark, no terminator; created or truncated with
// mode 0600, never through a link. False when the file cannot be written whole.
[[nodiscard]] bool WriteReaderFile(const std::u16string& path, const std::u16string& text);
// The code units up to the first zero unit or the end; empty when the file cannot be read or is a
// link or no regular file.
std::u16string ReadReaderFile(const std::u16string& path);
void DeleteReaderFile(const std::u16string& path);
