#include "files_tool/catalogue_change.h"

#include "catalogue/catalogue_lock.h"

namespace tarvex {

// The door's nodes may be counting downloads or packing meanwhile: they wait for the change as a
// whole, and it waits for them.
void ChangeCatalogue(const std::function<void()>& change) {
  CatalogueLock hold(LockKind::Exclusive);
  change();
}

}  // namespace tarvex
