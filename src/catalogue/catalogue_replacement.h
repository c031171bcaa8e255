#pragma once
// A new TARVEX.DAT written whole and put in the old one's place in one step, for the pack and
// for a mended copy: until that step the old catalogue is whole, after it the new one is.
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "platform/files.h"

namespace tarvex {

// The work file while it is written: TMP$$$.DAT beside the file the catalogue's name ends at
// (a TARVEX.DAT that is a symbolic link keeps being one, and its target is replaced), because
// only a rename within one folder replaces a file in one step. Whatever ends the writing early
// (a failed step ends the program with a run-time error) closes the work file on the way out;
// it stays with what it got, and the next replacement starts afresh.
struct CatalogueReplacement {
  std::string target;  // the file to replace
  std::string name;    // the work file
  FileHandle file;
  std::vector<std::uint8_t> block;
  std::int32_t records = 0;

  CatalogueReplacement() = default;
  CatalogueReplacement(const CatalogueReplacement&) = delete;
  CatalogueReplacement& operator=(const CatalogueReplacement&) = delete;
  ~CatalogueReplacement();
};

// Finds the target and creates the work file empty, with the target's permission bits; a work
// file left by an interrupted run goes first (its records would come before the new ones).
void StartReplacement(CatalogueReplacement& work);
// Records go out in large blocks.
void AppendToReplacement(CatalogueReplacement& work, const RecordBytes& bytes);
// Writes the rest, puts the work file on the disk, and renames it over the target.
void FinishReplacement(CatalogueReplacement& work);

}  // namespace tarvex
