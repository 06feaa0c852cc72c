/* Bringing up the processors. */

#include <asm/cpumask.h>
#include <asm/processor.h>
#include <asm/topology.h>
#include <asm/task_modes.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/smp.h>
#include <tarel/cpu.h>
#include <tarel/start_kernel.h>

DEFINE_PER_CPU(cpumask_t, cpu_sibling_map);
DEFINE_PER_CPU(cpumask_t, cpu_core_map);
DEFINE_PER_CPU(cpumask_t, cpu_llc_shared_map);

#ifndef TAREL_HOSTED
/* The boot processor: its own GDT and per-CPU segment, the callout mark
 * that lets its cpu_init proceed, and its hot-plug state online.  (It is
 * already online from boot_cpu_init.) */
extern "C" void __init native_smp_prepare_boot_cpu(void)
{
	int me = smp_processor_id();

	switch_to_new_gdt(me);
	cpumask_set_cpu(me, cpu_callout_mask);
	cpu_set_state_online(me);
}
#endif

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/percpu_early.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/threads.h>

extern "C" {
/* Processors the machine may ever have: possible or listed. */
int total_cpus;
extern unsigned int setup_max_cpus;
}

/* The boot processor's initial APIC id, from CPUID (the APIC itself is
 * not mapped yet). */
static int boot_cpu_hw_apicid(void)
{
	unsigned int eax = 1, ebx, ecx = 0, edx;

	__asm__ __volatile__("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
	return (int)(ebx >> 24);
}

/* "possible_cpus=": the number of possible processors, hot-pluggable ones
 * included; -1 when not given.  The boot processor is always possible, so
 * a value below 1 (a text without digits reads as 0) counts as 1. */
static int setup_possible_cpus __initdata = -1;

static int __init _setup_possible_cpus(char *str)
{
	const char *val = str;
	int n = 0;

	if (!str)
		return -EINVAL;
	get_option(&str, &n);
	if (n < 1) {
		pr_warn("smpboot: possible_cpus=%s allows no processor: the boot CPU stays possible\n", val);
		n = 1;
	}
	setup_possible_cpus = n;
	return 0;
}
early_param("possible_cpus", _setup_possible_cpus);

/* The possible processors: those enumerated, plus the hot-pluggable ones
 * the tables list as disabled, or exactly "possible_cpus=" of them.  The
 * possible mask and nr_cpu_ids are final from here on. */
extern "C" void __init prefill_possible_map(void)
{
	int i, possible;

	/* No table listed any processor: the boot processor is one. */
	if (!num_processors) {
		if (boot_cpu_has(X86_FEATURE_APIC)) {
			int apicid = boot_cpu_hw_apicid();

			pr_warn("smpboot: Boot CPU (id %d) not listed by BIOS\n", apicid);
			/* Registered as processor 0 unless a table named one. */
			if (early_per_cpu(x86_cpu_to_apicid, 0) == BAD_APICID && apicid < 255) {
				early_per_cpu(x86_cpu_to_apicid, 0) = (u16)apicid;
				early_per_cpu(x86_bios_cpu_apicid, 0) = (u16)apicid;
			}
		}
		num_processors = 1;
	}

	i = setup_max_cpus ?: 1;
	if (setup_possible_cpus == -1) {
		possible = num_processors;
		if (setup_max_cpus)
			possible += disabled_cpus;
	} else {
		possible = setup_possible_cpus;
	}

	total_cpus = max_t(int, possible, num_processors + disabled_cpus);

	if (possible > nr_cpu_ids) {
		pr_warn("smpboot: %d Processors exceeds NR_CPUS limit of %u\n", possible, nr_cpu_ids);
		possible = nr_cpu_ids;
	}

	if (!setup_max_cpus && possible > i) {
		pr_warn("smpboot: %d Processors exceeds max_cpus limit of %u\n", possible, setup_max_cpus);
		possible = i;
	}

	nr_cpu_ids = possible;

	pr_info("smpboot: Allowing %d CPUs, %d hotplug CPUs\n", possible,
		max_t(int, possible - (int)num_processors, 0));

	cpumask_clear(&__cpu_possible_mask);
	for (i = 0; i < possible; i++)
		cpumask_set_cpu(i, &__cpu_possible_mask);
}

#include <asm/io_apic.h>
#include <tarel/log2.h>

extern "C" {
/* Threads per core as the processor identification found them. */
extern int smp_num_siblings;
/* The largest number of threads seen in one core, kept by the sibling
 * maps. */
unsigned int __max_smt_threads = 1;
}

/* Temporary: the quirk and re-routing flags of disable_ioapic_support come
 * with the I/O APIC driver; until then the I/O APIC set-up is skipped. */
extern "C" void __init arch_disable_smp_support(void)
{
	skip_ioapic_setup = 1;
}

extern "C" bool topology_is_primary_thread(unsigned int cpu)
{
	return apic_id_is_primary_thread(early_per_cpu(x86_cpu_to_apicid, cpu));
}

extern "C" bool topology_smt_supported(void)
{
	return smp_num_siblings > 1;
}

/* Temporary: deferring the memory-type set-up of the secondary processors
 * around a bulk bring-up comes with MTRR support. */
extern "C" void arch_enable_nonboot_cpus_begin(void)
{
}

extern "C" void arch_enable_nonboot_cpus_end(void)
{
}

/*
 * Starting the application processors.
 *
 * The boot processor and a starting processor meet only through
 * cpu_initialized_mask (set by the new one in cpu_init), cpu_callout_mask
 * (set by the boot processor: proceed) and cpu_callin_mask (set by the new
 * one when its early set-up is done); it then marks itself online under
 * the vector lock.  The bits are set and tested atomically, with full
 * barriers before the wake-up and after the call-in data is stored.
 */

#include <asm/apic.h>
#include <asm/desc.h>
#include <asm/hw_irq.h>
#include <asm/io_apic.h>
#include <asm/page.h>
#include <asm/ptrace.h>
#include <asm/mc146818rtc.h>
#include <asm/mpspec.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <asm/misc.h>
#include <asm/realmode.h>
#include <asm/tsc.h>
#include <asm/x86_init.h>
#include <tarel/cpuhotplug.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/io.h>
#include <tarel/jiffies.h>
#include <tarel/nmi.h>
#include <tarel/nodemask.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/topology.h>

extern "C" {
/* Microseconds between asserting and de-asserting INIT: "cpu_init_udelay=",
 * or chosen by processor in native_smp_prepare_cpus (UINT_MAX: not set). */
unsigned int init_udelay = UINT_MAX;
/* Set while CPU 0 may be restarted by NMI. */
int enable_start_cpu0;
/* Packages the machine may have, from the boot processor's topology. */
unsigned int __max_logical_packages;

/* The hand-over to a starting processor (arch/x86/kernel/head_64.S). */
extern unsigned long initial_code;
extern unsigned long initial_gs;
extern unsigned long initial_stack;
extern unsigned long early_gdt_descr_base;
}

/* CPU 0's logical APIC id, for restarting it by NMI. */
static int cpu0_logical_apicid;

static int __init cpu_init_udelay(char *str)
{
	unsigned long v;

	if (!str || kstrtoul(str, 0, &v))
		return -EINVAL;
	init_udelay = (unsigned int)v;
	return 0;
}
early_param("cpu_init_udelay", cpu_init_udelay);

/* Modern processors need no 10 ms INIT wait: Intel family 6 and AMD
 * family 15 and later.  A value given on the command line stays. */
extern "C" void smp_quirk_init_udelay(void)
{
	if (init_udelay != UINT_MAX)
		return;

	if ((boot_cpu_data.x86_vendor == X86_VENDOR_INTEL && boot_cpu_data.x86 == 6) ||
	    (boot_cpu_data.x86_vendor == X86_VENDOR_AMD && boot_cpu_data.x86 >= 0xF)) {
		init_udelay = 0;
		return;
	}
	init_udelay = 10000;
}

/*
 * INIT, then two STARTUPs, to the processor with APIC id phys_apicid;
 * start_eip is the page-aligned physical start address.  Returns 0, or the
 * send and accept errors or-ed together.  Every ICR write is made with
 * interrupts off and followed by the wait for the ICR to go idle.
 */
extern "C" int wakeup_secondary_cpu_via_init(int phys_apicid, unsigned long start_eip)
{
	unsigned long send_status = 0, accept_status = 0;
	int maxlvt, num_starts, j;
	unsigned long flags;

	maxlvt = lapic_get_maxlvt();

	/* Be paranoid about clearing APIC errors. */
	if (maxlvt > 3)
		apic_write(APIC_ESR, 0);
	(void)apic_read(APIC_ESR);

	pr_debug("smpboot: Asserting INIT\n");
	local_irq_save(flags);
	apic->icr_write(APIC_INT_LEVELTRIG | APIC_INT_ASSERT | APIC_DM_INIT, (u32)phys_apicid);
	pr_debug("smpboot: Waiting for send to finish...\n");
	send_status = safe_apic_wait_icr_idle();
	local_irq_restore(flags);

	udelay(init_udelay);

	pr_debug("smpboot: Deasserting INIT\n");
	local_irq_save(flags);
	apic->icr_write(APIC_INT_LEVELTRIG | APIC_DM_INIT, (u32)phys_apicid);
	pr_debug("smpboot: Waiting for send to finish...\n");
	send_status = safe_apic_wait_icr_idle();
	local_irq_restore(flags);
	mb();

	num_starts = 2;
	pr_debug("smpboot: #startup loops: %d\n", num_starts);

	for (j = 1; j <= num_starts; j++) {
		pr_debug("smpboot: Sending STARTUP #%d\n", j);
		if (maxlvt > 3)
			apic_write(APIC_ESR, 0);
		(void)apic_read(APIC_ESR);
		pr_debug("smpboot: After apic_write\n");

		/* The vector is the start page's number. */
		local_irq_save(flags);
		apic->icr_write(APIC_DM_STARTUP | (u32)(start_eip >> 12), (u32)phys_apicid);
		local_irq_restore(flags);

		/* Give the other processor time to accept the IPI. */
		udelay(init_udelay == 0 ? 10 : 300);

		pr_debug("smpboot: Startup point 1\n");
		pr_debug("smpboot: Waiting for send to finish...\n");
		send_status = safe_apic_wait_icr_idle();

		/* And time to act on it. */
		udelay(init_udelay == 0 ? 10 : 200);

		if (maxlvt > 3)
			apic_write(APIC_ESR, 0);
		accept_status = apic_read(APIC_ESR) & 0xEF;
		if (send_status || accept_status)
			break;
	}
	pr_debug("smpboot: After Startup\n");

	if (send_status)
		pr_err("smpboot: APIC never delivered???\n");
	if (accept_status)
		pr_err("smpboot: APIC delivery error (%lx)\n", accept_status);

	return (int)(send_status | accept_status);
}

#ifndef TAREL_HOSTED

/* Temporary: the MTRR state of the boot processor is saved for the
 * processors it starts with the MTRR code; they keep the firmware's. */
extern "C" __weak void mtrr_save_state(void)
{
}

extern "C" void init_espfix_ap(int cpu);

/* The boot processor's record becomes CPU 0's. */
static void __init smp_store_boot_cpu_info(void)
{
	struct cpuinfo_x86 *c = &cpu_data(0);

	*c = boot_cpu_data;
	c->cpu_index = 0;
	topology_update_package_map(c->phys_proc_id, 0);
	c->initialized = true;
}

/* A starting processor's record: a copy of the boot processor's on its
 * first start only, then its own identification. */
static void smp_store_cpu_info(int id)
{
	struct cpuinfo_x86 *c = &cpu_data(id);

	if (!c->initialized)
		*c = boot_cpu_data;
	c->cpu_index = (u16)id;
	identify_secondary_cpu(c);
	c->initialized = true;
}

/* The starting processor's early set-up, then the call-in mark. */
static void smp_callin(void)
{
	int cpuid = smp_processor_id();

	apic_ap_setup();
	smp_store_cpu_info(cpuid);
	set_cpu_sibling_map(cpuid);

	calibrate_delay();
	cpu_data(cpuid).loops_per_jiffy = loops_per_jiffy;
	pr_debug("smpboot: Stack at about %p\n", &cpuid);

	wmb();
	notify_cpu_starting((unsigned int)cpuid);
	cpumask_set_cpu(cpuid, cpu_callin_mask);
}

/* The first high-level code of a starting processor, on its idle task's
 * stack. */
static void notrace start_secondary(void *unused)
{
	if (boot_cpu_has(X86_FEATURE_PCID))
		__write_cr4(__read_cr4() | X86_CR4_PCIDE);
	load_current_idt();
	cpu_init();
	x86_cpuinit.early_percpu_clock_init();
	preempt_disable();
	smp_callin();

	enable_start_cpu0 = 0;
	check_tsc_sync_target();
	speculative_store_bypass_ht_init();

	/* Interrupt set-up never sees this processor online with its
	 * vector space half valid. */
	lock_vector_lock();
	set_cpu_online((unsigned int)smp_processor_id(), true);
	lapic_online();
	unlock_vector_lock();
	cpu_set_state_online(smp_processor_id());
	x86_platform.nmi_init();

	local_irq_enable();
	boot_init_stack_canary();
	x86_cpuinit.setup_percpu_clockev();

	wmb();
	cpu_startup_entry(CPUHP_AP_ONLINE_IDLE);
}

/* "x86: Booting SMP configuration:" and the per-node lines during boot;
 * one line per processor afterwards. */
static void announce_cpu(int cpu, int apicid)
{
	static int current_node = -1;
	static int width, node_width;
	int node = early_cpu_to_node(cpu);

	if (!width)
		width = num_digits((int)num_possible_cpus()) + 1;
	if (!node_width)
		node_width = num_digits((int)num_possible_nodes()) + 1;

	if (cpu == 1)
		pr_info("x86: Booting SMP configuration:\n");

	if (system_state < SYSTEM_RUNNING) {
		if (node != current_node) {
			if (current_node > -1)
				pr_cont("\n");
			current_node = node;
			pr_info(".... node %*s#%d, CPUs:  ", node_width - num_digits(node), " ", node);
		}
		/* Room for the boot processor's column. */
		if (cpu == 1)
			pr_cont("%*s", width + 1, " ");
		pr_cont("%*s#%d", width - num_digits(cpu), " ", cpu);
	} else {
		pr_info("smpboot: Booting Node %d Processor %d APIC 0x%x\n", node, cpu, apicid);
	}
}

/* The warm-reset vector in the BIOS data area: offset, then segment. */
#define TRAMPOLINE_PHYS_LOW 0x467
#define TRAMPOLINE_PHYS_HIGH 0x469

/* The BIOS warm-reset path: CMOS shutdown code 0x0a makes a processor
 * reset by INIT jump through the vector at 0x467. */
static void smpboot_setup_warm_reset_vector(unsigned long start_eip)
{
	unsigned long flags;

	spin_lock_irqsave(&rtc_lock, flags);
	CMOS_WRITE(0xa, 0xf);
	spin_unlock_irqrestore(&rtc_lock, flags);
	pr_debug("smpboot: Setting warm reset code and vector.\n");
	*((volatile unsigned short *)__va(TRAMPOLINE_PHYS_HIGH)) = (unsigned short)(start_eip >> 4);
	*((volatile unsigned short *)__va(TRAMPOLINE_PHYS_LOW)) = (unsigned short)(start_eip & 0xf);
}

static void smpboot_restore_warm_reset_vector(void)
{
	unsigned long flags;

	spin_lock_irqsave(&rtc_lock, flags);
	CMOS_WRITE(0, 0xf);
	spin_unlock_irqrestore(&rtc_lock, flags);
	*((volatile u32 *)__va(TRAMPOLINE_PHYS_LOW)) = 0;
}

/* INIT/STARTUP for every processor but CPU 0; CPU 0 is restarted by NMI
 * (not supported yet: CPU 0 never goes offline). */
static int wakeup_cpu_via_init_nmi(int cpu, unsigned long start_ip, int apicid)
{
	int boot_error;

	preempt_disable();
	if (cpu)
		boot_error = wakeup_secondary_cpu_via_init(apicid, start_ip);
	else
		boot_error = -ENODEV;
	preempt_enable();
	return boot_error;
}

/* The 10 s wait of a start, in jiffies. */
static constexpr unsigned long boot_wait_jiffies = 10 * HZ;

/* Starts processor cpu (APIC id apicid) on its idle task: 0, or non-zero
 * when it was not woken or showed no sign of life in 10 s. */
static int do_boot_cpu(int apicid, int cpu, struct task_struct *idle)
{
	unsigned long start_ip = real_mode_header->trampoline_start;
	volatile u32 *trampoline_status = (volatile u32 *)__va(real_mode_header->trampoline_status);
	unsigned long timeout;
	int boot_error = 0;

	idle->thread.sp = (unsigned long)task_pt_regs(idle);
	early_gdt_descr_base = (unsigned long)get_cpu_gdt_rw(cpu);
	initial_code = (unsigned long)start_secondary;
	initial_stack = idle->thread.sp;

	init_espfix_ap(cpu);

	announce_cpu(cpu, apicid);

	if (x86_platform.legacy.warm_reset) {
		smpboot_setup_warm_reset_vector(start_ip);
		if (APIC_INTEGRATED(boot_cpu_apic_version)) {
			apic_write(APIC_ESR, 0);
			(void)apic_read(APIC_ESR);
		}
	}

	/* A timed-out earlier attempt may have left the bit set. */
	cpumask_clear_cpu(cpu, cpu_initialized_mask);
	smp_mb();

	if (apic->wakeup_secondary_cpu)
		boot_error = apic->wakeup_secondary_cpu(apicid, start_ip);
	else
		boot_error = wakeup_cpu_via_init_nmi(cpu, start_ip, apicid);

	if (!boot_error) {
		timeout = jiffies + boot_wait_jiffies;
		boot_error = -1;
		while (time_before(jiffies, timeout)) {
			if (cpumask_test_cpu(cpu, cpu_initialized_mask)) {
				/* Proceed: it may run cpu_init to the end. */
				cpumask_set_cpu(cpu, cpu_callout_mask);
				boot_error = 0;
				break;
			}
			schedule();
			/* Nothing else to run: a pause between looks lets
			 * a sibling thread, or an emulator that runs the
			 * processors in turn, give the new one its time. */
			cpu_relax();
		}
	}

	if (!boot_error) {
		while (!cpumask_test_cpu(cpu, cpu_callin_mask)) {
			schedule();
			cpu_relax();
		}
	}

	*trampoline_status = 0;
	if (x86_platform.legacy.warm_reset)
		smpboot_restore_warm_reset_vector();

	return boot_error;
}

/* The new processor runs the idle task, on the per-CPU area it will
 * load as its GS base. */
static void common_cpu_up(unsigned int cpu, struct task_struct *idle)
{
	per_cpu(current_task, cpu) = idle;
	per_cpu(cpu_tss_rw, cpu).x86_tss.sp1 = (unsigned long)task_stack_page(idle) + THREAD_SIZE;
	initial_gs = per_cpu_offset(cpu);
}

extern "C" int native_cpu_up(unsigned int cpu, struct task_struct *tidle)
{
	int apicid = apic->cpu_present_to_apicid((int)cpu);
	unsigned long flags;
	int err;

	if (apicid == BAD_APICID || !physid_isset(apicid, &phys_cpu_present_map) ||
	    !apic->apic_id_valid((u32)apicid)) {
		pr_err("smpboot: %s: bad cpu %d\n", __func__, cpu);
		return -EINVAL;
	}

	if (cpumask_test_cpu(cpu, cpu_callin_mask)) {
		pr_debug("smpboot: do_boot_cpu %d Already started\n", cpu);
		return -ENOSYS;
	}

	mtrr_save_state();

	err = cpu_check_up_prepare((int)cpu);
	if (err && err != -EBUSY)
		return err;

	/* Nothing of another task's FPU state is live on it. */
	tidle->thread.fpu.last_cpu = -1;

	common_cpu_up(cpu, tidle);

	err = do_boot_cpu(apicid, (int)cpu, tidle);
	if (err) {
		pr_err("smpboot: do_boot_cpu failed(%d) to wakeup CPU#%u\n", err, cpu);
		return -EIO;
	}

	local_irq_save(flags);
	check_tsc_sync_source((int)cpu);
	local_irq_restore(flags);

	while (!cpu_online(cpu)) {
		cpu_relax();
		touch_nmi_watchdog();
	}
	return 0;
}

/* Only the boot processor runs: without a local APIC set-up or without
 * interrupt routing there is no way to start the others. */
static void __init disable_smp(void)
{
	pr_info("smpboot: SMP disabled\n");

	disable_ioapic_support();

	init_cpu_present(cpumask_of(0));
	init_cpu_possible(cpumask_of(0));

	physids_clear(&phys_cpu_present_map);
	if (smp_found_config)
		physid_set((int)hard_smp_processor_id(), &phys_cpu_present_map);
	else
		physid_set(0, &phys_cpu_present_map);
	cpumask_set_cpu(0, topology_sibling_cpumask(0));
	cpumask_set_cpu(0, topology_core_cpumask(0));
}

/* The boot processor must be listed among the present APIC ids. */
static void __init smp_sanity_check(void)
{
	preempt_disable();
	if (!physid_isset((int)read_apic_id(), &phys_cpu_present_map)) {
		pr_warn("smpboot: weird, boot CPU (#%d) not listed by the BIOS\n", read_apic_id());
		physid_set((int)read_apic_id(), &phys_cpu_present_map);
	}
	if (!physid_isset((int)boot_cpu_physical_apicid, &phys_cpu_present_map)) {
		pr_notice("smpboot: weird, boot CPU (#%d) not listed by the BIOS\n", boot_cpu_physical_apicid);
		physid_set((int)hard_smp_processor_id(), &phys_cpu_present_map);
	}
	preempt_enable();
}

/* CPU 0's logical APIC id: bits 24-31 of the logical destination
 * register (there is no x2APIC mode, where it is the whole register). */
static void __init smp_get_logical_apicid(void)
{
	cpu0_logical_apicid = (int)(apic_read(APIC_LDR) >> 24);
}

extern "C" void __init native_smp_prepare_cpus(unsigned int max_cpus)
{
	unsigned int i;

	for_each_possible_cpu(i)
		cpu_data(i).cpu_index = (u16)nr_cpu_ids;
	smp_store_boot_cpu_info();
	cpumask_copy(cpu_callin_mask, cpumask_of(0));
	mb();

	for_each_possible_cpu(i) {
		cpumask_clear(topology_sibling_cpumask(i));
		cpumask_clear(topology_core_cpumask(i));
		cpumask_clear(cpu_llc_shared_mask(i));
	}
	set_sched_topology(x86_topology);
	set_cpu_sibling_map(0);

	if (!disable_apic)
		smp_sanity_check();

	switch (apic_intr_mode) {
	case APIC_PIC:
	case APIC_VIRTUAL_WIRE_NO_CONFIG:
		disable_smp();
		return;
	case APIC_SYMMETRIC_IO_NO_ROUTING:
		disable_smp();
		x86_init.timers.setup_percpu_clockev();
		return;
	case APIC_VIRTUAL_WIRE:
	case APIC_SYMMETRIC_IO:
		break;
	}

	x86_init.timers.setup_percpu_clockev();
	smp_get_logical_apicid();

	pr_info("smpboot: CPU0: ");
	print_cpu_info(&cpu_data(0));

	native_pv_lock_init();
	smp_quirk_init_udelay();
	speculative_store_bypass_ht_init();
}

extern "C" void __init native_smp_cpus_done(unsigned int max_cpus)
{
	unsigned long bogosum = 0;
	unsigned int ncpus, cpu;

	pr_debug("smpboot: Boot done\n");

	ncpus = cpu_data(0).booted_cores * __max_smt_threads;
	if (!ncpus)
		ncpus = 1;
	__max_logical_packages = DIV_ROUND_UP((unsigned int)total_cpus, ncpus);
	pr_info("smpboot: Max logical packages: %u\n", __max_logical_packages);
	/* A package over several nodes: the nodes are the levels above
	 * the cache. */
	if (x86_has_numa_in_package)
		set_sched_topology(x86_numa_in_package_topology);

	pr_debug("smpboot: Before bogomips\n");
	for_each_possible_cpu(cpu)
		if (cpumask_test_cpu(cpu, cpu_callout_mask))
			bogosum += cpu_data(cpu).loops_per_jiffy;
	pr_info("smpboot: Total of %d processors activated (%lu.%02lu BogoMIPS)\n", num_online_cpus(),
		bogosum / (500000 / HZ), (bogosum / (5000 / HZ)) % 100);
	pr_debug("smpboot: Before bogocount - setting activated=1\n");
}

#endif /* !TAREL_HOSTED */
