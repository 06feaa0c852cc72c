/* The rate limit decision. */
#include <tarel/compiler.h>
#include <tarel/export.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/printk.h>
#include <tarel/ratelimit.h>
#include <tarel/spinlock.h>

extern "C" int ___ratelimit(struct ratelimit_state *rs, const char *func)
{
	unsigned long flags;
	int ret;

	if (!rs->interval)
		return 1;

	/* A caller that finds the state busy competes with another event
	 * right now: it is certainly too busy to print, and waiting here
	 * could deadlock in NMI or interrupt context.  Such an event is not
	 * counted as missed. */
	local_irq_save(flags);
	if (!raw_spin_trylock(&rs->lock)) {
		local_irq_restore(flags);
		return 0;
	}

	if (!rs->begin)
		rs->begin = jiffies;

	if (time_after(jiffies, rs->begin + rs->interval)) {
		if (rs->missed) {
			if (!(rs->flags & RATELIMIT_MSG_ON_RELEASE)) {
				/* Deferred: the caller may hold scheduler or
				 * console locks. */
				printk_deferred(KERN_WARNING "%s: %d callbacks suppressed\n", func,
						rs->missed);
				rs->missed = 0;
			}
		}
		rs->begin = jiffies;
		rs->printed = 0;
	}
	if (rs->burst && rs->burst > rs->printed) {
		rs->printed++;
		ret = 1;
	} else {
		rs->missed++;
		ret = 0;
	}
	raw_spin_unlock(&rs->lock);
	local_irq_restore(flags);

	return ret;
}
EXPORT_SYMBOL(___ratelimit);
