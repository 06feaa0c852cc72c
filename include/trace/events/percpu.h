/* Trace points of the per-CPU allocator: allocations and frees with the
 * chunk base and offset behind each per-CPU pointer, failures, and chunks
 * coming and going. */
#ifndef _TRACE_PERCPU_H
#define _TRACE_PERCPU_H

#include <tarel/tracepoint.h>
#include <tarel/types.h>

DECLARE_TRACE(percpu_alloc_percpu,
	      TP_PROTO(bool reserved, bool is_atomic, size_t size, size_t align, void *base_addr, int off,
		       void *ptr),
	      TP_ARGS(reserved, is_atomic, size, align, base_addr, off, ptr))
DECLARE_TRACE(percpu_free_percpu, TP_PROTO(void *base_addr, int off, void *ptr), TP_ARGS(base_addr, off, ptr))
DECLARE_TRACE(percpu_alloc_percpu_fail, TP_PROTO(bool reserved, bool is_atomic, size_t size, size_t align),
	      TP_ARGS(reserved, is_atomic, size, align))
DECLARE_TRACE(percpu_create_chunk, TP_PROTO(void *base_addr), TP_ARGS(base_addr))
DECLARE_TRACE(percpu_destroy_chunk, TP_PROTO(void *base_addr), TP_ARGS(base_addr))

#endif
