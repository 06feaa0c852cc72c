/* Control-group namespaces.
 *
 * Temporary: control groups come with their subsystem; until then no
 * control-group namespace exists (namespace sets hold NULL), and a new
 * one is refused with -EINVAL. */
#include <tarel/cgroup_namespace.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/nsproxy.h>

extern "C" struct cgroup_namespace *copy_cgroup_ns(unsigned long flags,
						   struct user_namespace *user_ns,
						   struct cgroup_namespace *old_ns)
{
	if (!(flags & CLONE_NEWCGROUP))
		return old_ns;
	return (struct cgroup_namespace *)ERR_PTR(-EINVAL);
}

extern "C" void put_cgroup_ns(struct cgroup_namespace *ns)
{
}
