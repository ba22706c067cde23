// The parts of the scheduler notice that need no libcups.
#include <string>
#include <string_view>

#include "schedulernotice/scheduler_notice.h"

namespace {

// Bytes that a shell takes as they are; any other byte gets the word quoted.
bool IsShellPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_.,/+=:@%-").find(c) != std::string_view::npos;
}

// A word as a shell command line must hold it.
std::string ShellWord(std::string_view word) {
  bool plain = !word.empty();
  for (const char c : word) {
    plain = plain && IsShellPlain(c);
  }
  if (plain) {
    return std::string(word);
  }
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string LocalQueueUri(std::string_view printer) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "ipp://localhost/printers/";
  for (const char c : printer) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  return uri;
}

std::string NoticeFailureLine(std::string_view printer, const std::string& ppd_path,
                              std::string_view message) {
  std::string line = "CUPS could not be told that the PPD of " + std::string(printer) +
                     " changed (" + std::string(message) + "); to tell it, run: lpadmin -p " +
                     ShellWord(printer) + " -P " + ShellWord(ppd_path);
  // One line, whatever the scheduler's text holds.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) {
      c = ' ';
    }
  }
  return line;
}
