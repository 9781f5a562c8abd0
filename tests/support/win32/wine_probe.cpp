// Proves that Wine can start a program of this architecture here: the Wine checks run it before
// the programs under test, so that a machine unable to run them reports a skip, not a failure.
#include <cstdio>

int main() {
  std::printf("%u-bit Windows program ran\n", static_cast<unsigned>(sizeof(void*) * 8));
  return 0;
}
