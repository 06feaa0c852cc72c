/* Super blocks: one per mounted instance of a file-system type.
 *
 * A super block is hashed (on its type's fs_supers) from publication until
 * shutdown; every walker checks that first.  s_count is the passive count
 * (memory stays valid), under sb_lock; s_active the active count (mounts
 * and freezes), raised only from non-zero so a dying super block is never
 * revived.  s_umount is never taken under sb_lock: a walker pins the super
 * block with s_count, drops sb_lock, then takes s_umount.
 *
 * Freezing takes the three per-CPU write-protection levels for writing in
 * order 1, 2, 3 and releases them 3, 2, 1; it never waits for level 1 while
 * holding s_umount, since writers inside level 1 may wait for s_umount. */

#include <tarel/backing-dev.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/fs_pin.h>
#include <tarel/fsnotify.h>
#include <tarel/idr.h>
#include <tarel/mm.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/security.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/workqueue.h>

#include "internal.h"

extern "C" {
LIST_HEAD(super_blocks);
DEFINE_SPINLOCK(sb_lock);
}

/* n * part / total without overflowing n * part. */
static unsigned long mult_frac(unsigned long n, unsigned long part, unsigned long total)
{
	return (n / total) * part + ((n % total) * part) / total;
}

static const char *const sb_writers_name[SB_FREEZE_LEVELS] = {
	"sb_writers",
	"sb_pagefaults",
	"sb_internal",
};

/* Under sb_lock. */
static void __put_super(struct super_block *s);

/* ----- the shrinker ----- */

static unsigned long super_cache_scan(struct shrinker *shrink, struct shrink_control *sc)
{
	struct super_block *sb = container_of(shrink, struct super_block, s_shrink);
	long fs_objects = 0;
	long total_objects;
	long freed = 0;
	long dentries;
	long inodes;

	/* Reclaim inside a file system must not recurse into one. */
	if (!(sc->gfp_mask & __GFP_FS))
		return SHRINK_STOP;

	if (!trylock_super(sb))
		return SHRINK_STOP;

	if (sb->s_op->nr_cached_objects)
		fs_objects = sb->s_op->nr_cached_objects(sb, sc);

	inodes = list_lru_count_one(&sb->s_inode_lru, sc->nid, sc->memcg);
	dentries = list_lru_count_one(&sb->s_dentry_lru, sc->nid, sc->memcg);
	total_objects = dentries + inodes + fs_objects + 1;

	/* Proportional shares; dentries first, since they pin inodes. */
	dentries = mult_frac(sc->nr_to_scan, dentries, total_objects);
	inodes = mult_frac(sc->nr_to_scan, inodes, total_objects);
	fs_objects = mult_frac(sc->nr_to_scan, fs_objects, total_objects);

	sc->nr_to_scan = dentries + 1;
	freed = prune_dcache_sb(sb, sc);
	sc->nr_to_scan = inodes + 1;
	freed += prune_icache_sb(sb, sc);

	if (fs_objects) {
		sc->nr_to_scan = fs_objects + 1;
		freed += sb->s_op->free_cached_objects(sb, sc);
	}

	up_read(&sb->s_umount);
	return freed;
}

static unsigned long super_cache_count(struct shrinker *shrink, struct shrink_control *sc)
{
	struct super_block *sb = container_of(shrink, struct super_block, s_shrink);
	unsigned long total_objects = 0;

	if (!(sb->s_flags & SUPER_BORN))
		return 0;
	smp_rmb();

	if (sb->s_op && sb->s_op->nr_cached_objects)
		total_objects = sb->s_op->nr_cached_objects(sb, sc);

	total_objects += list_lru_count_one(&sb->s_dentry_lru, sc->nid, sc->memcg);
	total_objects += list_lru_count_one(&sb->s_inode_lru, sc->nid, sc->memcg);

	if (!total_objects)
		return SHRINK_EMPTY;

	return (total_objects / 100) * sysctl_vfs_cache_pressure +
	       ((total_objects % 100) * sysctl_vfs_cache_pressure) / 100;
}

/* ----- allocation and freeing ----- */

static void destroy_super_work(struct work_struct *work)
{
	struct super_block *s = container_of(work, struct super_block, destroy_work);

	for (int i = 0; i < SB_FREEZE_LEVELS; i++)
		percpu_free_rwsem(&s->s_writers.rw_sem[i]);
	kfree(s);
}

static void destroy_super_rcu(struct rcu_head *head)
{
	struct super_block *s = container_of(head, struct super_block, rcu);

	INIT_WORK(&s->destroy_work, destroy_super_work);
	schedule_work(&s->destroy_work);
}

/* Frees a super block that was never published: nobody can have seen it. */
static void destroy_unused_super(struct super_block *s)
{
	if (!s)
		return;
	up_write(&s->s_umount);
	list_lru_destroy(&s->s_dentry_lru);
	list_lru_destroy(&s->s_inode_lru);
	security_sb_free(s);
	kfree(s->s_subtype);
	free_prealloced_shrinker(&s->s_shrink);
	destroy_super_work(&s->destroy_work);
}

static const struct super_operations default_op = {};

static struct super_block *alloc_super(struct file_system_type *type, int flags,
				       struct user_namespace *user_ns)
{
	struct super_block *s = (struct super_block *)kzalloc(sizeof(struct super_block), GFP_USER);
	int i;

	if (!s)
		return nullptr;

	INIT_LIST_HEAD(&s->s_mounts);
	s->s_user_ns = user_ns;
	init_rwsem(&s->s_umount);
	/* Held for writing from creation until mount_fs is done. */
	down_write(&s->s_umount);
	INIT_LIST_HEAD(&s->s_inodes);
	spin_lock_init(&s->s_inode_list_lock);
	INIT_LIST_HEAD(&s->s_inodes_wb);
	spin_lock_init(&s->s_inode_wblist_lock);

	if (security_sb_alloc(s))
		goto fail_security;

	for (i = 0; i < SB_FREEZE_LEVELS; i++) {
		if (__percpu_init_rwsem(&s->s_writers.rw_sem[i], sb_writers_name[i], nullptr))
			goto fail_rwsem;
	}
	init_waitqueue_head(&s->s_writers.wait_unfrozen);
	s->s_bdi = &noop_backing_dev_info;
	s->s_flags = flags & ~SUPER_SUBMOUNT;
	if (s->s_user_ns != &init_user_ns)
		s->s_iflags |= SUPER_I_NODEV;
	INIT_HLIST_NODE(&s->s_instances);
	INIT_HLIST_BL_HEAD(&s->s_roots);
	mutex_init(&s->s_sync_lock);
	s->s_count = 1;
	atomic_set(&s->s_active, 1);
	mutex_init(&s->s_vfs_rename_mutex);
	init_rwsem(&s->s_dquot.dqio_sem);
	s->s_maxbytes = 0x7fffffff;
	s->s_op = &default_op;
	s->s_time_gran = 1000000000;
	s->cleancache_poolid = -1;

	s->s_shrink.seeks = DEFAULT_SEEKS;
	s->s_shrink.scan_objects = super_cache_scan;
	s->s_shrink.count_objects = super_cache_count;
	s->s_shrink.batch = 1024;
	s->s_shrink.flags = SHRINKER_NUMA_AWARE | SHRINKER_MEMCG_AWARE;
	if (prealloc_shrinker(&s->s_shrink))
		goto fail_shrinker;
	if (list_lru_init_memcg(&s->s_dentry_lru, &s->s_shrink))
		goto fail_lru;
	if (list_lru_init_memcg(&s->s_inode_lru, &s->s_shrink))
		goto fail_lru2;
	return s;

fail_lru2:
	list_lru_destroy(&s->s_dentry_lru);
fail_lru:
	free_prealloced_shrinker(&s->s_shrink);
fail_shrinker:
	i = SB_FREEZE_LEVELS;
fail_rwsem:
	while (i--)
		percpu_free_rwsem(&s->s_writers.rw_sem[i]);
	security_sb_free(s);
fail_security:
	up_write(&s->s_umount);
	kfree(s);
	return nullptr;
}

static void __put_super(struct super_block *s)
{
	if (!--s->s_count) {
		list_del_init(&s->s_list);
		WARN_ON(s->s_dentry_lru.node && list_lru_count(&s->s_dentry_lru));
		WARN_ON(s->s_inode_lru.node && list_lru_count(&s->s_inode_lru));
		WARN_ON(!list_empty(&s->s_mounts));
		security_sb_free(s);
		kfree(s->s_subtype);
		call_rcu(&s->rcu, destroy_super_rcu);
	}
}

static void put_super(struct super_block *sb)
{
	spin_lock(&sb_lock);
	__put_super(sb);
	spin_unlock(&sb_lock);
}

extern "C" void deactivate_locked_super(struct super_block *s)
{
	struct file_system_type *fs = s->s_type;

	if (atomic_dec_and_test(&s->s_active)) {
		/* Reclaim must not enter a dying super block. */
		unregister_shrinker(&s->s_shrink);
		fs->kill_sb(s);
		list_lru_destroy(&s->s_dentry_lru);
		list_lru_destroy(&s->s_inode_lru);
		put_filesystem(fs);
		put_super(s);
	} else {
		up_write(&s->s_umount);
	}
}
EXPORT_SYMBOL(deactivate_locked_super);

extern "C" void deactivate_super(struct super_block *s)
{
	if (!atomic_add_unless(&s->s_active, -1, 1)) {
		down_write(&s->s_umount);
		deactivate_locked_super(s);
	}
}
EXPORT_SYMBOL(deactivate_super);

/* Called with sb_lock held, returns with it dropped: an active reference
 * and s_umount held for writing, or false. */
static int grab_super(struct super_block *s)
{
	s->s_count++;
	spin_unlock(&sb_lock);
	down_write(&s->s_umount);
	if ((s->s_flags & SUPER_BORN) && atomic_inc_not_zero(&s->s_active)) {
		put_super(s);
		return 1;
	}
	up_write(&s->s_umount);
	put_super(s);
	return 0;
}

/* For the shrinker: s_umount for reading without waiting, on a live,
 * born super block. */
extern "C" int trylock_super(struct super_block *sb)
{
	if (down_read_trylock(&sb->s_umount)) {
		if (!hlist_unhashed(&sb->s_instances) && sb->s_root && (sb->s_flags & SUPER_BORN))
			return 1;
		up_read(&sb->s_umount);
	}
	return 0;
}

extern "C" void generic_shutdown_super(struct super_block *sb)
{
	const struct super_operations *sop = sb->s_op;

	if (sb->s_root) {
		shrink_dcache_for_umount(sb);
		(void)sync_filesystem(sb);
		sb->s_flags &= ~SUPER_ACTIVE;

		fsnotify_unmount_inodes(sb);
		evict_inodes(sb);

		if (sb->s_dio_done_wq) {
			destroy_workqueue(sb->s_dio_done_wq);
			sb->s_dio_done_wq = nullptr;
		}

		if (sop->put_super)
			sop->put_super(sb);

		if (!list_empty(&sb->s_inodes))
			printk("VFS: Busy inodes after unmount of %s. Self-destruct in 5 seconds.  Have a nice day...\n",
			       sb->s_id);
	}
	spin_lock(&sb_lock);
	/* No walker will find it from now on. */
	hlist_del_init(&sb->s_instances);
	spin_unlock(&sb_lock);
	up_write(&sb->s_umount);
	if (sb->s_bdi != &noop_backing_dev_info) {
		bdi_put(sb->s_bdi);
		sb->s_bdi = &noop_backing_dev_info;
	}
}
EXPORT_SYMBOL(generic_shutdown_super);

extern "C" struct super_block *sget_userns(struct file_system_type *type,
					   int (*test)(struct super_block *, void *),
					   int (*set)(struct super_block *, void *), int flags,
					   struct user_namespace *user_ns, void *data)
{
	struct super_block *s = nullptr;
	struct super_block *old;
	int err;

	if (!(flags & (SUPER_KERNMOUNT | SUPER_SUBMOUNT)) && !(type->fs_flags & FSTYPE_USERNS_MOUNT) &&
	    !capable(CAP_SYS_ADMIN))
		return (struct super_block *)ERR_PTR(-EPERM);
retry:
	spin_lock(&sb_lock);
	if (test) {
		hlist_for_each_entry(old, &type->fs_supers, s_instances) {
			if (!test(old, data))
				continue;
			if (user_ns != old->s_user_ns) {
				spin_unlock(&sb_lock);
				destroy_unused_super(s);
				return (struct super_block *)ERR_PTR(-EBUSY);
			}
			if (!grab_super(old))
				goto retry;
			destroy_unused_super(s);
			return old;
		}
	}
	if (!s) {
		spin_unlock(&sb_lock);
		s = alloc_super(type, flags & ~SUPER_SUBMOUNT, user_ns);
		if (!s)
			return (struct super_block *)ERR_PTR(-ENOMEM);
		goto retry;
	}

	err = set(s, data);
	if (err) {
		spin_unlock(&sb_lock);
		destroy_unused_super(s);
		return (struct super_block *)ERR_PTR(err);
	}
	s->s_type = type;
	strlcpy(s->s_id, type->name, sizeof(s->s_id));
	list_add_tail(&s->s_list, &super_blocks);
	hlist_add_head(&s->s_instances, &type->fs_supers);
	spin_unlock(&sb_lock);
	get_filesystem(type);
	register_shrinker_prepared(&s->s_shrink);
	return s;
}
EXPORT_SYMBOL(sget_userns);

extern "C" struct super_block *sget(struct file_system_type *type,
				    int (*test)(struct super_block *, void *),
				    int (*set)(struct super_block *, void *), int flags, void *data)
{
	struct user_namespace *user_ns = current_user_ns();

	if (flags & SUPER_SUBMOUNT)
		user_ns = &init_user_ns;

	if (!(flags & (SUPER_KERNMOUNT | SUPER_SUBMOUNT)) && !ns_capable(user_ns, CAP_SYS_ADMIN))
		return (struct super_block *)ERR_PTR(-EPERM);
	return sget_userns(type, test, set, flags, user_ns, data);
}
EXPORT_SYMBOL(sget);

extern "C" void drop_super(struct super_block *sb)
{
	up_read(&sb->s_umount);
	put_super(sb);
}
EXPORT_SYMBOL(drop_super);

extern "C" void drop_super_exclusive(struct super_block *sb)
{
	up_write(&sb->s_umount);
	put_super(sb);
}
EXPORT_SYMBOL(drop_super_exclusive);

extern "C" void __iterate_supers(void (*f)(struct super_block *))
{
	struct super_block *sb, *p = nullptr;

	spin_lock(&sb_lock);
	list_for_each_entry(sb, &super_blocks, s_list) {
		if (hlist_unhashed(&sb->s_instances))
			continue;
		sb->s_count++;
		spin_unlock(&sb_lock);

		f(sb);

		spin_lock(&sb_lock);
		if (p)
			__put_super(p);
		p = sb;
	}
	if (p)
		__put_super(p);
	spin_unlock(&sb_lock);
}

/* One step of a walk of the super blocks under sb_lock: sb is pinned and
 * the lock dropped while f runs on it (if it is live) under s_umount; the
 * step before's pin goes once the lock is back, so the walk's place in
 * the list stays valid. */
static void visit_super(struct super_block *sb, struct super_block **prev,
			void (*f)(struct super_block *, void *), void *arg)
{
	sb->s_count++;
	spin_unlock(&sb_lock);

	down_read(&sb->s_umount);
	if (sb->s_root && (sb->s_flags & SUPER_BORN))
		f(sb, arg);
	up_read(&sb->s_umount);

	spin_lock(&sb_lock);
	if (*prev)
		__put_super(*prev);
	*prev = sb;
}

extern "C" void iterate_supers(void (*f)(struct super_block *, void *), void *arg)
{
	struct super_block *sb, *p = nullptr;

	spin_lock(&sb_lock);
	list_for_each_entry(sb, &super_blocks, s_list) {
		if (hlist_unhashed(&sb->s_instances))
			continue;
		visit_super(sb, &p, f, arg);
	}
	if (p)
		__put_super(p);
	spin_unlock(&sb_lock);
}

extern "C" void iterate_supers_type(struct file_system_type *type,
				    void (*f)(struct super_block *, void *), void *arg)
{
	struct super_block *sb, *p = nullptr;

	spin_lock(&sb_lock);
	hlist_for_each_entry(sb, &type->fs_supers, s_instances) {
		visit_super(sb, &p, f, arg);
	}
	if (p)
		__put_super(p);
	spin_unlock(&sb_lock);
}
EXPORT_SYMBOL(iterate_supers_type);

/* Finds the super block of bdev (or with device number dev when bdev is
 * NULL and by_dev is set), locked as asked, with a passive reference. */
static struct super_block *__get_super(struct block_device *bdev, bool by_dev, dev_t dev,
				       bool excl)
{
	struct super_block *sb;

	if (!bdev && !by_dev)
		return nullptr;

	spin_lock(&sb_lock);
rescan:
	list_for_each_entry(sb, &super_blocks, s_list) {
		if (hlist_unhashed(&sb->s_instances))
			continue;
		if (by_dev ? sb->s_dev != dev : sb->s_bdev != bdev)
			continue;
		sb->s_count++;
		spin_unlock(&sb_lock);
		if (!excl)
			down_read(&sb->s_umount);
		else
			down_write(&sb->s_umount);
		if (sb->s_root && (sb->s_flags & SUPER_BORN))
			return sb;
		if (!excl)
			up_read(&sb->s_umount);
		else
			up_write(&sb->s_umount);
		spin_lock(&sb_lock);
		__put_super(sb);
		goto rescan;
	}
	spin_unlock(&sb_lock);
	return nullptr;
}

extern "C" struct super_block *get_super(struct block_device *bdev)
{
	return __get_super(bdev, false, 0, false);
}
EXPORT_SYMBOL(get_super);

static struct super_block *__get_super_thawed(struct block_device *bdev, bool excl)
{
	for (;;) {
		struct super_block *s = __get_super(bdev, false, 0, excl);

		if (!s || s->s_writers.frozen == SB_UNFROZEN)
			return s;
		if (!excl)
			up_read(&s->s_umount);
		else
			up_write(&s->s_umount);
		wait_event(s->s_writers.wait_unfrozen, s->s_writers.frozen == SB_UNFROZEN);
		put_super(s);
	}
}

extern "C" struct super_block *get_super_thawed(struct block_device *bdev)
{
	return __get_super_thawed(bdev, false);
}
EXPORT_SYMBOL(get_super_thawed);

extern "C" struct super_block *get_super_exclusive_thawed(struct block_device *bdev)
{
	return __get_super_thawed(bdev, true);
}
EXPORT_SYMBOL(get_super_exclusive_thawed);

extern "C" struct super_block *get_active_super(struct block_device *bdev)
{
	struct super_block *sb;

	if (!bdev)
		return nullptr;
restart:
	spin_lock(&sb_lock);
	list_for_each_entry(sb, &super_blocks, s_list) {
		if (hlist_unhashed(&sb->s_instances))
			continue;
		if (sb->s_bdev == bdev) {
			if (!grab_super(sb))
				goto restart;
			up_write(&sb->s_umount);
			return sb;
		}
	}
	spin_unlock(&sb_lock);
	return nullptr;
}

extern "C" struct super_block *user_get_super(dev_t dev)
{
	return __get_super(nullptr, true, dev, false);
}

/* ----- anonymous devices ----- */

static DEFINE_IDA(unnamed_dev_ida);

extern "C" int get_anon_bdev(dev_t *p)
{
	int dev;

	/* Minors 1 to 0xfffff of major 0. */
	dev = ida_alloc_range(&unnamed_dev_ida, 1, MINORMASK, GFP_ATOMIC);
	if (dev == -ENOSPC)
		return -EMFILE;
	if (dev < 0)
		return dev;
	*p = MKDEV(0, (unsigned)dev);
	return 0;
}
EXPORT_SYMBOL(get_anon_bdev);

extern "C" void free_anon_bdev(dev_t dev)
{
	ida_free(&unnamed_dev_ida, MINOR(dev));
}
EXPORT_SYMBOL(free_anon_bdev);

extern "C" int set_anon_super(struct super_block *s, void *data)
{
	return get_anon_bdev(&s->s_dev);
}
EXPORT_SYMBOL(set_anon_super);

extern "C" void kill_anon_super(struct super_block *sb)
{
	dev_t dev = sb->s_dev;

	generic_shutdown_super(sb);
	free_anon_bdev(dev);
}
EXPORT_SYMBOL(kill_anon_super);

extern "C" void kill_litter_super(struct super_block *sb)
{
	if (sb->s_root)
		d_genocide(sb->s_root);
	kill_anon_super(sb);
}
EXPORT_SYMBOL(kill_litter_super);

/* ----- the ready-made mount callbacks ----- */

static int ns_test_super(struct super_block *sb, void *data)
{
	return sb->s_fs_info == data;
}

static int ns_set_super(struct super_block *sb, void *data)
{
	sb->s_fs_info = data;
	return set_anon_super(sb, nullptr);
}

/* Fills a new super block; on error the super block is deactivated. */
static struct dentry *fill_new_super(struct super_block *s, int flags, void *data,
				     int (*fill_super)(struct super_block *, void *, int))
{
	int error = fill_super(s, data, flags & SUPER_SILENT ? 1 : 0);

	if (error) {
		deactivate_locked_super(s);
		return (struct dentry *)ERR_PTR(error);
	}
	s->s_flags |= SUPER_ACTIVE;
	return nullptr;
}

extern "C" struct dentry *mount_ns(struct file_system_type *fs_type, int flags, void *data,
				   void *ns, struct user_namespace *user_ns,
				   int (*fill_super)(struct super_block *, void *, int))
{
	struct super_block *sb;

	if (!(flags & SUPER_KERNMOUNT) && !ns_capable(user_ns, CAP_SYS_ADMIN))
		return (struct dentry *)ERR_PTR(-EPERM);

	sb = sget_userns(fs_type, ns_test_super, ns_set_super, flags, user_ns, ns);
	if (IS_ERR(sb))
		return (struct dentry *)ERR_CAST(sb);

	if (!sb->s_root) {
		struct dentry *err = fill_new_super(sb, flags, data, fill_super);

		if (err)
			return err;
	}
	return dget(sb->s_root);
}
EXPORT_SYMBOL(mount_ns);

extern "C" struct dentry *mount_nodev(struct file_system_type *fs_type, int flags, void *data,
				      int (*fill_super)(struct super_block *, void *, int))
{
	struct super_block *s = sget(fs_type, nullptr, set_anon_super, flags, nullptr);
	struct dentry *err;

	if (IS_ERR(s))
		return (struct dentry *)ERR_CAST(s);
	err = fill_new_super(s, flags, data, fill_super);
	if (err)
		return err;
	return dget(s->s_root);
}
EXPORT_SYMBOL(mount_nodev);

static int compare_single(struct super_block *s, void *p)
{
	return 1;
}

extern "C" struct dentry *mount_single(struct file_system_type *fs_type, int flags, void *data,
				       int (*fill_super)(struct super_block *, void *, int))
{
	struct super_block *s = sget(fs_type, compare_single, set_anon_super, flags, nullptr);

	if (IS_ERR(s))
		return (struct dentry *)ERR_CAST(s);
	if (!s->s_root) {
		struct dentry *err = fill_new_super(s, flags, data, fill_super);

		if (err)
			return err;
	} else {
		(void)do_remount_sb(s, flags, data, 0);
	}
	return dget(s->s_root);
}
EXPORT_SYMBOL(mount_single);

/* Temporary: block devices come with the block layer; until then no
 * device path names one, and a block-device mount fails as a missing
 * device would. */
extern "C" struct dentry *mount_bdev(struct file_system_type *fs_type, int flags,
				     const char *dev_name, void *data,
				     int (*fill_super)(struct super_block *, void *, int))
{
	return (struct dentry *)ERR_PTR(-ENOTBLK);
}
EXPORT_SYMBOL(mount_bdev);

extern "C" void kill_block_super(struct super_block *sb)
{
	generic_shutdown_super(sb);
}
EXPORT_SYMBOL(kill_block_super);

extern "C" struct dentry *mount_fs(struct file_system_type *type, int flags, const char *name,
				   void *data)
{
	struct dentry *root;
	struct super_block *sb;
	char *secdata = nullptr;
	int error = -ENOMEM;

	if (data && !(type->fs_flags & FSTYPE_BINARY_MOUNT_DATA)) {
		secdata = (char *)get_zeroed_page(GFP_KERNEL);
		if (!secdata)
			goto out;
		error = security_sb_copy_data((char *)data, secdata);
		if (error)
			goto out_free_secdata;
	}

	root = type->mount(type, flags, name, data);
	if (IS_ERR(root)) {
		error = PTR_ERR(root);
		goto out_free_secdata;
	}
	sb = root->d_sb;
	BUG_ON(!sb);
	WARN_ON(!sb->s_bdi);

	/* Born: walkers and the shrinker accept it from now on. */
	smp_wmb();
	sb->s_flags |= SUPER_BORN;

	error = security_sb_kern_mount(sb, flags, secdata);
	if (error)
		goto out_sb;

	WARN((sb->s_maxbytes < 0), "%s set sb->s_maxbytes to negative value (%lld)\n",
	     type->name, (long long)sb->s_maxbytes);

	up_write(&sb->s_umount);
	free_page((unsigned long)secdata);
	return root;
out_sb:
	dput(root);
	deactivate_locked_super(sb);
out_free_secdata:
	free_page((unsigned long)secdata);
out:
	return (struct dentry *)ERR_PTR(error);
}

/* ----- freezing and remounting ----- */

extern "C" void __sb_end_write(struct super_block *sb, int level)
{
	percpu_up_read(&sb->s_writers.rw_sem[level - 1]);
}
EXPORT_SYMBOL(__sb_end_write);

extern "C" int __sb_start_write(struct super_block *sb, int level, bool wait)
{
	if (wait) {
		percpu_down_read(&sb->s_writers.rw_sem[level - 1]);
		return 1;
	}
	return percpu_down_read_trylock(&sb->s_writers.rw_sem[level - 1]);
}
EXPORT_SYMBOL(__sb_start_write);

static void sb_wait_write(struct super_block *sb, int level)
{
	percpu_down_write(&sb->s_writers.rw_sem[level - 1]);
}

static void sb_freeze_unlock(struct super_block *sb, int top_level)
{
	for (int level = top_level; level >= SB_FREEZE_WRITE; level--)
		percpu_up_write(&sb->s_writers.rw_sem[level - 1]);
}

/* Ends a failed freeze with the levels up to top_level held. */
static int freeze_fail(struct super_block *sb, int top_level, int ret)
{
	sb->s_writers.frozen = SB_UNFROZEN;
	sb_freeze_unlock(sb, top_level);
	wake_up(&sb->s_writers.wait_unfrozen);
	deactivate_locked_super(sb);
	return ret;
}

extern "C" int freeze_super(struct super_block *sb)
{
	int ret;

	atomic_inc(&sb->s_active);
	down_write(&sb->s_umount);
	if (sb->s_writers.frozen != SB_UNFROZEN) {
		deactivate_locked_super(sb);
		return -EBUSY;
	}

	if (!(sb->s_flags & SUPER_BORN)) {
		deactivate_locked_super(sb);
		return 0;
	}

	if (sb_rdonly(sb)) {
		/* Nothing to block: frozen at once, no level taken. */
		sb->s_writers.frozen = SB_FREEZE_COMPLETE;
		up_write(&sb->s_umount);
		return 0;
	}

	sb->s_writers.frozen = SB_FREEZE_WRITE;
	/* Writers may hold level 1 while they wait for s_umount. */
	up_write(&sb->s_umount);
	sb_wait_write(sb, SB_FREEZE_WRITE);
	down_write(&sb->s_umount);

	sb->s_writers.frozen = SB_FREEZE_PAGEFAULT;
	sb_wait_write(sb, SB_FREEZE_PAGEFAULT);

	ret = sync_filesystem(sb);
	if (ret)
		return freeze_fail(sb, SB_FREEZE_PAGEFAULT, ret);

	sb->s_writers.frozen = SB_FREEZE_FS;
	sb_wait_write(sb, SB_FREEZE_FS);

	if (sb->s_op->freeze_fs) {
		ret = sb->s_op->freeze_fs(sb);
		if (ret) {
			printk(KERN_ERR "VFS:Filesystem freeze failed\n");
			return freeze_fail(sb, SB_FREEZE_FS, ret);
		}
	}
	sb->s_writers.frozen = SB_FREEZE_COMPLETE;
	up_write(&sb->s_umount);
	return 0;
}
EXPORT_SYMBOL(freeze_super);

/* s_umount is held for writing and released in every case. */
static int thaw_super_locked(struct super_block *sb)
{
	int error;

	if (sb->s_writers.frozen != SB_FREEZE_COMPLETE) {
		up_write(&sb->s_umount);
		return -EINVAL;
	}

	if (sb_rdonly(sb)) {
		sb->s_writers.frozen = SB_UNFROZEN;
		goto out;
	}

	if (sb->s_op->unfreeze_fs) {
		error = sb->s_op->unfreeze_fs(sb);
		if (error) {
			printk(KERN_ERR "VFS:Filesystem thaw failed\n");
			up_write(&sb->s_umount);
			return error;
		}
	}

	sb->s_writers.frozen = SB_UNFROZEN;
	sb_freeze_unlock(sb, SB_FREEZE_FS);
out:
	wake_up(&sb->s_writers.wait_unfrozen);
	deactivate_locked_super(sb);
	return 0;
}

extern "C" int thaw_super(struct super_block *sb)
{
	down_write(&sb->s_umount);
	return thaw_super_locked(sb);
}
EXPORT_SYMBOL(thaw_super);

extern "C" int do_remount_sb(struct super_block *sb, int sb_flags, void *data, int force)
{
	int retval;
	int remount_ro;

	if (sb->s_writers.frozen != SB_UNFROZEN)
		return -EBUSY;

	remount_ro = (sb_flags & SUPER_RDONLY) && !sb_rdonly(sb);

	/* Whatever hangs on the super block (process accounting to a file
	 * on it, say) lets go before it turns read-only. */
	if (remount_ro) {
		if (!hlist_empty(&sb->s_pins)) {
			up_write(&sb->s_umount);
			group_pin_kill(&sb->s_pins);
			down_write(&sb->s_umount);
			if (!sb->s_root)
				return 0;
			if (sb->s_writers.frozen != SB_UNFROZEN)
				return -EBUSY;
			remount_ro = (sb_flags & SUPER_RDONLY) && !sb_rdonly(sb);
		}
	}

	shrink_dcache_sb(sb);

	if (remount_ro) {
		if (force) {
			sb->s_readonly_remount = 1;
			smp_wmb();
		} else {
			retval = sb_prepare_remount_readonly(sb);
			if (retval)
				return retval;
		}
	}

	if (sb->s_op->remount_fs) {
		retval = sb->s_op->remount_fs(sb, &sb_flags, (char *)data);
		if (retval) {
			if (!force)
				goto cancel_readonly;
			WARN(1, "forced remount of a %s fs returned %i\n", sb->s_type->name, retval);
		}
	}
	WRITE_ONCE(sb->s_flags, (sb->s_flags & ~MS_RMT_MASK) | (sb_flags & MS_RMT_MASK));
	smp_wmb();
	sb->s_readonly_remount = 0;
	return 0;

cancel_readonly:
	sb->s_readonly_remount = 0;
	return retval;
}

static void do_emergency_remount_callback(struct super_block *sb)
{
	down_write(&sb->s_umount);
	if (sb->s_root && sb->s_bdev && (sb->s_flags & SUPER_BORN) && !sb_rdonly(sb))
		(void)do_remount_sb(sb, SUPER_RDONLY, nullptr, 1);
	up_write(&sb->s_umount);
}

static void do_emergency_remount(struct work_struct *work)
{
	__iterate_supers(do_emergency_remount_callback);
	kfree(work);
	printk("Emergency Remount complete\n");
}

extern "C" void emergency_remount(void)
{
	struct work_struct *work = (struct work_struct *)kmalloc(sizeof(*work), GFP_ATOMIC);

	if (work) {
		INIT_WORK(work, do_emergency_remount);
		schedule_work(work);
	}
}

static void do_thaw_all_callback(struct super_block *sb)
{
	down_write(&sb->s_umount);
	if (sb->s_root && (sb->s_flags & SUPER_BORN))
		(void)thaw_super_locked(sb);
	else
		up_write(&sb->s_umount);
}

static void do_thaw_all(struct work_struct *work)
{
	__iterate_supers(do_thaw_all_callback);
	kfree(work);
	printk(KERN_WARNING "Emergency Thaw complete\n");
}

extern "C" void emergency_thaw_all(void)
{
	struct work_struct *work = (struct work_struct *)kmalloc(sizeof(*work), GFP_ATOMIC);

	if (work) {
		INIT_WORK(work, do_thaw_all);
		schedule_work(work);
	}
}
