#include "files_tool/catalogue_change.h"

namespace tarvex {

void ChangeCatalogue(const std::function<void()>& change) { change(); }

}  // namespace tarvex
