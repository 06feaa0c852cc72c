/* Core scheduler entry points used outside the scheduler. */
#include <tarel/preempt.h>
#include <tarel/sched.h>

extern "C" {

/* Pinning a task to its processor.  Only the nesting depth is kept until
 * the scheduler exists: with one processor there is nowhere to migrate. */
void migrate_disable(void)
{
	current->migration_disabled++;
}

void migrate_enable(void)
{
	current->migration_disabled--;
}

} /* extern "C" */
