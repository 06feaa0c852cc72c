/* Fixed-width integer types; the format macros are left to the libraries'
 * own fall-backs, which they use only in diagnostics. */
#ifndef TAREL_DEPS_INTTYPES_H
#define TAREL_DEPS_INTTYPES_H

#include <stdint.h>

#endif
