#include "formatlpr/sha256.h"

#include <string>

#include <gtest/gtest.h>

namespace kxtest {
namespace {

// The known answers of FIPS 180-4's examples and the usual extra vectors,
// each also fed in uneven pieces across the 64-byte blocks.
TEST(Sha256Test, KnownAnswers) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55, 56, 64 and 119 bytes: the padding just fits, spills into a
      // block of its own, follows a full block, or just fits a second one.
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 60));
    EXPECT_EQ(Sha256::Of(c.message), c.digest);
    Sha256 pieces;
    for (size_t at = 0, step = 1; at < c.message.size(); at += step, step = step * 2 + 1) {
      const std::string piece = c.message.substr(at, step);
      pieces.Update(piece.data(), piece.size());
    }
    EXPECT_EQ(pieces.HexDigest(), c.digest);
  }
}

}  // namespace
}  // namespace kxtest
