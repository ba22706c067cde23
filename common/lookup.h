// The one result of every lookup in a file, by every tool: the thing was
// found, it is not there, or the file could not be read.
//
// "Not there" covers a file that does not exist, since a model without a
// paperinf file has no label in it. Any other failure to open, and a read
// error part-way, is kError, with errno kept for the message; a caller never
// reports kError as "not found", since a file that could not be read may
// well hold the thing.
#ifndef KX_COMMON_LOOKUP_H_
#define KX_COMMON_LOOKUP_H_

enum class Lookup {
  kFound,
  kNotFound,
  kError,  // errno tells why
};

#endif  // KX_COMMON_LOOKUP_H_
