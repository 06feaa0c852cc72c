/* Flushing data to storage: the whole system (sync), one file system
 * (syncfs), one file (fsync, fdatasync) or a byte range of one file
 * (sync_file_range), and the emergency sync of the reboot paths. */

#include <tarel/backing-dev.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/file.h>
#include <tarel/fs.h>
#include <tarel/pagemap.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/stat.h>
#include <tarel/syscalls.h>
#include <tarel/workqueue.h>
#include <tarel/writeback.h>

/* Temporary: the flushers, per-inode writeback and the block-device list
 * come with writeback and the block layer.  Every file system today
 * keeps its data in memory (no-op device, nothing to write back), for
 * which these do exactly nothing. */
extern "C" void wakeup_flusher_threads(enum wb_reason reason)
{
}

extern "C" void sync_inodes_sb(struct super_block *sb)
{
}

extern "C" void writeback_inodes_sb(struct super_block *sb, enum wb_reason reason)
{
}

static int __sync_blockdev(struct block_device *bdev, int wait)
{
	return 0;
}

static void iterate_bdevs(void (*func)(struct block_device *, void *), void *arg)
{
}

extern "C" int __sync_filesystem(struct super_block *sb, int wait)
{
	if (wait)
		sync_inodes_sb(sb);
	else
		writeback_inodes_sb(sb, WB_REASON_SYNC);

	if (sb->s_op->sync_fs)
		(void)sb->s_op->sync_fs(sb, wait);
	return __sync_blockdev(sb->s_bdev, wait);
}

extern "C" int sync_filesystem(struct super_block *sb)
{
	int ret;

	/* The caller holds s_umount: no unmount or remount meanwhile. */
	WARN_ON(!rwsem_is_locked(&sb->s_umount));

	if (sb_rdonly(sb))
		return 0;

	/* A pass that starts everything, then one that waits for it. */
	ret = __sync_filesystem(sb, 0);
	if (ret < 0)
		return ret;
	return __sync_filesystem(sb, 1);
}
EXPORT_SYMBOL(sync_filesystem);

static void sync_inodes_one_sb(struct super_block *sb, void *arg)
{
	if (!sb_rdonly(sb))
		sync_inodes_sb(sb);
}

static void sync_fs_one_sb(struct super_block *sb, void *arg)
{
	if (!sb_rdonly(sb) && sb->s_op->sync_fs)
		(void)sb->s_op->sync_fs(sb, *(int *)arg);
}

static void fdatawrite_one_bdev(struct block_device *bdev, void *arg)
{
}

static void fdatawait_one_bdev(struct block_device *bdev, void *arg)
{
}

/* Writes everything out; errors stay recorded for the fsync callers. */
extern "C" void ksys_sync(void)
{
	int nowait = 0, wait = 1;

	wakeup_flusher_threads(WB_REASON_SYNC);
	iterate_supers(sync_inodes_one_sb, NULL);
	iterate_supers(sync_fs_one_sb, &nowait);
	iterate_supers(sync_fs_one_sb, &wait);
	iterate_bdevs(fdatawrite_one_bdev, NULL);
	iterate_bdevs(fdatawait_one_bdev, NULL);
	/* Temporary: laptop mode comes with the dirty limits. */
}

SYSCALL_DEFINE0(sync)
{
	ksys_sync();
	return 0;
}

static void do_sync_work(struct work_struct *work)
{
	int nowait = 0;

	/* Sync twice to reduce the possibility we skipped some inodes or
	 * pages because they were temporarily locked. */
	for (int pass = 0; pass < 2; pass++) {
		iterate_supers(sync_inodes_one_sb, &nowait);
		iterate_supers(sync_fs_one_sb, &nowait);
		iterate_bdevs(fdatawrite_one_bdev, NULL);
	}
	printk("Emergency Sync complete\n");
	kfree(work);
}

extern "C" void emergency_sync(void)
{
	struct work_struct *work;

	/* Any context: the work item is allocated without sleeping, and
	 * nothing happens when there is none. */
	work = (struct work_struct *)kmalloc(sizeof(*work), GFP_ATOMIC);
	if (work) {
		INIT_WORK(work, do_sync_work);
		schedule_work(work);
	}
}

/* A descriptor for these calls: open, and not for path use only.
 * Temporary: the descriptor table's light lookup for them (__fdget)
 * comes with open files; this is the raw lookup without path-only
 * descriptors. */
static struct fd sync_fdget(int fd)
{
	struct fd f = fdget_raw(fd);

	if (f.file && (f.file->f_mode & FILE_MODE_PATH_ONLY)) {
		fdput(f);
		return (struct fd){ NULL, 0 };
	}
	return f;
}

SYSCALL_DEFINE1(syncfs, int, fd)
{
	struct fd f = sync_fdget(fd);
	struct super_block *sb;
	int ret;

	if (!f.file)
		return -EBADF;
	sb = f.file->f_path.dentry->d_sb;

	down_read(&sb->s_umount);
	ret = sync_filesystem(sb);
	up_read(&sb->s_umount);

	fdput(f);
	return ret;
}

extern "C" int vfs_fsync_range(struct file *file, loff_t start, loff_t end, int datasync)
{
	struct inode *inode = file->f_mapping->host;

	if (!file->f_op->fsync)
		return -EINVAL;
	/* A full sync writes lazily recorded times too. */
	if (!datasync && (inode->i_state & I_DIRTY_TIME))
		mark_inode_dirty_sync(inode);
	return file->f_op->fsync(file, start, end, datasync);
}
EXPORT_SYMBOL(vfs_fsync_range);

extern "C" int vfs_fsync(struct file *file, int datasync)
{
	return vfs_fsync_range(file, 0, LLONG_MAX, datasync);
}
EXPORT_SYMBOL(vfs_fsync);

static int do_fsync(unsigned int fd, int datasync)
{
	struct fd f = sync_fdget(fd);
	int ret = -EBADF;

	if (f.file) {
		ret = vfs_fsync(f.file, datasync);
		fdput(f);
	}
	return ret;
}

SYSCALL_DEFINE1(fsync, unsigned int, fd)
{
	return do_fsync(fd, 0);
}

SYSCALL_DEFINE1(fdatasync, unsigned int, fd)
{
	return do_fsync(fd, 1);
}

#define SYNC_FILE_RANGE_WAIT_BEFORE 1
#define SYNC_FILE_RANGE_WRITE 2
#define SYNC_FILE_RANGE_WAIT_AFTER 4
#define VALID_FLAGS (SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)

extern "C" int ksys_sync_file_range(int fd, loff_t offset, loff_t nbytes, unsigned int flags)
{
	int ret;
	struct fd f;
	struct address_space *mapping;
	loff_t endbyte; /* inclusive */
	umode_t i_mode;

	ret = -EINVAL;
	if (flags & ~VALID_FLAGS)
		goto out;

	/* The sum is formed unsigned: an overflow is caught, not undefined. */
	endbyte = (loff_t)((u64)offset + (u64)nbytes);

	if ((s64)offset < 0)
		goto out;
	if ((s64)endbyte < 0)
		goto out;
	if (endbyte < offset)
		goto out;

	if (sizeof(pgoff_t) == 4) {
		if (offset >= (0x100000000ULL << PAGE_SHIFT)) {
			/* The range starts outside a 32 bit machine's
			 * pagecache addressing capabilities.  Let it "succeed" */
			ret = 0;
			goto out;
		}
		if (endbyte >= (0x100000000ULL << PAGE_SHIFT)) {
			/* Out to EOF */
			nbytes = 0;
		}
	}

	if (nbytes == 0)
		endbyte = LLONG_MAX;
	else
		endbyte--; /* inclusive */

	ret = -EBADF;
	f = sync_fdget(fd);
	if (!f.file)
		goto out;

	i_mode = file_inode(f.file)->i_mode;
	ret = -ESPIPE;
	if (!S_ISREG(i_mode) && !S_ISBLK(i_mode) && !S_ISDIR(i_mode) && !S_ISLNK(i_mode))
		goto out_put;

	mapping = f.file->f_mapping;
	ret = 0;
	if (flags & SYNC_FILE_RANGE_WAIT_BEFORE) {
		ret = file_fdatawait_range(f.file, offset, endbyte);
		if (ret < 0)
			goto out_put;
	}

	if (flags & SYNC_FILE_RANGE_WRITE) {
		/* Never integrity mode, whatever else is asked. */
		ret = __filemap_fdatawrite_range(mapping, offset, endbyte, WB_SYNC_NONE);
		if (ret < 0)
			goto out_put;
	}

	if (flags & SYNC_FILE_RANGE_WAIT_AFTER)
		ret = file_fdatawait_range(f.file, offset, endbyte);

out_put:
	fdput(f);
out:
	return ret;
}

SYSCALL_DEFINE4(sync_file_range, int, fd, loff_t, offset, loff_t, nbytes, unsigned int, flags)
{
	return ksys_sync_file_range(fd, offset, nbytes, flags);
}

/* The same with the flags before the 64-bit values, for the ABIs that
 * align 64-bit arguments in register pairs. */
SYSCALL_DEFINE4(sync_file_range2, int, fd, unsigned int, flags, loff_t, offset, loff_t, nbytes)
{
	return ksys_sync_file_range(fd, offset, nbytes, flags);
}
