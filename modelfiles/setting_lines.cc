/*
 * Takes a text file apart into option positions and value texts. ReadLine fetches the next piece,
 * StripBlanks closes it up in place, and ParseKeyValueLine looks up the key and copies the value.
 * Blanks must go before the parsing, because the key is compared as it stands. The caller owns the
 * buffers; the place in the file is kept by the LineReader.
 */
#include "modelfiles/setting_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "modelfiles/print_options.h"

char* ReadLine(char* pszBuffer, int nSize, LineReader* pReader) {
  // One byte is set aside for the NUL: 1024 gives pieces of 1023 bytes. Sizes below 2 count as 2,
  // so the buffer must hold at least two bytes.
  const size_t nLongest = static_cast<size_t>(std::clamp(nSize, 2, kLineBufferSize)) - 1;
  if (pReader->ReadFileLine(nLongest) == 0 || pReader->failed()) {
    if (pReader->out_of_memory()) {
      throw std::bad_alloc();
    }
    return nullptr;
  }
  std::string_view piece = pReader->line();
  if (piece.ends_with('\n')) {
    piece.remove_suffix(1);
  }
  piece.copy(pszBuffer, piece.size());
  pszBuffer[piece.size()] = '\0';
  return pszBuffer;
}

char* StripBlanks(char* pszLine) {
  char* pszTo = pszLine;
  for (const char* pszFrom = pszLine; *pszFrom != '\0'; ++pszFrom) {
    if (*pszFrom != ' ' && *pszFrom != '\t') {
      *pszTo++ = *pszFrom;
    }
  }
  *pszTo = '\0';
  return pszLine;
}

int ParseKeyValueLine(const char* pszLine, char* pszValue) {
  const char* pszEqual = std::strchr(pszLine, '=');
  if (pszEqual == nullptr) {
    return -2;
  }
  // The value is copied before the key is looked up, so it is filled even when -1 is returned; on
  // -2 it is left alone.
  std::snprintf(pszValue, kValueBufferSize, "%s", pszEqual + 1);
  return FindOptionByName(std::string_view(pszLine, static_cast<size_t>(pszEqual - pszLine)));
}
