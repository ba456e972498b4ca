// testca <folder>: makes a fresh test certificate authority and its certificates in <folder>
// (see test_ca.h). For tests and development builds; a release is signed with a real
// certificate instead.
#include <cstdio>

#include "tools/testca/test_ca.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: testca <folder>\n", stderr);
    return 2;
  }
  std::string error;
  const testca::TestCa ca = testca::MakeTestCa(error);
  if (!ca.root.cert || !testca::WriteTestCa(ca, argv[1], error)) {
    std::fprintf(stderr, "testca: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
