/* Bottom-half sections: while a task is inside one, soft interrupts it
 * raises wait until it leaves, and it stays on its processor.  In this
 * configuration a section is per task and never disables preemption. */
#ifndef _TAREL_BOTTOM_HALF_H
#define _TAREL_BOTTOM_HALF_H

extern "C" {
/* Enters a section; the outermost one pins the task to its processor. */
void __local_bh_disable(void);
/* Leaves a section; the outermost end runs the soft interrupts the task
 * raised inside it. */
void __local_bh_enable(void);
/* Leaves a section without running anything. */
void _local_bh_enable(void);
/* 1 while the current task runs a soft interrupt handler, else 0. */
int in_serving_softirq(void);
}

static inline void local_bh_disable(void)
{
	__local_bh_disable();
}

static inline void local_bh_enable(void)
{
	__local_bh_enable();
}

#endif
