/* The boot task: process 0 of the boot processor, which runs start-up and
 * then becomes its idle task.  Every other task is copied from it or from
 * one of its descendants. */
#include <tarel/mm_types.h>
#include <tarel/fs_struct.h>
#include <tarel/nsproxy.h>
#include <tarel/sched.h>

extern "C" {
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
	.thread_group = LIST_HEAD_INIT(init_task.thread_group),
	.thread_node = LIST_HEAD_INIT(init_task.thread_node),
	.comm = "swapper/0",
	.pending = { .list = { &init_task.pending.list, &init_task.pending.list } },
	.fs = &init_fs,
	.nsproxy = &init_nsproxy,
	.alloc_lock = __SPIN_LOCK_INITIALIZER(init_task.alloc_lock),
	.pi_lock = __RAW_SPIN_LOCK_INITIALIZER(init_task.pi_lock),
	.pi_waiters = RB_ROOT_CACHED,
	.stack_refcount = ATOMIC_INIT(1),
	.thread = INIT_THREAD,
};
}
