/* Idle and interrupt tracking: when a CPU is idle from RCU's point of
 * view (an extended quiescent state), which the grace-period thread can
 * see from afar through the CPU's dynticks counter.
 *
 * The counter moves by 2 at every entry and exit; bit 1 set means the CPU
 * is not idle, bit 0 asks for special work at the next exit from idle.
 * dynticks_nesting counts process-level non-idle nesting (0: idle);
 * dynticks_nmi_nesting counts interrupt and NMI handlers, odd when the
 * outermost one interrupted idle.  Only the CPU itself changes its
 * record, with interrupts off; others only read the counter atomically
 * or set bit 0 by compare-and-exchange. */
#include <tarel/bug.h>
#include <tarel/irqflags.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/rcupdate.h>

#include "tree.h"

extern "C" {

DEFINE_PER_CPU(struct rcu_dynticks, rcu_dynticks) = {
	.dynticks_nesting = 1,
	.dynticks_nmi_nesting = DYNTICK_IRQ_NONIDLE,
	.dynticks = ATOMIC_INIT(RCU_DYNTICK_CTRL_CTR),
};

void rcu_dynticks_eqs_enter(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	(void)atomic_add_return(RCU_DYNTICK_CTRL_CTR, &rdtp->dynticks);
}

void rcu_dynticks_eqs_exit(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);
	int seq = atomic_add_return(RCU_DYNTICK_CTRL_CTR, &rdtp->dynticks);

	if (seq & RCU_DYNTICK_CTRL_MASK)
		atomic_andnot(RCU_DYNTICK_CTRL_MASK, &rdtp->dynticks);
}

bool rcu_dynticks_curr_cpu_in_eqs(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	return !(atomic_read(&rdtp->dynticks) & RCU_DYNTICK_CTRL_CTR);
}

/* A fully ordered read of the counter, without the request bit. */
int rcu_dynticks_snap(struct rcu_dynticks *rdtp)
{
	return atomic_add_return(0, &rdtp->dynticks) & ~RCU_DYNTICK_CTRL_MASK;
}

bool rcu_dynticks_in_eqs(int snap)
{
	return !(snap & RCU_DYNTICK_CTRL_CTR);
}

/* Whether the CPU passed through idle since snap was taken. */
bool rcu_dynticks_in_eqs_since(struct rcu_dynticks *rdtp, int snap)
{
	return snap != rcu_dynticks_snap(rdtp);
}

/* Asks an idle CPU for special work when it next leaves idle; false as
 * soon as the CPU is seen running. */
bool rcu_eqs_special_set(int cpu)
{
	struct rcu_dynticks *rdtp = &per_cpu(rcu_dynticks, cpu);
	int old, newv;

	do {
		old = atomic_read(&rdtp->dynticks);
		if (old & RCU_DYNTICK_CTRL_CTR)
			return false;
		newv = old | RCU_DYNTICK_CTRL_MASK;
	} while (atomic_cmpxchg(&rdtp->dynticks, old, newv) != old);
	return true;
}

/* Two transitions at once: observers see a passage through idle. */
void rcu_momentary_dyntick_idle(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	rdtp->rcu_need_heavy_qs = false;
	int special = atomic_add_return(2 * RCU_DYNTICK_CTRL_CTR, &rdtp->dynticks);

	WARN_ON_ONCE(!(special & RCU_DYNTICK_CTRL_CTR));
}

/* Interrupts off. */
void rcu_idle_enter(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	WRITE_ONCE(rdtp->dynticks_nmi_nesting, 0);
	if (rdtp->dynticks_nesting != 1) {
		rdtp->dynticks_nesting--;
		return;
	}
	WRITE_ONCE(rdtp->dynticks_nesting, 0);
	rcu_dynticks_eqs_enter();
}

void rcu_idle_exit(void)
{
	struct rcu_dynticks *rdtp;
	unsigned long flags;

	local_irq_save(flags);
	rdtp = this_cpu_ptr(&rcu_dynticks);
	if (rdtp->dynticks_nesting) {
		rdtp->dynticks_nesting++;
	} else {
		rcu_dynticks_eqs_exit();
		WRITE_ONCE(rdtp->dynticks_nesting, 1);
		WRITE_ONCE(rdtp->dynticks_nmi_nesting, DYNTICK_IRQ_NONIDLE);
	}
	local_irq_restore(flags);
}

/* An NMI or interrupt handler begins: a CPU it finds idle is watched
 * again until the outermost handler ends (nesting 1 marks that one). */
void rcu_nmi_enter(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);
	long incby = 2;

	WARN_ON_ONCE(rdtp->dynticks_nmi_nesting < 0);
	if (rcu_dynticks_curr_cpu_in_eqs()) {
		rcu_dynticks_eqs_exit();
		incby = 1;
	}
	WRITE_ONCE(rdtp->dynticks_nmi_nesting, rdtp->dynticks_nmi_nesting + incby);
}

void rcu_nmi_exit(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	WARN_ON_ONCE(rdtp->dynticks_nmi_nesting <= 0);
	WARN_ON_ONCE(rcu_dynticks_curr_cpu_in_eqs());
	if (rdtp->dynticks_nmi_nesting != 1) {
		WRITE_ONCE(rdtp->dynticks_nmi_nesting, rdtp->dynticks_nmi_nesting - 2);
		return;
	}
	WRITE_ONCE(rdtp->dynticks_nmi_nesting, 0);
	rcu_dynticks_eqs_enter();
}

void rcu_irq_enter(void)
{
	rcu_nmi_enter();
}

void rcu_irq_exit(void)
{
	rcu_nmi_exit();
}

void rcu_irq_enter_irqson(void)
{
	unsigned long flags;

	local_irq_save(flags);
	rcu_irq_enter();
	local_irq_restore(flags);
}

void rcu_irq_exit_irqson(void)
{
	unsigned long flags;

	local_irq_save(flags);
	rcu_irq_exit();
	local_irq_restore(flags);
}

bool rcu_is_watching(void)
{
	bool ret;

	preempt_disable_notrace();
	ret = !rcu_dynticks_curr_cpu_in_eqs();
	preempt_enable_notrace();
	return ret;
}

/* The interrupt being handled came from idle and is not nested. */
int rcu_is_cpu_rrupt_from_idle(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	return rdtp->dynticks_nesting <= 0 && rdtp->dynticks_nmi_nesting <= 1;
}

} /* extern "C" */
