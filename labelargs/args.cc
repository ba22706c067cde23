/*
 * Holds the plain functions behind the ReadSwitchPairs template, which walks a command line in
 * steps of two words. For each pair, OptionIs picks the rule and ValueLengthFits checks the value
 * before the rule's store sees it; once all pairs are read, CommandOfMarks turns the gathered
 * marks into a request. The Refuse functions only print, so the caller must still return the
 * failure itself. No state is kept between calls apart from errno, which ReadDecimal resets.
 */
#include "labelargs/args.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/diagnostics.h"

bool ReadDecimal(const char* text, int64_t least, int64_t most, int64_t* value) {
  // strtoll leaves errno alone on success, so an old ERANGE would make a good number look out of
  // range.
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text, &end, 10);
  // On overflow strtoll returns the nearest limit, which the widest bounds would let through; only
  // ERANGE tells it apart from a real 9223372036854775807.
  if (errno == ERANGE || number < least || number > most) {
    return false;
  }
  *value = number;
  return true;
}

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for one below
    // 0x20 without the cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      return true;
    }
  }
  return false;
}

bool OptionIs(std::string_view argument, std::string_view option) {
  // substr cuts its count to what is there, so the shorter "-speci" simply compares unequal to
  // "-specid".
  return argument.substr(0, option.size()) == option;
}

namespace {

// Why the marks make no request, or nullptr when they make one.
const char* WhyMarksFail(const SwitchMarks& marks) {
  // The first test that fails gives the message, so a line without -P hears only of the printer.
  const auto marked = [&](SwitchMark mark) { return marks[static_cast<size_t>(mark)]; };
  if (!marked(SwitchMark::kPrinter)) {
    return "no -P printer given";
  }
  if (marked(SwitchMark::kAdd) && marked(SwitchMark::kDelete)) {
    return "-n and -d given together";
  }
  if (marked(SwitchMark::kAdd) && !marked(SwitchMark::kWidth)) {
    return "-n without a -w width";
  }
  if (marked(SwitchMark::kAdd) && !marked(SwitchMark::kHeight)) {
    return "-n without a -h height";
  }
  if (!marked(SwitchMark::kAdd) && !marked(SwitchMark::kDelete)) {
    return "neither -n to add nor -d to delete given";
  }
  return nullptr;
}

}  // namespace

LabelCommand CommandOfMarks(const SwitchMarks& marks) {
  if (const char* why = WhyMarksFail(marks); why != nullptr) {
    Diagnose("%s", why);
    return LabelCommand::kUsage;
  }
  return marks[static_cast<size_t>(SwitchMark::kAdd)] ? LabelCommand::kAdd : LabelCommand::kDelete;
}

bool ValueLengthFits(const char* value, size_t most) {
  const size_t length = std::strlen(value);
  return length > 0 && length <= most;
}

void RefuseValue(std::string_view option, std::string_view value, const char* why) {
  Diagnose("%.*s %.*s: %s", static_cast<int>(option.size()), option.data(),
           static_cast<int>(value.size()), value.data(), why);
}

void RefuseWords(size_t count) {
  if (count == 0) {
    Diagnose("no arguments given");
  } else {
    Diagnose("%zu arguments: each switch takes one value (quote a value that holds blanks)", count);
  }
}

void RefuseSwitch(std::string_view argument) {
  Diagnose("%.*s: no such switch", static_cast<int>(argument.size()), argument.data());
}

void RefuseMissingValue(std::string_view argument) {
  Diagnose("%.*s: no value given", static_cast<int>(argument.size()), argument.data());
}

void RefuseValueLength(std::string_view argument, const char* value, size_t most) {
  const size_t length = std::strlen(value);
  if (length == 0) {
    Diagnose("%.*s: empty value", static_cast<int>(argument.size()), argument.data());
  } else {
    Diagnose("%.*s: a value of %zu bytes, more than %zu", static_cast<int>(argument.size()),
             argument.data(), length, most);
  }
}
