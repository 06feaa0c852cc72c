/* The boot task: process 0 of the boot processor, which runs start-up and
 * then becomes its idle task.  Every other task is copied from it or from
 * one of its descendants. */
#include <tarel/cred.h>
#include <tarel/mm_types.h>
#include <tarel/fs_struct.h>
#include <tarel/nsproxy.h>
#include <tarel/pid.h>
#include <tarel/resource.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>

extern "C" {
/* The boot task's thread group.  Its limits are those every process
 * inherits unless changed: no limit but a stack of 8 MiB (soft), no core
 * files (soft), 1024 open files (soft; 4096 hard), 64 KiB of locked
 * memory, 819200 bytes of message queues, no nice or real-time priority
 * ceiling to raise past; the process and pending-signal limits are set
 * from the thread limit at boot (fork_init). */
struct signal_struct init_signals = {
	.sigcnt = ATOMIC_INIT(1),
	.live = ATOMIC_INIT(1),
	.nr_threads = 1,
	.thread_head = LIST_HEAD_INIT(init_task.thread_node),
	.wait_chldexit = __WAIT_QUEUE_HEAD_INITIALIZER(init_signals.wait_chldexit),
	.curr_target = &init_task,
	.shared_pending = { .list = LIST_HEAD_INIT(init_signals.shared_pending.list), .signal = {} },
	.multiprocess = HLIST_HEAD_INIT,
	.posix_timers = LIST_HEAD_INIT(init_signals.posix_timers),
	.cpu_timers = { LIST_HEAD_INIT(init_signals.cpu_timers[0]),
			LIST_HEAD_INIT(init_signals.cpu_timers[1]),
			LIST_HEAD_INIT(init_signals.cpu_timers[2]) },
	.pids = { &init_struct_pid, &init_struct_pid, &init_struct_pid, &init_struct_pid },
	.stats_lock = { .seqcount = SEQCNT_ZERO(init_signals.stats_lock.seqcount),
			.lock = __SPIN_LOCK_INITIALIZER(init_signals.stats_lock.lock) },
	.prev_cputime = { .lock = __RAW_SPIN_LOCK_INITIALIZER(init_signals.prev_cputime.lock) },
	.rlim = {
		[RLIMIT_CPU] = { RLIM_INFINITY, RLIM_INFINITY },
		[RLIMIT_FSIZE] = { RLIM_INFINITY, RLIM_INFINITY },
		[RLIMIT_DATA] = { RLIM_INFINITY, RLIM_INFINITY },
		[RLIMIT_STACK] = { _STK_LIM, RLIM_INFINITY },
		[RLIMIT_CORE] = { 0, RLIM_INFINITY },
		[RLIMIT_RSS] = { RLIM_INFINITY, RLIM_INFINITY },
		[RLIMIT_NPROC] = { 0, 0 },
		[RLIMIT_NOFILE] = { INR_OPEN_CUR, INR_OPEN_MAX },
		[RLIMIT_MEMLOCK] = { MLOCK_LIMIT, MLOCK_LIMIT },
		[RLIMIT_AS] = { RLIM_INFINITY, RLIM_INFINITY },
		[RLIMIT_LOCKS] = { RLIM_INFINITY, RLIM_INFINITY },
		[RLIMIT_SIGPENDING] = { 0, 0 },
		[RLIMIT_MSGQUEUE] = { MQ_BYTES_MAX, MQ_BYTES_MAX },
		[RLIMIT_NICE] = { 0, 0 },
		[RLIMIT_RTPRIO] = { 0, 0 },
		[RLIMIT_RTTIME] = { RLIM_INFINITY, RLIM_INFINITY },
	},
	.cred_guard_mutex = __MUTEX_INITIALIZER(init_signals.cred_guard_mutex),
};

/* Every handler the default. */
struct sighand_struct init_sighand = {
	.count = ATOMIC_INIT(1),
	.action = {},
	.siglock = __SPIN_LOCK_INITIALIZER(init_sighand.siglock),
	.signalfd_wqh = __WAIT_QUEUE_HEAD_INITIALIZER(init_sighand.signalfd_wqh),
};

/* The boot stack: startup_64 runs on its top from the first instruction. */
union thread_union init_thread_union __section(".data..init_task") __aligned(THREAD_SIZE);

struct task_struct init_task = {
	.thread_info = { .flags = 0, .status = 0, .preempt_lazy_count = 0 },
	.state = TASK_RUNNING,
	.saved_state = TASK_RUNNING,
	.stack = &init_thread_union,
	.usage = ATOMIC_INIT(2),
	.flags = PF_KTHREAD,
	.on_cpu = 1,
	.prio = MAX_PRIO - 20,
	.static_prio = MAX_PRIO - 20,
	.normal_prio = MAX_PRIO - 20,
	.se = { .group_node = LIST_HEAD_INIT(init_task.se.group_node) },
	.rt = { .run_list = LIST_HEAD_INIT(init_task.rt.run_list), .time_slice = 25 },
	.sched_task_group = &root_task_group,
	.policy = SCHED_NORMAL,
	.nr_cpus_allowed = 1,
	.cpus_ptr = &init_task.cpus_mask,
	.cpus_mask = { { 1UL } },
	.migrate_disable = 0,
	.pinned_on_cpu = -1,
	.numa_preferred_nid = -1,
	.rcu_node_entry = LIST_HEAD_INIT(init_task.rcu_node_entry),
	.rcu_tasks_idle_cpu = -1,
	.rcu_tasks_holdout_list = LIST_HEAD_INIT(init_task.rcu_tasks_holdout_list),
	.tasks = LIST_HEAD_INIT(init_task.tasks),
	.pushable_tasks = PLIST_NODE_INIT(init_task.pushable_tasks, MAX_PRIO),
	.mm = nullptr,
	.active_mm = &init_mm,
	.pid = 0,
	.real_parent = &init_task,
	.parent = &init_task,
	.children = LIST_HEAD_INIT(init_task.children),
	.sibling = LIST_HEAD_INIT(init_task.sibling),
	.group_leader = &init_task,
	.ptraced = LIST_HEAD_INIT(init_task.ptraced),
	.ptrace_entry = LIST_HEAD_INIT(init_task.ptrace_entry),
	.thread_pid = &init_struct_pid,
	.thread_group = LIST_HEAD_INIT(init_task.thread_group),
	.thread_node = LIST_HEAD_INIT(init_signals.thread_head),
	.real_cred = &init_cred,
	.cred = &init_cred,
	.comm = "swapper/0",
	.nsproxy = &init_nsproxy,
	.signal = &init_signals,
	.sighand = &init_sighand,
	.pending = { .list = { &init_task.pending.list, &init_task.pending.list } },
	.fs = &init_fs,
	.alloc_lock = __SPIN_LOCK_INITIALIZER(init_task.alloc_lock),
	.pi_lock = __RAW_SPIN_LOCK_INITIALIZER(init_task.pi_lock),
	.pi_waiters = RB_ROOT_CACHED,
	/* 50 us. */
	.timer_slack_ns = 50000,
	.default_timer_slack_ns = 50000,
	.stack_refcount = ATOMIC_INIT(1),
	.thread = INIT_THREAD,
};
}
