/* The test file system of the core's in-kernel suites (testfs_ktest.h). */

#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/swait.h>

#include "testfs_ktest.h"

extern "C" {
struct testfs_opts testfs_opts;
atomic_t testfs_lookups;
atomic_t testfs_revalidations;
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

static const struct inode_operations testfs_dir_iops = {
	.lookup = testfs_lookup,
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
		inc_nlink(inode);
	}
	return inode;
}

static int testfs_fill_super(struct super_block *sb, void *data, int silent)
{
	struct inode *inode;

	sb->s_magic = 0x7e57f5;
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
}
