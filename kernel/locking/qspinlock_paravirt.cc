/* Set-up of the paravirtual lock hash, called by the guest code that
 * installs the paravirtual slow path. */
#include <asm/qspinlock.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/mm.h>

#include "qspinlock_paravirt.h"

extern "C" {

unsigned long pv_lock_hash_entries(unsigned int possible_cpus)
{
	unsigned long entries = max(4UL * possible_cpus, 256UL);

	/* Rounded up: the table must hold four halted heads per processor,
	 * and running out of entries stops the kernel. */
	return roundup_pow_of_two(entries);
}

void __init __pv_init_lock_hash(void)
{
	unsigned long entries = pv_lock_hash_entries(num_possible_cpus());

	if (pv_lock_hash)
		return;
	pv_lock_hash = (struct pv_hash_entry *)alloc_large_system_hash(
		"PV qspinlock", sizeof(struct pv_hash_entry), entries, 0, HASHF_EARLY | HASHF_ZERO,
		&pv_lock_hash_bits, nullptr, entries, entries);
}

} /* extern "C" */
