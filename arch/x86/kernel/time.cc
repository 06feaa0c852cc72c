/* The PC's timers in the start-up sequence: the HPET or the PIT becomes
 * the global tick device behind interrupt 0, once the interrupt
 * controllers exist. */
#include <asm/hpet.h>
#include <asm/ptrace.h>
#include <asm/time.h>
#include <asm/tsc.h>
#include <asm/x86_init.h>
#include <tarel/clockchips.h>
#include <tarel/i8253.h>
#include <tarel/interrupt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/start_kernel.h>

extern "C" {
struct clock_event_device *global_clock_event;
}

static irqreturn_t timer_interrupt(int irq, void *dev_id)
{
	global_clock_event->event_handler(global_clock_event);
	return IRQ_HANDLED;
}

static struct irqaction irq0 = {
	.handler = timer_interrupt,
	.flags = IRQR_NOBALANCING | IRQR_IRQPOLL | IRQR_TIMER_FLAGS,
	.name = "timer",
};

static void setup_default_timer_irq(void)
{
	/* Whichever device is global raises interrupt 0: the HPET in
	 * legacy-replacement mode as well as the PIT. */
	if (setup_irq(0, &irq0))
		pr_info("Failed to register legacy timer interrupt\n");
}

extern "C" void hpet_time_init(void)
{
	if (!hpet_enable())
		setup_pit_timer();
	setup_default_timer_irq();
}

static void x86_late_time_init(void)
{
	x86_init.timers.timer_init();
	/* The interrupt mode is set up after the timers, which the APIC
	 * timer's calibration uses. */
	x86_init.irqs.intr_mode_init();
	tsc_init();
}

extern "C" void time_init(void)
{
	late_time_init = x86_late_time_init;
}

/* The interrupted address, except inside the lock functions, where the
 * caller is credited: the return address is the word at the stack
 * pointer, or the next word when flags were pushed first. */
extern "C" unsigned long profile_pc(struct pt_regs *regs)
{
	unsigned long pc = regs->ip;

	if (!user_mode(regs) && in_lock_functions(pc)) {
		unsigned long *sp = (unsigned long *)regs->sp;

		/* A value with bits from 22 up is a text address, not
		 * flags. */
		if (sp[0] >> 22)
			return sp[0];
		if (sp[1] >> 22)
			return sp[1];
	}
	return pc;
}
