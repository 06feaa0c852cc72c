/* Memory barriers for x86-64.
 *
 * x86 keeps stores in order with other stores and loads in order with other
 * loads (TSO); only a store followed by a load may be reordered, so the SMP
 * read and write barriers are compiler barriers and only the full barrier
 * needs a fence.  A locked add to the stack is as strong as MFENCE for
 * ordinary memory and cheaper on most processors. */
#ifndef _ASM_X86_BARRIER_H
#define _ASM_X86_BARRIER_H

#include <tarel/compiler.h>

/* Mandatory barriers: also order accesses to device memory. */
#define mb() __asm__ __volatile__("mfence" ::: "memory")
#define rmb() __asm__ __volatile__("lfence" ::: "memory")
#define wmb() __asm__ __volatile__("sfence" ::: "memory")

#define smp_mb() __asm__ __volatile__("lock; addl $0,-4(%%rsp)" ::: "memory", "cc")
#define smp_rmb() barrier()
#define smp_wmb() barrier()
#define smp_store_mb(var, value)                                                 \
	do {                                                                     \
		WRITE_ONCE(var, value);                                          \
		smp_mb();                                                        \
	} while (0)

/* Atomic read-modify-write instructions are full barriers on x86. */
#define smp_mb__before_atomic() barrier()
#define smp_mb__after_atomic() barrier()

#define smp_store_release(p, v)                                                  \
	do {                                                                     \
		barrier();                                                       \
		WRITE_ONCE(*(p), v);                                             \
	} while (0)
#define smp_load_acquire(p)                                                      \
	({                                                                       \
		auto ___p1 = READ_ONCE(*(p));                                    \
		barrier();                                                       \
		___p1;                                                           \
	})

#endif
