/* The processor hot-plug state machine: the state table and its
 * callbacks, the per-processor hot-plug threads ("cpuhp/%u"), the walks
 * that bring processors up and take them down, suspend's freeze and
 * thaw, SMT control and the control files' handlers.
 *
 * Locking: cpu_add_remove_lock serialises whole operations and guards
 * cpu_hotplug_disabled; a walk holds cpu_hotplug_lock for writing, so
 * readers (cpus_read_lock) see no processor come or go.  The state table
 * and instance lists change under cpuhp_state_mutex, taken only with the
 * read side held and never during a walk.  A processor's cpuhp_cpu_state
 * is written by the controller before it kicks the hot-plug thread and
 * by the thread until it completes done_up or done_down: the two never
 * write it at the same time. */
#include <asm/smp.h>
#include <asm/topology.h>
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/cpu.h>
#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/irqdesc.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/kthread.h>
#include <tarel/mm_types.h>
#include <tarel/mutex.h>
#include <tarel/panic.h>
#include <tarel/percpu-rwsem.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/mm.h>
#include <tarel/smp.h>
#include <tarel/smpboot.h>
#include <tarel/stop_machine.h>
#include <tarel/string.h>

#include "cpuhp.h"
#include "cpuhp_callbacks.h"

/*
 * Locks.
 */

static DEFINE_MUTEX(cpu_add_remove_lock);
static int cpu_hotplug_disabled;

extern "C" {
bool cpuhp_tasks_frozen;
EXPORT_SYMBOL_GPL(cpuhp_tasks_frozen);
struct task_struct *takedown_cpu_task;
}

static DEFINE_PER_CPU(unsigned int, cpu_hotplug_lock_readers);
static struct percpu_rw_semaphore cpu_hotplug_lock = {
	.rss = { .gp_state = 0, .gp_count = 0,
		 .gp_wait = __WAIT_QUEUE_HEAD_INITIALIZER(cpu_hotplug_lock.rss.gp_wait),
		 .cb_state = 0, .cb_head = {}, .gp_type = RCU_SCHED_SYNC },
	.read_count = &cpu_hotplug_lock_readers,
	.rw_sem = __RWSEM_INITIALIZER(cpu_hotplug_lock.rw_sem),
	.writer = __RCUWAIT_INITIALIZER(cpu_hotplug_lock.writer),
	.readers_block = 0,
};

extern "C" void cpus_read_lock(void)
{
	percpu_down_read(&cpu_hotplug_lock);
}
EXPORT_SYMBOL_GPL(cpus_read_lock);

extern "C" int cpus_read_trylock(void)
{
	return percpu_down_read_trylock(&cpu_hotplug_lock);
}
EXPORT_SYMBOL_GPL(cpus_read_trylock);

extern "C" void cpus_read_unlock(void)
{
	percpu_up_read(&cpu_hotplug_lock);
}
EXPORT_SYMBOL_GPL(cpus_read_unlock);

extern "C" void cpus_write_lock(void)
{
	percpu_down_write(&cpu_hotplug_lock);
}

extern "C" void cpus_write_unlock(void)
{
	percpu_up_write(&cpu_hotplug_lock);
}

extern "C" void cpu_maps_update_begin(void)
{
	mutex_lock(&cpu_add_remove_lock);
}

extern "C" void cpu_maps_update_done(void)
{
	mutex_unlock(&cpu_add_remove_lock);
}

extern "C" void cpu_hotplug_disable(void)
{
	cpu_maps_update_begin();
	cpu_hotplug_disabled++;
	cpu_maps_update_done();
}
EXPORT_SYMBOL_GPL(cpu_hotplug_disable);

extern "C" void __cpu_hotplug_enable(void)
{
	if (WARN_ONCE(!cpu_hotplug_disabled, "Unbalanced cpu hotplug enable\n"))
		return;
	cpu_hotplug_disabled--;
}

extern "C" void cpu_hotplug_enable(void)
{
	cpu_maps_update_begin();
	__cpu_hotplug_enable();
	cpu_maps_update_done();
}
EXPORT_SYMBOL_GPL(cpu_hotplug_enable);

/*
 * The state table.
 */

static DEFINE_MUTEX(cpuhp_state_mutex);

static DEFINE_PER_CPU(struct cpuhp_cpu_state, cpuhp_state) = { .fail = CPUHP_INVALID };

extern "C" struct cpuhp_cpu_state *cpuhp_cpu_state_of(unsigned int cpu)
{
	return per_cpu_ptr(&cpuhp_state, cpu);
}

struct cpuhp_table {
	struct cpuhp_step s[CPUHP_ONLINE + 1];
};

static constexpr struct cpuhp_step step(const char *name, int (*startup)(unsigned int),
					int (*teardown)(unsigned int), bool cant_stop = false)
{
	struct cpuhp_step s = {};

	s.name = name;
	s.startup.single = startup;
	s.teardown.single = teardown;
	s.cant_stop = cant_stop;
	return s;
}

/* The states filled in at build time; the others start free. */
static constexpr struct cpuhp_table cpuhp_initial_states()
{
	struct cpuhp_table t = {};

	t.s[CPUHP_OFFLINE] = step("offline", nullptr, nullptr);
	t.s[CPUHP_CREATE_THREADS] = step("threads:prepare", smpboot_create_threads, nullptr, true);
	t.s[CPUHP_PERF_PREPARE] = step("perf:prepare", perf_event_init_cpu, perf_event_exit_cpu);
	t.s[CPUHP_RANDOM_PREPARE] = step("random:prepare", random_prepare_cpu, nullptr);
	t.s[CPUHP_WORKQUEUE_PREP] = step("workqueue:prepare", workqueue_prepare_cpu, nullptr);
	t.s[CPUHP_HRTIMERS_PREPARE] = step("hrtimers:prepare", hrtimers_prepare_cpu, hrtimers_dead_cpu);
	t.s[CPUHP_SMPCFD_PREPARE] = step("smpcfd:prepare", smpcfd_prepare_cpu, smpcfd_dead_cpu);
	t.s[CPUHP_RELAY_PREPARE] = step("relay:prepare", relay_prepare_cpu, nullptr);
	t.s[CPUHP_SLAB_PREPARE] = step("slab:prepare", nullptr, nullptr);
	t.s[CPUHP_RCUTREE_PREP] = step("RCU/tree:prepare", rcutree_prepare_cpu, rcutree_dead_cpu);
	t.s[CPUHP_TIMERS_PREPARE] = step("timers:prepare", timers_prepare_cpu, timers_dead_cpu);
	t.s[CPUHP_BRINGUP_CPU] = step("cpu:bringup", bringup_cpu, finish_cpu, true);
	t.s[CPUHP_AP_IDLE_DEAD] = step("idle:dead", nullptr, nullptr);
	t.s[CPUHP_AP_OFFLINE] = step("ap:offline", nullptr, nullptr, true);
	t.s[CPUHP_AP_SCHED_STARTING] = step("sched:starting", sched_cpu_starting, sched_cpu_dying);
	t.s[CPUHP_AP_RCUTREE_DYING] = step("RCU/tree:dying", nullptr, rcutree_dying_cpu);
	t.s[CPUHP_AP_SMPCFD_DYING] = step("smpcfd:dying", nullptr, smpcfd_dying_cpu);
	t.s[CPUHP_AP_ONLINE] = step("ap:online", nullptr, nullptr);
	t.s[CPUHP_TEARDOWN_CPU] = step("cpu:teardown", nullptr, takedown_cpu, true);
	t.s[CPUHP_AP_SMPBOOT_THREADS] =
		step("smpboot/threads:online", smpboot_unpark_threads, smpboot_park_threads);
	t.s[CPUHP_AP_IRQ_AFFINITY_ONLINE] =
		step("irq/affinity:online", irq_affinity_online_cpu, nullptr);
	t.s[CPUHP_AP_PERF_ONLINE] = step("perf:online", perf_event_init_cpu, perf_event_exit_cpu);
	t.s[CPUHP_AP_WATCHDOG_ONLINE] = step("lockup_detector:online", lockup_detector_online_cpu,
					     lockup_detector_offline_cpu);
	t.s[CPUHP_AP_WORKQUEUE_ONLINE] =
		step("workqueue:online", workqueue_online_cpu, workqueue_offline_cpu);
	t.s[CPUHP_AP_RANDOM_ONLINE] = step("random:online", random_online_cpu, nullptr);
	t.s[CPUHP_AP_RCUTREE_ONLINE] =
		step("RCU/tree:online", rcutree_online_cpu, rcutree_offline_cpu);
	t.s[CPUHP_AP_ACTIVE] = step("sched:active", sched_cpu_activate, sched_cpu_deactivate);
	t.s[CPUHP_ONLINE] = step("online", nullptr, nullptr);
	return t;
}

static constinit struct cpuhp_table cpuhp_hp_states = cpuhp_initial_states();

static bool cpuhp_is_ap_state(enum cpuhp_state state)
{
	/* The teardown step runs on the controlling processor. */
	return state > CPUHP_BRINGUP_CPU && state != CPUHP_TEARDOWN_CPU;
}

static bool cpuhp_is_atomic_state(enum cpuhp_state state)
{
	return CPUHP_AP_IDLE_DEAD <= state && state < CPUHP_AP_ONLINE;
}

extern "C" struct cpuhp_step *cpuhp_get_step(enum cpuhp_state state)
{
	return &cpuhp_hp_states.s[state];
}

static bool has_callback(struct cpuhp_step *step, bool bringup)
{
	return bringup ? step->startup.single : step->teardown.single;
}

extern "C" int cpuhp_invoke_callback(unsigned int cpu, enum cpuhp_state state, bool bringup,
				     struct hlist_node *node, struct hlist_node **lastp)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	struct cpuhp_step *step = cpuhp_get_step(state);
	int (*cbm)(unsigned int cpu, struct hlist_node *node);
	int (*cb)(unsigned int cpu);
	int ret, cnt;

	if (st->fail == state) {
		st->fail = CPUHP_INVALID;
		return has_callback(step, bringup) ? -EAGAIN : 0;
	}

	if (!step->multi_instance) {
		WARN_ON_ONCE(lastp && *lastp);
		cb = bringup ? step->startup.single : step->teardown.single;
		return cb ? cb(cpu) : 0;
	}

	cbm = bringup ? step->startup.multi : step->teardown.multi;
	if (!cbm)
		return 0;

	if (node) {
		WARN_ON_ONCE(lastp && *lastp);
		return cbm(cpu, node);
	}

	/* From the head, up to where an earlier partial walk stopped. */
	cnt = 0;
	hlist_for_each(node, &step->list) {
		if (lastp && node == *lastp)
			break;
		ret = cbm(cpu, node);
		if (ret) {
			if (!lastp)
				goto err;
			*lastp = node;
			return ret;
		}
		cnt++;
	}
	if (lastp)
		*lastp = nullptr;
	return 0;

err:
	/* Undo the instances done in this walk; the caller gets the failing
	 * instance's error whatever the undo returns. */
	cbm = !bringup ? step->startup.multi : step->teardown.multi;
	if (!cbm)
		return ret;
	hlist_for_each(node, &step->list) {
		if (!cnt--)
			break;
		WARN_ON_ONCE(cbm(cpu, node));
	}
	return ret;
}

/*
 * The hot-plug thread.
 */

static void wait_for_ap_thread(struct cpuhp_cpu_state *st, bool bringup)
{
	wait_for_completion(bringup ? &st->done_up : &st->done_down);
}

static void complete_ap_thread(struct cpuhp_cpu_state *st, bool bringup)
{
	complete(bringup ? &st->done_up : &st->done_down);
}

/* Sets up a walk to target; returns the state it starts from. */
static enum cpuhp_state cpuhp_set_state(struct cpuhp_cpu_state *st, enum cpuhp_state target)
{
	enum cpuhp_state prev_state = st->state;

	st->rollback = false;
	st->last = nullptr;
	st->target = target;
	st->single = false;
	st->bringup = st->state < target;
	return prev_state;
}

/* Turns a failed walk round, back to prev_state; the failed state itself
 * is not undone unless a multi-instance step stopped half-way. */
static void cpuhp_reset_state(struct cpuhp_cpu_state *st, enum cpuhp_state prev_state)
{
	st->rollback = true;
	if (!st->last) {
		if (st->bringup)
			st->state = (enum cpuhp_state)(st->state - 1);
		else
			st->state = (enum cpuhp_state)(st->state + 1);
	}
	st->target = prev_state;
	st->bringup = !st->bringup;
}

static void __cpuhp_kick_ap(struct cpuhp_cpu_state *st)
{
	if (!st->single && st->state == st->target)
		return;

	st->result = 0;
	/* The thread reads the work only after it saw should_run. */
	smp_mb();
	st->should_run = true;
	wake_up_process(st->thread);
	wait_for_ap_thread(st, st->bringup);
}

extern "C" int cpuhp_kick_ap(struct cpuhp_cpu_state *st, enum cpuhp_state target)
{
	enum cpuhp_state prev_state;
	int ret;

	prev_state = cpuhp_set_state(st, target);
	__cpuhp_kick_ap(st);
	ret = st->result;
	if (ret) {
		cpuhp_reset_state(st, prev_state);
		__cpuhp_kick_ap(st);
	}
	return ret;
}

static int cpuhp_kick_ap_work(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

	return cpuhp_kick_ap(st, st->target);
}

static int cpuhp_should_run(unsigned int cpu)
{
	return READ_ONCE(this_cpu_ptr(&cpuhp_state)->should_run);
}

/* One state per call: the thread loop calls again while should_run. */
static void cpuhp_thread_fun(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);
	bool bringup = st->bringup;
	enum cpuhp_state state;

	if (WARN_ON_ONCE(!st->should_run))
		return;

	/* Pairs with the barrier of the kick. */
	smp_mb();

	if (st->single) {
		state = st->cb_state;
		st->should_run = false;
	} else if (bringup) {
		st->state = (enum cpuhp_state)(st->state + 1);
		state = st->state;
		st->should_run = st->state < st->target;
		WARN_ON_ONCE(st->state > st->target);
	} else {
		state = st->state;
		st->state = (enum cpuhp_state)(st->state - 1);
		st->should_run = st->state > st->target;
		WARN_ON_ONCE(st->state < st->target);
	}

	WARN_ON_ONCE(!cpuhp_is_ap_state(state));

	if (cpuhp_is_atomic_state(state)) {
		local_irq_disable();
		st->result = cpuhp_invoke_callback(cpu, state, bringup, st->node, &st->last);
		local_irq_enable();
		/* Starting and dying callbacks must not fail. */
		WARN_ON_ONCE(st->result);
	} else {
		st->result = cpuhp_invoke_callback(cpu, state, bringup, st->node, &st->last);
	}

	if (st->result) {
		/* A rollback must not fail. */
		WARN_ON_ONCE(st->rollback);
		st->should_run = false;
	}

	if (!st->should_run)
		complete_ap_thread(st, bringup);
}

static void cpuhp_create(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

	init_completion(&st->done_up);
	init_completion(&st->done_down);
}

static struct smp_hotplug_thread cpuhp_threads = {
	.store = &cpuhp_state.thread,
	.list = {},
	.thread_should_run = cpuhp_should_run,
	.thread_fn = cpuhp_thread_fun,
	.create = cpuhp_create,
	.setup = nullptr,
	.cleanup = nullptr,
	.park = nullptr,
	.unpark = nullptr,
	.selfparking = true,
	.thread_comm = "cpuhp/%u",
};

extern "C" void __init cpuhp_threads_init(void)
{
	if (smpboot_register_percpu_thread(&cpuhp_threads))
		panic("cpuhp: failed to register the hot-plug threads\n");
	kthread_unpark(this_cpu_read(cpuhp_state.thread));
}

/* One callback on cpu: in its hot-plug thread for the states that run
 * there, directly before the thread exists. */
static int cpuhp_invoke_ap_callback(int cpu, enum cpuhp_state state, bool bringup,
				    struct hlist_node *node)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	int ret;

	if (!cpu_online((unsigned int)cpu))
		return 0;

	if (!st->thread)
		return cpuhp_invoke_callback((unsigned int)cpu, state, bringup, node, nullptr);

	st->rollback = false;
	st->last = nullptr;
	st->node = node;
	st->bringup = bringup;
	st->cb_state = state;
	st->single = true;
	__cpuhp_kick_ap(st);

	/* A multi-instance step that stopped half-way: undo the instances
	 * it did. */
	ret = st->result;
	if (ret && st->last) {
		st->rollback = true;
		st->bringup = !bringup;
		__cpuhp_kick_ap(st);
	}

	st->node = st->last = nullptr;
	return ret;
}

extern "C" int cpuhp_issue_call(int cpu, enum cpuhp_state state, bool bringup,
				struct hlist_node *node)
{
	struct cpuhp_step *sp = cpuhp_get_step(state);
	int ret;

	if (!has_callback(sp, bringup))
		return 0;

	if (cpuhp_is_ap_state(state))
		ret = cpuhp_invoke_ap_callback(cpu, state, bringup, node);
	else
		ret = cpuhp_invoke_callback((unsigned int)cpu, state, bringup, node, nullptr);

	/* Teardowns must not fail; the processor stays as it is. */
	WARN(ret && !bringup, "cpuhp: teardown of state %d (%s) failed on CPU%d: %d\n", state,
	     sp->name ?: "", cpu, ret);
	return ret;
}

/* Undoes a failed installation on the processors before failedcpu. */
static void cpuhp_rollback_install(int failedcpu, enum cpuhp_state state, struct hlist_node *node)
{
	unsigned int cpu;

	for_each_present_cpu(cpu) {
		struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

		if ((int)cpu >= failedcpu)
			break;
		if (st->state >= state)
			(void)cpuhp_issue_call((int)cpu, state, false, node);
	}
}

/*
 * Installing and removing states and instances.
 */

static int cpuhp_cb_check(enum cpuhp_state state)
{
	if (state <= CPUHP_OFFLINE || state >= CPUHP_ONLINE)
		return -EINVAL;
	return 0;
}

static int cpuhp_reserve_state(enum cpuhp_state state)
{
	int i, end;

	if (state == CPUHP_AP_ONLINE_DYN) {
		i = CPUHP_AP_ONLINE_DYN;
		end = CPUHP_AP_ONLINE_DYN_END;
	} else {
		i = CPUHP_BP_PREPARE_DYN;
		end = CPUHP_BP_PREPARE_DYN_END;
	}
	for (; i <= end; i++) {
		if (!cpuhp_hp_states.s[i].name)
			return i;
	}
	WARN(1, "No more dynamic states available for CPU hotplug\n");
	return -ENOSPC;
}

/* With cpuhp_state_mutex held; name NULL frees the step.  0, the
 * allocated state of a dynamic request, or -EBUSY / -ENOSPC. */
static int cpuhp_store_callbacks(enum cpuhp_state state, const char *name,
				 int (*startup)(unsigned int cpu), int (*teardown)(unsigned int cpu),
				 bool multi_instance)
{
	struct cpuhp_step *sp;
	int ret = 0;

	if (name && (state == CPUHP_AP_ONLINE_DYN || state == CPUHP_BP_PREPARE_DYN)) {
		ret = cpuhp_reserve_state(state);
		if (ret < 0)
			return ret;
		state = (enum cpuhp_state)ret;
	}
	sp = cpuhp_get_step(state);
	if (name && sp->name)
		return -EBUSY;

	sp->startup.single = startup;
	sp->teardown.single = teardown;
	sp->name = name;
	sp->multi_instance = multi_instance;
	INIT_HLIST_HEAD(&sp->list);
	return ret;
}

extern "C" int __cpuhp_setup_state_cpuslocked(enum cpuhp_state state, const char *name,
					      bool invoke, int (*startup)(unsigned int cpu),
					      int (*teardown)(unsigned int cpu), bool multi_instance)
{
	unsigned int cpu;
	int ret;
	bool dynstate;

	lockdep_assert_cpus_held();

	if (cpuhp_cb_check(state) || !name)
		return -EINVAL;

	mutex_lock(&cpuhp_state_mutex);

	ret = cpuhp_store_callbacks(state, name, startup, teardown, multi_instance);

	dynstate = state == CPUHP_AP_ONLINE_DYN;
	if (ret > 0 && dynstate) {
		state = (enum cpuhp_state)ret;
		ret = 0;
	}

	/* A prepare-section request ends here: the number is returned and
	 * nothing is invoked. */
	if (ret || !invoke || !startup)
		goto out;

	/* Every processor that passed the state already runs startup. */
	for_each_present_cpu(cpu) {
		struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

		if (st->state < state)
			continue;

		ret = cpuhp_issue_call((int)cpu, state, true, nullptr);
		if (ret) {
			if (teardown)
				cpuhp_rollback_install((int)cpu, state, nullptr);
			(void)cpuhp_store_callbacks(state, nullptr, nullptr, nullptr, false);
			goto out;
		}
	}
out:
	mutex_unlock(&cpuhp_state_mutex);
	if (!ret && dynstate)
		return state;
	return ret;
}
EXPORT_SYMBOL(__cpuhp_setup_state_cpuslocked);

extern "C" int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
				   int (*startup)(unsigned int cpu),
				   int (*teardown)(unsigned int cpu), bool multi_instance)
{
	int ret;

	cpus_read_lock();
	ret = __cpuhp_setup_state_cpuslocked(state, name, invoke, startup, teardown,
					     multi_instance);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL(__cpuhp_setup_state);

extern "C" void __cpuhp_remove_state_cpuslocked(enum cpuhp_state state, bool invoke)
{
	struct cpuhp_step *sp;
	unsigned int cpu;

	/* A caller's bug: there is nothing to remove. */
	if (WARN_ON(cpuhp_cb_check(state)))
		return;

	lockdep_assert_cpus_held();

	mutex_lock(&cpuhp_state_mutex);
	sp = cpuhp_get_step(state);
	if (sp->multi_instance) {
		WARN(!hlist_empty(&sp->list), "Error: Removing state %d which has instances left.\n",
		     state);
		goto remove;
	}

	if (!invoke || !sp->teardown.single)
		goto remove;

	/* Every processor that passed the state runs its teardown. */
	for_each_present_cpu(cpu) {
		struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

		if (st->state >= state)
			(void)cpuhp_issue_call((int)cpu, state, false, nullptr);
	}
remove:
	(void)cpuhp_store_callbacks(state, nullptr, nullptr, nullptr, false);
	mutex_unlock(&cpuhp_state_mutex);
}
EXPORT_SYMBOL(__cpuhp_remove_state_cpuslocked);

extern "C" void __cpuhp_remove_state(enum cpuhp_state state, bool invoke)
{
	cpus_read_lock();
	__cpuhp_remove_state_cpuslocked(state, invoke);
	cpus_read_unlock();
}
EXPORT_SYMBOL(__cpuhp_remove_state);

extern "C" int __cpuhp_state_add_instance_cpuslocked(enum cpuhp_state state,
						     struct hlist_node *node, bool invoke)
{
	struct cpuhp_step *sp;
	unsigned int cpu;
	int ret;

	lockdep_assert_cpus_held();

	if (cpuhp_cb_check(state))
		return -EINVAL;
	sp = cpuhp_get_step(state);
	if (!sp->multi_instance)
		return -EINVAL;

	mutex_lock(&cpuhp_state_mutex);

	if (!invoke || !sp->startup.multi)
		goto add_node;

	for_each_present_cpu(cpu) {
		struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

		if (st->state < state)
			continue;
		ret = cpuhp_issue_call((int)cpu, state, true, node);
		if (ret) {
			if (sp->teardown.multi)
				cpuhp_rollback_install((int)cpu, state, node);
			goto unlock;
		}
	}
add_node:
	ret = 0;
	hlist_add_head(node, &sp->list);
unlock:
	mutex_unlock(&cpuhp_state_mutex);
	return ret;
}

extern "C" int __cpuhp_state_add_instance(enum cpuhp_state state, struct hlist_node *node,
					  bool invoke)
{
	int ret;

	cpus_read_lock();
	ret = __cpuhp_state_add_instance_cpuslocked(state, node, invoke);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(__cpuhp_state_add_instance);

extern "C" int __cpuhp_state_remove_instance(enum cpuhp_state state, struct hlist_node *node,
					     bool invoke)
{
	struct cpuhp_step *sp;
	unsigned int cpu;

	if (WARN_ON(cpuhp_cb_check(state)))
		return -EINVAL;
	sp = cpuhp_get_step(state);
	if (!sp->multi_instance)
		return -EINVAL;

	cpus_read_lock();
	mutex_lock(&cpuhp_state_mutex);

	if (invoke && sp->teardown.multi) {
		for_each_present_cpu(cpu) {
			struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

			if (st->state >= state)
				(void)cpuhp_issue_call((int)cpu, state, false, node);
		}
	}

	hlist_del(node);
	mutex_unlock(&cpuhp_state_mutex);
	cpus_read_unlock();
	return 0;
}
EXPORT_SYMBOL_GPL(__cpuhp_state_remove_instance);

/*
 * The processor's own side.
 */

extern "C" void notify_cpu_starting(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	enum cpuhp_state target = min_t(enum cpuhp_state, st->target, CPUHP_AP_ONLINE);

	rcu_cpu_starting(cpu);
	st->booted_once = true;
	while (st->state < target) {
		st->state = (enum cpuhp_state)(st->state + 1);
		/* Starting callbacks must not fail. */
		WARN_ON_ONCE(cpuhp_invoke_callback(cpu, st->state, true, nullptr, nullptr));
	}
}

extern "C" void cpuhp_online_idle(int state)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);

	/* The boot processor's idle loop has nobody waiting. */
	if (state != CPUHP_AP_ONLINE_IDLE)
		return;

	/* Before the idle loop schedules anything else. */
	stop_machine_unpark(smp_processor_id());
	st->state = CPUHP_AP_ONLINE_IDLE;
	complete_ap_thread(st, true);
}

static void cpuhp_complete_idle_dead(void *arg)
{
	struct cpuhp_cpu_state *st = (struct cpuhp_cpu_state *)arg;

	complete_ap_thread(st, false);
}

extern "C" void cpuhp_report_idle_dead(void)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);

	BUG_ON(st->state != CPUHP_AP_OFFLINE);
	rcu_report_dead((unsigned int)smp_processor_id());
	st->state = CPUHP_AP_IDLE_DEAD;
	/* This processor may use neither RCU nor a completion any more: a
	 * live one completes for it. */
	(void)smp_call_function_single((int)cpumask_first(cpu_online_mask),
				       cpuhp_complete_idle_dead, st, 0);
}

/* Siblings boot once (their machine-check set-up runs) and then stay
 * down while SMT is off. */
static bool cpu_smt_allowed(unsigned int cpu)
{
	if (cpu_smt_control == CPU_SMT_ENABLED)
		return true;
	if (topology_is_primary_thread(cpu))
		return true;
	return !per_cpu(cpuhp_state, cpu).booted_once;
}

extern "C" int bringup_cpu(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	struct task_struct *idle = idle_thread_get(cpu);
	int ret;

	if (IS_ERR(idle))
		return (int)PTR_ERR(idle);

	irq_lock_sparse();
	ret = smp_ops.cpu_up(cpu, idle);
	irq_unlock_sparse();
	if (ret)
		return ret;

	/* The new processor reached its idle loop (CPUHP_AP_ONLINE_IDLE). */
	wait_for_ap_thread(st, true);
	if (WARN_ON_ONCE(!cpu_online(cpu)))
		return -ECANCELED;

	kthread_unpark(st->thread);

	if (!cpu_smt_allowed(cpu))
		return -ECANCELED;

	if (st->target <= CPUHP_AP_ONLINE_IDLE)
		return 0;
	return cpuhp_kick_ap(st, st->target);
}

extern "C" int finish_cpu(unsigned int cpu)
{
	struct task_struct *idle = idle_thread_get(cpu);
	struct mm_struct *mm;

	if (IS_ERR(idle))
		return 0;
	mm = idle->active_mm;
	/* The dead processor's idle task may still hold a user address
	 * space it borrowed. */
	if (mm != &init_mm)
		idle->active_mm = &init_mm;
	mmdrop(mm);
	return 0;
}

/* Run on the dying processor by stop-machine, every other one spinning
 * with interrupts off. */
static int take_cpu_down(void *_param)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);
	enum cpuhp_state target = max_t(enum cpuhp_state, st->target, CPUHP_AP_OFFLINE);
	int err, cpu = smp_processor_id();

	/* A task pinned itself here after the controller looked. */
	if (cpu_nr_pinned(cpu))
		return -EAGAIN;

	err = smp_ops.cpu_disable();
	if (err < 0)
		return err;

	WARN_ON(st->state != CPUHP_TEARDOWN_CPU);
	st->state = (enum cpuhp_state)(st->state - 1);
	for (; st->state > target; st->state = (enum cpuhp_state)(st->state - 1)) {
		/* Dying callbacks must not fail. */
		WARN_ON_ONCE(cpuhp_invoke_callback((unsigned int)cpu, st->state, false, nullptr,
						   nullptr));
	}

	tick_handover_do_timer();
	stop_machine_park(cpu);
	return 0;
}

extern "C" int takedown_cpu(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	int err;

	/* The hot-plug thread of a processor about to die stays off it. */
	kthread_park(st->thread);
	irq_lock_sparse();

	WARN_ON(takedown_cpu_task);
	takedown_cpu_task = current;

again:
	/* Tasks that disabled migration there must leave first; the last
	 * one to re-enable it wakes us. */
	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (!cpu_nr_pinned((int)cpu))
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);

	err = stop_machine_cpuslocked(take_cpu_down, nullptr, cpumask_of(cpu));
	if (err == -EAGAIN)
		goto again;
	if (err) {
		takedown_cpu_task = nullptr;
		irq_unlock_sparse();
		/* The state machine rolls back in the hot-plug thread. */
		kthread_unpark(st->thread);
		return err;
	}
	BUG_ON(cpu_online(cpu));

	/* The dying processor's idle task reports CPUHP_AP_IDLE_DEAD. */
	wait_for_ap_thread(st, false);
	BUG_ON(st->state != CPUHP_AP_IDLE_DEAD);

	takedown_cpu_task = nullptr;
	irq_unlock_sparse();

	hotplug_cpu__broadcast_tick_pull(cpu);
	smp_ops.cpu_die(cpu);
	tick_cleanup_dead_cpu((int)cpu);
	rcutree_migrate_callbacks((int)cpu);
	return 0;
}

/*
 * The walks.
 */

static void undo_cpu_up(unsigned int cpu, struct cpuhp_cpu_state *st)
{
	for (st->state = (enum cpuhp_state)(st->state - 1); st->state > st->target;
	     st->state = (enum cpuhp_state)(st->state - 1))
		(void)cpuhp_invoke_callback(cpu, st->state, false, nullptr, nullptr);
}

/* The controlling processor's states up to target; on a failure back
 * down to where the walk began.  CPUHP_BRINGUP_CPU moves st->state on
 * its own (the new processor walks its states), so the undo starts one
 * below wherever the state is when the callback returned: after a
 * sibling's -ECANCELED that is CPUHP_TEARDOWN_CPU, which really takes
 * it down again. */
static int cpuhp_up_callbacks(unsigned int cpu, struct cpuhp_cpu_state *st,
			      enum cpuhp_state target)
{
	enum cpuhp_state prev_state = st->state;
	int ret = 0;

	while (st->state < target) {
		st->state = (enum cpuhp_state)(st->state + 1);
		ret = cpuhp_invoke_callback(cpu, st->state, true, nullptr, nullptr);
		if (ret) {
			st->target = prev_state;
			undo_cpu_up(cpu, st);
			break;
		}
	}
	return ret;
}

static void undo_cpu_down(unsigned int cpu, struct cpuhp_cpu_state *st)
{
	for (st->state = (enum cpuhp_state)(st->state + 1); st->state < st->target;
	     st->state = (enum cpuhp_state)(st->state + 1))
		(void)cpuhp_invoke_callback(cpu, st->state, true, nullptr, nullptr);
}

static int cpuhp_down_callbacks(unsigned int cpu, struct cpuhp_cpu_state *st,
				enum cpuhp_state target)
{
	enum cpuhp_state prev_state = st->state;
	int ret = 0;

	for (; st->state > target; st->state = (enum cpuhp_state)(st->state - 1)) {
		ret = cpuhp_invoke_callback(cpu, st->state, false, nullptr, nullptr);
		if (ret) {
			st->target = prev_state;
			if (st->state < prev_state)
				undo_cpu_down(cpu, st);
			break;
		}
	}
	return ret;
}

extern "C" int _cpu_up(unsigned int cpu, int tasks_frozen, int target_)
{
	struct cpuhp_cpu_state *st;
	enum cpuhp_state target = (enum cpuhp_state)target_;
	struct task_struct *idle;
	int ret = 0;

	cpus_write_lock();

	if (cpu >= nr_cpu_ids || !cpu_present(cpu)) {
		ret = -EINVAL;
		goto out;
	}
	st = per_cpu_ptr(&cpuhp_state, cpu);

	/* A concurrent request got there first. */
	if (st->state >= target)
		goto out;

	if (st->state == CPUHP_OFFLINE) {
		idle = idle_thread_get(cpu);
		if (IS_ERR(idle)) {
			ret = (int)PTR_ERR(idle);
			goto out;
		}
	}

	cpuhp_tasks_frozen = tasks_frozen;
	cpuhp_set_state(st, target);

	/* Alive, with its hot-plug thread running: it walks on its own. */
	if (st->state > CPUHP_BRINGUP_CPU) {
		ret = cpuhp_kick_ap_work(cpu);
		goto out;
	}

	/* Up to CPUHP_BRINGUP_CPU here; that step starts the processor,
	 * which runs its starting states and lets its thread walk the
	 * rest. */
	target = min_t(enum cpuhp_state, target, CPUHP_BRINGUP_CPU);
	ret = cpuhp_up_callbacks(cpu, st, target);
out:
	cpus_write_unlock();
	arch_smt_update();
	if (!tasks_frozen)
		cpuset_wait_for_hotplug();
	return ret;
}

extern "C" int do_cpu_up(unsigned int cpu, int target)
{
	int err = 0;

	if (cpu >= nr_cpu_ids || !cpu_possible(cpu)) {
		pr_err("can't online cpu %d because it is not configured as may-hotadd at boot time\n",
		       cpu);
		return -EINVAL;
	}

	err = try_online_node(cpu_to_node((int)cpu));
	if (err)
		return err;

	cpu_maps_update_begin();
	if (cpu_hotplug_disabled) {
		err = -EBUSY;
		goto out;
	}
	if (!cpu_smt_allowed(cpu)) {
		err = -EPERM;
		goto out;
	}
	err = _cpu_up(cpu, 0, target);
out:
	cpu_maps_update_done();
	return err;
}

extern "C" int cpu_up(unsigned int cpu)
{
	return do_cpu_up(cpu, CPUHP_ONLINE);
}
EXPORT_SYMBOL_GPL(cpu_up);

extern "C" int _cpu_down(unsigned int cpu, int tasks_frozen, int target_)
{
	struct cpuhp_cpu_state *st;
	enum cpuhp_state target = (enum cpuhp_state)target_;
	enum cpuhp_state prev_state;
	int ret;

	if (num_online_cpus() == 1)
		return -EBUSY;
	if (cpu >= nr_cpu_ids || !cpu_present(cpu))
		return -EINVAL;
	st = per_cpu_ptr(&cpuhp_state, cpu);

	cpus_write_lock();

	cpuhp_tasks_frozen = tasks_frozen;
	prev_state = cpuhp_set_state(st, target);

	/* The online states go in the processor's own hot-plug thread. */
	if (st->state > CPUHP_TEARDOWN_CPU) {
		st->target = max_t(enum cpuhp_state, target, CPUHP_TEARDOWN_CPU);
		ret = cpuhp_kick_ap_work(cpu);
		if (ret)
			goto out;
		/* The target was an online state. */
		if (st->state > CPUHP_TEARDOWN_CPU)
			goto out;
		st->target = target;
	}

	ret = cpuhp_down_callbacks(cpu, st, target);
	if (ret && st->state == CPUHP_TEARDOWN_CPU && st->state < prev_state) {
		/* The processor stayed up: its thread brings the online
		 * states back. */
		cpuhp_reset_state(st, prev_state);
		__cpuhp_kick_ap(st);
	}
out:
	cpus_write_unlock();
	lockup_detector_cleanup();
	arch_smt_update();
	if (!tasks_frozen)
		cpuset_wait_for_hotplug();
	return ret;
}

extern "C" int do_cpu_down(unsigned int cpu, int target)
{
	int err;

	cpu_maps_update_begin();
	if (cpu_hotplug_disabled)
		err = -EBUSY;
	else
		err = _cpu_down(cpu, 0, target);
	cpu_maps_update_done();
	return err;
}

extern "C" int cpu_down(unsigned int cpu)
{
	return do_cpu_down(cpu, CPUHP_OFFLINE);
}
EXPORT_SYMBOL(cpu_down);

/*
 * Suspend.
 */

static struct cpumask frozen_cpus;

extern "C" int freeze_secondary_cpus(int primary)
{
	unsigned int cpu;
	int error = 0;

	cpu_maps_update_begin();
	if (!cpu_online((unsigned int)primary))
		primary = (int)cpumask_first(cpu_online_mask);

	cpumask_clear(&frozen_cpus);

	pr_info("Disabling non-boot CPUs ...\n");
	for_each_online_cpu(cpu) {
		if ((int)cpu == primary)
			continue;
		error = _cpu_down(cpu, 1, CPUHP_OFFLINE);
		if (!error) {
			cpumask_set_cpu(cpu, &frozen_cpus);
		} else {
			pr_err("Error taking CPU%d down: %d\n", cpu, error);
			break;
		}
	}

	if (!error)
		BUG_ON(num_online_cpus() > 1);
	else
		pr_err("Non-boot CPUs are not disabled\n");

	/* Until enable_nonboot_cpus, which the caller runs on its failure
	 * path too. */
	cpu_hotplug_disabled++;

	cpu_maps_update_done();
	return error;
}

extern "C" void enable_nonboot_cpus(void)
{
	unsigned int cpu;
	int error;

	cpu_maps_update_begin();
	__cpu_hotplug_enable();
	if (cpumask_empty(&frozen_cpus))
		goto out;

	pr_info("Enabling non-boot CPUs ...\n");

	arch_enable_nonboot_cpus_begin();

	for_each_cpu(cpu, &frozen_cpus) {
		error = _cpu_up(cpu, 1, CPUHP_ONLINE);
		if (!error) {
			pr_info("CPU%d is up\n", cpu);
			continue;
		}
		pr_warn("Error taking CPU%d up: %d\n", cpu, error);
	}

	arch_enable_nonboot_cpus_end();

	cpumask_clear(&frozen_cpus);
out:
	cpu_maps_update_done();
}

static int __init alloc_frozen_cpus(void)
{
	/* The mask is static: nothing to allocate. */
	return 0;
}
core_initcall(alloc_frozen_cpus);

/*
 * SMT control.
 */

/* "nosmt" and "nosmt=force". */
static int __init smt_cmdline_disable(char *str)
{
	cpu_smt_disable(str && !strcmp(str, "force"));
	return 0;
}
early_param("nosmt", smt_cmdline_disable);

extern "C" int cpuhp_smt_disable(enum cpuhp_smt_control ctrlval)
{
	unsigned int cpu;
	int ret = 0;

	cpu_maps_update_begin();
	for_each_online_cpu(cpu) {
		if (topology_is_primary_thread(cpu))
			continue;
		if (cpu_hotplug_disabled) {
			ret = -EBUSY;
			break;
		}
		ret = _cpu_down(cpu, 0, CPUHP_OFFLINE);
		if (ret)
			break;
		/* Temporary: marking the processor's device offline and
		 * announcing it come with the device model. */
	}
	if (!ret)
		cpu_smt_control = ctrlval;
	cpu_maps_update_done();
	return ret;
}

extern "C" int cpuhp_smt_enable(void)
{
	unsigned int cpu;
	int ret = 0;

	cpu_maps_update_begin();
	cpu_smt_control = CPU_SMT_ENABLED;
	for_each_present_cpu(cpu) {
		/* Every offline present processor: siblings or not. */
		if (cpu_online(cpu) || !node_online(cpu_to_node((int)cpu)))
			continue;
		ret = _cpu_up(cpu, 0, CPUHP_ONLINE);
		if (ret)
			break;
		/* Temporary: marking the device online and announcing it come
		 * with the device model. */
	}
	cpu_maps_update_done();
	return ret;
}

/*
 * The control files' handlers.
 */

extern "C" ssize_t show_cpuhp_state(unsigned int cpu, char *buf)
{
	return sprintf(buf, "%d\n", per_cpu(cpuhp_state, cpu).state);
}

extern "C" ssize_t show_cpuhp_target(unsigned int cpu, char *buf)
{
	return sprintf(buf, "%d\n", per_cpu(cpuhp_state, cpu).target);
}

extern "C" ssize_t show_cpuhp_fail(unsigned int cpu, char *buf)
{
	return sprintf(buf, "%d\n", per_cpu(cpuhp_state, cpu).fail);
}

extern "C" ssize_t write_cpuhp_target(unsigned int cpu, const char *buf, size_t count)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	struct cpuhp_step *sp;
	int target, ret;

	ret = kstrtoint(buf, 10, &target);
	if (ret)
		return ret;
	/* Intermediate states are for debugging kernels only. */
	if (target != CPUHP_OFFLINE && target != CPUHP_ONLINE)
		return -EINVAL;

	/* Temporary: the device hot-plug lock comes with the device model;
	 * cpu_add_remove_lock serialises the operation meanwhile. */
	mutex_lock(&cpuhp_state_mutex);
	sp = cpuhp_get_step((enum cpuhp_state)target);
	ret = !sp->name || sp->cant_stop ? -EINVAL : 0;
	mutex_unlock(&cpuhp_state_mutex);
	if (ret)
		return ret;

	if (st->state < target)
		ret = do_cpu_up(cpu, target);
	else
		ret = do_cpu_down(cpu, target);
	return ret ? ret : (ssize_t)count;
}

extern "C" ssize_t write_cpuhp_fail(unsigned int cpu, const char *buf, size_t count)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	struct cpuhp_step *sp;
	int fail, ret;

	ret = kstrtoint(buf, 10, &fail);
	if (ret)
		return ret;
	if (fail < CPUHP_OFFLINE || fail > CPUHP_ONLINE)
		return -EINVAL;
	/* Starting and dying callbacks must not fail. */
	if (cpuhp_is_atomic_state((enum cpuhp_state)fail))
		return -EINVAL;

	mutex_lock(&cpuhp_state_mutex);
	sp = cpuhp_get_step((enum cpuhp_state)fail);
	if (!sp->startup.single && !sp->teardown.single)
		ret = -EINVAL;
	mutex_unlock(&cpuhp_state_mutex);
	if (ret)
		return ret;

	st->fail = (enum cpuhp_state)fail;
	return (ssize_t)count;
}

extern "C" ssize_t show_cpuhp_states(char *buf)
{
	ssize_t cur, res = 0;
	int i;

	mutex_lock(&cpuhp_state_mutex);
	for (i = CPUHP_OFFLINE; i <= CPUHP_ONLINE; i++) {
		struct cpuhp_step *sp = cpuhp_get_step((enum cpuhp_state)i);

		if (sp->name) {
			cur = sprintf(buf, "%3d: %s\n", i, sp->name);
			buf += cur;
			res += cur;
		}
	}
	mutex_unlock(&cpuhp_state_mutex);
	return res;
}

static const char *const smt_states[] = {
	"on", "off", "forceoff", "notsupported",
};

/* The smt files' limit: a page less two bytes. */
static constexpr size_t smt_buf_limit = 4096 - 2;

extern "C" ssize_t show_smt_control(char *buf)
{
	return snprintf(buf, smt_buf_limit, "%s\n", smt_states[cpu_smt_control]);
}

extern "C" ssize_t store_smt_control(const char *buf, size_t count)
{
	enum cpuhp_smt_control ctrlval;
	int ret;

	if (sysfs_streq(buf, "on"))
		ctrlval = CPU_SMT_ENABLED;
	else if (sysfs_streq(buf, "off"))
		ctrlval = CPU_SMT_DISABLED;
	else if (sysfs_streq(buf, "forceoff"))
		ctrlval = CPU_SMT_FORCE_DISABLED;
	else
		return -EINVAL;

	if (cpu_smt_control == CPU_SMT_FORCE_DISABLED)
		return -EPERM;
	if (cpu_smt_control == CPU_SMT_NOT_SUPPORTED)
		return -ENODEV;

	/* Temporary: the device hot-plug lock comes with the device model. */
	ret = 0;
	if (ctrlval != cpu_smt_control) {
		if (ctrlval == CPU_SMT_ENABLED)
			ret = cpuhp_smt_enable();
		else
			ret = cpuhp_smt_disable(ctrlval);
	}
	return ret ? ret : (ssize_t)count;
}

extern "C" ssize_t show_smt_active(char *buf)
{
	extern unsigned int __max_smt_threads;

	return snprintf(buf, smt_buf_limit, "%d\n", __max_smt_threads > 1);
}

/*
 * Start-up.
 */

extern "C" void __init boot_cpu_hotplug_init(void)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);

	st->booted_once = true;
	st->state = CPUHP_ONLINE;
	st->target = CPUHP_ONLINE;
}

extern "C" void clear_tasks_mm_cpumask(int cpu)
{
	WARN_ON(cpu_online((unsigned int)cpu));
	/* Temporary: user address spaces come with processes; the kernel's
	 * own is the only one, and its mask is cleared here. */
	cpumask_clear_cpu((unsigned int)cpu, mm_cpumask(&init_mm));
}
