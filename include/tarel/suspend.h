/* Hibernation services that memory set-up calls. */
#ifndef _TAREL_SUSPEND_H
#define _TAREL_SUSPEND_H

extern "C" {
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
