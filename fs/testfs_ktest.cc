/* The test file system of the core's in-kernel suites (testfs_ktest.h). */

#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/namei.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/swait.h>

#include "mount.h"
#include "testfs_ktest.h"

extern "C" {
struct testfs_opts testfs_opts;
atomic_t testfs_lookups;
atomic_t testfs_revalidations;
atomic_t testfs_renames;
atomic_t testfs_setattrs;
}

static struct dentry *testfs_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	atomic_inc(&testfs_lookups);
	if (testfs_opts.lookup_delay_ms)
		msleep(testfs_opts.lookup_delay_ms);
	if (testfs_opts.lookup_error)
		return (struct dentry *)ERR_PTR(testfs_opts.lookup_error);
	d_add(dentry, nullptr);
	return nullptr;
}

static int testfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev);
static int testfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode);
static int testfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl);
static int testfs_symlink(struct inode *dir, struct dentry *dentry, const char *target);
static int testfs_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			 struct dentry *new_dentry, unsigned int flags);

static const struct inode_operations testfs_dir_iops = {
	.lookup = testfs_lookup,
	.create = testfs_create,
	.link = simple_link,
	.unlink = simple_unlink,
	.symlink = testfs_symlink,
	.mkdir = testfs_mkdir,
	.rmdir = simple_rmdir,
	.mknod = testfs_mknod,
	.rename = testfs_rename,
};

static int testfs_setattr(struct dentry *dentry, struct iattr *attr)
{
	atomic_inc(&testfs_setattrs);
	return simple_setattr(dentry, attr);
}

static const struct inode_operations testfs_file_iops = {
	.setattr = testfs_setattr,
};

static int testfs_d_revalidate(struct dentry *dentry, unsigned int flags)
{
	atomic_inc(&testfs_revalidations);
	return testfs_opts.revalidate_answer;
}

static int testfs_d_init(struct dentry *dentry)
{
	return -ENOMEM;
}

static const struct dentry_operations testfs_revalidate_dops = {
	.d_revalidate = testfs_d_revalidate,
};

static const struct dentry_operations testfs_failing_dops = {
	.d_init = testfs_d_init,
};

extern "C" struct inode *testfs_new_inode(struct super_block *sb, umode_t mode)
{
	struct inode *inode = new_inode(sb);

	if (!inode)
		return nullptr;
	inode->i_ino = get_next_ino();
	inode_init_owner(inode, nullptr, mode);
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	if (S_ISDIR(mode)) {
		inode->i_op = &testfs_dir_iops;
		inode->i_fop = &simple_dir_operations;
		inc_nlink(inode);
	} else if (S_ISREG(mode)) {
		inode->i_op = &testfs_file_iops;
	} else if (S_ISLNK(mode)) {
		inode->i_op = &simple_symlink_inode_operations;
	} else {
		init_special_inode(inode, mode, 0);
	}
	return inode;
}

static int testfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	struct inode *inode = testfs_new_inode(dir->i_sb, mode);

	if (!inode)
		return -ENOSPC;
	inode_init_owner(inode, dir, mode);
	if (!S_ISDIR(mode) && !S_ISREG(mode) && !S_ISLNK(mode))
		init_special_inode(inode, inode->i_mode, dev);
	d_instantiate(dentry, inode);
	dget(dentry); /* pinned like the entries testfs_make makes */
	dir->i_mtime = dir->i_ctime = current_time(dir);
	return 0;
}

static int testfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	int err = testfs_mknod(dir, dentry, mode | S_IFDIR, 0);

	if (!err)
		inc_nlink(dir);
	return err;
}

static int testfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl)
{
	return testfs_mknod(dir, dentry, mode | S_IFREG, 0);
}

static int testfs_symlink(struct inode *dir, struct dentry *dentry, const char *target)
{
	struct inode *inode = testfs_new_inode(dir->i_sb, S_IFLNK | 0777);

	if (!inode)
		return -ENOSPC;
	inode->i_link = kstrdup(target, GFP_KERNEL);
	if (!inode->i_link) {
		iput(inode);
		return -ENOMEM;
	}
	inode->i_size = strlen(target);
	d_instantiate(dentry, inode);
	dget(dentry);
	return 0;
}

static int testfs_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			 struct dentry *new_dentry, unsigned int flags)
{
	atomic_inc(&testfs_renames);
	return simple_rename(old_dir, old_dentry, new_dir, new_dentry, flags);
}

/* Link bodies live with their inode. */
static void testfs_evict(struct inode *inode)
{
	truncate_inode_pages_final(&inode->i_data);
	clear_inode(inode);
	if (S_ISLNK(inode->i_mode))
		kfree(inode->i_link);
}

static const struct super_operations testfs_sops = {
	.evict_inode = testfs_evict,
	.statfs = simple_statfs,
};

static int testfs_fill_super(struct super_block *sb, void *data, int silent)
{
	struct inode *inode;

	sb->s_magic = 0x7e57f5;
	sb->s_op = &testfs_sops;
	sb->s_blocksize = 4096;
	sb->s_blocksize_bits = 12;
	if (testfs_opts.revalidate)
		sb->s_d_op = &testfs_revalidate_dops;
	inode = testfs_new_inode(sb, S_IFDIR | 0755);
	if (!inode)
		return -ENOMEM;
	sb->s_root = d_make_root(inode);
	if (!sb->s_root)
		return -ENOMEM;
	/* Only after the root exists: a failing d_init would refuse it. */
	if (testfs_opts.fail_d_init)
		sb->s_d_op = &testfs_failing_dops;
	return 0;
}

static struct dentry *testfs_mount_cb(struct file_system_type *type, int flags,
				      const char *dev_name, void *data)
{
	return mount_nodev(type, flags, data, testfs_fill_super);
}

static struct dentry *testfs_single_mount_cb(struct file_system_type *type, int flags,
					     const char *dev_name, void *data)
{
	return mount_single(type, flags, data, testfs_fill_super);
}

extern "C" {
struct file_system_type testfs_type = {
	.name = "testfs",
	.mount = testfs_mount_cb,
	.kill_sb = kill_litter_super,
};

struct file_system_type testfs_single_type = {
	.name = "testfs_single",
	.mount = testfs_single_mount_cb,
	.kill_sb = kill_litter_super,
};

struct dentry *testfs_mount(void)
{
	return mount_fs(&testfs_type, SUPER_KERNMOUNT, "testfs", nullptr);
}

void testfs_umount(struct dentry *root)
{
	struct super_block *sb = root->d_sb;

	dput(root);
	deactivate_super(sb);
}

struct dentry *testfs_make(struct dentry *dir, const char *name, umode_t mode)
{
	struct dentry *dentry = d_alloc_name(dir, name);
	struct inode *inode;

	if (!dentry)
		return nullptr;
	inode = testfs_new_inode(dir->d_sb, mode);
	if (!inode) {
		dput(dentry);
		return nullptr;
	}
	if (S_ISDIR(mode))
		inc_nlink(dir->d_inode);
	d_add(dentry, inode);
	/* The pin: the caller's reference is the one returned. */
	dget(dentry);
	return dentry;
}

struct dentry *testfs_lookup_slow(struct dentry *dir, const struct qstr *name)
{
	DECLARE_SWAIT_QUEUE_HEAD(wq);
	struct inode *inode = dir->d_inode;
	struct dentry *dentry, *old;

	inode_lock_shared(inode);
again:
	dentry = d_alloc_parallel(dir, name, &wq);
	if (IS_ERR(dentry))
		goto out;
	if (unlikely(!d_in_lookup(dentry))) {
		/* Someone else's lookup ended; a failed one left it unhashed. */
		if (d_unhashed(dentry)) {
			dput(dentry);
			goto again;
		}
		goto out;
	}
	old = inode->i_op->lookup(inode, dentry, 0);
	d_lookup_done(dentry);
	if (unlikely(old)) {
		dput(dentry);
		dentry = old;
	}
out:
	inode_unlock_shared(inode);
	return dentry;
}

struct dentry *testfs_make_link(struct dentry *dir, const char *name, const char *target)
{
	struct dentry *dentry = d_alloc_name(dir, name);

	if (!dentry)
		return nullptr;
	if (testfs_symlink(dir->d_inode, dentry, target)) {
		dput(dentry);
		return nullptr;
	}
	d_rehash(dentry);
	/* testfs_symlink pinned it; the reference returned is the one
	 * d_alloc_name gave. */
	return dentry;
}

int testfs_attach(const char *where, struct path *root)
{
	struct path parent, mp;
	struct dentry *dentry;
	struct vfsmount *mnt;
	int err;

	dentry = kern_path_create(AT_FDCWD, where, &parent, PATHWALK_DIRECTORY);
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);
	err = vfs_mkdir(parent.dentry->d_inode, dentry, 0755);
	done_path_create(&parent, dentry);
	if (err)
		return err;
	err = kern_path(where, PATHWALK_FOLLOW, &mp);
	if (err)
		return err;
	mnt = vfs_kern_mount(&testfs_type, 0, "testfs", nullptr);
	if (IS_ERR(mnt)) {
		path_put(&mp);
		return PTR_ERR(mnt);
	}
	err = do_add_mount(real_mount(mnt), &mp, MOUNT_RELATIME);
	path_put(&mp);
	if (err) {
		mntput(mnt);
		return err;
	}
	root->mnt = mnt;
	root->dentry = dget(mnt->mnt_root);
	return 0;
}

void testfs_detach(const char *where, struct path *root)
{
	struct path parent;
	struct dentry *dentry;

	(void)do_umount(real_mount(root->mnt), MNT_DETACH);
	path_put(root);
	dentry = kern_path_locked(where, &parent);
	if (IS_ERR(dentry))
		return;
	if (d_really_is_positive(dentry))
		(void)vfs_rmdir(parent.dentry->d_inode, dentry);
	dput(dentry);
	inode_unlock(parent.dentry->d_inode);
	path_put(&parent);
}
}
