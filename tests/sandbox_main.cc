// main() of every black-box test binary: the tests run only inside the
// private mount namespace, and the binary fails when it cannot be made.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    std::string why;
    if (!kxtest::EnterSandbox(&why)) {
      std::fprintf(stderr, "cannot isolate the black-box tests: %s\n", why.c_str());
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
