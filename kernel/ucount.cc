/* Per-namespace, per-user counts of namespaces and other objects.
 *
 * An entry exists for each (namespace, user) pair with anything counted,
 * in one table of 1024 buckets under ucounts_lock (a sleeping lock in
 * this configuration), which also guards each entry's holder count.  The
 * counters themselves are atomics raised with compare-and-exchange, so a
 * limit is never passed under concurrency.  A charge in a namespace is
 * also a charge in every namespace above it: each level's entry charged
 * for making the namespace (ns->ucounts) continues the chain. */
#include <tarel/bug.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/user_namespace.h>

#define UCOUNTS_HASHTABLE_BITS 10

static struct hlist_head ucounts_hashtable[1 << UCOUNTS_HASHTABLE_BITS];
static DEFINE_SPINLOCK(ucounts_lock);

static struct hlist_head *ucounts_hashentry(struct user_namespace *ns, kuid_t uid)
{
	u64 key = (u64)(unsigned long)ns + __kuid_val(uid);

	return &ucounts_hashtable[(key * 0x61C8864680B583EBULL) >> (64 - UCOUNTS_HASHTABLE_BITS)];
}

static struct ucounts *find_ucounts(struct user_namespace *ns, kuid_t uid,
				    struct hlist_head *hashent)
{
	struct ucounts *ucounts;

	hlist_for_each_entry(ucounts, hashent, node) {
		if (uid_eq(ucounts->uid, uid) && ucounts->ns == ns)
			return ucounts;
	}
	return nullptr;
}

/* The entry of (ns, uid) with one more holder, made if needed; NULL when
 * it cannot be made or holds too many. */
static struct ucounts *get_ucounts(struct user_namespace *ns, kuid_t uid)
{
	struct hlist_head *hashent = ucounts_hashentry(ns, uid);
	struct ucounts *ucounts, *new_ucounts;

	spin_lock(&ucounts_lock);
	ucounts = find_ucounts(ns, uid, hashent);
	if (!ucounts) {
		spin_unlock(&ucounts_lock);
		new_ucounts = (struct ucounts *)kzalloc(sizeof(*new_ucounts), GFP_KERNEL);
		if (!new_ucounts)
			return nullptr;
		new_ucounts->ns = ns;
		new_ucounts->uid = uid;
		new_ucounts->count = 0;
		spin_lock(&ucounts_lock);
		ucounts = find_ucounts(ns, uid, hashent);
		if (ucounts) {
			kfree(new_ucounts);
		} else {
			hlist_add_head(&new_ucounts->node, hashent);
			ucounts = new_ucounts;
		}
	}
	if (ucounts->count == INT_MAX)
		ucounts = nullptr;
	else
		ucounts->count += 1;
	spin_unlock(&ucounts_lock);
	return ucounts;
}

/* Drops one holder; the last unlinks and frees the entry. */
extern "C" void put_ucounts(struct ucounts *ucounts)
{
	bool last;

	spin_lock(&ucounts_lock);
	ucounts->count -= 1;
	last = !ucounts->count;
	if (last)
		hlist_del_init(&ucounts->node);
	spin_unlock(&ucounts_lock);
	if (last)
		kfree(ucounts);
}

/* Raises v by one unless it is at max already. */
static bool atomic_inc_below(atomic_t *v, int max)
{
	int c = atomic_read(v);

	for (;;) {
		if (unlikely(c >= max))
			return false;
		if (atomic_try_cmpxchg(v, &c, c + 1))
			return true;
	}
}

extern "C" struct ucounts *inc_ucount(struct user_namespace *ns, kuid_t uid,
				      enum ucount_type type)
{
	struct ucounts *ucounts, *iter, *bad;
	struct user_namespace *tns;

	ucounts = get_ucounts(ns, uid);
	for (iter = ucounts; iter; iter = tns->ucounts) {
		tns = iter->ns;
		if (!atomic_inc_below(&iter->ucount[type], tns->ucount_max[type]))
			goto fail;
	}
	return ucounts;
fail:
	/* Undo the levels below the one at its limit. */
	bad = iter;
	for (iter = ucounts; iter != bad; iter = iter->ns->ucounts)
		atomic_dec(&iter->ucount[type]);
	put_ucounts(ucounts);
	return nullptr;
}

extern "C" void dec_ucount(struct ucounts *ucounts, enum ucount_type type)
{
	struct ucounts *iter;

	for (iter = ucounts; iter; iter = iter->ns->ucounts) {
		atomic_t *v = &iter->ucount[type];
		int c = atomic_read(v);

		/* Only a positive counter is lowered. */
		do {
			if (WARN(c <= 0, "ucount of type %d decremented from %d\n", type, c))
				break;
		} while (!atomic_try_cmpxchg(v, &c, c - 1));
	}
	put_ucounts(ucounts);
}
