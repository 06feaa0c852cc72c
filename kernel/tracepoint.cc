/* Tracepoint probe arrays: copy-on-write updates under tracepoints_mutex,
 * published for call sites that read them without a lock, and released
 * only after the call sites can no longer see them. */

#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/mutex.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/tracepoint.h>

extern "C" {
extern tracepoint_ptr_t __start___tracepoints_ptrs[] __attribute__((__weak__));
extern tracepoint_ptr_t __stop___tracepoints_ptrs[] __attribute__((__weak__));
}

static DEFINE_MUTEX(tracepoints_mutex);

/* Before RCU callbacks may be queued, old arrays wait on early_probes. */
static bool ok_to_free_tracepoints;

struct tp_probes {
	struct rcu_head rcu;
	struct tracepoint_func probes[0];
};

static struct rcu_head *early_probes;

/* Number of active registrations of the system-call tracepoints. */
static int sys_tracepoint_refcount;

/* Left in an array whose shrinking copy could not be allocated. */
static void tp_stub_func(void)
{
}

static struct tracepoint_func *allocate_probes(int count)
{
	struct tp_probes *p =
		(struct tp_probes *)kmalloc(sizeof(*p) + count * sizeof(struct tracepoint_func), GFP_KERNEL);

	return p == nullptr ? nullptr : p->probes;
}

static struct tp_probes *probes_header(struct tracepoint_func *funcs)
{
	return (struct tp_probes *)((char *)funcs - offsetof(struct tp_probes, probes));
}

static void rcu_free_old_probes(struct rcu_head *head)
{
	/* The sleepable-RCU pass for call sites outside RCU comes with the
	 * SRCU domain; until then one grace period covers every call site. */
	kfree(container_of(head, struct tp_probes, rcu));
}

static void release_probes(struct tracepoint_func *old)
{
	if (!old)
		return;
	struct tp_probes *tp_probes = probes_header(old);
	if (!ok_to_free_tracepoints) {
		tp_probes->rcu.next = early_probes;
		early_probes = &tp_probes->rcu;
		return;
	}
	call_rcu(&tp_probes->rcu, rcu_free_old_probes);
}

/* Old arrays released before RCU could take callbacks are handed to it now,
 * most recently released first. */
static __init int release_early_probes(void)
{
	ok_to_free_tracepoints = true;
	while (early_probes) {
		struct rcu_head *tmp = early_probes;
		early_probes = tmp->next;
		call_rcu(tmp, rcu_free_old_probes);
	}
	return 0;
}
postcore_initcall(release_early_probes);

/* A new array holding old's probes (without stubs) and tp_func, ordered by
 * descending priority, behind probes of equal priority. */
static struct tracepoint_func *func_add(struct tracepoint_func **funcs,
					struct tracepoint_func *tp_func, int prio)
{
	struct tracepoint_func *old = *funcs, *new_;
	int nr_probes = 0, stub_funcs = 0, pos = -1;

	if (WARN_ON(!tp_func->func))
		return (struct tracepoint_func *)ERR_PTR(-EINVAL);

	if (old) {
		for (nr_probes = 0; old[nr_probes].func; nr_probes++) {
			if (pos < 0 && old[nr_probes].prio < prio)
				pos = nr_probes;
			if (old[nr_probes].func == tp_func->func && old[nr_probes].data == tp_func->data)
				return (struct tracepoint_func *)ERR_PTR(-EEXIST);
			if (old[nr_probes].func == (void *)tp_stub_func)
				stub_funcs++;
		}
	}
	/* One more for the new probe, one for the terminator. */
	new_ = allocate_probes(nr_probes + 2 - stub_funcs);
	if (new_ == nullptr)
		return (struct tracepoint_func *)ERR_PTR(-ENOMEM);
	if (old) {
		if (stub_funcs) {
			/* Drop the stubs and find the position again. */
			int nr = 0;
			pos = -1;
			for (int i = 0; old[i].func; i++) {
				if (old[i].func == (void *)tp_stub_func)
					continue;
				if (pos < 0 && old[i].prio < prio)
					pos = nr++;
				new_[nr++] = old[i];
			}
			if (pos < 0)
				pos = nr++;
			nr_probes = nr;
		} else if (pos < 0) {
			pos = nr_probes;
			memcpy(new_, old, nr_probes * sizeof(struct tracepoint_func));
			nr_probes++;
		} else {
			memcpy(new_, old, pos * sizeof(struct tracepoint_func));
			memcpy(new_ + pos + 1, old + pos, (nr_probes - pos) * sizeof(struct tracepoint_func));
			nr_probes++;
		}
	} else {
		pos = 0;
		nr_probes = 1;
	}
	new_[pos] = *tp_func;
	new_[nr_probes].func = nullptr;
	*funcs = new_;
	return old;
}

static struct tracepoint_func *func_remove(struct tracepoint_func **funcs,
					   struct tracepoint_func *tp_func)
{
	int nr_probes = 0, nr_del = 0, i;
	struct tracepoint_func *old = *funcs, *new_;

	if (!old)
		return (struct tracepoint_func *)ERR_PTR(-ENOENT);

	/* A NULL function removes every probe. */
	if (tp_func->func) {
		for (nr_probes = 0; old[nr_probes].func; nr_probes++) {
			if ((old[nr_probes].func == tp_func->func && old[nr_probes].data == tp_func->data) ||
			    old[nr_probes].func == (void *)tp_stub_func)
				nr_del++;
		}
	}

	if (nr_probes - nr_del == 0) {
		*funcs = nullptr;
		return old;
	}

	new_ = allocate_probes(nr_probes - nr_del + 1);
	if (new_) {
		int j = 0;
		for (i = 0; old[i].func; i++)
			if ((old[i].func != tp_func->func || old[i].data != tp_func->data) &&
			    old[i].func != (void *)tp_stub_func)
				new_[j++] = old[i];
		new_[nr_probes - nr_del].func = nullptr;
		*funcs = new_;
	} else {
		/* No memory for a smaller copy: turn the probe into a stub in
		 * place; the next successful update drops it. */
		for (i = 0; old[i].func; i++) {
			if (old[i].func == tp_func->func && old[i].data == tp_func->data) {
				WRITE_ONCE(old[i].func, (void *)tp_stub_func);
				old[i].prio = old[i + 1].func ? old[i + 1].prio : -1;
			}
		}
		*funcs = old;
	}
	return old;
}

static int tracepoint_add_func(struct tracepoint *tp, struct tracepoint_func *func, int prio,
			       bool warn)
{
	struct tracepoint_func *old, *tp_funcs;

	if (tp->regfunc && !static_key_enabled(&tp->key)) {
		int ret = tp->regfunc();
		if (ret < 0)
			return ret;
	}

	tp_funcs = tp->funcs;
	old = func_add(&tp_funcs, func, prio);
	if (IS_ERR(old)) {
		WARN_ON_ONCE(warn && PTR_ERR(old) != -ENOMEM);
		return (int)PTR_ERR(old);
	}

	/* Every element is written before the array is published. */
	__atomic_store_n(&tp->funcs, tp_funcs, __ATOMIC_RELEASE);
	if (!static_key_enabled(&tp->key))
		static_key_slow_inc(&tp->key);
	release_probes(old);
	return 0;
}

static int tracepoint_remove_func(struct tracepoint *tp, struct tracepoint_func *func)
{
	struct tracepoint_func *old, *tp_funcs;

	tp_funcs = tp->funcs;
	old = func_remove(&tp_funcs, func);
	if (WARN_ON_ONCE(IS_ERR(old)))
		return (int)PTR_ERR(old);

	if (tp_funcs == old)
		/* Stubbed in place: nothing to publish or release. */
		return 0;

	if (!tp_funcs) {
		/* The last probe is gone. */
		if (tp->unregfunc && static_key_enabled(&tp->key))
			tp->unregfunc();
		if (static_key_enabled(&tp->key))
			static_key_slow_dec(&tp->key);
	}
	__atomic_store_n(&tp->funcs, tp_funcs, __ATOMIC_RELEASE);
	release_probes(old);
	return 0;
}

extern "C" int tracepoint_probe_register_prio_may_exist(struct tracepoint *tp, void *probe,
							void *data, int prio)
{
	struct tracepoint_func tp_func = { probe, data, prio };

	mutex_lock(&tracepoints_mutex);
	int ret = tracepoint_add_func(tp, &tp_func, prio, false);
	mutex_unlock(&tracepoints_mutex);
	return ret;
}

extern "C" int tracepoint_probe_register_prio(struct tracepoint *tp, void *probe, void *data,
					      int prio)
{
	struct tracepoint_func tp_func = { probe, data, prio };

	mutex_lock(&tracepoints_mutex);
	int ret = tracepoint_add_func(tp, &tp_func, prio, true);
	mutex_unlock(&tracepoints_mutex);
	return ret;
}

extern "C" int tracepoint_probe_register(struct tracepoint *tp, void *probe, void *data)
{
	return tracepoint_probe_register_prio(tp, probe, data, TRACEPOINT_DEFAULT_PRIO);
}

extern "C" int tracepoint_probe_unregister(struct tracepoint *tp, void *probe, void *data)
{
	struct tracepoint_func tp_func = { probe, data, 0 };

	mutex_lock(&tracepoints_mutex);
	int ret = tracepoint_remove_func(tp, &tp_func);
	mutex_unlock(&tracepoints_mutex);
	return ret;
}

extern "C" void tracepoint_synchronize_unregister(void)
{
	synchronize_rcu();
}

extern "C" void for_each_kernel_tracepoint(void (*fct)(struct tracepoint *tp, void *priv), void *priv)
{
	for (tracepoint_ptr_t *iter = __start___tracepoints_ptrs; iter < __stop___tracepoints_ptrs; iter++)
		fct((struct tracepoint *)((unsigned long)iter + *iter), priv);
}

/* The system-call tracepoints switch the slow system-call path on for
 * every thread; the flag and the task list come with processes, so only
 * the count is kept until then. */
extern "C" int syscall_regfunc(void)
{
	sys_tracepoint_refcount++;
	return 0;
}

extern "C" void syscall_unregfunc(void)
{
	sys_tracepoint_refcount--;
}
