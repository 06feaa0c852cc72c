/* The 8253/8254 PIT's channel 0 as clock-event device "pit". */
#include <asm/io.h>
#include <tarel/clockchips.h>
#include <tarel/cpumask.h>
#include <tarel/i8253.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>

extern "C" {
DEFINE_RAW_SPINLOCK(i8253_lock);
/* A hypervisor guest platform clears this: its PIT stops by itself. */
bool i8253_clear_counter_on_shutdown = true;
}

/* Each write is followed by the platform's I/O delay. */
static inline void outb_pit(u8 value, u16 port)
{
	outb(value, port);
	inb(0x80);
}

static int pit_shutdown(struct clock_event_device *evt)
{
	if (!clockevent_state_oneshot(evt) && !clockevent_state_periodic(evt))
		return 0;

	scoped_guard<raw_spinlock_t> g(&i8253_lock);
	/* Mode 0 with no count stops the periodic output. */
	outb_pit(0x30, PIT_MODE);
	if (i8253_clear_counter_on_shutdown) {
		outb_pit(0, PIT_CH0);
		outb_pit(0, PIT_CH0);
	}
	return 0;
}

static int pit_set_oneshot(struct clock_event_device *evt)
{
	scoped_guard<raw_spinlock_t> g(&i8253_lock);
	/* Mode 4: software strobe. */
	outb_pit(0x38, PIT_MODE);
	return 0;
}

static int pit_set_periodic(struct clock_event_device *evt)
{
	scoped_guard<raw_spinlock_t> g(&i8253_lock);
	/* Mode 2: rate generator, one tick's latch. */
	outb_pit(0x34, PIT_MODE);
	outb_pit(PIT_LATCH & 0xff, PIT_CH0);
	outb_pit(PIT_LATCH >> 8, PIT_CH0);
	return 0;
}

static int pit_next_event(unsigned long delta, struct clock_event_device *evt)
{
	scoped_guard<raw_spinlock_t> g(&i8253_lock);
	outb_pit(delta & 0xff, PIT_CH0);
	outb_pit(delta >> 8, PIT_CH0);
	return 0;
}

extern "C" {
struct clock_event_device i8253_clockevent = {
	.name = "pit",
};
}

extern "C" void clockevent_i8253_init(bool oneshot)
{
	i8253_clockevent.features = CLOCK_EVT_FEAT_PERIODIC;
	i8253_clockevent.set_state_shutdown = pit_shutdown;
	i8253_clockevent.set_state_periodic = pit_set_periodic;
	i8253_clockevent.rating = 0;
	if (oneshot) {
		i8253_clockevent.features |= CLOCK_EVT_FEAT_ONESHOT;
		i8253_clockevent.set_state_oneshot = pit_set_oneshot;
		i8253_clockevent.set_next_event = pit_next_event;
	}
	i8253_clockevent.cpumask = cpumask_of(smp_processor_id());
	clockevents_config_and_register(&i8253_clockevent, PIT_TICK_RATE, 0xF, 0x7FFF);
}
