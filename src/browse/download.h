#pragma once
// Sends the files of the MarkList through "GSZ.EXE" with the caller's protocol.
#include <cstdint>
#include <string>

#include "browse/run_program.h"

namespace tarvex {

void DownloadMarkedFiles();

// The protocol menu's four choice lines, "[A]" with abortRest, then "[X]modem" to "[Z]modem";
// the all-files list has its own menu around the same choices.
void ProtocolChoices(const std::string& abortRest);
// "Xmodem", "Ymodem" or "Zmodem" for the key X, Y or Z.
const char* ProtocolName(std::uint8_t key);
// "Ready to send file start your Xmodem download now!" (or Ymodem). The all-files list turns
// the "!" red on the local screen only, so the caller gets no colour for it there.
void ReadyToSend(char letter, bool redForCaller);

// After the transfer programs have run: what the caller's transfer program still sends (its last
// frames can follow the end of the transfer) is thrown away instead of being read as keys.
void DiscardTransferLeftovers();

// The transfer program reported success: it started, did not answer 1 and was not stopped.
bool TransferSucceeded(const RunResult& result);

}  // namespace tarvex
