/*
 * Turns command-line text into checked values: numbers within bounds, names tested for control
 * bytes, options matched by prefix, and a set of seen switches reduced to one command.
 */
#include "labeltool/args.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool ReadDecimal(const char* text, int64_t least, int64_t most, int64_t* value) {
  // strtoll leaves errno alone on success, so an old ERANGE from an earlier call would make a good
  // number fail.
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text, &end, 10);
  if (errno == ERANGE || number < least || number > most) {
    return false;
  }
  *value = number;
  return true;
}

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes of UTF-8 text are negative and would count as below 0x20 without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      return true;
    }
  }
  return false;
}

bool OptionIs(std::string_view argument, std::string_view option) {
  return argument.substr(0, option.size()) == option;
}

LabelCommand CommandOfMarks(const SwitchMarks& marks) {
  const auto marked = [&](SwitchMark mark) { return marks[static_cast<size_t>(mark)]; };
  if (!marked(SwitchMark::kPrinter)) {
    return LabelCommand::kUsage;
  }
  // Add together with delete, or without both width and height, gives usage.
  if (marked(SwitchMark::kAdd)) {
    const bool complete =
        !marked(SwitchMark::kDelete) && marked(SwitchMark::kWidth) && marked(SwitchMark::kHeight);
    return complete ? LabelCommand::kAdd : LabelCommand::kUsage;
  }
  return marked(SwitchMark::kDelete) ? LabelCommand::kDelete : LabelCommand::kUsage;
}

bool ValueLengthFits(const char* value, size_t most) {
  const size_t length = std::strlen(value);
  return length > 0 && length <= most;
}
