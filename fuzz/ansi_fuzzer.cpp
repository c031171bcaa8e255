// Any bytes through the local ANSI interpreter in the door's window of rows 1-23: the cursor
// stays inside the window and the status rows below it are never written.
#include "doorkit/console.h"
#include "fuzz/fuzz_ground.h"
#include "screen/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  FreshGround();
  for (int column = 1; column <= kScreenColumns; ++column)
    for (int row = 24; row <= kScreenRows; ++row) ScreenSetCell(column, row, Cell{'#', 0x70});
  ScreenSetWindow(1, 1, kScreenColumns, 23);
  const std::string status = ScreenRowText(24) + ScreenRowAttributes(25);
  for (std::size_t i = 0; i < size; ++i) {
    LocalPutChar(data[i]);
    FuzzCheck(LocalScreen.cursorRow >= 1 && LocalScreen.cursorRow <= 23);
    FuzzCheck(LocalScreen.cursorColumn >= 1 && LocalScreen.cursorColumn <= kScreenColumns);
  }
  FuzzCheck(ScreenRowText(24) + ScreenRowAttributes(25) == status);
  return 0;
}
