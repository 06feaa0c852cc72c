/* Compiler attributes and access helpers shared by every unit. */
#ifndef _TAREL_COMPILER_H
#define _TAREL_COMPILER_H

#include <tarel/types.h>

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

#define __always_inline inline __attribute__((__always_inline__))
#define noinline __attribute__((__noinline__))
#define __noreturn __attribute__((__noreturn__))
#define __packed __attribute__((__packed__))
#define __aligned(x) __attribute__((__aligned__(x)))
#define __section(s) __attribute__((__section__(s)))
#define __used __attribute__((__used__))
#define __maybe_unused __attribute__((__unused__))
#define __always_unused __attribute__((__unused__))
#define __weak __attribute__((__weak__))
#define __cold __attribute__((__cold__))
#define __printf(a, b) __attribute__((__format__(printf, a, b)))
#define __scanf(a, b) __attribute__((__format__(scanf, a, b)))
#define __visible __attribute__((__externally_visible__))
#define __must_check __attribute__((__warn_unused_result__))
#define __pure __attribute__((__pure__))
#define __force
#define __user
#define __iomem
#define __percpu
#define __rcu
#define __kernel
#define __bitwise
#define __cacheline_aligned __aligned(64)
#define ____cacheline_aligned __aligned(64)
#define __read_mostly __section(".data..read_mostly")
#define notrace __attribute__((__no_instrument_function__))
#define __no_sanitize_address __attribute__((__no_sanitize_address__))
#define fallthrough __attribute__((__fallthrough__))

#define barrier() __asm__ __volatile__("" : : : "memory")

#define __stringify_1(x...) #x
#define __stringify(x...) __stringify_1(x)

#define ___PASTE(a, b) a##b
#define __PASTE(a, b) ___PASTE(a, b)
#define __UNIQUE_ID(prefix) __PASTE(__PASTE(__UNIQUE_ID_, prefix), __COUNTER__)

#ifdef __cplusplus
/* Type identity without the hosted library. */
template <typename T> struct tarel_remove_cv { using type = T; };
template <typename T> struct tarel_remove_cv<const T> { using type = T; };
template <typename T> struct tarel_remove_cv<volatile T> { using type = T; };
template <typename T> struct tarel_remove_cv<const volatile T> { using type = T; };
template <typename A, typename B> struct tarel_is_same { static constexpr bool value = false; };
template <typename A> struct tarel_is_same<A, A> { static constexpr bool value = true; };
#define __same_type(a, b)                                                        \
	(tarel_is_same<typename tarel_remove_cv<__typeof__(a)>::type,            \
		       typename tarel_remove_cv<__typeof__(b)>::type>::value)
#endif

#ifdef __cplusplus
/* One access that the compiler may neither tear, merge nor repeat. */
template <typename T>
static __always_inline T read_once_impl(const T &x)
{
	return *const_cast<const volatile T *>(&x);
}
template <typename T, typename V>
static __always_inline void write_once_impl(T &x, V v)
{
	*const_cast<volatile T *>(&x) = static_cast<T>(v);
}
#define READ_ONCE(x) read_once_impl(x)
#define WRITE_ONCE(x, val) write_once_impl((x), (val))
#endif

#endif
