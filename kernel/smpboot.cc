/* Per-CPU hot-plug threads, idle tasks and the death handshake.
 *
 * Registered thread records live on hotplug_threads, newest first;
 * smpboot_threads_lock serialises registration against the hot-plug
 * steps, and registration also holds hot-plug off so that the online set
 * stays put.  A record's thread of a processor is created once (the
 * prepare step or registration) and then only parked and unparked until
 * the record goes away.
 *
 * The death handshake is one atomic word per processor written only by
 * the two processors of one hot-plug operation: the controller
 * (UP_PREPARE, POST_DEAD, BROKEN) and the processor coming up or dying
 * (ONLINE, DEAD, DEAD_FROZEN).  Every change is a compare-and-exchange
 * or an exchange, so the two always agree on who was late. */
#include <asm/topology.h>
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kthread.h>
#include <tarel/list.h>
#include <tarel/mutex.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/smpboot.h>

/*
 * Idle tasks.
 */

static DEFINE_PER_CPU(struct task_struct *, idle_threads);

extern "C" struct task_struct *idle_thread_get(unsigned int cpu)
{
	struct task_struct *tsk = per_cpu(idle_threads, cpu);

	if (!tsk)
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	init_idle(tsk, (int)cpu);
	return tsk;
}

extern "C" void __init idle_thread_set_boot_cpu(void)
{
	per_cpu(idle_threads, smp_processor_id()) = current;
}

static void __init idle_init(unsigned int cpu)
{
	struct task_struct *tsk = per_cpu(idle_threads, cpu);

	if (tsk)
		return;
	tsk = fork_idle((int)cpu);
	if (IS_ERR(tsk))
		pr_err("SMP: fork_idle() failed for CPU %u\n", cpu);
	else
		per_cpu(idle_threads, cpu) = tsk;
}

extern "C" void __init idle_threads_init(void)
{
	unsigned int cpu, boot_cpu = (unsigned int)smp_processor_id();

	for_each_possible_cpu(cpu) {
		if (cpu != boot_cpu)
			idle_init(cpu);
	}
}

/*
 * Per-CPU hot-plug threads.
 */

static LIST_HEAD(hotplug_threads);
static DEFINE_MUTEX(smpboot_threads_lock);

enum {
	HP_THREAD_NONE = 0,
	HP_THREAD_ACTIVE,
	HP_THREAD_PARKED,
};

struct smpboot_thread_data {
	unsigned int cpu;
	unsigned int status;
	struct smp_hotplug_thread *ht;
};

/* The loop every per-CPU thread runs: set-up on the first pass, park and
 * unpark around hot-plug, clean-up when stopped, thread_fn whenever
 * thread_should_run says so. */
static int smpboot_thread_fn(void *data)
{
	struct smpboot_thread_data *td = (struct smpboot_thread_data *)data;
	struct smp_hotplug_thread *ht = td->ht;

	while (1) {
		set_current_state(TASK_INTERRUPTIBLE);
		preempt_disable();
		if (kthread_should_stop()) {
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			if (ht->cleanup && td->status != HP_THREAD_NONE)
				ht->cleanup(td->cpu, cpu_online(td->cpu));
			kfree(td);
			return 0;
		}

		if (kthread_should_park()) {
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			if (ht->park && td->status == HP_THREAD_ACTIVE) {
				BUG_ON(td->cpu != (unsigned int)smp_processor_id());
				ht->park(td->cpu);
				td->status = HP_THREAD_PARKED;
			}
			kthread_parkme();
			continue;
		}

		BUG_ON(td->cpu != (unsigned int)smp_processor_id());

		switch (td->status) {
		case HP_THREAD_NONE:
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			if (ht->setup)
				ht->setup(td->cpu);
			td->status = HP_THREAD_ACTIVE;
			continue;
		case HP_THREAD_PARKED:
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			if (ht->unpark)
				ht->unpark(td->cpu);
			td->status = HP_THREAD_ACTIVE;
			continue;
		default:
			break;
		}

		if (!ht->thread_should_run(td->cpu)) {
			preempt_enable_no_resched();
			schedule();
		} else {
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			ht->thread_fn(td->cpu);
		}
	}
}

static int __smpboot_create_thread(struct smp_hotplug_thread *ht, unsigned int cpu)
{
	struct task_struct *tsk = *per_cpu_ptr(ht->store, cpu);
	struct smpboot_thread_data *td;

	if (tsk)
		return 0;

	td = (struct smpboot_thread_data *)kzalloc_node(sizeof(*td), GFP_KERNEL,
							 cpu_to_node((int)cpu));
	if (!td)
		return -ENOMEM;
	td->cpu = cpu;
	td->ht = ht;

	tsk = kthread_create_on_cpu(smpboot_thread_fn, td, cpu, ht->thread_comm);
	if (IS_ERR(tsk)) {
		kfree(td);
		return (int)PTR_ERR(tsk);
	}
	kthread_set_per_cpu(tsk, (int)cpu);
	/* It starts only once its processor is there to run it. */
	kthread_park(tsk);
	get_task_struct(tsk);
	*per_cpu_ptr(ht->store, cpu) = tsk;
	if (ht->create) {
		/* create() may change what only a thread off the run queue may
		 * have changed (the stopper's scheduling class). */
		if (!wait_task_inactive(tsk, TASK_PARKED))
			WARN_ON(1);
		else
			ht->create(cpu);
	}
	return 0;
}

extern "C" int smpboot_create_threads(unsigned int cpu)
{
	struct smp_hotplug_thread *cur;
	int ret = 0;

	mutex_lock(&smpboot_threads_lock);
	list_for_each_entry(cur, &hotplug_threads, list) {
		ret = __smpboot_create_thread(cur, cpu);
		if (ret)
			break;
	}
	mutex_unlock(&smpboot_threads_lock);
	return ret;
}

static void smpboot_unpark_thread(struct smp_hotplug_thread *ht, unsigned int cpu)
{
	struct task_struct *tsk = *per_cpu_ptr(ht->store, cpu);

	if (!ht->selfparking)
		kthread_unpark(tsk);
}

extern "C" int smpboot_unpark_threads(unsigned int cpu)
{
	struct smp_hotplug_thread *cur;

	mutex_lock(&smpboot_threads_lock);
	list_for_each_entry(cur, &hotplug_threads, list)
		smpboot_unpark_thread(cur, cpu);
	mutex_unlock(&smpboot_threads_lock);
	return 0;
}

static void smpboot_park_thread(struct smp_hotplug_thread *ht, unsigned int cpu)
{
	struct task_struct *tsk = *per_cpu_ptr(ht->store, cpu);

	if (tsk && !ht->selfparking)
		kthread_park(tsk);
}

extern "C" int smpboot_park_threads(unsigned int cpu)
{
	struct smp_hotplug_thread *cur;

	/* The reverse order of unparking. */
	mutex_lock(&smpboot_threads_lock);
	list_for_each_entry_reverse(cur, &hotplug_threads, list)
		smpboot_park_thread(cur, cpu);
	mutex_unlock(&smpboot_threads_lock);
	return 0;
}

static void smpboot_destroy_threads(struct smp_hotplug_thread *ht)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		struct task_struct *tsk = *per_cpu_ptr(ht->store, cpu);

		if (tsk) {
			kthread_stop(tsk);
			put_task_struct(tsk);
			*per_cpu_ptr(ht->store, cpu) = nullptr;
		}
	}
}

extern "C" int smpboot_register_percpu_thread(struct smp_hotplug_thread *plug_thread)
{
	unsigned int cpu;
	int ret = 0;

	cpus_read_lock();
	mutex_lock(&smpboot_threads_lock);
	for_each_online_cpu(cpu) {
		ret = __smpboot_create_thread(plug_thread, cpu);
		if (ret) {
			smpboot_destroy_threads(plug_thread);
			goto out;
		}
		smpboot_unpark_thread(plug_thread, cpu);
	}
	list_add(&plug_thread->list, &hotplug_threads);
out:
	mutex_unlock(&smpboot_threads_lock);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(smpboot_register_percpu_thread);

extern "C" void smpboot_unregister_percpu_thread(struct smp_hotplug_thread *plug_thread)
{
	cpus_read_lock();
	mutex_lock(&smpboot_threads_lock);
	list_del(&plug_thread->list);
	smpboot_destroy_threads(plug_thread);
	mutex_unlock(&smpboot_threads_lock);
	cpus_read_unlock();
}
EXPORT_SYMBOL_GPL(smpboot_unregister_percpu_thread);

/*
 * The death handshake.
 */

static DEFINE_PER_CPU(atomic_t, cpu_hotplug_state) = ATOMIC_INIT(CPUHS_POST_DEAD);

extern "C" int cpu_report_state(int cpu)
{
	return atomic_read(&per_cpu(cpu_hotplug_state, cpu));
}

extern "C" int cpu_check_up_prepare(int cpu)
{
	switch (atomic_read(&per_cpu(cpu_hotplug_state, cpu))) {
	case CPUHS_POST_DEAD:
		atomic_set(&per_cpu(cpu_hotplug_state, cpu), CPUHS_UP_PREPARE);
		return 0;
	case CPUHS_DEAD_FROZEN:
		/* Late but dead: the processor may start; the state word
		 * resets when it comes online. */
		return -EBUSY;
	case CPUHS_BROKEN:
		/* It never died; later it may have. */
		return -EAGAIN;
	default:
		return -EIO;
	}
}

extern "C" void cpu_set_state_online(int cpu)
{
	(void)atomic_xchg(&per_cpu(cpu_hotplug_state, cpu), CPUHS_ONLINE);
}

/* Ticks of the scheduler tick (HZ 250) in a second. */
static constexpr int death_wait_ticks_per_sec = 250;

static void death_wait_sleep(int ticks)
{
	schedule_timeout_uninterruptible(ticks);
}

extern "C" bool cpu_wait_death(unsigned int cpu, int seconds)
{
	int jf_left = seconds * death_wait_ticks_per_sec;
	int oldstate, sleep_jf = 1;
	atomic_t *state = &per_cpu(cpu_hotplug_state, cpu);
	bool ret = true;


	if (atomic_read(state) == CPUHS_DEAD)
		goto update_state;
	udelay(5);

	while (atomic_read(state) != CPUHS_DEAD) {
		death_wait_sleep(sleep_jf);
		jf_left -= sleep_jf;
		if (jf_left <= 0)
			break;
		/* Ten per cent longer each time, rounded up. */
		sleep_jf = (sleep_jf * 11 + 9) / 10;
	}
update_state:
	oldstate = atomic_read(state);
	if (oldstate == CPUHS_DEAD) {
		smp_mb();
		atomic_set(state, CPUHS_POST_DEAD);
	} else {
		/* Too late: mark it, unless it died meanwhile. */
		while (atomic_cmpxchg(state, oldstate, CPUHS_BROKEN) != oldstate) {
			oldstate = atomic_read(state);
			if (oldstate == CPUHS_DEAD) {
				smp_mb();
				atomic_set(state, CPUHS_POST_DEAD);
				return true;
			}
		}
		ret = false;
	}
	return ret;
}

extern "C" bool cpu_report_death(void)
{
	int oldstate, newstate;
	int cpu = smp_processor_id();
	atomic_t *state = &per_cpu(cpu_hotplug_state, cpu);

	do {
		oldstate = atomic_read(state);
		newstate = oldstate == CPUHS_BROKEN ? CPUHS_DEAD_FROZEN : CPUHS_DEAD;
	} while (atomic_cmpxchg(state, oldstate, newstate) != oldstate);
	return newstate == CPUHS_DEAD;
}
