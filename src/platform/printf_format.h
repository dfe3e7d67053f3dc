#pragma once
// The format check of printf-style routines. GCC's GNU archetype knows every
// conversion the library's own formatter takes (%zu included), also where
// the system's C library is older, as under mingw-w64; clang knows only the
// plain archetype, which it checks the same way.

#if defined(__clang__)
#define TAMSEL_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define TAMSEL_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#endif
