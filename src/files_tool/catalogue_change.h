#pragma once
// Every change tarvex-files makes to TARVEX.DAT (add, import, check --repair, pack) runs inside
// ChangeCatalogue: the one place where the catalogue lock shared with the door's nodes is held
// for the length of the change.
#include <functional>

namespace tarvex {

void ChangeCatalogue(const std::function<void()>& change);

}  // namespace tarvex
