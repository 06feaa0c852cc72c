/* Helpers that memory and internal file systems are built from: lookups
 * that only make negative entries, directory reading over the dentry
 * cache with a cursor, link-count-only directory changes, control files,
 * pinned internal mounts, pseudo super blocks, anonymous inodes and
 * empty directories.
 *
 * Directory reading walks a directory's children under its d_lock (each
 * child's d_lock nested inside); a cursor dentry, skipped by every scan,
 * sits before the next child to report, so a reader that gives the lock
 * up continues where it was. */

#include <tarel/blkdev.h>
#include <tarel/delayed_call.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/exportfs.h>
#include <tarel/fs.h>
#include <tarel/kstrtox.h>
#include <tarel/mount.h>
#include <tarel/mutex.h>
#include <tarel/pagemap.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/stat.h>
#include <tarel/statfs.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

#include "internal.h"

/* ----- lookup and attributes ----- */

extern "C" int simple_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			      unsigned int query_flags)
{
	struct inode *inode = d_inode(path->dentry);

	generic_fillattr(inode, stat);
	/* 512-byte blocks per cached page. */
	stat->blocks = inode->i_mapping->nrpages << (PAGE_SHIFT - 9);
	return 0;
}
EXPORT_SYMBOL(simple_getattr);

extern "C" int simple_statfs(struct dentry *dentry, struct kstatfs *buf)
{
	buf->f_type = dentry->d_sb->s_magic;
	buf->f_bsize = PAGE_SIZE;
	buf->f_namelen = NAME_MAX;
	return 0;
}
EXPORT_SYMBOL(simple_statfs);

extern "C" int always_delete_dentry(const struct dentry *dentry)
{
	return 1;
}
EXPORT_SYMBOL(always_delete_dentry);

extern "C" const struct dentry_operations simple_dentry_operations = {
	.d_delete = always_delete_dentry,
};
EXPORT_SYMBOL(simple_dentry_operations);

extern "C" struct dentry *simple_lookup(struct inode *dir, struct dentry *dentry,
					unsigned int flags)
{
	if (dentry->d_name.len > NAME_MAX)
		return (struct dentry *)ERR_PTR(-ENAMETOOLONG);
	if (!dentry->d_sb->s_d_op)
		d_set_d_op(dentry, &simple_dentry_operations);
	d_add(dentry, nullptr);
	return nullptr;
}
EXPORT_SYMBOL(simple_lookup);

extern "C" int simple_setattr(struct dentry *dentry, struct iattr *iattr)
{
	struct inode *inode = d_inode(dentry);
	int error;

	error = setattr_prepare(dentry, iattr);
	if (error)
		return error;

	if (iattr->ia_valid & IA_SIZE)
		truncate_setsize(inode, iattr->ia_size);
	setattr_copy(inode, iattr);
	mark_inode_dirty(inode);
	return 0;
}
EXPORT_SYMBOL(simple_setattr);

extern "C" int simple_open(struct inode *inode, struct file *file)
{
	if (inode->i_private)
		file->private_data = inode->i_private;
	return 0;
}
EXPORT_SYMBOL(simple_open);

extern "C" const char *simple_get_link(struct dentry *dentry, struct inode *inode,
				       struct delayed_call *done)
{
	return inode->i_link;
}
EXPORT_SYMBOL(simple_get_link);

extern "C" void kfree_link(void *p)
{
	kfree(p);
}
EXPORT_SYMBOL(kfree_link);

extern "C" int simple_nosetlease(struct file *filp, long arg, struct file_lock **flp, void **priv)
{
	return -EINVAL;
}
EXPORT_SYMBOL(simple_nosetlease);

extern "C" const struct inode_operations simple_symlink_inode_operations = {
	.get_link = simple_get_link,
};
EXPORT_SYMBOL(simple_symlink_inode_operations);

/* ----- directory changes ----- */

extern "C" int simple_empty(struct dentry *dentry)
{
	struct dentry *child;
	int ret = 0;

	spin_lock(&dentry->d_lock);
	list_for_each_entry(child, &dentry->d_subdirs, d_child) {
		spin_lock_nested(&child->d_lock, DENTRY_D_LOCK_NESTED);
		if (simple_positive(child)) {
			spin_unlock(&child->d_lock);
			goto out;
		}
		spin_unlock(&child->d_lock);
	}
	ret = 1;
out:
	spin_unlock(&dentry->d_lock);
	return ret;
}
EXPORT_SYMBOL(simple_empty);

extern "C" int simple_link(struct dentry *old_dentry, struct inode *dir, struct dentry *dentry)
{
	struct inode *inode = d_inode(old_dentry);

	inode->i_ctime = dir->i_ctime = dir->i_mtime = current_time(inode);
	inc_nlink(inode);
	ihold(inode);
	dget(dentry);
	d_instantiate(dentry, inode);
	return 0;
}
EXPORT_SYMBOL(simple_link);

extern "C" int simple_unlink(struct inode *dir, struct dentry *dentry)
{
	struct inode *inode = d_inode(dentry);

	inode->i_ctime = dir->i_ctime = dir->i_mtime = current_time(inode);
	drop_nlink(inode);
	dput(dentry);
	return 0;
}
EXPORT_SYMBOL(simple_unlink);

extern "C" int simple_rmdir(struct inode *dir, struct dentry *dentry)
{
	if (!simple_empty(dentry))
		return -ENOTEMPTY;

	drop_nlink(d_inode(dentry));
	(void)simple_unlink(dir, dentry);
	drop_nlink(dir);
	return 0;
}
EXPORT_SYMBOL(simple_rmdir);

extern "C" int simple_rename(struct inode *old_dir, struct dentry *old_dentry,
			     struct inode *new_dir, struct dentry *new_dentry, unsigned int flags)
{
	struct inode *inode = d_inode(old_dentry);
	int they_are_dirs = d_is_dir(old_dentry);

	if (flags & ~RENAME_NOREPLACE)
		return -EINVAL;

	if (!simple_empty(new_dentry))
		return -ENOTEMPTY;

	if (d_really_is_positive(new_dentry)) {
		(void)simple_unlink(new_dir, new_dentry);
		if (they_are_dirs) {
			drop_nlink(d_inode(new_dentry));
			drop_nlink(old_dir);
		}
	} else if (they_are_dirs) {
		drop_nlink(old_dir);
		inc_nlink(new_dir);
	}

	old_dir->i_ctime = old_dir->i_mtime = new_dir->i_ctime = new_dir->i_mtime =
		inode->i_ctime = current_time(old_dir);
	return 0;
}
EXPORT_SYMBOL(simple_rename);

/* ----- directory reading ----- */

extern "C" int dcache_dir_open(struct inode *inode, struct file *file)
{
	file->private_data = d_alloc_cursor(file->f_path.dentry);
	return file->private_data ? 0 : -ENOMEM;
}
EXPORT_SYMBOL(dcache_dir_open);

extern "C" int dcache_dir_close(struct inode *inode, struct file *file)
{
	dput((struct dentry *)file->private_data);
	return 0;
}
EXPORT_SYMBOL(dcache_dir_close);

/* Finds the count-th positive child after list position p (exclusive)
 * and returns it referenced in *res (dropping the old *res); the list
 * position of the found child, or the head when there is none.  Gives
 * the lock up at rescheduling requests, parking cursor where it was. */
static struct list_head *scan_positives(struct dentry *cursor, struct list_head *p, loff_t count,
					struct dentry **res)
{
	struct dentry *dentry = cursor->d_parent, *found = nullptr;

	spin_lock(&dentry->d_lock);
	while ((p = p->next) != &dentry->d_subdirs) {
		struct dentry *d = list_entry(p, struct dentry, d_child);

		/* Cursors are never reported. */
		if (d->d_flags & DENTRY_CURSOR)
			continue;
		if (simple_positive(d) && !--count) {
			spin_lock_nested(&d->d_lock, DENTRY_D_LOCK_NESTED);
			if (simple_positive(d))
				found = dget_dlock(d);
			spin_unlock(&d->d_lock);
			if (likely(found))
				break;
			count = 1;
		}
		if (need_resched()) {
			list_move(&cursor->d_child, p);
			p = &cursor->d_child;
			spin_unlock(&dentry->d_lock);
			cond_resched();
			spin_lock(&dentry->d_lock);
		}
	}
	spin_unlock(&dentry->d_lock);
	dput(*res);
	*res = found;
	return p;
}

extern "C" loff_t dcache_dir_lseek(struct file *file, loff_t offset, int whence)
{
	struct dentry *dentry = file->f_path.dentry;

	switch (whence) {
	case SEEK_CUR:
		offset += file->f_pos;
		fallthrough;
	case SEEK_SET:
		if (offset >= 0)
			break;
		fallthrough;
	default:
		return -EINVAL;
	}
	if (offset != file->f_pos) {
		struct dentry *cursor = (struct dentry *)file->private_data;
		struct dentry *to = nullptr;
		struct list_head *p;

		file->f_pos = offset;
		inode_lock_shared(dentry->d_inode);

		if (file->f_pos > 2) {
			p = scan_positives(cursor, &dentry->d_subdirs, file->f_pos - 2, &to);
			spin_lock(&dentry->d_lock);
			list_move(&cursor->d_child, p);
			spin_unlock(&dentry->d_lock);
		} else {
			spin_lock(&dentry->d_lock);
			list_del_init(&cursor->d_child);
			spin_unlock(&dentry->d_lock);
		}

		dput(to);
		inode_unlock_shared(dentry->d_inode);
	}
	return offset;
}
EXPORT_SYMBOL(dcache_dir_lseek);

static inline unsigned char dt_type(struct inode *inode)
{
	return (inode->i_mode >> 12) & 15;
}

/* "." at position 0 and ".." at 1, each only when not yet passed; false
 * when the consumer refused one. */
static bool emit_dots(struct file *file, struct dir_context *ctx)
{
	struct dentry *dentry = file->f_path.dentry;

	if (ctx->pos == 0) {
		if (!dir_emit(ctx, ".", 1, file_inode(file)->i_ino, DT_DIR))
			return false;
		ctx->pos = 1;
	}
	if (ctx->pos == 1) {
		unsigned long ino;

		spin_lock(&dentry->d_lock);
		ino = dentry->d_parent->d_inode->i_ino;
		spin_unlock(&dentry->d_lock);
		if (!dir_emit(ctx, "..", 2, ino, DT_DIR))
			return false;
		ctx->pos = 2;
	}
	return true;
}

extern "C" int dcache_readdir(struct file *file, struct dir_context *ctx)
{
	struct dentry *dentry = file->f_path.dentry;
	struct dentry *cursor = (struct dentry *)file->private_data;
	struct list_head *anchor = &dentry->d_subdirs;
	struct dentry *next = nullptr;
	struct list_head *p;

	if (!emit_dots(file, ctx))
		return 0;

	if (ctx->pos == 2)
		p = anchor;
	else
		p = &cursor->d_child;

	while ((p = scan_positives(cursor, p, 1, &next)) != anchor) {
		if (!dir_emit(ctx, (const char *)next->d_name.name, next->d_name.len, d_inode(next)->i_ino,
			      dt_type(d_inode(next))))
			break;
		ctx->pos++;
	}
	spin_lock(&dentry->d_lock);
	list_move_tail(&cursor->d_child, p);
	spin_unlock(&dentry->d_lock);
	dput(next);

	return 0;
}
EXPORT_SYMBOL(dcache_readdir);

extern "C" ssize_t generic_read_dir(struct file *filp, char __user *buf, size_t siz,
				    loff_t *ppos)
{
	return -EISDIR;
}
EXPORT_SYMBOL(generic_read_dir);

extern "C" int noop_fsync(struct file *file, loff_t start, loff_t end, int datasync)
{
	return 0;
}
EXPORT_SYMBOL(noop_fsync);

extern "C" const struct file_operations simple_dir_operations = {
	.llseek = dcache_dir_lseek,
	.read = generic_read_dir,
	.iterate_shared = dcache_readdir,
	.open = dcache_dir_open,
	.release = dcache_dir_close,
	.fsync = noop_fsync,
};
EXPORT_SYMBOL(simple_dir_operations);

extern "C" const struct inode_operations simple_dir_inode_operations = {
	.lookup = simple_lookup,
};
EXPORT_SYMBOL(simple_dir_inode_operations);

static const struct super_operations simple_super_operations = {
	.statfs = simple_statfs,
};

/* ----- page-cache callbacks of memory-only files ----- */

extern "C" int simple_readpage(struct file *file, struct page *page)
{
	memset(page_address(page), 0, PAGE_SIZE);
	SetPageUptodate(page);
	unlock_page(page);
	return 0;
}
EXPORT_SYMBOL(simple_readpage);

extern "C" int simple_write_begin(struct file *file, struct address_space *mapping, loff_t pos,
				  unsigned len, unsigned flags, struct page **pagep, void **fsdata)
{
	struct page *page;
	pgoff_t index = pos >> PAGE_SHIFT;

	page = grab_cache_page_write_begin(mapping, index, flags);
	if (!page)
		return -ENOMEM;

	*pagep = page;

	if (!PageUptodate(page) && (len != PAGE_SIZE)) {
		unsigned from = pos & (PAGE_SIZE - 1);

		zero_user_segments(page, 0, from, from + len, PAGE_SIZE);
	}
	return 0;
}
EXPORT_SYMBOL(simple_write_begin);

extern "C" int simple_write_end(struct file *file, struct address_space *mapping, loff_t pos,
				unsigned len, unsigned copied, struct page *page, void *fsdata)
{
	struct inode *inode = page->mapping->host;
	loff_t last_pos = pos + copied;

	/* A short copy leaves the rest of what write_begin zeroed unwritten:
	 * zero it again before the page is called up to date. */
	if (!PageUptodate(page)) {
		if (copied < len) {
			unsigned from = pos & (PAGE_SIZE - 1);

			zero_user(page, from + copied, len - copied);
		}
		SetPageUptodate(page);
	}
	/* The caller holds the inode lock, under which i_size changes. */
	if (last_pos > inode->i_size)
		i_size_write(inode, last_pos);

	(void)set_page_dirty(page);
	unlock_page(page);
	put_page(page);

	return copied;
}
EXPORT_SYMBOL(simple_write_end);

/* ----- super blocks and internal mounts ----- */

extern "C" int simple_fill_super(struct super_block *s, unsigned long magic,
				 const struct tree_descr *files)
{
	struct inode *inode;
	struct dentry *root;
	struct dentry *dentry;
	int i;

	s->s_blocksize = PAGE_SIZE;
	s->s_blocksize_bits = PAGE_SHIFT;
	s->s_magic = magic;
	s->s_op = &simple_super_operations;
	s->s_time_gran = 1;

	inode = new_inode(s);
	if (!inode)
		return -ENOMEM;
	/* The root has inode number 1; the table's entries take their
	 * index, so index 1 is reserved for the root. */
	inode->i_ino = 1;
	inode->i_mode = S_IFDIR | 0755;
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	inode->i_op = &simple_dir_inode_operations;
	inode->i_fop = &simple_dir_operations;
	set_nlink(inode, 2);
	root = d_make_root(inode);
	if (!root)
		return -ENOMEM;
	for (i = 0; !files->name || files->name[0]; i++, files++) {
		if (!files->name)
			continue;

		/* warn if it tries to conflict with the root inode */
		if (unlikely(i == 1))
			printk(KERN_WARNING "%s: %s passed in a files arraywith an index of 1!\n",
			       __func__, s->s_type->name);

		dentry = d_alloc_name(root, files->name);
		if (!dentry)
			goto out;
		inode = new_inode(s);
		if (!inode) {
			dput(dentry);
			goto out;
		}
		inode->i_mode = S_IFREG | files->mode;
		inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
		inode->i_fop = files->ops;
		inode->i_ino = i;
		d_add(dentry, inode);
	}
	s->s_root = root;
	return 0;
out:
	d_genocide(root);
	shrink_dcache_parent(root);
	dput(root);
	return -ENOMEM;
}
EXPORT_SYMBOL(simple_fill_super);

static DEFINE_SPINLOCK(pin_fs_lock);

extern "C" int simple_pin_fs(struct file_system_type *type, struct vfsmount **mount, int *count)
{
	struct vfsmount *mnt = nullptr;

	spin_lock(&pin_fs_lock);
	if (unlikely(!*mount)) {
		spin_unlock(&pin_fs_lock);
		mnt = vfs_kern_mount(type, SUPER_KERNMOUNT, type->name, nullptr);
		if (IS_ERR(mnt))
			return PTR_ERR(mnt);
		spin_lock(&pin_fs_lock);
		if (!*mount)
			*mount = mnt;
	}
	mntget(*mount);
	++*count;
	spin_unlock(&pin_fs_lock);
	/* Another caller installed its mount first. */
	if (mnt && *mount != mnt)
		mntput(mnt);
	return 0;
}
EXPORT_SYMBOL(simple_pin_fs);

extern "C" void simple_release_fs(struct vfsmount **mount, int *count)
{
	struct vfsmount *mnt;

	spin_lock(&pin_fs_lock);
	mnt = *mount;
	if (!--*count)
		*mount = nullptr;
	spin_unlock(&pin_fs_lock);
	mntput(mnt);
}
EXPORT_SYMBOL(simple_release_fs);

extern "C" struct dentry *mount_pseudo_xattr(struct file_system_type *t, const char *name,
					     const struct super_operations *ops,
					     const struct xattr_handler **xattr,
					     const struct dentry_operations *dops,
					     unsigned long magic)
{
	struct super_block *s;
	struct dentry *dentry;
	struct inode *root;
	struct qstr d_name = QSTR_INIT(name, (u32)strlen(name));


	s = sget_userns(t, nullptr, set_anon_super, SUPER_KERNMOUNT | SUPER_NOUSER, &init_user_ns,
			nullptr);
	if (IS_ERR(s))
		return (struct dentry *)ERR_CAST(s);

	s->s_maxbytes = MAX_LFS_FILESIZE;
	s->s_blocksize = PAGE_SIZE;
	s->s_blocksize_bits = PAGE_SHIFT;
	s->s_magic = magic;
	s->s_op = ops ? ops : &simple_super_operations;
	s->s_xattr = xattr;
	s->s_time_gran = 1;
	root = new_inode(s);
	if (!root)
		goto Enomem;
	/* Later inodes of this super block must not take number 1. */
	root->i_ino = 1;
	root->i_mode = S_IFDIR | S_IRUSR | S_IWUSR;
	root->i_atime = root->i_mtime = root->i_ctime = current_time(root);
	dentry = __d_alloc(s, &d_name);
	if (!dentry) {
		iput(root);
		goto Enomem;
	}
	d_instantiate(dentry, root);
	s->s_root = dentry;
	s->s_d_op = dops;
	s->s_flags |= SUPER_ACTIVE;
	return dget(s->s_root);

Enomem:
	deactivate_locked_super(s);
	return (struct dentry *)ERR_PTR(-ENOMEM);
}
EXPORT_SYMBOL(mount_pseudo_xattr);

/* ----- buffer copies ----- */

extern "C" ssize_t simple_read_from_buffer(void __user *to, size_t count, loff_t *ppos,
					   const void *from, size_t available)
{
	loff_t pos = *ppos;
	size_t ret;

	if (pos < 0)
		return -EINVAL;
	if ((size_t)pos >= available || !count)
		return 0;
	if (count > available - pos)
		count = available - pos;
	ret = copy_to_user(to, (const char *)from + pos, count);
	if (ret == count)
		return -EFAULT;
	count -= ret;
	*ppos = pos + count;
	return count;
}
EXPORT_SYMBOL(simple_read_from_buffer);

extern "C" ssize_t simple_write_to_buffer(void *to, size_t available, loff_t *ppos,
					  const void __user *from, size_t count)
{
	loff_t pos = *ppos;
	size_t res;

	if (pos < 0)
		return -EINVAL;
	if ((size_t)pos >= available || !count)
		return 0;
	if (count > available - pos)
		count = available - pos;
	res = copy_from_user((char *)to + pos, from, count);
	if (res == count)
		return -EFAULT;
	count -= res;
	*ppos = pos + count;
	return count;
}
EXPORT_SYMBOL(simple_write_to_buffer);

extern "C" ssize_t memory_read_from_buffer(void *to, size_t count, loff_t *ppos,
					   const void *from, size_t available)
{
	loff_t pos = *ppos;

	if (pos < 0)
		return -EINVAL;
	if ((size_t)pos >= available)
		return 0;
	if (count > available - pos)
		count = available - pos;
	memcpy(to, (const char *)from + pos, count);
	*ppos = pos + count;
	return count;
}
EXPORT_SYMBOL(memory_read_from_buffer);

/* ----- transaction files ----- */

extern "C" void simple_transaction_set(struct file *file, size_t n)
{
	struct simple_transaction_argresp *ar =
		(struct simple_transaction_argresp *)file->private_data;

	BUG_ON(n > SIMPLE_TRANSACTION_LIMIT);

	/* The answer is complete before its size says so. */
	smp_mb();
	ar->size = n;
}
EXPORT_SYMBOL(simple_transaction_set);

extern "C" char *simple_transaction_get(struct file *file, const char __user *buf, size_t size)
{
	struct simple_transaction_argresp *ar;
	static DEFINE_SPINLOCK(simple_transaction_lock);

	if (size > SIMPLE_TRANSACTION_LIMIT - 1)
		return (char *)ERR_PTR(-EFBIG);

	ar = (struct simple_transaction_argresp *)get_zeroed_page(GFP_KERNEL);
	if (!ar)
		return (char *)ERR_PTR(-ENOMEM);

	spin_lock(&simple_transaction_lock);

	/* Only one write per open file. */
	if (file->private_data) {
		spin_unlock(&simple_transaction_lock);
		free_page((unsigned long)ar);
		return (char *)ERR_PTR(-EBUSY);
	}

	file->private_data = ar;

	spin_unlock(&simple_transaction_lock);

	/* A failed copy leaves the page with the file: later writes get
	 * -EBUSY, and release frees it. */
	if (copy_from_user(ar->data, buf, size))
		return (char *)ERR_PTR(-EFAULT);

	return ar->data;
}
EXPORT_SYMBOL(simple_transaction_get);

extern "C" ssize_t simple_transaction_read(struct file *file, char __user *buf, size_t size,
					   loff_t *pos)
{
	struct simple_transaction_argresp *ar =
		(struct simple_transaction_argresp *)file->private_data;

	if (!ar)
		return 0;
	return simple_read_from_buffer(buf, size, pos, ar->data, ar->size);
}
EXPORT_SYMBOL(simple_transaction_read);

extern "C" int simple_transaction_release(struct inode *inode, struct file *file)
{
	free_page((unsigned long)file->private_data);
	return 0;
}
EXPORT_SYMBOL(simple_transaction_release);

/* ----- numeric attribute files ----- */

struct simple_attr {
	int (*get)(void *, u64 *);
	int (*set)(void *, u64);
	char get_buf[24];
	char set_buf[24];
	void *data;
	const char *fmt;
	struct mutex mutex;
};

extern "C" int simple_attr_open(struct inode *inode, struct file *file, int (*get)(void *, u64 *),
				int (*set)(void *, u64), const char *fmt)
{
	struct simple_attr *attr = (struct simple_attr *)kzalloc(sizeof(*attr), GFP_KERNEL);

	if (!attr)
		return -ENOMEM;

	attr->get = get;
	attr->set = set;
	attr->data = inode->i_private;
	attr->fmt = fmt;
	mutex_init(&attr->mutex);

	file->private_data = attr;

	return nonseekable_open(inode, file);
}
EXPORT_SYMBOL_GPL(simple_attr_open);

extern "C" int simple_attr_release(struct inode *inode, struct file *file)
{
	kfree(file->private_data);
	return 0;
}
EXPORT_SYMBOL_GPL(simple_attr_release);

extern "C" ssize_t simple_attr_read(struct file *file, char __user *buf, size_t len,
				    loff_t *ppos)
{
	struct simple_attr *attr = (struct simple_attr *)file->private_data;
	size_t size;
	ssize_t ret;

	if (!attr->get)
		return -EACCES;

	ret = mutex_lock_interruptible(&attr->mutex);
	if (ret)
		return ret;

	if (*ppos && attr->get_buf[0]) {
		/* continued read */
		size = strlen(attr->get_buf);
	} else {
		/* first read */
		u64 val;

		ret = attr->get(attr->data, &val);
		if (ret)
			goto out;

		size = scnprintf(attr->get_buf, sizeof(attr->get_buf), attr->fmt,
				 (unsigned long long)val);
	}

	ret = simple_read_from_buffer(buf, len, ppos, attr->get_buf, size);
out:
	mutex_unlock(&attr->mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(simple_attr_read);

/* The text without one trailing newline must fit the 23 bytes that are
 * parsed: a longer number would otherwise be cut and stored as if it had
 * been written whole. */
static ssize_t simple_attr_write_xsigned(struct file *file, const char __user *buf, size_t len,
					 loff_t *ppos, bool is_signed)
{
	struct simple_attr *attr = (struct simple_attr *)file->private_data;
	unsigned long long val;
	size_t size;
	ssize_t ret;

	if (!attr->set)
		return -EACCES;

	ret = mutex_lock_interruptible(&attr->mutex);
	if (ret)
		return ret;

	ret = -EFAULT;
	size = min(sizeof(attr->set_buf) - 1, len);
	if (copy_from_user(attr->set_buf, buf, size))
		goto out;
	if (len > size) {
		char c;

		/* Only one trailing newline may lie past the parsed bytes. */
		ret = -EINVAL;
		if (len > size + 1)
			goto out;
		if (get_user(c, buf + size)) {
			ret = -EFAULT;
			goto out;
		}
		if (c != '\n')
			goto out;
	}
	attr->set_buf[size] = '\0';
	if (is_signed)
		ret = kstrtoll(attr->set_buf, 0, (long long *)&val);
	else
		ret = kstrtoull(attr->set_buf, 0, &val);
	if (ret)
		goto out;
	ret = attr->set(attr->data, val);
	if (ret == 0)
		ret = len; /* on success, claim we got the whole input */
out:
	mutex_unlock(&attr->mutex);
	return ret;
}

extern "C" ssize_t simple_attr_write(struct file *file, const char __user *buf, size_t len,
				     loff_t *ppos)
{
	return simple_attr_write_xsigned(file, buf, len, ppos, false);
}
EXPORT_SYMBOL_GPL(simple_attr_write);

extern "C" ssize_t simple_attr_write_signed(struct file *file, const char __user *buf,
					    size_t len, loff_t *ppos)
{
	return simple_attr_write_xsigned(file, buf, len, ppos, true);
}
EXPORT_SYMBOL_GPL(simple_attr_write_signed);

/* ----- empty directories ----- */

static struct dentry *empty_dir_lookup(struct inode *dir, struct dentry *dentry,
				       unsigned int flags)
{
	return (struct dentry *)ERR_PTR(-ENOENT);
}

static int empty_dir_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			     unsigned int query_flags)
{
	generic_fillattr(d_inode(path->dentry), stat);
	return 0;
}

static int empty_dir_setattr(struct dentry *dentry, struct iattr *attr)
{
	return -EPERM;
}

static ssize_t empty_dir_listxattr(struct dentry *dentry, char *list, size_t size)
{
	return -EOPNOTSUPP;
}

static const struct inode_operations empty_dir_inode_operations = {
	.lookup = empty_dir_lookup,
	.permission = generic_permission,
	.setattr = empty_dir_setattr,
	.getattr = empty_dir_getattr,
	.listxattr = empty_dir_listxattr,
};

static loff_t empty_dir_llseek(struct file *file, loff_t offset, int whence)
{
	/* An empty directory has two entries. */
	return generic_file_llseek_size(file, offset, whence, 2, 2);
}

static int empty_dir_readdir(struct file *file, struct dir_context *ctx)
{
	(void)emit_dots(file, ctx);
	return 0;
}

static const struct file_operations empty_dir_operations = {
	.llseek = empty_dir_llseek,
	.read = generic_read_dir,
	.iterate_shared = empty_dir_readdir,
	.fsync = noop_fsync,
};

extern "C" void make_empty_dir_inode(struct inode *inode)
{
	set_nlink(inode, 2);
	inode->i_mode = S_IFDIR | S_IRUGO | S_IXUGO;
	inode->i_uid = GLOBAL_ROOT_UID;
	inode->i_gid = GLOBAL_ROOT_GID;
	inode->i_rdev = 0;
	inode->i_size = 0;
	inode->i_blkbits = PAGE_SHIFT;
	inode->i_blocks = 0;

	inode->i_op = &empty_dir_inode_operations;
	inode->i_opflags &= ~INODE_OP_XATTR;
	inode->i_fop = &empty_dir_operations;
}

extern "C" bool is_empty_dir_inode(struct inode *inode)
{
	return (inode->i_fop == &empty_dir_operations) &&
	       (inode->i_op == &empty_dir_inode_operations);
}

/* ----- anonymous inodes ----- */

/* Anonymous pages are never dirtied through their mapping. */
static int anon_set_page_dirty(struct page *page)
{
	return 0;
}

static const struct address_space_operations anon_aops = {
	.set_page_dirty = anon_set_page_dirty,
};

extern "C" struct inode *alloc_anon_inode(struct super_block *s)
{
	struct inode *inode = new_inode_pseudo(s);

	if (!inode)
		return (struct inode *)ERR_PTR(-ENOMEM);

	inode->i_ino = get_next_ino();
	inode->i_mapping->a_ops = &anon_aops;

	/* Dirty from the start, so that marking it dirty never queues it
	 * for writeback. */
	inode->i_state = I_DIRTY_EAGER;
	inode->i_mode = S_IRUSR | S_IWUSR;
	inode->i_uid = current_fsuid();
	inode->i_gid = current_fsgid();
	inode->i_flags |= INODE_PRIVATE;
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	return inode;
}
EXPORT_SYMBOL(alloc_anon_inode);

/* ----- no-op operations ----- */

extern "C" int noop_set_page_dirty(struct page *page)
{
	return 0;
}
EXPORT_SYMBOL_GPL(noop_set_page_dirty);

extern "C" void noop_invalidatepage(struct page *page, unsigned int offset, unsigned int length)
{
}
EXPORT_SYMBOL_GPL(noop_invalidatepage);

extern "C" long noop_direct_IO(struct kiocb *iocb, struct iov_iter *iter)
{
	/* Opening with direct I/O is allowed; the I/O itself is refused. */
	return -EINVAL;
}
EXPORT_SYMBOL_GPL(noop_direct_IO);

/* ----- file handles ----- */

extern "C" struct dentry *generic_fh_to_dentry(struct super_block *sb, struct fid *fid,
					       int fh_len, int fh_type,
					       struct inode *(*get_inode)(struct super_block *sb,
									  u64 ino, u32 gen))
{
	struct inode *inode = nullptr;

	if (fh_len < 2)
		return nullptr;

	switch (fh_type) {
	case FILEID_INO32_GEN:
	case FILEID_INO32_GEN_PARENT:
		inode = get_inode(sb, fid->i32.ino, fid->i32.gen);
		break;
	}

	return d_obtain_alias(inode);
}
EXPORT_SYMBOL_GPL(generic_fh_to_dentry);

extern "C" struct dentry *generic_fh_to_parent(struct super_block *sb, struct fid *fid,
					       int fh_len, int fh_type,
					       struct inode *(*get_inode)(struct super_block *sb,
									  u64 ino, u32 gen))
{
	struct inode *inode = nullptr;

	if (fh_len <= 2)
		return nullptr;

	switch (fh_type) {
	case FILEID_INO32_GEN_PARENT:
		inode = get_inode(sb, fid->i32.parent_ino, (fh_len > 3 ? fid->i32.parent_gen : 0));
		break;
	}

	return d_obtain_alias(inode);
}
EXPORT_SYMBOL_GPL(generic_fh_to_parent);

/* ----- synchronisation ----- */

extern "C" int __generic_file_fsync(struct file *file, loff_t start, loff_t end, int datasync)
{
	struct inode *inode = file->f_mapping->host;
	int err;
	int ret;

	err = file_write_and_wait_range(file, start, end);
	if (err)
		return err;

	inode_lock(inode);
	ret = sync_mapping_buffers(inode->i_mapping);
	if (!(inode->i_state & I_DIRTY_ANY))
		goto out;
	if (datasync && !(inode->i_state & I_DIRTY_DATASYNC))
		goto out;

	err = sync_inode_metadata(inode, 1);
	if (ret == 0)
		ret = err;

out:
	inode_unlock(inode);
	/* check and advance again to catch errors after syncing out buffers */
	err = file_check_and_advance_wb_err(file);
	if (ret == 0)
		ret = err;
	return ret;
}
EXPORT_SYMBOL(__generic_file_fsync);

extern "C" int generic_file_fsync(struct file *file, loff_t start, loff_t end, int datasync)
{
	struct inode *inode = file->f_mapping->host;
	int err;

	err = __generic_file_fsync(file, start, end, datasync);
	if (err)
		return err;
	return blkdev_issue_flush(inode->i_sb->s_bdev, GFP_KERNEL, nullptr);
}
EXPORT_SYMBOL(generic_file_fsync);

extern "C" int generic_check_addressable(unsigned blocksize_bits, u64 num_blocks)
{
	if (unlikely(num_blocks == 0))
		return 0;
	if (blocksize_bits < 9 || blocksize_bits > PAGE_SHIFT)
		return -EINVAL;
	/* The last block's first sector must be a 64-bit sector number. */
	if (num_blocks - 1 > (~0ULL >> (blocksize_bits - 9)))
		return -EFBIG;
	return 0;
}
EXPORT_SYMBOL(generic_check_addressable);
