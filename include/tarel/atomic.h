/* Atomic integers: atomic_t (int), atomic64_t and atomic_long_t (long).
 *
 * Arithmetic wraps in two's complement (the builtins define it), so callers
 * that care about overflow use refcount_t instead.  Every operation that
 * returns a value or modifies the counter is fully ordered on x86; the
 * _relaxed/_acquire/_release names exist so that code states what it needs. */
#ifndef _TAREL_ATOMIC_H
#define _TAREL_ATOMIC_H

#include <asm/atomic.h>
#include <asm/barrier.h>
#include <asm/cmpxchg.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

#define ATOMIC_INIT(i) { (i) }
#define ATOMIC64_INIT(i) { (i) }
#define ATOMIC_LONG_INIT(i) ATOMIC64_INIT(i)

#define __ATOMIC_OPS(pfx, atype, T)                                              \
	static __always_inline T pfx##_read(const atype *v)                      \
	{                                                                        \
		return arch_##pfx##_read(v);                                     \
	}                                                                        \
	static __always_inline T pfx##_read_acquire(const atype *v)              \
	{                                                                        \
		return smp_load_acquire(&v->counter);                            \
	}                                                                        \
	static __always_inline void pfx##_set(atype *v, T i)                     \
	{                                                                        \
		arch_##pfx##_set(v, i);                                          \
	}                                                                        \
	static __always_inline void pfx##_set_release(atype *v, T i)             \
	{                                                                        \
		smp_store_release(&v->counter, i);                               \
	}                                                                        \
	static __always_inline void pfx##_add(T i, atype *v)                     \
	{                                                                        \
		(void)arch_##pfx##_fetch_add(i, v);                              \
	}                                                                        \
	static __always_inline void pfx##_sub(T i, atype *v)                     \
	{                                                                        \
		(void)arch_##pfx##_fetch_sub(i, v);                              \
	}                                                                        \
	static __always_inline void pfx##_inc(atype *v) { pfx##_add(1, v); }     \
	static __always_inline void pfx##_dec(atype *v) { pfx##_sub(1, v); }     \
	static __always_inline void pfx##_and(T i, atype *v)                     \
	{                                                                        \
		(void)arch_##pfx##_fetch_and(i, v);                              \
	}                                                                        \
	static __always_inline void pfx##_or(T i, atype *v)                      \
	{                                                                        \
		(void)arch_##pfx##_fetch_or(i, v);                               \
	}                                                                        \
	static __always_inline void pfx##_xor(T i, atype *v)                     \
	{                                                                        \
		(void)arch_##pfx##_fetch_xor(i, v);                              \
	}                                                                        \
	static __always_inline void pfx##_andnot(T i, atype *v)                  \
	{                                                                        \
		(void)arch_##pfx##_fetch_and(~i, v);                             \
	}                                                                        \
	static __always_inline T pfx##_fetch_add(T i, atype *v)                  \
	{                                                                        \
		return arch_##pfx##_fetch_add(i, v);                             \
	}                                                                        \
	static __always_inline T pfx##_fetch_sub(T i, atype *v)                  \
	{                                                                        \
		return arch_##pfx##_fetch_sub(i, v);                             \
	}                                                                        \
	static __always_inline T pfx##_fetch_and(T i, atype *v)                  \
	{                                                                        \
		return arch_##pfx##_fetch_and(i, v);                             \
	}                                                                        \
	static __always_inline T pfx##_fetch_or(T i, atype *v)                   \
	{                                                                        \
		return arch_##pfx##_fetch_or(i, v);                              \
	}                                                                        \
	static __always_inline T pfx##_fetch_xor(T i, atype *v)                  \
	{                                                                        \
		return arch_##pfx##_fetch_xor(i, v);                             \
	}                                                                        \
	static __always_inline T pfx##_fetch_inc(atype *v)                       \
	{                                                                        \
		return arch_##pfx##_fetch_add(1, v);                             \
	}                                                                        \
	static __always_inline T pfx##_fetch_dec(atype *v)                       \
	{                                                                        \
		return arch_##pfx##_fetch_sub(1, v);                             \
	}                                                                        \
	/* Computed in the unsigned type: wrapping is not undefined there. */   \
	static __always_inline T pfx##_add_return(T i, atype *v)                 \
	{                                                                        \
		using U = __typeof__((T)0 + 0UL);                                \
		return (T)((U)arch_##pfx##_fetch_add(i, v) + (U)i);              \
	}                                                                        \
	static __always_inline T pfx##_sub_return(T i, atype *v)                 \
	{                                                                        \
		using U = __typeof__((T)0 + 0UL);                                \
		return (T)((U)arch_##pfx##_fetch_sub(i, v) - (U)i);              \
	}                                                                        \
	static __always_inline T pfx##_inc_return(atype *v)                      \
	{                                                                        \
		return pfx##_add_return(1, v);                                   \
	}                                                                        \
	static __always_inline T pfx##_dec_return(atype *v)                      \
	{                                                                        \
		return pfx##_sub_return(1, v);                                   \
	}                                                                        \
	static __always_inline bool pfx##_sub_and_test(T i, atype *v)            \
	{                                                                        \
		return pfx##_sub_return(i, v) == 0;                              \
	}                                                                        \
	static __always_inline bool pfx##_dec_and_test(atype *v)                 \
	{                                                                        \
		return pfx##_sub_return(1, v) == 0;                              \
	}                                                                        \
	static __always_inline bool pfx##_inc_and_test(atype *v)                 \
	{                                                                        \
		return pfx##_add_return(1, v) == 0;                              \
	}                                                                        \
	static __always_inline bool pfx##_add_negative(T i, atype *v)            \
	{                                                                        \
		return pfx##_add_return(i, v) < 0;                               \
	}                                                                        \
	static __always_inline T pfx##_xchg(atype *v, T n)                       \
	{                                                                        \
		return arch_##pfx##_xchg(v, n);                                  \
	}                                                                        \
	static __always_inline T pfx##_cmpxchg(atype *v, T o, T n)               \
	{                                                                        \
		return arch_##pfx##_cmpxchg(v, o, n);                            \
	}                                                                        \
	static __always_inline bool pfx##_try_cmpxchg(atype *v, T *o, T n)       \
	{                                                                        \
		return arch_##pfx##_try_cmpxchg(v, o, n);                        \
	}                                                                        \
	/* Adds a unless the counter is u; returns the value found. */          \
	static __always_inline T pfx##_fetch_add_unless(atype *v, T a, T u)      \
	{                                                                        \
		using U = __typeof__((T)0 + 0UL);                                \
		T c = pfx##_read(v);                                             \
		do {                                                             \
			if (unlikely(c == u))                                    \
				break;                                           \
		} while (!pfx##_try_cmpxchg(v, &c, (T)((U)c + (U)a)));           \
		return c;                                                        \
	}                                                                        \
	static __always_inline bool pfx##_add_unless(atype *v, T a, T u)         \
	{                                                                        \
		return pfx##_fetch_add_unless(v, a, u) != u;                     \
	}                                                                        \
	static __always_inline bool pfx##_inc_not_zero(atype *v)                 \
	{                                                                        \
		return pfx##_add_unless(v, 1, 0);                                \
	}                                                                        \
	/* Decrements only if the result stays >= 0; returns old value - 1. */  \
	static __always_inline T pfx##_dec_if_positive(atype *v)                 \
	{                                                                        \
		T c = pfx##_read(v);                                             \
		T d;                                                             \
		do {                                                             \
			d = c - 1;                                               \
			if (unlikely(c <= 0))                                    \
				break;                                           \
		} while (!pfx##_try_cmpxchg(v, &c, d));                          \
		return d;                                                        \
	}

__ATOMIC_OPS(atomic, atomic_t, int)
__ATOMIC_OPS(atomic64, atomic64_t, long)

#undef __ATOMIC_OPS

/* The ordering variants: all the same operation on x86. */
#define atomic_cmpxchg_relaxed atomic_cmpxchg
#define atomic_cmpxchg_acquire atomic_cmpxchg
#define atomic_cmpxchg_release atomic_cmpxchg
#define atomic_try_cmpxchg_relaxed atomic_try_cmpxchg
#define atomic_try_cmpxchg_acquire atomic_try_cmpxchg
#define atomic_try_cmpxchg_release atomic_try_cmpxchg
#define atomic_fetch_add_relaxed atomic_fetch_add
#define atomic_fetch_add_release atomic_fetch_add
#define atomic_fetch_sub_release atomic_fetch_sub
#define atomic_add_return_relaxed atomic_add_return
#define atomic_sub_return_release atomic_sub_return
#define atomic_xchg_relaxed atomic_xchg
#define atomic_xchg_acquire atomic_xchg
#define atomic_xchg_release atomic_xchg
#define atomic64_cmpxchg_relaxed atomic64_cmpxchg
#define atomic64_try_cmpxchg_relaxed atomic64_try_cmpxchg
#define atomic64_xchg_relaxed atomic64_xchg

/* atomic_long_t is atomic64_t on this 64-bit system. */
#define atomic_long_read atomic64_read
#define atomic_long_read_acquire atomic64_read_acquire
#define atomic_long_set atomic64_set
#define atomic_long_set_release atomic64_set_release
#define atomic_long_add atomic64_add
#define atomic_long_sub atomic64_sub
#define atomic_long_inc atomic64_inc
#define atomic_long_dec atomic64_dec
#define atomic_long_and atomic64_and
#define atomic_long_or atomic64_or
#define atomic_long_xor atomic64_xor
#define atomic_long_andnot atomic64_andnot
#define atomic_long_fetch_add atomic64_fetch_add
#define atomic_long_fetch_sub atomic64_fetch_sub
#define atomic_long_fetch_and atomic64_fetch_and
#define atomic_long_fetch_or atomic64_fetch_or
#define atomic_long_fetch_xor atomic64_fetch_xor
#define atomic_long_add_return atomic64_add_return
#define atomic_long_sub_return atomic64_sub_return
#define atomic_long_inc_return atomic64_inc_return
#define atomic_long_dec_return atomic64_dec_return
#define atomic_long_sub_and_test atomic64_sub_and_test
#define atomic_long_dec_and_test atomic64_dec_and_test
#define atomic_long_inc_and_test atomic64_inc_and_test
#define atomic_long_add_negative atomic64_add_negative
#define atomic_long_xchg atomic64_xchg
#define atomic_long_cmpxchg atomic64_cmpxchg
#define atomic_long_cmpxchg_relaxed atomic64_cmpxchg
#define atomic_long_try_cmpxchg atomic64_try_cmpxchg
#define atomic_long_fetch_add_unless atomic64_fetch_add_unless
#define atomic_long_add_unless atomic64_add_unless
#define atomic_long_inc_not_zero atomic64_inc_not_zero
#define atomic_long_dec_if_positive atomic64_dec_if_positive

#endif
