/* Network namespaces.
 *
 * Temporary: networking comes with its subsystems; until then no network
 * namespace exists (namespace sets hold NULL), and a new one is refused
 * with -EINVAL. */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/net_namespace.h>
#include <tarel/nsproxy.h>

extern "C" struct net *copy_net_ns(unsigned long flags, struct user_namespace *user_ns,
				   struct net *old_net)
{
	if (!(flags & CLONE_NEWNET))
		return old_net;
	return (struct net *)ERR_PTR(-EINVAL);
}

extern "C" void put_net(struct net *net)
{
}
