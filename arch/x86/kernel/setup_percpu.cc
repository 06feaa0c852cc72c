/* Per-CPU area offsets.
 *
 * Each processor's copy of a per-CPU variable lies at the variable's
 * address plus that processor's offset.  Until the per-CPU areas are
 * allocated at start-up the offsets are all 0 and every processor shares
 * the image's copy; only the boot processor runs then. */
#include <linux/percpu-defs.h>

extern "C" {
unsigned long __per_cpu_offset[NR_CPUS];
}

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Per-CPU areas come with the memory-map work. */
extern "C" void setup_per_cpu_areas(void)
{
}

#include <asm/stackprotector.h>

/* This processor's copy of the stack-protector canary. */
DEFINE_PER_CPU(unsigned long, stack_canary);
