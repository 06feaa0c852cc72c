/* Small helpers used everywhere: sizes, alignment, container_of. */
#ifndef _TAREL_KERNEL_H
#define _TAREL_KERNEL_H

#include <tarel/compiler.h>
#include <tarel/stddef.h>
#include <tarel/types.h>

#ifndef USHRT_MAX
/* The C library defines these too (host tests): same values. */
#define USHRT_MAX ((unsigned short)~0U)
#endif
#ifndef SHRT_MAX
#define SHRT_MAX ((short)(USHRT_MAX >> 1))
#endif
#ifndef SHRT_MIN
#define SHRT_MIN ((short)(-SHRT_MAX - 1))
#endif
#ifndef INT_MAX
#define INT_MAX ((int)(~0U >> 1))
#endif
#ifndef INT_MIN
#define INT_MIN (-INT_MAX - 1)
#endif
#ifndef UINT_MAX
#define UINT_MAX (~0U)
#endif
#ifndef LONG_MAX
#define LONG_MAX ((long)(~0UL >> 1))
#endif
#ifndef LONG_MIN
#define LONG_MIN (-LONG_MAX - 1)
#endif
#ifndef ULONG_MAX
#define ULONG_MAX (~0UL)
#endif
#ifndef LLONG_MAX
#define LLONG_MAX ((long long)(~0ULL >> 1))
#endif
#ifndef LLONG_MIN
#define LLONG_MIN (-LLONG_MAX - 1)
#endif
#ifndef ULLONG_MAX
#define ULLONG_MAX (~0ULL)
#endif
#ifndef SIZE_MAX
#define SIZE_MAX (~(size_t)0)
#endif
#define U8_MAX ((u8)~0U)
#define S8_MAX ((s8)(U8_MAX >> 1))
#define S8_MIN ((s8)(-S8_MAX - 1))
#define U16_MAX ((u16)~0U)
#define S16_MAX ((s16)(U16_MAX >> 1))
#define S16_MIN ((s16)(-S16_MAX - 1))
#define U32_MAX ((u32)~0U)
#define S32_MAX ((s32)(U32_MAX >> 1))
#define S32_MIN ((s32)(-S32_MAX - 1))
#define U64_MAX ((u64)~0ULL)
#define S64_MAX ((s64)(U64_MAX >> 1))
#define S64_MIN ((s64)(-S64_MAX - 1))

#define BITS_PER_BYTE 8
#define BITS_PER_LONG 64

/* Number of elements of a true array; a pointer does not compile. */
template <typename T, size_t N>
constexpr size_t array_size_impl(T (&)[N]) { return N; }
#define ARRAY_SIZE(arr) array_size_impl(arr)

#define __ALIGN_KERNEL_MASK(x, mask) (((x) + (mask)) & ~(mask))
#define __ALIGN_KERNEL(x, a) __ALIGN_KERNEL_MASK(x, (__typeof__(x))(a) - 1)
#define ALIGN(x, a) __ALIGN_KERNEL((x), (a))
#define ALIGN_DOWN(x, a) __ALIGN_KERNEL((x) - ((a) - 1), (a))
#define PTR_ALIGN(p, a) ((__typeof__(p))ALIGN((unsigned long)(p), (a)))
#define IS_ALIGNED(x, a) (((x) & ((__typeof__(x))(a) - 1)) == 0)
#define DIV_ROUND_UP(n, d) (((n) + (d) - 1) / (d))

/* Type-checked: MEMBER of TYPE must have the pointee's type. */
#define container_of(ptr, type, member)                                          \
	({                                                                       \
		static_assert(__same_type(*(ptr), ((type *)0)->member),           \
			      "container_of: pointer does not match member type"); \
		((type *)((char *)(ptr) - offsetof(type, member)));              \
	})

template <typename T>
constexpr T min(T a, T b) { return a < b ? a : b; }
template <typename T>
constexpr T max(T a, T b) { return a > b ? a : b; }
#define min_t(type, x, y) min<type>((type)(x), (type)(y))
#define max_t(type, x, y) max<type>((type)(x), (type)(y))
#define clamp_t(type, val, lo, hi) min_t(type, max_t(type, val, lo), hi)
/* val limited to lo .. hi (all of one type). */
template <typename T>
constexpr T clamp(T val, T lo, T hi) { return min(max(val, lo), hi); }
/* x rounded up to a multiple of y (any y > 0). */
#define roundup(x, y) ((((x) + ((y) - 1)) / (y)) * (y))
#define rounddown(x, y) ((x) - ((x) % (y)))

#define lower_32_bits(n) ((u32)((n) & 0xffffffff))
#define upper_32_bits(n) ((u32)(((n) >> 16) >> 16))

/* Formatted output and number parsing are used nearly everywhere. */
#include <tarel/kstrtox.h>
#include <tarel/sprintf.h>

/* Boot command-line helpers. */
extern "C" {
/* One integer of a comma list: 0 none, 1 last, 2 followed by ",", 3 range. */
int get_option(char **str, int *pint);
/* ints[0] = count of values stored in ints[1..nints-1]; "a-b" is a range. */
char *get_options(const char *str, int nints, int *ints);
/* A size with an optional K, M, G, T, P or E suffix (powers of 1024). */
unsigned long long memparse(const char *ptr, char **retptr);
/* Whether the comma-separated list str contains option. */
bool parse_option_str(const char *str, const char *option);
/* Six colon-separated hex byte pairs to mac; false (mac untouched) when
 * the text is not of that form.  Text after it is ignored. */
bool mac_pton(const char *s, u8 *mac);
/* Stops recording into the trace buffer; dumps it to the console. */
void tracing_off(void);
void ftrace_dump(int oops_dump_mode);
}

#endif
