/* Library assertions are compiled out, as in the libraries' release builds. */
#ifndef TAREL_DEPS_ASSERT_H
#define TAREL_DEPS_ASSERT_H

#define assert(cond) ((void)0)

#endif
