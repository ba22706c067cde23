#include "labeltool/args.h"

#include <cerrno>
#include <cstdlib>

bool ReadDecimal(const char* text, int64_t* value) {
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text, &end, 10);
  if (errno == ERANGE) {
    return false;
  }
  *value = number;
  return true;
}

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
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
