/* Per-user records: one per global user ID that has credentials or
 * processes, in a table of 128 buckets under uidhash_lock (a sleeping
 * lock in this configuration).  The root user's record is static and in
 * its bucket from the start, so that no second record for user 0 can ever
 * be made. */
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/key.h>
#include <tarel/sched/user.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>

#define UIDHASH_BITS 7
#define UIDHASH_SZ (1 << UIDHASH_BITS)
#define UIDHASH_MASK (UIDHASH_SZ - 1)

static constexpr unsigned int uidhashfn(uid_t uid)
{
	return ((uid >> UIDHASH_BITS) + uid) & UIDHASH_MASK;
}

static_assert(uidhashfn(0) == 0, "the root user's bucket is 0");

static struct hlist_head uidhash_table[UIDHASH_SZ] = {
	[0] = { .first = &root_user.uidhash_node },
};

extern "C" {
struct user_struct root_user = {
	.__count = REFCOUNT_INIT(1),
	.processes = ATOMIC_INIT(1),
	.sigpending = ATOMIC_INIT(0),
	.uidhash_node = { .next = nullptr, .pprev = &uidhash_table[0].first },
	.uid = GLOBAL_ROOT_UID,
	.ratelimit = RATELIMIT_STATE_INIT(root_user.ratelimit, 0, 0),
};
}

static DEFINE_SPINLOCK(uidhash_lock);
static struct kmem_cache *uid_cachep;

static struct hlist_head *uidhashentry(kuid_t uid)
{
	return &uidhash_table[uidhashfn(__kuid_val(uid))];
}

/* The record of uid with a reference; the caller holds uidhash_lock. */
static struct user_struct *uid_hash_find(kuid_t uid, struct hlist_head *hashent)
{
	struct user_struct *user;

	hlist_for_each_entry(user, hashent, uidhash_node) {
		if (uid_eq(user->uid, uid)) {
			refcount_inc(&user->__count);
			return user;
		}
	}
	return nullptr;
}

extern "C" struct user_struct *find_user(kuid_t uid)
{
	struct user_struct *ret;

	spin_lock(&uidhash_lock);
	ret = uid_hash_find(uid, uidhashentry(uid));
	spin_unlock(&uidhash_lock);
	return ret;
}

extern "C" void free_uid(struct user_struct *up)
{
	if (!up)
		return;
	if (!refcount_dec_and_lock(&up->__count, &uidhash_lock))
		return;
	hlist_del_init(&up->uidhash_node);
	spin_unlock(&uidhash_lock);
	key_put(up->uid_keyring);
	key_put(up->session_keyring);
	kmem_cache_free(uid_cachep, up);
}

extern "C" struct user_struct *alloc_uid(kuid_t uid)
{
	struct hlist_head *hashent = uidhashentry(uid);
	struct user_struct *up, *new_up;

	up = find_user(uid);
	if (up)
		return up;

	new_up = (struct user_struct *)kmem_cache_zalloc(uid_cachep, GFP_KERNEL);
	if (!new_up)
		return nullptr;
	new_up->uid = uid;
	refcount_set(&new_up->__count, 1);
	ratelimit_state_init(&new_up->ratelimit, HZ, 100);
	ratelimit_set_flags(&new_up->ratelimit, RATELIMIT_MSG_ON_RELEASE);

	/* Another task may have made the record meanwhile: keep its. */
	spin_lock(&uidhash_lock);
	up = uid_hash_find(uid, hashent);
	if (up) {
		spin_unlock(&uidhash_lock);
		key_put(new_up->uid_keyring);
		key_put(new_up->session_keyring);
		kmem_cache_free(uid_cachep, new_up);
		return up;
	}
	hlist_add_head(&new_up->uidhash_node, hashent);
	spin_unlock(&uidhash_lock);
	return new_up;
}

extern "C" int __init uid_cache_init(void)
{
	uid_cachep = kmem_cache_create("uid_cache", sizeof(struct user_struct), 0,
				       SLAB_HWCACHE_ALIGN | SLAB_PANIC, nullptr);
	return 0;
}
subsys_initcall(uid_cache_init);
