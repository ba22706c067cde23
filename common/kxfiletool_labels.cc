// The custom label list: the labels in file order, and one hash index that
// finds a label by its name or by its spec id.
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "common/kxfiletool.h"

namespace {

// SipHash-1-3 of a text under a 128-bit key: a hash whose collisions cannot
// be chosen without the key, so that a func file written to fill one slot
// of the index gets no further than ordinary names.
class SipHash {
 public:
  SipHash(const uint64_t (&key)[2])
      : v0_(key[0] ^ 0x736f6d6570736575u),
        v1_(key[1] ^ 0x646f72616e646f6du),
        v2_(key[0] ^ 0x6c7967656e657261u),
        v3_(key[1] ^ 0x7465646279746573u) {}

  uint64_t Of(std::string_view text) {
    const uint64_t nLength = text.size();
    while (text.size() >= 8) {
      uint64_t nWord = 0;
      std::memcpy(&nWord, text.data(), 8);
      Absorb(nWord);
      text.remove_prefix(8);
    }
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

// A key for this run's hash: from the kernel's random numbers, or, should
// they not be had, from the clock and the process.
void DrawSeed(uint64_t (&seed)[2]) {
  if (getrandom(seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  seed[0] = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 32);
  seed[1] = static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(&seed);
}

// A slot of the index: the entry plus one in the low bits, the top bits of
// the key's hash above them.
constexpr int kEntryBits = 25;
constexpr uint32_t kEntryMask = (uint32_t{1} << kEntryBits) - 1;
static_assert(2 * uint64_t{CustomLabelList::kMaxLabels} + 1 <= kEntryMask,
              "every entry plus one fits its slot");

constexpr uint32_t TagOf(uint32_t nHash) {
  return nHash & ~kEntryMask;
}

// Room for nEntries entries with at most two thirds of the slots used.
constexpr bool HasRoom(size_t nEntries, size_t nSlots) {
  return 3 * nEntries <= 2 * nSlots;
}

}  // namespace

CustomLabelList::CustomLabelList() : aSeed_{} {
  DrawSeed(aSeed_);
}

uint32_t CustomLabelList::HashOf(const Key& key) const {
  const uint64_t nHash = SipHash(aSeed_).Of(key.text);
  return static_cast<uint32_t>(key.bSpecId ? nHash >> 32 : nHash);
}

bool CustomLabelList::Holds(uint32_t nSlot, const Key& key, uint32_t nHash) const {
  if (TagOf(nSlot) != TagOf(nHash)) {
    return false;
  }
  const uint32_t nEntry = (nSlot & kEntryMask) - 1;
  const CustomLabel& label = labels_[nEntry / 2];
  const bool bSpecId = (nEntry & 1) != 0;
  return bSpecId == key.bSpecId && key.text == (bSpecId ? label.szSpecId : label.szLabelName);
}

size_t CustomLabelList::SlotOf(const Key& key, uint32_t nHash) const {
  const size_t nMask = slots_.size() - 1;
  size_t i = nHash & nMask;
  while (slots_[i] != 0 && !Holds(slots_[i], key, nHash)) {
    i = (i + 1) & nMask;
  }
  return i;
}

// Puts a slot's value in the first free slot from its hash's place on. The
// probe starts from the hash's low bits, which the slot does not keep: the
// index is rebuilt from the labels when it grows.
void CustomLabelList::Enter(uint32_t nHash, uint32_t nEntrySlot) {
  const size_t nMask = slots_.size() - 1;
  size_t i = nHash & nMask;
  while (slots_[i] != 0) {
    i = (i + 1) & nMask;
  }
  slots_[i] = nEntrySlot;
}

CustomLabelList::LabelKeys CustomLabelList::KeysOf(const CustomLabel& label) const {
  const Key name{false, label.szLabelName};
  const Key spec_id{true, label.szSpecId};
  return LabelKeys{name, spec_id, HashOf(name), HashOf(spec_id)};
}

// Makes an index of nSlots slots and enters every indexed label anew.
void CustomLabelList::Resize(size_t nSlots) {
  slots_.assign(nSlots, 0);
  for (size_t n = 0; n < nIndexed_; ++n) {
    const LabelKeys keys = KeysOf(labels_[n]);
    const auto nEntry = static_cast<uint32_t>(2 * n);
    Enter(keys.nNameHash, TagOf(keys.nNameHash) | (nEntry + 1));
    Enter(keys.nSpecIdHash, TagOf(keys.nSpecIdHash) | (nEntry + 2));
  }
}

// Enters the label at nPosition by its name and its spec id, unless a label
// before it has either; false then, and the index is unchanged.
bool CustomLabelList::EnterUnlessListed(const LabelKeys& keys, size_t nPosition) {
  const size_t nNameSlot = SlotOf(keys.name, keys.nNameHash);
  if (slots_[nNameSlot] != 0) {
    return false;
  }
  const size_t nSpecIdSlot = SlotOf(keys.spec_id, keys.nSpecIdHash);
  if (slots_[nSpecIdSlot] != 0) {
    return false;
  }
  const auto nEntry = static_cast<uint32_t>(2 * nPosition);
  // Two free slots, found apart: they may be the same one.
  slots_[nNameSlot] = TagOf(keys.nNameHash) | (nEntry + 1);
  if (slots_[nSpecIdSlot] != 0) {
    Enter(keys.nSpecIdHash, TagOf(keys.nSpecIdHash) | (nEntry + 2));
  } else {
    slots_[nSpecIdSlot] = TagOf(keys.nSpecIdHash) | (nEntry + 2);
  }
  return true;
}

void CustomLabelList::Append(std::string_view name, std::string_view spec_id) {
  if (labels_.size() >= kMaxLabels) {
    throw std::bad_alloc();
  }
  // The keys of the batch point into the list, which must not move.
  if (labels_.size() == labels_.capacity()) {
    IndexNewLabels();
  }
  CustomLabel& label = labels_.emplace_back();
  name = name.substr(0, kMaxLabelText);
  spec_id = spec_id.substr(0, kMaxLabelText);
  std::copy(name.begin(), name.end(), label.szLabelName);
  std::copy(spec_id.begin(), spec_id.end(), label.szSpecId);
  aNewLabels_[labels_.size() - 1 - nIndexed_] = {{false, {label.szLabelName, name.size()}},
                                                 {true, {label.szSpecId, spec_id.size()}},
                                                 HashOf(Key{false, name}),
                                                 HashOf(Key{true, spec_id})};
  if (labels_.size() - nIndexed_ == kIndexBatch) {
    IndexNewLabels();
  }
}

void CustomLabelList::IndexNewLabels() {
  // Room for both entries of every label first; should that fail, the
  // labels appended since the last call go, and the list is as it was.
  try {
    MakeRoom(labels_.size());
  } catch (const std::bad_alloc&) {
    labels_.resize(nIndexed_);
    throw;
  }
  // With the hashes at hand, the loop does little but look up slots, so
  // that the processor waits for many of them at once (a large index is
  // mostly out of the cache). The kept labels close up in order.
  size_t nKept = nIndexed_;
  for (size_t n = nIndexed_; n < labels_.size(); ++n) {
    if (EnterUnlessListed(aNewLabels_[n - nIndexed_], nKept)) {
      if (nKept != n) {
        labels_[nKept] = labels_[n];
      }
      ++nKept;
    }
  }
  labels_.resize(nKept);
  nIndexed_ = nKept;
}

int32_t CustomLabelList::Add(std::string_view name, std::string_view spec_id) {
  Append(name, spec_id);
  IndexNewLabels();
  return size();
}

void CustomLabelList::Reserve(size_t nLabels) {
  IndexNewLabels();  // the batch's keys point into the list, which may move
  nLabels = std::min<size_t>(nLabels, kMaxLabels);
  labels_.reserve(nLabels);
  MakeRoom(nLabels);
}

// Gives the index room for the entries of nLabels labels, when it has not.
void CustomLabelList::MakeRoom(size_t nLabels) {
  if (!HasRoom(2 * nLabels, slots_.size())) {
    Resize(std::bit_ceil(3 * nLabels));
  }
}

int32_t CustomLabelList::Find(const Key& key) const {
  if (slots_.empty()) {
    return -1;
  }
  const uint32_t nSlot = slots_[SlotOf(key, HashOf(key))];
  return nSlot != 0 ? static_cast<int32_t>(((nSlot & kEntryMask) - 1) / 2) : -1;
}

int32_t CustomLabelList::FindByName(std::string_view name) const {
  return Find(Key{false, name});
}

int32_t CustomLabelList::FindBySpecId(std::string_view spec_id) const {
  return Find(Key{true, spec_id});
}

void CustomLabelList::Clear() {
  slots_.clear();
  labels_.clear();
  nIndexed_ = 0;
}

int AddCustomLabel(CustomLabelList* pList, const char* pszLabelName, const char* pszSpecId) {
  const std::string_view name = pszLabelName;
  const std::string_view spec_id = pszSpecId;
  if (name.size() > static_cast<size_t>(kMaxLabelText) ||
      spec_id.size() > static_cast<size_t>(kMaxLabelText)) {
    return -1;
  }
  return pList->Add(name, spec_id);
}

int FindCustomLabelByName(const CustomLabelList* pList, const char* pszLabelName) {
  return pList->FindByName(pszLabelName);
}

int FindCustomLabelBySpecId(const CustomLabelList* pList, const char* pszSpecId) {
  return pList->FindBySpecId(pszSpecId);
}
