// The reader's command text as it arrives from the command file: parsing never fails, a command
// the reader accepts names a web page, and a command the client may send reads back field for
// field.
#include "fuzz_input.h"
#include "reader/reader_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::u16string text = input.Rest();
  const ReaderCommand command = ParseReaderCommand(text);
  if (ReaderCommandTextAcceptable(text)) FUZZ_CHECK(ReaderAddressAllowed(command.address));
  if (ReaderCommandSendable(command)) {
    const ReaderCommand back = ParseReaderCommand(BuildReaderCommandText(command));
    FUZZ_CHECK(back.address == command.address);
    FUZZ_CHECK(back.requiredKeywords == command.requiredKeywords);
    FUZZ_CHECK(back.userDataFolder == command.userDataFolder);
    FUZZ_CHECK(back.scripts == command.scripts);
    FUZZ_CHECK(back.scriptWaits == command.scriptWaits);
  }
  return 0;
}
