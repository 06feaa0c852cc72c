/* The libraries allocate only through the allocator or work area their
 * caller hands them: there is no C-library heap to fall back on, so a
 * fall-back allocation fails and a fall-back free has nothing to do. */
#ifndef TAREL_DEPS_STDLIB_H
#define TAREL_DEPS_STDLIB_H

#include <stddef.h>

static inline void *malloc(size_t size)
{
	(void)size;
	return (void *)0;
}

static inline void *calloc(size_t n, size_t size)
{
	(void)n;
	(void)size;
	return (void *)0;
}

static inline void free(void *ptr)
{
	(void)ptr;
}

#endif
