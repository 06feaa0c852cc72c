/* PID namespaces: their references and their place in a namespace set.
 *
 * Temporary: child namespaces come with namespace creation; until then
 * only the root namespace exists (its references are never dropped to
 * zero), and a request for a new one is refused with -EINVAL. */
#include <tarel/errno.h>
#include <tarel/err.h>
#include <tarel/init.h>
#include <tarel/nsproxy.h>
#include <tarel/pid_namespace.h>
#include <tarel/proc_fs.h>
#include <tarel/slab.h>
#include <tarel/user_namespace.h>

static struct kmem_cache *pid_ns_cachep;

static void delayed_free_pidns(struct callback_head *p)
{
	struct pid_namespace *ns = container_of(p, struct pid_namespace, rcu);

	dec_ucount(ns->ucounts, UCOUNT_PID_NAMESPACES);
	put_user_ns(ns->user_ns);
	kmem_cache_free(pid_ns_cachep, ns);
}

static void destroy_pid_namespace(struct pid_namespace *ns)
{
	idr_destroy(&ns->idr);
	call_rcu(&ns->rcu, delayed_free_pidns);
}

static void free_pid_ns(struct kref *kref)
{
	destroy_pid_namespace(container_of(kref, struct pid_namespace, kref));
}

/* Drops references up the parent chain while counts reach zero; the root
 * namespace is never released. */
extern "C" void put_pid_ns(struct pid_namespace *ns)
{
	struct pid_namespace *parent;

	while (ns != &init_pid_ns) {
		parent = ns->parent;
		if (!kref_put(&ns->kref, free_pid_ns))
			break;
		ns = parent;
	}
}

extern "C" struct pid_namespace *copy_pid_ns(unsigned long flags, struct user_namespace *user_ns,
					     struct pid_namespace *old_ns)
{
	if (!(flags & CLONE_NEWPID))
		return get_pid_ns(old_ns);
	return (struct pid_namespace *)ERR_PTR(-EINVAL);
}

static int __init pid_namespaces_init(void)
{
	pid_ns_cachep = kmem_cache_create("pid_namespace", sizeof(struct pid_namespace), 8,
					  SLAB_PANIC | SLAB_ACCOUNT, nullptr);
	return 0;
}
__initcall(pid_namespaces_init);
