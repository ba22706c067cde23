// SHA-256 (FIPS 180-4), for the undo journal's record of what a run is
// about to install: a digest that no one can match with other bytes on
// purpose, so a file that a run did not write is never taken for its own.
#ifndef KX_FORMATLPR_SHA256_H_
#define KX_FORMATLPR_SHA256_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
 public:
  Sha256();
  // Adds `size` more bytes of the message.
  void Update(const void* data, size_t size);
  // The digest of everything added, as 64 lower-case hexadecimal digits.
  // The object is spent afterwards.
  std::string HexDigest();

  static std::string Of(std::string_view bytes);

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pending_size_ = 0;
  uint64_t total_bytes_ = 0;
};

#endif  // KX_FORMATLPR_SHA256_H_
