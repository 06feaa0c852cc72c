/* The start-up sequence of the boot processor: start_kernel brings every
 * subsystem up in its binding order, rest_init hands over to process 1,
 * and kernel_init finally runs the first user program. */

#include <asm/smp.h>
#include <asm/io.h>
#include <asm/page.h>
#include <asm/setup.h>
#include <asm/special_insns.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/console.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/init_args.h>
#include <tarel/irqflags.h>
#include <tarel/kthread.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/memblock.h>
#include <tarel/mm_types.h>
#include <tarel/moduleparam.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/pid_namespace.h>
#include <tarel/sched/task.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

extern "C" {
/* The raw command line from the boot loader. */
char __initdata boot_command_line[COMMAND_LINE_SIZE];
/* A copy kept for the whole run. */
char *saved_command_line;
/* The line setup_arch hands back, cut up by the boot pass; its pieces stay
 * in use as parameter values and init arguments. */
static char *static_command_line;

enum system_states system_state __read_mostly = SYSTEM_BOOTING;

/* True from the first instruction of start_kernel until interrupts are
 * first enabled. */
bool early_boot_irqs_disabled __read_mostly;

/* Set by the time code when part of its start-up must wait. */
void (*late_time_init)(void);

void initcall_debug_enable(void);
void initcall_command_line_alloc(size_t len);
void do_pre_smp_initcalls(void);
void do_initcalls(void);
extern bool initcall_debug;
extern unsigned long initrd_start;
extern int initrd_below_start_ok;
extern unsigned long min_low_pfn;
extern gfp_t gfp_allowed_mask;
extern unsigned int setup_max_cpus;
int kernel_init(void *unused);
}

static __initdata DECLARE_COMPLETION(kthreadd_done);

/* Which processor booted needs no recording on this platform: the boot
 * processor is always number 0. */
extern "C" void __init smp_setup_processor_id(void)
{
}

/* Step 8: the three command-line copies, from the start-up allocator. */
static void __init setup_command_line(char *command_line)
{
	size_t len = strnlen(boot_command_line, COMMAND_LINE_SIZE);

	/* The boot loader's line must be terminated within its buffer. */
	BUG_ON(len == COMMAND_LINE_SIZE);
	saved_command_line = (char *)memblock_virt_alloc(len + 1, 0);
	initcall_command_line_alloc(len + 1);
	static_command_line = (char *)memblock_virt_alloc(strlen(command_line) + 1, 0);
	strcpy(saved_command_line, boot_command_line);
	strcpy(static_command_line, command_line);
}

extern "C" __visible __noreturn void __init start_kernel(void)
{
	char *command_line;
	char *after_dashes;

	set_task_stack_end_magic(&init_task);
	smp_setup_processor_id();
	cgroup_init_early();

	local_irq_disable();
	early_boot_irqs_disabled = true;

	/* The boot processor is online from here, so consoles may print. */
	boot_cpu_init();
	pr_notice("%s", tarel_banner);
	setup_arch(&command_line);
	cpumask_clear(mm_cpumask(&init_mm));

	setup_command_line(command_line);
	setup_nr_cpu_ids();
	setup_per_cpu_areas();
	softirq_early_init();
	smp_prepare_boot_cpu();
	boot_cpu_hotplug_init();

	build_all_zonelists(nullptr);
	page_alloc_init();

	pr_notice("Kernel command line: %s\n", boot_command_line);
	jump_label_init();
	/* Already run by setup_arch: does nothing here. */
	parse_early_param();
	after_dashes = parse_args("Booting kernel", static_command_line, __start___param,
				  __stop___param - __start___param, -1, -1, nullptr,
				  &unknown_bootoption);
	if (!IS_ERR_OR_NULL(after_dashes))
		parse_args("Setting init args", after_dashes, nullptr, 0, -1, -1, nullptr,
			   set_init_arg);

	setup_log_buf(0);
	vfs_caches_init_early();
	sort_main_extable();
	trap_init();

	mem_init();
	kmem_cache_init();
	ptlock_cache_init();
	vmalloc_init();
	ioremap_huge_init();
	init_espfix_bsp();
	pti_init();

	ftrace_init();
	early_trace_init();

	/* The boot task must not be scheduled away before the idle task is
	 * ready: preemption stays off until rest_init. */
	sched_init();
	preempt_disable();
	if (WARN(!irqs_disabled(), "Interrupts were enabled *very* early, fixing it\n"))
		local_irq_disable();

	radix_tree_init();
	housekeeping_init();
	workqueue_init_early();
	rcu_init();
	trace_init();

	if (initcall_debug)
		initcall_debug_enable();

	early_irq_init();
	init_IRQ();
	tick_init();
	init_timers();
	hrtimers_init();
	softirq_init();
	timekeeping_init();
	time_init();

	random_init(command_line);
	boot_init_stack_canary();

	perf_event_init();
	profile_init();
	call_function_init();
	WARN(!irqs_disabled(), "Interrupts were enabled early\n");
	early_boot_irqs_disabled = false;
	local_irq_enable();

	kmem_cache_init_late();

	/* Real consoles start here. */
	console_init();
	if (panic_later)
		panic("Too many boot %s vars at `%s'", panic_later, panic_param);

	if (initrd_start && !initrd_below_start_ok && (__pa(initrd_start) >> PAGE_SHIFT) < min_low_pfn) {
		pr_crit("initrd overwritten (0x%08lx < 0x%08lx) - disabling it.\n",
			__pa(initrd_start) >> PAGE_SHIFT, min_low_pfn);
		initrd_start = 0;
	}
	mem_encrypt_init();
	setup_per_cpu_pageset();
	numa_policy_init();
	acpi_early_init();
	if (late_time_init)
		late_time_init();
	sched_clock_init();
	calibrate_delay();
	pid_idr_init();
	anon_vma_init();
	if (efi_runtime_usable())
		efi_enter_virtual_mode();
	thread_stack_cache_init();
	cred_init();
	fork_init();
	proc_caches_init();
	uts_ns_init();
	buffer_init();
	key_init();
	security_init();
	vfs_caches_init();
	pagecache_init();
	signals_init();
	seq_file_init();
	proc_root_init();
	nsfs_init();
	cpuset_init();
	cgroup_init();
	taskstats_init_early();
	delayacct_init();

	check_bugs();

	acpi_subsystem_init();
	arch_post_acpi_subsys_init();
	sfi_init_late();

	if (efi_runtime_usable())
		efi_free_boot_services();

	rest_init();
}

/* The hot-plug state of a processor that is fully up. */
#define CPUHP_ONLINE_STATE 1

extern "C" struct task_struct *kthreadd_task;
struct task_struct *kthreadd_task;

/* Process 1 runs start-up to its end and then the first program; process
 * 2 creates every kernel thread; the boot task becomes the idle task. */
extern "C" __noreturn void __ref rest_init(void)
{
	struct task_struct *tsk;
	cpumask_t boot_cpu_only;
	int pid;

	rcu_scheduler_starting();
	/* First, so that it gets PID 1. */
	pid = kernel_thread(kernel_init, nullptr, CLONE_FS);
	/* Pinned to this processor until SMP bring-up widens its mask. */
	cpumask_clear(&boot_cpu_only);
	cpumask_set_cpu((unsigned int)smp_processor_id(), &boot_cpu_only);
	rcu_read_lock();
	tsk = find_task_by_pid_ns(pid, &init_pid_ns);
	set_cpus_allowed_ptr(tsk, &boot_cpu_only);
	rcu_read_unlock();

	numa_default_policy();
	pid = kernel_thread(kthreadd, nullptr, CLONE_FS | CLONE_FILES);
	rcu_read_lock();
	kthreadd_task = find_task_by_pid_ns(pid, &init_pid_ns);
	rcu_read_unlock();

	system_state = SYSTEM_SCHEDULING;
	complete(&kthreadd_done);

	/* Lets the two new threads run; preemption is on from here. */
	schedule_preempt_disabled();
	cpu_startup_entry(CPUHP_ONLINE_STATE);
}

/* Prints the message and executes the program with argv_init and
 * envp_init. */
extern "C" int run_init_process(const char *init_filename)
{
	argv_init[0] = init_filename;
	pr_info("Run %s as init process\n", init_filename);
	return tarel_execute_program(init_filename, argv_init, envp_init);
}

extern "C" int try_to_run_init_process(const char *init_filename)
{
	int ret = run_init_process(init_filename);

	if (ret && ret != -ENOENT)
		pr_err("Starting init: %s exists but couldn't execute it (error %d)\n", init_filename, ret);
	return ret;
}

static void __init do_basic_setup(void)
{
	cpuset_init_smp();
	shmem_init();
	driver_init();
	init_irq_proc();
	__usermodehelper_set_disable_depth(0 /* UMH_ENABLED */);
	do_initcalls();
}

/* The modules start-up wants even when nothing asked for them: the default
 * I/O scheduler's. */
extern "C" void __init load_default_modules(void)
{
	load_default_elevator_module();
}

#define O_RDWR 00000002
#define O_LARGEFILE 00100000

static noinline void __init kernel_init_freeable(void)
{
	wait_for_completion(&kthreadd_done);

	/* Every allocation flag is allowed from now on. */
	gfp_allowed_mask = __GFP_BITS_MASK;

	/* Temporary: allocating on every memory node (the task's node mask)
	 * and cad_pid, the task that gets ctrl-alt-del, come with processes. */

	smp_prepare_cpus(setup_max_cpus);

	workqueue_init();
	init_mm_internals();

	do_pre_smp_initcalls();
	lockup_detector_init();

	smp_init();
	sched_init_smp();

	page_alloc_init_late();
	page_ext_init();

	do_basic_setup();

	if (ksys_open("/dev/console", O_RDWR | O_LARGEFILE, 0) < 0)
		pr_err("Warning: unable to open an initial console.\n");
	(void)ksys_dup(0);
	(void)ksys_dup(0);

	if (!ramdisk_execute_command)
		ramdisk_execute_command = (char *)"/init";
	if (ksys_access(ramdisk_execute_command, 0) != 0) {
		ramdisk_execute_command = nullptr;
		prepare_namespace();
	}

	integrity_load_keys();
	load_default_modules();
}

#ifdef CONFIG_KTEST
/* The test image reports its verdict through QEMU's debug-exit port: 0 for
 * success, 1 for failure (QEMU exits with status 1 or 3). */
#define KTEST_EXIT_PORT 0xf4

static void ktest_finish(int failed)
{
	outb(failed ? 1 : 0, KTEST_EXIT_PORT);
	/* Without the device the boot goes on. */
}
#endif

extern "C" int __ref kernel_init(void *unused)
{
	int ret;

	kernel_init_freeable();
	async_synchronize_full();
	ftrace_free_init_mem();
	jump_label_invalidate_initmem();
	free_initmem();
	if (rodata_enabled) {
		rcu_barrier_sched();
		mark_rodata_ro();
	} else {
		pr_info("Kernel memory protection disabled.\n");
	}
	pti_finalize();
	system_state = SYSTEM_RUNNING;
	numa_default_policy();
	rcu_end_inkernel_boot();

#ifdef CONFIG_KTEST
	/* Temporary: the in-kernel suites run here until they can run as a
	 * program of their own; they need the start-up code and data, which
	 * free_initmem keeps for now. */
	ktest_finish(ktest_run_all());
#endif

	if (ramdisk_execute_command) {
		ret = run_init_process(ramdisk_execute_command);
		if (!ret)
			return 0;
		pr_err("Failed to execute %s (error %d)\n", ramdisk_execute_command, ret);
	}

	if (execute_command) {
		ret = run_init_process(execute_command);
		if (!ret)
			return 0;
		panic("Requested init %s failed (error %d).", execute_command, ret);
	}
	if (!try_to_run_init_process("/sbin/init") || !try_to_run_init_process("/etc/init") ||
	    !try_to_run_init_process("/bin/init") || !try_to_run_init_process("/bin/sh"))
		return 0;

	panic("No working init found.  Try passing init= option to kernel. "
	      "See Tarel Documentation/admin-guide/init.rst for guidance.");
}
