/* Asynchronous function calls.
 *
 * Every call is an entry on its domain's pending list and, for registered
 * domains, on async_global_pending, both in cookie order: entries are
 * appended under async_lock as their cookies are taken.  So everything
 * scheduled before cookie c has finished exactly when the first entry of
 * the list has a cookie of at least c. */
#include <tarel/async.h>
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/ktime.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/timekeeping.h>
#include <tarel/wait.h>
#include <tarel/workqueue.h>

#include "workqueue_internal.h"

/* Above this many outstanding calls, new ones run at once in the caller. */
#define MAX_WORK 32768
#define ASYNC_COOKIE_MAX ULLONG_MAX /* all calls */

extern bool initcall_debug;

static async_cookie_t next_cookie = 1;

struct async_entry {
	struct list_head domain_list;
	struct list_head global_list;
	struct work_struct work;
	async_cookie_t cookie;
	async_func_t func;
	void *data;
	struct async_domain *domain;
};

static ASYNC_DOMAIN(async_dfl_domain);
static LIST_HEAD(async_global_pending);
static DEFINE_SPINLOCK(async_lock);
static atomic_t entry_count;
static DECLARE_WAIT_QUEUE_HEAD(async_done);

/* The debug lines only while the system starts. */
static bool async_debug(void)
{
	return initcall_debug && system_state < SYSTEM_RUNNING;
}

static async_cookie_t lowest_in_progress(struct async_domain *domain)
{
	struct list_head *pending = domain ? &domain->pending : &async_global_pending;
	async_cookie_t ret = ASYNC_COOKIE_MAX;
	unsigned long flags;

	spin_lock_irqsave(&async_lock, flags);
	if (!list_empty(pending)) {
		struct async_entry *first;

		if (domain)
			first = list_first_entry(pending, struct async_entry, domain_list);
		else
			first = list_first_entry(pending, struct async_entry, global_list);
		ret = first->cookie;
	}
	spin_unlock_irqrestore(&async_lock, flags);
	return ret;
}

static void async_run_entry_fn(struct work_struct *work)
{
	struct async_entry *entry = container_of(work, struct async_entry, work);
	unsigned long flags;
	ktime_t calltime = 0;

	if (async_debug()) {
		printk(KERN_DEBUG "calling  %lli_%pF @ %i\n", (long long)entry->cookie, entry->func,
			 task_pid_nr(current));
		calltime = ktime_get();
	}
	entry->func(entry->data, entry->cookie);
	if (async_debug()) {
		ktime_t delta = ktime_get() - calltime;

		printk(KERN_DEBUG "initcall %lli_%pF returned 0 after %lld usecs\n",
			 (long long)entry->cookie, entry->func, (long long)(delta >> 10));
	}

	spin_lock_irqsave(&async_lock, flags);
	list_del_init(&entry->domain_list);
	list_del_init(&entry->global_list);
	kfree(entry);
	atomic_dec(&entry_count);
	spin_unlock_irqrestore(&async_lock, flags);

	/* Every waiter re-checks its own condition. */
	wake_up_all(&async_done);
}

static async_cookie_t __async_schedule(async_func_t func, void *data, struct async_domain *domain)
{
	struct async_entry *entry;
	unsigned long flags;
	async_cookie_t newcookie;

	/* The allocation may not sleep: callers may hold locks. */
	entry = (struct async_entry *)kzalloc(sizeof(*entry), GFP_ATOMIC);

	/* Short of memory or overloaded: run it now, in the caller. */
	if (!entry || atomic_read(&entry_count) > MAX_WORK) {
		kfree(entry);
		spin_lock_irqsave(&async_lock, flags);
		newcookie = next_cookie++;
		spin_unlock_irqrestore(&async_lock, flags);

		func(data, newcookie);
		return newcookie;
	}
	INIT_LIST_HEAD(&entry->domain_list);
	INIT_LIST_HEAD(&entry->global_list);
	INIT_WORK(&entry->work, async_run_entry_fn);
	entry->func = func;
	entry->data = data;
	entry->domain = domain;

	spin_lock_irqsave(&async_lock, flags);
	newcookie = entry->cookie = next_cookie++;
	list_add_tail(&entry->domain_list, &domain->pending);
	if (domain->registered)
		list_add_tail(&entry->global_list, &async_global_pending);
	atomic_inc(&entry_count);
	spin_unlock_irqrestore(&async_lock, flags);

	queue_work(system_unbound_wq, &entry->work);
	return newcookie;
}

extern "C" {

async_cookie_t async_schedule(async_func_t func, void *data)
{
	return __async_schedule(func, data, &async_dfl_domain);
}
EXPORT_SYMBOL_GPL(async_schedule);

async_cookie_t async_schedule_domain(async_func_t func, void *data, struct async_domain *domain)
{
	return __async_schedule(func, data, domain);
}
EXPORT_SYMBOL_GPL(async_schedule_domain);

void async_synchronize_full(void)
{
	async_synchronize_full_domain(nullptr);
}
EXPORT_SYMBOL_GPL(async_synchronize_full);

void async_unregister_domain(struct async_domain *domain)
{
	spin_lock_irq(&async_lock);
	WARN_ON(!domain->registered || !list_empty(&domain->pending));
	domain->registered = 0;
	spin_unlock_irq(&async_lock);
}
EXPORT_SYMBOL_GPL(async_unregister_domain);

void async_synchronize_full_domain(struct async_domain *domain)
{
	async_synchronize_cookie_domain(ASYNC_COOKIE_MAX, domain);
}
EXPORT_SYMBOL_GPL(async_synchronize_full_domain);

/* Waits for every call of domain (NULL: of every registered domain) with
 * a cookie below cookie. */
void async_synchronize_cookie_domain(async_cookie_t cookie, struct async_domain *domain)
{
	ktime_t starttime = 0;

	if (async_debug()) {
		printk(KERN_DEBUG "async_waiting @ %i\n", task_pid_nr(current));
		starttime = ktime_get();
	}

	wait_event(async_done, lowest_in_progress(domain) >= cookie);

	if (async_debug()) {
		ktime_t delta = ktime_get() - starttime;

		printk(KERN_DEBUG "async_continuing @ %i after %lli usec\n", task_pid_nr(current),
			 (long long)(delta >> 10));
	}
}
EXPORT_SYMBOL_GPL(async_synchronize_cookie_domain);

void async_synchronize_cookie(async_cookie_t cookie)
{
	async_synchronize_cookie_domain(cookie, &async_dfl_domain);
}
EXPORT_SYMBOL_GPL(async_synchronize_cookie);

bool current_is_async(void)
{
	struct worker *worker = current_wq_worker();

	return worker && worker->current_func == async_run_entry_fn;
}
EXPORT_SYMBOL_GPL(current_is_async);

} /* extern "C" */
