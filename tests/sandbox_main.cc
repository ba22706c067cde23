// main() of every black-box test binary: the tests run only inside the
// private mount namespace of tools/sandbox.sh. Started anywhere else, the
// binary runs itself again through that script; inside, it fails unless it
// is isolated. Listing the tests needs neither root nor the namespace.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

int main(int argc, char** argv) {
  // The arguments as given, before GoogleTest takes its own flags out.
  const std::vector<char*> arguments(argv, argv + argc + 1);
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    std::string why;
    if (!kxtest::InSandbox()) {
      why = kxtest::RerunInSandbox(arguments.data());
    } else if (kxtest::CheckIsolation(&why)) {
      return RUN_ALL_TESTS();
    }
    std::fprintf(stderr, "cannot isolate the black-box tests: %s\n", why.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
