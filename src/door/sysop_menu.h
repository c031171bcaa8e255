#pragma once
// The sysop's main menu: the caller's View, Download, Help and Quit, and the catalogue
// maintenance of Add Files and Edit Files.
namespace tarvex {

// Runs menu page, key and action until the sysop chooses Quit.
void SysopMenu();

}  // namespace tarvex
