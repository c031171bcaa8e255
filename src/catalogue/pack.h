#pragma once
// Removes the records marked deleted from TARVEX.DAT.
namespace tarvex {

void PackDatabase();

}  // namespace tarvex
