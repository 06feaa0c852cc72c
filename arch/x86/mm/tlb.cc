/* Address-space switch state.  The control-register 4 shadow is written
 * before the uninitialised data are cleared; it lives in the per-CPU
 * template, which is initialised data, and the boot processor's value is
 * carried into every copy when the per-CPU areas are set up. */

#include <asm/tlbflush.h>
#include <tarel/compiler.h>

DEFINE_PER_CPU(struct tlb_state, cpu_tlbstate) = { 0 };
