/* The inode cache: every in-memory inode of every super block, found by
 * super block and number (or a file system's own key), handed out I_NEW
 * to exactly one filler while other lookers wait, kept on its super
 * block's unused list once unreferenced, and torn down in a fixed order.
 *
 * Locking: inode_hash_lock guards every bucket and is taken before an
 * inode's i_lock; s_inode_list_lock is taken before i_lock too; iunique's
 * lock before inode_hash_lock.  The unused-list lock sits outside i_lock
 * only in the shrinker, which therefore try-locks i_lock; every other
 * change of the unused list happens with i_lock held.  i_count is atomic;
 * only its fall to 0 happens under i_lock.  Lookups that meet an inode
 * being freed sleep on bit 3 of i_state until evict unhashes it. */

#include <tarel/backing-dev.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/fsnotify.h>
#include <tarel/init.h>
#include <tarel/kstrtox.h>
#include <tarel/mm.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/security.h>
#include <tarel/refcount.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>
#include <tarel/sysctl.h>
#include <tarel/vmstat.h>
#include <tarel/wait_bit.h>

/* Reclaim by the kswapd thread is counted apart from direct reclaim. */
static bool current_is_kswapd(void)
{
	return current->flags & PF_KSWAPD;
}

static unsigned int i_hash_mask __read_mostly;
static unsigned int i_hash_shift __read_mostly;
static struct hlist_head *inode_hashtable __read_mostly;
static DEFINE_SPINLOCK(inode_hash_lock);

extern "C" {
struct inodes_stat_t inodes_stat;
const struct address_space_operations empty_aops = {};
}

static DEFINE_PER_CPU(unsigned long, nr_inodes);
static DEFINE_PER_CPU(unsigned long, nr_unused);

static struct kmem_cache *inode_cachep __read_mostly;

static long get_nr_inodes(void)
{
	long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += per_cpu(nr_inodes, i);
	return sum < 0 ? 0 : sum;
}

static long get_nr_inodes_unused(void)
{
	long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += per_cpu(nr_unused, i);
	return sum < 0 ? 0 : sum;
}

extern "C" long get_nr_dirty_inodes(void)
{
	long nr_dirty = get_nr_inodes() - get_nr_inodes_unused();

	return nr_dirty > 0 ? nr_dirty : 0;
}

extern "C" int proc_nr_inodes(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos)
{
	inodes_stat.nr_inodes = get_nr_inodes();
	inodes_stat.nr_unused = get_nr_inodes_unused();
	return proc_doulongvec_minmax(table, write, buffer, lenp, ppos);
}

static int no_open_fn(struct inode *inode, struct file *file)
{
	return -ENXIO;
}

extern "C" int no_open(struct inode *inode, struct file *file)
{
	return no_open_fn(inode, file);
}
EXPORT_SYMBOL(no_open);

static const struct inode_operations empty_iops = {};
static const struct file_operations no_open_fops = { .open = no_open_fn };

/* Fills a freshly allocated inode; 0, or -ENOMEM when the security layer
 * cannot give it a blob (then nothing is counted). */
extern "C" int inode_init_always(struct super_block *sb, struct inode *inode)
{
	struct address_space *const mapping = &inode->i_data;

	inode->i_sb = sb;
	inode->i_blkbits = sb->s_blocksize_bits;
	inode->i_flags = 0;
	atomic_set(&inode->i_count, 1);
	inode->i_op = &empty_iops;
	inode->i_fop = &no_open_fops;
	inode->__i_nlink = 1;
	inode->i_opflags = 0;
	if (sb->s_xattr)
		inode->i_opflags |= INODE_OP_XATTR;
	i_uid_write(inode, 0);
	i_gid_write(inode, 0);
	atomic_set(&inode->i_writecount, 0);
	inode->i_size = 0;
	inode->i_write_hint = WRITE_LIFE_NOT_SET;
	inode->i_blocks = 0;
	inode->i_bytes = 0;
	inode->i_generation = 0;
	inode->i_pipe = nullptr;
	inode->i_rdev = 0;
	inode->dirtied_when = 0;
	inode->i_wb_frn_winner = 0;
	inode->i_wb_frn_avg_time = 0;
	inode->i_wb_frn_history = 0;

	if (security_inode_alloc(inode))
		return -ENOMEM;
	spin_lock_init(&inode->i_lock);
	init_rwsem(&inode->i_rwsem);
	atomic_set(&inode->i_dio_count, 0);

	mapping->a_ops = &empty_aops;
	mapping->host = inode;
	mapping->flags = 0;
	mapping->wb_err = 0;
	atomic_set(&mapping->i_mmap_writable, 0);
	mapping->gfp_mask = GFP_HIGHUSER_MOVABLE;
	mapping->private_data = nullptr;
	mapping->writeback_index = 0;
	inode->i_private = nullptr;
	inode->i_mapping = mapping;
	INIT_HLIST_HEAD(&inode->i_dentry);
	inode->i_acl = inode->i_default_acl = (struct posix_acl *)-1L;
	inode->i_fsnotify_mask = 0;
	inode->i_flctx = nullptr;
	this_cpu_inc(nr_inodes);
	return 0;
}
EXPORT_SYMBOL(inode_init_always);

static void __address_space_init_once(struct address_space *mapping)
{
	INIT_RADIX_TREE(&mapping->i_pages, GFP_ATOMIC | __GFP_ACCOUNT);
	init_rwsem(&mapping->i_mmap_rwsem);
	INIT_LIST_HEAD(&mapping->private_list);
	spin_lock_init(&mapping->private_lock);
	mapping->i_mmap = RB_ROOT_CACHED;
}

extern "C" void address_space_init_once(struct address_space *mapping)
{
	memset(mapping, 0, sizeof(*mapping));
	__address_space_init_once(mapping);
}
EXPORT_SYMBOL(address_space_init_once);

/* Runs once per object when its slab is made, not at every allocation. */
extern "C" void inode_init_once(struct inode *inode)
{
	memset((void *)inode, 0, sizeof(*inode));
	INIT_HLIST_NODE(&inode->i_hash);
	INIT_LIST_HEAD(&inode->i_devices);
	INIT_LIST_HEAD(&inode->i_io_list);
	INIT_LIST_HEAD(&inode->i_wb_list);
	INIT_LIST_HEAD(&inode->i_lru);
	__address_space_init_once(&inode->i_data);
}
EXPORT_SYMBOL(inode_init_once);

static void init_once(void *foo)
{
	inode_init_once((struct inode *)foo);
}

static void i_callback(struct rcu_head *head)
{
	struct inode *inode = container_of(head, struct inode, i_rcu);

	kmem_cache_free(inode_cachep, inode);
}

extern "C" void free_inode_nonrcu(struct inode *inode)
{
	kmem_cache_free(inode_cachep, inode);
}
EXPORT_SYMBOL(free_inode_nonrcu);

static void __destroy_inode(struct inode *inode)
{
	BUG_ON(inode_has_buffers(inode));
	WARN_ON_ONCE(!(inode->i_state & I_CLEAR) && inode->i_wb);
	inode->i_wb = nullptr;
	security_inode_free(inode);
	__fsnotify_inode_delete(inode);
	if (!inode->i_nlink) {
		WARN_ON(atomic_long_read(&inode->i_sb->s_remove_count) == 0);
		atomic_long_dec(&inode->i_sb->s_remove_count);
	}
	/* No access-control list is ever cached yet: only the marker. */
	this_cpu_dec(nr_inodes);
}

static void destroy_inode(struct inode *inode)
{
	BUG_ON(!list_empty(&inode->i_lru));
	__destroy_inode(inode);
	if (inode->i_sb->s_op->destroy_inode)
		inode->i_sb->s_op->destroy_inode(inode);
	else
		call_rcu(&inode->i_rcu, i_callback);
}

extern "C" struct inode *alloc_inode(struct super_block *sb)
{
	struct inode *inode;

	if (sb->s_op->alloc_inode)
		inode = sb->s_op->alloc_inode(sb);
	else
		inode = (struct inode *)kmem_cache_alloc(inode_cachep, GFP_KERNEL);
	if (!inode)
		return nullptr;

	if (unlikely(inode_init_always(sb, inode))) {
		if (inode->i_sb->s_op->destroy_inode)
			inode->i_sb->s_op->destroy_inode(inode);
		else
			kmem_cache_free(inode_cachep, inode);
		return nullptr;
	}
	return inode;
}

extern "C" void inode_sb_list_add(struct inode *inode)
{
	spin_lock(&inode->i_sb->s_inode_list_lock);
	list_add(&inode->i_sb_list, &inode->i_sb->s_inodes);
	spin_unlock(&inode->i_sb->s_inode_list_lock);
}
EXPORT_SYMBOL_GPL(inode_sb_list_add);

static void inode_sb_list_del(struct inode *inode)
{
	if (!list_empty(&inode->i_sb_list)) {
		spin_lock(&inode->i_sb->s_inode_list_lock);
		list_del_init(&inode->i_sb_list);
		spin_unlock(&inode->i_sb->s_inode_list_lock);
	}
}

extern "C" struct inode *new_inode_pseudo(struct super_block *sb)
{
	struct inode *inode = alloc_inode(sb);

	if (inode) {
		spin_lock(&inode->i_lock);
		inode->i_state = 0;
		spin_unlock(&inode->i_lock);
		INIT_LIST_HEAD(&inode->i_sb_list);
	}
	return inode;
}

extern "C" struct inode *new_inode(struct super_block *sb)
{
	struct inode *inode = new_inode_pseudo(sb);

	if (inode)
		inode_sb_list_add(inode);
	return inode;
}
EXPORT_SYMBOL(new_inode);

extern "C" void __iget(struct inode *inode)
{
	atomic_inc(&inode->i_count);
}

extern "C" void ihold(struct inode *inode)
{
	WARN_ON(atomic_inc_return(&inode->i_count) < 2);
}
EXPORT_SYMBOL(ihold);

extern "C" struct inode *igrab(struct inode *inode)
{
	spin_lock(&inode->i_lock);
	if (!(inode->i_state & (I_FREEING | I_WILL_FREE))) {
		__iget(inode);
		spin_unlock(&inode->i_lock);
		return inode;
	}
	spin_unlock(&inode->i_lock);
	return nullptr;
}
EXPORT_SYMBOL(igrab);

/* The unused list.  i_lock is held. */
static void inode_lru_list_add(struct inode *inode)
{
	if (list_lru_add(&inode->i_sb->s_inode_lru, &inode->i_lru))
		this_cpu_inc(nr_unused);
	else
		inode->i_state |= I_REFERENCED;
}

extern "C" void inode_add_lru(struct inode *inode)
{
	if (!(inode->i_state & (I_DIRTY_ANY | I_SYNC | I_FREEING | I_WILL_FREE)) &&
	    !atomic_read(&inode->i_count) && inode->i_sb->s_flags & SUPER_ACTIVE)
		inode_lru_list_add(inode);
}

static void inode_lru_list_del(struct inode *inode)
{
	if (list_lru_del(&inode->i_sb->s_inode_lru, &inode->i_lru))
		this_cpu_dec(nr_unused);
}

static unsigned long hash(struct super_block *sb, unsigned long hashval)
{
	unsigned long tmp;

	tmp = (hashval * (unsigned long)sb) ^ ((0x61c8864680b583ebUL + hashval) >> 6);
	tmp = tmp ^ ((tmp ^ 0x61c8864680b583ebUL) >> i_hash_shift);
	return tmp & i_hash_mask;
}

/* Entered with inode_hash_lock and the inode's i_lock held; returns with
 * only inode_hash_lock held.  The inode may be gone by then. */
static void __wait_on_freeing_inode(struct inode *inode)
{
	wait_queue_head_t *wq;
	DEFINE_WAIT_BIT(wait, &inode->i_state, __I_NEW);

	wq = bit_waitqueue(&inode->i_state, __I_NEW);
	prepare_to_wait(wq, &wait.wq_entry, TASK_UNINTERRUPTIBLE);
	spin_unlock(&inode->i_lock);
	spin_unlock(&inode_hash_lock);
	schedule();
	finish_wait(wq, &wait.wq_entry);
	spin_lock(&inode_hash_lock);
}

/* inode_hash_lock is held.  A referenced match, NULL, or -ESTALE for a
 * match still being created. */
static struct inode *find_inode(struct super_block *sb, struct hlist_head *head,
				int (*test)(struct inode *, void *), void *data)
{
	struct inode *inode;

repeat:
	hlist_for_each_entry(inode, head, i_hash) {
		if (inode->i_sb != sb)
			continue;
		if (!test(inode, data))
			continue;
		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_FREEING | I_WILL_FREE)) {
			__wait_on_freeing_inode(inode);
			goto repeat;
		}
		if (unlikely(inode->i_state & I_IN_CREATION)) {
			spin_unlock(&inode->i_lock);
			return (struct inode *)ERR_PTR(-ESTALE);
		}
		__iget(inode);
		spin_unlock(&inode->i_lock);
		return inode;
	}
	return nullptr;
}

static struct inode *find_inode_fast(struct super_block *sb, struct hlist_head *head,
				     unsigned long ino)
{
	struct inode *inode;

repeat:
	hlist_for_each_entry(inode, head, i_hash) {
		if (inode->i_ino != ino)
			continue;
		if (inode->i_sb != sb)
			continue;
		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_FREEING | I_WILL_FREE)) {
			__wait_on_freeing_inode(inode);
			goto repeat;
		}
		if (unlikely(inode->i_state & I_IN_CREATION)) {
			spin_unlock(&inode->i_lock);
			return (struct inode *)ERR_PTR(-ESTALE);
		}
		__iget(inode);
		spin_unlock(&inode->i_lock);
		return inode;
	}
	return nullptr;
}

static void wait_on_inode(struct inode *inode)
{
	wait_on_bit(&inode->i_state, __I_NEW, TASK_UNINTERRUPTIBLE);
}

/* A found inode, referenced, once it is no longer new; nullptr, with the
 * reference dropped, when it left the hash meanwhile (its creation failed
 * or it is going away): the caller looks again. */
static struct inode *wait_on_hashed(struct inode *inode)
{
	wait_on_inode(inode);
	if (unlikely(inode_unhashed(inode))) {
		iput(inode);
		return nullptr;
	}
	return inode;
}

/* Wakes the lookers sleeping on bit 3 after the state they wait for. */
static void wake_inode_new_bit(struct inode *inode)
{
	smp_mb();
	wake_up_bit(&inode->i_state, __I_NEW);
}

extern "C" void unlock_new_inode(struct inode *inode)
{
	spin_lock(&inode->i_lock);
	WARN_ON(!(inode->i_state & I_NEW));
	inode->i_state &= ~(I_NEW | I_IN_CREATION);
	wake_inode_new_bit(inode);
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(unlock_new_inode);

extern "C" void discard_new_inode(struct inode *inode)
{
	spin_lock(&inode->i_lock);
	WARN_ON(!(inode->i_state & I_NEW));
	inode->i_state &= ~I_NEW;
	wake_inode_new_bit(inode);
	spin_unlock(&inode->i_lock);
	iput(inode);
}
EXPORT_SYMBOL(discard_new_inode);

extern "C" struct inode *inode_insert5(struct inode *inode, unsigned long hashval,
				       int (*test)(struct inode *, void *),
				       int (*set)(struct inode *, void *), void *data)
{
	struct hlist_head *head = inode_hashtable + hash(inode->i_sb, hashval);
	struct inode *old;
	bool creating = inode->i_state & I_IN_CREATION;

again:
	spin_lock(&inode_hash_lock);
	old = find_inode(inode->i_sb, head, test, data);
	if (unlikely(old)) {
		spin_unlock(&inode_hash_lock);
		if (IS_ERR(old))
			return nullptr;
		old = wait_on_hashed(old);
		if (!old)
			goto again;
		return old;
	}

	if (set && unlikely(set(inode, data))) {
		spin_unlock(&inode_hash_lock);
		return nullptr;
	}

	spin_lock(&inode->i_lock);
	inode->i_state |= I_NEW;
	hlist_add_head(&inode->i_hash, head);
	spin_unlock(&inode->i_lock);
	if (!creating)
		inode_sb_list_add(inode);
	spin_unlock(&inode_hash_lock);
	return inode;
}
EXPORT_SYMBOL(inode_insert5);

extern "C" struct inode *iget5_locked(struct super_block *sb, unsigned long hashval,
				      int (*test)(struct inode *, void *),
				      int (*set)(struct inode *, void *), void *data)
{
	struct inode *inode = ilookup5(sb, hashval, test, data);

	if (!inode) {
		struct inode *new_inode = alloc_inode(sb);

		if (new_inode) {
			new_inode->i_state = 0;
			inode = inode_insert5(new_inode, hashval, test, set, data);
			if (unlikely(inode != new_inode))
				destroy_inode(new_inode);
		}
	}
	return inode;
}
EXPORT_SYMBOL(iget5_locked);

/* The hashed inode numbered ino on sb, referenced and no longer new;
 * nullptr when there is none, an error pointer while one is being
 * created by insert_inode_locked. */
static struct inode *find_ino_hashed(struct super_block *sb, struct hlist_head *head,
				     unsigned long ino)
{
	struct inode *inode;

	do {
		spin_lock(&inode_hash_lock);
		inode = find_inode_fast(sb, head, ino);
		spin_unlock(&inode_hash_lock);
		if (!inode || IS_ERR(inode))
			return inode;
		inode = wait_on_hashed(inode);
	} while (!inode);
	return inode;
}

extern "C" struct inode *iget_locked(struct super_block *sb, unsigned long ino)
{
	struct hlist_head *head = inode_hashtable + hash(sb, ino);
	struct inode *inode;

again:
	inode = find_ino_hashed(sb, head, ino);
	if (inode)
		return IS_ERR(inode) ? nullptr : inode;

	inode = alloc_inode(sb);
	if (inode) {
		struct inode *old;

		spin_lock(&inode_hash_lock);
		/* The lock was dropped for the allocation: look again. */
		old = find_inode_fast(sb, head, ino);
		if (!old) {
			inode->i_ino = ino;
			spin_lock(&inode->i_lock);
			inode->i_state = I_NEW;
			hlist_add_head(&inode->i_hash, head);
			spin_unlock(&inode->i_lock);
			inode_sb_list_add(inode);
			spin_unlock(&inode_hash_lock);
			return inode;
		}

		spin_unlock(&inode_hash_lock);
		destroy_inode(inode);
		if (IS_ERR(old))
			return nullptr;
		inode = wait_on_hashed(old);
		if (!inode)
			goto again;
	}
	return inode;
}
EXPORT_SYMBOL(iget_locked);

/* Whether ino is free on sb; inode_hash_lock is taken here. */
static int test_inode_iunique(struct super_block *sb, unsigned long ino)
{
	struct hlist_head *b = inode_hashtable + hash(sb, ino);
	struct inode *inode;

	spin_lock(&inode_hash_lock);
	hlist_for_each_entry(inode, b, i_hash) {
		if (inode->i_ino == ino && inode->i_sb == sb) {
			spin_unlock(&inode_hash_lock);
			return 0;
		}
	}
	spin_unlock(&inode_hash_lock);
	return 1;
}

extern "C" unsigned long iunique(struct super_block *sb, unsigned long max_reserved)
{
	static DEFINE_SPINLOCK(iunique_lock);
	static unsigned int counter;
	unsigned long res;

	spin_lock(&iunique_lock);
	do {
		if (counter <= max_reserved)
			counter = max_reserved + 1;
		res = counter++;
	} while (!test_inode_iunique(sb, res));
	spin_unlock(&iunique_lock);
	return res;
}
EXPORT_SYMBOL(iunique);

#define LAST_INO_BATCH 1024
static DEFINE_PER_CPU(unsigned int, last_ino);
static atomic_t shared_last_ino;

extern "C" unsigned int get_next_ino(void)
{
	unsigned int *p;
	unsigned int res;

	preempt_disable();
	p = this_cpu_ptr(&last_ino);
	res = *p;
	if (unlikely((res & (LAST_INO_BATCH - 1)) == 0)) {
		int next = atomic_add_return(LAST_INO_BATCH, &shared_last_ino);

		res = next - LAST_INO_BATCH;
	}
	res++;
	/* Never 0, even after the counter wraps. */
	if (unlikely(!res))
		res++;
	*p = res;
	preempt_enable();
	return res;
}
EXPORT_SYMBOL(get_next_ino);

extern "C" struct inode *ilookup5_nowait(struct super_block *sb, unsigned long hashval,
					 int (*test)(struct inode *, void *), void *data)
{
	struct hlist_head *head = inode_hashtable + hash(sb, hashval);
	struct inode *inode;

	spin_lock(&inode_hash_lock);
	inode = find_inode(sb, head, test, data);
	spin_unlock(&inode_hash_lock);
	return IS_ERR(inode) ? nullptr : inode;
}
EXPORT_SYMBOL(ilookup5_nowait);

extern "C" struct inode *ilookup5(struct super_block *sb, unsigned long hashval,
				  int (*test)(struct inode *, void *), void *data)
{
	struct inode *inode;

again:
	inode = ilookup5_nowait(sb, hashval, test, data);
	if (inode) {
		inode = wait_on_hashed(inode);
		if (!inode)
			goto again;
	}
	return inode;
}
EXPORT_SYMBOL(ilookup5);

extern "C" struct inode *ilookup(struct super_block *sb, unsigned long ino)
{
	struct inode *inode = find_ino_hashed(sb, inode_hashtable + hash(sb, ino), ino);

	return IS_ERR(inode) ? nullptr : inode;
}
EXPORT_SYMBOL(ilookup);

extern "C" struct inode *find_inode_nowait(struct super_block *sb, unsigned long hashval,
					   int (*match)(struct inode *, unsigned long, void *),
					   void *data)
{
	struct hlist_head *head = inode_hashtable + hash(sb, hashval);
	struct inode *inode, *ret_inode = nullptr;
	int mval;

	spin_lock(&inode_hash_lock);
	hlist_for_each_entry(inode, head, i_hash) {
		if (inode->i_sb != sb)
			continue;
		mval = match(inode, hashval, data);
		if (mval == 0)
			continue;
		if (mval == 1)
			ret_inode = inode;
		goto out;
	}
out:
	spin_unlock(&inode_hash_lock);
	return ret_inode;
}
EXPORT_SYMBOL(find_inode_nowait);

extern "C" int insert_inode_locked(struct inode *inode)
{
	struct super_block *sb = inode->i_sb;
	unsigned long ino = inode->i_ino;
	struct hlist_head *head = inode_hashtable + hash(sb, ino);

	for (;;) {
		struct inode *old = nullptr;

		spin_lock(&inode_hash_lock);
		hlist_for_each_entry(old, head, i_hash) {
			if (old->i_ino != ino)
				continue;
			if (old->i_sb != sb)
				continue;
			spin_lock(&old->i_lock);
			if (old->i_state & (I_FREEING | I_WILL_FREE)) {
				spin_unlock(&old->i_lock);
				continue;
			}
			break;
		}
		if (likely(!old)) {
			spin_lock(&inode->i_lock);
			inode->i_state |= I_NEW | I_IN_CREATION;
			hlist_add_head(&inode->i_hash, head);
			spin_unlock(&inode->i_lock);
			spin_unlock(&inode_hash_lock);
			return 0;
		}
		if (unlikely(old->i_state & I_IN_CREATION)) {
			spin_unlock(&old->i_lock);
			spin_unlock(&inode_hash_lock);
			return -EBUSY;
		}
		__iget(old);
		spin_unlock(&old->i_lock);
		spin_unlock(&inode_hash_lock);
		wait_on_inode(old);
		if (unlikely(!inode_unhashed(old))) {
			iput(old);
			return -EBUSY;
		}
		iput(old);
	}
}
EXPORT_SYMBOL(insert_inode_locked);

extern "C" int insert_inode_locked4(struct inode *inode, unsigned long hashval,
				    int (*test)(struct inode *, void *), void *data)
{
	struct inode *old;

	inode->i_state |= I_IN_CREATION;
	old = inode_insert5(inode, hashval, test, nullptr, data);

	if (old != inode) {
		iput(old);
		return -EBUSY;
	}
	return 0;
}
EXPORT_SYMBOL(insert_inode_locked4);

extern "C" void __insert_inode_hash(struct inode *inode, unsigned long hashval)
{
	struct hlist_head *b = inode_hashtable + hash(inode->i_sb, hashval);

	spin_lock(&inode_hash_lock);
	spin_lock(&inode->i_lock);
	hlist_add_head(&inode->i_hash, b);
	spin_unlock(&inode->i_lock);
	spin_unlock(&inode_hash_lock);
}
EXPORT_SYMBOL(__insert_inode_hash);

extern "C" void __remove_inode_hash(struct inode *inode)
{
	spin_lock(&inode_hash_lock);
	spin_lock(&inode->i_lock);
	hlist_del_init(&inode->i_hash);
	spin_unlock(&inode->i_lock);
	spin_unlock(&inode_hash_lock);
}
EXPORT_SYMBOL(__remove_inode_hash);

extern "C" void clear_inode(struct inode *inode)
{
	spin_lock(&inode->i_data.i_pages.xa_lock);
	BUG_ON(inode->i_data.nrpages);
	BUG_ON(inode->i_data.nrexceptional);
	spin_unlock(&inode->i_data.i_pages.xa_lock);
	BUG_ON(!list_empty(&inode->i_data.private_list));
	BUG_ON(!(inode->i_state & I_FREEING));
	BUG_ON(inode->i_state & I_CLEAR);
	BUG_ON(!list_empty(&inode->i_wb_list));
	inode->i_state = I_FREEING | I_CLEAR;
}
EXPORT_SYMBOL(clear_inode);

/* Tears down an inode that is I_FREEING and off the unused list. */
static void evict(struct inode *inode)
{
	const struct super_operations *op = inode->i_sb->s_op;

	BUG_ON(!(inode->i_state & I_FREEING));
	BUG_ON(!list_empty(&inode->i_lru));

	if (!list_empty(&inode->i_io_list))
		inode_io_list_del(inode);
	inode_sb_list_del(inode);
	inode_wait_for_writeback(inode);

	if (op->evict_inode) {
		op->evict_inode(inode);
	} else {
		truncate_inode_pages_final(&inode->i_data);
		clear_inode(inode);
	}
	if (S_ISBLK(inode->i_mode) && inode->i_bdev)
		bd_forget(inode);
	if (S_ISCHR(inode->i_mode) && inode->i_cdev)
		cd_forget(inode);

	remove_inode_hash(inode);

	spin_lock(&inode->i_lock);
	wake_inode_new_bit(inode);
	BUG_ON(inode->i_state != (I_FREEING | I_CLEAR));
	spin_unlock(&inode->i_lock);

	destroy_inode(inode);
}

static void dispose_list(struct list_head *head)
{
	while (!list_empty(head)) {
		struct inode *inode = list_first_entry(head, struct inode, i_lru);

		list_del_init(&inode->i_lru);
		evict(inode);
		cond_resched();
	}
}

extern "C" void evict_inodes(struct super_block *sb)
{
	struct inode *inode, *next;
	LIST_HEAD(dispose);

again:
	spin_lock(&sb->s_inode_list_lock);
	list_for_each_entry_safe(inode, next, &sb->s_inodes, i_sb_list) {
		if (atomic_read(&inode->i_count))
			continue;

		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_NEW | I_FREEING | I_WILL_FREE)) {
			spin_unlock(&inode->i_lock);
			continue;
		}
		inode->i_state |= I_FREEING;
		inode_lru_list_del(inode);
		spin_unlock(&inode->i_lock);
		list_add(&inode->i_lru, &dispose);

		/* Every collected inode leaves s_inodes, so the restart ends. */
		if (need_resched()) {
			spin_unlock(&sb->s_inode_list_lock);
			cond_resched();
			dispose_list(&dispose);
			goto again;
		}
	}
	spin_unlock(&sb->s_inode_list_lock);
	dispose_list(&dispose);
}
EXPORT_SYMBOL_GPL(evict_inodes);

extern "C" int invalidate_inodes(struct super_block *sb, bool kill_dirty)
{
	int busy = 0;
	struct inode *inode, *next;
	LIST_HEAD(dispose);

again:
	spin_lock(&sb->s_inode_list_lock);
	list_for_each_entry_safe(inode, next, &sb->s_inodes, i_sb_list) {
		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_NEW | I_FREEING | I_WILL_FREE)) {
			spin_unlock(&inode->i_lock);
			continue;
		}
		if (inode->i_state & I_DIRTY_ANY && !kill_dirty) {
			spin_unlock(&inode->i_lock);
			busy = 1;
			continue;
		}
		if (atomic_read(&inode->i_count)) {
			spin_unlock(&inode->i_lock);
			busy = 1;
			continue;
		}
		inode->i_state |= I_FREEING;
		inode_lru_list_del(inode);
		spin_unlock(&inode->i_lock);
		list_add(&inode->i_lru, &dispose);
		if (need_resched()) {
			spin_unlock(&sb->s_inode_list_lock);
			cond_resched();
			dispose_list(&dispose);
			goto again;
		}
	}
	spin_unlock(&sb->s_inode_list_lock);
	dispose_list(&dispose);
	return busy;
}

/* The shrinker's decision for one unused inode; the list lock is held. */
static enum lru_status inode_lru_isolate(struct list_head *item, struct list_lru_one *lru,
					 spinlock_t *lru_lock, void *arg)
{
	struct list_head *freeable = (struct list_head *)arg;
	struct inode *inode = container_of(item, struct inode, i_lru);

	if (!spin_trylock(&inode->i_lock))
		return LRU_SKIP;

	/* In use, being dirtied or being freed: not the shrinker's. */
	if (atomic_read(&inode->i_count) || (inode->i_state & ~I_REFERENCED)) {
		list_lru_isolate(lru, &inode->i_lru);
		spin_unlock(&inode->i_lock);
		this_cpu_dec(nr_unused);
		return LRU_REMOVED;
	}

	if (inode->i_state & I_REFERENCED) {
		inode->i_state &= ~I_REFERENCED;
		spin_unlock(&inode->i_lock);
		return LRU_ROTATE;
	}

	if (inode_has_buffers(inode) || inode->i_data.nrpages) {
		__iget(inode);
		spin_unlock(&inode->i_lock);
		spin_unlock(lru_lock);
		if (remove_inode_buffers(inode)) {
			unsigned long reap;

			reap = invalidate_mapping_pages(&inode->i_data, 0, -1);
			if (current_is_kswapd())
				__count_vm_events(KSWAPD_INODESTEAL, reap);
			else
				__count_vm_events(PGINODESTEAL, reap);
		}
		iput(inode);
		spin_lock(lru_lock);
		return LRU_RETRY;
	}

	WARN_ON(inode->i_state & I_NEW);
	inode->i_state |= I_FREEING;
	list_lru_isolate_move(lru, &inode->i_lru, freeable);
	spin_unlock(&inode->i_lock);

	this_cpu_dec(nr_unused);
	return LRU_REMOVED;
}

extern "C" long prune_icache_sb(struct super_block *sb, struct shrink_control *sc)
{
	LIST_HEAD(freeable);
	long freed;

	freed = list_lru_walk_one(&sb->s_inode_lru, sc->nid, sc->memcg, inode_lru_isolate,
				  &freeable, &sc->nr_to_scan);
	dispose_list(&freeable);
	return freed;
}

extern "C" int generic_delete_inode(struct inode *inode)
{
	return 1;
}
EXPORT_SYMBOL(generic_delete_inode);

extern "C" int generic_drop_inode(struct inode *inode)
{
	return !inode->i_nlink || inode_unhashed(inode);
}
EXPORT_SYMBOL_GPL(generic_drop_inode);

/* The last reference is gone; i_lock is held and released here. */
static void iput_final(struct inode *inode)
{
	struct super_block *sb = inode->i_sb;
	const struct super_operations *op = inode->i_sb->s_op;
	int drop;

	WARN_ON(inode->i_state & I_NEW);

	if (op->drop_inode)
		drop = op->drop_inode(inode);
	else
		drop = generic_drop_inode(inode);

	if (!drop && (sb->s_flags & SUPER_ACTIVE)) {
		inode_add_lru(inode);
		spin_unlock(&inode->i_lock);
		return;
	}

	if (!drop) {
		inode->i_state |= I_WILL_FREE;
		spin_unlock(&inode->i_lock);
		write_inode_now(inode, 1);
		spin_lock(&inode->i_lock);
		WARN_ON(inode->i_state & I_NEW);
		inode->i_state &= ~I_WILL_FREE;
	}

	inode->i_state |= I_FREEING;
	if (!list_empty(&inode->i_lru))
		inode_lru_list_del(inode);
	spin_unlock(&inode->i_lock);

	evict(inode);
}

extern "C" void iput(struct inode *inode)
{
	if (!inode)
		return;
	BUG_ON(inode->i_state & I_CLEAR);
retry:
	if (atomic_dec_and_lock(&inode->i_count, &inode->i_lock)) {
		if (inode->i_nlink && (inode->i_state & I_DIRTY_TIME)) {
			atomic_inc(&inode->i_count);
			spin_unlock(&inode->i_lock);
			mark_inode_dirty_sync(inode);
			goto retry;
		}
		iput_final(inode);
	}
}
EXPORT_SYMBOL(iput);

static __initdata unsigned long ihash_entries;

static int __init set_ihash_entries(char *str)
{
	if (!str)
		return 0;
	ihash_entries = simple_strtoul(str, &str, 0);
	return 1;
}
__setup("ihash_entries=", set_ihash_entries);

static void __init alloc_inode_hash(int flags)
{
	unsigned int loop;

	inode_hashtable = (struct hlist_head *)alloc_large_system_hash(
		"Inode-cache", sizeof(struct hlist_head), ihash_entries, 14, flags | HASHF_ZERO,
		&i_hash_shift, &i_hash_mask, 0, 0);
	for (loop = 0; loop < (1U << i_hash_shift); loop++)
		INIT_HLIST_HEAD(&inode_hashtable[loop]);
}

extern "C" void __init inode_init_early(void)
{
	if (hashdist)
		return;
	alloc_inode_hash(HASHF_EARLY);
}

extern "C" void __init inode_init(void)
{
	inode_cachep = kmem_cache_create("inode_cache", sizeof(struct inode), 0,
					 SLAB_RECLAIM_ACCOUNT | SLAB_PANIC | SLAB_ACCOUNT, init_once);
	if (!hashdist)
		return;
	alloc_inode_hash(0);
}

/* ----- times, privileges and small helpers ----- */

extern "C" struct timespec64 timespec64_trunc(struct timespec64 t, unsigned int gran)
{
	if (gran == 1) {
		/* nothing */
	} else if (gran == NSEC_PER_SEC) {
		t.tv_nsec = 0;
	} else if (gran > 1 && gran < NSEC_PER_SEC) {
		t.tv_nsec -= t.tv_nsec % gran;
	} else {
		WARN(1, "illegal file time granularity: %u", gran);
	}
	return t;
}
EXPORT_SYMBOL(timespec64_trunc);

extern "C" struct timespec64 current_time(struct inode *inode)
{
	struct timespec64 now;

	ktime_get_coarse_real_ts64(&now);
	if (unlikely(!inode->i_sb)) {
		WARN(1, "current_time() called with uninitialized super_block in the inode");
		return now;
	}
	return timespec64_trunc(now, inode->i_sb->s_time_gran);
}
EXPORT_SYMBOL(current_time);

static bool timespec64_eq(const struct timespec64 *a, const struct timespec64 *b)
{
	return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

/* Relative access time: update when the access time is not newer than
 * the modification or change time, or at least a day old. */
static bool relatime_need_update(struct vfsmount *mnt, struct inode *inode,
				 struct timespec64 now)
{
	if (!(mnt->mnt_flags & MOUNT_RELATIME))
		return true;
	if (timespec64_compare(&inode->i_mtime, &inode->i_atime) >= 0)
		return true;
	if (timespec64_compare(&inode->i_ctime, &inode->i_atime) >= 0)
		return true;
	if ((long)(now.tv_sec - inode->i_atime.tv_sec) >= 24 * 60 * 60)
		return true;
	return false;
}

extern "C" int generic_update_time(struct inode *inode, struct timespec64 *time, int flags)
{
	int iflags = I_DIRTY_TIME;
	bool dirty = false;

	if (flags & S_ATIME)
		inode->i_atime = *time;
	if (flags & S_VERSION) {
		/* The change counter moves (in steps of 2) only when someone
		 * has read it since the last move (bit 0). */
		s64 old = atomic64_read(&inode->i_version);

		while (old & 1) {
			s64 seen = atomic64_cmpxchg(&inode->i_version, old, (old & ~1LL) + 2);

			if (seen == old) {
				dirty = true;
				break;
			}
			old = seen;
		}
	}
	if (flags & S_CTIME)
		inode->i_ctime = *time;
	if (flags & S_MTIME)
		inode->i_mtime = *time;
	if ((flags & (S_ATIME | S_CTIME | S_MTIME)) && !(inode->i_sb->s_flags & SUPER_LAZYTIME))
		dirty = true;
	if (dirty)
		iflags |= I_DIRTY_SYNC;
	__mark_inode_dirty(inode, iflags);
	return 0;
}
EXPORT_SYMBOL(generic_update_time);

extern "C" int update_time(struct inode *inode, struct timespec64 *time, int flags)
{
	if (inode->i_op->update_time)
		return inode->i_op->update_time(inode, time, flags);
	return generic_update_time(inode, time, flags);
}

extern "C" bool atime_needs_update(const struct path *path, struct inode *inode)
{
	struct vfsmount *mnt = path->mnt;
	struct timespec64 now;

	if (inode->i_flags & INODE_NOATIME)
		return false;
	/* An unmapped owner or group could not be written back. */
	if (HAS_UNMAPPED_ID(inode))
		return false;
	if (IS_RDONLY(inode) || (inode->i_sb->s_flags & SUPER_NOATIME))
		return false;
	if ((inode->i_sb->s_flags & SUPER_NODIRATIME) && S_ISDIR(inode->i_mode))
		return false;
	if (mnt->mnt_flags & MOUNT_NOATIME)
		return false;
	if ((mnt->mnt_flags & MOUNT_NODIRATIME) && S_ISDIR(inode->i_mode))
		return false;

	now = current_time(inode);
	if (!relatime_need_update(mnt, inode, now))
		return false;
	if (timespec64_eq(&inode->i_atime, &now))
		return false;
	return true;
}

extern "C" void touch_atime(const struct path *path)
{
	struct vfsmount *mnt = path->mnt;
	struct inode *inode = d_inode(path->dentry);
	struct timespec64 now;

	if (!atime_needs_update(path, inode))
		return;
	if (!sb_start_write_trylock(inode->i_sb))
		return;
	if (__mnt_want_write(mnt) != 0)
		goto skip_update;
	now = current_time(inode);
	(void)update_time(inode, &now, S_ATIME);
	__mnt_drop_write(mnt);
skip_update:
	sb_end_write(inode->i_sb);
}
EXPORT_SYMBOL(touch_atime);

extern "C" int file_update_time(struct file *file)
{
	struct inode *inode = file_inode(file);
	struct timespec64 now;
	int sync_it = 0;
	int ret;

	if (IS_NOCMTIME_INODE(inode))
		return 0;

	now = current_time(inode);
	if (!timespec64_eq(&inode->i_mtime, &now))
		sync_it = S_MTIME;
	if (!timespec64_eq(&inode->i_ctime, &now))
		sync_it |= S_CTIME;
	if (IS_I_VERSION(inode) && (atomic64_read(&inode->i_version) & 1))
		sync_it |= S_VERSION;
	if (!sync_it)
		return 0;

	/* A frozen or read-only mount skips the update silently. */
	if (__mnt_want_write_file(file))
		return 0;
	ret = update_time(inode, &now, sync_it);
	__mnt_drop_write(file->f_path.mnt);
	return ret;
}
EXPORT_SYMBOL(file_update_time);

extern "C" int should_remove_suid(struct dentry *dentry)
{
	umode_t mode = d_inode(dentry)->i_mode;
	int kill = 0;

	if (unlikely(mode & S_ISUID))
		kill = IA_KILL_SUID;
	/* Set-group-ID without group execute marks mandatory locking: kept. */
	if (unlikely((mode & S_ISGID) && (mode & S_IXGRP)))
		kill |= IA_KILL_SGID;
	if (unlikely(kill && !capable(CAP_FSETID) && S_ISREG(mode)))
		return kill;
	return 0;
}
EXPORT_SYMBOL(should_remove_suid);

extern "C" int dentry_needs_remove_privs(struct dentry *dentry)
{
	struct inode *inode = d_inode(dentry);
	int mask = 0;
	int ret;

	if (IS_NOSEC(inode))
		return 0;
	mask = should_remove_suid(dentry);
	ret = security_inode_need_killpriv(dentry);
	if (ret < 0)
		return ret;
	if (ret)
		mask |= IA_KILL_PRIV;
	return mask;
}

static int __remove_privs(struct dentry *dentry, int kill)
{
	struct iattr newattrs = {};

	newattrs.ia_valid = IA_FORCE | kill;
	return notify_change(dentry, &newattrs, nullptr);
}

static struct dentry *file_real_dentry(struct file *file)
{
	struct dentry *dentry = file->f_path.dentry;

	if (unlikely(dentry->d_flags & DENTRY_OP_REAL))
		return dentry->d_op->d_real(dentry, nullptr);
	return dentry;
}

extern "C" int file_remove_privs(struct file *file)
{
	struct dentry *dentry = file_real_dentry(file);
	struct inode *inode = file_inode(file);
	int kill;
	int error = 0;

	if (IS_NOSEC(inode) || !S_ISREG(inode->i_mode))
		return 0;

	kill = dentry_needs_remove_privs(dentry);
	if (kill < 0)
		return kill;
	if (kill)
		error = __remove_privs(dentry, kill);
	if (!error) {
		umode_t mode = inode->i_mode;

		/* No set-ID bit and no security attribute: later writes take
		 * the fast path. */
		if (!(mode & S_ISUID) && !((mode & S_ISGID) && (mode & S_IXGRP)) &&
		    (inode->i_sb->s_flags & SUPER_NOSEC))
			inode->i_flags |= INODE_NOSEC;
	}
	return error;
}
EXPORT_SYMBOL(file_remove_privs);

extern "C" bool inode_owner_or_capable(const struct inode *inode)
{
	struct user_namespace *ns;

	if (uid_eq(current_fsuid(), inode->i_uid))
		return true;
	ns = current_user_ns();
	if (kuid_has_mapping(ns, inode->i_uid) && ns_capable(ns, CAP_FOWNER))
		return true;
	return false;
}
EXPORT_SYMBOL(inode_owner_or_capable);

extern "C" void inode_init_owner(struct inode *inode, const struct inode *dir, umode_t mode)
{
	inode->i_uid = current_fsuid();
	if (dir && dir->i_mode & S_ISGID) {
		inode->i_gid = dir->i_gid;
		if (S_ISDIR(mode))
			mode |= S_ISGID;
		else if ((mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP) &&
			 !in_group_p(inode->i_gid) && !capable_wrt_inode_uidgid(dir, CAP_FSETID))
			mode &= ~S_ISGID;
	} else {
		inode->i_gid = current_fsgid();
	}
	inode->i_mode = mode;
}
EXPORT_SYMBOL(inode_init_owner);

extern "C" void init_special_inode(struct inode *inode, umode_t mode, dev_t rdev)
{
	inode->i_mode = mode;
	if (S_ISCHR(mode)) {
		inode->i_fop = &def_chr_fops;
		inode->i_rdev = rdev;
	} else if (S_ISBLK(mode)) {
		inode->i_fop = &def_blk_fops;
		inode->i_rdev = rdev;
	} else if (S_ISFIFO(mode)) {
		inode->i_fop = &pipefifo_fops;
	} else if (S_ISSOCK(mode)) {
		/* Opening stays refused. */
	} else {
		pr_debug("init_special_inode: bogus i_mode (%o) for inode %s:%lu\n", mode,
			 inode->i_sb->s_id, inode->i_ino);
	}
}
EXPORT_SYMBOL(init_special_inode);

/* The link-count helpers keep s_remove_count, the number of in-memory
 * inodes without links, exact. */
extern "C" void drop_nlink(struct inode *inode)
{
	WARN_ON(inode->i_nlink == 0);
	inode->__i_nlink--;
	if (!inode->i_nlink)
		atomic_long_inc(&inode->i_sb->s_remove_count);
}
EXPORT_SYMBOL(drop_nlink);

extern "C" void clear_nlink(struct inode *inode)
{
	if (inode->i_nlink) {
		inode->__i_nlink = 0;
		atomic_long_inc(&inode->i_sb->s_remove_count);
	}
}
EXPORT_SYMBOL(clear_nlink);

extern "C" void set_nlink(struct inode *inode, unsigned int nlink)
{
	if (!nlink) {
		clear_nlink(inode);
	} else {
		if (inode->i_nlink == 0)
			atomic_long_dec(&inode->i_sb->s_remove_count);
		inode->__i_nlink = nlink;
	}
}
EXPORT_SYMBOL(set_nlink);

extern "C" void inc_nlink(struct inode *inode)
{
	if (unlikely(inode->i_nlink == 0)) {
		WARN_ON(!(inode->i_state & I_TMPFILE_LINKABLE));
		atomic_long_dec(&inode->i_sb->s_remove_count);
	}
	inode->__i_nlink++;
}
EXPORT_SYMBOL(inc_nlink);

extern "C" int inode_needs_sync(struct inode *inode)
{
	struct super_block *sb = inode->i_sb;

	if ((sb->s_flags & SUPER_SYNCHRONOUS) || (inode->i_flags & INODE_SYNC))
		return 1;
	if (S_ISDIR(inode->i_mode) &&
	    ((sb->s_flags & SUPER_DIRSYNC) || (inode->i_flags & INODE_DIRSYNC)))
		return 1;
	return 0;
}
EXPORT_SYMBOL(inode_needs_sync);

extern "C" void inode_nohighmem(struct inode *inode)
{
	inode->i_mapping->gfp_mask = GFP_USER;
}
EXPORT_SYMBOL(inode_nohighmem);

extern "C" void inode_set_flags(struct inode *inode, unsigned int flags, unsigned int mask)
{
	unsigned int old;

	WARN_ON_ONCE(flags & ~mask);
	old = READ_ONCE(inode->i_flags);
	for (;;) {
		unsigned int seen = cmpxchg(&inode->i_flags, old, (old & ~mask) | flags);

		if (seen == old)
			break;
		old = seen;
	}
}
EXPORT_SYMBOL(inode_set_flags);

extern "C" void inode_dio_wait(struct inode *inode)
{
	wait_queue_head_t *wq;
	DEFINE_WAIT_BIT(q, &inode->i_state, __I_DIO_WAKEUP);

	if (!atomic_read(&inode->i_dio_count))
		return;
	wq = bit_waitqueue(&inode->i_state, __I_DIO_WAKEUP);
	do {
		prepare_to_wait(wq, &q.wq_entry, TASK_UNINTERRUPTIBLE);
		if (atomic_read(&inode->i_dio_count))
			schedule();
	} while (atomic_read(&inode->i_dio_count));
	finish_wait(wq, &q.wq_entry);
}
EXPORT_SYMBOL(inode_dio_wait);

extern "C" long bmap(struct inode *inode, long block)
{
	long res = 0;

	if (inode->i_mapping->a_ops->bmap)
		res = inode->i_mapping->a_ops->bmap(inode->i_mapping, block);
	return res;
}
EXPORT_SYMBOL(bmap);

extern "C" void lock_two_nondirectories(struct inode *inode1, struct inode *inode2)
{
	if (inode1 > inode2) {
		struct inode *tmp = inode1;

		inode1 = inode2;
		inode2 = tmp;
	}
	if (inode1 && !S_ISDIR(inode1->i_mode))
		inode_lock(inode1);
	if (inode2 && !S_ISDIR(inode2->i_mode) && inode2 != inode1)
		inode_lock_nested(inode2, I_MUTEX_NONDIR2);
}
EXPORT_SYMBOL(lock_two_nondirectories);

extern "C" void unlock_two_nondirectories(struct inode *inode1, struct inode *inode2)
{
	if (inode1 && !S_ISDIR(inode1->i_mode))
		inode_unlock(inode1);
	if (inode2 && !S_ISDIR(inode2->i_mode) && inode1 != inode2)
		inode_unlock(inode2);
}
EXPORT_SYMBOL(unlock_two_nondirectories);
