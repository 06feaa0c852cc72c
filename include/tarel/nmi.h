/* Telling the lockup detectors that this processor makes progress. */
#ifndef _TAREL_NMI_H
#define _TAREL_NMI_H

/* The hard- and soft-lockup detectors are not built yet, so there is
 * nobody to tell; they replace these with their own. */
static inline void arch_touch_nmi_watchdog(void) {}
static inline void touch_softlockup_watchdog(void) {}

static inline void touch_nmi_watchdog(void)
{
	arch_touch_nmi_watchdog();
	touch_softlockup_watchdog();
}

#endif
