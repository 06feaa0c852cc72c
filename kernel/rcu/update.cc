/* Read-side sections and grace periods.
 *
 * Temporary stand-in until RCU proper (kernel/rcu/tree.cc) lands.  During
 * start-up a single processor runs and nothing preempts a reader, so when a
 * writer asks for a grace period there is no reader in flight: callbacks
 * run at once and synchronize_rcu has nothing to wait for.  RCU proper
 * replaces every function here without changing a caller. */
#include <tarel/compiler.h>
#include <tarel/export.h>
#include <tarel/rcupdate.h>

extern "C" {

void __rcu_read_lock(void)
{
	barrier();
}
EXPORT_SYMBOL(__rcu_read_lock);

void __rcu_read_unlock(void)
{
	barrier();
}
EXPORT_SYMBOL(__rcu_read_unlock);

void call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	func(head);
}
EXPORT_SYMBOL(call_rcu);

void synchronize_rcu(void)
{
	barrier();
}
EXPORT_SYMBOL(synchronize_rcu);

void rcu_barrier(void)
{
	barrier();
}
EXPORT_SYMBOL(rcu_barrier);

} /* extern "C" */
