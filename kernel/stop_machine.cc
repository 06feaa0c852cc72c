/* The stoppers and stop-machine.
 *
 * Each processor's stopper has a FIFO of works guarded by a raw lock
 * taken with interrupts off; it runs them one after another in its
 * thread, which the scheduler's stop class runs ahead of everything.  A
 * stopper takes works only while `enabled` (its processor is up): a work
 * offered to a disabled one is marked and its done counted at once, so
 * no waiter hangs.
 *
 * Multi-processor requests queue their works on every processor with
 * preemption off and stop_cpus_in_progress set, and two-processor stops
 * wait while that is set and take the two stopper locks in processor
 * order: every stopper therefore sees the works of any two requests in
 * the same order, and two rendezvous can never wait for each other.
 * stop_cpus_mutex serialises the multi-processor requests, which share
 * each stopper's one stop_work. */
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/kthread.h>
#include <tarel/mutex.h>
#include <tarel/nmi.h>
#include <tarel/panic.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/wake_q.h>
#include <tarel/smp.h>
#include <tarel/smpboot.h>
#include <tarel/spinlock.h>
#include <tarel/stop_machine.h>

#include "cpu_stop.h"

/* The works of one request. */
struct cpu_stop_done {
	atomic_t nr_todo;
	/* A non-zero result of one of the works. */
	int ret;
	struct completion completion;
};

struct cpu_stopper {
	struct task_struct *thread;
	raw_spinlock_t lock;
	bool enabled;
	struct list_head works;
	/* For the multi-processor requests, one at a time. */
	struct cpu_stop_work stop_work;
};

static DEFINE_PER_CPU(struct cpu_stopper, cpu_stopper);
static bool stop_machine_initialized;
static DEFINE_MUTEX(stop_cpus_mutex);
static bool stop_cpus_in_progress;

static void cpu_stop_init_done(struct cpu_stop_done *done, unsigned int nr_todo)
{
	*done = {};
	atomic_set(&done->nr_todo, (int)nr_todo);
	init_completion(&done->completion);
}

static void cpu_stop_signal_done(struct cpu_stop_done *done)
{
	if (atomic_dec_and_test(&done->nr_todo))
		complete(&done->completion);
}

static void __cpu_stop_queue_work(struct cpu_stopper *stopper, struct cpu_stop_work *work,
				  struct wake_q_head *wakeq)
{
	list_add_tail(&work->list, &stopper->works);
	wake_q_add(wakeq, stopper->thread);
}

/* Queues work on cpu's stopper; false when it is disabled. */
static bool cpu_stop_queue_work(unsigned int cpu, struct cpu_stop_work *work)
{
	struct cpu_stopper *stopper;
	DEFINE_WAKE_Q(wakeq);
	unsigned long flags;
	bool enabled;

	/* No such processor: refused as by a stopper that is off. */
	if (cpu >= nr_cpu_ids) {
		work->disabled = true;
		if (work->done)
			cpu_stop_signal_done(work->done);
		return false;
	}
	stopper = &per_cpu(cpu_stopper, cpu);

	/* The stopper woken here must not run before everything of this
	 * request is queued. */
	preempt_disable();
	raw_spin_lock_irqsave(&stopper->lock, flags);
	enabled = stopper->enabled;
	if (enabled) {
		__cpu_stop_queue_work(stopper, work, &wakeq);
	} else {
		work->disabled = true;
		if (work->done)
			cpu_stop_signal_done(work->done);
	}
	raw_spin_unlock_irqrestore(&stopper->lock, flags);
	wake_up_q(&wakeq);
	preempt_enable();
	return enabled;
}

/*
 * The rendezvous.
 */

static void set_state(struct multi_stop_data *msdata, enum multi_stop_state newstate)
{
	/* The count is ready before anybody sees the new state. */
	atomic_set(&msdata->thread_ack, (int)msdata->num_threads);
	smp_wmb();
	WRITE_ONCE(msdata->state, newstate);
}

/* The last processor to acknowledge a state moves everybody on. */
static void ack_state(struct multi_stop_data *msdata)
{
	if (atomic_dec_and_test(&msdata->thread_ack))
		set_state(msdata, (enum multi_stop_state)(msdata->state + 1));
}

/* Run by every participating stopper: each state lasts until the slowest
 * processor acknowledged it, so fn runs only once all have interrupts
 * off, and nobody leaves before every fn returned. */
DEFINE_PER_CPU(struct multi_stop_seen, multi_stop_seen);

extern "C" int multi_cpu_stop(void *data)
{
	struct multi_stop_data *msdata = (struct multi_stop_data *)data;
	enum multi_stop_state curstate = MULTI_STOP_NONE;
	int cpu = smp_processor_id(), err = 0;
	unsigned long flags;
	bool is_active;

	/* A caller may come with interrupts already off
	 * (stop_machine_from_inactive_cpu). */
	local_save_flags(flags);

	if (!msdata->active_cpus)
		is_active = cpu == (int)cpumask_first(cpu_online_mask);
	else
		is_active = cpumask_test_cpu(cpu, msdata->active_cpus);

	do {
		struct multi_stop_seen *seen = this_cpu_ptr(&multi_stop_seen);
		enum multi_stop_state newstate;

		cpu_relax();
		WRITE_ONCE(seen->spins, seen->spins + 1);
		newstate = READ_ONCE(msdata->state);
		if (newstate != curstate) {
			curstate = newstate;
			switch (curstate) {
			case MULTI_STOP_DISABLE_IRQ:
				local_irq_disable();
				break;
			case MULTI_STOP_RUN:
				if (is_active)
					err = msdata->fn(msdata->data);
				break;
			default:
				break;
			}
			WRITE_ONCE(seen->irqs_off, irqs_disabled());
			WRITE_ONCE(seen->state, curstate);
			ack_state(msdata);
		} else if (curstate > MULTI_STOP_PREPARE) {
			/* Everybody spins on purpose here. */
			arch_touch_nmi_watchdog();
			touch_softlockup_watchdog();
		}
	} while (curstate != MULTI_STOP_EXIT);

	local_irq_restore(flags);
	return err;
}

/*
 * Entry points.
 */

extern "C" int stop_one_cpu(unsigned int cpu, cpu_stop_fn_t fn, void *arg)
{
	struct cpu_stop_done done;
	struct cpu_stop_work work = {};

	cpu_stop_init_done(&done, 1);
	INIT_LIST_HEAD(&work.list);
	work.fn = fn;
	work.arg = arg;
	work.done = &done;
	if (!cpu_stop_queue_work(cpu, &work))
		return -ENOENT;
	/* Waiting on this processor's own stopper: it preempts us at once. */
	wait_for_completion(&done.completion);
	return done.ret;
}
EXPORT_SYMBOL_GPL(stop_one_cpu);

extern "C" bool stop_one_cpu_nowait(unsigned int cpu, cpu_stop_fn_t fn, void *arg,
				    struct cpu_stop_work *work_buf)
{
	*work_buf = {};
	INIT_LIST_HEAD(&work_buf->list);
	work_buf->fn = fn;
	work_buf->arg = arg;
	return cpu_stop_queue_work(cpu, work_buf);
}
EXPORT_SYMBOL_GPL(stop_one_cpu_nowait);

/* Queues both works or neither; -ENOENT when a stopper is off. */
static int cpu_stop_queue_two_works(int cpu1, struct cpu_stop_work *work1, int cpu2,
				    struct cpu_stop_work *work2)
{
	struct cpu_stopper *stopper1 = per_cpu_ptr(&cpu_stopper, cpu1);
	struct cpu_stopper *stopper2 = per_cpu_ptr(&cpu_stopper, cpu2);
	DEFINE_WAKE_Q(wakeq);
	int err;

retry:
	preempt_disable();
	raw_spin_lock_irq(&stopper1->lock);
	raw_spin_lock(&stopper2->lock);

	if (!stopper1->enabled || !stopper2->enabled) {
		err = -ENOENT;
		goto unlock;
	}

	/* A multi-processor request is being queued: let it finish, so that
	 * both requests reach every stopper in the same order. */
	if (unlikely(READ_ONCE(stop_cpus_in_progress))) {
		err = -EDEADLK;
		goto unlock;
	}

	err = 0;
	__cpu_stop_queue_work(stopper1, work1, &wakeq);
	__cpu_stop_queue_work(stopper2, work2, &wakeq);

unlock:
	raw_spin_unlock(&stopper2->lock);
	raw_spin_unlock_irq(&stopper1->lock);

	if (unlikely(err == -EDEADLK)) {
		preempt_enable();
		while (READ_ONCE(stop_cpus_in_progress))
			cpu_relax();
		goto retry;
	}

	wake_up_q(&wakeq);
	preempt_enable();
	return err;
}

extern "C" int stop_two_cpus(unsigned int cpu1, unsigned int cpu2, cpu_stop_fn_t fn, void *arg)
{
	struct cpu_stop_done done;
	struct cpu_stop_work work1 = {}, work2 = {};
	struct multi_stop_data msdata = {};

	if (cpu1 >= nr_cpu_ids || cpu2 >= nr_cpu_ids)
		return -ENOENT;

	msdata.fn = fn;
	msdata.data = arg;
	msdata.num_threads = 2;
	msdata.active_cpus = cpumask_of(cpu1);

	INIT_LIST_HEAD(&work1.list);
	INIT_LIST_HEAD(&work2.list);
	work1.fn = work2.fn = multi_cpu_stop;
	work1.arg = work2.arg = &msdata;
	work1.done = work2.done = &done;

	cpu_stop_init_done(&done, 2);
	set_state(&msdata, MULTI_STOP_PREPARE);

	/* The locks go in processor order. */
	if (cpu1 > cpu2) {
		unsigned int t = cpu1;

		cpu1 = cpu2;
		cpu2 = t;
	}
	if (cpu_stop_queue_two_works((int)cpu1, &work1, (int)cpu2, &work2))
		return -ENOENT;

	wait_for_completion(&done.completion);
	return done.ret;
}
EXPORT_SYMBOL_GPL(stop_two_cpus);

static bool queue_stop_cpus_work(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg,
				 struct cpu_stop_done *done)
{
	struct cpu_stop_work *work;
	unsigned int cpu;
	bool queued = false;

	/* No stopper of the mask may start this request before it is queued
	 * everywhere: it would wait for stoppers that have not got it. */
	preempt_disable();
	stop_cpus_in_progress = true;
	for_each_cpu(cpu, cpumask) {
		work = &per_cpu(cpu_stopper, cpu).stop_work;
		INIT_LIST_HEAD(&work->list);
		work->fn = fn;
		work->arg = arg;
		work->done = done;
		work->disabled = false;
		if (cpu_stop_queue_work(cpu, work))
			queued = true;
	}
	WRITE_ONCE(stop_cpus_in_progress, false);
	preempt_enable();
	return queued;
}

static int __stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg)
{
	struct cpu_stop_done done;

	cpu_stop_init_done(&done, cpumask_weight(cpumask));
	if (!queue_stop_cpus_work(cpumask, fn, arg, &done))
		return -ENOENT;
	wait_for_completion(&done.completion);
	return done.ret;
}

extern "C" int stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg)
{
	int ret;

	mutex_lock(&stop_cpus_mutex);
	ret = __stop_cpus(cpumask, fn, arg);
	mutex_unlock(&stop_cpus_mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(stop_cpus);

extern "C" int try_stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg)
{
	int ret;

	if (!mutex_trylock(&stop_cpus_mutex))
		return -EAGAIN;
	ret = __stop_cpus(cpumask, fn, arg);
	mutex_unlock(&stop_cpus_mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(try_stop_cpus);

extern "C" int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	struct multi_stop_data msdata = {};

	msdata.fn = fn;
	msdata.data = data;
	msdata.num_threads = num_online_cpus();
	msdata.active_cpus = cpus;

	lockdep_assert_cpus_held();

	if (!stop_machine_initialized) {
		/* Before the stoppers exist only this processor runs: stopping
		 * it is turning its interrupts off. */
		unsigned long flags;
		int ret;

		WARN_ON_ONCE(msdata.num_threads != 1);
		local_irq_save(flags);
		ret = (*fn)(data);
		local_irq_restore(flags);
		return ret;
	}

	set_state(&msdata, MULTI_STOP_PREPARE);
	return stop_cpus(cpu_online_mask, multi_cpu_stop, &msdata);
}

extern "C" int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	int ret;

	cpus_read_lock();
	ret = stop_machine_cpuslocked(fn, data, cpus);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(stop_machine);

extern "C" int stop_machine_from_inactive_cpu(cpu_stop_fn_t fn, void *data,
					      const struct cpumask *cpus)
{
	struct multi_stop_data msdata = {};
	struct cpu_stop_done done;
	int ret;

	msdata.fn = fn;
	msdata.data = data;
	msdata.active_cpus = cpus;

	/* Not yet active: this processor cannot sleep. */
	BUG_ON(cpu_active((unsigned int)raw_smp_processor_id()));
	msdata.num_threads = cpumask_weight(cpu_active_mask) + 1;

	while (!mutex_trylock(&stop_cpus_mutex))
		cpu_relax();

	set_state(&msdata, MULTI_STOP_PREPARE);
	cpu_stop_init_done(&done, cpumask_weight(cpu_active_mask));
	queue_stop_cpus_work(cpu_active_mask, multi_cpu_stop, &msdata, &done);
	ret = multi_cpu_stop(&msdata);

	while (!completion_done(&done.completion))
		cpu_relax();

	mutex_unlock(&stop_cpus_mutex);
	return ret ?: done.ret;
}

/*
 * The stopper threads.
 */

static int cpu_stop_should_run(unsigned int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);
	unsigned long flags;
	int run;

	raw_spin_lock_irqsave(&stopper->lock, flags);
	run = !list_empty(&stopper->works);
	raw_spin_unlock_irqrestore(&stopper->lock, flags);
	return run;
}

static void cpu_stopper_thread(unsigned int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);
	struct cpu_stop_work *work;

repeat:
	work = nullptr;
	raw_spin_lock_irq(&stopper->lock);
	if (!list_empty(&stopper->works)) {
		work = list_first_entry(&stopper->works, struct cpu_stop_work, list);
		list_del_init(&work->list);
	}
	raw_spin_unlock_irq(&stopper->lock);

	if (work) {
		cpu_stop_fn_t fn = work->fn;
		void *arg = work->arg;
		struct cpu_stop_done *done = work->done;
		int ret;

		/* A stop work must not sleep. */
		preempt_count_inc();
		ret = fn(arg);
		if (done) {
			if (ret)
				done->ret = ret;
			cpu_stop_signal_done(done);
		}
		preempt_count_dec();
		WARN_ONCE(preempt_count(), "cpu_stop: %pf(%p) leaked preempt count\n", (void *)fn,
			  arg);
		goto repeat;
	}
}

static void cpu_stop_create(unsigned int cpu)
{
	sched_set_stop_task((int)cpu, per_cpu(cpu_stopper, cpu).thread);
}

static void cpu_stop_park(unsigned int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);

	WARN_ON(!list_empty(&stopper->works));
}

extern "C" void stop_machine_park(int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);

	/* The works queued so far still run: the thread parks only once it
	 * found the list empty. */
	stopper->enabled = false;
	kthread_park(stopper->thread);
}

extern "C" void stop_machine_unpark(int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);

	stopper->enabled = true;
	kthread_unpark(stopper->thread);
}

static struct smp_hotplug_thread cpu_stop_threads = {
	.store = &cpu_stopper.thread,
	.list = {},
	.thread_should_run = cpu_stop_should_run,
	.thread_fn = cpu_stopper_thread,
	.create = cpu_stop_create,
	.setup = nullptr,
	.cleanup = nullptr,
	.park = cpu_stop_park,
	.unpark = nullptr,
	.selfparking = true,
	.thread_comm = "migration/%u",
};

static int __init cpu_stop_init(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);

		raw_spin_lock_init(&stopper->lock);
		INIT_LIST_HEAD(&stopper->works);
	}

	if (smpboot_register_percpu_thread(&cpu_stop_threads))
		panic("cpu_stop: failed to register the stopper threads\n");
	stop_machine_unpark(smp_processor_id());
	stop_machine_initialized = true;
	return 0;
}
early_initcall(cpu_stop_init);
