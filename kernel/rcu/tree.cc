/* RCU. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: RCU comes with its subsystem. */
extern "C" void rcu_init(void)
{
}

/* Temporary: RCU comes with its subsystem. */
extern "C" void rcu_scheduler_starting(void)
{
}

/* Temporary: RCU comes with its subsystem. */
extern "C" void rcu_end_inkernel_boot(void)
{
}


/* Temporary: quiescent-state reports come with RCU proper. */
extern "C" void rcu_note_context_switch(bool preempt)
{
}

/* Temporary: extended quiescent states come with RCU proper. */
extern "C" void rcu_idle_enter(void)
{
}

/* Temporary: extended quiescent states come with RCU proper. */
extern "C" void rcu_idle_exit(void)
{
}

/* Temporary: interrupt entry and exit on an idle processor matter only to
 * the extended quiescent states of RCU proper (RCU tree issue). */
extern "C" void rcu_irq_enter(void)
{
}

/* Temporary: see rcu_irq_enter. */
extern "C" void rcu_irq_exit(void)
{
}
