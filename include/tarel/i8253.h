/* The 8253/8254 programmable interval timer. */
#ifndef _TAREL_I8253_H
#define _TAREL_I8253_H

#include <tarel/spinlock_types.h>
#include <tarel/types.h>

/* The PIT's input clock, and the latch of one 250 Hz tick. */
#define PIT_TICK_RATE 1193182ul
#define CLOCK_TICK_RATE PIT_TICK_RATE
#define PIT_LATCH ((PIT_TICK_RATE + 250 / 2) / 250)

#define PIT_MODE 0x43
#define PIT_CH0 0x40
#define PIT_CH2 0x42

extern "C" {
/* Serialises every PIT port sequence. */
extern raw_spinlock_t i8253_lock;
extern bool i8253_clear_counter_on_shutdown;
extern struct clock_event_device i8253_clockevent;

void clockevent_i8253_init(bool oneshot);
void setup_pit_timer(void);
}

#endif
