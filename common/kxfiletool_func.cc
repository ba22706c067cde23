// Reading the func file: enable flags, ranges and the custom label list.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/kxfiletool.h"
#include "common/spec_id_layout.h"

namespace {

constexpr const char* kSelectionHeader = "[SelectionItem]";
// Block size of the func file's reader. The fuzz build sets a small one, so
// that its short inputs hold lines that span blocks; a block must still hold
// a whole line piece.
#ifdef KX_FUNC_BLOCK_SIZE
constexpr size_t kReadBufferSize = KX_FUNC_BLOCK_SIZE;
#else
constexpr size_t kReadBufferSize = 64 * 1024;
#endif
static_assert(kReadBufferSize >= static_cast<size_t>(kLineBufferSize));
// A custom label line with an empty name: spec id, "/" and the newline.
constexpr int64_t kShortestLabelLine = 27;

// Enables the item whose value equals the piece [pszBegin, pszEnd).
void EnableItem(RcParam* pParam, const char* pszBegin, const char* pszEnd) {
  const size_t nLength = static_cast<size_t>(pszEnd - pszBegin);
  for (int i = 0; i < pParam->nItemCount && i < kMaxItems; ++i) {
    const char* pszItem = pParam->ppszItemValue[i];
    if (std::strlen(pszItem) == nLength && std::strncmp(pszItem, pszBegin, nLength) == 0) {
      pParam->anItemEnable[i] = 1;
      return;
    }
  }
}

// Reads the decimal number in [pszBegin, pszEnd) as strtol does; the text
// goes to pszText for the trace.
int32_t ReadNumber(const char* pszBegin, const char* pszEnd, char* pszText) {
  const size_t nLength = static_cast<size_t>(pszEnd - pszBegin);
  std::memcpy(pszText, pszBegin, nLength);
  pszText[nLength] = '\0';
  return static_cast<int32_t>(std::strtol(pszText, nullptr, 10));
}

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

// A label with the hashes of its name and spec id; it becomes a record
// whole.
struct HashedLabel {
  CustomLabel label;
  uint32_t nNameHash;
  uint32_t nSpecIdHash;
};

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

// Gives the list room for nMore further labels at once, so that reading a
// large func file neither moves the records nor rebuilds the indexes. The
// record array only takes up the pages that records reach. The indexes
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

// Reads the custom label of a line from its "KxL" on: the name's length,
// or -1 when the text holds no label. The name length is the hexadecimal
// number at offset 13, the "/" stands at offset 25 and the name follows
// it, cut short where the text ends.
int ReadLabelAt(const char* pszMark, CustomLabel* pLabel) {
  // No more of the text than the longest name reaches is looked at.
  const size_t nLength = strnlen(pszMark, kNameOffset + kMaxLabelText);
  if (nLength <= kSlashOffset || pszMark[kSlashOffset] != '/') {
    return -1;
  }
  const int nHigh = HexDigitValue(pszMark[kNameLengthOffset]);
  const int nLow = HexDigitValue(pszMark[kNameLengthOffset + 1]);
  if (nHigh < 0 || nLow < 0) {
    return -1;
  }
  // A longer name is one the list refuses; the line yields no label.
  const size_t nNameLength = static_cast<size_t>(nHigh * 16 + nLow);
  if (nNameLength > static_cast<size_t>(kMaxLabelText)) {
    return -1;
  }
  const size_t nAvailable = nLength - kNameOffset;
  const size_t nCopied = nNameLength < nAvailable ? nNameLength : nAvailable;
  std::memcpy(pLabel->szSpecId, pszMark, kSpecIdLength);
  pLabel->szSpecId[kSpecIdLength] = '\0';
  std::memcpy(pLabel->szLabelName, pszMark + kNameOffset, nCopied);
  pLabel->szLabelName[nCopied] = '\0';
  return static_cast<int>(nCopied);
}

// Reads a file in large blocks and hands out its lines where they lie in
// the block, cut as ReadLine cuts them: after a newline, or after
// kLineBufferSize - 1 bytes. Func files may hold many thousands of custom
// label lines; this spares the copy of every line out of a stream buffer.
class BlockLineReader {
 public:
  // The block is the caller's, kReadBufferSize + 1 bytes (one more for the
  // last line's NUL).
  BlockLineReader(int nFd, char* pBlock) : nFd_(nFd), acBlock_(pBlock) {}

  // The next line, NUL-terminated and without its newline; null at the end
  // of the file. A read error ends the file, dropping the unfinished line
  // (as fgets does).
  char* Next() {
    constexpr size_t kMaxPiece = kLineBufferSize - 1;
    for (;;) {
      char* pszStart = acBlock_ + nStart_;
      const size_t nAvailable = nEnd_ - nStart_;
      const size_t nLimit = nAvailable < kMaxPiece ? nAvailable : kMaxPiece;
      auto* pNewline = static_cast<char*>(std::memchr(pszStart, '\n', nLimit));
      if (pNewline != nullptr) {
        *pNewline = '\0';
        nStart_ += static_cast<size_t>(pNewline - pszStart) + 1;
        return pszStart;
      }
      if (nLimit == kMaxPiece) {
        // A long line arrives in pieces; the next piece starts right after
        // this one, so this one is handed out as a copy.
        std::memcpy(szPiece_, pszStart, kMaxPiece);
        szPiece_[kMaxPiece] = '\0';
        nStart_ += kMaxPiece;
        return szPiece_;
      }
      if (bEnd_) {
        if (nAvailable == 0 || bError_) {
          return nullptr;
        }
        pszStart[nAvailable] = '\0';  // the last line has no newline
        nStart_ = nEnd_;
        return pszStart;
      }
      Fill();
    }
  }

  // True when reading stopped on a read error rather than the file's end.
  bool failed() const { return bError_; }

 private:
  // Moves the unfinished line to the front and reads more after it.
  void Fill() {
    const size_t nKept = nEnd_ - nStart_;
    std::memmove(acBlock_, acBlock_ + nStart_, nKept);
    nStart_ = 0;
    nEnd_ = nKept;
    ssize_t nRead = 0;
    do {
      nRead = read(nFd_, acBlock_ + nEnd_, kReadBufferSize - nEnd_);
    } while (nRead < 0 && errno == EINTR);
    if (nRead > 0) {
      nEnd_ += static_cast<size_t>(nRead);
      return;
    }
    bEnd_ = true;
    bError_ = nRead < 0;
  }

  int nFd_;
  size_t nStart_ = 0;  // the unread part of the block is [nStart_, nEnd_)
  size_t nEnd_ = 0;
  bool bEnd_ = false;
  bool bError_ = false;
  char* acBlock_;
  char szPiece_[kLineBufferSize];
};

// The block of the func file's reader: too large for the stack.
char gacReadBlock[kReadBufferSize + 1];

// Adds the custom labels of the func file to gCustomLabels a few labels
// behind: while the next label lines are read, the index slots that the
// held labels will probe are on their way into the cache. With many labels
// the indexes outgrow the cache, and waiting for each probe in turn would
// cost more than all the rest of the reading.
class LabelQueue {
 public:
  LabelQueue() = default;
  LabelQueue(const LabelQueue&) = delete;
  LabelQueue& operator=(const LabelQueue&) = delete;
  ~LabelQueue() { Flush(); }

  // Takes the custom label of a line's text from its first "KxL", if it
  // holds one; when the queue is full, the oldest label is added first.
  void Push(const char* pszMark) {
    if (nHeld_ == kDepth) {
      AddOldest();
    }
    HashedLabel& held = aHeld_[(nFirst_ + nHeld_) % kDepth];
    // Only texts of at most kMaxLabelText characters come out, which
    // AddCustomLabel would accept.
    const int nNameLength = ReadLabelAt(pszMark, &held.label);
    if (nNameLength < 0) {
      return;
    }
    held.nNameHash = HashText(held.label.szLabelName, static_cast<size_t>(nNameLength));
    held.nSpecIdHash = HashText(held.label.szSpecId, kSpecIdLength);
    // Asks the cache for the slots where the label's texts will be looked
    // up. (Written out here: GCC drops a call to a function that does
    // nothing but prefetch, as it has no effect it can see.)
    if (gCustomLabels.nSlotCount > 0) {
      const uint32_t nMask = SlotMask(&gCustomLabels);
      __builtin_prefetch(&gCustomLabels.pNameSlots[held.nNameHash & nMask]);
      __builtin_prefetch(&gCustomLabels.pSpecIdSlots[held.nSpecIdHash & nMask]);
    }
    ++nHeld_;
  }

  // Adds every held label, in order.
  void Flush() {
    while (nHeld_ > 0) {
      AddOldest();
    }
  }

 private:
  // Enough labels ahead for a fetch from memory to arrive.
  static constexpr int kDepth = 8;

  void AddOldest() {
    AddHashedLabel(&gCustomLabels, aHeld_[nFirst_]);
    nFirst_ = (nFirst_ + 1) % kDepth;
    --nHeld_;
  }

  HashedLabel aHeld_[kDepth]{};
  int nFirst_ = 0;
  int nHeld_ = 0;
};

// True for a line that begins with "KxL": past its custom label, it can
// set nothing else. Blanks taken out, it is no comment and no header, and
// its key, if it has one, names no option.
bool IsPlainLabelLine(const char* pszLine) {
  return std::strncmp(pszLine, kSpecIdMark, 3) == 0;
}

}  // namespace

// Reads the model's func file once per run.
int LoadFuncFile(const char* pszPath) {
  const int nFd = open(pszPath, O_RDONLY | O_CLOEXEC);
  if (nFd < 0) {
    return static_cast<int>(ReportError(1, pszPath));
  }
  DebugTrace("LoadFuncFile: file(%s)\n", pszPath);
  // Every custom label line is at least kShortestLabelLine bytes long, so
  // the file's size bounds the number of labels it can add.
  struct stat status {};
  if (fstat(nFd, &status) == 0 && status.st_size > 0) {
    ReserveCustomLabels(&gCustomLabels, status.st_size / kShortestLabelLine + 1);
  }
  BlockLineReader reader(nFd, gacReadBlock);
  bool bInSection = false;
  char szValue[kValueBufferSize];
  LabelQueue labels;
  char* pszLine = nullptr;
  while ((pszLine = reader.Next()) != nullptr) {
    if (IsPlainLabelLine(pszLine)) {
      labels.Push(pszLine);
      continue;
    }
    // Custom label lines count wherever they stand, blanks and all.
    const char* pszMark = std::strstr(pszLine, kSpecIdMark);
    if (pszMark != nullptr) {
      labels.Push(pszMark);
    }
    StripBlanks(pszLine);
    if (pszLine[0] == '\0' || pszLine[0] == '#') {
      continue;
    }
    if (pszLine[0] == '[' || !bInSection) {
      bInSection = std::strcmp(pszLine, kSelectionHeader) == 0;
      if (bInSection) {
        DebugTrace("Section OK :%s\n", pszLine);
      }
      continue;
    }
    const int nPosition = ParseKeyValueLine(pszLine, szValue);
    switch (GetParamType(nPosition, &gRcInfo)) {
      case kParamSelection:
        EntrySelectList(nPosition, szValue);
        break;
      case kParamNumerical:
        EntrySelectRange(nPosition, szValue);
        break;
      default:
        break;
    }
  }
  labels.Flush();
  close(nFd);
  // A read error is no end of the file: the custom labels and allowances
  // after it would be missing, and a Media setting that names one of those
  // labels would be saved as the fallback item.
  if (reader.failed()) {
    return static_cast<int>(ReportError(1, pszPath));
  }
  return 0;
}

// Enables the items of "{value,value,...}". The last piece must be closed
// by a "}", or it is dropped.
void EntrySelectList(int nPosition, const char* pszValue) {
  if (nPosition < 0 || nPosition >= gRcInfo.nParamCount || pszValue[0] != '{') {
    return;
  }
  RcParam* pParam = &gRcInfo.pParamTable[nPosition];
  const char* pszPiece = pszValue + 1;
  for (;;) {
    const char* pszComma = std::strchr(pszPiece, ',');
    if (pszComma == nullptr) {
      const char* pszBrace = std::strchr(pszPiece, '}');
      if (pszBrace != nullptr) {
        EnableItem(pParam, pszPiece, pszBrace);
      }
      return;
    }
    EnableItem(pParam, pszPiece, pszComma);
    pszPiece = pszComma + 1;
  }
}

// Sets a numeric option's range from {"min~max"}; the numbers may come in
// either order.
void EntrySelectRange(int nPosition, const char* pszValue) {
  DebugTrace("EntrySelectRange: index(%d) param(%s)\n", nPosition, pszValue);
  if (nPosition < 0 || nPosition >= gRcInfo.nParamCount || pszValue[0] != '{') {
    return;
  }
  const char* pszTilde = std::strchr(pszValue + 1, '~');
  const char* pszQuote = pszTilde != nullptr ? std::strchr(pszTilde + 1, '"') : nullptr;
  if (pszValue[1] != '"' || pszTilde == nullptr || pszQuote == nullptr) {
    DebugTrace("EntrySelectRange error: ([0]=%c) (~=%d) (\"=%d)\n", pszValue[1],
               pszTilde != nullptr ? static_cast<int>(pszTilde - pszValue) : 0,
               pszQuote != nullptr ? static_cast<int>(pszQuote - pszValue) : 0);
    return;
  }
  char szLower[kValueBufferSize];
  char szUpper[kValueBufferSize];
  const int32_t nLower = ReadNumber(pszValue + 2, pszTilde, szLower);
  const int32_t nUpper = ReadNumber(pszTilde + 1, pszQuote, szUpper);
  DebugTrace("EntrySelectRange: Min(%s) Max(%s)\n", szLower, szUpper);
  RcParam* pParam = &gRcInfo.pParamTable[nPosition];
  pParam->nMin = static_cast<int16_t>(nLower < nUpper ? nLower : nUpper);
  pParam->nMax = static_cast<int16_t>(nLower < nUpper ? nUpper : nLower);
}

// Reads spec id and name from a custom label line.
int ParseCustomLabelLine(const char* pszText, CustomLabel* pLabel) {
  if (pszText == nullptr || pszText[0] == '\0') {
    return -1;
  }
  const char* pszMark = std::strstr(pszText, kSpecIdMark);
  if (pszMark == nullptr) {
    return 0;
  }
  return ReadLabelAt(pszMark, pLabel) >= 0 ? 1 : 0;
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
