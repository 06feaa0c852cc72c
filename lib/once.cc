/* Run-once support: first runs are serialised on a lock, and afterwards
 * the site's static key is switched off.  Switching a key patches code and
 * may sleep, while DO_ONCE may run in atomic context, so the switch-off is
 * deferred to a work item. */
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/jump_label.h>
#include <tarel/kernel.h>
#include <tarel/module.h>
#include <tarel/mutex.h>
#include <tarel/once.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/workqueue.h>

struct once_work {
	struct work_struct work;
	struct static_key_true *key;
	struct module *module;
};

static void once_deferred(struct work_struct *w)
{
	struct once_work *work = container_of(w, struct once_work, work);

	/* Only this work switches a once key off, and only once. */
	BUG_ON(!static_key_enabled(work->key));
	static_branch_disable(work->key);
	module_put(work->module);
	kfree(work);
}

static void once_disable_jump(struct static_key_true *key, struct module *mod)
{
	struct once_work *w;

	/* Without memory the key stays enabled: later calls still find the
	 * done flag set, only a little slower. */
	w = (struct once_work *)kmalloc(sizeof(*w), GFP_ATOMIC);
	if (!w)
		return;

	INIT_WORK(&w->work, once_deferred);
	w->key = key;
	w->module = mod;
	/* The key lives in the module: keep it loaded until the switch. */
	__module_get(mod);
	schedule_work(&w->work);
}

static DEFINE_SPINLOCK(once_lock);

extern "C" bool __do_once_start(bool *done, unsigned long *flags)
{
	/* Taking a spinlock_t leaves interrupts alone here: *flags gets 0. */
	spin_lock_irqsave(&once_lock, *flags);
	if (*done) {
		spin_unlock_irqrestore(&once_lock, *flags);
		return false;
	}

	return true;
}
EXPORT_SYMBOL(__do_once_start);

extern "C" void __do_once_done(bool *done, struct static_key_true *once_key,
			       unsigned long *flags, struct module *mod)
{
	*done = true;
	spin_unlock_irqrestore(&once_lock, *flags);
	once_disable_jump(once_key, mod);
}
EXPORT_SYMBOL(__do_once_done);

static DEFINE_MUTEX(once_mutex);

extern "C" bool __do_once_slow_start(bool *done)
{
	mutex_lock(&once_mutex);
	if (*done) {
		mutex_unlock(&once_mutex);
		return false;
	}

	return true;
}
EXPORT_SYMBOL(__do_once_slow_start);

extern "C" void __do_once_slow_done(bool *done, struct static_key_true *once_key,
				    struct module *mod)
{
	*done = true;
	mutex_unlock(&once_mutex);
	once_disable_jump(once_key, mod);
}
EXPORT_SYMBOL(__do_once_slow_done);
