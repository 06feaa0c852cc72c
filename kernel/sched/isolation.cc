/* Housekeeping processors.
 *
 * "isolcpus=" and "nohz_full=" are parsed once during early boot into
 * housekeeping_mask and the kinds of work it applies to; from
 * housekeeping_init on both are read-only, so the queries take no lock. */

#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/ctype.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/isolation.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

DEFINE_STATIC_KEY_FALSE(housekeeping_overriden);

extern "C" {

struct cpumask housekeeping_mask;
unsigned int housekeeping_flags;

static bool housekeeping_applies(enum hk_flags flags)
{
	return static_branch_unlikely(&housekeeping_overriden) && (housekeeping_flags & flags);
}

int housekeeping_any_cpu(enum hk_flags flags)
{
	if (housekeeping_applies(flags)) {
		unsigned int cpu = cpumask_any_and(&housekeeping_mask, cpu_online_mask);

		return (int)(cpu < nr_cpu_ids ? cpu : nr_cpu_ids);
	}
	return smp_processor_id();
}

const struct cpumask *housekeeping_cpumask(enum hk_flags flags)
{
	if (housekeeping_applies(flags))
		return &housekeeping_mask;
	return cpu_possible_mask;
}

void housekeeping_affine(struct task_struct *t, enum hk_flags flags)
{
	if (housekeeping_applies(flags))
		(void)set_cpus_allowed_ptr(t, &housekeeping_mask);
}

bool housekeeping_test_cpu(int cpu, enum hk_flags flags)
{
	if (housekeeping_applies(flags))
		return cpumask_test_cpu(cpu, &housekeeping_mask);
	return true;
}

void __init housekeeping_init(void)
{
	if (!housekeeping_flags)
		return;
	static_branch_enable(&housekeeping_overriden);
	/* The options always leave at least the boot CPU. */
	WARN_ON_ONCE(cpumask_empty(&housekeeping_mask));
}

/* The CPUs named by str leave the housekeeping set for the kinds in
 * flags.  A second option must leave the same set as the first. */
static int __init housekeeping_setup(char *str, enum hk_flags flags)
{
	struct cpumask non_housekeeping;
	struct cpumask housekeeping;

	cpumask_clear(&non_housekeeping);
	if (cpulist_parse(str, &non_housekeeping) < 0 ||
	    find_next_bit(cpumask_bits(&non_housekeeping), nr_cpumask_bits, nr_cpu_ids) <
		    nr_cpumask_bits) {
		pr_warn("Housekeeping: nohz_full= or isolcpus= incorrect CPU range\n");
		return 0;
	}

	cpumask_andnot(&housekeeping, cpu_possible_mask, &non_housekeeping);
	if (!housekeeping_flags) {
		cpumask_copy(&housekeeping_mask, &housekeeping);
		if (cpumask_empty(&housekeeping_mask))
			cpumask_set_cpu(smp_processor_id(), &housekeeping_mask);
	} else if (!cpumask_equal(&housekeeping, &housekeeping_mask)) {
		pr_warn("Housekeeping: nohz_full= must match isolcpus=\n");
		return 0;
	}

	if ((flags & HK_FLAG_TICK) && !(housekeeping_flags & HK_FLAG_TICK)) {
		/* No tickless-full support in this configuration. */
		pr_warn("Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL\n");
		return 0;
	}

	housekeeping_flags |= flags;
	return 1;
}

int __init housekeeping_nohz_full_setup(char *str)
{
	return housekeeping_setup(str, HK_FLAG_TICK | HK_FLAG_WQ | HK_FLAG_TIMER | HK_FLAG_RCU |
					       HK_FLAG_MISC);
}

int __init housekeeping_isolcpus_setup(char *str)
{
	unsigned int flags = 0;

	while (isalpha(*str)) {
		if (!strncmp(str, "nohz,", 5)) {
			str += 5;
			flags |= HK_FLAG_TICK;
			continue;
		}
		if (!strncmp(str, "domain,", 7)) {
			str += 7;
			flags |= HK_FLAG_DOMAIN;
			continue;
		}
		pr_warn("isolcpus: Error, unknown flag\n");
		return 0;
	}

	/* A bare list isolates from the scheduling domains only. */
	if (!flags)
		flags = HK_FLAG_DOMAIN;
	return housekeeping_setup(str, (enum hk_flags)flags);
}

} /* extern "C" */

__setup("nohz_full=", housekeeping_nohz_full_setup);
__setup("isolcpus=", housekeeping_isolcpus_setup);
