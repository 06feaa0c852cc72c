/* What the tick code tells the scheduler when a CPU stops and restarts
 * its tick in idle. */
#ifndef _TAREL_SCHED_NOHZ_H
#define _TAREL_SCHED_NOHZ_H

extern "C" {
/* The load indices: frozen while the tick is stopped, the missed ticks
 * folded when it restarts. */
void cpu_load_update_nohz_start(void);
void cpu_load_update_nohz_stop(void);
/* This CPU joins the idle CPUs balanced on their behalf. */
void nohz_balance_enter_idle(int cpu);
/* The load average's side counters (loadavg.h). */
void calc_load_nohz_start(void);
void calc_load_nohz_stop(void);
}

#endif
