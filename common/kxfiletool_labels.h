// The custom label list's workings inside the settings library: its memory,
// its two hash indexes, and the reader's way of filling it from a large
// func file (room taken ahead, labels added a few behind). The list's own
// interface, for every caller, is in common/kxfiletool.h.
#ifndef KX_COMMON_KXFILETOOL_LABELS_H_
#define KX_COMMON_KXFILETOOL_LABELS_H_

#include <cstddef>
#include <cstdint>

#include "common/kxfiletool.h"

// Gives the list room for nMore further labels at once, so that reading a
// large func file neither moves the records nor rebuilds the indexes. Only
// advice: when memory is short, the list grows as usual later.
void ReserveCustomLabels(CustomLabelList* pList, int64_t nMore);

// A label with the hashes of its name and spec id; it becomes a record
// whole.
struct HashedLabel {
  CustomLabel label;
  uint32_t nNameHash;
  uint32_t nSpecIdHash;
};

// Adds labels to a list a few behind: while the next label lines are read,
// the index slots that the held labels will probe are on their way into
// the cache. With many labels the indexes outgrow the cache, and waiting
// for each probe in turn would cost more than all the rest of the reading.
// The labels are added in the order given; the first of several with one
// name or one spec id wins, as with AddCustomLabel.
class CustomLabelQueue {
 public:
  explicit CustomLabelQueue(CustomLabelList* pList) : pList_(pList) {}
  CustomLabelQueue(const CustomLabelQueue&) = delete;
  CustomLabelQueue& operator=(const CustomLabelQueue&) = delete;
  ~CustomLabelQueue() { Flush(); }

  // The record the next label is to be read into (the oldest held label is
  // added first when the queue is full). Push then takes it; a record that
  // is not pushed is simply used again.
  CustomLabel* Next();
  // Takes the label read into Next()'s record, whose texts are
  // nNameLength and nSpecIdLength bytes long (at most kMaxLabelText).
  void Push(size_t nNameLength, size_t nSpecIdLength);
  // Adds every held label, in order.
  void Flush();
  // True once a label could not be added for want of memory.
  bool out_of_memory() const { return bOutOfMemory_; }

 private:
  // Enough labels ahead for a fetch from memory to arrive.
  static constexpr int kDepth = 8;

  void AddOldest();

  CustomLabelList* pList_;
  HashedLabel aHeld_[kDepth]{};
  int nFirst_ = 0;
  int nHeld_ = 0;
  bool bOutOfMemory_ = false;
};

#endif  // KX_COMMON_KXFILETOOL_LABELS_H_
