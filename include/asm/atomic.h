/* x86-64 atomic integers.  Every read-modify-write below compiles to a
 * LOCK-prefixed instruction (or XCHG, locked by definition), so each one is
 * also a full memory barrier; plain reads and sets are single accesses. */
#ifndef _ASM_X86_ATOMIC_H
#define _ASM_X86_ATOMIC_H

#include <asm/barrier.h>
#include <asm/cmpxchg.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

/* One family of operations for each counter width: atomic_t (int) and
 * atomic64_t (long). */
#define __ARCH_ATOMIC_OPS(pfx, atype, T)                                         \
	static __always_inline T arch_##pfx##_read(const atype *v)               \
	{                                                                        \
		return READ_ONCE(v->counter);                                    \
	}                                                                        \
	static __always_inline void arch_##pfx##_set(atype *v, T i)              \
	{                                                                        \
		WRITE_ONCE(v->counter, i);                                       \
	}                                                                        \
	static __always_inline T arch_##pfx##_fetch_add(T i, atype *v)           \
	{                                                                        \
		return __atomic_fetch_add(&v->counter, i, __ATOMIC_SEQ_CST);      \
	}                                                                        \
	static __always_inline T arch_##pfx##_fetch_sub(T i, atype *v)           \
	{                                                                        \
		return __atomic_fetch_sub(&v->counter, i, __ATOMIC_SEQ_CST);      \
	}                                                                        \
	static __always_inline T arch_##pfx##_fetch_and(T i, atype *v)           \
	{                                                                        \
		return __atomic_fetch_and(&v->counter, i, __ATOMIC_SEQ_CST);      \
	}                                                                        \
	static __always_inline T arch_##pfx##_fetch_or(T i, atype *v)            \
	{                                                                        \
		return __atomic_fetch_or(&v->counter, i, __ATOMIC_SEQ_CST);       \
	}                                                                        \
	static __always_inline T arch_##pfx##_fetch_xor(T i, atype *v)           \
	{                                                                        \
		return __atomic_fetch_xor(&v->counter, i, __ATOMIC_SEQ_CST);      \
	}                                                                        \
	static __always_inline T arch_##pfx##_xchg(atype *v, T n)                \
	{                                                                        \
		return arch_xchg_impl(&v->counter, n);                           \
	}                                                                        \
	static __always_inline T arch_##pfx##_cmpxchg(atype *v, T o, T n)        \
	{                                                                        \
		return arch_cmpxchg_impl(&v->counter, o, n);                     \
	}                                                                        \
	static __always_inline bool arch_##pfx##_try_cmpxchg(atype *v, T *o, T n) \
	{                                                                        \
		return arch_try_cmpxchg_impl(&v->counter, o, n);                 \
	}

__ARCH_ATOMIC_OPS(atomic, atomic_t, int)
__ARCH_ATOMIC_OPS(atomic64, atomic64_t, long)

#undef __ARCH_ATOMIC_OPS

#endif
