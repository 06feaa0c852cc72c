/* The dentry cache: the names path walking has seen, each linking a
 * parent, a name and an inode (or none, for a name known not to exist).
 *
 * Lock order: rename_lock (write) outermost for moves; an inode's i_lock,
 * then a parent's d_lock, then a child's d_lock (nested class), then a
 * hash-bucket lock.  Code holding a child's d_lock that needs the parent's
 * only try-locks it, else drops the child's and relocks in order
 * (__lock_parent) and checks again.  The shrinker holds the unused list's
 * lock and only try-locks d_lock.
 *
 * Lock-free walkers read d_inode, d_name and d_parent under d_seq and
 * rename_lock; dentries they may see are freed after a grace period
 * (DENTRY_NORCU ones at once).  Every child holds a reference on its
 * parent; the count of a killed dentry is negative.  Killing climbs the
 * parent chain iteratively, never by recursion. */

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/fs_struct.h>
#include <tarel/fsnotify.h>
#include <tarel/init.h>
#include <tarel/kstrtox.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/security.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/swait.h>
#include <tarel/sysctl.h>
#include <tarel/vmstat.h>

#include "internal.h"

extern "C" {
DEFINE_SEQLOCK(rename_lock);
struct dentry_stat_t dentry_stat = { .age_limit = 45 };
struct kmem_cache *names_cachep __read_mostly;
void files_init(void);
void files_maxfiles_init(void);
void mnt_init(void);
void bdev_cache_init(void);
void chrdev_init(void);
}

const struct qstr empty_name = QSTR_INIT("", 0);
const struct qstr slash_name = QSTR_INIT("/", 1);

static struct kmem_cache *dentry_cache __read_mostly;

static DEFINE_PER_CPU(long, nr_dentry);
static DEFINE_PER_CPU(long, nr_dentry_unused);

static unsigned int d_hash_shift __read_mostly;
static struct hlist_bl_head *dentry_hashtable __read_mostly;

static inline struct hlist_bl_head *d_hash(unsigned int hash)
{
	return dentry_hashtable + (hash >> d_hash_shift);
}

#define IN_LOOKUP_SHIFT 10
static struct hlist_bl_head in_lookup_hashtable[1 << IN_LOOKUP_SHIFT];

static inline struct hlist_bl_head *in_lookup_hash(const struct dentry *parent, unsigned int hash)
{
	u32 h = (u32)(hash + ((unsigned long)parent >> 6)) * 0x61C88647u;

	return in_lookup_hashtable + (h >> (32 - IN_LOOKUP_SHIFT));
}

static long get_nr_dentry(void)
{
	long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += per_cpu(nr_dentry, i);
	return sum < 0 ? 0 : sum;
}

static long get_nr_dentry_unused(void)
{
	long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += per_cpu(nr_dentry_unused, i);
	return sum < 0 ? 0 : sum;
}

extern "C" int proc_nr_dentry(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos)
{
	dentry_stat.nr_dentry = get_nr_dentry();
	dentry_stat.nr_unused = get_nr_dentry_unused();
	return proc_doulongvec_minmax(table, write, buffer, lenp, ppos);
}

/* d_seq write sections keep preemption off, so a lock-free reader never
 * waits on a writer that does not run. */
static inline void d_seq_write_begin(struct dentry *dentry)
{
	preempt_disable();
	raw_write_seqcount_begin(&dentry->d_seq);
}

static inline void d_seq_write_end(struct dentry *dentry)
{
	raw_write_seqcount_end(&dentry->d_seq);
	preempt_enable();
}

/* Advances d_seq by 2: walkers holding an older sample fail. */
static inline void d_seq_invalidate(struct dentry *dentry)
{
	preempt_disable();
	smp_wmb();
	WRITE_ONCE(dentry->d_seq.sequence, dentry->d_seq.sequence + 2);
	preempt_enable();
}

static inline int dentry_cmp(const struct dentry *dentry, const unsigned char *ct, unsigned tcount)
{
	const unsigned char *cs = READ_ONCE(dentry->d_name.name);

	return dentry_string_cmp(cs, ct, tcount);
}

/* A block shared by every dentry and snapshot naming it. */
struct external_name {
	union {
		atomic_t count;
		struct rcu_head head;
	} u;
	unsigned char name[];
};

static inline struct external_name *external_name(struct dentry *dentry)
{
	return container_of(dentry->d_name.name, struct external_name, name[0]);
}

static inline int dname_external(const struct dentry *dentry)
{
	return dentry->d_name.name != dentry->d_iname;
}

static void account_external_name(struct external_name *p, long sign)
{
	mod_node_page_state(page_pgdat(virt_to_head_page(p)), NR_INDIRECTLY_RECLAIMABLE_BYTES,
			    sign * (long)ksize(p));
}

static void __d_free(struct rcu_head *head)
{
	struct dentry *dentry = container_of(head, struct dentry, d_u.d_rcu);

	kmem_cache_free(dentry_cache, dentry);
}

static void __d_free_external_name(struct rcu_head *head)
{
	struct external_name *name = container_of(head, struct external_name, u.head);

	account_external_name(name, -1);
	kfree(name);
}

static void __d_free_external(struct rcu_head *head)
{
	struct dentry *dentry = container_of(head, struct dentry, d_u.d_rcu);

	__d_free_external_name(&external_name(dentry)->u.head);
	kmem_cache_free(dentry_cache, dentry);
}

extern "C" void release_dentry_name_snapshot(struct name_snapshot *name)
{
	if (unlikely(name->name != name->inline_name)) {
		struct external_name *p = container_of(name->name, struct external_name, name[0]);

		if (unlikely(atomic_dec_and_test(&p->u.count)))
			call_rcu(&p->u.head, __d_free_external_name);
	}
}
EXPORT_SYMBOL(release_dentry_name_snapshot);

extern "C" void take_dentry_name_snapshot(struct name_snapshot *name, struct dentry *dentry)
{
	spin_lock(&dentry->d_lock);
	if (unlikely(dname_external(dentry))) {
		struct external_name *p = external_name(dentry);

		atomic_inc(&p->u.count);
		spin_unlock(&dentry->d_lock);
		name->name = p->name;
	} else {
		memcpy(name->inline_name, dentry->d_iname, dentry->d_name.len + 1);
		spin_unlock(&dentry->d_lock);
		name->name = name->inline_name;
	}
}
EXPORT_SYMBOL(take_dentry_name_snapshot);

static void dentry_free(struct dentry *dentry)
{
	WARN_ON(!hlist_unhashed(&dentry->d_u.d_alias));
	if (unlikely(dname_external(dentry))) {
		struct external_name *p = external_name(dentry);

		if (likely(atomic_dec_and_test(&p->u.count))) {
			call_rcu(&dentry->d_u.d_rcu, __d_free_external);
			return;
		}
	}
	if (dentry->d_flags & DENTRY_NORCU)
		__d_free(&dentry->d_u.d_rcu);
	else
		call_rcu(&dentry->d_u.d_rcu, __d_free);
}

/* ----- the unused list and shrink lists ----- */

#define D_FLAG_VERIFY(dentry, x) WARN_ON_ONCE(((dentry)->d_flags & (DENTRY_LRU_LIST | DENTRY_SHRINK_LIST)) != (x))

static void d_lru_add(struct dentry *dentry)
{
	D_FLAG_VERIFY(dentry, 0);
	dentry->d_flags |= DENTRY_LRU_LIST;
	this_cpu_inc(nr_dentry_unused);
	WARN_ON_ONCE(!list_lru_add(&dentry->d_sb->s_dentry_lru, &dentry->d_lru));
}

static void d_lru_del(struct dentry *dentry)
{
	D_FLAG_VERIFY(dentry, DENTRY_LRU_LIST);
	dentry->d_flags &= ~DENTRY_LRU_LIST;
	this_cpu_dec(nr_dentry_unused);
	WARN_ON_ONCE(!list_lru_del(&dentry->d_sb->s_dentry_lru, &dentry->d_lru));
}

static void d_shrink_del(struct dentry *dentry)
{
	D_FLAG_VERIFY(dentry, DENTRY_SHRINK_LIST | DENTRY_LRU_LIST);
	list_del_init(&dentry->d_lru);
	dentry->d_flags &= ~(DENTRY_SHRINK_LIST | DENTRY_LRU_LIST);
	this_cpu_dec(nr_dentry_unused);
}

static void d_shrink_add(struct dentry *dentry, struct list_head *list)
{
	D_FLAG_VERIFY(dentry, 0);
	list_add(&dentry->d_lru, list);
	dentry->d_flags |= DENTRY_SHRINK_LIST | DENTRY_LRU_LIST;
	this_cpu_inc(nr_dentry_unused);
}

/* Within an isolate callback: the list's own lock is held. */
static void d_lru_isolate(struct list_lru_one *lru, struct dentry *dentry)
{
	D_FLAG_VERIFY(dentry, DENTRY_LRU_LIST);
	dentry->d_flags &= ~DENTRY_LRU_LIST;
	this_cpu_dec(nr_dentry_unused);
	list_lru_isolate(lru, &dentry->d_lru);
}

static void d_lru_shrink_move(struct list_lru_one *lru, struct dentry *dentry,
			      struct list_head *list)
{
	D_FLAG_VERIFY(dentry, DENTRY_LRU_LIST);
	dentry->d_flags |= DENTRY_SHRINK_LIST;
	list_lru_isolate_move(lru, &dentry->d_lru, list);
}

/* ----- hashing ----- */

static void ___d_drop(struct dentry *dentry)
{
	struct hlist_bl_head *b;

	if (unlikely(IS_ROOT(dentry)))
		b = &dentry->d_sb->s_roots;
	else
		b = d_hash(dentry->d_name.hash);

	hlist_bl_lock(b);
	__hlist_bl_del(&dentry->d_hash);
	hlist_bl_unlock(b);
}

extern "C" void __d_drop(struct dentry *dentry)
{
	if (!d_unhashed(dentry)) {
		___d_drop(dentry);
		dentry->d_hash.pprev = nullptr;
		d_seq_invalidate(dentry);
	}
}
EXPORT_SYMBOL(__d_drop);

extern "C" void d_drop(struct dentry *dentry)
{
	spin_lock(&dentry->d_lock);
	__d_drop(dentry);
	spin_unlock(&dentry->d_lock);
}
EXPORT_SYMBOL(d_drop);

static void __d_rehash(struct dentry *entry)
{
	struct hlist_bl_head *b = d_hash(entry->d_name.hash);

	hlist_bl_lock(b);
	hlist_bl_add_head_rcu(&entry->d_hash, b);
	hlist_bl_unlock(b);
}

extern "C" void d_rehash(struct dentry *entry)
{
	spin_lock(&entry->d_lock);
	__d_rehash(entry);
	spin_unlock(&entry->d_lock);
}
EXPORT_SYMBOL(d_rehash);

/* ----- types and the inode ----- */

extern "C" unsigned int d_flags_for_inode(struct inode *inode)
{
	unsigned add_flags = DENTRY_REGULAR_TYPE;

	if (!inode)
		return DENTRY_MISS_TYPE;

	if (S_ISDIR(inode->i_mode)) {
		add_flags = DENTRY_DIRECTORY_TYPE;
		if (unlikely(!(inode->i_opflags & INODE_OP_LOOKUP))) {
			if (unlikely(!inode->i_op->lookup))
				add_flags = DENTRY_AUTODIR_TYPE;
			else
				inode->i_opflags |= INODE_OP_LOOKUP;
		}
		goto type_determined;
	}

	if (unlikely(!(inode->i_opflags & INODE_OP_NOFOLLOW))) {
		if (unlikely(inode->i_op->get_link)) {
			add_flags = DENTRY_SYMLINK_TYPE;
			goto type_determined;
		}
		inode->i_opflags |= INODE_OP_NOFOLLOW;
	}

	if (unlikely(!S_ISREG(inode->i_mode)))
		add_flags = DENTRY_SPECIAL_TYPE;

type_determined:
	if (unlikely(inode->i_flags & INODE_AUTOMOUNT))
		add_flags |= DENTRY_NEED_AUTOMOUNT;
	return add_flags;
}

/* A parent's inode watches its children's events. */
#define FS_EVENT_ON_CHILD 0x08000000
#define FS_EVENTS_POSS_ON_CHILD 0x303ff

static void fsnotify_update_flags(struct dentry *dentry)
{
	struct dentry *parent = dentry->d_parent;
	struct inode *pi = parent->d_inode;
	bool watched = pi && (pi->i_fsnotify_mask & FS_EVENT_ON_CHILD) &&
		       (pi->i_fsnotify_mask & FS_EVENTS_POSS_ON_CHILD);

	if (watched)
		dentry->d_flags |= DENTRY_FSNOTIFY_PARENT_WATCHED;
	else
		dentry->d_flags &= ~DENTRY_FSNOTIFY_PARENT_WATCHED;
}

static inline void __d_set_inode_and_type(struct dentry *dentry, struct inode *inode,
					  unsigned type_flags)
{
	unsigned flags;

	dentry->d_inode = inode;
	flags = READ_ONCE(dentry->d_flags);
	flags &= ~(DENTRY_ENTRY_TYPE | DENTRY_FALLTHRU);
	flags |= type_flags;
	WRITE_ONCE(dentry->d_flags, flags);
}

static inline void __d_clear_type_and_inode(struct dentry *dentry)
{
	unsigned flags = READ_ONCE(dentry->d_flags);

	flags &= ~(DENTRY_ENTRY_TYPE | DENTRY_FALLTHRU);
	WRITE_ONCE(dentry->d_flags, flags);
	dentry->d_inode = nullptr;
}

/* Entered with d_lock and the inode's i_lock held; releases both. */
static void dentry_unlink_inode(struct dentry *dentry)
{
	struct inode *inode = dentry->d_inode;

	d_seq_write_begin(dentry);
	__d_clear_type_and_inode(dentry);
	hlist_del_init(&dentry->d_u.d_alias);
	d_seq_write_end(dentry);
	spin_unlock(&dentry->d_lock);
	spin_unlock(&inode->i_lock);
	if (!inode->i_nlink)
		fsnotify_inoderemove(inode);
	if (dentry->d_op && dentry->d_op->d_iput)
		dentry->d_op->d_iput(dentry, inode);
	else
		iput(inode);
}

/* ----- killing ----- */

/* Unlinks a dying dentry from its parent; a tree walk resuming from it
 * must never land on a cursor, which may move. */
static inline void dentry_unlist(struct dentry *dentry, struct dentry *parent)
{
	struct dentry *next;

	dentry->d_flags |= DENTRY_KILLED;
	if (unlikely(list_empty(&dentry->d_child)))
		return;
	__list_del_entry(&dentry->d_child);
	next = list_entry(dentry->d_child.next, struct dentry, d_child);
	while (&next->d_child != &parent->d_subdirs) {
		if (!(next->d_flags & DENTRY_CURSOR))
			break;
		dentry->d_child.next = next->d_child.next;
		next = list_entry(next->d_child.next, struct dentry, d_child);
	}
}

/* Entered with d_lock, the parent's d_lock (unless a root) and the
 * inode's i_lock (if positive); releases them all. */
static void __dentry_kill(struct dentry *dentry)
{
	struct dentry *parent = nullptr;
	bool can_free = true;

	if (!IS_ROOT(dentry))
		parent = dentry->d_parent;

	lockref_mark_dead(&dentry->d_lockref);

	if (dentry->d_flags & DENTRY_OP_PRUNE)
		dentry->d_op->d_prune(dentry);

	if (dentry->d_flags & DENTRY_LRU_LIST) {
		if (!(dentry->d_flags & DENTRY_SHRINK_LIST))
			d_lru_del(dentry);
	}
	__d_drop(dentry);
	dentry_unlist(dentry, parent);
	if (parent)
		spin_unlock(&parent->d_lock);
	if (dentry->d_inode)
		dentry_unlink_inode(dentry);
	else
		spin_unlock(&dentry->d_lock);
	this_cpu_dec(nr_dentry);
	if (dentry->d_op && dentry->d_op->d_release)
		dentry->d_op->d_release(dentry);

	spin_lock(&dentry->d_lock);
	if (dentry->d_flags & DENTRY_SHRINK_LIST) {
		dentry->d_flags |= DENTRY_MAY_FREE;
		can_free = false;
	}
	spin_unlock(&dentry->d_lock);
	if (likely(can_free))
		dentry_free(dentry);
}

static struct dentry *__lock_parent(struct dentry *dentry)
{
	struct dentry *parent;

	rcu_read_lock();
	spin_unlock(&dentry->d_lock);
again:
	parent = READ_ONCE(dentry->d_parent);
	spin_lock(&parent->d_lock);
	if (unlikely(parent != dentry->d_parent)) {
		spin_unlock(&parent->d_lock);
		goto again;
	}
	rcu_read_unlock();
	if (parent != dentry)
		spin_lock_nested(&dentry->d_lock, DENTRY_D_LOCK_NESTED);
	else
		parent = nullptr;
	return parent;
}

static inline struct dentry *lock_parent(struct dentry *dentry)
{
	struct dentry *parent = dentry->d_parent;

	if (IS_ROOT(dentry))
		return nullptr;
	if (likely(spin_trylock(&parent->d_lock)))
		return parent;
	return __lock_parent(dentry);
}

static inline bool retain_dentry(struct dentry *dentry)
{
	WARN_ON(d_in_lookup(dentry));

	if (unlikely(d_unhashed(dentry)))
		return false;
	if (unlikely(dentry->d_flags & DENTRY_DISCONNECTED))
		return false;
	if (unlikely(dentry->d_flags & DENTRY_OP_DELETE)) {
		if (dentry->d_op->d_delete(dentry))
			return false;
	}
	return true;
}

/* Keeps a dentry whose count fell to 0: on the unused list, or marked
 * referenced when it is already there.  d_lock is held. */
static void keep_unused(struct dentry *dentry)
{
	dentry->d_lockref.count--;
	if (unlikely(!(dentry->d_flags & DENTRY_LRU_LIST)))
		d_lru_add(dentry);
	else if (unlikely(!(dentry->d_flags & DENTRY_REFERENCED)))
		dentry->d_flags |= DENTRY_REFERENCED;
}

/* Entered with d_lock held and the count 1.  Returns the parent whose
 * reference must now be dropped, or NULL. */
static struct dentry *dentry_kill(struct dentry *dentry)
{
	struct inode *inode = dentry->d_inode;
	struct dentry *parent = nullptr;

	if (inode && unlikely(!spin_trylock(&inode->i_lock)))
		goto slow_positive;

	if (!IS_ROOT(dentry)) {
		parent = dentry->d_parent;
		if (unlikely(!spin_trylock(&parent->d_lock))) {
			parent = __lock_parent(dentry);
			if (likely(inode || !dentry->d_inode))
				goto got_locks;
			/* Negative became positive meanwhile. */
			if (parent)
				spin_unlock(&parent->d_lock);
			inode = dentry->d_inode;
			goto slow_positive;
		}
	}
	__dentry_kill(dentry);
	return parent;

slow_positive:
	spin_unlock(&dentry->d_lock);
	spin_lock(&inode->i_lock);
	spin_lock(&dentry->d_lock);
	parent = lock_parent(dentry);
got_locks:
	if (unlikely(dentry->d_lockref.count != 1)) {
		dentry->d_lockref.count--;
	} else if (likely(!retain_dentry(dentry))) {
		__dentry_kill(dentry);
		return parent;
	} else {
		keep_unused(dentry);
	}
	if (inode)
		spin_unlock(&inode->i_lock);
	if (parent)
		spin_unlock(&parent->d_lock);
	spin_unlock(&dentry->d_lock);
	return nullptr;
}

/* Drops a reference when the count stays above 1 (true), else returns
 * false with d_lock held and the count unchanged. */
static inline bool fast_dput(struct dentry *dentry)
{
	if (dentry->d_flags & DENTRY_OP_DELETE)
		return lockref_put_or_lock(&dentry->d_lockref);

	spin_lock(&dentry->d_lock);
	if (dentry->d_lockref.count > 1) {
		dentry->d_lockref.count--;
		spin_unlock(&dentry->d_lock);
		return true;
	}
	return false;
}

extern "C" void dput(struct dentry *dentry)
{
	while (dentry) {
		rcu_read_lock();
		if (likely(fast_dput(dentry))) {
			rcu_read_unlock();
			return;
		}
		rcu_read_unlock();

		if (likely(retain_dentry(dentry))) {
			keep_unused(dentry);
			spin_unlock(&dentry->d_lock);
			return;
		}
		dentry = dentry_kill(dentry);
	}
}
EXPORT_SYMBOL(dput);

extern "C" struct dentry *dget_parent(struct dentry *dentry)
{
	int gotref;
	struct dentry *ret;
	unsigned seq;

	seq = raw_read_seqcount_begin(&dentry->d_seq);
	rcu_read_lock();
	ret = READ_ONCE(dentry->d_parent);
	gotref = lockref_get_not_zero(&ret->d_lockref);
	rcu_read_unlock();
	if (likely(gotref)) {
		if (!read_seqcount_retry(&dentry->d_seq, seq))
			return ret;
		dput(ret);
	}

repeat:
	rcu_read_lock();
	ret = dentry->d_parent;
	spin_lock(&ret->d_lock);
	if (unlikely(ret != dentry->d_parent)) {
		spin_unlock(&ret->d_lock);
		rcu_read_unlock();
		goto repeat;
	}
	rcu_read_unlock();
	BUG_ON(!ret->d_lockref.count);
	ret->d_lockref.count++;
	spin_unlock(&ret->d_lock);
	return ret;
}
EXPORT_SYMBOL(dget_parent);

/* ----- the shrinker ----- */

/* Locks a dentry on a shrink list for killing: d_lock is held on entry
 * and on return; true with the inode's and parent's locks taken too. */
static bool shrink_lock_dentry(struct dentry *dentry)
{
	struct inode *inode;
	struct dentry *parent;

	if (dentry->d_lockref.count)
		return false;

	inode = dentry->d_inode;
	if (inode && unlikely(!spin_trylock(&inode->i_lock))) {
		spin_unlock(&dentry->d_lock);
		spin_lock(&inode->i_lock);
		spin_lock(&dentry->d_lock);
		if (unlikely(dentry->d_lockref.count))
			goto out;
		if (unlikely(inode != dentry->d_inode))
			goto out;
	}

	parent = dentry->d_parent;
	if (IS_ROOT(dentry) || likely(spin_trylock(&parent->d_lock)))
		return true;

	spin_unlock(&dentry->d_lock);
	spin_lock(&parent->d_lock);
	if (unlikely(parent != dentry->d_parent)) {
		spin_unlock(&parent->d_lock);
		spin_lock(&dentry->d_lock);
		goto out;
	}
	spin_lock_nested(&dentry->d_lock, DENTRY_D_LOCK_NESTED);
	if (likely(!dentry->d_lockref.count))
		return true;
	spin_unlock(&parent->d_lock);
out:
	if (inode)
		spin_unlock(&inode->i_lock);
	return false;
}

static void shrink_dentry_list(struct list_head *list)
{
	while (!list_empty(list)) {
		struct dentry *dentry, *parent;

		dentry = list_entry(list->prev, struct dentry, d_lru);
		spin_lock(&dentry->d_lock);
		rcu_read_lock();
		if (!shrink_lock_dentry(dentry)) {
			bool can_free = false;

			rcu_read_unlock();
			d_shrink_del(dentry);
			if (dentry->d_lockref.count < 0)
				can_free = dentry->d_flags & DENTRY_MAY_FREE;
			spin_unlock(&dentry->d_lock);
			if (can_free)
				dentry_free(dentry);
			continue;
		}
		rcu_read_unlock();
		d_shrink_del(dentry);
		parent = dentry->d_parent;
		__dentry_kill(dentry);
		if (parent == dentry)
			continue;
		/* Ancestors that become unused die too: linear in the tree. */
		dentry = parent;
		while (dentry && !lockref_put_or_lock(&dentry->d_lockref))
			dentry = dentry_kill(dentry);
	}
}

static enum lru_status dentry_lru_isolate(struct list_head *item, struct list_lru_one *lru,
					  spinlock_t *lru_lock, void *arg)
{
	struct list_head *freeable = (struct list_head *)arg;
	struct dentry *dentry = container_of(item, struct dentry, d_lru);

	if (!spin_trylock(&dentry->d_lock))
		return LRU_SKIP;

	/* Referenced after it became unused: no longer the shrinker's. */
	if (dentry->d_lockref.count) {
		d_lru_isolate(lru, dentry);
		spin_unlock(&dentry->d_lock);
		return LRU_REMOVED;
	}

	if (dentry->d_flags & DENTRY_REFERENCED) {
		dentry->d_flags &= ~DENTRY_REFERENCED;
		spin_unlock(&dentry->d_lock);
		return LRU_ROTATE;
	}

	d_lru_shrink_move(lru, dentry, freeable);
	spin_unlock(&dentry->d_lock);
	return LRU_REMOVED;
}

extern "C" long prune_dcache_sb(struct super_block *sb, struct shrink_control *sc)
{
	LIST_HEAD(dispose);
	long freed;

	freed = list_lru_walk_one(&sb->s_dentry_lru, sc->nid, sc->memcg, dentry_lru_isolate,
				  &dispose, &sc->nr_to_scan);
	shrink_dentry_list(&dispose);
	return freed;
}

static enum lru_status dentry_lru_isolate_shrink(struct list_head *item, struct list_lru_one *lru,
						 spinlock_t *lru_lock, void *arg)
{
	struct list_head *freeable = (struct list_head *)arg;
	struct dentry *dentry = container_of(item, struct dentry, d_lru);

	if (!spin_trylock(&dentry->d_lock))
		return LRU_SKIP;
	d_lru_shrink_move(lru, dentry, freeable);
	spin_unlock(&dentry->d_lock);
	return LRU_REMOVED;
}

extern "C" void shrink_dcache_sb(struct super_block *sb)
{
	do {
		LIST_HEAD(dispose);

		list_lru_walk(&sb->s_dentry_lru, dentry_lru_isolate_shrink, &dispose, 1024);
		shrink_dentry_list(&dispose);
	} while (list_lru_count(&sb->s_dentry_lru) > 0);
}
EXPORT_SYMBOL(shrink_dcache_sb);

/* ----- the tree walk ----- */

extern "C" void d_walk(struct dentry *parent, void *data,
		       enum d_walk_ret (*enter)(void *, struct dentry *))
{
	struct dentry *this_parent;
	struct list_head *next;
	unsigned seq = 0;
	enum d_walk_ret ret;
	bool retry = true;

again:
	read_seqbegin_or_lock(&rename_lock, &seq);
	this_parent = parent;
	spin_lock(&this_parent->d_lock);

	ret = enter(data, this_parent);
	switch (ret) {
	case D_WALK_CONTINUE:
		break;
	case D_WALK_QUIT:
	case D_WALK_SKIP:
		goto out_unlock;
	case D_WALK_NORETRY:
		retry = false;
		break;
	}
repeat:
	next = this_parent->d_subdirs.next;
resume:
	while (next != &this_parent->d_subdirs) {
		struct list_head *tmp = next;
		struct dentry *dentry = list_entry(tmp, struct dentry, d_child);

		next = tmp->next;

		if (unlikely(dentry->d_flags & DENTRY_CURSOR))
			continue;

		spin_lock_nested(&dentry->d_lock, DENTRY_D_LOCK_NESTED);

		ret = enter(data, dentry);
		switch (ret) {
		case D_WALK_CONTINUE:
			break;
		case D_WALK_QUIT:
			spin_unlock(&dentry->d_lock);
			goto out_unlock;
		case D_WALK_NORETRY:
			retry = false;
			break;
		case D_WALK_SKIP:
			spin_unlock(&dentry->d_lock);
			continue;
		}

		if (!list_empty(&dentry->d_subdirs)) {
			spin_unlock(&this_parent->d_lock);
			this_parent = dentry;
			goto repeat;
		}
		spin_unlock(&dentry->d_lock);
	}
	/* All done at this level: ascend and resume the search. */
	rcu_read_lock();
ascend:
	if (this_parent != parent) {
		struct dentry *child = this_parent;

		this_parent = child->d_parent;

		spin_unlock(&child->d_lock);
		spin_lock(&this_parent->d_lock);

		/* Might have been moved or killed meanwhile. */
		if (need_seqretry(&rename_lock, seq))
			goto rename_retry;
		do {
			next = child->d_child.next;
			if (next == &this_parent->d_subdirs)
				goto ascend;
			child = list_entry(next, struct dentry, d_child);
		} while (unlikely(child->d_flags & DENTRY_KILLED));
		rcu_read_unlock();
		goto resume;
	}
	if (need_seqretry(&rename_lock, seq))
		goto rename_retry;
	rcu_read_unlock();

out_unlock:
	spin_unlock(&this_parent->d_lock);
	done_seqretry(&rename_lock, seq);
	return;

rename_retry:
	spin_unlock(&this_parent->d_lock);
	rcu_read_unlock();
	BUG_ON(seq & 1);
	if (!retry)
		return;
	seq = 1;
	goto again;
}
EXPORT_SYMBOL_GPL(d_walk);

struct select_data {
	struct dentry *start;
	int found;
	struct list_head dispose;
};

static enum d_walk_ret select_collect(void *_data, struct dentry *dentry)
{
	struct select_data *data = (struct select_data *)_data;
	enum d_walk_ret ret = D_WALK_CONTINUE;

	if (data->start == dentry)
		goto out;

	if (dentry->d_flags & DENTRY_SHRINK_LIST) {
		data->found++;
	} else {
		if (dentry->d_flags & DENTRY_LRU_LIST)
			d_lru_del(dentry);
		if (!dentry->d_lockref.count) {
			d_shrink_add(dentry, &data->dispose);
			data->found++;
		}
	}
	if (!list_empty(&data->dispose))
		ret = need_resched() ? D_WALK_QUIT : D_WALK_NORETRY;
out:
	return ret;
}

extern "C" void shrink_dcache_parent(struct dentry *parent)
{
	for (;;) {
		struct select_data data;

		INIT_LIST_HEAD(&data.dispose);
		data.start = parent;
		data.found = 0;

		d_walk(parent, &data, select_collect);

		if (!list_empty(&data.dispose)) {
			shrink_dentry_list(&data.dispose);
			continue;
		}

		cond_resched();
		if (!data.found)
			break;
	}
}
EXPORT_SYMBOL(shrink_dcache_parent);

static enum d_walk_ret umount_check(void *_data, struct dentry *dentry)
{
	/* Children, or the root with only the unmount's reference: fine. */
	if (!list_empty(&dentry->d_subdirs))
		return D_WALK_CONTINUE;
	if (dentry == _data && dentry->d_lockref.count == 1)
		return D_WALK_CONTINUE;
	printk(KERN_ERR "BUG: Dentry %p{i=%lx,n=%pd}  still in use (%d) [unmount of %s %s]\n",
	       dentry, dentry->d_inode ? dentry->d_inode->i_ino : 0UL, dentry,
	       dentry->d_lockref.count, dentry->d_sb->s_type->name, dentry->d_sb->s_id);
	WARN_ON(1);
	return D_WALK_CONTINUE;
}

static void do_one_tree(struct dentry *dentry)
{
	shrink_dcache_parent(dentry);
	d_walk(dentry, dentry, umount_check);
	d_drop(dentry);
	dput(dentry);
}

extern "C" void shrink_dcache_for_umount(struct super_block *sb)
{
	struct dentry *dentry;

	WARN(down_read_trylock(&sb->s_umount) && (up_read(&sb->s_umount), true),
	     "s_umount should've been locked");

	dentry = sb->s_root;
	sb->s_root = nullptr;
	do_one_tree(dentry);

	while (!hlist_bl_empty(&sb->s_roots)) {
		dentry = dget(hlist_entry(hlist_bl_first(&sb->s_roots), struct dentry, d_hash));
		do_one_tree(dentry);
	}
}

/* ----- allocation ----- */

extern "C" struct dentry *__d_alloc(struct super_block *sb, const struct qstr *name)
{
	struct external_name *ext = nullptr;
	struct dentry *dentry;
	char *dname;
	int err;

	dentry = (struct dentry *)kmem_cache_alloc(dentry_cache, GFP_KERNEL);
	if (!dentry)
		return nullptr;

	/* A reader racing with a rename always finds a terminator. */
	dentry->d_iname[DNAME_INLINE_LEN - 1] = 0;
	if (unlikely(!name)) {
		name = &slash_name;
		dname = (char *)dentry->d_iname;
	} else if (name->len > DNAME_INLINE_LEN - 1) {
		size_t size = offsetof(struct external_name, name[1]);

		ext = (struct external_name *)kmalloc(size + name->len, GFP_KERNEL_ACCOUNT);
		if (!ext) {
			kmem_cache_free(dentry_cache, dentry);
			return nullptr;
		}
		atomic_set(&ext->u.count, 1);
		dname = (char *)ext->name;
	} else {
		dname = (char *)dentry->d_iname;
	}

	dentry->d_name.len = name->len;
	dentry->d_name.hash = name->hash;
	memcpy(dname, name->name, name->len);
	dname[name->len] = 0;

	/* The name is complete before a lock-free reader can see it. */
	smp_store_release(&dentry->d_name.name, (const unsigned char *)dname);

	dentry->d_lockref.count = 1;
	dentry->d_flags = 0;
	spin_lock_init(&dentry->d_lock);
	seqcount_init(&dentry->d_seq);
	dentry->d_inode = nullptr;
	dentry->d_parent = dentry;
	dentry->d_sb = sb;
	dentry->d_op = nullptr;
	dentry->d_fsdata = nullptr;
	dentry->d_time = 0;
	INIT_HLIST_BL_NODE(&dentry->d_hash);
	INIT_LIST_HEAD(&dentry->d_lru);
	INIT_LIST_HEAD(&dentry->d_subdirs);
	INIT_HLIST_NODE(&dentry->d_u.d_alias);
	INIT_LIST_HEAD(&dentry->d_child);
	d_set_d_op(dentry, dentry->d_sb->s_d_op);

	if (dentry->d_op && dentry->d_op->d_init) {
		err = dentry->d_op->d_init(dentry);
		if (err) {
			if (dname_external(dentry))
				kfree(external_name(dentry));
			kmem_cache_free(dentry_cache, dentry);
			return nullptr;
		}
	}

	if (unlikely(ext))
		account_external_name(ext, 1);

	this_cpu_inc(nr_dentry);
	return dentry;
}

extern "C" struct dentry *d_alloc(struct dentry *parent, const struct qstr *name)
{
	struct dentry *dentry = __d_alloc(parent->d_sb, name);

	if (!dentry)
		return nullptr;
	spin_lock(&parent->d_lock);
	/* The parent is pinned by the caller; a child holds a reference. */
	dget_dlock(parent);
	dentry->d_parent = parent;
	list_add(&dentry->d_child, &parent->d_subdirs);
	spin_unlock(&parent->d_lock);
	return dentry;
}
EXPORT_SYMBOL(d_alloc);

extern "C" struct dentry *d_alloc_anon(struct super_block *sb)
{
	return __d_alloc(sb, nullptr);
}
EXPORT_SYMBOL(d_alloc_anon);

extern "C" struct dentry *d_alloc_cursor(struct dentry *parent)
{
	struct dentry *dentry = d_alloc_anon(parent->d_sb);

	if (dentry) {
		dentry->d_flags |= DENTRY_CURSOR;
		dentry->d_parent = dget(parent);
	}
	return dentry;
}

extern "C" struct dentry *d_alloc_pseudo(struct super_block *sb, const struct qstr *name)
{
	struct dentry *dentry = __d_alloc(sb, name);

	if (likely(dentry))
		dentry->d_flags |= DENTRY_NORCU;
	return dentry;
}
EXPORT_SYMBOL(d_alloc_pseudo);

extern "C" struct dentry *d_alloc_name(struct dentry *parent, const char *name)
{
	struct qstr q;

	q.name = (const unsigned char *)name;
	q.hash_len = hashlen_string(parent, name);
	return d_alloc(parent, &q);
}
EXPORT_SYMBOL(d_alloc_name);

extern "C" void d_set_d_op(struct dentry *dentry, const struct dentry_operations *op)
{
	WARN_ON_ONCE(dentry->d_op);
	WARN_ON_ONCE(dentry->d_flags & (DENTRY_OP_HASH | DENTRY_OP_COMPARE | DENTRY_OP_REVALIDATE |
					DENTRY_OP_WEAK_REVALIDATE | DENTRY_OP_DELETE |
					DENTRY_OP_REAL));
	dentry->d_op = op;
	if (!op)
		return;
	if (op->d_hash)
		dentry->d_flags |= DENTRY_OP_HASH;
	if (op->d_compare)
		dentry->d_flags |= DENTRY_OP_COMPARE;
	if (op->d_revalidate)
		dentry->d_flags |= DENTRY_OP_REVALIDATE;
	if (op->d_weak_revalidate)
		dentry->d_flags |= DENTRY_OP_WEAK_REVALIDATE;
	if (op->d_delete)
		dentry->d_flags |= DENTRY_OP_DELETE;
	if (op->d_prune)
		dentry->d_flags |= DENTRY_OP_PRUNE;
	if (op->d_real)
		dentry->d_flags |= DENTRY_OP_REAL;
}
EXPORT_SYMBOL(d_set_d_op);

/* ----- lookups ----- */

static inline bool d_same_name(const struct dentry *dentry, const struct dentry *parent,
			       const struct qstr *name)
{
	if (likely(!(parent->d_flags & DENTRY_OP_COMPARE))) {
		if (dentry->d_name.len != name->len)
			return false;
		return dentry_cmp(dentry, name->name, name->len) == 0;
	}
	return parent->d_op->d_compare(dentry, dentry->d_name.len,
				       (const char *)dentry->d_name.name, name) == 0;
}

extern "C" struct dentry *__d_lookup_rcu(const struct dentry *parent, const struct qstr *name,
					 unsigned int *seqp)
{
	u64 hashlen = name->hash_len;
	const unsigned char *str = name->name;
	struct hlist_bl_head *b = d_hash(hashlen_hash(hashlen));
	struct hlist_bl_node *node;
	struct dentry *dentry;

	hlist_bl_for_each_entry_rcu(dentry, node, b, d_hash) {
		unsigned seq;

seqretry:
		seq = raw_read_seqcount_begin(&dentry->d_seq);
		if (dentry->d_parent != parent)
			continue;
		if (d_unhashed(dentry))
			continue;

		if (unlikely(parent->d_flags & DENTRY_OP_COMPARE)) {
			int tlen;
			const char *tname;

			if (dentry->d_name.hash != hashlen_hash(hashlen))
				continue;
			tlen = dentry->d_name.len;
			tname = (const char *)dentry->d_name.name;
			if (read_seqcount_retry(&dentry->d_seq, seq)) {
				cpu_relax();
				goto seqretry;
			}
			if (parent->d_op->d_compare(dentry, tlen, tname, name) != 0)
				continue;
		} else {
			if (dentry->d_name.hash_len != hashlen)
				continue;
			if (dentry_cmp(dentry, str, hashlen_len(hashlen)) != 0)
				continue;
		}
		*seqp = seq;
		return dentry;
	}
	return nullptr;
}

extern "C" struct dentry *__d_lookup(const struct dentry *parent, const struct qstr *name)
{
	unsigned int hash = name->hash;
	struct hlist_bl_head *b = d_hash(hash);
	struct hlist_bl_node *node;
	struct dentry *found = nullptr;
	struct dentry *dentry;

	rcu_read_lock();
	hlist_bl_for_each_entry_rcu(dentry, node, b, d_hash) {
		if (dentry->d_name.hash != hash)
			continue;

		spin_lock(&dentry->d_lock);
		if (dentry->d_parent != parent)
			goto next;
		if (d_unhashed(dentry))
			goto next;
		if (!d_same_name(dentry, parent, name))
			goto next;

		dentry->d_lockref.count++;
		found = dentry;
		spin_unlock(&dentry->d_lock);
		break;
next:
		spin_unlock(&dentry->d_lock);
	}
	rcu_read_unlock();
	return found;
}

extern "C" struct dentry *d_lookup(const struct dentry *parent, const struct qstr *name)
{
	struct dentry *dentry;
	unsigned seq;

	/* A rename can move a dentry between buckets under our feet. */
	do {
		seq = read_seqbegin(&rename_lock);
		dentry = __d_lookup(parent, name);
		if (dentry)
			break;
	} while (read_seqretry(&rename_lock, seq));
	return dentry;
}
EXPORT_SYMBOL(d_lookup);

extern "C" struct dentry *d_hash_and_lookup(struct dentry *dir, struct qstr *name)
{
	name->hash = full_name_hash(dir, (const char *)name->name, name->len);
	if (dir->d_flags & DENTRY_OP_HASH) {
		int err = dir->d_op->d_hash(dir, name);

		if (unlikely(err < 0))
			return (struct dentry *)ERR_PTR(err);
	}
	return d_lookup(dir, name);
}
EXPORT_SYMBOL(d_hash_and_lookup);

/* ----- attaching inodes ----- */

static void __d_instantiate(struct dentry *dentry, struct inode *inode)
{
	unsigned add_flags = d_flags_for_inode(inode);

	WARN_ON(d_in_lookup(dentry));

	spin_lock(&dentry->d_lock);
	hlist_add_head(&dentry->d_u.d_alias, &inode->i_dentry);
	d_seq_write_begin(dentry);
	__d_set_inode_and_type(dentry, inode, add_flags);
	d_seq_write_end(dentry);
	fsnotify_update_flags(dentry);
	spin_unlock(&dentry->d_lock);
}

extern "C" void d_instantiate(struct dentry *entry, struct inode *inode)
{
	BUG_ON(!hlist_unhashed(&entry->d_u.d_alias));
	if (inode) {
		security_d_instantiate(entry, inode);
		spin_lock(&inode->i_lock);
		__d_instantiate(entry, inode);
		spin_unlock(&inode->i_lock);
	}
}
EXPORT_SYMBOL(d_instantiate);

extern "C" void d_instantiate_new(struct dentry *entry, struct inode *inode)
{
	BUG_ON(!hlist_unhashed(&entry->d_u.d_alias));
	BUG_ON(!inode);
	security_d_instantiate(entry, inode);
	spin_lock(&inode->i_lock);
	__d_instantiate(entry, inode);
	WARN_ON(!(inode->i_state & I_NEW));
	inode->i_state &= ~(I_NEW | I_IN_CREATION);
	smp_mb();
	wake_up_bit(&inode->i_state, __I_NEW);
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(d_instantiate_new);

extern "C" void d_delete(struct dentry *dentry)
{
	struct inode *inode = dentry->d_inode;
	int isdir = d_is_dir(dentry);

	spin_lock(&inode->i_lock);
	spin_lock(&dentry->d_lock);
	/* Only the caller's reference: make it negative in place. */
	if (dentry->d_lockref.count == 1) {
		dentry->d_flags &= ~DENTRY_CANT_MOUNT;
		dentry_unlink_inode(dentry);
	} else {
		__d_drop(dentry);
		spin_unlock(&dentry->d_lock);
		spin_unlock(&inode->i_lock);
	}
	fsnotify_nameremove(dentry, isdir);
}
EXPORT_SYMBOL(d_delete);

/* The directory's change sequence: odd while a name is added under it by
 * the end of a parallel lookup. */
static inline unsigned start_dir_add(struct inode *dir)
{
	preempt_disable();
	for (;;) {
		unsigned n = READ_ONCE(dir->__i_dir_seq);

		if (!(n & 1) && cmpxchg(&dir->__i_dir_seq, n, n + 1) == n)
			return n;
		cpu_relax();
	}
}

static inline void end_dir_add(struct inode *dir, unsigned n)
{
	smp_store_release(&dir->__i_dir_seq, n + 2);
	preempt_enable();
}

static void d_wait_lookup(struct dentry *dentry)
{
	if (d_in_lookup(dentry)) {
		DECLARE_SWAITQUEUE(wait);

		do {
			prepare_to_swait_exclusive(dentry->d_wait, &wait, TASK_UNINTERRUPTIBLE);
			spin_unlock(&dentry->d_lock);
			schedule();
			spin_lock(&dentry->d_lock);
		} while (d_in_lookup(dentry));
	}
}

extern "C" struct dentry *d_alloc_parallel(struct dentry *parent, const struct qstr *name,
					   struct swait_queue_head *wq)
{
	unsigned int hash = name->hash;
	struct hlist_bl_head *b = in_lookup_hash(parent, hash);
	struct hlist_bl_node *node;
	struct dentry *new_dentry = d_alloc(parent, name);
	struct dentry *dentry;
	unsigned seq, r_seq, d_seq;

	if (unlikely(!new_dentry))
		return (struct dentry *)ERR_PTR(-ENOMEM);

retry:
	rcu_read_lock();
	seq = smp_load_acquire(&parent->d_inode->__i_dir_seq);
	r_seq = read_seqbegin(&rename_lock);
	dentry = __d_lookup_rcu(parent, name, &d_seq);
	if (unlikely(dentry)) {
		if (!lockref_get_not_dead(&dentry->d_lockref)) {
			rcu_read_unlock();
			goto retry;
		}
		if (read_seqcount_retry(&dentry->d_seq, d_seq)) {
			rcu_read_unlock();
			dput(dentry);
			goto retry;
		}
		rcu_read_unlock();
		dput(new_dentry);
		return dentry;
	}
	if (unlikely(read_seqretry(&rename_lock, r_seq))) {
		rcu_read_unlock();
		goto retry;
	}
	if (unlikely(seq & 1)) {
		rcu_read_unlock();
		goto retry;
	}

	hlist_bl_lock(b);
	if (unlikely(READ_ONCE(parent->d_inode->__i_dir_seq) != seq)) {
		hlist_bl_unlock(b);
		rcu_read_unlock();
		goto retry;
	}
	/* Someone else may be looking the same name up already. */
	hlist_bl_for_each_entry(dentry, node, b, d_u.d_in_lookup_hash) {
		if (dentry->d_name.hash != hash)
			continue;
		if (dentry->d_parent != parent)
			continue;
		if (!d_same_name(dentry, parent, name))
			continue;
		hlist_bl_unlock(b);
		if (!lockref_get_not_dead(&dentry->d_lockref)) {
			rcu_read_unlock();
			goto retry;
		}
		rcu_read_unlock();
		spin_lock(&dentry->d_lock);
		d_wait_lookup(dentry);
		/* Its lookup is done: still the name we want, and hashed? */
		if (unlikely(dentry->d_name.hash != hash))
			goto mismatch;
		if (unlikely(dentry->d_parent != parent))
			goto mismatch;
		if (unlikely(d_unhashed(dentry)))
			goto mismatch;
		if (unlikely(!d_same_name(dentry, parent, name)))
			goto mismatch;
		spin_unlock(&dentry->d_lock);
		dput(new_dentry);
		return dentry;
	}
	rcu_read_unlock();
	new_dentry->d_flags |= DENTRY_PAR_LOOKUP;
	new_dentry->d_wait = wq;
	hlist_bl_add_head_rcu(&new_dentry->d_u.d_in_lookup_hash, b);
	hlist_bl_unlock(b);
	return new_dentry;
mismatch:
	spin_unlock(&dentry->d_lock);
	dput(dentry);
	goto retry;
}
EXPORT_SYMBOL(d_alloc_parallel);

extern "C" void __d_lookup_done(struct dentry *dentry)
{
	struct hlist_bl_head *b = in_lookup_hash(dentry->d_parent, dentry->d_name.hash);

	hlist_bl_lock(b);
	dentry->d_flags &= ~DENTRY_PAR_LOOKUP;
	__hlist_bl_del(&dentry->d_u.d_in_lookup_hash);
	dentry->d_u.d_in_lookup_hash.pprev = nullptr;
	swake_up_all(dentry->d_wait);
	dentry->d_wait = nullptr;
	hlist_bl_unlock(b);
	INIT_HLIST_NODE(&dentry->d_u.d_alias);
	INIT_LIST_HEAD(&dentry->d_lru);
}
EXPORT_SYMBOL(__d_lookup_done);

/* The caller holds the inode's i_lock when inode is given; released here. */
static inline void __d_add(struct dentry *dentry, struct inode *inode)
{
	struct inode *dir = nullptr;
	unsigned n = 0;

	spin_lock(&dentry->d_lock);
	if (unlikely(d_in_lookup(dentry))) {
		dir = dentry->d_parent->d_inode;
		n = start_dir_add(dir);
		__d_lookup_done(dentry);
	}
	if (inode) {
		unsigned add_flags = d_flags_for_inode(inode);

		hlist_add_head(&dentry->d_u.d_alias, &inode->i_dentry);
		d_seq_write_begin(dentry);
		__d_set_inode_and_type(dentry, inode, add_flags);
		d_seq_write_end(dentry);
		fsnotify_update_flags(dentry);
	}
	__d_rehash(dentry);
	if (dir)
		end_dir_add(dir, n);
	spin_unlock(&dentry->d_lock);
	if (inode)
		spin_unlock(&inode->i_lock);
}

extern "C" void d_add(struct dentry *entry, struct inode *inode)
{
	if (inode) {
		security_d_instantiate(entry, inode);
		spin_lock(&inode->i_lock);
	}
	__d_add(entry, inode);
}
EXPORT_SYMBOL(d_add);

extern "C" struct dentry *d_exact_alias(struct dentry *entry, struct inode *inode)
{
	struct dentry *alias;
	unsigned int hash = entry->d_name.hash;

	spin_lock(&inode->i_lock);
	hlist_for_each_entry(alias, &inode->i_dentry, d_u.d_alias) {
		/* The parent's i_rwsem is held: name and parent stay put. */
		if (alias->d_name.hash != hash)
			continue;
		if (alias->d_parent != entry->d_parent)
			continue;
		if (!d_same_name(alias, entry->d_parent, &entry->d_name))
			continue;
		spin_lock(&alias->d_lock);
		if (!d_unhashed(alias)) {
			spin_unlock(&alias->d_lock);
			alias = nullptr;
		} else {
			dget_dlock(alias);
			__d_rehash(alias);
			spin_unlock(&alias->d_lock);
		}
		spin_unlock(&inode->i_lock);
		return alias;
	}
	spin_unlock(&inode->i_lock);
	return nullptr;
}
EXPORT_SYMBOL(d_exact_alias);

/* ----- moving ----- */

static void swap_names(struct dentry *dentry, struct dentry *target)
{
	if (unlikely(dname_external(target))) {
		if (unlikely(dname_external(dentry))) {
			const unsigned char *t = target->d_name.name;

			target->d_name.name = dentry->d_name.name;
			dentry->d_name.name = t;
		} else {
			memcpy(target->d_iname, dentry->d_name.name, dentry->d_name.len + 1);
			dentry->d_name.name = target->d_name.name;
			target->d_name.name = target->d_iname;
		}
	} else {
		if (unlikely(dname_external(dentry))) {
			memcpy(dentry->d_iname, target->d_name.name, target->d_name.len + 1);
			target->d_name.name = dentry->d_name.name;
			dentry->d_name.name = dentry->d_iname;
		} else {
			/* Both inline: swap the whole areas word by word. */
			for (unsigned i = 0; i < DNAME_INLINE_LEN / sizeof(long); i++) {
				unsigned long a, b;

				memcpy(&a, dentry->d_iname + i * sizeof(long), sizeof(long));
				memcpy(&b, target->d_iname + i * sizeof(long), sizeof(long));
				memcpy(dentry->d_iname + i * sizeof(long), &b, sizeof(long));
				memcpy(target->d_iname + i * sizeof(long), &a, sizeof(long));
			}
		}
	}
	u64 t = dentry->d_name.hash_len;

	dentry->d_name.hash_len = target->d_name.hash_len;
	target->d_name.hash_len = t;
}

static void copy_name(struct dentry *dentry, struct dentry *target)
{
	struct external_name *old_name = nullptr;

	if (unlikely(dname_external(dentry)))
		old_name = external_name(dentry);
	if (unlikely(dname_external(target))) {
		atomic_inc(&external_name(target)->u.count);
		dentry->d_name = target->d_name;
	} else {
		memcpy(dentry->d_iname, target->d_name.name, target->d_name.len + 1);
		dentry->d_name.name = dentry->d_iname;
		dentry->d_name.hash_len = target->d_name.hash_len;
	}
	if (old_name && likely(atomic_dec_and_test(&old_name->u.count)))
		call_rcu(&old_name->u.head, __d_free_external_name);
}

extern "C" struct dentry *d_ancestor(struct dentry *p1, struct dentry *p2)
{
	struct dentry *p;

	for (p = p2; !IS_ROOT(p); p = p->d_parent) {
		if (p->d_parent == p1)
			return p;
	}
	return nullptr;
}
EXPORT_SYMBOL(d_ancestor);

/* rename_lock is held for writing, and the directories' i_rwsem. */
static void __d_move(struct dentry *dentry, struct dentry *target, bool exchange)
{
	struct dentry *old_parent, *p;
	struct inode *dir = nullptr;
	unsigned n = 0;

	WARN_ON(!dentry->d_inode);
	if (WARN_ON(dentry == target))
		return;

	BUG_ON(d_ancestor(target, dentry));
	old_parent = dentry->d_parent;
	p = d_ancestor(old_parent, target);
	if (IS_ROOT(dentry)) {
		BUG_ON(p);
		spin_lock(&target->d_parent->d_lock);
	} else if (!p) {
		/* target is not a descendant of dentry->d_parent */
		spin_lock(&target->d_parent->d_lock);
		spin_lock_nested(&old_parent->d_lock, DENTRY_D_LOCK_NESTED);
	} else {
		BUG_ON(p == dentry);
		spin_lock(&old_parent->d_lock);
		if (p != target)
			spin_lock_nested(&target->d_parent->d_lock, DENTRY_D_LOCK_NESTED);
	}
	spin_lock_nested(&dentry->d_lock, 2);
	spin_lock_nested(&target->d_lock, 3);

	if (unlikely(d_in_lookup(target))) {
		dir = target->d_parent->d_inode;
		n = start_dir_add(dir);
		__d_lookup_done(target);
	}

	d_seq_write_begin(dentry);
	raw_write_seqcount_begin(&target->d_seq);

	if (!d_unhashed(dentry))
		___d_drop(dentry);
	if (!d_unhashed(target))
		___d_drop(target);

	dentry->d_parent = target->d_parent;
	if (!exchange) {
		copy_name(dentry, target);
		target->d_hash.pprev = nullptr;
		dentry->d_parent->d_lockref.count++;
		if (dentry != old_parent)
			WARN_ON(!--old_parent->d_lockref.count);
	} else {
		target->d_parent = old_parent;
		swap_names(dentry, target);
		list_move(&target->d_child, &target->d_parent->d_subdirs);
		__d_rehash(target);
		fsnotify_update_flags(target);
	}
	list_move(&dentry->d_child, &dentry->d_parent->d_subdirs);
	__d_rehash(dentry);
	fsnotify_update_flags(dentry);
	dentry->d_flags &= ~DENTRY_ENCRYPTED_NAME;

	raw_write_seqcount_end(&target->d_seq);
	d_seq_write_end(dentry);

	if (dir)
		end_dir_add(dir, n);

	if (dentry->d_parent != old_parent)
		spin_unlock(&dentry->d_parent->d_lock);
	if (dentry != old_parent)
		spin_unlock(&old_parent->d_lock);
	spin_unlock(&target->d_lock);
	spin_unlock(&dentry->d_lock);
}

extern "C" void d_move(struct dentry *dentry, struct dentry *target)
{
	write_seqlock(&rename_lock);
	__d_move(dentry, target, false);
	write_sequnlock(&rename_lock);
}
EXPORT_SYMBOL(d_move);

extern "C" void d_exchange(struct dentry *dentry1, struct dentry *dentry2)
{
	write_seqlock(&rename_lock);

	WARN_ON(!dentry1->d_inode);
	WARN_ON(!dentry2->d_inode);
	WARN_ON(IS_ROOT(dentry1));
	WARN_ON(IS_ROOT(dentry2));

	__d_move(dentry1, dentry2, true);

	write_sequnlock(&rename_lock);
}
EXPORT_SYMBOL(d_exchange);

/* Moves a directory's alias into place under another name, when the
 * locks can be had without waiting; rename_lock is held. */
static int __d_unalias(struct inode *inode, struct dentry *dentry, struct dentry *alias)
{
	struct mutex *m1 = nullptr;
	struct rw_semaphore *m2 = nullptr;
	int ret = -ESTALE;

	if (alias->d_parent == dentry->d_parent)
		goto out_move;

	if (!mutex_trylock(&dentry->d_sb->s_vfs_rename_mutex))
		goto out_err;
	m1 = &dentry->d_sb->s_vfs_rename_mutex;
	if (!inode_trylock_shared(alias->d_parent->d_inode))
		goto out_err;
	m2 = &alias->d_parent->d_inode->i_rwsem;
out_move:
	__d_move(alias, dentry, false);
	ret = 0;
out_err:
	if (m2)
		up_read(m2);
	if (m1)
		mutex_unlock(m1);
	return ret;
}

extern "C" struct dentry *d_splice_alias(struct inode *inode, struct dentry *dentry)
{
	if (IS_ERR(inode))
		return (struct dentry *)ERR_CAST(inode);

	BUG_ON(!d_unhashed(dentry));

	if (!inode)
		goto out;

	security_d_instantiate(dentry, inode);
	spin_lock(&inode->i_lock);
	if (S_ISDIR(inode->i_mode)) {
		struct dentry *new_dentry = nullptr;

		if (!hlist_empty(&inode->i_dentry)) {
			new_dentry = hlist_entry(inode->i_dentry.first, struct dentry, d_u.d_alias);
			dget(new_dentry);
		}
		if (unlikely(new_dentry)) {
			spin_unlock(&inode->i_lock);
			write_seqlock(&rename_lock);
			if (unlikely(d_ancestor(new_dentry, dentry))) {
				write_sequnlock(&rename_lock);
				dput(new_dentry);
				new_dentry = (struct dentry *)ERR_PTR(-ELOOP);
				if (printk_ratelimit())
					pr_warn("VFS: Lookup of '%s' in %s %s would have caused loop\n",
						dentry->d_name.name, inode->i_sb->s_type->name,
						inode->i_sb->s_id);
			} else if (!IS_ROOT(new_dentry)) {
				struct dentry *old_parent = dget(new_dentry->d_parent);
				int err = __d_unalias(inode, dentry, new_dentry);

				write_sequnlock(&rename_lock);
				if (err) {
					dput(new_dentry);
					new_dentry = (struct dentry *)ERR_PTR(err);
				}
				dput(old_parent);
			} else {
				__d_move(new_dentry, dentry, false);
				write_sequnlock(&rename_lock);
			}
			iput(inode);
			return new_dentry;
		}
	}
out:
	__d_add(dentry, inode);
	return nullptr;
}
EXPORT_SYMBOL(d_splice_alias);

extern "C" struct dentry *d_add_ci(struct dentry *dentry, struct inode *inode, struct qstr *name)
{
	struct dentry *found, *res;

	found = d_hash_and_lookup(dentry->d_parent, name);
	if (found) {
		iput(inode);
		return found;
	}
	if (d_in_lookup(dentry)) {
		found = d_alloc_parallel(dentry->d_parent, name, dentry->d_wait);
		if (IS_ERR(found) || !d_in_lookup(found)) {
			iput(inode);
			return found;
		}
	} else {
		found = d_alloc(dentry->d_parent, name);
		if (!found) {
			iput(inode);
			return (struct dentry *)ERR_PTR(-ENOMEM);
		}
	}
	res = d_splice_alias(inode, found);
	if (res) {
		dput(found);
		return res;
	}
	return found;
}
EXPORT_SYMBOL(d_add_ci);

extern "C" void d_tmpfile(struct dentry *dentry, struct inode *inode)
{
	inode_dec_link_count(inode);
	BUG_ON(dentry->d_name.name != dentry->d_iname || !hlist_unhashed(&dentry->d_u.d_alias) ||
	       !d_unlinked(dentry));
	spin_lock(&dentry->d_parent->d_lock);
	spin_lock_nested(&dentry->d_lock, DENTRY_D_LOCK_NESTED);
	dentry->d_name.len = sprintf((char *)dentry->d_iname, "#%llu",
				     (unsigned long long)inode->i_ino);
	spin_unlock(&dentry->d_lock);
	spin_unlock(&dentry->d_parent->d_lock);
	d_instantiate(dentry, inode);
}
EXPORT_SYMBOL(d_tmpfile);

/* ----- disconnected and root dentries, aliases ----- */

static struct dentry *__d_instantiate_anon(struct dentry *dentry, struct inode *inode,
					   bool disconnected)
{
	struct dentry *res;
	unsigned add_flags;

	security_d_instantiate(dentry, inode);
	spin_lock(&inode->i_lock);
	if (!hlist_empty(&inode->i_dentry)) {
		res = hlist_entry(inode->i_dentry.first, struct dentry, d_u.d_alias);
		dget(res);
		spin_unlock(&inode->i_lock);
		dput(dentry);
		iput(inode);
		return res;
	}

	add_flags = d_flags_for_inode(inode);
	if (disconnected)
		add_flags |= DENTRY_DISCONNECTED;

	spin_lock(&dentry->d_lock);
	__d_set_inode_and_type(dentry, inode, add_flags);
	hlist_add_head(&dentry->d_u.d_alias, &inode->i_dentry);
	if (!disconnected) {
		hlist_bl_lock(&dentry->d_sb->s_roots);
		hlist_bl_add_head(&dentry->d_hash, &dentry->d_sb->s_roots);
		hlist_bl_unlock(&dentry->d_sb->s_roots);
	}
	spin_unlock(&dentry->d_lock);
	spin_unlock(&inode->i_lock);
	return dentry;
}

extern "C" struct dentry *d_instantiate_anon(struct dentry *root, struct inode *inode)
{
	return __d_instantiate_anon(root, inode, true);
}
EXPORT_SYMBOL(d_instantiate_anon);

extern "C" struct dentry *d_find_any_alias(struct inode *inode)
{
	struct dentry *de = nullptr;

	spin_lock(&inode->i_lock);
	if (!hlist_empty(&inode->i_dentry)) {
		de = hlist_entry(inode->i_dentry.first, struct dentry, d_u.d_alias);
		dget(de);
	}
	spin_unlock(&inode->i_lock);
	return de;
}
EXPORT_SYMBOL(d_find_any_alias);

static struct dentry *__d_obtain_alias(struct inode *inode, bool disconnected)
{
	struct dentry *tmp, *res;

	if (!inode)
		return (struct dentry *)ERR_PTR(-ESTALE);
	if (IS_ERR(inode))
		return (struct dentry *)ERR_CAST(inode);

	res = d_find_any_alias(inode);
	if (res)
		goto out_iput;

	tmp = d_alloc_anon(inode->i_sb);
	if (!tmp) {
		res = (struct dentry *)ERR_PTR(-ENOMEM);
		goto out_iput;
	}
	return __d_instantiate_anon(tmp, inode, disconnected);

out_iput:
	iput(inode);
	return res;
}

extern "C" struct dentry *d_obtain_alias(struct inode *inode)
{
	return __d_obtain_alias(inode, true);
}
EXPORT_SYMBOL(d_obtain_alias);

extern "C" struct dentry *d_obtain_root(struct inode *inode)
{
	return __d_obtain_alias(inode, false);
}
EXPORT_SYMBOL(d_obtain_root);

extern "C" struct dentry *d_make_root(struct inode *root_inode)
{
	struct dentry *res = nullptr;

	if (root_inode) {
		res = d_alloc_anon(root_inode->i_sb);
		if (res)
			d_instantiate(res, root_inode);
		else
			iput(root_inode);
	}
	return res;
}
EXPORT_SYMBOL(d_make_root);

extern "C" struct dentry *d_find_alias(struct inode *inode)
{
	struct dentry *alias;

	if (hlist_empty(&inode->i_dentry))
		return nullptr;
	spin_lock(&inode->i_lock);
	if (S_ISDIR(inode->i_mode)) {
		alias = nullptr;
		if (!hlist_empty(&inode->i_dentry)) {
			alias = hlist_entry(inode->i_dentry.first, struct dentry, d_u.d_alias);
			dget(alias);
		}
		spin_unlock(&inode->i_lock);
		return alias;
	}
	hlist_for_each_entry(alias, &inode->i_dentry, d_u.d_alias) {
		spin_lock(&alias->d_lock);
		if (!d_unhashed(alias)) {
			dget_dlock(alias);
			spin_unlock(&alias->d_lock);
			spin_unlock(&inode->i_lock);
			return alias;
		}
		spin_unlock(&alias->d_lock);
	}
	spin_unlock(&inode->i_lock);
	return nullptr;
}
EXPORT_SYMBOL(d_find_alias);

extern "C" void d_prune_aliases(struct inode *inode)
{
	struct dentry *dentry;
restart:
	spin_lock(&inode->i_lock);
	hlist_for_each_entry(dentry, &inode->i_dentry, d_u.d_alias) {
		spin_lock(&dentry->d_lock);
		if (!dentry->d_lockref.count) {
			struct dentry *parent = lock_parent(dentry);

			if (likely(!dentry->d_lockref.count)) {
				__dentry_kill(dentry);
				dput(parent);
				goto restart;
			}
			if (parent)
				spin_unlock(&parent->d_lock);
		}
		spin_unlock(&dentry->d_lock);
	}
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(d_prune_aliases);

/* ----- invalidation and mount points ----- */

static enum d_walk_ret find_submount(void *_data, struct dentry *dentry)
{
	struct dentry **victim = (struct dentry **)_data;

	if (d_mountpoint(dentry)) {
		dget_dlock(dentry);
		*victim = dentry;
		return D_WALK_QUIT;
	}
	return D_WALK_CONTINUE;
}

extern "C" void d_invalidate(struct dentry *dentry)
{
	bool had_submounts = false;

	spin_lock(&dentry->d_lock);
	if (d_unhashed(dentry)) {
		spin_unlock(&dentry->d_lock);
		return;
	}
	__d_drop(dentry);
	spin_unlock(&dentry->d_lock);

	if (!dentry->d_inode)
		return;

	shrink_dcache_parent(dentry);
	for (;;) {
		struct dentry *victim = nullptr;

		d_walk(dentry, &victim, find_submount);
		if (!victim) {
			if (had_submounts)
				shrink_dcache_parent(dentry);
			return;
		}
		had_submounts = true;
		__detach_mounts(victim);
		dput(victim);
	}
}
EXPORT_SYMBOL(d_invalidate);

static enum d_walk_ret d_genocide_kill(void *data, struct dentry *dentry)
{
	struct dentry *root = (struct dentry *)data;

	if (dentry != root) {
		if (d_unhashed(dentry) || !dentry->d_inode)
			return D_WALK_SKIP;
		if (!(dentry->d_flags & DENTRY_GENOCIDE)) {
			dentry->d_flags |= DENTRY_GENOCIDE;
			dentry->d_lockref.count--;
		}
	}
	return D_WALK_CONTINUE;
}

extern "C" void d_genocide(struct dentry *parent)
{
	d_walk(parent, parent, d_genocide_kill);
}
EXPORT_SYMBOL(d_genocide);

extern "C" int d_set_mounted(struct dentry *dentry)
{
	struct dentry *p;
	int ret = -ENOENT;

	write_seqlock(&rename_lock);
	for (p = dentry->d_parent; !IS_ROOT(p); p = p->d_parent) {
		spin_lock(&p->d_lock);
		if (unlikely(d_unhashed(p))) {
			spin_unlock(&p->d_lock);
			goto out;
		}
		spin_unlock(&p->d_lock);
	}
	spin_lock(&dentry->d_lock);
	if (!d_unlinked(dentry)) {
		ret = -EBUSY;
		if (!d_mountpoint(dentry)) {
			dentry->d_flags |= DENTRY_MOUNTED;
			ret = 0;
		}
	}
	spin_unlock(&dentry->d_lock);
out:
	write_sequnlock(&rename_lock);
	return ret;
}

struct check_mount {
	struct vfsmount *mnt;
	unsigned int mounted;
};

static enum d_walk_ret path_check_mount(void *data, struct dentry *dentry)
{
	struct check_mount *info = (struct check_mount *)data;
	struct path path = { .mnt = info->mnt, .dentry = dentry };

	if (likely(!d_mountpoint(dentry)))
		return D_WALK_CONTINUE;
	struct mount *m = __lookup_mnt(path.mnt, path.dentry);

	if (m && !mount_is_sync_umount(m)) {
		info->mounted = 1;
		return D_WALK_QUIT;
	}
	return D_WALK_CONTINUE;
}

extern "C" bool path_has_submounts(const struct path *parent)
{
	struct check_mount data = { .mnt = parent->mnt, .mounted = 0 };

	read_seqlock_excl(&mount_lock);
	d_walk(parent->dentry, &data, path_check_mount);
	read_sequnlock_excl(&mount_lock);
	return data.mounted;
}
EXPORT_SYMBOL(path_has_submounts);

extern "C" bool is_subdir(struct dentry *new_dentry, struct dentry *old_dentry)
{
	bool result;
	unsigned seq;

	if (new_dentry == old_dentry)
		return true;
	do {
		seq = read_seqbegin(&rename_lock);
		rcu_read_lock();
		result = d_ancestor(old_dentry, new_dentry) != nullptr;
		rcu_read_unlock();
	} while (read_seqretry(&rename_lock, seq));
	return result;
}
EXPORT_SYMBOL(is_subdir);

extern "C" void d_set_fallthru(struct dentry *dentry)
{
	spin_lock(&dentry->d_lock);
	dentry->d_flags |= DENTRY_FALLTHRU;
	spin_unlock(&dentry->d_lock);
}
EXPORT_SYMBOL(d_set_fallthru);

/* ----- start-up ----- */

static __initdata unsigned long dhash_entries;

static int __init set_dhash_entries(char *str)
{
	if (!str)
		return 0;
	dhash_entries = simple_strtoul(str, &str, 0);
	return 1;
}
__setup("dhash_entries=", set_dhash_entries);

static void __init dcache_alloc_hash(int flags)
{
	dentry_hashtable = (struct hlist_bl_head *)alloc_large_system_hash(
		"Dentry cache", sizeof(struct hlist_bl_head), dhash_entries, 13, flags | HASHF_ZERO,
		&d_hash_shift, nullptr, 0, 0);
	for (unsigned i = 0; i < (1U << d_hash_shift); i++)
		INIT_HLIST_BL_HEAD(&dentry_hashtable[i]);
	d_hash_shift = 32 - d_hash_shift;
}

extern "C" void __init vfs_caches_init_early(void)
{
	for (unsigned i = 0; i < ARRAY_SIZE(in_lookup_hashtable); i++)
		INIT_HLIST_BL_HEAD(&in_lookup_hashtable[i]);
	if (!hashdist)
		dcache_alloc_hash(HASHF_EARLY);
	inode_init_early();
}

extern "C" void __init vfs_caches_init(void)
{
	names_cachep = kmem_cache_create_usercopy("names_cache", PATH_MAX, 0,
						  SLAB_HWCACHE_ALIGN | SLAB_PANIC, 0, PATH_MAX,
						  nullptr);
	dentry_cache = kmem_cache_create_usercopy(
		"dentry", sizeof(struct dentry), 8, SLAB_RECLAIM_ACCOUNT | SLAB_PANIC | SLAB_ACCOUNT,
		offsetof(struct dentry, d_iname), sizeof_field(struct dentry, d_iname), nullptr);
	if (hashdist)
		dcache_alloc_hash(0);

	inode_init();
	fs_struct_init();
	files_init();
	files_maxfiles_init();
	mnt_init();
	bdev_cache_init();
	chrdev_init();
}
