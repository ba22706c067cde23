// SHA-256 by nettle, as the undo journal notes what a run (kxformatlpr, or
// the kxformatcups it started) is about to install: 64 lower-case
// hexadecimal digits. No one can make other bytes
// with the same digest on purpose, so a file that a run did not write is
// never taken for its own. Every release writes and reads the same text.
#ifndef KX_JOURNAL_SHA256_H_
#define KX_JOURNAL_SHA256_H_

#include <nettle/base16.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
 public:
  Sha256() { sha256_init(&context_); }
  // Adds `size` more bytes of the message.
  void Update(const void* data, size_t size) {
    sha256_update(&context_, size, static_cast<const uint8_t*>(data));
  }
  // Adds what is left of the file open at `fd`, read through one fixed
  // block, so that no file is ever held whole. False with errno on a read
  // error, or EFBIG once more than `max_bytes` were read: a file that grows
  // while it is read (another user may append to a model file) is no file
  // a run wrote.
  bool UpdateFromFile(int fd, int64_t max_bytes) {
    char block[16384];
    for (int64_t total = 0;;) {
      if (total > max_bytes) {
        errno = EFBIG;
        return false;
      }
      const ssize_t got = read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return got == 0;
      }
      total += got;
      Update(block, static_cast<size_t>(got));
    }
  }
  // The digest of everything added. The object starts afresh afterwards.
  std::string HexDigest() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context_, sizeof digest, digest);
    std::string hex(BASE16_ENCODE_LENGTH(sizeof digest), '\0');
    base16_encode_update(hex.data(), sizeof digest, digest);
    return hex;
  }

  static std::string Of(std::string_view bytes) {
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.HexDigest();
  }

 private:
  sha256_ctx context_;
};

#endif  // KX_JOURNAL_SHA256_H_
