/* The time-stamp counter: its rate, its conversion to nanoseconds and its
 * role as clocksource and scheduler clock. */
#ifndef _ASM_X86_TSC_H
#define _ASM_X86_TSC_H

#include <asm/msr.h>
#include <tarel/types.h>

struct clocksource;

/* Per-CPU conversion: ns = cyc2ns_offset + ((cycles * cyc2ns_mul) >>
 * cyc2ns_shift), in two latched copies. */
struct cyc2ns_data {
	u32 cyc2ns_mul;
	u32 cyc2ns_shift;
	u64 cyc2ns_offset;
};

typedef unsigned long long cycles_t;

struct system_counterval_t {
	u64 cycles;
	struct clocksource *cs;
};

#define MSR_IA32_TSC_ADJUST 0x0000003b

extern "C" {
extern unsigned int cpu_khz;
extern unsigned int tsc_khz;
extern int tsc_clocksource_reliable;
extern unsigned long lpj_fine;

unsigned long native_calibrate_tsc(void);
unsigned long native_calibrate_cpu_early(void);
unsigned long native_calibrate_cpu(void);
unsigned long cpu_khz_from_msr(void);
unsigned long pit_hpet_ptimer_calibrate_cpu(void);
bool determine_cpu_tsc_frequencies(bool early);
void recalibrate_cpu_khz(void);
unsigned long calibrate_delay_is_known(void);

void tsc_early_init(void);
void tsc_init(void);
void mark_tsc_unstable(const char *reason);
int check_tsc_unstable(void);
int unsynchronized_tsc(void);
u64 native_sched_clock(void);
u64 native_sched_clock_from_tsc(u64 tsc);
bool using_native_sched_clock(void);
void cyc2ns_read_begin(struct cyc2ns_data *data);
void cyc2ns_read_end(void);
void set_cyc2ns_scale(unsigned long khz, int cpu, unsigned long long tsc_now);
void tsc_save_sched_clock_state(void);
void tsc_restore_sched_clock_state(void);
struct system_counterval_t convert_art_to_tsc(u64 art);
struct system_counterval_t convert_art_ns_to_tsc(u64 art_ns);
u64 trace_clock_x86_tsc(void);

bool tsc_store_and_check_tsc_adjust(bool bootcpu);
void tsc_verify_tsc_adjust(bool resume);
void mark_tsc_async_resets(const char *reason);
void check_tsc_sync_source(int cpu);
void check_tsc_sync_target(void);
}

#endif
