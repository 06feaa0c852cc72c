/* The local APIC timer's pieces that its tests drive. */
#ifndef _ARCH_X86_KERNEL_APIC_LAPIC_TIMER_H
#define _ARCH_X86_KERNEL_APIC_LAPIC_TIMER_H

#include <asm/processor.h>
#include <tarel/clockchips.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>

/* The clocks the calibration reads; relax runs inside every wait. */
struct lapic_cal_clocks {
	u64 (*tsc)(void);
	unsigned long (*jiffies)(void);
	u32 (*pm)(void);
	u32 (*apic_count)(void);
	void (*relax)(void);
};

extern const struct lapic_cal_clocks lapic_cal_real_clocks;
extern const struct lapic_cal_clocks *lapic_cal_clocks;
extern struct clock_event_device lapic_clockevent;
DECLARE_PER_CPU(struct clock_event_device, lapic_events);

extern "C" {
/* Programs the timer LVT (and the divider and count when counting). */
void __setup_APIC_LVTT(unsigned int clocks, int oneshot, int irqen);
/* The minimum microcode revision of a TSC-deadline erratum, when the
 * processor has one (~0U: no revision is good). */
bool lapic_deadline_min_rev(const struct cpuinfo_x86 *c, u32 *rev);
/* Checks or corrects the measured deltas against the PM timer's;
 * 0 when the PM timer vouched for them. */
int calibrate_by_pmtimer(long deltapm, long *delta, long *deltatsc);
/* 0 when the timer's rate is known and it works. */
int calibrate_APIC_clock(void);
/* Registers this processor's copy of the template. */
void setup_APIC_timer(void);
}

#endif
