/* Model-specific registers: the RDMSR/WRMSR instructions, the time-stamp
 * and performance counters.
 *
 * Two kinds of access:
 *  - rdmsr/wrmsr (and their l forms) expect the register to exist.  A
 *    missing one does not oops: its exception-table entry reports the
 *    first such access per kind ("unchecked MSR access error"), a read
 *    yields 0 and a write is skipped.
 *  - the _safe forms are for registers that may be missing on some
 *    models: a fault makes them return -EIO (-5), and a read yields 0.
 * Both kinds may be used in any context, and before the trap table is
 * complete (the early exception path applies the same fix-ups). */
#ifndef _ASM_X86_MSR_H
#define _ASM_X86_MSR_H

#include <asm/asm.h>
#include <asm/msr-index.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/types.h>

struct msr {
	union {
		struct {
			u32 l;
			u32 h;
		};
		u64 q;
	};
};

/* The 64-bit value of a RDMSR/RDTSC/RDPMC pair %edx:%eax. */
#define EAX_EDX_VAL(low, high) ((low) | (u64)(high) << 32)

static __always_inline u64 __rdmsr(unsigned int msr)
{
	u32 low, high;

	__asm__ __volatile__("1: rdmsr\n"
			     "2:\n" _ASM_EXTABLE_HANDLE(1b, 2b, ex_handler_rdmsr_unsafe)
			     : "=a"(low), "=d"(high)
			     : "c"(msr));
	return EAX_EDX_VAL(low, high);
}

static __always_inline void __wrmsr(unsigned int msr, u32 low, u32 high)
{
	__asm__ __volatile__("1: wrmsr\n"
			     "2:\n" _ASM_EXTABLE_HANDLE(1b, 2b, ex_handler_wrmsr_unsafe)
			     :
			     : "c"(msr), "a"(low), "d"(high)
			     : "memory");
}

#ifdef TAREL_HOSTED
/* A host test process cannot execute RDMSR/WRMSR: host builds reach a
 * programmable fake processor instead (tests/host/support/fake_cpu.cc),
 * where a register the test did not create faults as a missing one would:
 * the safe forms return -EIO, the others read 0 or skip the write. */
extern "C" u64 tarel_host_rdmsr(unsigned int msr, int *err);
extern "C" int tarel_host_wrmsr(unsigned int msr, u64 val);

static inline u64 native_read_msr(unsigned int msr)
{
	int err;

	return tarel_host_rdmsr(msr, &err);
}

static inline u64 native_read_msr_safe(unsigned int msr, int *err)
{
	return tarel_host_rdmsr(msr, err);
}

static inline void native_write_msr(unsigned int msr, u32 low, u32 high)
{
	(void)tarel_host_wrmsr(msr, EAX_EDX_VAL(low, high));
}

[[nodiscard]] static inline int native_write_msr_safe(unsigned int msr, u32 low, u32 high)
{
	return tarel_host_wrmsr(msr, EAX_EDX_VAL(low, high));
}
#else
static inline u64 native_read_msr(unsigned int msr)
{
	return __rdmsr(msr);
}

/* *err = 0 and the value, or *err = -EIO and 0 when the register faults. */
static inline u64 native_read_msr_safe(unsigned int msr, int *err)
{
	u32 low, high;

	__asm__ __volatile__("2: rdmsr ; xor %[err],%[err]\n"
			     "1:\n\t"
			     ".section .fixup,\"ax\"\n\t"
			     "3: mov %[fault],%[err]\n\t"
			     "xorl %%eax, %%eax\n\t"
			     "xorl %%edx, %%edx\n\t"
			     "jmp 1b\n\t"
			     ".previous\n\t" _ASM_EXTABLE(2b, 3b)
			     : [err] "=r"(*err), "=a"(low), "=d"(high)
			     : "c"(msr), [fault] "i"(-EIO));
	return EAX_EDX_VAL(low, high);
}

static inline void native_write_msr(unsigned int msr, u32 low, u32 high)
{
	__wrmsr(msr, low, high);
}

/* 0, or -EIO when the register faults (the write does not happen). */
[[nodiscard]] static inline int native_write_msr_safe(unsigned int msr, u32 low, u32 high)
{
	int err;

	__asm__ __volatile__("2: wrmsr ; xor %[err],%[err]\n"
			     "1:\n\t"
			     ".section .fixup,\"ax\"\n\t"
			     "3:  mov %[fault],%[err] ; jmp 1b\n\t"
			     ".previous\n\t" _ASM_EXTABLE(2b, 3b)
			     : [err] "=a"(err)
			     : "c"(msr), "0"(low), "d"(high), [fault] "i"(-EIO)
			     : "memory");
	return err;
}

#endif /* TAREL_HOSTED */

#ifdef TAREL_HOSTED
/* Host tests may script the counter (tests/host/support/fake_cpu.cc). */
extern "C" u64 (*tarel_host_rdtsc)(void);
#endif

static __always_inline u64 rdtsc(void)
{
	u32 low, high;

#ifdef TAREL_HOSTED
	if (tarel_host_rdtsc)
		return tarel_host_rdtsc();
#endif

	__asm__ __volatile__("rdtsc" : "=a"(low), "=d"(high));
	return EAX_EDX_VAL(low, high);
}

/* A TSC read that is not executed before earlier loads complete. */
static __always_inline u64 rdtsc_ordered(void)
{
	__asm__ __volatile__("lfence" ::: "memory");
	return rdtsc();
}

static inline u64 native_read_pmc(int counter)
{
	u32 low, high;

	__asm__ __volatile__("rdpmc" : "=a"(low), "=d"(high) : "c"(counter));
	return EAX_EDX_VAL(low, high);
}

/* The register interface used by the rest of the kernel. */
#define rdmsr(msr, low, high)                                                    \
	do {                                                                     \
		u64 __val = native_read_msr((msr));                              \
		(void)((low) = (u32)__val);                                      \
		(void)((high) = (u32)(__val >> 32));                             \
	} while (0)

static inline void wrmsr(unsigned int msr, u32 low, u32 high)
{
	native_write_msr(msr, low, high);
}

#define rdmsrl(msr, val) ((val) = native_read_msr((msr)))

static inline void wrmsrl(unsigned int msr, u64 val)
{
	native_write_msr(msr, (u32)(val & 0xffffffffULL), (u32)(val >> 32));
}

/* 0 or -EIO; the write is skipped on a fault. */
[[nodiscard]] static inline int wrmsr_safe(unsigned int msr, u32 low, u32 high)
{
	return native_write_msr_safe(msr, low, high);
}

[[nodiscard]] static inline int wrmsrl_safe(unsigned int msr, u64 val)
{
	return wrmsr_safe(msr, (u32)val, (u32)(val >> 32));
}

/* 0 or -EIO; low and high are 0 after a fault. */
#define rdmsr_safe(msr, low, high)                                               \
	({                                                                       \
		int __err;                                                       \
		u64 __val = native_read_msr_safe((msr), &__err);                 \
		(*low) = (u32)__val;                                             \
		(*high) = (u32)(__val >> 32);                                    \
		__err;                                                           \
	})

[[nodiscard]] static inline int rdmsrl_safe(unsigned int msr, unsigned long long *p)
{
	int err;

	*p = native_read_msr_safe(msr, &err);
	return err;
}

#define rdpmc(counter, low, high)                                                \
	do {                                                                     \
		u64 __val = native_read_pmc((counter));                          \
		(low) = (u32)__val;                                              \
		(high) = (u32)(__val >> 32);                                     \
	} while (0)

#define rdpmcl(counter, val) ((val) = native_read_pmc(counter))

#endif
