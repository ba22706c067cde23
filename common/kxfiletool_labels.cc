// The custom label list: records in file order in memory of their own, and
// two hash indexes that find a label by its name or by its spec id without
// a search through the records.
#include "common/kxfiletool_labels.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// --- Memory of the custom label list ---
//
// A func file may hold a hundred thousand custom labels or more. On some
// virtual machines every fresh 4 KiB page costs microseconds the first
// time it is written, far more than the writing itself, while a 2 MiB huge
// page costs hardly more than one small page. So the list's arrays are
// mapped directly and ask for huge pages; the part of a mapping that is
// never written costs nothing. A mapping grows with mremap, which moves
// its pages without copying them.

constexpr size_t kHugePageSize = 2 * 1024 * 1024;
constexpr size_t kSmallPageSize = 4096;
// The first sizes: one small page for the records, one for both indexes.
constexpr int32_t kFirstRecordCount = kSmallPageSize / sizeof(CustomLabel);
constexpr int32_t kFirstSlotCount = kSmallPageSize / (2 * sizeof(uint32_t));

// Zeroed memory, or null when there is none.
void* MapMemory(size_t nBytes) {
  void* pMemory = mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pMemory == MAP_FAILED) {
    return nullptr;
  }
  madvise(pMemory, nBytes, MADV_HUGEPAGE);  // only advice: small pages serve too
  return pMemory;
}

size_t RecordBytes(int32_t nRecords) {
  return static_cast<size_t>(nRecords) * sizeof(CustomLabel);
}

// The size of the mapping for nRecords records: whole pages, and whole huge
// pages for an array of a huge page or more, as only such a mapping is
// placed where huge pages can start. An array's capacity is all the
// records its mapping holds, which leave less than a record over, so the
// capacity gives back the size of its mapping.
size_t RecordMappingBytes(int32_t nRecords) {
  const size_t nBytes = RecordBytes(nRecords);
  const size_t nUnit = nBytes >= kHugePageSize ? kHugePageSize : kSmallPageSize;
  return (nBytes + nUnit - 1) / nUnit * nUnit;
}

// Gives the record array room for at least nWanted records, and as many
// more as fill its mapping; false when memory runs out (the list keeps its
// records).
bool ResizeRecords(CustomLabelList* pList, int32_t nWanted) {
  const size_t nBytes = RecordMappingBytes(nWanted);
  void* pMemory = nullptr;
  if (pList->pLabels == nullptr) {
    pMemory = MapMemory(nBytes);
  } else {
    pMemory = mremap(pList->pLabels, RecordMappingBytes(pList->nCapacity), nBytes, MREMAP_MAYMOVE);
    pMemory = pMemory == MAP_FAILED ? nullptr : pMemory;
  }
  if (pMemory == nullptr) {
    return false;
  }
  pList->pLabels = static_cast<CustomLabel*>(pMemory);
  pList->nCapacity = static_cast<int32_t>(nBytes / sizeof(CustomLabel));
  return true;
}

// Makes room for one more record; false when memory runs out. The array
// doubles when full.
bool MakeRoomForRecord(CustomLabelList* pList) {
  if (pList->nCount < pList->nCapacity) {
    return true;
  }
  if (pList->nCapacity > INT32_MAX / 4) {
    return false;
  }
  const int32_t nCapacity = pList->nCapacity == 0 ? kFirstRecordCount : pList->nCapacity * 2;
  return ResizeRecords(pList, nCapacity);
}

// --- Hash indexes of the custom label list ---
//
// An index has a power of two of 32-bit slots and is never more than half
// full. A used slot holds the record's position plus one in its low bits,
// as many as it takes to number the slots (there are fewer records than
// slots, so the number always fits), and the same high bits as the hash of
// the record's text above them, so that a probe seldom has to look at a
// record. A free slot is 0: fresh zeroed memory is an empty index.

using LabelField = char (CustomLabel::*)[kMaxLabelText + 1];

// Hash of a text of known length, eight bytes at a time; a shorter last
// piece is read as the text's last eight bytes when the text is that long.
// The high half of the last product, which every byte reaches, is kept.
uint32_t HashText(const char* pszText, size_t nLength) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t nHash = nLength;
  size_t i = 0;
  for (; i + 8 <= nLength; i += 8) {
    uint64_t nWord = 0;
    std::memcpy(&nWord, pszText + i, 8);
    nHash = (std::rotl(nHash, 29) ^ nWord) * kMultiplier;
  }
  uint64_t nLast = 0;
  if (i < nLength && nLength >= 8) {
    std::memcpy(&nLast, pszText + nLength - 8, 8);
  } else {
    for (; i < nLength; ++i) {
      nLast = (nLast << 8) | static_cast<unsigned char>(pszText[i]);
    }
  }
  nHash = std::rotl(nHash, 29) ^ nLast;
  nHash ^= nHash >> 32;
  return static_cast<uint32_t>((nHash * kMultiplier) >> 32);
}

uint32_t SlotMask(const CustomLabelList* pList) {
  return static_cast<uint32_t>(pList->nSlotCount) - 1;
}

// The slot position that holds the record whose field is the text, or the
// free slot where such a record would go.
uint32_t FindSlot(const uint32_t* pSlots, uint32_t nMask, const CustomLabel* pLabels,
                  LabelField field, const char* pszText, uint32_t nHash) {
  const uint32_t nTag = nHash & ~nMask;
  for (uint32_t i = nHash & nMask;; i = (i + 1) & nMask) {
    const uint32_t nSlot = pSlots[i];
    if (nSlot == 0) {
      return i;
    }
    if ((nSlot & ~nMask) == nTag &&
        std::strcmp(pLabels[(nSlot & nMask) - 1].*field, pszText) == 0) {
      return i;
    }
  }
}

// The record position a slot holds, or -1 for a free slot.
int32_t RecordOfSlot(uint32_t nSlot, uint32_t nMask) {
  return static_cast<int32_t>(nSlot & nMask) - 1;
}

uint32_t MakeSlot(int32_t nRecord, uint32_t nHash, uint32_t nMask) {
  return (nHash & ~nMask) | static_cast<uint32_t>(nRecord + 1);
}

int FindLabel(const CustomLabelList* pList, const uint32_t* pSlots, LabelField field,
              const char* pszText) {
  if (pList->nSlotCount == 0) {
    return -1;
  }
  const uint32_t nMask = SlotMask(pList);
  const uint32_t nHash = HashText(pszText, std::strlen(pszText));
  return RecordOfSlot(pSlots[FindSlot(pSlots, nMask, pList->pLabels, field, pszText, nHash)],
                      nMask);
}

// Both indexes of nSlots slots each share one mapping, the spec id index
// right after the name index: for a large list, one run of huge pages.
size_t IndexBytes(int32_t nSlots) {
  return 2 * static_cast<size_t>(nSlots) * sizeof(uint32_t);
}

void UnmapIndexes(CustomLabelList* pList) {
  if (pList->pNameSlots != nullptr) {
    munmap(pList->pNameSlots, IndexBytes(pList->nSlotCount));
  }
}

// Enters record nRecord into an index that does not hold its text yet.
void EnterRecord(uint32_t* pSlots, uint32_t nMask, const char* pszText, int32_t nRecord) {
  const uint32_t nHash = HashText(pszText, std::strlen(pszText));
  uint32_t i = nHash & nMask;
  while (pSlots[i] != 0) {
    i = (i + 1) & nMask;
  }
  pSlots[i] = MakeSlot(nRecord, nHash, nMask);
}

// Gives the indexes at least nWanted slots each (never fewer than they
// have), entering the listed records anew; false when memory runs out
// (the old indexes stay).
bool ResizeIndexes(CustomLabelList* pList, int64_t nWanted) {
  int64_t nSlotCount = pList->nSlotCount == 0 ? kFirstSlotCount : pList->nSlotCount;
  while (nSlotCount < nWanted) {
    nSlotCount *= 2;
  }
  if (nSlotCount == pList->nSlotCount) {
    return true;
  }
  if (nSlotCount > INT32_MAX / 2) {
    return false;
  }
  const int32_t nSlots = static_cast<int32_t>(nSlotCount);
  auto* pNames = static_cast<uint32_t*>(MapMemory(IndexBytes(nSlots)));
  if (pNames == nullptr) {
    return false;
  }
  uint32_t* pSpecIds = pNames + nSlots;
  const uint32_t nMask = static_cast<uint32_t>(nSlots) - 1;
  for (int32_t n = 0; n < pList->nCount; ++n) {
    EnterRecord(pNames, nMask, pList->pLabels[n].szLabelName, n);
    EnterRecord(pSpecIds, nMask, pList->pLabels[n].szSpecId, n);
  }
  UnmapIndexes(pList);
  pList->pNameSlots = pNames;
  pList->pSpecIdSlots = pSpecIds;
  pList->nSlotCount = nSlots;
  return true;
}

// Appends a hashed label; the first of several with one name or one
// spec id wins.
int AddHashedLabel(CustomLabelList* pList, const HashedLabel& hashed) {
  const char* pszName = hashed.label.szLabelName;
  const char* pszSpecId = hashed.label.szSpecId;
  uint32_t nNameSlot = 0;
  uint32_t nSpecIdSlot = 0;
  if (pList->nSlotCount > 0) {
    const uint32_t nMask = SlotMask(pList);
    nNameSlot = FindSlot(pList->pNameSlots, nMask, pList->pLabels, &CustomLabel::szLabelName,
                         pszName, hashed.nNameHash);
    nSpecIdSlot = FindSlot(pList->pSpecIdSlots, nMask, pList->pLabels, &CustomLabel::szSpecId,
                           pszSpecId, hashed.nSpecIdHash);
    if (pList->pNameSlots[nNameSlot] != 0 || pList->pSpecIdSlots[nSpecIdSlot] != 0) {
      return pList->nCount;
    }
  }
  if (pList->nCount == INT32_MAX || !MakeRoomForRecord(pList)) {
    return -1;
  }
  const int32_t nNew = pList->nCount;
  // The indexes are kept at most half full.
  const int64_t nSlotsNeeded = 2 * (static_cast<int64_t>(nNew) + 1);
  if (nSlotsNeeded > pList->nSlotCount) {
    if (!ResizeIndexes(pList, nSlotsNeeded)) {
      return -1;
    }
    // The free slots lie elsewhere in the new indexes.
    const uint32_t nMask = SlotMask(pList);
    nNameSlot = FindSlot(pList->pNameSlots, nMask, pList->pLabels, &CustomLabel::szLabelName,
                         pszName, hashed.nNameHash);
    nSpecIdSlot = FindSlot(pList->pSpecIdSlots, nMask, pList->pLabels, &CustomLabel::szSpecId,
                           pszSpecId, hashed.nSpecIdHash);
  }
  pList->pLabels[nNew] = hashed.label;
  const uint32_t nMask = SlotMask(pList);
  pList->pNameSlots[nNameSlot] = MakeSlot(nNew, hashed.nNameHash, nMask);
  pList->pSpecIdSlots[nSpecIdSlot] = MakeSlot(nNew, hashed.nSpecIdHash, nMask);
  pList->nCount = nNew + 1;
  return pList->nCount;
}

}  // namespace

// The record array only takes up the pages that records reach. The indexes
// are sized for nMore labels at three quarters full, as nMore is only an
// upper bound, but never beyond kMaxSlotsAhead slots each: an index's
// pages are all touched soon, wherever its labels fall. They grow as
// usual beyond.
void ReserveCustomLabels(CustomLabelList* pList, int64_t nMore) {
  constexpr int64_t kMaxSlotsAhead = kHugePageSize / sizeof(uint32_t);
  const int64_t nWanted = pList->nCount + nMore;
  if (nWanted > pList->nCapacity && nWanted <= INT32_MAX / 4) {
    ResizeRecords(pList, static_cast<int32_t>(nWanted));
  }
  ResizeIndexes(pList, std::min(nWanted * 4 / 3 + 1, kMaxSlotsAhead));
}

CustomLabel* CustomLabelQueue::Next() {
  if (nHeld_ == kDepth) {
    AddOldest();
  }
  return &aHeld_[(nFirst_ + nHeld_) % kDepth].label;
}

void CustomLabelQueue::Push(size_t nNameLength, size_t nSpecIdLength) {
  HashedLabel& held = aHeld_[(nFirst_ + nHeld_) % kDepth];
  held.nNameHash = HashText(held.label.szLabelName, nNameLength);
  held.nSpecIdHash = HashText(held.label.szSpecId, nSpecIdLength);
  // Asks the cache for the slots where the label's texts will be looked
  // up. (Written out here: GCC drops a call to a function that does
  // nothing but prefetch, as it has no effect it can see.)
  if (pList_->nSlotCount > 0) {
    const uint32_t nMask = SlotMask(pList_);
    __builtin_prefetch(&pList_->pNameSlots[held.nNameHash & nMask]);
    __builtin_prefetch(&pList_->pSpecIdSlots[held.nSpecIdHash & nMask]);
  }
  ++nHeld_;
}

void CustomLabelQueue::Flush() {
  while (nHeld_ > 0) {
    AddOldest();
  }
}

void CustomLabelQueue::AddOldest() {
  if (AddHashedLabel(pList_, aHeld_[nFirst_]) < 0) {
    bOutOfMemory_ = true;
  }
  nFirst_ = (nFirst_ + 1) % kDepth;
  --nHeld_;
}

// Appends a label; the first of several with one name or one spec id wins.
int AddCustomLabel(CustomLabelList* pList, const char* pszLabelName, const char* pszSpecId) {
  const size_t nNameLength = std::strlen(pszLabelName);
  const size_t nSpecIdLength = std::strlen(pszSpecId);
  if (nNameLength > static_cast<size_t>(kMaxLabelText) ||
      nSpecIdLength > static_cast<size_t>(kMaxLabelText)) {
    return -1;
  }
  HashedLabel hashed{};
  std::memcpy(hashed.label.szLabelName, pszLabelName, nNameLength + 1);
  std::memcpy(hashed.label.szSpecId, pszSpecId, nSpecIdLength + 1);
  hashed.nNameHash = HashText(pszLabelName, nNameLength);
  hashed.nSpecIdHash = HashText(pszSpecId, nSpecIdLength);
  return AddHashedLabel(pList, hashed);
}

int FindCustomLabelByName(const CustomLabelList* pList, const char* pszLabelName) {
  return FindLabel(pList, pList->pNameSlots, &CustomLabel::szLabelName, pszLabelName);
}

int FindCustomLabelBySpecId(const CustomLabelList* pList, const char* pszSpecId) {
  return FindLabel(pList, pList->pSpecIdSlots, &CustomLabel::szSpecId, pszSpecId);
}

void FreeCustomLabels(CustomLabelList* pList) {
  if (pList->pLabels != nullptr) {
    munmap(pList->pLabels, RecordBytes(pList->nCapacity));
  }
  UnmapIndexes(pList);
  *pList = CustomLabelList{nullptr, 0, 0, nullptr, nullptr, 0};
}
