/* Address-space switch state.  The shadow is written before the
 * uninitialised data are cleared, so it lives in initialised data. */

#include <asm/tlbflush.h>
#include <linux/compiler.h>

DEFINE_PER_CPU(struct tlb_state, cpu_tlbstate) __section(".data") = { 0 };
