/* What the tick offers the interrupt entry and exit paths. */
#ifndef _TAREL_TICK_H
#define _TAREL_TICK_H

extern "C" {
/* The idle processor takes an interrupt: bring jiffies up to date. */
void tick_irq_enter(void);
/* Leaving an interrupt on an idle processor: reconsider stopping the tick. */
void tick_nohz_irq_exit(void);
/* Whether this processor's tick is stopped. */
bool tick_nohz_tick_stopped(void);
}

#endif
