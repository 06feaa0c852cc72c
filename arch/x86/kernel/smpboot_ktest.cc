/* The application processors as bring-up leaves them: a thread pinned to
 * each online processor reads what that processor sees of itself (number,
 * per-CPU offset, record, APIC id, exception stacks), and the real-mode
 * trampoline is checked as init_real_mode filled and protected it.
 * Meant for a boot with several processors (-smp 4); with one, the
 * per-processor cases check the boot processor alone. */

#include <asm/apic.h>
#include <asm/msr-index.h>
#include <asm/msr.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <asm/realmode.h>
#include <asm/set_memory.h>
#include <asm/setup.h>
#include <tarel/atomic.h>
#include <tarel/completion.h>
#include <tarel/irqflags.h>
#include <tarel/panic.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/kthread.h>
#include <tarel/mm.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/string.h>

extern "C" char secondary_startup_64[];

/* What one processor reports about itself. */
struct cpu_self {
	struct completion done;
	int number;
	unsigned long this_off;
	unsigned int cpu_index;
	unsigned int apicid;
	unsigned long ist[N_EXCEPTION_STACKS];
	unsigned long tss_ist[N_EXCEPTION_STACKS];
};

static struct cpu_self selves[NR_CPUS];

static int report_self(void *arg)
{
	struct cpu_self *me = (struct cpu_self *)arg;

	preempt_disable();
	me->number = smp_processor_id();
	me->this_off = this_cpu_read(this_cpu_off);
	me->cpu_index = this_cpu_read(cpu_info.cpu_index);
	me->apicid = read_apic_id();
	for (int i = 0; i < N_EXCEPTION_STACKS; i++) {
		me->ist[i] = this_cpu_read(orig_ist.ist[i]);
		me->tss_ist[i] = this_cpu_read(cpu_tss_rw.x86_tss.ist[i]);
	}
	preempt_enable();
	complete(&me->done);
	return 0;
}

/* Runs report_self on every online processor, one pinned thread each. */
static bool gather_selves(struct ktest_case *tc)
{
	unsigned int cpu;

	for_each_online_cpu(cpu) {
		struct task_struct *t;

		memset(&selves[cpu], 0, sizeof(selves[cpu]));
		selves[cpu].number = -1;
		init_completion(&selves[cpu].done);
		t = kthread_create_on_cpu(report_self, &selves[cpu], cpu, "smpboot_ktest/%u");
		KTEST_EXPECT(tc, !IS_ERR(t));
		if (IS_ERR(t))
			return false;
		wake_up_process(t);
	}
	for_each_online_cpu(cpu)
		wait_for_completion(&selves[cpu].done);
	return true;
}

static void each_cpu_sees_its_own_state(struct ktest_case *tc)
{
	unsigned int cpu;

	if (!gather_selves(tc))
		return;
	for_each_online_cpu(cpu) {
		KTEST_EXPECT_EQ(tc, selves[cpu].number, (int)cpu);
		KTEST_EXPECT_EQ(tc, selves[cpu].this_off, __per_cpu_offset[cpu]);
		KTEST_EXPECT_EQ(tc, selves[cpu].cpu_index, cpu);
		KTEST_EXPECT_EQ(tc, selves[cpu].apicid, (unsigned int)per_cpu(x86_cpu_to_apicid, cpu));
	}
}

/* Each processor's IST stacks are its own: the TSS holds the recorded
 * tops, and no stack of one overlaps any stack of another (two NMIs at
 * once must not share one). */
static void ist_stacks_are_distinct(struct ktest_case *tc)
{
	static const unsigned long sizes[N_EXCEPTION_STACKS] = {
		EXCEPTION_STKSZ, EXCEPTION_STKSZ, DEBUG_STKSZ, EXCEPTION_STKSZ,
	};
	unsigned int a, b;

	if (!gather_selves(tc))
		return;
	for_each_online_cpu(a) {
		for (int i = 0; i < N_EXCEPTION_STACKS; i++) {
			KTEST_EXPECT(tc, selves[a].ist[i] != 0);
			KTEST_EXPECT_EQ(tc, selves[a].tss_ist[i], selves[a].ist[i]);
		}
		for_each_online_cpu(b) {
			for (int i = 0; i < N_EXCEPTION_STACKS; i++) {
				for (int j = 0; j < N_EXCEPTION_STACKS; j++) {
					unsigned long a_lo = selves[a].ist[i] - sizes[i];
					unsigned long b_lo = selves[b].ist[j] - sizes[j];

					if (a == b && i == j)
						continue;
					KTEST_EXPECT(tc, selves[a].ist[i] <= b_lo || selves[b].ist[j] <= a_lo);
				}
			}
		}
	}
}

static void trampoline_header_is_filled(struct ktest_case *tc)
{
	struct trampoline_header *th;
	u64 efer;

	KTEST_ASSERT(tc, real_mode_header);
	th = (struct trampoline_header *)__va(real_mode_header->trampoline_header);
	rdmsrl(MSR_EFER, efer);
	KTEST_EXPECT_EQ(tc, th->start, (u64)secondary_startup_64);
	KTEST_EXPECT_EQ(tc, th->efer, efer & ~(u64)EFER_LMA);
	KTEST_EXPECT(tc, !(th->efer & EFER_LMA));
	KTEST_EXPECT_EQ(tc, th->cr4, (u32)mmu_cr4_features);
	KTEST_EXPECT(tc, trampoline_cr4_features == &th->cr4);
	/* The 16-bit start page is where the header says. */
	KTEST_EXPECT_EQ(tc, real_mode_header->trampoline_start & (PAGE_SIZE - 1), 0u);
	KTEST_EXPECT(tc, real_mode_header->trampoline_start < (1u << 20));
}

/* The direct-map entry of each page of the copy: text read-only and
 * executable, the header and read-only data read-only and not
 * executable, the rest writable and not executable. */
static void trampoline_protections(struct ktest_case *tc)
{
	unsigned long base = (unsigned long)real_mode_header;
	unsigned long text = (unsigned long)__va(real_mode_header->text_start);
	unsigned long ro_end = PAGE_ALIGN((unsigned long)__va(real_mode_header->ro_end));
	unsigned long end = (unsigned long)__va(real_mode_header->trampoline_pgd) + PAGE_SIZE;

	KTEST_ASSERT(tc, real_mode_header);
	KTEST_EXPECT(tc, text > base && ro_end > text && end > ro_end);
	for (unsigned long addr = base; addr < end; addr += PAGE_SIZE) {
		unsigned int level;
		pte_t *pte = lookup_address(addr, &level);
		bool rw, nx;

		KTEST_ASSERT(tc, pte && pte_present(*pte));
		rw = pte_val(*pte) & _PAGE_RW;
		nx = pte_val(*pte) & _PAGE_NX;
		if (addr >= text && addr < ro_end) {
			KTEST_EXPECT(tc, !rw);
			KTEST_EXPECT(tc, !nx);
		} else if (addr < text) {
			KTEST_EXPECT(tc, !rw);
			KTEST_EXPECT(tc, nx);
		} else {
			KTEST_EXPECT(tc, rw);
			KTEST_EXPECT(tc, nx);
		}
	}
}

static struct ktest_case smpboot_cases[] = {
	KTEST_CASE(each_cpu_sees_its_own_state),
	KTEST_CASE(ist_stacks_are_distinct),
	KTEST_CASE(trampoline_header_is_filled),
	KTEST_CASE(trampoline_protections),
};
KTEST_SUITE(smpboot, smpboot_cases);

/* Stopping a processor that ignores the reboot vector: a thread on CPU 2
 * spins with interrupts off while this one panics; the panic's stop must
 * fall back to the NMI ("Shutting down cpus with NMI").  Ends the boot,
 * so it runs only when named. */
static atomic_t spinner_ready = ATOMIC_INIT(0);

static int spin_irqs_off(void *unused)
{
	local_irq_disable();
	atomic_set(&spinner_ready, 1);
	for (;;)
		cpu_relax();
	return 0;
}

static void panic_with_a_deaf_cpu(struct ktest_case *tc)
{
	struct task_struct *t;

	KTEST_ASSERT(tc, cpu_online(2));
	/* Wake-ups spread over the shared cache: this thread may have been
	 * placed on CPU 2 itself, where it would spin in place of the deaf
	 * thread for ever.  Wait from CPU 0. */
	KTEST_ASSERT(tc, set_cpus_allowed_ptr(current, cpumask_of(0)) == 0);
	KTEST_ASSERT(tc, raw_smp_processor_id() == 0);
	t = kthread_create_on_cpu(spin_irqs_off, nullptr, 2, "deaf/%u");
	KTEST_ASSERT(tc, !IS_ERR(t));
	wake_up_process(t);
	while (!atomic_read(&spinner_ready))
		cpu_relax();
	panic("smpboot_ktest: stopping a processor with interrupts off");
}

static struct ktest_case fault_stop_cpus_cases[] = {
	KTEST_CASE(panic_with_a_deaf_cpu),
};
KTEST_SUITE(fault_stop_cpus, fault_stop_cpus_cases);
