/* Control-group namespaces, as namespace sets hold them. */
#ifndef _TAREL_CGROUP_NAMESPACE_H
#define _TAREL_CGROUP_NAMESPACE_H

struct cgroup_namespace;
struct user_namespace;

extern "C" {
struct cgroup_namespace *copy_cgroup_ns(unsigned long flags, struct user_namespace *user_ns,
					struct cgroup_namespace *old_ns);
void put_cgroup_ns(struct cgroup_namespace *ns);
}

#endif
