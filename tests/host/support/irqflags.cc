/* The interrupt flag of a host test process: kernel code saves, disables
 * and restores this word instead of EFLAGS.  Tests start with interrupts
 * "enabled" and may clear X86_EFLAGS_IF to run code as if they were off. */
#include <asm/irqflags.h>

extern "C" {
__thread unsigned long tarel_host_eflags = X86_EFLAGS_IF;
}
