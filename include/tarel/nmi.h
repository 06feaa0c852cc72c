/* Telling the lockup detectors that this processor makes progress. */
#ifndef _TAREL_NMI_H
#define _TAREL_NMI_H

#include <tarel/smp.h>

extern "C" void dump_stack(void);

/* The hard- and soft-lockup detectors are not built yet, so there is
 * nobody to tell; they replace these with their own. */
static inline void arch_touch_nmi_watchdog(void) {}
static inline void touch_softlockup_watchdog(void) {}

/* Temporary: back-traces of other processors by NMI come with SMP
 * bring-up; until then only this processor's own is taken, directly
 * (false for another: the caller shows its task instead). */
static inline bool trigger_single_cpu_backtrace(int cpu)
{
	if (cpu != raw_smp_processor_id())
		return false;
	dump_stack();
	return true;
}

static inline void touch_nmi_watchdog(void)
{
	arch_touch_nmi_watchdog();
	touch_softlockup_watchdog();
}

#endif
