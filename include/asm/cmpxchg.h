/* Exchange and compare-and-exchange on any naturally aligned scalar or
 * pointer.  On x86 these are XCHG and LOCK CMPXCHG: each is a full memory
 * barrier, so the _relaxed/_acquire/_release forms are the same operation. */
#ifndef _ASM_X86_CMPXCHG_H
#define _ASM_X86_CMPXCHG_H

#include <tarel/compiler.h>

template <typename T>
static __always_inline T arch_xchg_impl(T *ptr, T v)
{
	static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8,
		      "xchg: unsupported operand size");
	return __atomic_exchange_n(ptr, v, __ATOMIC_SEQ_CST);
}

/* Returns the value found; the store happened only if that equals old. */
template <typename T>
static __always_inline T arch_cmpxchg_impl(T *ptr, T old, T nv)
{
	static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8,
		      "cmpxchg: unsupported operand size");
	__atomic_compare_exchange_n(ptr, &old, nv, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
	return old;
}

/* Returns whether the store happened; on failure *old gets the value found,
 * ready for the next round of a compare-and-exchange loop. */
template <typename T>
static __always_inline bool arch_try_cmpxchg_impl(T *ptr, T *old, T nv)
{
	static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8,
		      "try_cmpxchg: unsupported operand size");
	return __atomic_compare_exchange_n(ptr, old, nv, false, __ATOMIC_SEQ_CST,
					   __ATOMIC_SEQ_CST);
}

#define xchg(ptr, v) arch_xchg_impl((ptr), (__typeof__(*(ptr)))(v))
#define cmpxchg(ptr, o, n)                                                       \
	arch_cmpxchg_impl((ptr), (__typeof__(*(ptr)))(o), (__typeof__(*(ptr)))(n))
#define try_cmpxchg(ptr, po, n)                                                  \
	arch_try_cmpxchg_impl((ptr), (po), (__typeof__(*(ptr)))(n))

#define xchg_relaxed xchg
#define xchg_acquire xchg
#define xchg_release xchg
#define cmpxchg_relaxed cmpxchg
#define cmpxchg_acquire cmpxchg
#define cmpxchg_release cmpxchg
#define cmpxchg_local cmpxchg
#define cmpxchg64 cmpxchg
#define try_cmpxchg_relaxed try_cmpxchg
#define try_cmpxchg_acquire try_cmpxchg
#define try_cmpxchg_release try_cmpxchg

#endif
