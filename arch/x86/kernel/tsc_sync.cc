/* Keeping the TSCs of all CPUs in step: the adjust register (MSR 0x3b) is
 * recorded and repaired per CPU, and a CPU coming up runs a warp test
 * against the CPU that boots it, both hammering one shared last-TSC value
 * under sync_lock and looking for time going backwards.  A warp is
 * compensated through the target's adjust register where it has one;
 * otherwise the TSC is declared unstable.
 *
 * Source and target run at the same time with interrupts off and meet
 * through the start_count and stop_count atomics. */
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <asm/tsc.h>
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/nmi.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>

struct tsc_adjust {
	s64 bootval;
	s64 adjusted;
	unsigned long nextcheck;
	bool warned;
};

static DEFINE_PER_CPU(struct tsc_adjust, tsc_adjust);

bool tsc_async_resets;

extern "C" void mark_tsc_async_resets(const char *reason)
{
	if (tsc_async_resets)
		return;
	tsc_async_resets = true;
	pr_info("tsc: Marking TSC async resets true due to %s\n", reason);
}

extern "C" void tsc_verify_tsc_adjust(bool resume)
{
	struct tsc_adjust *adj = this_cpu_ptr(&tsc_adjust);
	s64 curval;

	if (!boot_cpu_has(X86_FEATURE_TSC_ADJUST))
		return;
	if (check_tsc_unstable())
		return;

	/* At most once a second, except on resume. */
	if (!resume && time_before(jiffies, adj->nextcheck))
		return;
	adj->nextcheck = jiffies + HZ;

	rdmsrl(MSR_IA32_TSC_ADJUST, curval);
	if (adj->adjusted == curval)
		return;

	/* Restore the original value. */
	wrmsrl(MSR_IA32_TSC_ADJUST, (u64)adj->adjusted);

	if (!adj->warned || resume) {
		pr_warn("[Firmware Bug]: TSC ADJUST differs: CPU%u %lld --> %lld. Restoring\n",
			smp_processor_id(), adj->adjusted, curval);
		adj->warned = true;
	}
}

static void tsc_sanitize_first_cpu(struct tsc_adjust *cur, s64 bootval, unsigned int cpu, bool bootcpu)
{
	/* The boot CPU's register should be 0 unless packages may reset
	 * their counters on their own. */
	if (bootcpu && bootval != 0) {
		if (likely(!tsc_async_resets)) {
			pr_warn("[Firmware Bug]: TSC ADJUST: CPU%u: %lld force to 0\n", cpu, bootval);
			wrmsrl(MSR_IA32_TSC_ADJUST, 0);
			bootval = 0;
		} else {
			pr_info("TSC ADJUST: CPU%u: %lld NOT forced to 0\n", cpu, bootval);
		}
	}
	cur->adjusted = bootval;
}

/* Temporary: the other CPUs of a package come with SMP bring-up's core
 * masks; until then every CPU counts as the first of its package. */
static int tsc_package_sibling(unsigned int cpu)
{
	return -1;
}

extern "C" bool tsc_store_and_check_tsc_adjust(bool bootcpu)
{
	struct tsc_adjust *ref, *cur = this_cpu_ptr(&tsc_adjust);
	unsigned int refcpu, cpu = smp_processor_id();
	s64 bootval;
	int sibling;

	if (!boot_cpu_has(X86_FEATURE_TSC_ADJUST))
		return false;

	rdmsrl(MSR_IA32_TSC_ADJUST, bootval);
	cur->bootval = bootval;
	cur->nextcheck = jiffies + HZ;
	cur->warned = false;

	if (tsc_async_resets)
		cur->adjusted = bootval;

	sibling = tsc_package_sibling(cpu);
	if (sibling < 0) {
		/* The first CPU of its package: the warp test must run, a new
		 * package may have been plugged in. */
		tsc_sanitize_first_cpu(cur, bootval, cpu, bootcpu);
		return false;
	}

	refcpu = (unsigned int)sibling;
	ref = per_cpu_ptr(&tsc_adjust, refcpu);
	if (bootval != ref->bootval)
		printk_once(KERN_WARNING "[Firmware Bug]: TSC ADJUST differs within socket(s), fixing all errors\n");

	/* Same package: the same register value keeps the counters equal. */
	if (bootval != ref->adjusted) {
		cur->adjusted = ref->adjusted;
		wrmsrl(MSR_IA32_TSC_ADJUST, (u64)ref->adjusted);
	}
	return true;
}

static atomic_t start_count;
static atomic_t stop_count;
static atomic_t skip_test;
static atomic_t test_runs;

static arch_spinlock_t sync_lock = __ARCH_SPIN_LOCK_UNLOCKED;

static cycles_t last_tsc;
static cycles_t max_warp;
static int nr_warps;
static int random_warps;

/* Both CPUs race on last_tsc; returns the largest backwards step this CPU
 * saw. */
static cycles_t check_tsc_warp(unsigned int timeout)
{
	cycles_t start, now, prev, end, cur_max_warp = 0;
	int i, cur_warps = 0;

	start = rdtsc_ordered();
	end = start + (cycles_t)tsc_khz * timeout;

	for (i = 0;; i++) {
		/* One at a time, so the values seen are ordered. */
		arch_spin_lock(&sync_lock);
		prev = last_tsc;
		now = rdtsc_ordered();
		last_tsc = now;
		arch_spin_unlock(&sync_lock);

		/* A broken TSC may never reach end: stop after ten million
		 * rounds anyway. */
		if (unlikely(!(i & 7))) {
			if (now > end || i > 10000000)
				break;
			cpu_relax();
			touch_nmi_watchdog();
		}

		if (unlikely(prev > now)) {
			arch_spin_lock(&sync_lock);
			if (max_warp < prev - now)
				max_warp = prev - now;
			if (cur_max_warp < prev - now)
				cur_max_warp = prev - now;
			/* Both CPUs see warps: they bounce back and forth. */
			if (cur_warps != nr_warps)
				random_warps++;
			nr_warps++;
			cur_warps = nr_warps;
			arch_spin_unlock(&sync_lock);
		}
	}
	WARN(!(now - start), "Warning: zero tsc calibration delta: %Ld [max: %Ld]\n",
	     (long long)(now - start), (long long)(end - start));
	return cur_max_warp;
}

/* Temporary: the CPUs of a package come with SMP bring-up; until then
 * every package has one CPU and the test runs 20 ms. */
static inline unsigned int loop_timeout(int cpu)
{
	return 20;
}

extern "C" void check_tsc_sync_source(int cpu)
{
	if (unsynchronized_tsc())
		return;

	/* Up to three rounds with an adjust register to compensate. */
	if (boot_cpu_has(X86_FEATURE_TSC_ADJUST))
		atomic_set(&test_runs, 3);
	else
		atomic_set(&test_runs, 1);
retry:
	/* Wait for the target to start, or to say it skips the test. */
	while (atomic_read(&start_count) != 1) {
		if (atomic_read(&skip_test) > 0) {
			atomic_set(&skip_test, 0);
			return;
		}
		cpu_relax();
	}

	atomic_inc(&start_count);
	check_tsc_warp(loop_timeout(cpu));

	while (atomic_read(&stop_count) != 1)
		cpu_relax();

	if (!nr_warps) {
		atomic_set(&test_runs, 0);
		pr_debug("TSC synchronization [CPU#%d -> CPU#%d]: passed\n", smp_processor_id(), cpu);
	} else if (atomic_dec_and_test(&test_runs) || random_warps) {
		/* Out of rounds, or warps the register cannot fix. */
		atomic_set(&test_runs, 0);
		pr_warn("TSC synchronization [CPU#%d -> CPU#%d]:\n", smp_processor_id(), cpu);
		pr_warn("Measured %Ld cycles TSC warp between CPUs, turning off TSC clock.\n",
			(long long)max_warp);
		if (random_warps)
			pr_warn("TSC warped randomly between CPUs\n");
		mark_tsc_unstable("check_tsc_sync_source failed");
	}

	/* Reset for the next round or CPU, then release the target. */
	atomic_set(&start_count, 0);
	random_warps = 0;
	nr_warps = 0;
	max_warp = 0;
	last_tsc = 0;

	atomic_inc(&stop_count);

	if (atomic_read(&test_runs) > 0)
		goto retry;
}

extern "C" void check_tsc_sync_target(void)
{
	struct tsc_adjust *cur = this_cpu_ptr(&tsc_adjust);
	unsigned int cpu = smp_processor_id();
	cycles_t cur_max_warp, gbl_max_warp;
	int cpus = 2;

	if (unsynchronized_tsc())
		return;

	/* In step with its package, or trusted: the source skips too. */
	if (tsc_store_and_check_tsc_adjust(false) || tsc_clocksource_reliable) {
		atomic_inc(&skip_test);
		return;
	}

retry:
	atomic_inc(&start_count);
	while (atomic_read(&start_count) != cpus)
		cpu_relax();

	cur_max_warp = check_tsc_warp(loop_timeout(cpu));
	gbl_max_warp = max_warp;

	atomic_inc(&stop_count);
	while (atomic_read(&stop_count) != cpus)
		cpu_relax();

	atomic_set(&stop_count, 0);

	/* Passed, or failed for good. */
	if (!atomic_read(&test_runs))
		return;

	/* No warp seen here: the source saw this TSC ahead of its own. */
	if (!cur_max_warp)
		cur_max_warp = -gbl_max_warp;

	cur->adjusted += (s64)cur_max_warp;

	pr_warn("TSC ADJUST compensate: CPU%u observed %lld warp. Adjust: %lld\n", cpu,
		(long long)cur_max_warp, cur->adjusted);

	wrmsrl(MSR_IA32_TSC_ADJUST, (u64)cur->adjusted);
	goto retry;
}
