/* Kernel threads.
 *
 * A creator queues a request on kthread_create_list and wakes kthreadd
 * (process 2), which makes the thread; the thread reports back and sleeps
 * until its creator wakes it.  So every kernel thread starts from
 * kthreadd's clean context, whoever asked for it.
 *
 * The done pointer of a request is handed over exactly once, by an atomic
 * exchange with NULL: whoever finds NULL knows the other side owns the
 * request.  Stop and park requests are bits in the thread's kthread
 * record, which the thread reads at points of its own choosing. */
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kthread.h>
#include <tarel/module.h>
#include <tarel/nodemask.h>
#include <tarel/printk.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

enum KTHREAD_BITS {
	KTHREAD_IS_PER_CPU = 0,
	KTHREAD_SHOULD_STOP,
	KTHREAD_SHOULD_PARK,
};

/* A kernel thread's own record, reached through set_child_tid. */
struct kthread {
	unsigned long flags;
	unsigned int cpu;
	void *data;
	struct completion parked;
	struct completion exited;
	struct cgroup_subsys_state *blkcg_css;
};

struct kthread_create_info {
	int (*threadfn)(void *data);
	void *data;
	int node;
	struct task_struct *result;
	struct completion *done;
	struct list_head list;
};

static DEFINE_SPINLOCK(kthread_create_lock);
static LIST_HEAD(kthread_create_list);
extern "C" struct task_struct *kthreadd_task;

static inline struct kthread *to_kthread(struct task_struct *k)
{
	WARN_ON(!(k->flags & PF_KTHREAD));
	return (struct kthread *)k->set_child_tid;
}

/* The record, or NULL for a task that is not a kernel thread (after the
 * warning of to_kthread). */
static inline struct kthread *kthread_of(struct task_struct *k)
{
	if (WARN_ON(!(k->flags & PF_KTHREAD)))
		return nullptr;
	return (struct kthread *)k->set_child_tid;
}

static inline bool kthread_test_bit(struct kthread *kthread, int bit)
{
	return kthread && ((__atomic_load_n(&kthread->flags, __ATOMIC_SEQ_CST) >> bit) & 1);
}

static inline void kthread_set_bit(struct kthread *kthread, int bit)
{
	__atomic_fetch_or(&kthread->flags, 1UL << bit, __ATOMIC_SEQ_CST);
}

static inline void kthread_clear_bit(struct kthread *kthread, int bit)
{
	__atomic_fetch_and(&kthread->flags, ~(1UL << bit), __ATOMIC_SEQ_CST);
}

extern "C" void free_kthread_struct(struct task_struct *k)
{
	struct kthread *kthread = (struct kthread *)k->set_child_tid;

	if (!kthread)
		return;
	WARN_ON_ONCE(kthread->blkcg_css);
	kfree(kthread);
}

extern "C" bool kthread_should_stop(void)
{
	return kthread_test_bit(to_kthread(current), KTHREAD_SHOULD_STOP);
}
EXPORT_SYMBOL(kthread_should_stop);

extern "C" bool kthread_should_park(void)
{
	return kthread_test_bit(to_kthread(current), KTHREAD_SHOULD_PARK);
}
EXPORT_SYMBOL_GPL(kthread_should_park);

/* Temporary: the freezer comes with power management; no thread is ever
 * asked to freeze yet. */
extern "C" bool kthread_freezable_should_stop(bool *was_frozen)
{
	if (was_frozen)
		*was_frozen = false;
	return kthread_should_stop();
}

extern "C" void *kthread_data(struct task_struct *k)
{
	return to_kthread(k)->data;
}

extern "C" void *kthread_probe_data(struct task_struct *k)
{
	struct kthread *kthread;
	void *data = nullptr;

	if (!(READ_ONCE(k->flags) & PF_KTHREAD))
		return nullptr;
	kthread = (struct kthread *)READ_ONCE(k->set_child_tid);
	if (kthread)
		data = READ_ONCE(kthread->data);
	return data;
}

/* Parks the current thread until its park bit is cleared. */
static void __kthread_parkme(struct kthread *self)
{
	for (;;) {
		/* Stored under pi_lock: no concurrent wake-up overwrites it. */
		set_special_state(TASK_PARKED);
		if (!kthread_test_bit(self, KTHREAD_SHOULD_PARK))
			break;
		preempt_disable();
		complete(&self->parked);
		schedule_preempt_disabled();
		preempt_enable();
	}
	__set_current_state(TASK_RUNNING);
}

extern "C" void kthread_parkme(void)
{
	__kthread_parkme(to_kthread(current));
}
EXPORT_SYMBOL_GPL(kthread_parkme);

/* The first function of every new kernel thread. */
static int kthread(void *_create)
{
	struct kthread_create_info *create = (struct kthread_create_info *)_create;
	int (*threadfn)(void *data) = create->threadfn;
	void *data = create->data;
	struct completion *done;
	struct kthread *self;
	int ret;

	self = (struct kthread *)kzalloc(sizeof(*self), GFP_KERNEL);
	current->set_child_tid = (int __user *)self;

	done = __atomic_exchange_n(&create->done, nullptr, __ATOMIC_SEQ_CST);
	if (!done) {
		/* The creator gave up. */
		kfree(create);
		do_exit(-EINTR);
	}
	if (!self) {
		create->result = (struct task_struct *)ERR_PTR(-ENOMEM);
		complete(done);
		do_exit(-ENOMEM);
	}

	self->data = data;
	init_completion(&self->exited);
	init_completion(&self->parked);
	current->vfork_done = &self->exited;

	/* Report back and sleep until the creator wakes this thread.
	 * Preemption stays off from the completion to the switch, so a
	 * binder waiting for the thread to be off its processor does not
	 * spin on a preempted thread. */
	__set_current_state(TASK_UNINTERRUPTIBLE);
	create->result = current;
	preempt_disable();
	complete(done);
	schedule_preempt_disabled();
	preempt_enable();

	ret = -EINTR;
	if (!kthread_test_bit(self, KTHREAD_SHOULD_STOP)) {
		/* Temporary: the control-group move permission comes with
		 * control groups. */
		__kthread_parkme(self);
		ret = threadfn(data);
	}
	do_exit(ret);
}

extern "C" int tsk_fork_get_node(struct task_struct *tsk)
{
	/* Temporary: kthreadd's preferred node (pref_node_fork) comes with
	 * memory policies; any node will do. */
	return NUMA_NO_NODE;
}

static void create_kthread(struct kthread_create_info *create)
{
	int pid;

	pid = kernel_thread(kthread, create, CLONE_FS | CLONE_FILES | SIGCHLD);
	if (pid < 0) {
		struct completion *done = __atomic_exchange_n(&create->done, nullptr,
							      __ATOMIC_SEQ_CST);

		if (!done) {
			kfree(create);
			return;
		}
		create->result = (struct task_struct *)ERR_PTR(pid);
		complete(done);
	}
}

extern "C" struct task_struct *__kthread_create_on_node(int (*threadfn)(void *data), void *data,
							 int node, const char *namefmt,
							 va_list args)
{
	DECLARE_COMPLETION_ONSTACK(done);
	struct task_struct *task;
	struct kthread_create_info *create;

	create = (struct kthread_create_info *)kmalloc(sizeof(*create), GFP_KERNEL);
	if (!create)
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	create->threadfn = threadfn;
	create->data = data;
	create->node = node;
	create->done = &done;

	spin_lock(&kthread_create_lock);
	list_add_tail(&create->list, &kthread_create_list);
	spin_unlock(&kthread_create_lock);
	wake_up_process(kthreadd_task);

	if (unlikely(wait_for_completion_killable(&done))) {
		/* Killed: if kthreadd or the new thread has not taken the
		 * request yet, they free it. */
		if (__atomic_exchange_n(&create->done, nullptr, __ATOMIC_SEQ_CST))
			return (struct task_struct *)ERR_PTR(-EINTR);
		wait_for_completion(&done);
	}
	task = create->result;
	if (!IS_ERR(task)) {
		static const struct sched_param param = { .sched_priority = 0 };
		char name[TASK_COMM_LEN];

		/* kthreadd may have been changed by an administrator. */
		vsnprintf(name, sizeof(name), namefmt, args);
		set_task_comm(task, name);
		sched_setscheduler_nocheck(task, SCHED_NORMAL, &param);
		set_cpus_allowed_ptr(task, cpu_possible_mask);
	}
	kfree(create);
	return task;
}

extern "C" struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data,
						       int node, const char *namefmt, ...)
{
	struct task_struct *task;
	va_list args;

	va_start(args, namefmt);
	task = __kthread_create_on_node(threadfn, data, node, namefmt, args);
	va_end(args);
	return task;
}
EXPORT_SYMBOL(kthread_create_on_node);

/* Binds a thread that is off its processor in state: it cannot run while
 * its mask changes. */
static void __kthread_bind_mask(struct task_struct *p, const struct cpumask *mask, long state)
{
	unsigned long flags;

	if (!wait_task_inactive(p, state)) {
		WARN_ON(1);
		return;
	}
	raw_spin_lock_irqsave(&p->pi_lock, flags);
	do_set_cpus_allowed(p, mask);
	p->flags |= PF_NO_SETAFFINITY;
	raw_spin_unlock_irqrestore(&p->pi_lock, flags);
}

static void __kthread_bind(struct task_struct *p, unsigned int cpu, long state)
{
	cpumask_t mask;

	cpumask_clear(&mask);
	cpumask_set_cpu(cpu, &mask);
	__kthread_bind_mask(p, &mask, state);
}

extern "C" void kthread_bind_mask(struct task_struct *p, const struct cpumask *mask)
{
	__kthread_bind_mask(p, mask, TASK_UNINTERRUPTIBLE);
}

/* Binds a new thread, which has not started its function, to cpu. */
extern "C" void kthread_bind(struct task_struct *p, unsigned int cpu)
{
	__kthread_bind(p, cpu, TASK_UNINTERRUPTIBLE);
}
EXPORT_SYMBOL(kthread_bind);

extern "C" struct task_struct *kthread_create_on_cpu(int (*threadfn)(void *data), void *data,
						     unsigned int cpu, const char *namefmt)
{
	struct task_struct *p;

	/* Temporary: the processor's memory node comes with NUMA
	 * topology; node -1 is any. */
	p = kthread_create_on_node(threadfn, data, NUMA_NO_NODE, namefmt, cpu);
	if (IS_ERR(p))
		return p;
	kthread_bind(p, cpu);
	to_kthread(p)->cpu = cpu;
	return p;
}

extern "C" void kthread_set_per_cpu(struct task_struct *k, int cpu)
{
	struct kthread *kthread = kthread_of(k);

	if (!kthread)
		return;
	WARN_ON_ONCE(!(k->flags & PF_NO_SETAFFINITY));
	if (cpu < 0) {
		kthread_clear_bit(kthread, KTHREAD_IS_PER_CPU);
		return;
	}
	kthread->cpu = (unsigned int)cpu;
	kthread_set_bit(kthread, KTHREAD_IS_PER_CPU);
}

extern "C" bool kthread_is_per_cpu(struct task_struct *k)
{
	struct kthread *kthread = kthread_of(k);

	return kthread_test_bit(kthread, KTHREAD_IS_PER_CPU);
}

/* Clears the park request; wakes the thread only if it is parked, never
 * one sleeping for another reason. */
extern "C" void kthread_unpark(struct task_struct *k)
{
	struct kthread *kthread = kthread_of(k);

	if (!kthread)
		return;
	/* The binding may have been lost while the processor was off
	 * line. */
	if (kthread_test_bit(kthread, KTHREAD_IS_PER_CPU))
		__kthread_bind(k, kthread->cpu, TASK_PARKED);
	kthread_clear_bit(kthread, KTHREAD_SHOULD_PARK);
	wake_up_state(k, TASK_PARKED);
}
EXPORT_SYMBOL_GPL(kthread_unpark);

extern "C" int kthread_park(struct task_struct *k)
{
	struct kthread *kthread = kthread_of(k);

	if (!kthread)
		return -EINVAL;
	if (WARN_ON(k->flags & PF_EXITING))
		return -ENOSYS;
	if (WARN_ON_ONCE(kthread_test_bit(kthread, KTHREAD_SHOULD_PARK)))
		return -EBUSY;

	kthread_set_bit(kthread, KTHREAD_SHOULD_PARK);
	if (k != current) {
		wake_up_process(k);
		/* Woken by the thread's own complete in __kthread_parkme;
		 * then wait for it to be off its processor. */
		wait_for_completion(&kthread->parked);
		WARN_ON_ONCE(!wait_task_inactive(k, TASK_PARKED));
	}
	return 0;
}
EXPORT_SYMBOL_GPL(kthread_park);

/* Asks k to stop, wakes it (unparked first) and waits for its exit.
 * Returns its exit code: threadfn's result, or -EINTR if it never ran
 * threadfn. */
extern "C" int kthread_stop(struct task_struct *k)
{
	struct kthread *kthread;
	int ret;

	get_task_struct(k);
	kthread = to_kthread(k);
	kthread_set_bit(kthread, KTHREAD_SHOULD_STOP);
	kthread_unpark(k);
	wake_up_process(k);
	wait_for_completion(&kthread->exited);
	ret = k->exit_code;
	put_task_struct(k);
	return ret;
}
EXPORT_SYMBOL(kthread_stop);

/* The creator of every kernel thread: process 2. */
extern "C" int kthreadd(void *unused)
{
	struct task_struct *tsk = current;

	set_task_comm(tsk, "kthreadd");
	/* Temporary: ignoring signals, the memory-node mask and the control
	 * group pinning come with signals, memory policies and control
	 * groups. */
	set_cpus_allowed_ptr(tsk, cpu_possible_mask);
	current->flags |= PF_NOFREEZE;

	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (list_empty(&kthread_create_list))
			schedule();
		__set_current_state(TASK_RUNNING);

		spin_lock(&kthread_create_lock);
		while (!list_empty(&kthread_create_list)) {
			struct kthread_create_info *create;

			create = list_entry(kthread_create_list.next, struct kthread_create_info, list);
			list_del_init(&create->list);
			spin_unlock(&kthread_create_lock);

			create_kthread(create);

			spin_lock(&kthread_create_lock);
		}
		spin_unlock(&kthread_create_lock);
	}
	return 0;
}

/* Temporary: block control groups come with the block layer's control
 * group; a kernel thread is associated with none. */
extern "C" void kthread_associate_blkcg(struct cgroup_subsys_state *css)
{
}

extern "C" struct cgroup_subsys_state *kthread_blkcg(void)
{
	return nullptr;
}

/* Ends a kernel thread whose code belongs to mod.  Temporary: with no
 * loadable modules there is no reference to drop; the module loader moves
 * this beside its other reference calls. */
extern "C" void __noreturn __module_put_and_exit(struct module *mod, long code)
{
	module_put(mod);
	do_exit(code);
}
EXPORT_SYMBOL(__module_put_and_exit);
