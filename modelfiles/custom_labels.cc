/*
 * Keeps labels in an array in the order they were added, with two hash maps that lead from a name
 * or a spec id to a position in that array. Adding consults both maps, then writes the array and
 * the maps, and undoes its work if memory runs out, so the three agree. The functions at the end
 * hand C strings on to the list.
 */
#include "modelfiles/custom_labels.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cstring>

namespace {

// SipHash-1-3 of a text under a 128-bit key: a hash whose collisions cannot
// be chosen without the key, so that a func file written to fill one bucket
// gets no further than ordinary names.
class SipHash {
 public:
  explicit SipHash(const uint64_t (&key)[2])
      : v0_(key[0] ^ 0x736f6d6570736575u),
        v1_(key[1] ^ 0x646f72616e646f6du),
        v2_(key[0] ^ 0x6c7967656e657261u),
        v3_(key[1] ^ 0x7465646279746573u) {}

  // Hashing changes the state set up by the constructor, so an object serves for one text only;
  // KeyedHash builds a new one per call.
  uint64_t Of(std::string_view text) {
    const uint64_t nLength = text.size();
    while (text.size() >= 8) {
      uint64_t nWord = 0;
      std::memcpy(&nWord, text.data(), 8);
      Absorb(nWord);
      text.remove_prefix(8);
    }
    // The last word carries the length's low byte on top and the 0 to 7 leftover bytes below:
    // "abc" gives 0x0300000000636261.
    uint64_t nLast = nLength << 56;
    for (size_t i = 0; i < text.size(); ++i) {
      nLast |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    Absorb(nLast);
    v2_ ^= 0xff;
    Round();
    Round();
    Round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void Absorb(uint64_t nWord) {
    v3_ ^= nWord;
    Round();
    v0_ ^= nWord;
  }
  void Round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13) ^ v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16) ^ v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21) ^ v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17) ^ v2_;
    v2_ = std::rotl(v2_, 32);
  }

  uint64_t v0_, v1_, v2_, v3_;
};

// A key for the hash: from the kernel's random numbers, or, should they not
// be had, from the clock and the process.
void DrawKey(uint64_t (&key)[2]) {
  // GRND_NONBLOCK makes the call fail rather than wait when the kernel's random pool is not ready
  // yet; a short count also leads to the fallback.
  if (getrandom(key, sizeof key, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof key)) {
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  key[0] = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 32);
  key[1] = static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(key);
}

int32_t Find(const auto& index, std::string_view text) {
  const auto it = index.find(text);
  return it == index.end() ? -1 : it->second;
}

}  // namespace

size_t CustomLabelList::KeyedHash::operator()(std::string_view text) const {
  return static_cast<size_t>(SipHash(aKey).Of(text));
}

CustomLabelList::KeyedHash CustomLabelList::NewHash() {
  KeyedHash hash{};
  DrawKey(hash.aKey);
  return hash;
}

// The second map copies the first one's hash and key, so byName_ must stay declared before
// bySpecId_.
CustomLabelList::CustomLabelList() : byName_(0, NewHash()), bySpecId_(0, byName_.hash_function()) {}

int32_t CustomLabelList::Add(std::string_view name, std::string_view spec_id) {
  if (name.size() > static_cast<size_t>(kMaxLabelText) ||
      spec_id.size() > static_cast<size_t>(kMaxLabelText)) {
    return -1;
  }
  // A repeat returns the unchanged count, so a caller sees it only by comparing with the size
  // before.
  if (byName_.contains(name) || bySpecId_.contains(spec_id)) {
    return size();
  }
  // The braces zero both arrays; string_view::copy writes no closing null, so the one after each
  // text comes from here.
  CustomLabel label{};
  name.copy(label.szLabelName, name.size());
  spec_id.copy(label.szSpecId, spec_id.size());
  // Taken before the append: the first label gets position 0, while Add returns 1.
  const int32_t nPosition = size();
  labels_.push_back(label);
  try {
    byName_.emplace(name, nPosition);
    bySpecId_.emplace(spec_id, nPosition);
  } catch (...) {
    // The name was absent before, so an entry found now is this call's own. A failed insert into
    // bySpecId_ leaves nothing there to remove.
    if (const auto it = byName_.find(name); it != byName_.end()) {
      byName_.erase(it);
    }
    labels_.pop_back();
    throw;
  }
  return size();
}

int32_t CustomLabelList::FindByName(std::string_view name) const {
  return Find(byName_, name);
}

int32_t CustomLabelList::FindBySpecId(std::string_view spec_id) const {
  return Find(bySpecId_, spec_id);
}

// All three go together, since an entry left in a map would give a position the array no longer
// has. The maps keep their key.
void CustomLabelList::Clear() {
  labels_.clear();
  byName_.clear();
  bySpecId_.clear();
}

// Both texts must be non-null and null-terminated, as the conversion to string_view measures their
// length.
int AddCustomLabel(CustomLabelList* pList, const char* pszLabelName, const char* pszSpecId) {
  return pList->Add(pszLabelName, pszSpecId);
}

int FindCustomLabelByName(const CustomLabelList* pList, const char* pszLabelName) {
  return pList->FindByName(pszLabelName);
}

int FindCustomLabelBySpecId(const CustomLabelList* pList, const char* pszSpecId) {
  return pList->FindBySpecId(pszSpecId);
}
