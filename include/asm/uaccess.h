/* x86-64 access to user memory: the address limit, single accesses, the
 * block copies and the user-access window around them.
 *
 * A user range is checked against the current task's address limit before
 * any access; the access runs inside the user-access window (asm/smap.h);
 * a fault on it resumes at a fix-up from the exception table, which turns
 * it into a short count or -EFAULT.  Nothing here oopses on a bad user
 * pointer.
 *
 * The checked single accesses (get_user, put_user) call the routines of
 * arch/x86/lib/getuser.S and putuser.S with their own register contract;
 * the unchecked forms (__get_user, unsafe_get_user, get_user_ex, ...)
 * are inline, for callers that checked the whole range once. */
#ifndef _ASM_X86_UACCESS_H
#define _ASM_X86_UACCESS_H

#include <asm/asm.h>
#include <asm/processor.h>
#include <asm/smap.h>
#include <asm/thread_info.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/sched.h>
#include <tarel/types.h>

/* The address limit of the current task (thread.addr_limit). */
typedef struct {
	unsigned long seg;
} mm_segment_t;

#define MAKE_MM_SEG(s) (mm_segment_t{ (s) })
/* Kernel addresses allowed in user accesses. */
#define KERNEL_DS MAKE_MM_SEG(-1UL)
#define USER_DS MAKE_MM_SEG(TASK_SIZE_MAX)

#define segment_eq(a, b) ((a).seg == (b).seg)

static inline mm_segment_t get_fs(void)
{
	return MAKE_MM_SEG(current->thread.addr_limit);
}

/* Widening the limit or restoring it marks the task, so that the return
 * to user mode checks that the user limit is back. */
static inline void set_fs(mm_segment_t fs)
{
	current->thread.addr_limit = fs.seg;
	set_tsk_thread_flag(current, TIF_FSCHECK);
}

#define uaccess_kernel() segment_eq(get_fs(), KERNEL_DS)

static inline unsigned long user_addr_max(void)
{
	return current->thread.addr_limit;
}

/* True when [addr, addr + size) wraps or passes limit. */
static inline bool __chk_range_not_ok(unsigned long addr, unsigned long size,
				      unsigned long limit)
{
	unsigned long end;

	if (__builtin_add_overflow(addr, size, &end))
		return true;
	return end > limit;
}

#define access_ok(addr, size)                                                    \
	(likely(!__chk_range_not_ok((unsigned long)(addr), (size), user_addr_max())))

/* ---- Checked single accesses ---- */

/* The routines behind get_user and put_user keep every register but their
 * own (see getuser.S and putuser.S); they are called from inline assembly.
 * A host test process keeps a red zone below its stack pointer, which the
 * call must step over. */
#ifdef TAREL_HOSTED
#define __UACCESS_CALL(fn) "lea -128(%%rsp), %%rsp\n\tcall " fn "\n\tlea 128(%%rsp), %%rsp"
#else
#define __UACCESS_CALL(fn) "call " fn
#endif

/* 0 with the value in *val (zero-extended), or -EFAULT with *val 0. */
template <unsigned int N>
static __always_inline int __get_user_call(const void __user *ptr, unsigned long *val)
{
	unsigned long ret, v;

	static_assert(N == 1 || N == 2 || N == 4 || N == 8, "user values are 1, 2, 4 or 8 bytes");
	if constexpr (N == 1)
		__asm__ __volatile__(__UACCESS_CALL("__get_user_1") : "=a"(ret), "=d"(v) : "0"(ptr) : "memory");
	else if constexpr (N == 2)
		__asm__ __volatile__(__UACCESS_CALL("__get_user_2") : "=a"(ret), "=d"(v) : "0"(ptr) : "memory");
	else if constexpr (N == 4)
		__asm__ __volatile__(__UACCESS_CALL("__get_user_4") : "=a"(ret), "=d"(v) : "0"(ptr) : "memory");
	else
		__asm__ __volatile__(__UACCESS_CALL("__get_user_8") : "=a"(ret), "=d"(v) : "0"(ptr) : "memory");
	*val = v;
	return (int)ret;
}

/* 0 or -EFAULT. */
template <unsigned int N>
static __always_inline int __put_user_call(unsigned long val, void __user *ptr)
{
	unsigned long ret;

	static_assert(N == 1 || N == 2 || N == 4 || N == 8, "user values are 1, 2, 4 or 8 bytes");
	if constexpr (N == 1)
		__asm__ __volatile__(__UACCESS_CALL("__put_user_1") : "=a"(ret) : "0"(val), "c"(ptr) : "rbx", "memory");
	else if constexpr (N == 2)
		__asm__ __volatile__(__UACCESS_CALL("__put_user_2") : "=a"(ret) : "0"(val), "c"(ptr) : "rbx", "memory");
	else if constexpr (N == 4)
		__asm__ __volatile__(__UACCESS_CALL("__put_user_4") : "=a"(ret) : "0"(val), "c"(ptr) : "rbx", "memory");
	else
		__asm__ __volatile__(__UACCESS_CALL("__put_user_8") : "=a"(ret) : "0"(val), "c"(ptr) : "rbx", "memory");
	return (int)ret;
}

/* One value of *ptr's type (1, 2, 4 or 8 bytes) into x: 0, or -EFAULT
 * with x set to 0.  May sleep while the page is brought in. */
#define get_user(x, ptr)                                                         \
	({                                                                       \
		typename tarel_remove_cv<__typeof__(*(ptr))>::type __gu_val;      \
		unsigned long __gu_word;                                         \
		int __gu_err = __get_user_call<sizeof(*(ptr))>((ptr), &__gu_word); \
		__builtin_memcpy(&__gu_val, &__gu_word, sizeof(__gu_val));       \
		(x) = __gu_val;                                                  \
		__gu_err;                                                        \
	})

/* x converted to *ptr's type, stored into *ptr: 0 or -EFAULT. */
#define put_user(x, ptr)                                                         \
	({                                                                       \
		typename tarel_remove_cv<__typeof__(*(ptr))>::type __pu_val = (x); \
		unsigned long __pu_word = 0;                                     \
		__builtin_memcpy(&__pu_word, &__pu_val, sizeof(__pu_val));       \
		__put_user_call<sizeof(*(ptr))>(__pu_word, (ptr));               \
	})

/* ---- Unchecked single accesses ---- */

/* One load from user memory inside an open window: 0, or -EFAULT with the
 * value 0.  The caller checked the range. */
template <typename W>
static __always_inline int __uaccess_load(W *val, const void __user *addr)
{
	int err = 0;
	W v;

	__asm__ __volatile__("1: mov %[mem], %[v]\n"
			     "2:\n"
			     ".pushsection .fixup,\"ax\"\n"
			     "3: mov %[efault], %[err]\n"
			     "   xor %[v], %[v]\n"
			     "   jmp 2b\n"
			     ".popsection\n" _ASM_EXTABLE(1b, 3b)
			     : [err] "+r"(err), [v] "=q"(v)
			     : [mem] "m"(*(const W *)addr), [efault] "i"(-EFAULT));
	*val = v;
	return err;
}

/* One store to user memory inside an open window: 0 or -EFAULT. */
template <typename W>
static __always_inline int __uaccess_store(W val, void __user *addr)
{
	int err = 0;

	__asm__ __volatile__("1: mov %[v], %[mem]\n"
			     "2:\n"
			     ".pushsection .fixup,\"ax\"\n"
			     "3: mov %[efault], %[err]\n"
			     "   jmp 2b\n"
			     ".popsection\n" _ASM_EXTABLE(1b, 3b)
			     : [err] "+r"(err), [mem] "=m"(*(W *)addr)
			     : [v] "q"(val), [efault] "i"(-EFAULT));
	return err;
}

/* The same for the batched accesses: a fault sets the thread's
 * uaccess_err (ex_handler_ext) for the batch's end to report. */
template <typename W>
static __always_inline void __uaccess_load_ex(W *val, const void __user *addr)
{
	W v;

	__asm__ __volatile__("1: mov %[mem], %[v]\n"
			     "2:\n"
			     ".pushsection .fixup,\"ax\"\n"
			     "3: xor %[v], %[v]\n"
			     "   jmp 2b\n"
			     ".popsection\n" _ASM_EXTABLE_EX(1b, 3b)
			     : [v] "=q"(v)
			     : [mem] "m"(*(const W *)addr));
	*val = v;
}

template <typename W>
static __always_inline void __uaccess_store_ex(W val, void __user *addr)
{
	__asm__ __volatile__("1: mov %[v], %[mem]\n"
			     "2:\n" _ASM_EXTABLE_EX(1b, 2b)
			     : [mem] "=m"(*(W *)addr)
			     : [v] "q"(val));
}

/* The unsigned word of a user value's size. */
template <unsigned int N> struct __uaccess_word;
template <> struct __uaccess_word<1> { using type = u8; };
template <> struct __uaccess_word<2> { using type = u16; };
template <> struct __uaccess_word<4> { using type = u32; };
template <> struct __uaccess_word<8> { using type = u64; };

#define __uaccess_word_of(ptr) typename __uaccess_word<sizeof(*(ptr))>::type

/* Loads *ptr into x, or 0 into x and a non-zero result. */
#define __get_user_size(x, ptr)                                                  \
	({                                                                       \
		__uaccess_word_of(ptr) __gw;                                     \
		typename tarel_remove_cv<__typeof__(*(ptr))>::type __gv;          \
		int __ge = __uaccess_load(&__gw, (ptr));                          \
		__builtin_memcpy(&__gv, &__gw, sizeof(__gv));                    \
		(x) = __gv;                                                      \
		__ge;                                                            \
	})

#define __put_user_size(x, ptr)                                                  \
	({                                                                       \
		typename tarel_remove_cv<__typeof__(*(ptr))>::type __pv = (x);    \
		__uaccess_word_of(ptr) __pw;                                     \
		__builtin_memcpy(&__pw, &__pv, sizeof(__pw));                    \
		__uaccess_store(__pw, (ptr));                                    \
	})

/* Without the range check, for callers that made it: the window is
 * opened (with the speculation barrier before a load) and closed around
 * the one access.  0 or -EFAULT (x set to 0). */
#define __get_user(x, ptr)                                                       \
	({                                                                       \
		stac();                                                          \
		barrier_nospec();                                                \
		int __gu_ret = __get_user_size((x), (ptr));                      \
		clac();                                                          \
		__gu_ret;                                                        \
	})

#define __put_user(x, ptr)                                                       \
	({                                                                       \
		stac();                                                          \
		int __pu_ret = __put_user_size((x), (ptr));                      \
		clac();                                                          \
		__pu_ret;                                                        \
	})

/* A run of unchecked accesses in one window: the caller checks the whole
 * range, opens the window, jumps to err_label on the first fault, and
 * closes the window on every path out. */
[[nodiscard]] static __always_inline bool user_access_begin(const void __user *ptr, size_t len)
{
	if (!access_ok(ptr, len))
		return false;
	stac();
	barrier_nospec();
	return true;
}

static __always_inline void user_access_end(void)
{
	clac();
}

#define unsafe_get_user(x, ptr, err_label)                                       \
	do {                                                                     \
		if (unlikely(__get_user_size((x), (ptr))))                       \
			goto err_label;                                          \
	} while (0)

#define unsafe_put_user(x, ptr, err_label)                                       \
	do {                                                                     \
		if (unlikely(__put_user_size((x), (ptr))))                       \
			goto err_label;                                          \
	} while (0)

/* Batched accesses, for building or reading a whole user structure whose
 * range the caller checked:
 *
 *	get_user_try {
 *		get_user_ex(a, &u->a);
 *		get_user_ex(b, &u->b);
 *	} get_user_catch(err);
 *
 * A fault does not stop the batch: each failed load gives 0, and err gets
 * -EFAULT at the end (err is ORed, never cleared). */
#define __uaccess_try                                                            \
	do {                                                                     \
		current->thread.uaccess_err = 0;                                 \
		stac();                                                          \
		barrier();

#define __uaccess_catch(err)                                                     \
		clac();                                                          \
		(err) |= (current->thread.uaccess_err ? -EFAULT : 0);            \
	} while (0)

#define get_user_try __uaccess_try barrier_nospec();
#define get_user_catch(err) __uaccess_catch(err)
#define put_user_try __uaccess_try
#define put_user_catch(err) __uaccess_catch(err)

#define get_user_ex(x, ptr)                                                      \
	do {                                                                     \
		__uaccess_word_of(ptr) __gw;                                     \
		typename tarel_remove_cv<__typeof__(*(ptr))>::type __gv;          \
		__uaccess_load_ex(&__gw, (ptr));                                 \
		__builtin_memcpy(&__gv, &__gw, sizeof(__gv));                    \
		(x) = __gv;                                                      \
	} while (0)

#define put_user_ex(x, ptr)                                                      \
	do {                                                                     \
		typename tarel_remove_cv<__typeof__(*(ptr))>::type __pv = (x);    \
		__uaccess_word_of(ptr) __pw;                                     \
		__builtin_memcpy(&__pw, &__pv, sizeof(__pw));                    \
		__uaccess_store_ex(__pw, (ptr));                                 \
	} while (0)

/* ---- Block copies ---- */

extern "C" {
/* The three copy routines (copy_user_64.S), each opening and closing the
 * window itself: the bytes not copied, exact to the byte.  Lengths are
 * 32-bit. */
unsigned int copy_user_generic_unrolled(void *to, const void *from, unsigned int len);
unsigned int copy_user_generic_string(void *to, const void *from, unsigned int len);
unsigned int copy_user_enhanced_fast_string(void *to, const void *from, unsigned int len);
/* The byte-wise finisher of their fix-ups. */
unsigned long copy_user_handle_tail(char *to, char *from, unsigned int len);
/* Non-temporal stores, no range check: the bytes not copied.  The fourth
 * argument exists for callers that pass 0; it changes nothing. */
long __copy_user_nocache(void *dst, const void __user *src, unsigned int size, int zerorest);
/* As __copy_user_nocache, then writes back what the non-temporal stores
 * did not cover, so that the data reaches persistent memory. */
long __copy_user_flushcache(void *dst, const void __user *src, unsigned int size);
void memcpy_flushcache(void *dst, const void *src, size_t size);
void memcpy_page_flushcache(char *to, struct page *page, size_t offset, size_t len);
void arch_wb_cache_pmem(void *addr, size_t size);
void clean_cache_range(void *addr, size_t size);
/* Stores zeroes: the bytes not cleared. */
unsigned long clear_user(void __user *to, unsigned long n);
unsigned long __clear_user(void __user *mem, unsigned long len);
/* For interrupt and NMI context: never faults a page in, and copies only
 * while the current task's address space is the one loaded. */
unsigned long copy_from_user_nmi(void *to, const void __user *from, unsigned long n);
}

/* Temporary: the routine is chosen by the boot processor's flags at each
 * call; boot-time code patching will make the call site call it directly. */
static __always_inline unsigned int copy_user_generic(void *to, const void *from,
						      unsigned int len)
{
	if (static_cpu_has(X86_FEATURE_ERMS))
		return copy_user_enhanced_fast_string(to, from, len);
	if (static_cpu_has(X86_FEATURE_REP_GOOD))
		return copy_user_generic_string(to, from, len);
	return copy_user_generic_unrolled(to, from, len);
}

/* Copies without range check or zeroing, for callers that checked. */
static __always_inline unsigned long raw_copy_from_user(void *to, const void __user *from,
							unsigned long n)
{
	return copy_user_generic(to, (const void *)from, (unsigned int)n);
}

static __always_inline unsigned long raw_copy_to_user(void __user *to, const void *from,
						      unsigned long n)
{
	return copy_user_generic((void *)to, from, (unsigned int)n);
}

static __always_inline unsigned long __copy_from_user_inatomic_nocache(void *dst,
								      const void __user *src,
								      unsigned int size)
{
	return __copy_user_nocache(dst, src, size, 0);
}

#endif
