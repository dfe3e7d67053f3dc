#pragma once
// The format check of printf-style routines. The GNU archetype knows every
// conversion the library's own formatter takes (%zu included), also where the
// system's C library is older, as under mingw-w64.

#define TAMSEL_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(gnu_printf, formatIndex, firstArgument)))
