/* Hibernation services that memory set-up calls. */
#ifndef _TAREL_SUSPEND_H
#define _TAREL_SUSPEND_H

struct notifier_block;

/* Events of the power-management notifier chain. */
#define PM_HIBERNATION_PREPARE 0x0001	/* going to hibernate */
#define PM_POST_HIBERNATION 0x0002	/* hibernation finished */
#define PM_SUSPEND_PREPARE 0x0003	/* going to suspend */
#define PM_POST_SUSPEND 0x0004		/* suspend finished */

extern "C" {
/* Adds nb to the power-management notifier chain; 0 or an errno. */
int register_pm_notifier(struct notifier_block *nb);
/* True while a system power transition (suspend, hibernation) runs. */
extern bool pm_in_action;
/* Records that the interrupt line irq_number woke the system. */
void pm_system_irq_wakeup(unsigned int irq_number);
/* Page frames [start_pfn, end_pfn) that a hibernation image must not save
 * (firmware areas and holes); use_kmalloc is 0 at start-up. */
void __register_nosave_region(unsigned long start_pfn, unsigned long end_pfn, int use_kmalloc);
}

static inline void register_nosave_region(unsigned long b, unsigned long e)
{
	__register_nosave_region(b, e, 0);
}

#endif
