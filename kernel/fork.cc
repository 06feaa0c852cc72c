/* Task records and their kernel stacks: creation, references and release.
 *
 * Every task owns a 16 KiB stack in the virtually mapped kernel area.
 * Each processor caches two freed stacks, taken and given back only by
 * exchange on its own slots, so a creation that follows an exit reuses a
 * mapped stack.
 *
 * A task carries two counts: usage (the task structure) and
 * stack_refcount (its stack).  The last put of usage does not free
 * anything itself: the final release runs as an RCU callback, after a
 * grace period, so a task pointer read under RCU stays valid memory until
 * the reader leaves its section, and no release runs on the scheduler's
 * paths. */
#include <asm/stackprotector.h>
#include <tarel/cred.h>
#include <tarel/err.h>
#include <tarel/nsproxy.h>
#include <tarel/pid_namespace.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/user.h>
#include <tarel/security.h>
#include <tarel/user_namespace.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/cpuhotplug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/kthread.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/random.h>
#include <tarel/rculist.h>
#include <tarel/sched.h>
#include <tarel/sched/cputime.h>
#include <tarel/sched/mm.h>
#include <tarel/sched/task.h>
#include <tarel/slab.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>
#include <tarel/vmstat.h>

extern "C" {
int max_threads;
int nr_threads;
unsigned long total_forks;
}

static struct kmem_cache *task_struct_cachep;

extern "C" {
/* Caches of the records of a new task or process. */
struct kmem_cache *sighand_cachep;
struct kmem_cache *signal_cachep;
struct kmem_cache *mm_cachep;

DEFINE_RWLOCK(tasklist_lock);
}

/* Once per object, not per allocation: the cache is type-safe under RCU,
 * and a reader may take the lock of an object just freed and reused. */
static void sighand_ctor(void *data)
{
	struct sighand_struct *sighand = (struct sighand_struct *)data;

	spin_lock_init(&sighand->siglock);
	init_waitqueue_head(&sighand->signalfd_wqh);
}

/* A marker at the far end of a task's stack: an overflow that reaches it
 * is caught when the marker is found changed. */
extern "C" void set_task_stack_end_magic(struct task_struct *tsk)
{
	unsigned long *stackend = end_of_stack(tsk);

	*stackend = STACK_END_MAGIC;
}

/*
 * Kernel stacks.
 */

#define NR_CACHED_STACKS 2
static DEFINE_PER_CPU(struct vm_struct *, cached_stacks[NR_CACHED_STACKS]);

/* Takes a cached stack of this processor, or maps a new one, zeroed. */
static void *alloc_thread_stack_node(struct task_struct *tsk, int node)
{
	void *stack;
	int i;

	for (i = 0; i < NR_CACHED_STACKS; i++) {
		struct vm_struct *s;

		preempt_disable();
		s = __atomic_exchange_n(this_cpu_ptr(&cached_stacks[i]), nullptr, __ATOMIC_SEQ_CST);
		preempt_enable();
		if (!s)
			continue;
		memset(s->addr, 0, THREAD_SIZE);
		tsk->stack_vm_area = s;
		tsk->stack = s->addr;
		return s->addr;
	}

	stack = __vmalloc_node_range(THREAD_SIZE, THREAD_SIZE, VMALLOC_START, VMALLOC_END,
				     GFP_KERNEL | __GFP_ZERO, PAGE_KERNEL, 0, node,
				     __builtin_return_address(0));
	if (stack) {
		tsk->stack_vm_area = find_vm_area(stack);
		tsk->stack = stack;
	}
	return stack;
}

/* Gives the stack back to this processor's cache, or frees it. */
static void free_thread_stack(struct task_struct *tsk)
{
	struct vm_struct *vm = tsk->stack_vm_area;
	bool cached = false;
	int i;

	preempt_disable();
	for (i = 0; i < NR_CACHED_STACKS && !cached; i++) {
		struct vm_struct *expected = nullptr;

		cached = __atomic_compare_exchange_n(this_cpu_ptr(&cached_stacks[i]), &expected, vm,
						     false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
	}
	preempt_enable();
	if (!cached)
		vfree_atomic(tsk->stack);
	tsk->stack = nullptr;
	tsk->stack_vm_area = nullptr;
}

/* The hot-plug teardown of a processor's stack cache. */
extern "C" int free_vm_stack_cache(unsigned int cpu)
{
	struct vm_struct **cached_vm_stacks = per_cpu_ptr(cached_stacks, cpu);
	int i;

	for (i = 0; i < NR_CACHED_STACKS; i++) {
		struct vm_struct *vm_stack = cached_vm_stacks[i];

		if (!vm_stack)
			continue;
		vfree(vm_stack->addr);
		cached_vm_stacks[i] = nullptr;
	}
	return 0;
}

/* Adds (+1) or removes (-1) the task's stack from the statistics. */
extern "C" void account_kernel_stack(struct task_struct *tsk, int account)
{
	struct vm_struct *vm = tsk->stack_vm_area;
	unsigned int i;

	BUG_ON(vm->nr_pages != THREAD_SIZE / PAGE_SIZE);
	for (i = 0; i < vm->nr_pages; i++)
		mod_zone_page_state(page_zone(vm->pages[i]), NR_KERNEL_STACK_KB,
				    (long)(PAGE_SIZE / 1024) * account);
	/* Temporary: the memory-control-group charge comes with control
	 * groups. */
}

static void release_task_stack(struct task_struct *tsk)
{
	if (WARN_ON(tsk->state != TASK_DEAD))
		return; /* a running task's stack stays */
	account_kernel_stack(tsk, -1);
	free_thread_stack(tsk);
}

extern "C" void put_task_stack(struct task_struct *tsk)
{
	if (atomic_dec_and_test(&tsk->stack_refcount))
		release_task_stack(tsk);
}

/*
 * Task structures.
 */

extern "C" void arch_release_task_struct(struct task_struct *tsk)
{
}

/* Frees a task whose last reference is gone, or whose creation failed.
 * One still referenced is kept, with a warning: freeing it would leave
 * its holders with freed memory. */
extern "C" void free_task(struct task_struct *tsk)
{
	if (WARN_ON_ONCE(atomic_read(&tsk->stack_refcount) != 0))
		return;
	/* Temporary: the graph tracer's return stack and the seccomp filter
	 * are released here when those exist. */
	arch_release_task_struct(tsk);
	if (tsk->flags & PF_KTHREAD)
		free_kthread_struct(tsk);
	kmem_cache_free(task_struct_cachep, tsk);
}
EXPORT_SYMBOL(free_task);

static void put_signal_struct(struct signal_struct *sig);

/* The final release, a grace period after usage reached zero. */
extern "C" void __put_task_struct_cb(struct callback_head *rhp)
{
	struct task_struct *tsk = container_of(rhp, struct task_struct, put_rcu);

	WARN_ON(!tsk->exit_state);
	if (WARN_ON(atomic_read(&tsk->usage)) || WARN_ON(tsk == current))
		return; /* still in use: kept */
	put_task_stack(tsk);
	/* Temporary: control groups, NUMA state, delay accounting and the
	 * profiler's hand-off are released here when those exist. */
	security_task_free(tsk);
	exit_creds(tsk);
	put_signal_struct(tsk->signal);
	free_task(tsk);
}

extern "C" void __put_task_struct(struct task_struct *tsk)
{
	call_rcu(&tsk->put_rcu, __put_task_struct_cb);
}
EXPORT_SYMBOL(__put_task_struct);

/* Frees a task whose creation failed; it may already be visible to RCU
 * readers. */
static void __delayed_free_task(struct callback_head *rhp)
{
	struct task_struct *tsk = container_of(rhp, struct task_struct, rcu);

	free_task(tsk);
}

/* Copies the parent's task structure into a new one with a stack of its
 * own; usage 2 (the task's own reference and its reaper's). */
static struct task_struct *dup_task_struct(struct task_struct *orig, int node)
{
	struct vm_struct *stack_vm_area;
	struct task_struct *tsk;
	void *stack;
	int err;

	if (node == NUMA_NO_NODE)
		node = tsk_fork_get_node(orig);
	tsk = (struct task_struct *)kmem_cache_alloc_node(task_struct_cachep, GFP_KERNEL, node);
	if (!tsk)
		return nullptr;
	stack = alloc_thread_stack_node(tsk, node);
	if (!stack)
		goto free_tsk;
	stack_vm_area = tsk->stack_vm_area;

	err = arch_dup_task_struct(tsk, orig);
	tsk->stack = stack;
	tsk->stack_vm_area = stack_vm_area;
	atomic_set(&tsk->stack_refcount, 1);
	if (err)
		goto free_stack;

	clear_tsk_thread_flag(tsk, TIF_USER_RETURN_NOTIFY);
	clear_tsk_need_resched(tsk);
	set_task_stack_end_magic(tsk);
	tsk->stack_canary = stack_canary_value(get_random_long());
	if (orig->cpus_ptr == &orig->cpus_mask)
		tsk->cpus_ptr = &tsk->cpus_mask;

	atomic_set(&tsk->usage, 2);
	tsk->btrace_seq = 0;
	tsk->wake_q.next = nullptr;
	tsk->wake_q_sleeper.next = nullptr;
	account_kernel_stack(tsk, 1);
	return tsk;

free_stack:
	free_thread_stack(tsk);
free_tsk:
	kmem_cache_free(task_struct_cachep, tsk);
	return nullptr;
}

/*
 * Thread groups and handler tables.
 */

extern "C" void __cleanup_sighand(struct sighand_struct *sighand)
{
	/* The cache is type-safe under RCU: the object may go at once. */
	if (atomic_dec_and_test(&sighand->count))
		kmem_cache_free(sighand_cachep, sighand);
}

/* A copy of the caller's handler table. */
static int copy_sighand(unsigned long clone_flags, struct task_struct *tsk)
{
	struct sighand_struct *sig;

	if (clone_flags & CLONE_SIGHAND) {
		atomic_inc(&current->sighand->count);
		return 0;
	}
	sig = (struct sighand_struct *)kmem_cache_alloc(sighand_cachep, GFP_KERNEL);
	tsk->sighand = sig;
	if (!sig)
		return -ENOMEM;
	atomic_set(&sig->count, 1);
	spin_lock(&current->sighand->siglock);
	memcpy(sig->action, current->sighand->action, sizeof(sig->action));
	spin_unlock(&current->sighand->siglock);
	return 0;
}

static void free_signal_struct(struct signal_struct *sig)
{
	kmem_cache_free(signal_cachep, sig);
}

static void put_signal_struct(struct signal_struct *sig)
{
	if (atomic_dec_and_test(&sig->sigcnt))
		free_signal_struct(sig);
}

/* A new thread group's state: one thread, the caller's limits. */
static int copy_signal(unsigned long clone_flags, struct task_struct *tsk)
{
	struct signal_struct *sig;

	if (clone_flags & CLONE_THREAD)
		return 0;
	sig = (struct signal_struct *)kmem_cache_zalloc(signal_cachep, GFP_KERNEL);
	tsk->signal = sig;
	if (!sig)
		return -ENOMEM;
	sig->nr_threads = 1;
	atomic_set(&sig->live, 1);
	atomic_set(&sig->sigcnt, 1);
	/* The list holds only the new thread. */
	sig->thread_head = (struct list_head)LIST_HEAD_INIT(tsk->thread_node);
	tsk->thread_node = (struct list_head)LIST_HEAD_INIT(sig->thread_head);
	init_waitqueue_head(&sig->wait_chldexit);
	sig->curr_target = tsk;
	INIT_LIST_HEAD(&sig->shared_pending.list);
	INIT_HLIST_HEAD(&sig->multiprocess);
	seqlock_init(&sig->stats_lock);
	INIT_LIST_HEAD(&sig->posix_timers);
	prev_cputime_init(&sig->prev_cputime);
	INIT_LIST_HEAD(&sig->cpu_timers[0]);
	INIT_LIST_HEAD(&sig->cpu_timers[1]);
	INIT_LIST_HEAD(&sig->cpu_timers[2]);

	task_lock(current->group_leader);
	memcpy(sig->rlim, current->signal->rlim, sizeof(sig->rlim));
	task_unlock(current->group_leader);

	sig->oom_score_adj = current->signal->oom_score_adj;
	sig->oom_score_adj_min = current->signal->oom_score_adj_min;
	mutex_init(&sig->cred_guard_mutex);
	return 0;
}

/*
 * Kernel-thread creation.
 *
 * Temporary: until process creation lands (copy_process with its undo
 * chain, address spaces, files, signals and tracing), kernel threads are
 * made here: dup_task_struct, the kernel-thread flag, credentials, a
 * handler table and thread-group state of their own, the creator's
 * namespaces, sched_fork, copy_thread_tls, an identifier from the
 * namespace the creator gives its children, and the links of a new
 * thread group (the creator's child, its process group and session) under
 * tasklist_lock.  Idle tasks take the same path with the initial
 * identifier and no links.
 */

/* The reset of a copied task into a new kernel thread. */
static void init_kernel_thread(struct task_struct *p, unsigned long clone_flags)
{
	p->flags &= ~(PF_SUPERPRIV | PF_WQ_WORKER | PF_IDLE | PF_NO_SETAFFINITY | PF_EXITING);
	p->flags |= PF_FORKNOEXEC | PF_KTHREAD;
	raw_spin_lock_init(&p->pi_lock);
	spin_lock_init(&p->alloc_lock);
	p->pi_waiters = RB_ROOT_CACHED;
	p->pi_top_task = nullptr;
	p->pi_blocked_on = nullptr;
	INIT_LIST_HEAD(&p->children);
	INIT_LIST_HEAD(&p->sibling);
	INIT_LIST_HEAD(&p->tasks);
	INIT_LIST_HEAD(&p->thread_group);
	INIT_LIST_HEAD(&p->thread_node);
	INIT_LIST_HEAD(&p->ptraced);
	INIT_LIST_HEAD(&p->ptrace_entry);
	p->migrate_disable = 0;
	p->migrate_disable_scheduled = false;
	p->pinned_on_cpu = -1;
	p->sleeping_lock = 0;
	p->rcu_read_lock_nesting = 0;
	p->rcu_read_unlock_special.s = 0;
	INIT_LIST_HEAD(&p->rcu_node_entry);
	p->rcu_blocked_node = nullptr;
	p->rcu_tasks_holdout = false;
	INIT_LIST_HEAD(&p->rcu_tasks_holdout_list);
	p->rcu_tasks_idle_cpu = -1;
	p->vfork_done = nullptr;
	p->set_child_tid = nullptr;
	p->clear_child_tid = nullptr;
	p->exit_state = 0;
	p->exit_code = 0;
	p->exit_signal = (int)(clone_flags & CSIGNAL);
	p->pdeath_signal = 0;
	p->jobctl = 0;
	p->ptrace = 0;
	p->ptracer_cred = nullptr;
	p->mm = nullptr;
	p->active_mm = nullptr;
	p->utime = p->stime = p->gtime = 0;
	prev_cputime_init(&p->prev_cputime);
	p->nvcsw = p->nivcsw = 0;
	p->pagefault_disabled = 0;
	p->preempt_disable_ip = 0;
	INIT_LIST_HEAD(&p->pending.list);
	sigemptyset(&p->pending.signal);
	p->sigqueue_cache = nullptr;
	p->default_timer_slack_ns = current->timer_slack_ns;
	p->real_parent = p->parent = current;
	p->group_leader = p;
	for (int type = 0; type < PIDTYPE_MAX; type++)
		INIT_HLIST_NODE(&p->pid_links[type]);
}

DEFINE_PER_CPU(unsigned long, process_counts);

/* Links a new thread group leader in: the caller's child, in the
 * caller's process group and session, on the task list. */
static void link_kernel_thread(struct task_struct *p, struct pid *pid)
{
	struct task_struct *parent = current;

	p->pid = pid_nr(pid);
	p->tgid = p->pid;
	p->thread_pid = pid;
	p->signal->pids[PIDTYPE_TGID] = pid;
	p->signal->pids[PIDTYPE_PGID] = task_pgrp(parent);
	p->signal->pids[PIDTYPE_SID] = task_session(parent);
	if (is_child_reaper(pid)) {
		ns_of_pid(pid)->child_reaper = p;
		p->signal->flags |= SIGNAL_UNKILLABLE;
	}
	p->signal->has_child_subreaper =
		parent->signal->has_child_subreaper || parent->signal->is_child_subreaper;
	list_add_tail(&p->sibling, &parent->children);
	list_add_tail_rcu(&p->tasks, &init_task.tasks);
	attach_pid(p, PIDTYPE_TGID);
	attach_pid(p, PIDTYPE_PGID);
	attach_pid(p, PIDTYPE_SID);
	__this_cpu_inc(process_counts);
	attach_pid(p, PIDTYPE_PID);
	nr_threads++;
}

static void free_unstarted_task(struct task_struct *p)
{
	p->state = TASK_DEAD;
	put_task_stack(p);
	call_rcu(&p->rcu, __delayed_free_task);
}

/* A new kernel thread that will run fn(arg), not yet woken; an idle task
 * (idle) gets the initial identifier and is linked nowhere. */
static struct task_struct *create_kernel_thread(int (*fn)(void *), void *arg,
						unsigned long flags, bool idle)
{
	struct task_struct *p;
	struct pid *pid = &init_struct_pid;
	int err;

	p = dup_task_struct(current, NUMA_NO_NODE);
	if (!p)
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	init_kernel_thread(p, flags);
	err = copy_creds(p, flags);
	if (err)
		goto bad_free;
	err = -EAGAIN;
	if (nr_threads >= max_threads)
		goto bad_cleanup_count;
	err = sched_fork(flags, p);
	if (err)
		goto bad_cleanup_count;
	err = copy_sighand(flags, p);
	if (err)
		goto bad_cleanup_count;
	err = copy_signal(flags, p);
	if (err)
		goto bad_cleanup_sighand;
	err = copy_namespaces(flags, p);
	if (err)
		goto bad_cleanup_signal;
	err = copy_thread_tls(flags, (unsigned long)fn, (unsigned long)arg, p, 0);
	if (err)
		goto bad_cleanup_namespaces;
	if (!idle) {
		pid = alloc_pid(p->nsproxy->pid_ns_for_children);
		if (IS_ERR(pid)) {
			err = (int)PTR_ERR(pid);
			goto bad_cleanup_namespaces;
		}
	}

	write_lock_irq(&tasklist_lock);
	if (!idle) {
		if (!(p->nsproxy->pid_ns_for_children->pid_allocated & PIDNS_ADDING)) {
			write_unlock_irq(&tasklist_lock);
			err = -ENOMEM;
			goto bad_free_pid;
		}
		link_kernel_thread(p, pid);
	} else {
		p->pid = p->tgid = 0;
		p->thread_pid = &init_struct_pid;
		for (int type = PIDTYPE_TGID; type < PIDTYPE_MAX; type++)
			p->signal->pids[type] = &init_struct_pid;
	}
	total_forks++;
	write_unlock_irq(&tasklist_lock);
	return p;

bad_free_pid:
	free_pid(pid);
bad_cleanup_namespaces:
	exit_task_namespaces(p);
bad_cleanup_signal:
	free_signal_struct(p->signal);
bad_cleanup_sighand:
	__cleanup_sighand(p->sighand);
bad_cleanup_count:
	atomic_dec(&p->cred->user->processes);
	exit_creds(p);
bad_free:
	free_unstarted_task(p);
	return (struct task_struct *)ERR_PTR(err);
}

extern "C" pid_t kernel_thread(int (*fn)(void *), void *arg, unsigned long flags)
{
	struct task_struct *p = create_kernel_thread(fn, arg, flags, false);
	pid_t nr;

	if (IS_ERR(p))
		return (pid_t)PTR_ERR(p);
	nr = pid_vnr(task_pid(p));
	wake_up_new_task(p);
	return nr;
}

extern "C" int nr_processes(void)
{
	long total = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		total += (long)per_cpu(process_counts, cpu);
	return (int)total;
}

extern "C" void walk_process_tree(struct task_struct *top,
				  int (*visitor)(struct task_struct *child, void *data), void *data)
{
	struct task_struct *leader, *parent, *child;
	int res;

	read_lock(&tasklist_lock);
	leader = top = top->group_leader;
down:
	for_each_thread(leader, parent) {
		list_for_each_entry(child, &parent->children, sibling) {
			res = visitor(child, data);
			if (res) {
				if (res < 0)
					goto out;
				leader = child;
				goto down;
			}
up:;
		}
	}

	if (leader != top) {
		/* Resume the walk after leader among its parent's children,
		 * in that parent's place in its group's threads. */
		child = leader;
		parent = child->real_parent;
		leader = parent->group_leader;
		goto up;
	}
out:
	read_unlock(&tasklist_lock);
}

static int idle_dummy(void *unused)
{
	return 0;
}

/* The idle task of another processor, made from the boot task. */
extern "C" struct task_struct *fork_idle(int cpu)
{
	struct task_struct *task = create_kernel_thread(idle_dummy, nullptr, CLONE_VM, true);

	if (!IS_ERR(task))
		init_idle(task, cpu);
	return task;
}

/* Temporary: address spaces other than the kernel's own come with the
 * address-space code; the kernel's is never released. */
extern "C" void __mmdrop(struct mm_struct *mm)
{
	WARN_ONCE(1, "last reference of an address space dropped\n");
}

extern "C" void __weak arch_task_cache_init(void)
{
}

/* Boot-time set-up of the task cache and the thread limit. */
extern "C" void __init fork_init(void)
{
	/* The register image at the end is cut to this machine's size. */
	task_struct_cachep = kmem_cache_create("task_struct", arch_task_struct_size, 64,
					       SLAB_PANIC | SLAB_ACCOUNT, nullptr);
	arch_task_cache_init();
	max_threads = fork_max_threads(totalram_pages);
	/* A dead processor's cached stacks are freed. */
	(void)cpuhp_setup_state(CPUHP_BP_PREPARE_DYN, "fork:vm_stack_cache", nullptr,
				free_vm_stack_cache);

	/* Half the thread limit for the processes of one user and for its
	 * queued signals, and for each per-namespace count. */
	init_task.signal->rlim[RLIMIT_NPROC].rlim_cur = (unsigned long)(max_threads / 2);
	init_task.signal->rlim[RLIMIT_NPROC].rlim_max = (unsigned long)(max_threads / 2);
	init_task.signal->rlim[RLIMIT_SIGPENDING] = init_task.signal->rlim[RLIMIT_NPROC];
	for (int i = 0; i < UCOUNT_COUNTS; i++)
		init_user_ns.ucount_max[i] = max_threads / 2;
}

extern "C" int sysctl_max_threads(struct ctl_table *table, int write, void __user *buffer,
				  size_t *lenp, loff_t *ppos)
{
	int threads = max_threads;
	int min = 1;
	int max = 0x3FFFFFFF;
	struct ctl_table t = *table;
	int ret;

	t.data = &threads;
	t.extra1 = &min;
	t.extra2 = &max;
	ret = proc_dointvec_minmax(&t, write, buffer, lenp, ppos);
	if (ret || !write)
		return ret;
	max_threads = threads;
	return 0;
}

/* The caches of the records a new task or process may get.  Temporary:
 * the descriptor tables, file-system contexts and memory areas get their
 * caches here with their records. */
extern "C" void __init proc_caches_init(void)
{
	sighand_cachep = kmem_cache_create("sighand_cache", sizeof(struct sighand_struct), 0,
					   SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_TYPESAFE_BY_RCU |
						   SLAB_ACCOUNT,
					   sighand_ctor);
	signal_cachep = kmem_cache_create("signal_cache", sizeof(struct signal_struct), 0,
					  SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, nullptr);
	/* The mask of processors that used the space is as wide as the
	 * configured maximum. */
	mm_cachep = kmem_cache_create("mm_struct", sizeof(struct mm_struct), 0,
				      SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, nullptr);
	nsproxy_cache_init();
}

/* Task stacks are mapped areas with a per-processor cache of freed ones
 * (above): there is no slab cache of stacks to set up. */
extern "C" void __init thread_stack_cache_init(void)
{
}
