/* Services the start-up sequence calls that belong to no other header yet. */
#ifndef _TAREL_START_KERNEL_H
#define _TAREL_START_KERNEL_H

#include <tarel/compiler.h>

enum system_states {
	SYSTEM_BOOTING,
	SYSTEM_SCHEDULING,
	SYSTEM_RUNNING,
	SYSTEM_HALT,
	SYSTEM_POWER_OFF,
	SYSTEM_RESTART,
	SYSTEM_SUSPEND,
};

extern "C" {
extern enum system_states system_state;
extern bool early_boot_irqs_disabled;
extern const char tarel_banner[];

__noreturn void start_kernel(void);
void smp_setup_processor_id(void);
void mem_encrypt_init(void);
void thread_stack_cache_init(void);
void load_default_modules(void);
int cgroup_init_early(void);
void boot_cpu_init(void);
void parse_early_param(void);
void trap_init(void);
void sort_main_extable(void);
void native_smp_prepare_boot_cpu(void);

/* Services of other subsystems that the start-up sequence calls, each
 * defined in its subsystem's own file (most of them still empty there). */
void softirq_early_init(void);
void softirq_init(void);
void boot_cpu_hotplug_init(void);
struct pglist_data;
void build_all_zonelists(struct pglist_data *pgdat);
void page_alloc_init(void);
void setup_per_cpu_pageset(void);
void page_alloc_init_late(void);
void vfs_caches_init_early(void);
void vfs_caches_init(void);
void kmem_cache_init(void);
void kmem_cache_init_late(void);
void ptlock_cache_init(void);
void vmalloc_init(void);
void ioremap_huge_init(void);
void init_espfix_bsp(void);
void pti_init(void);
void pti_finalize(void);
void ftrace_init(void);
void ftrace_free_init_mem(void);
void early_trace_init(void);
void trace_init(void);
void sched_init(void);
void sched_init_smp(void);
void housekeeping_init(void);
void rcu_init(void);
void rcu_early_boot_tests(void);
void rcu_scheduler_starting(void);
void rcu_end_inkernel_boot(void);
void rcu_barrier_sched(void);
int early_irq_init(void);
void init_irq_proc(void);
void init_IRQ(void);
void tick_init(void);
void init_timers(void);
void hrtimers_init(void);
void timekeeping_init(void);
void time_init(void);
/* Set by time_init: the part of the timer set-up that needs interrupts
 * and allocation, run once both work. */
extern void (*late_time_init)(void);
void perf_event_init(void);
int profile_init(void);
void numa_policy_init(void);
void numa_default_policy(void);
void acpi_early_init(void);
void acpi_subsystem_init(void);
void pid_idr_init(void);
void anon_vma_init(void);
void efi_enter_virtual_mode(void);
void efi_free_boot_services(void);
bool efi_runtime_usable(void);
void cred_init(void);
void fork_init(void);
void proc_caches_init(void);
void uts_ns_init(void);
void buffer_init(void);
void key_init(void);
int security_init(void);
void integrity_load_keys(void);
void pagecache_init(void);
void signals_init(void);
void seq_file_init(void);
void proc_root_init(void);
void nsfs_init(void);
int cpuset_init(void);
void cpuset_init_smp(void);
int cgroup_init(void);
void taskstats_init_early(void);
void delayacct_init(void);
void arch_post_acpi_subsys_init(void);
int sfi_init_late(void);
void init_mm_internals(void);
void lockup_detector_init(void);
void page_ext_init(void);
int shmem_init(void);
void driver_init(void);
int __usermodehelper_set_disable_depth(int depth);
void async_synchronize_full(void);
void free_initmem(void);
void load_default_elevator_module(void);
void prepare_namespace(void);
int init_rootfs(void);
long ksys_open(const char *filename, int flags, unsigned short mode);
long ksys_access(const char *filename, int mode);
long ksys_dup(unsigned int fildes);
int tarel_execute_program(const char *filename, const char *const *argv, const char *const *envp);
void jump_label_init(void);
void jump_label_invalidate_initmem(void);
void setup_nr_cpu_ids(void);
void call_function_init(void);
void smp_init(void);
void setup_per_cpu_areas(void);
void native_smp_prepare_cpus(unsigned int max_cpus);
void sched_clock_init(void);
void setup_arch(char **cmdline_p);
void early_cpu_init(void);
int workqueue_init_early(void);
int workqueue_init(void);
void mem_init(void);
void mark_rodata_ro(void);
void calibrate_delay(void);
void radix_tree_init(void);
void setup_log_buf(int early);
void check_bugs(void);
__noreturn void rest_init(void);
int run_init_process(const char *init_filename);
int try_to_run_init_process(const char *init_filename);
int random_init(const char *command_line);
void boot_init_stack_canary(void);
}

#endif
