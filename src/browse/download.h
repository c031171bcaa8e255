#pragma once
// Sends the files of the MarkList through "GSZ.EXE" with the caller's protocol.
namespace tarvex {

void DownloadMarkedFiles();

}  // namespace tarvex
