/* Per-user counts of namespaces and other objects.
 *
 * Temporary: one count per type for the whole system, without limits,
 * until user namespaces bring per-user, per-namespace counts. */
#include <tarel/atomic.h>
#include <tarel/cred.h>

struct ucounts {
	atomic_t ucount[UCOUNT_COUNTS];
};

static struct ucounts all_users;

extern "C" struct ucounts *inc_ucount(struct user_namespace *ns, kuid_t uid,
				      enum ucount_type type)
{
	atomic_inc(&all_users.ucount[type]);
	return &all_users;
}

extern "C" void dec_ucount(struct ucounts *ucounts, enum ucount_type type)
{
	atomic_dec(&ucounts->ucount[type]);
}
