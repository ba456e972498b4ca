// Entry point of Uninstall.exe on the Linux machine backend.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("Uninstall.exe: the uninstall roads are not built yet; nothing was changed.\n");
  return 0;
}
