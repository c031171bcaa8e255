#pragma once
// The caller menu's F choice: the whole catalogue as TARVEX.TXT, sent with the configured
// transfer program.
namespace tarvex {

void AllFilesList();

}  // namespace tarvex
