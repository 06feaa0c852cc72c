/* Telling the lockup detectors that this processor makes progress. */
#ifndef _TAREL_NMI_H
#define _TAREL_NMI_H

#include <tarel/cpumask.h>
#include <tarel/types.h>
#include <tarel/smp.h>

extern "C" void dump_stack(void);

/* The hard- and soft-lockup detectors are not built yet, so there is
 * nobody to tell; they replace these with their own. */
static inline void arch_touch_nmi_watchdog(void) {}
static inline void touch_softlockup_watchdog(void) {}

static inline void touch_nmi_watchdog(void)
{
	arch_touch_nmi_watchdog();
	touch_softlockup_watchdog();
}

struct cpumask;
struct pt_regs;

extern "C" {
/* Back-traces of the processors of mask (without this one when
 * exclude_self) by NMI; waits up to 10 s for their answers.  raise sends
 * the NMIs to the processors still to answer. */
void nmi_trigger_cpumask_backtrace(const struct cpumask *mask, bool exclude_self,
				   void (*raise)(struct cpumask *mask));
/* In the NMI handler: prints this processor's trace when it was asked
 * for; whether it was. */
bool nmi_cpu_backtrace(struct pt_regs *regs);
/* The architecture's way of sending those NMIs. */
void arch_trigger_cpumask_backtrace(const struct cpumask *mask, bool exclude_self);
/* Processor cycles in watchdog_thresh seconds: the hard lock-up
 * detector's counter period. */
u64 hw_nmi_get_sample_period(int watchdog_thresh);
}

/* A back-trace of one processor by NMI (this one's own is taken
 * directly); true: it was asked for. */
static inline bool trigger_single_cpu_backtrace(int cpu)
{
	arch_trigger_cpumask_backtrace(cpumask_of(cpu), false);
	return true;
}

#endif
