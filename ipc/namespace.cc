/* IPC namespaces.
 *
 * Temporary: System V IPC comes with its subsystem; until then no IPC
 * namespace exists (namespace sets hold NULL), and a new one is refused
 * with -EINVAL. */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/ipc_namespace.h>
#include <tarel/nsproxy.h>

extern "C" struct ipc_namespace *copy_ipcs(unsigned long flags, struct user_namespace *user_ns,
					   struct ipc_namespace *ns)
{
	if (!(flags & CLONE_NEWIPC))
		return ns;
	return (struct ipc_namespace *)ERR_PTR(-EINVAL);
}

extern "C" void put_ipc_ns(struct ipc_namespace *ns)
{
}
