/* Mount records, references, write access, the mount and mountpoint
 * hashes, attaching and detaching mount trees, and mount namespaces.
 *
 * Lock order: the mountpoint dentry's inode lock, then namespace_sem, then
 * mount_lock.  Every change of topology holds namespace_sem for writing
 * and mount_lock's writer side; lock-free walkers look mounts up under RCU
 * and validate against mount_lock's count (legitimize_mnt).  Dropping a
 * dentry or a super block never happens under those locks: unmounted
 * trees hang their pins on `unmounted`, which namespace_unlock kills after
 * releasing namespace_sem and a grace period.
 *
 * A mount's reference count and writer count are per processor; only a
 * last-reference decision and a switch to read-only sum them, under
 * mount_lock.  A mount in a namespace (or an internal long-term one) is
 * never dropping its last reference, so its mntput is one per-processor
 * decrement. */

#include <tarel/bug.h>
#include <tarel/capability.h>
#include <tarel/compat.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/fs_struct.h>
#include <tarel/fsnotify.h>
#include <tarel/hrtimer.h>
#include <tarel/idr.h>
#include <tarel/init.h>
#include <tarel/kernfs.h>
#include <tarel/kobject.h>
#include <tarel/mm.h>
#include <tarel/namei.h>
#include <tarel/nsproxy.h>
#include <tarel/percpu.h>
#include <tarel/rculist.h>
#include <tarel/printk.h>
#include <tarel/proc_ns.h>
#include <tarel/sched.h>
#include <tarel/security.h>
#include <tarel/slab.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/syscalls.h>
#include <tarel/sysfs.h>
#include <tarel/task_work.h>
#include <tarel/uaccess.h>
#include <tarel/workqueue.h>

#include "internal.h"
#include "mount.h"
#include "pnode.h"

extern "C" {
DEFINE_SEQLOCK(mount_lock);
DECLARE_RWSEM(namespace_sem);
u64 event;
unsigned int sysctl_mount_max = 100000;
struct kobject *fs_kobj;
}

static unsigned int m_hash_mask __read_mostly;
static unsigned int m_hash_shift __read_mostly;
static unsigned int mp_hash_mask __read_mostly;
static unsigned int mp_hash_shift __read_mostly;

static struct hlist_head *mount_hashtable __read_mostly;
static struct hlist_head *mountpoint_hashtable __read_mostly;
static struct kmem_cache *mnt_cache __read_mostly;

static DEFINE_IDA(mnt_id_ida);
static DEFINE_IDA(mnt_group_ida);

/* Pins of mounts detached in the current namespace_sem write section. */
static struct hlist_head unmounted;

static __initdata unsigned long mhash_entries;
static int __init set_mhash_entries(char *str)
{
	if (!str)
		return 0;
	mhash_entries = simple_strtoul(str, &str, 0);
	return 1;
}
__setup("mhash_entries=", set_mhash_entries);

static __initdata unsigned long mphash_entries;
static int __init set_mphash_entries(char *str)
{
	if (!str)
		return 0;
	mphash_entries = simple_strtoul(str, &str, 0);
	return 1;
}
__setup("mphash_entries=", set_mphash_entries);

/* ----- hashes and IDs ----- */

/* The hashes spread addresses by cache line. */
static constexpr unsigned long HASH_LINE = 64;

static inline struct hlist_head *m_hash(struct vfsmount *mnt, struct dentry *dentry)
{
	unsigned long tmp = ((unsigned long)mnt / HASH_LINE);

	tmp += ((unsigned long)dentry / HASH_LINE);
	tmp = tmp + (tmp >> m_hash_shift);
	return &mount_hashtable[tmp & m_hash_mask];
}

static inline struct hlist_head *mp_hash(struct dentry *dentry)
{
	unsigned long tmp = ((unsigned long)dentry / HASH_LINE);

	tmp = tmp + (tmp >> mp_hash_shift);
	return &mountpoint_hashtable[tmp & mp_hash_mask];
}

static int mnt_alloc_id(struct mount *mnt)
{
	int res = ida_alloc(&mnt_id_ida, GFP_KERNEL);

	if (res < 0)
		return res;
	mnt->mnt_id = res;
	return 0;
}

static void mnt_free_id(struct mount *mnt)
{
	ida_free(&mnt_id_ida, mnt->mnt_id);
}

static int mnt_alloc_group_id(struct mount *mnt)
{
	int res = ida_alloc_min(&mnt_group_ida, 1, GFP_KERNEL);

	if (res < 0)
		return res;
	mnt->mnt_group_id = res;
	return 0;
}

extern "C" void mnt_release_group_id(struct mount *mnt)
{
	ida_free(&mnt_group_ida, mnt->mnt_group_id);
	mnt->mnt_group_id = 0;
}

/* ----- per-processor counts ----- */

static inline void mnt_add_count(struct mount *mnt, int n)
{
	this_cpu_add(mnt->mnt_pcp->mnt_count, n);
}

extern "C" unsigned int mnt_get_count(struct mount *mnt)
{
	unsigned int count = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		count += per_cpu_ptr(mnt->mnt_pcp, cpu)->mnt_count;
	return count;
}

static unsigned int mnt_get_writers(struct mount *mnt)
{
	unsigned int count = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		count += per_cpu_ptr(mnt->mnt_pcp, cpu)->mnt_writers;
	return count;
}

static void drop_mountpoint(struct fs_pin *p);

static struct mount *alloc_vfsmnt(const char *name)
{
	struct mount *mnt = (struct mount *)kmem_cache_zalloc(mnt_cache, GFP_KERNEL);

	if (!mnt)
		return nullptr;
	if (mnt_alloc_id(mnt))
		goto out_free_cache;
	if (name) {
		mnt->mnt_devname = kstrdup_const(name, GFP_KERNEL);
		if (!mnt->mnt_devname)
			goto out_free_id;
	}
	mnt->mnt_pcp = alloc_percpu(struct mnt_pcp);
	if (!mnt->mnt_pcp)
		goto out_free_devname;
	this_cpu_add(mnt->mnt_pcp->mnt_count, 1);

	INIT_HLIST_NODE(&mnt->mnt_hash);
	INIT_LIST_HEAD(&mnt->mnt_child);
	INIT_LIST_HEAD(&mnt->mnt_mounts);
	INIT_LIST_HEAD(&mnt->mnt_list);
	INIT_LIST_HEAD(&mnt->mnt_expire);
	INIT_LIST_HEAD(&mnt->mnt_share);
	INIT_LIST_HEAD(&mnt->mnt_slave_list);
	INIT_LIST_HEAD(&mnt->mnt_slave);
	INIT_HLIST_NODE(&mnt->mnt_mp_list);
	INIT_LIST_HEAD(&mnt->mnt_umounting);
	INIT_HLIST_HEAD(&mnt->mnt_pins);
	init_fs_pin(&mnt->mnt_umount, drop_mountpoint);
	return mnt;

out_free_devname:
	kfree_const(mnt->mnt_devname);
out_free_id:
	mnt_free_id(mnt);
out_free_cache:
	kmem_cache_free(mnt_cache, mnt);
	return nullptr;
}

static void free_vfsmnt(struct mount *mnt)
{
	kfree_const(mnt->mnt_devname);
	free_percpu(mnt->mnt_pcp);
	kmem_cache_free(mnt_cache, mnt);
}

static void delayed_free_vfsmnt(struct rcu_head *head)
{
	free_vfsmnt(container_of(head, struct mount, mnt_rcu));
}

/* ----- write access ----- */

extern "C" bool __mnt_is_readonly(struct vfsmount *mnt)
{
	return (mnt->mnt_flags & MOUNT_READONLY) || sb_rdonly(mnt->mnt_sb);
}
EXPORT_SYMBOL_GPL(__mnt_is_readonly);

static inline void mnt_inc_writers(struct mount *mnt)
{
	this_cpu_add(mnt->mnt_pcp->mnt_writers, 1);
}

static inline void mnt_dec_writers(struct mount *mnt)
{
	this_cpu_add(mnt->mnt_pcp->mnt_writers, -1);
}

static bool mnt_is_readonly(struct vfsmount *mnt)
{
	if (mnt->mnt_sb->s_readonly_remount)
		return true;
	/* Order against the clear of s_readonly_remount in do_remount_sb. */
	smp_rmb();
	return __mnt_is_readonly(mnt);
}

extern "C" int __mnt_want_write(struct vfsmount *m)
{
	struct mount *mnt = real_mount(m);
	int ret = 0;

	preempt_disable();
	mnt_inc_writers(mnt);
	/* The count is visible before we look at MOUNT_WRITE_HOLD: either a
	 * read-only switch sees us, or we see its hold. */
	smp_mb();
	while (READ_ONCE(mnt->mnt.mnt_flags) & MOUNT_WRITE_HOLD) {
		preempt_enable();
		cpu_chill();
		preempt_disable();
	}
	/* The hold's end is seen before the read-only flag it may have set. */
	smp_rmb();
	if (mnt_is_readonly(m)) {
		mnt_dec_writers(mnt);
		ret = -EROFS;
	}
	preempt_enable();
	return ret;
}

extern "C" int mnt_want_write(struct vfsmount *m)
{
	int ret;

	sb_start_write(m->mnt_sb);
	ret = __mnt_want_write(m);
	if (ret)
		sb_end_write(m->mnt_sb);
	return ret;
}
EXPORT_SYMBOL_GPL(mnt_want_write);

extern "C" int mnt_clone_write(struct vfsmount *mnt)
{
	/* Superfluous when the caller holds write access, but cheap. */
	if (__mnt_is_readonly(mnt))
		return -EROFS;
	preempt_disable();
	mnt_inc_writers(real_mount(mnt));
	preempt_enable();
	return 0;
}
EXPORT_SYMBOL_GPL(mnt_clone_write);

extern "C" int __mnt_want_write_file(struct file *file)
{
	if (!(file->f_mode & FILE_MODE_WRITE_ACCESS_HELD))
		return __mnt_want_write(file->f_path.mnt);
	return mnt_clone_write(file->f_path.mnt);
}

extern "C" int mnt_want_write_file(struct file *file)
{
	int ret;

	sb_start_write(file_inode(file)->i_sb);
	ret = __mnt_want_write_file(file);
	if (ret)
		sb_end_write(file_inode(file)->i_sb);
	return ret;
}
EXPORT_SYMBOL_GPL(mnt_want_write_file);

extern "C" void __mnt_drop_write(struct vfsmount *mnt)
{
	preempt_disable();
	mnt_dec_writers(real_mount(mnt));
	preempt_enable();
}
EXPORT_SYMBOL_GPL(__mnt_drop_write);

extern "C" void mnt_drop_write(struct vfsmount *mnt)
{
	__mnt_drop_write(mnt);
	sb_end_write(mnt->mnt_sb);
}
EXPORT_SYMBOL_GPL(mnt_drop_write);

extern "C" void __mnt_drop_write_file(struct file *file)
{
	__mnt_drop_write(file->f_path.mnt);
}

extern "C" void mnt_drop_write_file(struct file *file)
{
	__mnt_drop_write_file(file);
	sb_end_write(file_inode(file)->i_sb);
}
EXPORT_SYMBOL(mnt_drop_write_file);

static int mnt_make_readonly(struct mount *mnt)
{
	int ret = 0;

	lock_mount_hash();
	mnt->mnt.mnt_flags |= MOUNT_WRITE_HOLD;
	/* The hold is visible before we count: a writer either is counted
	 * or sees the hold and waits. */
	smp_mb();
	if (mnt_get_writers(mnt) > 0)
		ret = -EBUSY;
	else
		mnt->mnt.mnt_flags |= MOUNT_READONLY;
	/* The read-only flag is visible before the hold goes. */
	smp_wmb();
	mnt->mnt.mnt_flags &= ~MOUNT_WRITE_HOLD;
	unlock_mount_hash();
	return ret;
}

static int __mnt_unmake_readonly(struct mount *mnt)
{
	lock_mount_hash();
	mnt->mnt.mnt_flags &= ~MOUNT_READONLY;
	unlock_mount_hash();
	return 0;
}

extern "C" int sb_prepare_remount_readonly(struct super_block *sb)
{
	struct mount *mnt;
	int err = 0;

	/* Racy optimisation; the check under the lock decides. */
	if (atomic_long_read(&sb->s_remove_count))
		return -EBUSY;

	lock_mount_hash();
	list_for_each_entry(mnt, &sb->s_mounts, mnt_instance) {
		if (!(mnt->mnt.mnt_flags & MOUNT_READONLY)) {
			mnt->mnt.mnt_flags |= MOUNT_WRITE_HOLD;
			smp_mb();
			if (mnt_get_writers(mnt) > 0) {
				err = -EBUSY;
				break;
			}
		}
	}
	if (!err && atomic_long_read(&sb->s_remove_count))
		err = -EBUSY;
	if (!err) {
		sb->s_readonly_remount = 1;
		smp_wmb();
	}
	list_for_each_entry(mnt, &sb->s_mounts, mnt_instance) {
		if (mnt->mnt.mnt_flags & MOUNT_WRITE_HOLD)
			mnt->mnt.mnt_flags &= ~MOUNT_WRITE_HOLD;
	}
	unlock_mount_hash();
	return err;
}

/* ----- lookup ----- */

extern "C" int __legitimize_mnt(struct vfsmount *bastard, unsigned int seq)
{
	struct mount *mnt;

	if (read_seqretry(&mount_lock, seq))
		return 1;
	if (bastard == nullptr)
		return 0;
	mnt = real_mount(bastard);
	mnt_add_count(mnt, 1);
	smp_mb(); /* pairs with the barrier in mntput_no_expire */
	if (likely(!read_seqretry(&mount_lock, seq)))
		return 0;
	if (bastard->mnt_flags & MOUNT_SYNC_UMOUNT) {
		mnt_add_count(mnt, -1);
		return 1;
	}
	lock_mount_hash();
	if (unlikely(bastard->mnt_flags & MOUNT_DOOMED)) {
		mnt_add_count(mnt, -1);
		unlock_mount_hash();
		return 1;
	}
	unlock_mount_hash();
	/* The caller must drop the reference it now holds. */
	return -1;
}

extern "C" bool legitimize_mnt(struct vfsmount *bastard, unsigned int seq)
{
	int res = __legitimize_mnt(bastard, seq);

	if (likely(!res))
		return true;
	if (unlikely(res < 0)) {
		rcu_read_unlock();
		mntput(bastard);
		rcu_read_lock();
	}
	return false;
}

extern "C" struct mount *__lookup_mnt(struct vfsmount *mnt, struct dentry *dentry)
{
	struct hlist_head *head = m_hash(mnt, dentry);
	struct mount *p;

	hlist_for_each_entry_rcu(p, head, mnt_hash)
		if (&p->mnt_parent->mnt == mnt && p->mnt_mountpoint == dentry)
			return p;
	return nullptr;
}

extern "C" bool mount_is_sync_umount(struct mount *mnt)
{
	return mnt->mnt.mnt_flags & MOUNT_SYNC_UMOUNT;
}

extern "C" struct vfsmount *lookup_mnt(const struct path *path)
{
	struct mount *child_mnt;
	struct vfsmount *m;
	unsigned int seq;

	rcu_read_lock();
	do {
		seq = read_seqbegin(&mount_lock);
		child_mnt = __lookup_mnt(path->mnt, path->dentry);
		m = child_mnt ? &child_mnt->mnt : nullptr;
	} while (!legitimize_mnt(m, seq));
	rcu_read_unlock();
	return m;
}

extern "C" bool __is_local_mountpoint(struct dentry *dentry)
{
	struct mnt_namespace *ns = current_mnt_ns();
	struct mount *mnt;
	bool is_covered = false;

	if (!d_mountpoint(dentry))
		goto out;
	down_read(&namespace_sem);
	list_for_each_entry(mnt, &ns->list, mnt_list) {
		is_covered = (mnt->mnt_mountpoint == dentry);
		if (is_covered)
			break;
	}
	up_read(&namespace_sem);
out:
	return is_covered;
}

extern "C" bool path_is_mountpoint(const struct path *path)
{
	unsigned int seq;
	bool res;

	if (!d_mountpoint(path->dentry))
		return false;
	rcu_read_lock();
	do {
		seq = read_seqbegin(&mount_lock);
		struct mount *m = __lookup_mnt(path->mnt, path->dentry);

		res = m && !mount_is_sync_umount(m);
	} while (read_seqretry(&mount_lock, seq));
	rcu_read_unlock();
	return res;
}
EXPORT_SYMBOL(path_is_mountpoint);

extern "C" bool is_path_reachable(struct mount *mnt, struct dentry *dentry,
				  const struct path *root)
{
	while (&mnt->mnt != root->mnt && mnt_has_parent(mnt)) {
		dentry = mnt->mnt_mountpoint;
		mnt = mnt->mnt_parent;
	}
	return &mnt->mnt == root->mnt && is_subdir(dentry, root->dentry);
}

extern "C" bool path_is_under(const struct path *path1, const struct path *path2)
{
	bool res;

	read_seqlock_excl(&mount_lock);
	res = is_path_reachable(real_mount(path1->mnt), path1->dentry, path2);
	read_sequnlock_excl(&mount_lock);
	return res;
}
EXPORT_SYMBOL(path_is_under);

extern "C" struct mnt_namespace *current_mnt_ns(void)
{
	return current->nsproxy->mnt_ns;
}

extern "C" bool check_mnt(struct mount *mnt)
{
	return mnt->mnt_ns == current_mnt_ns();
}

extern "C" bool is_current_mnt_ns(struct vfsmount *mnt)
{
	return check_mnt(real_mount(mnt));
}
EXPORT_SYMBOL(is_current_mnt_ns);

extern "C" bool our_mnt(struct vfsmount *mnt)
{
	return check_mnt(real_mount(mnt));
}

/* ----- mountpoints ----- */

extern "C" struct mountpoint *lookup_mountpoint(struct dentry *dentry)
{
	struct hlist_head *chain = mp_hash(dentry);
	struct mountpoint *mp;

	hlist_for_each_entry(mp, chain, m_hash) {
		if (mp->m_dentry == dentry) {
			mp->m_count++;
			return mp;
		}
	}
	return nullptr;
}

static struct mountpoint *get_mountpoint(struct dentry *dentry)
{
	struct mountpoint *mp, *new_mp = nullptr;
	int ret;

	if (d_mountpoint(dentry)) {
		/* A dentry that is already gone cannot be mounted on. */
		if (d_unlinked(dentry))
			return (struct mountpoint *)ERR_PTR(-ENOENT);
mountpoint:
		read_seqlock_excl(&mount_lock);
		mp = lookup_mountpoint(dentry);
		read_sequnlock_excl(&mount_lock);
		if (mp)
			goto done;
	}

	if (!new_mp)
		new_mp = (struct mountpoint *)kmalloc(sizeof(struct mountpoint), GFP_KERNEL);
	if (!new_mp)
		return (struct mountpoint *)ERR_PTR(-ENOMEM);

	/* Exactly one caller claims the dentry. */
	ret = d_set_mounted(dentry);
	if (ret == -EBUSY)
		goto mountpoint;
	mp = (struct mountpoint *)ERR_PTR(ret);
	if (ret)
		goto done;

	read_seqlock_excl(&mount_lock);
	new_mp->m_dentry = dentry;
	new_mp->m_count = 1;
	hlist_add_head(&new_mp->m_hash, mp_hash(dentry));
	INIT_HLIST_HEAD(&new_mp->m_list);
	read_sequnlock_excl(&mount_lock);

	mp = new_mp;
	new_mp = nullptr;
done:
	kfree(new_mp);
	return mp;
}

extern "C" void put_mountpoint(struct mountpoint *mp)
{
	if (!--mp->m_count) {
		struct dentry *dentry = mp->m_dentry;

		BUG_ON(!hlist_empty(&mp->m_list));
		spin_lock(&dentry->d_lock);
		dentry->d_flags &= ~DENTRY_MOUNTED;
		spin_unlock(&dentry->d_lock);
		hlist_del(&mp->m_hash);
		kfree(mp);
	}
}

/* ----- attaching and detaching ----- */

static void unhash_mnt(struct mount *mnt)
{
	mnt->mnt_parent = mnt;
	mnt->mnt_mountpoint = mnt->mnt.mnt_root;
	list_del_init(&mnt->mnt_child);
	hlist_del_init_rcu(&mnt->mnt_hash);
	hlist_del_init(&mnt->mnt_mp_list);
	put_mountpoint(mnt->mnt_mp);
	mnt->mnt_mp = nullptr;
}

static void detach_mnt(struct mount *mnt, struct path *old_path)
{
	old_path->dentry = mnt->mnt_mountpoint;
	old_path->mnt = &mnt->mnt_parent->mnt;
	unhash_mnt(mnt);
}

extern "C" void umount_mnt(struct mount *mnt)
{
	/* The old mountpoint's reference lives on until the pin runs. */
	mnt->mnt_ex_mountpoint = mnt->mnt_mountpoint;
	unhash_mnt(mnt);
}

extern "C" void mnt_set_mountpoint(struct mount *mnt, struct mountpoint *mp,
				   struct mount *child_mnt)
{
	mp->m_count++;
	mnt_add_count(mnt, 1); /* the child holds its parent */
	child_mnt->mnt_mountpoint = dget(mp->m_dentry);
	child_mnt->mnt_parent = mnt;
	child_mnt->mnt_mp = mp;
	hlist_add_head(&child_mnt->mnt_mp_list, &mp->m_list);
}

static void __attach_mnt(struct mount *mnt, struct mount *parent)
{
	hlist_add_head_rcu(&mnt->mnt_hash, m_hash(&parent->mnt, mnt->mnt_mountpoint));
	list_add_tail(&mnt->mnt_child, &parent->mnt_mounts);
}

static void attach_mnt(struct mount *mnt, struct mount *parent, struct mountpoint *mp)
{
	mnt_set_mountpoint(parent, mp, mnt);
	__attach_mnt(mnt, parent);
}

extern "C" void mnt_change_mountpoint(struct mount *parent, struct mountpoint *mp,
				      struct mount *mnt)
{
	struct mountpoint *old_mp = mnt->mnt_mp;
	struct dentry *old_mountpoint = mnt->mnt_mountpoint;
	struct mount *old_parent = mnt->mnt_parent;

	list_del_init(&mnt->mnt_child);
	hlist_del_init(&mnt->mnt_mp_list);
	hlist_del_init_rcu(&mnt->mnt_hash);

	attach_mnt(mnt, parent, mp);

	put_mountpoint(old_mp);

	/* Never the last reference: the mount we moved onto still pins the
	 * old mountpoint through its own mountpoint, so drop it in place. */
	spin_lock(&old_mountpoint->d_lock);
	old_mountpoint->d_lockref.count--;
	spin_unlock(&old_mountpoint->d_lock);

	mnt_add_count(old_parent, -1);
}

extern "C" void touch_mnt_namespace(struct mnt_namespace *ns)
{
	if (ns) {
		ns->event = ++event;
		wake_up_interruptible(&ns->poll);
	}
}

static void __touch_mnt_namespace(struct mnt_namespace *ns)
{
	if (ns && ns->event != event) {
		ns->event = event;
		wake_up_interruptible(&ns->poll);
	}
}

static void commit_tree(struct mount *mnt)
{
	struct mount *parent = mnt->mnt_parent;
	struct mount *m;
	LIST_HEAD(head);
	struct mnt_namespace *n = parent->mnt_ns;

	BUG_ON(parent == mnt);

	list_add_tail(&head, &mnt->mnt_list);
	list_for_each_entry(m, &head, mnt_list)
		m->mnt_ns = n;

	list_splice(&head, n->list.prev);

	n->mounts += n->pending_mounts;
	n->pending_mounts = 0;

	__attach_mnt(mnt, parent);
	touch_mnt_namespace(n);
}

static struct mount *next_mnt(struct mount *p, struct mount *root)
{
	struct list_head *next = p->mnt_mounts.next;

	if (next == &p->mnt_mounts) {
		while (1) {
			if (p == root)
				return nullptr;
			next = p->mnt_child.next;
			if (next != &p->mnt_parent->mnt_mounts)
				break;
			p = p->mnt_parent;
		}
	}
	return list_entry(next, struct mount, mnt_child);
}

static struct mount *skip_mnt_tree(struct mount *p)
{
	struct list_head *prev = p->mnt_mounts.prev;

	while (prev != &p->mnt_mounts) {
		p = list_entry(prev, struct mount, mnt_child);
		prev = p->mnt_mounts.prev;
	}
	return p;
}

/* ----- references ----- */

static void cleanup_mnt(struct mount *mnt)
{
	/* The writer count is per processor and unordered, so a stray one
	 * shows only as a warning. */
	WARN_ON(mnt_get_writers(mnt));
	if (unlikely(mnt->mnt_pins.first))
		mnt_pin_kill(mnt);
	fsnotify_vfsmount_delete(&mnt->mnt);
	dput(mnt->mnt.mnt_root);
	deactivate_super(mnt->mnt.mnt_sb);
	mnt_free_id(mnt);
	call_rcu(&mnt->mnt_rcu, delayed_free_vfsmnt);
}

static void __cleanup_mnt(struct rcu_head *head)
{
	cleanup_mnt(container_of(head, struct mount, mnt_rcu));
}

static LLIST_HEAD(delayed_mntput_list);
static void delayed_mntput(struct work_struct *unused)
{
	struct llist_node *node = llist_del_all(&delayed_mntput_list);
	struct mount *m, *t;

	llist_for_each_entry_safe(m, t, node, mnt_llist)
		cleanup_mnt(m);
}
static DECLARE_DELAYED_WORK(delayed_mntput_work, delayed_mntput);

extern "C" void mntput_no_expire(struct mount *mnt)
{
	rcu_read_lock();
	if (likely(READ_ONCE(mnt->mnt_ns))) {
		/* The namespace (or the internal marker) holds a reference that
		 * goes only after mnt_ns is cleared and a grace period passed. */
		mnt_add_count(mnt, -1);
		rcu_read_unlock();
		return;
	}
	lock_mount_hash();
	smp_mb(); /* pairs with the barrier in __legitimize_mnt */
	mnt_add_count(mnt, -1);
	if (mnt_get_count(mnt)) {
		rcu_read_unlock();
		unlock_mount_hash();
		return;
	}
	if (unlikely(mnt->mnt.mnt_flags & MOUNT_DOOMED)) {
		rcu_read_unlock();
		unlock_mount_hash();
		return;
	}
	mnt->mnt.mnt_flags |= MOUNT_DOOMED;
	rcu_read_unlock();

	list_del(&mnt->mnt_instance);

	if (unlikely(!list_empty(&mnt->mnt_mounts))) {
		struct mount *p, *tmp;

		/* Left connected by a lazy unmount. */
		list_for_each_entry_safe(p, tmp, &mnt->mnt_mounts, mnt_child)
			umount_mnt(p);
	}
	unlock_mount_hash();

	if (likely(!(mnt->mnt.mnt_flags & MOUNT_INTERNAL))) {
		struct task_struct *task = current;

		if (likely(!(task->flags & PF_KTHREAD))) {
			init_task_work(&mnt->mnt_rcu, __cleanup_mnt);
			if (!task_work_add(task, &mnt->mnt_rcu, true))
				return;
		}
		if (llist_add(&mnt->mnt_llist, &delayed_mntput_list))
			schedule_delayed_work(&delayed_mntput_work, 1);
		return;
	}
	cleanup_mnt(mnt);
}

extern "C" void mntput(struct vfsmount *mnt)
{
	if (mnt) {
		struct mount *m = real_mount(mnt);

		/* Any use cancels a pending expiry. */
		if (unlikely(m->mnt_expiry_mark))
			m->mnt_expiry_mark = 0;
		mntput_no_expire(m);
	}
}
EXPORT_SYMBOL(mntput);

extern "C" struct vfsmount *mntget(struct vfsmount *mnt)
{
	if (mnt)
		mnt_add_count(real_mount(mnt), 1);
	return mnt;
}
EXPORT_SYMBOL(mntget);

/* ----- stand-alone mounts ----- */

extern "C" struct vfsmount *vfs_kern_mount(struct file_system_type *type, int flags,
					   const char *name, void *data)
{
	struct mount *mnt;
	struct dentry *root;

	if (!type)
		return (struct vfsmount *)ERR_PTR(-ENODEV);

	mnt = alloc_vfsmnt(name);
	if (!mnt)
		return (struct vfsmount *)ERR_PTR(-ENOMEM);

	if (flags & SUPER_KERNMOUNT)
		mnt->mnt.mnt_flags = MOUNT_INTERNAL;

	root = mount_fs(type, flags, name, data);
	if (IS_ERR(root)) {
		mnt_free_id(mnt);
		free_vfsmnt(mnt);
		return (struct vfsmount *)root;
	}

	mnt->mnt.mnt_root = root;
	mnt->mnt.mnt_sb = root->d_sb;
	mnt->mnt_mountpoint = mnt->mnt.mnt_root;
	mnt->mnt_parent = mnt;
	lock_mount_hash();
	list_add_tail(&mnt->mnt_instance, &root->d_sb->s_mounts);
	unlock_mount_hash();
	return &mnt->mnt;
}
EXPORT_SYMBOL_GPL(vfs_kern_mount);

extern "C" struct vfsmount *vfs_submount(const struct dentry *mountpoint,
					 struct file_system_type *type, const char *name,
					 void *data)
{
	/* Until it is clear such mounts are safe, none in user namespaces. */
	if (mountpoint->d_sb->s_user_ns != &init_user_ns)
		return (struct vfsmount *)ERR_PTR(-EPERM);
	return vfs_kern_mount(type, SUPER_SUBMOUNT, name, data);
}
EXPORT_SYMBOL_GPL(vfs_submount);

extern "C" struct vfsmount *kern_mount_data(struct file_system_type *type, void *data)
{
	struct vfsmount *mnt = vfs_kern_mount(type, SUPER_KERNMOUNT, type->name, data);

	if (!IS_ERR(mnt)) {
		/* A long-term mount: every mntput takes the fast path. */
		real_mount(mnt)->mnt_ns = MNT_NS_INTERNAL;
	}
	return mnt;
}
EXPORT_SYMBOL_GPL(kern_mount_data);

extern "C" void kern_unmount(struct vfsmount *mnt)
{
	if (!IS_ERR_OR_NULL(mnt)) {
		real_mount(mnt)->mnt_ns = nullptr;
		/* No lock-free reader still counts on the marker. */
		synchronize_rcu();
		mntput(mnt);
	}
}
EXPORT_SYMBOL(kern_unmount);

/* ----- copies ----- */

extern "C" struct mount *clone_mnt(struct mount *old, struct dentry *root, int flag)
{
	struct super_block *sb = old->mnt.mnt_sb;
	struct mount *mnt;
	int err;

	mnt = alloc_vfsmnt(old->mnt_devname);
	if (!mnt)
		return (struct mount *)ERR_PTR(-ENOMEM);

	if (flag & (CLONEF_SLAVE | CLONEF_PRIVATE | CLONEF_SHARED_TO_SLAVE))
		mnt->mnt_group_id = 0; /* not a peer of the original */
	else
		mnt->mnt_group_id = old->mnt_group_id;

	if ((flag & CLONEF_MAKE_SHARED) && !mnt->mnt_group_id) {
		err = mnt_alloc_group_id(mnt);
		if (err)
			goto out_free;
	}

	mnt->mnt.mnt_flags = old->mnt.mnt_flags;
	mnt->mnt.mnt_flags &= ~(MOUNT_WRITE_HOLD | MOUNT_MARKED | MOUNT_INTERNAL);
	/* Do not let a less privileged namespace change or reveal what the
	 * original's flags protect. */
	if (flag & CLONEF_UNPRIVILEGED) {
		mnt->mnt.mnt_flags |= MOUNT_LOCK_ATIME;
		if (mnt->mnt.mnt_flags & MOUNT_READONLY)
			mnt->mnt.mnt_flags |= MOUNT_LOCK_READONLY;
		if (mnt->mnt.mnt_flags & MOUNT_NODEV)
			mnt->mnt.mnt_flags |= MOUNT_LOCK_NODEV;
		if (mnt->mnt.mnt_flags & MOUNT_NOSUID)
			mnt->mnt.mnt_flags |= MOUNT_LOCK_NOSUID;
		if (mnt->mnt.mnt_flags & MOUNT_NOEXEC)
			mnt->mnt.mnt_flags |= MOUNT_LOCK_NOEXEC;
	}

	/* Keep an expiring automount unlocked so that it can expire. */
	if ((flag & CLONEF_UNPRIVILEGED) &&
	    (!(flag & CLONEF_EXPIRE) || list_empty(&old->mnt_expire)))
		mnt->mnt.mnt_flags |= MOUNT_LOCKED;

	atomic_inc(&sb->s_active);
	mnt->mnt.mnt_sb = sb;
	mnt->mnt.mnt_root = dget(root);
	mnt->mnt_mountpoint = mnt->mnt.mnt_root;
	mnt->mnt_parent = mnt;
	lock_mount_hash();
	list_add_tail(&mnt->mnt_instance, &sb->s_mounts);
	unlock_mount_hash();

	if ((flag & CLONEF_SLAVE) || ((flag & CLONEF_SHARED_TO_SLAVE) && IS_MNT_SHARED(old))) {
		list_add(&mnt->mnt_slave, &old->mnt_slave_list);
		mnt->mnt_master = old;
		CLEAR_MNT_SHARED(mnt);
	} else if (!(flag & CLONEF_PRIVATE)) {
		if ((flag & CLONEF_MAKE_SHARED) || IS_MNT_SHARED(old))
			list_add(&mnt->mnt_share, &old->mnt_share);
		if (IS_MNT_SLAVE(old))
			list_add(&mnt->mnt_slave, &old->mnt_slave);
		mnt->mnt_master = old->mnt_master;
	} else {
		CLEAR_MNT_SHARED(mnt);
	}
	if (flag & CLONEF_MAKE_SHARED)
		set_mnt_shared(mnt);

	if (flag & CLONEF_EXPIRE) {
		if (!list_empty(&old->mnt_expire))
			list_add(&mnt->mnt_expire, &old->mnt_expire);
	}
	return mnt;

out_free:
	mnt_free_id(mnt);
	free_vfsmnt(mnt);
	return (struct mount *)ERR_PTR(err);
}

/* Whether dentry is a mount-namespace file (the namespace file system's
 * dentry of a mount namespace). */
static bool is_mnt_ns_file(struct dentry *dentry);

extern "C" struct mount *copy_tree(struct mount *mnt, struct dentry *dentry, int flag)
{
	struct mount *res, *p, *q, *r, *parent;

	if (!(flag & CLONEF_COPY_UNBINDABLE) && IS_MNT_UNBINDABLE(mnt))
		return (struct mount *)ERR_PTR(-EINVAL);
	if (!(flag & CLONEF_COPY_NS_FILE) && is_mnt_ns_file(dentry))
		return (struct mount *)ERR_PTR(-EINVAL);

	res = q = clone_mnt(mnt, dentry, flag);
	if (IS_ERR(q))
		return q;

	q->mnt_mountpoint = mnt->mnt_mountpoint;

	p = mnt;
	list_for_each_entry(r, &mnt->mnt_mounts, mnt_child) {
		struct mount *s;

		if (!is_subdir(r->mnt_mountpoint, dentry))
			continue;

		for (s = r; s; s = next_mnt(s, r)) {
			if (!(flag & CLONEF_COPY_UNBINDABLE) && IS_MNT_UNBINDABLE(s)) {
				if (s->mnt.mnt_flags & MOUNT_LOCKED) {
					/* Both unbindable and locked. */
					q = (struct mount *)ERR_PTR(-EPERM);
					goto out;
				}
				s = skip_mnt_tree(s);
				continue;
			}
			if (!(flag & CLONEF_COPY_NS_FILE) && is_mnt_ns_file(s->mnt.mnt_root)) {
				s = skip_mnt_tree(s);
				continue;
			}
			while (p != s->mnt_parent) {
				p = p->mnt_parent;
				q = q->mnt_parent;
			}
			p = s;
			parent = q;
			q = clone_mnt(p, p->mnt.mnt_root, flag);
			if (IS_ERR(q))
				goto out;
			lock_mount_hash();
			list_add_tail(&q->mnt_list, &res->mnt_list);
			attach_mnt(q, parent, p->mnt_mp);
			unlock_mount_hash();
		}
	}
	return res;
out:
	if (res) {
		lock_mount_hash();
		umount_tree(res, UMOUNT_SYNC);
		unlock_mount_hash();
	}
	return q;
}

extern "C" bool has_locked_children(struct mount *mnt, struct dentry *dentry)
{
	struct mount *child;

	list_for_each_entry(child, &mnt->mnt_mounts, mnt_child) {
		if (!is_subdir(child->mnt_mountpoint, dentry))
			continue;
		if (child->mnt.mnt_flags & MOUNT_LOCKED)
			return true;
	}
	return false;
}

/* ----- unmounting a tree ----- */

static void namespace_unlock(void)
{
	struct hlist_head head;

	hlist_move_list(&unmounted, &head);
	up_write(&namespace_sem);

	if (likely(hlist_empty(&head)))
		return;

	synchronize_rcu();
	group_pin_kill(&head);
}

static inline void namespace_lock(void)
{
	down_write(&namespace_sem);
}

static bool disconnect_mount(struct mount *mnt, enum umount_tree_flags how)
{
	/* Leaving mounts connected is only valid for lazy unmounts. */
	if (how & UMOUNT_SYNC)
		return true;
	/* A mount without a parent cannot be connected to one. */
	if (!mnt_has_parent(mnt))
		return true;
	/* Connect only to a parent that is itself going away. */
	if (!(mnt->mnt_parent->mnt.mnt_flags & MOUNT_UMOUNT))
		return true;
	/* Keep the mount connected when asked. */
	if (how & UMOUNT_CONNECTED)
		return false;
	/* A locked mount stays with its parent: it hides what is below. */
	if (mnt->mnt.mnt_flags & MOUNT_LOCKED)
		return false;
	return true;
}

extern "C" void umount_tree(struct mount *mnt, enum umount_tree_flags how)
{
	LIST_HEAD(tmp_list);
	struct mount *p;

	if (how & UMOUNT_PROPAGATE)
		propagate_mount_unlock(mnt);

	/* Children before their parents. */
	for (p = mnt; p; p = next_mnt(p, mnt)) {
		p->mnt.mnt_flags |= MOUNT_UMOUNT;
		list_move(&p->mnt_list, &tmp_list);
	}

	list_for_each_entry(p, &tmp_list, mnt_list)
		list_del_init(&p->mnt_child);

	if (how & UMOUNT_PROPAGATE)
		propagate_umount(&tmp_list);

	while (!list_empty(&tmp_list)) {
		struct mnt_namespace *ns;
		bool disconnect;

		p = list_first_entry(&tmp_list, struct mount, mnt_list);
		list_del_init(&p->mnt_expire);
		list_del_init(&p->mnt_list);
		ns = p->mnt_ns;
		if (ns) {
			ns->mounts--;
			__touch_mnt_namespace(ns);
		}
		p->mnt_ns = nullptr;
		if (how & UMOUNT_SYNC)
			p->mnt.mnt_flags |= MOUNT_SYNC_UMOUNT;

		disconnect = disconnect_mount(p, how);

		pin_insert_group(&p->mnt_umount, &p->mnt_parent->mnt, disconnect ? &unmounted : nullptr);
		if (mnt_has_parent(p)) {
			mnt_add_count(p->mnt_parent, -1);
			if (!disconnect) {
				/* Stay connected to the parent. */
				list_add_tail(&p->mnt_child, &p->mnt_parent->mnt_mounts);
			} else {
				umount_mnt(p);
			}
		}
		change_mnt_propagation(p, MS_PRIVATE);
	}
}

static void drop_mountpoint(struct fs_pin *p)
{
	struct mount *m = container_of(p, struct mount, mnt_umount);

	dput(m->mnt_ex_mountpoint);
	pin_remove(p);
	mntput(&m->mnt);
}

extern "C" void __detach_mounts(struct dentry *dentry)
{
	struct mountpoint *mp;
	struct mount *mnt;

	namespace_lock();
	lock_mount_hash();
	mp = lookup_mountpoint(dentry);
	if (IS_ERR_OR_NULL(mp))
		goto out_unlock;

	event++;
	while (!hlist_empty(&mp->m_list)) {
		mnt = hlist_entry(mp->m_list.first, struct mount, mnt_mp_list);
		if (mnt->mnt.mnt_flags & MOUNT_UMOUNT) {
			hlist_add_head(&mnt->mnt_umount.s_list, &unmounted);
			umount_mnt(mnt);
		} else {
			umount_tree(mnt, UMOUNT_CONNECTED);
		}
	}
	put_mountpoint(mp);
out_unlock:
	unlock_mount_hash();
	namespace_unlock();
}

/* ----- limits and peer groups ----- */

static void cleanup_group_ids(struct mount *mnt, struct mount *end)
{
	struct mount *p;

	for (p = mnt; p != end; p = next_mnt(p, mnt)) {
		if (p->mnt_group_id && !IS_MNT_SHARED(p))
			mnt_release_group_id(p);
	}
}

extern "C" int invent_group_ids(struct mount *mnt, bool recurse)
{
	struct mount *p;

	for (p = mnt; p; p = recurse ? next_mnt(p, mnt) : nullptr) {
		if (!p->mnt_group_id && !IS_MNT_SHARED(p)) {
			int err = mnt_alloc_group_id(p);

			if (err) {
				cleanup_group_ids(mnt, p);
				return err;
			}
		}
	}
	return 0;
}

extern "C" int count_mounts(struct mnt_namespace *ns, struct mount *mnt)
{
	unsigned int max = READ_ONCE(sysctl_mount_max);
	unsigned int mounts = 0, old, pending, sum;
	struct mount *p;

	for (p = mnt; p; p = next_mnt(p, mnt))
		mounts++;

	old = ns->mounts;
	pending = ns->pending_mounts;
	sum = old + pending;
	if ((old > sum) || (pending > sum) || (max < sum) || (mounts > (max - sum)))
		return -ENOSPC;

	ns->pending_mounts = pending + mounts;
	return 0;
}

/* ----- attaching trees ----- */

static int attach_recursive_mnt(struct mount *source_mnt, struct mount *dest_mnt,
				struct mountpoint *dest_mp, struct path *parent_path)
{
	HLIST_HEAD(tree_list);
	struct mnt_namespace *ns = dest_mnt->mnt_ns;
	struct mountpoint *smp;
	struct mount *child, *p;
	struct hlist_node *n;
	int err;

	/* Reserved so that mounts found on a copy's place can go on top. */
	smp = get_mountpoint(source_mnt->mnt.mnt_root);
	if (IS_ERR(smp))
		return PTR_ERR(smp);

	/* A move keeps the mount count of its namespace. */
	if (!parent_path) {
		err = count_mounts(ns, source_mnt);
		if (err)
			goto out;
	}

	if (IS_MNT_SHARED(dest_mnt)) {
		err = invent_group_ids(source_mnt, true);
		if (err)
			goto out;
		err = propagate_mnt(dest_mnt, dest_mp, source_mnt, &tree_list);
		lock_mount_hash();
		if (err)
			goto out_cleanup_ids;
		for (p = source_mnt; p; p = next_mnt(p, source_mnt))
			set_mnt_shared(p);
	} else {
		lock_mount_hash();
	}
	if (parent_path) {
		detach_mnt(source_mnt, parent_path);
		attach_mnt(source_mnt, dest_mnt, dest_mp);
		touch_mnt_namespace(source_mnt->mnt_ns);
	} else {
		mnt_set_mountpoint(dest_mnt, dest_mp, source_mnt);
		commit_tree(source_mnt);
	}

	hlist_for_each_entry_safe(child, n, &tree_list, mnt_hash) {
		struct mount *q;

		hlist_del_init(&child->mnt_hash);
		q = __lookup_mnt(&child->mnt_parent->mnt, child->mnt_mountpoint);
		if (q)
			mnt_change_mountpoint(child, smp, q);
		commit_tree(child);
	}
	put_mountpoint(smp);
	unlock_mount_hash();
	return 0;

out_cleanup_ids:
	while (!hlist_empty(&tree_list)) {
		child = hlist_entry(tree_list.first, struct mount, mnt_hash);
		child->mnt_parent->mnt_ns->pending_mounts = 0;
		umount_tree(child, UMOUNT_SYNC);
	}
	unlock_mount_hash();
	cleanup_group_ids(source_mnt, nullptr);
out:
	ns->pending_mounts = 0;

	read_seqlock_excl(&mount_lock);
	put_mountpoint(smp);
	read_sequnlock_excl(&mount_lock);

	return err;
}

extern "C" struct mountpoint *lock_mount(struct path *path)
{
	struct vfsmount *mnt;
	struct dentry *dentry = path->dentry;
	struct mountpoint *mp;

retry:
	inode_lock(dentry->d_inode);
	if (unlikely(cant_mount(dentry))) {
		inode_unlock(dentry->d_inode);
		return (struct mountpoint *)ERR_PTR(-ENOENT);
	}
	namespace_lock();
	mnt = lookup_mnt(path);
	if (likely(!mnt)) {
		mp = get_mountpoint(dentry);
		if (IS_ERR(mp)) {
			namespace_unlock();
			inode_unlock(dentry->d_inode);
			return mp;
		}
		return mp;
	}
	/* Someone mounted here meanwhile: go on top of it. */
	namespace_unlock();
	inode_unlock(path->dentry->d_inode);
	path_put(path);
	path->mnt = mnt;
	dentry = path->dentry = dget(mnt->mnt_root);
	goto retry;
}

extern "C" void unlock_mount(struct mountpoint *where)
{
	struct dentry *dentry = where->m_dentry;

	read_seqlock_excl(&mount_lock);
	put_mountpoint(where);
	read_sequnlock_excl(&mount_lock);

	namespace_unlock();
	inode_unlock(dentry->d_inode);
}

extern "C" int graft_tree(struct mount *mnt, struct mount *p, struct mountpoint *mp)
{
	if (mnt->mnt.mnt_sb->s_flags & SUPER_NOUSER)
		return -EINVAL;
	if (d_is_dir(mp->m_dentry) != d_is_dir(mnt->mnt.mnt_root))
		return -ENOTDIR;
	return attach_recursive_mnt(mnt, p, mp, nullptr);
}

extern "C" int do_add_mount(struct mount *newmnt, struct path *path, int mnt_flags)
{
	struct mountpoint *mp;
	struct mount *parent;
	int err;

	mnt_flags &= ~MOUNT_INTERNAL_FLAGS;

	mp = lock_mount(path);
	if (IS_ERR(mp))
		return PTR_ERR(mp);

	parent = real_mount(path->mnt);
	err = -EINVAL;
	if (unlikely(!check_mnt(parent))) {
		/* Automounts may land where the namespace is still alive. */
		if (!(mnt_flags & MOUNT_SHRINKABLE))
			goto unlock;
		if (!parent->mnt_ns)
			goto unlock;
	}

	/* The same file system on its own root. */
	err = -EBUSY;
	if (path->mnt->mnt_sb == newmnt->mnt.mnt_sb && path->mnt->mnt_root == path->dentry)
		goto unlock;

	err = -EINVAL;
	if (d_is_symlink(newmnt->mnt.mnt_root))
		goto unlock;

	newmnt->mnt.mnt_flags = mnt_flags;
	err = graft_tree(newmnt, parent, mp);

unlock:
	unlock_mount(mp);
	return err;
}

/* ----- namespaces ----- */

static atomic64_t mnt_ns_seq = ATOMIC64_INIT(1);

static struct ucounts *inc_mnt_namespaces(struct user_namespace *ns)
{
	return inc_ucount(ns, current_euid(), UCOUNT_MNT_NAMESPACES);
}

static void dec_mnt_namespaces(struct ucounts *ucounts)
{
	dec_ucount(ucounts, UCOUNT_MNT_NAMESPACES);
}

static void free_mnt_ns(struct mnt_namespace *ns)
{
	proc_free_inum(ns->ns.inum);
	dec_mnt_namespaces(ns->ucounts);
	put_user_ns(ns->user_ns);
	kfree(ns);
}

extern const struct proc_ns_operations mntns_operations;

static struct mnt_namespace *alloc_mnt_ns(struct user_namespace *user_ns)
{
	struct mnt_namespace *new_ns;
	struct ucounts *ucounts;
	int ret;

	ucounts = inc_mnt_namespaces(user_ns);
	if (!ucounts)
		return (struct mnt_namespace *)ERR_PTR(-ENOSPC);

	new_ns = (struct mnt_namespace *)kzalloc(sizeof(struct mnt_namespace), GFP_KERNEL);
	if (!new_ns) {
		dec_mnt_namespaces(ucounts);
		return (struct mnt_namespace *)ERR_PTR(-ENOMEM);
	}
	ret = proc_alloc_inum(&new_ns->ns.inum);
	if (ret) {
		kfree(new_ns);
		dec_mnt_namespaces(ucounts);
		return (struct mnt_namespace *)ERR_PTR(ret);
	}
	new_ns->ns.ops = &mntns_operations;
	new_ns->seq = atomic64_add_return(1, &mnt_ns_seq);
	atomic_set(&new_ns->count, 1);
	new_ns->root = nullptr;
	INIT_LIST_HEAD(&new_ns->list);
	init_waitqueue_head(&new_ns->poll);
	new_ns->event = 0;
	new_ns->user_ns = get_user_ns(user_ns);
	new_ns->ucounts = ucounts;
	new_ns->mounts = 0;
	new_ns->pending_mounts = 0;
	return new_ns;
}

extern "C" struct mnt_namespace *copy_mnt_ns(unsigned long flags, struct mnt_namespace *ns,
					     struct user_namespace *user_ns,
					     struct fs_struct *new_fs)
{
	struct mnt_namespace *new_ns;
	struct vfsmount *rootmnt = nullptr, *pwdmnt = nullptr;
	struct mount *p, *q;
	struct mount *old;
	struct mount *new_root;
	int copy_flags;

	BUG_ON(!ns);

	if (likely(!(flags & CLONE_NEWNS))) {
		get_mnt_ns(ns);
		return ns;
	}

	old = ns->root;

	new_ns = alloc_mnt_ns(user_ns);
	if (IS_ERR(new_ns))
		return new_ns;

	namespace_lock();
	copy_flags = CLONEF_COPY_UNBINDABLE | CLONEF_EXPIRE;
	if (user_ns != ns->user_ns)
		copy_flags |= CLONEF_SHARED_TO_SLAVE | CLONEF_UNPRIVILEGED;
	new_root = copy_tree(old, old->mnt.mnt_root, copy_flags);
	if (IS_ERR(new_root)) {
		namespace_unlock();
		free_mnt_ns(new_ns);
		return (struct mnt_namespace *)new_root;
	}
	new_ns->root = new_root;
	list_add_tail(&new_ns->list, &new_root->mnt_list);

	/* Move the copied fs_struct's root and working directory over to the
	 * copies, walking both trees side by side. */
	p = old;
	q = new_root;
	while (p) {
		q->mnt_ns = new_ns;
		new_ns->mounts++;
		if (new_fs) {
			if (&p->mnt == new_fs->root.mnt) {
				new_fs->root.mnt = mntget(&q->mnt);
				rootmnt = &p->mnt;
			}
			if (&p->mnt == new_fs->pwd.mnt) {
				new_fs->pwd.mnt = mntget(&q->mnt);
				pwdmnt = &p->mnt;
			}
		}
		p = next_mnt(p, old);
		q = next_mnt(q, new_root);
		if (!q)
			break;
		/* Mounts the copy skipped (namespace files) are passed over. */
		while (p->mnt.mnt_root != q->mnt.mnt_root)
			p = next_mnt(p, old);
	}
	namespace_unlock();

	if (rootmnt)
		mntput(rootmnt);
	if (pwdmnt)
		mntput(pwdmnt);

	return new_ns;
}

extern "C" struct mnt_namespace *create_mnt_ns(struct vfsmount *m)
{
	struct mnt_namespace *new_ns = alloc_mnt_ns(&init_user_ns);

	if (!IS_ERR(new_ns)) {
		struct mount *mnt = real_mount(m);

		mnt->mnt_ns = new_ns;
		new_ns->root = mnt;
		new_ns->mounts++;
		list_add(&mnt->mnt_list, &new_ns->list);
	} else {
		mntput(m);
	}
	return new_ns;
}

static void drop_collected_mounts_locked(struct mount *root)
{
	lock_mount_hash();
	umount_tree(root, (enum umount_tree_flags)0);
	unlock_mount_hash();
}

extern "C" void drop_collected_mounts(struct vfsmount *mnt)
{
	namespace_lock();
	drop_collected_mounts_locked(real_mount(mnt));
	namespace_unlock();
}

extern "C" void put_mnt_ns(struct mnt_namespace *ns)
{
	if (!atomic_dec_and_test(&ns->count))
		return;
	drop_collected_mounts(&ns->root->mnt);
	free_mnt_ns(ns);
}

extern "C" struct vfsmount *collect_mounts(const struct path *path)
{
	struct mount *tree;

	namespace_lock();
	if (!check_mnt(real_mount(path->mnt)))
		tree = (struct mount *)ERR_PTR(-EINVAL);
	else
		tree = copy_tree(real_mount(path->mnt), path->dentry,
				 CLONEF_COPY_ALL | CLONEF_PRIVATE);
	namespace_unlock();
	if (IS_ERR(tree))
		return (struct vfsmount *)ERR_CAST(tree);
	return &tree->mnt;
}

extern "C" struct vfsmount *clone_private_mount(const struct path *path)
{
	struct mount *old_mnt = real_mount(path->mnt);
	struct mount *new_mnt;

	down_read(&namespace_sem);
	if (IS_MNT_UNBINDABLE(old_mnt) || !check_mnt(old_mnt) ||
	    has_locked_children(old_mnt, path->dentry)) {
		up_read(&namespace_sem);
		return (struct vfsmount *)ERR_PTR(-EINVAL);
	}
	new_mnt = clone_mnt(old_mnt, path->dentry, CLONEF_PRIVATE);
	up_read(&namespace_sem);
	if (IS_ERR(new_mnt))
		return (struct vfsmount *)ERR_CAST(new_mnt);
	return &new_mnt->mnt;
}
EXPORT_SYMBOL_GPL(clone_private_mount);

extern "C" int iterate_mounts(int (*f)(struct vfsmount *, void *), void *arg,
			      struct vfsmount *root)
{
	struct mount *mnt;
	int res = f(root, arg);

	if (res)
		return res;
	list_for_each_entry(mnt, &real_mount(root)->mnt_list, mnt_list) {
		res = f(&mnt->mnt, arg);
		if (res)
			return res;
	}
	return 0;
}

extern "C" struct vfsmount *mnt_clone_internal(const struct path *path)
{
	struct mount *p = clone_mnt(real_mount(path->mnt), path->dentry, CLONEF_PRIVATE);

	if (IS_ERR(p))
		return (struct vfsmount *)ERR_CAST(p);
	p->mnt.mnt_flags |= MOUNT_INTERNAL;
	return &p->mnt;
}

extern "C" bool mnt_may_suid(struct vfsmount *mnt)
{
	/* A mount reached from another namespace is treated as nosuid. */
	return !(mnt->mnt_flags & MOUNT_NOSUID) && check_mnt(real_mount(mnt)) &&
	       current_in_userns(mnt->mnt_sb->s_user_ns);
}

extern "C" bool current_chrooted(void)
{
	struct path ns_root;
	struct path fs_root;
	bool chrooted;

	ns_root.mnt = &current_mnt_ns()->root->mnt;
	ns_root.dentry = ns_root.mnt->mnt_root;
	path_get(&ns_root);
	while (d_mountpoint(ns_root.dentry) && follow_down_one(&ns_root))
		;

	get_fs_root(current->fs, &fs_root);
	chrooted = !path_equal(&fs_root, &ns_root);
	path_put(&fs_root);
	path_put(&ns_root);
	return chrooted;
}

static inline struct mnt_namespace *to_mnt_ns(struct ns_common *ns)
{
	return container_of(ns, struct mnt_namespace, ns);
}

static struct ns_common *mntns_get(struct task_struct *task)
{
	struct ns_common *ns = nullptr;
	struct nsproxy *nsproxy;

	task_lock(task);
	nsproxy = task->nsproxy;
	if (nsproxy) {
		ns = &nsproxy->mnt_ns->ns;
		get_mnt_ns(to_mnt_ns(ns));
	}
	task_unlock(task);
	return ns;
}

static void mntns_put(struct ns_common *ns)
{
	put_mnt_ns(to_mnt_ns(ns));
}

static struct user_namespace *mntns_owner(struct ns_common *ns)
{
	return to_mnt_ns(ns)->user_ns;
}

/* Temporary: entering another mount namespace comes with the namespace
 * file system's setns. */
static int mntns_install(struct nsproxy *nsproxy, struct ns_common *ns)
{
	return -EINVAL;
}

const struct proc_ns_operations mntns_operations = {
	.name = "mnt",
	.real_ns_name = nullptr,
	.type = CLONE_NEWNS,
	.get = mntns_get,
	.put = mntns_put,
	.install = mntns_install,
	.owner = mntns_owner,
	.get_parent = nullptr,
};

static bool is_mnt_ns_file(struct dentry *dentry)
{
	/* Temporary: namespace files come with the namespace file system;
	 * none exists until then. */
	return false;
}

/* ----- the mount and unmount calls ----- */

/* Whether the caller may change the mounts of its namespace. */
static bool may_mount(void)
{
	return ns_capable(current_mnt_ns()->user_ns, CAP_SYS_ADMIN);
}

static inline bool may_mandlock(void)
{
	return capable(CAP_SYS_ADMIN);
}

/* Unmounts the expirable automounts below mnt that nothing uses; the
 * caller holds namespace_sem and mount_lock. */
static void shrink_submounts(struct mount *mnt);

extern "C" int do_umount(struct mount *mnt, int flags)
{
	struct super_block *sb = mnt->mnt.mnt_sb;
	int retval;

	retval = security_sb_umount(&mnt->mnt, flags);
	if (retval)
		return retval;

	/* Unmount only if unused since the previous such request. */
	if (flags & MNT_EXPIRE) {
		if (&mnt->mnt == current->fs->root.mnt || flags & (MNT_FORCE | MNT_DETACH))
			return -EINVAL;

		/* Only the parent's reference and ours. */
		lock_mount_hash();
		if (mnt_get_count(mnt) != 2) {
			unlock_mount_hash();
			return -EBUSY;
		}
		unlock_mount_hash();

		if (!xchg(&mnt->mnt_expiry_mark, 1))
			return -EAGAIN;
	}

	if (flags & MNT_FORCE && sb->s_op->umount_begin)
		sb->s_op->umount_begin(sb);

	/* The caller's root cannot go away; it becomes read-only instead. */
	if (&mnt->mnt == current->fs->root.mnt && !(flags & MNT_DETACH)) {
		if (!ns_capable(sb->s_user_ns, CAP_SYS_ADMIN))
			return -EPERM;
		down_write(&sb->s_umount);
		if (!sb_rdonly(sb))
			retval = do_remount_sb(sb, SUPER_RDONLY, nullptr, 0);
		up_write(&sb->s_umount);
		return retval;
	}

	namespace_lock();
	lock_mount_hash();

	/* Recheck: a locked mount hides what is below it. */
	retval = -EINVAL;
	if (mnt->mnt.mnt_flags & MOUNT_LOCKED)
		goto out;

	event++;
	if (flags & MNT_DETACH) {
		if (!list_empty(&mnt->mnt_list))
			umount_tree(mnt, UMOUNT_PROPAGATE);
		retval = 0;
	} else {
		shrink_submounts(mnt);
		retval = -EBUSY;
		if (!propagate_mount_busy(mnt, 2)) {
			if (!list_empty(&mnt->mnt_list))
				umount_tree(mnt, (enum umount_tree_flags)(UMOUNT_PROPAGATE | UMOUNT_SYNC));
			retval = 0;
		}
	}
out:
	unlock_mount_hash();
	namespace_unlock();
	return retval;
}

/* Depth first below parent, from the last child seen: the next expirable
 * submount without children, or NULL (the walk then resumes at the
 * parent). */
static int select_submounts(struct mount *parent, struct list_head *graveyard)
{
	struct mount *this_parent = parent;
	struct list_head *next;
	int found = 0;

repeat:
	next = this_parent->mnt_mounts.next;
resume:
	while (next != &this_parent->mnt_mounts) {
		struct list_head *tmp = next;
		struct mount *mnt = list_entry(tmp, struct mount, mnt_child);

		next = tmp->next;
		if (!(mnt->mnt.mnt_flags & MOUNT_SHRINKABLE))
			continue;
		/* Descend first into a shrinkable mount with children. */
		if (!list_empty(&mnt->mnt_mounts)) {
			this_parent = mnt;
			goto repeat;
		}

		if (!propagate_mount_busy(mnt, 1)) {
			list_move_tail(&mnt->mnt_expire, graveyard);
			found++;
		}
	}
	/* All children of this_parent seen: go back up. */
	if (this_parent != parent) {
		next = this_parent->mnt_child.next;
		this_parent = this_parent->mnt_parent;
		goto resume;
	}
	return found;
}

static void shrink_submounts(struct mount *mnt)
{
	LIST_HEAD(graveyard);
	struct mount *m;

	while (select_submounts(mnt, &graveyard)) {
		while (!list_empty(&graveyard)) {
			m = list_first_entry(&graveyard, struct mount, mnt_expire);
			touch_mnt_namespace(m->mnt_ns);
			umount_tree(m, (enum umount_tree_flags)(UMOUNT_PROPAGATE | UMOUNT_SYNC));
		}
	}
}

extern "C" int may_umount_tree(struct vfsmount *m)
{
	struct mount *mnt = real_mount(m);
	int actual_refs = 0;
	int minimum_refs = 0;
	struct mount *p;

	BUG_ON(!m);

	lock_mount_hash();
	for (p = mnt; p; p = next_mnt(p, mnt)) {
		actual_refs += mnt_get_count(p);
		minimum_refs += 2;
	}
	unlock_mount_hash();

	if (actual_refs > minimum_refs)
		return 0;
	return 1;
}
EXPORT_SYMBOL(may_umount_tree);

extern "C" int may_umount(struct vfsmount *mnt)
{
	int ret = 1;

	down_read(&namespace_sem);
	lock_mount_hash();
	if (propagate_mount_busy(real_mount(mnt), 2))
		ret = 0;
	unlock_mount_hash();
	up_read(&namespace_sem);
	return ret;
}
EXPORT_SYMBOL(may_umount);

/* Changes a mount's propagation type (one of the four MS_ types, with
 * MS_REC for its whole tree).  The mount must be in the caller's
 * namespace: a descriptor kept from before an unshare must not reach the
 * mounts of another namespace. */
extern "C" int do_change_type(struct path *path, int ms_flags)
{
	struct mount *m;
	struct mount *mnt = real_mount(path->mnt);
	int recurse = ms_flags & MS_REC;
	int type;
	int err = 0;

	if (path->dentry != path->mnt->mnt_root)
		return -EINVAL;

	type = ms_flags & ~(MS_REC | MS_SILENT);
	if (type != MS_SHARED && type != MS_PRIVATE && type != MS_SLAVE && type != MS_UNBINDABLE)
		return -EINVAL;

	namespace_lock();
	if (!check_mnt(mnt)) {
		err = -EINVAL;
		goto out_unlock;
	}
	if (type == MS_SHARED) {
		err = invent_group_ids(mnt, recurse);
		if (err)
			goto out_unlock;
	}

	lock_mount_hash();
	for (m = mnt; m; m = (recurse ? next_mnt(m, mnt) : nullptr))
		change_mnt_propagation(m, type);
	unlock_mount_hash();

out_unlock:
	namespace_unlock();
	return err;
}

/* Whether path is a mount-namespace file whose namespace is not newer
 * than the caller's: binding it could make a loop of references. */
static bool mnt_ns_loop(struct dentry *dentry)
{
	/* Temporary: namespace files come with the namespace file system. */
	return false;
}

extern "C" int do_loopback(struct path *path, struct path *old_path, int recurse)
{
	struct mount *mnt = nullptr, *old, *parent;
	struct mountpoint *mp;
	int err;

	err = -EINVAL;
	if (mnt_ns_loop(old_path->dentry))
		return err;

	mp = lock_mount(path);
	if (IS_ERR(mp))
		return PTR_ERR(mp);

	old = real_mount(old_path->mnt);
	parent = real_mount(path->mnt);

	err = -EINVAL;
	if (IS_MNT_UNBINDABLE(old))
		goto out2;

	if (!check_mnt(parent))
		goto out2;

	if (!check_mnt(old) && !is_mnt_ns_file(old_path->dentry))
		goto out2;

	/* A plain bind must not reveal what a locked mount below hides. */
	if (!recurse && has_locked_children(old, old_path->dentry))
		goto out2;

	if (recurse)
		mnt = copy_tree(old, old_path->dentry, CLONEF_COPY_NS_FILE);
	else
		mnt = clone_mnt(old, old_path->dentry, 0);

	if (IS_ERR(mnt)) {
		err = PTR_ERR(mnt);
		goto out2;
	}

	mnt->mnt.mnt_flags &= ~MOUNT_LOCKED;

	err = graft_tree(mnt, parent, mp);
	if (err) {
		lock_mount_hash();
		umount_tree(mnt, UMOUNT_SYNC);
		unlock_mount_hash();
	}
out2:
	unlock_mount(mp);
	return err;
}

static int change_mount_flags(struct vfsmount *mnt, int ms_flags)
{
	int error = 0;
	int readonly_request = 0;

	if (ms_flags & MS_RDONLY)
		readonly_request = 1;
	if (readonly_request == __mnt_is_readonly(mnt))
		return 0;

	if (readonly_request)
		error = mnt_make_readonly(real_mount(mnt));
	else
		__mnt_unmake_readonly(real_mount(mnt));
	return error;
}

extern "C" int do_remount(struct path *path, int ms_flags, int sb_flags, int mnt_flags,
			  void *data)
{
	int err;
	struct super_block *sb = path->mnt->mnt_sb;
	struct mount *mnt = real_mount(path->mnt);

	if (!check_mnt(mnt))
		return -EINVAL;

	if (path->dentry != path->mnt->mnt_root)
		return -EINVAL;

	/* Locked flags stay set; they never change once set, so no lock is
	 * needed to read them. */
	if ((mnt->mnt.mnt_flags & MOUNT_LOCK_READONLY) && !(mnt_flags & MOUNT_READONLY))
		return -EPERM;
	if ((mnt->mnt.mnt_flags & MOUNT_LOCK_NODEV) && !(mnt_flags & MOUNT_NODEV))
		return -EPERM;
	if ((mnt->mnt.mnt_flags & MOUNT_LOCK_NOSUID) && !(mnt_flags & MOUNT_NOSUID))
		return -EPERM;
	if ((mnt->mnt.mnt_flags & MOUNT_LOCK_NOEXEC) && !(mnt_flags & MOUNT_NOEXEC))
		return -EPERM;
	if ((mnt->mnt.mnt_flags & MOUNT_LOCK_ATIME) &&
	    ((mnt->mnt.mnt_flags & MOUNT_ATIME_MASK) != (mnt_flags & MOUNT_ATIME_MASK)))
		return -EPERM;

	err = security_sb_remount(sb, data);
	if (err)
		return err;

	down_write(&sb->s_umount);
	if (ms_flags & MS_BIND) {
		err = change_mount_flags(path->mnt, ms_flags);
	} else if (!ns_capable(sb->s_user_ns, CAP_SYS_ADMIN)) {
		err = -EPERM;
	} else {
		err = do_remount_sb(sb, sb_flags, data, 0);
	}
	if (!err) {
		lock_mount_hash();
		mnt_flags |= mnt->mnt.mnt_flags & ~MOUNT_USER_SETTABLE_MASK;
		mnt->mnt.mnt_flags = mnt_flags;
		touch_mnt_namespace(mnt->mnt_ns);
		unlock_mount_hash();
	}
	up_write(&sb->s_umount);
	return err;
}

static inline int tree_contains_unbindable(struct mount *mnt)
{
	struct mount *p;

	for (p = mnt; p; p = next_mnt(p, mnt)) {
		if (IS_MNT_UNBINDABLE(p))
			return 1;
	}
	return 0;
}

extern "C" int do_move_mount(struct path *path, struct path *old_path)
{
	struct path parent_path = { .mnt = nullptr, .dentry = nullptr };
	struct mount *p;
	struct mount *old;
	struct mountpoint *mp;
	int err;

	mp = lock_mount(path);
	err = PTR_ERR(mp);
	if (IS_ERR(mp))
		return err;

	old = real_mount(old_path->mnt);
	p = real_mount(path->mnt);

	err = -EINVAL;
	if (!check_mnt(p) || !check_mnt(old))
		goto out1;

	if (old->mnt.mnt_flags & MOUNT_LOCKED)
		goto out1;

	if (old_path->dentry != old_path->mnt->mnt_root)
		goto out1;

	if (!mnt_has_parent(old))
		goto out1;

	if (d_is_dir(path->dentry) != d_is_dir(old_path->dentry))
		goto out1;
	/* Moving out of a shared mount would be a propagated unmount. */
	if (IS_MNT_SHARED(old->mnt_parent))
		goto out1;
	/* Nor may an unbindable mount go under a shared one. */
	if (IS_MNT_SHARED(p) && tree_contains_unbindable(old))
		goto out1;
	err = -ELOOP;
	for (; mnt_has_parent(p); p = p->mnt_parent)
		if (p == old)
			goto out1;
	if (p == old)
		goto out1;

	err = attach_recursive_mnt(old, real_mount(path->mnt), mp, &parent_path);
	if (err)
		goto out1;
	/* A moved mount no longer expires with its old tree. */
	list_del_init(&old->mnt_expire);
out1:
	unlock_mount(mp);
	/* The references the moved mount held on its old place. */
	if (!err)
		path_put(&parent_path);
	return err;
}

static struct vfsmount *fs_set_subtype(struct vfsmount *mnt, const char *fstype)
{
	int err;
	const char *subtype = strchr(fstype, '.');

	if (subtype) {
		subtype++;
		err = -EINVAL;
		if (!subtype[0])
			goto err;
	} else {
		subtype = "";
	}

	mnt->mnt_sb->s_subtype = kstrdup(subtype, GFP_KERNEL);
	err = -ENOMEM;
	if (!mnt->mnt_sb->s_subtype)
		goto err;
	return mnt;

err:
	mntput(mnt);
	return (struct vfsmount *)ERR_PTR(err);
}

/* Whether a mount like new_mnt is already fully visible in the caller's
 * namespace; on true, new_mnt_flags gets its locked flags. */
static bool mnt_already_visible(struct mnt_namespace *ns, struct vfsmount *new_mnt,
				int *new_mnt_flags)
{
	int new_flags = *new_mnt_flags;
	struct mount *mnt;
	bool visible = false;

	down_read(&namespace_sem);
	list_for_each_entry(mnt, &ns->list, mnt_list) {
		struct mount *child;
		int mnt_flags;

		if (mnt->mnt.mnt_sb->s_type != new_mnt->mnt_sb->s_type)
			continue;

		/* Only a mount of the whole file system counts. */
		if (mnt->mnt.mnt_root != mnt->mnt.mnt_sb->s_root)
			continue;

		/* A read-only super block counts as locked read-only. */
		mnt_flags = mnt->mnt.mnt_flags;
		if (mnt->mnt.mnt_sb->s_flags & SUPER_RDONLY)
			mnt_flags |= MOUNT_LOCK_READONLY;

		/* Verify the mount flags are equal to or more permissive than
		 * the proposed new mount. */
		if ((mnt_flags & MOUNT_LOCK_READONLY) && !(new_flags & MOUNT_READONLY))
			continue;
		if ((mnt_flags & MOUNT_LOCK_ATIME) &&
		    ((mnt_flags & MOUNT_ATIME_MASK) != (new_flags & MOUNT_ATIME_MASK)))
			continue;

		/* Every locked child must sit on a permanently empty
		 * directory. */
		list_for_each_entry(child, &mnt->mnt_mounts, mnt_child) {
			struct inode *inode = child->mnt_mountpoint->d_inode;

			if (!(child->mnt.mnt_flags & MOUNT_LOCKED))
				continue;
			if (!is_empty_dir_inode(inode))
				goto next;
		}
		/* Preserve the locked attributes. */
		*new_mnt_flags |= mnt_flags & (MOUNT_LOCK_READONLY | MOUNT_LOCK_ATIME);
		visible = true;
		goto found;
next:;
	}
found:
	up_read(&namespace_sem);
	return visible;
}

static bool mount_too_revealing(struct vfsmount *mnt, int *new_mnt_flags)
{
	const unsigned long required_iflags = SUPER_I_NOEXEC | SUPER_I_NODEV;
	struct mnt_namespace *ns = current_mnt_ns();
	unsigned long s_iflags;

	if (ns->user_ns == &init_user_ns)
		return false;

	/* Can this file system be too revealing? */
	s_iflags = mnt->mnt_sb->s_iflags;
	if (!(s_iflags & SUPER_I_USERNS_VISIBLE))
		return false;

	if ((s_iflags & required_iflags) != required_iflags) {
		WARN_ONCE(1, "Expected s_iflags to contain 0x%lx\n", required_iflags);
		return true;
	}

	return !mnt_already_visible(ns, mnt, new_mnt_flags);
}

extern "C" int do_new_mount(struct path *path, const char *fstype, int sb_flags, int mnt_flags,
			    const char *name, void *data)
{
	struct file_system_type *type;
	struct vfsmount *mnt;
	int err;

	if (!fstype)
		return -EINVAL;

	type = get_fs_type(fstype);
	if (!type)
		return -ENODEV;

	mnt = vfs_kern_mount(type, sb_flags, name, data);
	if (!IS_ERR(mnt) && (type->fs_flags & FSTYPE_HAS_SUBTYPE)) {
		struct super_block *sb = mnt->mnt_sb;

		down_write(&sb->s_umount);
		if (!sb->s_subtype)
			mnt = fs_set_subtype(mnt, fstype);
		up_write(&sb->s_umount);
	}

	put_filesystem(type);
	if (IS_ERR(mnt))
		return PTR_ERR(mnt);

	if (mount_too_revealing(mnt, &mnt_flags)) {
		mntput(mnt);
		return -EPERM;
	}

	err = do_add_mount(real_mount(mnt), path, mnt_flags);
	if (err)
		mntput(mnt);
	return err;
}

extern "C" int finish_automount(struct vfsmount *m, struct path *path)
{
	struct mount *mnt = real_mount(m);
	int err;

	/* The new mount record should have at least 2 refs to prevent it
	 * being expired before we get a chance to add it. */
	BUG_ON(mnt_get_count(mnt) < 2);

	if (m->mnt_sb == path->mnt->mnt_sb && m->mnt_root == path->dentry) {
		err = -ELOOP;
		goto fail;
	}

	err = do_add_mount(mnt, path, path->mnt->mnt_flags | MOUNT_SHRINKABLE);
	if (!err)
		return 0;
fail:
	/* remove m from any expiration list it may be on */
	if (!list_empty(&mnt->mnt_expire)) {
		namespace_lock();
		list_del_init(&mnt->mnt_expire);
		namespace_unlock();
	}
	mntput(m);
	mntput(m);
	return err;
}

extern "C" void mnt_set_expiry(struct vfsmount *mnt, struct list_head *expiry_list)
{
	namespace_lock();
	list_add_tail(&real_mount(mnt)->mnt_expire, expiry_list);
	namespace_unlock();
}
EXPORT_SYMBOL(mnt_set_expiry);

extern "C" void mark_mounts_for_expiry(struct list_head *mounts)
{
	struct mount *mnt, *next;
	LIST_HEAD(graveyard);

	if (list_empty(mounts))
		return;

	namespace_lock();
	lock_mount_hash();

	/* A mount whose mark a previous pass set, unused since, goes; the
	 * others get the mark (any mntput clears it). */
	list_for_each_entry_safe(mnt, next, mounts, mnt_expire) {
		if (!xchg(&mnt->mnt_expiry_mark, 1) || propagate_mount_busy(mnt, 1))
			continue;
		list_move(&mnt->mnt_expire, &graveyard);
	}
	while (!list_empty(&graveyard)) {
		mnt = list_first_entry(&graveyard, struct mount, mnt_expire);
		touch_mnt_namespace(mnt->mnt_ns);
		umount_tree(mnt, (enum umount_tree_flags)(UMOUNT_PROPAGATE | UMOUNT_SYNC));
	}
	unlock_mount_hash();
	namespace_unlock();
}
EXPORT_SYMBOL_GPL(mark_mounts_for_expiry);

/* The end of what the caller may hand in: its address limit, so that
 * start-up code mounting with kernel strings is read as a program is. */
static unsigned long user_range_end(void)
{
	return user_addr_max();
}

extern "C" void *copy_mount_options(const void __user *data)
{
	char *copy;
	unsigned long size, i;

	if (!data)
		return nullptr;

	copy = (char *)kmalloc(PAGE_SIZE, GFP_KERNEL);
	if (!copy)
		return ERR_PTR(-ENOMEM);

	/* The options need only be readable as far as the file system
	 * reads them: copy up to the first byte that faults, and never past
	 * the end of user space. */
	size = (unsigned long)data >= user_range_end() ? 0 : user_range_end() - (unsigned long)data;
	if (size > PAGE_SIZE)
		size = PAGE_SIZE;

	for (i = 0; i < size; i++) {
		if (copy_from_user(copy + i, (const char __user *)data + i, 1))
			break;
	}
	if (!i) {
		kfree(copy);
		return ERR_PTR(-EFAULT);
	}
	memset(copy + i, 0, PAGE_SIZE - i);
	return copy;
}

extern "C" char *copy_mount_string(const void __user *data)
{
	return data ? strndup_user((const char __user *)data, PATH_MAX) : nullptr;
}

/* The mount flags of a request: MOUNT_ flags from the MS_ ones, and the
 * access-time mode of the existing mount for a remount that names none. */
extern "C" int mount_flags_from_ms(unsigned long flags, int current_mnt_flags)
{
	int mnt_flags = 0;

	/* Default to relatime unless overridden */
	if (!(flags & MS_NOATIME))
		mnt_flags |= MOUNT_RELATIME;

	if (flags & MS_NOSUID)
		mnt_flags |= MOUNT_NOSUID;
	if (flags & MS_NODEV)
		mnt_flags |= MOUNT_NODEV;
	if (flags & MS_NOEXEC)
		mnt_flags |= MOUNT_NOEXEC;
	if (flags & MS_NOATIME)
		mnt_flags |= MOUNT_NOATIME;
	if (flags & MS_NODIRATIME)
		mnt_flags |= MOUNT_NODIRATIME;
	if (flags & MS_STRICTATIME)
		mnt_flags &= ~(MOUNT_RELATIME | MOUNT_NOATIME);
	if (flags & MS_RDONLY)
		mnt_flags |= MOUNT_READONLY;

	/* A remount that names no access-time mode keeps the mount's. */
	if ((flags & MS_REMOUNT) &&
	    ((flags & (MS_NOATIME | MS_NODIRATIME | MS_RELATIME | MS_STRICTATIME)) == 0)) {
		mnt_flags &= ~MOUNT_ATIME_MASK;
		mnt_flags |= current_mnt_flags & MOUNT_ATIME_MASK;
	}
	return mnt_flags;
}

/* Drops the 0xC0ED magic of old programs; -EINVAL for the bits that are
 * the kernel's own. */
extern "C" long mount_flags_check(unsigned long *flags)
{
	if ((*flags & MS_MGC_MSK) == MS_MGC_VAL)
		*flags &= ~MS_MGC_MSK;
	if (*flags & MS_NOUSER)
		return -EINVAL;
	return 0;
}

extern "C" long do_mount(const char *dev_name, const char __user *dir_name,
			 const char *type_page, unsigned long flags, void *data_page)
{
	struct path path;
	unsigned int mnt_flags = 0, sb_flags;
	int retval = 0;

	retval = (int)mount_flags_check(&flags);
	if (retval)
		return retval;

	if (data_page)
		((char *)data_page)[PAGE_SIZE - 1] = 0;

	retval = user_path(dir_name, &path);
	if (retval)
		return retval;

	retval = security_sb_mount(dev_name, &path, type_page, flags, data_page);
	if (retval)
		goto dput_out;
	retval = -EPERM;
	if (!may_mount())
		goto dput_out;
	if (flags & MS_MANDLOCK) {
		printk_once(KERN_WARNING
			    "======================================================\n"
			    "WARNING: the mand mount option is being deprecated and\n"
			    "         will be removed in v5.15!\n"
			    "======================================================\n");
		if (!may_mandlock())
			goto dput_out;
	}

	mnt_flags = mount_flags_from_ms(flags, path.mnt->mnt_flags);
	sb_flags = flags & MS_SB_FLAGS_MASK;

	if (flags & MS_REMOUNT) {
		retval = do_remount(&path, flags, sb_flags, mnt_flags, data_page);
	} else if (flags & MS_BIND) {
		retval = -EINVAL;
		if (dev_name && *dev_name) {
			struct path old_path;

			retval = kern_path(dev_name, PATHWALK_FOLLOW | PATHWALK_AUTOMOUNT, &old_path);
			if (!retval) {
				retval = do_loopback(&path, &old_path, flags & MS_REC);
				path_put(&old_path);
			}
		}
	} else if (flags & (MS_SHARED | MS_PRIVATE | MS_SLAVE | MS_UNBINDABLE)) {
		retval = do_change_type(&path, flags);
	} else if (flags & MS_MOVE) {
		retval = -EINVAL;
		if (dev_name && *dev_name) {
			struct path old_path;

			retval = kern_path(dev_name, PATHWALK_FOLLOW, &old_path);
			if (!retval) {
				retval = do_move_mount(&path, &old_path);
				path_put(&old_path);
			}
		}
	} else {
		retval = do_new_mount(&path, type_page, sb_flags, mnt_flags, dev_name, data_page);
	}
dput_out:
	path_put(&path);
	return retval;
}

extern "C" int ksys_mount(char __user *dev_name, char __user *dir_name, char __user *type,
			  unsigned long flags, void __user *data)
{
	int ret;
	char *kernel_type;
	char *kernel_dev;
	void *options;

	kernel_type = copy_mount_string(type);
	ret = PTR_ERR(kernel_type);
	if (IS_ERR(kernel_type))
		goto out_type;

	kernel_dev = copy_mount_string(dev_name);
	ret = PTR_ERR(kernel_dev);
	if (IS_ERR(kernel_dev))
		goto out_dev;

	options = copy_mount_options(data);
	ret = PTR_ERR(options);
	if (IS_ERR(options))
		goto out_data;

	ret = (int)do_mount(kernel_dev, dir_name, kernel_type, flags, options);

	kfree(options);
out_data:
	kfree(kernel_dev);
out_dev:
	kfree(kernel_type);
out_type:
	return ret;
}

extern "C" int ksys_umount(char __user *name, int flags)
{
	struct path path;
	struct mount *mnt;
	int retval;
	int lookup_flags = 0;

	if (flags & ~(MNT_FORCE | MNT_DETACH | MNT_EXPIRE | UMOUNT_NOFOLLOW))
		return -EINVAL;

	if (!may_mount())
		return -EPERM;

	if (!(flags & UMOUNT_NOFOLLOW))
		lookup_flags |= PATHWALK_FOLLOW;

	retval = user_path_mountpoint_at(AT_FDCWD, name, lookup_flags, &path);
	if (retval)
		goto out;
	mnt = real_mount(path.mnt);
	retval = -EINVAL;
	if (path.dentry != path.mnt->mnt_root)
		goto dput_and_out;
	if (!check_mnt(mnt))
		goto dput_and_out;
	/* Checked again under the locks. */
	if (mnt->mnt.mnt_flags & MOUNT_LOCKED)
		goto dput_and_out;
	retval = -EPERM;
	if (flags & MNT_FORCE && !capable(CAP_SYS_ADMIN))
		goto dput_and_out;

	retval = do_umount(mnt, flags);
dput_and_out:
	/* A plain mntput would clear the expiry mark MNT_EXPIRE just set. */
	dput(path.dentry);
	mntput_no_expire(mnt);
out:
	return retval;
}

SYSCALL_DEFINE5(mount, char __user *, dev_name, char __user *, dir_name, char __user *, type,
		unsigned long, flags, void __user *, data)
{
	return ksys_mount(dev_name, dir_name, type, flags, data);
}

/* The 32-bit caller's data is a string or a page of options as the
 * 64-bit caller's; only the flags are a 32-bit word. */
COMPAT_SYSCALL_DEFINE5(mount, char __user *, dev_name, char __user *, dir_name,
		       char __user *, type, compat_ulong_t, flags, void __user *, data)
{
	return ksys_mount(dev_name, dir_name, type, flags, data);
}

SYSCALL_DEFINE2(umount, char __user *, name, int, flags)
{
	return ksys_umount(name, flags);
}

SYSCALL_DEFINE1(oldumount, char __user *, name)
{
	return ksys_umount(name, 0);
}

SYSCALL_DEFINE2(pivot_root, const char __user *, new_root, const char __user *, put_old)
{
	struct path new_path, old_path, root, parent_path, root_parent;
	struct mount *new_mnt, *root_mnt, *old_mnt;
	struct mountpoint *old_mp, *root_mp;
	int error;

	if (!may_mount())
		return -EPERM;

	error = user_path_dir(new_root, &new_path);
	if (error)
		goto out0;

	error = user_path_dir(put_old, &old_path);
	if (error)
		goto out1;

	error = security_sb_pivotroot(&old_path, &new_path);
	if (error)
		goto out2;

	get_fs_root(current->fs, &root);
	old_mp = lock_mount(&old_path);
	error = PTR_ERR(old_mp);
	if (IS_ERR(old_mp))
		goto out3;

	error = -EINVAL;
	new_mnt = real_mount(new_path.mnt);
	root_mnt = real_mount(root.mnt);
	old_mnt = real_mount(old_path.mnt);
	if (IS_MNT_SHARED(old_mnt) || IS_MNT_SHARED(new_mnt->mnt_parent) ||
	    IS_MNT_SHARED(root_mnt->mnt_parent))
		goto out4;
	if (!check_mnt(root_mnt) || !check_mnt(new_mnt))
		goto out4;
	if (new_mnt->mnt.mnt_flags & MOUNT_LOCKED)
		goto out4;
	error = -ENOENT;
	if (d_unlinked(new_path.dentry))
		goto out4;
	error = -EBUSY;
	if (new_mnt == root_mnt || old_mnt == root_mnt)
		goto out4; /* loop, on the same file system */
	error = -EINVAL;
	if (root.mnt->mnt_root != root.dentry)
		goto out4; /* not a mountpoint */
	if (!mnt_has_parent(root_mnt))
		goto out4; /* not attached */
	root_mp = root_mnt->mnt_mp;
	if (new_path.mnt->mnt_root != new_path.dentry)
		goto out4; /* not a mountpoint */
	if (!mnt_has_parent(new_mnt))
		goto out4; /* not attached */
	/* make sure we can reach put_old from new_root */
	if (!is_path_reachable(old_mnt, old_path.dentry, &new_path))
		goto out4;
	/* make certain new is below the root */
	if (!is_path_reachable(new_mnt, new_path.dentry, &root))
		goto out4;
	root_mp->m_count++; /* pin it so it won't go away */
	lock_mount_hash();
	/* The old places' references pass into these paths. */
	detach_mnt(new_mnt, &parent_path);
	detach_mnt(root_mnt, &root_parent);
	if (root_mnt->mnt.mnt_flags & MOUNT_LOCKED) {
		new_mnt->mnt.mnt_flags |= MOUNT_LOCKED;
		root_mnt->mnt.mnt_flags &= ~MOUNT_LOCKED;
	}
	/* mount old root on put_old */
	attach_mnt(root_mnt, old_mnt, old_mp);
	/* mount new_root on / */
	attach_mnt(new_mnt, real_mount(root_parent.mnt), root_mp);
	touch_mnt_namespace(current_mnt_ns());
	/* A moved mount should not expire automatically */
	list_del_init(&new_mnt->mnt_expire);
	put_mountpoint(root_mp);
	unlock_mount_hash();
	chroot_fs_refs(&root, &new_path);
	error = 0;
out4:
	unlock_mount(old_mp);
	if (!error) {
		path_put(&root_parent);
		path_put(&parent_path);
	}
out3:
	path_put(&root);
out2:
	path_put(&old_path);
out1:
	path_put(&new_path);
out0:
	return error;
}

/* ----- start-up ----- */

static void __init init_mount_tree(void)
{
	struct vfsmount *mnt;
	struct mount *m;
	struct mnt_namespace *ns;
	struct path root;
	struct file_system_type *type;

	type = get_fs_type("rootfs");
	if (!type)
		panic("Can't find rootfs type");
	mnt = vfs_kern_mount(type, 0, "rootfs", nullptr);
	put_filesystem(type);
	if (IS_ERR(mnt))
		panic("Can't create rootfs");

	ns = create_mnt_ns(mnt);
	if (IS_ERR(ns))
		panic("Can't allocate initial namespace");
	m = real_mount(mnt);
	m->mnt.mnt_flags |= MOUNT_LOCKED;

	init_task.nsproxy->mnt_ns = ns;
	get_mnt_ns(ns);

	root.mnt = mnt;
	root.dentry = mnt->mnt_root;

	set_fs_pwd(current->fs, &root);
	set_fs_root(current->fs, &root);
}

extern "C" void __init mnt_init(void)
{
	int err;

	mnt_cache = kmem_cache_create("mnt_cache", sizeof(struct mount), 0,
				      SLAB_HWCACHE_ALIGN | SLAB_PANIC, nullptr);

	mount_hashtable = (struct hlist_head *)alloc_large_system_hash(
		"Mount-cache", sizeof(struct hlist_head), mhash_entries, 19, HASHF_ZERO,
		&m_hash_shift, &m_hash_mask, 0, 0);
	mountpoint_hashtable = (struct hlist_head *)alloc_large_system_hash(
		"Mountpoint-cache", sizeof(struct hlist_head), mphash_entries, 19, HASHF_ZERO,
		&mp_hash_shift, &mp_hash_mask, 0, 0);

	if (!mount_hashtable || !mountpoint_hashtable)
		panic("Failed to allocate mount hash table\n");

	kernfs_init();

	err = sysfs_init();
	if (err)
		printk(KERN_WARNING "%s: sysfs_init error: %d\n", __func__, err);
	fs_kobj = kobject_create_and_add("fs", nullptr);
	if (!fs_kobj)
		printk(KERN_WARNING "%s: kobj create error\n", __func__);
	(void)init_rootfs();
	init_mount_tree();
}
