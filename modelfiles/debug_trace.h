// The trace sink of kxprintset and its readers: it takes a message in the
// manner of printf and discards it.
#ifndef KX_MODELFILES_DEBUG_TRACE_H_
#define KX_MODELFILES_DEBUG_TRACE_H_

inline int DebugTrace(const char* /*pszFormat*/, ...) __attribute__((format(printf, 1, 2)));

inline int DebugTrace(const char* /*pszFormat*/, ...) {
  return 0;
}

#endif  // KX_MODELFILES_DEBUG_TRACE_H_
