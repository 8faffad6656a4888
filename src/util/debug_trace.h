// Tracing of the run's steps. The shipped build compiles every call to
// nothing; a build configured with KOVALT_TRACE=ON writes each trace as one
// line to the standard error stream.
#ifndef SRC_UTIL_DEBUG_TRACE_H
#define SRC_UTIL_DEBUG_TRACE_H

#ifdef KOVALT_TRACE
#include <cstdarg>
#include <cstdio>

inline void DebugTrace(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}
#else
inline void DebugTrace(const char*, ...) {}
#endif

#endif
