/* The RDRAND self-test of each processor, and "nordrand".
 *
 * A processor whose RDRAND cannot deliver a value in its ten tries, in
 * any of eight trials, loses the rdrand flag in its record; since the
 * boot processor's record keeps only what all processors have, one such
 * processor turns the instruction off for the system. */
#include <asm/archrandom.h>
#include <asm/cpufeature.h>
#include <asm/processor.h>
#include <tarel/init.h>
#include <tarel/printk.h>

#include "cpu.h"

#define SANITY_CHECK_LOOPS 8

extern "C" {

static int __init x86_rdrand_setup(char *s)
{
	setup_clear_cpu_cap(X86_FEATURE_RDRAND);
	setup_clear_cpu_cap(X86_FEATURE_RDSEED);
	return 1;
}
__setup("nordrand", x86_rdrand_setup);

void x86_init_rdrand(struct cpuinfo_x86 *c)
{
	unsigned long tmp;

	if (!cpu_has(c, X86_FEATURE_RDRAND))
		return;

	for (int i = 0; i < SANITY_CHECK_LOOPS; i++) {
		if (!rdrand_long(&tmp)) {
			clear_cpu_cap(c, X86_FEATURE_RDRAND);
			pr_warn_once("rdrand: disabled\n");
			return;
		}
	}
}

} /* extern "C" */
