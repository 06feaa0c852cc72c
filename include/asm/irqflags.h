/* The x86 interrupt flag: reading, saving, disabling and restoring it.
 *
 * A host test process may not execute CLI/STI, so host builds keep the
 * flag in a variable instead (tests/host/support/irqflags.cc); kernel code
 * sees the same interface either way, and a test can run code "with
 * interrupts disabled" by clearing the emulated flag. */
#ifndef _ASM_X86_IRQFLAGS_H
#define _ASM_X86_IRQFLAGS_H

#include <asm/processor-flags.h>
#include <tarel/compiler.h>

#ifdef TAREL_HOSTED
/* Each thread of a test process has its own flag, as each processor does.
 * Reached with atomic builtins: the sanitizer's null check of a plain
 * access to a thread-local variable can test stale flags after an
 * indirect call (seen with GCC 12), reporting a null store that is not. */
extern "C" __thread unsigned long tarel_host_eflags;

static __always_inline unsigned long native_save_fl(void)
{
	return __atomic_load_n(&tarel_host_eflags, __ATOMIC_RELAXED);
}
static __always_inline void native_restore_fl(unsigned long flags)
{
	__atomic_store_n(&tarel_host_eflags, flags, __ATOMIC_RELAXED);
}
static __always_inline void native_irq_disable(void)
{
	__atomic_store_n(&tarel_host_eflags, native_save_fl() & ~X86_EFLAGS_IF, __ATOMIC_RELAXED);
}
static __always_inline void native_irq_enable(void)
{
	__atomic_store_n(&tarel_host_eflags, native_save_fl() | X86_EFLAGS_IF, __ATOMIC_RELAXED);
}
#else
static __always_inline unsigned long native_save_fl(void)
{
	unsigned long flags;

	/* "=rm" is safe: PUSHF/POP never changes the flags it reads. */
	__asm__ __volatile__("pushf ; pop %0" : "=rm"(flags) : : "memory");
	return flags;
}
static __always_inline void native_restore_fl(unsigned long flags)
{
	__asm__ __volatile__("push %0 ; popf" : : "g"(flags) : "memory", "cc");
}
static __always_inline void native_irq_disable(void)
{
	__asm__ __volatile__("cli" : : : "memory");
}
static __always_inline void native_irq_enable(void)
{
	__asm__ __volatile__("sti" : : : "memory");
}
#endif

static __always_inline unsigned long arch_local_save_flags(void)
{
	return native_save_fl();
}
static __always_inline void arch_local_irq_restore(unsigned long flags)
{
	native_restore_fl(flags);
}
static __always_inline void arch_local_irq_disable(void)
{
	native_irq_disable();
}
static __always_inline void arch_local_irq_enable(void)
{
	native_irq_enable();
}
static __always_inline unsigned long arch_local_irq_save(void)
{
	unsigned long flags = arch_local_save_flags();

	arch_local_irq_disable();
	return flags;
}
static __always_inline bool arch_irqs_disabled_flags(unsigned long flags)
{
	return !(flags & X86_EFLAGS_IF);
}
static __always_inline bool arch_irqs_disabled(void)
{
	return arch_irqs_disabled_flags(arch_local_save_flags());
}

#endif
