// TVSETUP: writes TARVEX.CFG from the sysop's answers.
#include <cstdio>

int main() {
  std::fputs("TVSETUP: not built yet; write TARVEX.CFG by hand (see README.md).\n", stderr);
  return 1;
}
