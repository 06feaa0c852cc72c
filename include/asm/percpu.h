/* x86-64 per-CPU access through the GS segment.
 *
 * Per-CPU variables are linked into the zero-based template section
 * .data..percpu, so a variable's link address is its offset inside every
 * processor's copy.  Each processor's GS base holds the address of its own
 * copy (its __per_cpu_offset entry, also kept in its this_cpu_off), so a
 * %gs-relative access of the variable reaches that processor's copy in one
 * instruction, without first asking which processor we are on.
 *
 * A %gs operand written as "var(%rip)" still works: the kernel lies in the
 * top 2 GiB, so the 32-bit displacement var - rip wraps around to var.
 *
 * Host builds (TAREL_HOSTED) have no GS base: per-CPU variables are plain
 * globals there and the generic forms in tarel/percpu-defs.h apply. */
#ifndef _ASM_X86_PERCPU_H
#define _ASM_X86_PERCPU_H

#ifdef __ASSEMBLY__

#define PER_CPU_VAR(var) %gs:var

#else /* !__ASSEMBLY__ */

#ifndef TAREL_HOSTED

#include <asm/sections.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

/* The GS base before setup_per_cpu_areas: the template itself, which the
 * boot processor uses as its copy until then. */
#define BOOT_PERCPU_OFFSET ((unsigned long)__per_cpu_load)

namespace percpu_detail {

template <unsigned int N> struct word;
template <> struct word<1> { using type = u8; };
template <> struct word<2> { using type = u16; };
template <> struct word<4> { using type = u32; };
template <> struct word<8> { using type = u64; };

template <typename T>
inline constexpr bool is_word = sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8;

template <typename T> struct strip { using type = T; };
template <typename T> struct strip<const T> { using type = T; };
template <typename T> struct strip<volatile T> { using type = T; };
template <typename T> struct strip<const volatile T> { using type = T; };

/* The per-CPU base of the calling processor (this_cpu_off, read through
 * %gs); defined in tarel/percpu-defs.h beside the variable. */
static __always_inline unsigned long gs_base_offset(void);

template <typename T>
static __always_inline typename strip<T>::type read(const T *var)
{
	using V = typename strip<T>::type;
	if constexpr (is_word<T>) {
		using W = typename word<sizeof(T)>::type;
		W w;
		if constexpr (sizeof(T) == 1)
			__asm__ __volatile__("movb %%gs:%1, %0" : "=q"(w) : "m"(*(const W *)var));
		else
			__asm__ __volatile__("mov %%gs:%1, %0" : "=r"(w) : "m"(*(const W *)var));
		return __builtin_bit_cast(V, w);
	} else {
		return *(const V *)((unsigned long)var + gs_base_offset());
	}
}

template <typename T, typename U>
static __always_inline void write(T *var, U val)
{
	T v = (T)val;
	if constexpr (is_word<T>) {
		using W = typename word<sizeof(T)>::type;
		W w = __builtin_bit_cast(W, v);
		if constexpr (sizeof(T) == 1)
			__asm__ __volatile__("movb %1, %%gs:%0" : "=m"(*(W *)var) : "qi"(w));
		else if constexpr (sizeof(T) == 2)
			__asm__ __volatile__("movw %1, %%gs:%0" : "=m"(*(W *)var) : "ri"(w));
		else if constexpr (sizeof(T) == 4)
			__asm__ __volatile__("movl %1, %%gs:%0" : "=m"(*(W *)var) : "ri"(w));
		else
			__asm__ __volatile__("movq %1, %%gs:%0" : "=m"(*(W *)var) : "re"(w));
	} else {
		*(T *)((unsigned long)var + gs_base_offset()) = v;
	}
}

/* Read-modify-write in one instruction, so an interrupt on this processor
 * sees either the old or the new value (no lock prefix: only this
 * processor writes its own copy through these). */
template <typename T, typename U>
static __always_inline void add(T *var, U val)
{
	static_assert(is_word<T>, "per-CPU add needs a 1, 2, 4 or 8-byte variable");
	using W = typename word<sizeof(T)>::type;
	W w = (W)val;
	if constexpr (sizeof(T) == 1)
		__asm__ __volatile__("addb %1, %%gs:%0" : "+m"(*(W *)var) : "qi"(w));
	else if constexpr (sizeof(T) == 2)
		__asm__ __volatile__("addw %1, %%gs:%0" : "+m"(*(W *)var) : "ri"(w));
	else if constexpr (sizeof(T) == 4)
		__asm__ __volatile__("addl %1, %%gs:%0" : "+m"(*(W *)var) : "ri"(w));
	else
		__asm__ __volatile__("addq %1, %%gs:%0" : "+m"(*(W *)var) : "re"(w));
}

} /* namespace percpu_detail */

/* The accessors take the variable's address, which may be that of a member
 * of a packed hardware structure (the TSS): the address only names the
 * operand of a %gs access, so its alignment does not matter. */
#define __pcpu_no_packed_warning(expr)                                           \
	({                                                                       \
		_Pragma("GCC diagnostic push")                                   \
		_Pragma("GCC diagnostic ignored \"-Waddress-of-packed-member\"") \
		auto __pcpu_res = (expr);                                        \
		_Pragma("GCC diagnostic pop") __pcpu_res;                        \
	})
#define __pcpu_no_packed_warning_void(expr)                                      \
	do {                                                                     \
		_Pragma("GCC diagnostic push")                                   \
		_Pragma("GCC diagnostic ignored \"-Waddress-of-packed-member\"") \
		expr;                                                            \
		_Pragma("GCC diagnostic pop")                                    \
	} while (0)

#define arch_this_cpu_read(var) __pcpu_no_packed_warning(percpu_detail::read(&(var)))
#define arch_this_cpu_write(var, val) __pcpu_no_packed_warning_void(percpu_detail::write(&(var), (val)))
#define arch_this_cpu_add(var, val) __pcpu_no_packed_warning_void(percpu_detail::add(&(var), (val)))

#endif /* !TAREL_HOSTED */

#endif /* !__ASSEMBLY__ */

#endif
