#pragma once
// The main menu of every caller who is not the sysop. The sysop menu shares its page top,
// prompt and Download branch.
#include <cstdint>
#include <string>

namespace tarvex {

// Runs menu page, key and action until the caller chooses Quit.
void CallerMenu();
// Top of every menu page: the download entry counter to 0, a new page, the title line.
void MenuPageTop();
// The "»» " prompt at column 38; waits for a key of the set and gives it upper-cased.
std::uint8_t MenuPrompt(const std::string& keys);
// The Download branch: the marked files, or files collected by name when none is marked.
void DownloadChoice();

}  // namespace tarvex
