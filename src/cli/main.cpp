#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("velmora-cli %s\n", VELMORA_VERSION);
    return 0;
  }
  std::fprintf(stderr, "usage: velmora-cli [--free] [--reduce] FILE COMMAND...\n");
  return 2;
}
