/* The memory-mapped I/O tracer's hooks in ioremap and iounmap. */
#ifndef _TAREL_MMIOTRACE_H
#define _TAREL_MMIOTRACE_H

#include <tarel/types.h>

/* Temporary: the tracer comes with the tracing subsystem; until then it is
 * never on and its hooks do nothing. */
static inline void mmiotrace_ioremap(resource_size_t offset, unsigned long size, void *addr)
{
}

static inline void mmiotrace_iounmap(volatile void *addr)
{
}

#endif
