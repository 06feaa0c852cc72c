/* Path names: the hashing of components, the copies of names handed in
 * by callers, and the permission checks every walk and directory change
 * asks for. */

#include <tarel/bug.h>
#include <tarel/delayed_call.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/pagemap.h>
#include <tarel/security.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/syscalls.h>
#include <tarel/uaccess.h>

extern "C" {
int sysctl_protected_symlinks __read_mostly = 1;
int sysctl_protected_hardlinks __read_mostly = 1;
int sysctl_protected_fifos __read_mostly;
int sysctl_protected_regular __read_mostly;
}

/* ----- hashing ----- */

extern "C" unsigned int full_name_hash(const void *salt, const char *name, unsigned int len)
{
	return __full_name_hash(salt, name, len);
}
EXPORT_SYMBOL(full_name_hash);

extern "C" u64 hashlen_string(const void *salt, const char *name)
{
	return __hashlen_string(salt, name);
}
EXPORT_SYMBOL(hashlen_string);

extern "C" u64 hash_name(const void *salt, const char *name)
{
	return __hash_name(salt, name);
}

/* ----- names ----- */

static_assert(sizeof(struct filename) == 32, "the header of a name takes 32 bytes");
static_assert(INLINE_NAME_MAX == 4064);

/* A name of 4064 bytes or more takes a whole names-cache object; its
 * header is then a separate 33-byte allocation. */
#define SPLIT_HEADER_SIZE (offsetof(struct filename, iname) + 1)

extern "C" struct filename *getname_flags(const char __user *filename, int flags, int *empty)
{
	struct filename *result;
	char *kname;
	long len;

	result = (struct filename *)__getname();
	if (unlikely(!result))
		return (struct filename *)ERR_PTR(-ENOMEM);

	kname = (char *)result->iname;
	result->name = kname;

	len = strncpy_from_user(kname, filename, INLINE_NAME_MAX);
	if (unlikely(len < 0)) {
		__putname(result);
		return (struct filename *)ERR_PTR(len);
	}

	/* Did not fit inline: the whole object holds the name. */
	if (unlikely(len == (long)INLINE_NAME_MAX)) {
		const size_t size = SPLIT_HEADER_SIZE;

		kname = (char *)result;
		result = (struct filename *)kzalloc(size, GFP_KERNEL);
		if (unlikely(!result)) {
			__putname(kname);
			return (struct filename *)ERR_PTR(-ENOMEM);
		}
		result->name = kname;
		len = strncpy_from_user(kname, filename, PATH_MAX);
		if (unlikely(len < 0)) {
			__putname(kname);
			kfree(result);
			return (struct filename *)ERR_PTR(len);
		}
		if (unlikely(len == PATH_MAX)) {
			__putname(kname);
			kfree(result);
			return (struct filename *)ERR_PTR(-ENAMETOOLONG);
		}
	}

	result->refcnt = 1;
	if (unlikely(!len)) {
		if (empty)
			*empty = 1;
		if (!(flags & PATHWALK_EMPTY)) {
			putname(result);
			return (struct filename *)ERR_PTR(-ENOENT);
		}
	}

	result->uptr = filename;
	result->aname = nullptr;
	return result;
}

extern "C" struct filename *getname(const char __user *filename)
{
	return getname_flags(filename, 0, nullptr);
}

extern "C" struct filename *getname_kernel(const char *filename)
{
	struct filename *result;
	size_t len = strlen(filename) + 1;

	result = (struct filename *)__getname();
	if (unlikely(!result))
		return (struct filename *)ERR_PTR(-ENOMEM);

	if (len <= INLINE_NAME_MAX) {
		result->name = (char *)result->iname;
	} else if (len <= PATH_MAX) {
		struct filename *tmp = (struct filename *)kmalloc(SPLIT_HEADER_SIZE, GFP_KERNEL);

		if (unlikely(!tmp)) {
			__putname(result);
			return (struct filename *)ERR_PTR(-ENOMEM);
		}
		tmp->name = (char *)result;
		result = tmp;
	} else {
		__putname(result);
		return (struct filename *)ERR_PTR(-ENAMETOOLONG);
	}
	memcpy((char *)result->name, filename, len);
	result->uptr = nullptr;
	result->aname = nullptr;
	result->refcnt = 1;
	return result;
}

extern "C" void putname(struct filename *name)
{
	BUG_ON(name->refcnt <= 0);

	if (--name->refcnt > 0)
		return;

	if (name->name != name->iname) {
		__putname(name->name);
		kfree(name);
	} else {
		__putname(name);
	}
}

/* ----- permissions ----- */

/* Access control lists come later: no inode has one, so the group class
 * is decided by the mode alone. */
static int check_acl(struct inode *inode, int mask)
{
	return -EAGAIN;
}

/* The mode bits of the class the caller is in: owner, else group, else
 * other.  The owner class is never combined with the others. */
static int acl_permission_check(struct inode *inode, int mask)
{
	unsigned int mode = inode->i_mode;

	if (likely(uid_eq(current_fsuid(), inode->i_uid))) {
		mode >>= 6;
	} else {
		if (IS_POSIXACL(inode) && (mode & S_IRWXG)) {
			int error = check_acl(inode, mask);

			if (error != -EAGAIN)
				return error;
		}
		if (in_group_p(inode->i_gid))
			mode >>= 3;
	}

	if ((mask & ~mode & (PERM_READ | PERM_WRITE | PERM_EXEC)) == 0)
		return 0;
	return -EACCES;
}

extern "C" int generic_permission(struct inode *inode, int mask)
{
	int ret;

	ret = acl_permission_check(inode, mask);
	if (ret != -EACCES)
		return ret;

	if (S_ISDIR(inode->i_mode)) {
		/* Directories may always be read and searched. */
		if (!(mask & PERM_WRITE))
			if (capable_wrt_inode_uidgid(inode, CAP_DAC_READ_SEARCH))
				return 0;
		if (capable_wrt_inode_uidgid(inode, CAP_DAC_OVERRIDE))
			return 0;
		return -EACCES;
	}

	mask &= PERM_READ | PERM_WRITE | PERM_EXEC;
	if (mask == PERM_READ)
		if (capable_wrt_inode_uidgid(inode, CAP_DAC_READ_SEARCH))
			return 0;

	/* Execution needs at least one execute bit, even for the privileged. */
	if (!(mask & PERM_EXEC) || (inode->i_mode & S_IXUGO))
		if (capable_wrt_inode_uidgid(inode, CAP_DAC_OVERRIDE))
			return 0;

	return -EACCES;
}
EXPORT_SYMBOL(generic_permission);

static inline int do_inode_permission(struct inode *inode, int mask)
{
	if (unlikely(!(inode->i_opflags & INODE_OP_FASTPERM))) {
		if (likely(inode->i_op->permission))
			return inode->i_op->permission(inode, mask);

		/* No permission operation: remember it for the inode's life. */
		spin_lock(&inode->i_lock);
		inode->i_opflags |= INODE_OP_FASTPERM;
		spin_unlock(&inode->i_lock);
	}
	return generic_permission(inode, mask);
}

/* Temporary: the device control group allows every device until control
 * groups bring their device rules. */
static int devcgroup_inode_permission(struct inode *inode, int mask)
{
	return 0;
}

extern "C" int inode_permission(struct inode *inode, int mask)
{
	int retval;

	if (unlikely(mask & PERM_WRITE)) {
		umode_t mode = inode->i_mode;

		/* Nobody writes to a read-only file system, but a device node
		 * there still reaches its device. */
		if (IS_RDONLY(inode) && (S_ISREG(mode) || S_ISDIR(mode) || S_ISLNK(mode)))
			return -EROFS;
		if (IS_IMMUTABLE(inode))
			return -EPERM;
		/* An unmapped owner or group could not be written back. */
		if (HAS_UNMAPPED_ID(inode))
			return -EACCES;
	}

	retval = do_inode_permission(inode, mask);
	if (retval)
		return retval;

	retval = devcgroup_inode_permission(inode, mask);
	if (retval)
		return retval;

	return security_inode_permission(inode, mask);
}
EXPORT_SYMBOL(inode_permission);

extern "C" int __check_sticky(struct inode *dir, struct inode *inode)
{
	kuid_t fsuid = current_fsuid();

	if (uid_eq(inode->i_uid, fsuid))
		return 0;
	if (uid_eq(dir->i_uid, fsuid))
		return 0;
	return !capable_wrt_inode_uidgid(inode, CAP_FOWNER);
}
EXPORT_SYMBOL(__check_sticky);

extern "C" int may_delete(struct inode *dir, struct dentry *victim, bool isdir)
{
	struct inode *inode = d_backing_inode(victim);
	int error;

	if (d_is_negative(victim))
		return -ENOENT;
	BUG_ON(!inode);
	BUG_ON(victim->d_parent->d_inode != dir);

	if (!uid_valid(inode->i_uid) || !gid_valid(inode->i_gid))
		return -EOVERFLOW;

	error = inode_permission(dir, PERM_WRITE | PERM_EXEC);
	if (error)
		return error;
	if (IS_APPEND(dir))
		return -EPERM;

	if (check_sticky(dir, inode) || IS_APPEND(inode) || IS_IMMUTABLE(inode) ||
	    IS_SWAPFILE(inode) || HAS_UNMAPPED_ID(inode))
		return -EPERM;
	if (isdir) {
		if (!d_is_dir(victim))
			return -ENOTDIR;
		if (IS_ROOT(victim))
			return -EBUSY;
	} else if (d_is_dir(victim)) {
		return -EISDIR;
	}
	if (IS_DEADDIR(dir))
		return -ENOENT;
	if (victim->d_flags & DENTRY_NFS_RENAMED)
		return -EBUSY;
	return 0;
}

extern "C" int may_create(struct inode *dir, struct dentry *child)
{
	struct user_namespace *s_user_ns;

	if (child->d_inode)
		return -EEXIST;
	if (IS_DEADDIR(dir))
		return -ENOENT;
	s_user_ns = dir->i_sb->s_user_ns;
	if (!kuid_has_mapping(s_user_ns, current_fsuid()) ||
	    !kgid_has_mapping(s_user_ns, current_fsgid()))
		return -EOVERFLOW;
	return inode_permission(dir, PERM_WRITE | PERM_EXEC);
}

extern "C" bool safe_hardlink_source(struct inode *inode)
{
	umode_t mode = inode->i_mode;

	if (!S_ISREG(mode))
		return false;
	if (mode & S_ISUID)
		return false;
	if ((mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP))
		return false;
	if (inode_permission(inode, PERM_READ | PERM_WRITE))
		return false;
	return true;
}

/* Temporary: audit records come with the audit subsystem; until then a
 * denial leaves no record. */
static void audit_log_link_denied(const char *operation)
{
}

extern "C" int may_linkat(struct path *link)
{
	struct inode *inode = link->dentry->d_inode;

	if (!uid_valid(inode->i_uid) || !gid_valid(inode->i_gid))
		return -EOVERFLOW;
	if (!sysctl_protected_hardlinks)
		return 0;
	if (safe_hardlink_source(inode) || inode_owner_or_capable(inode))
		return 0;
	audit_log_link_denied("linkat");
	return -EPERM;
}

extern "C" int may_create_in_sticky(umode_t dir_mode, kuid_t dir_uid, struct inode *const inode)
{
	if ((!sysctl_protected_fifos && S_ISFIFO(inode->i_mode)) ||
	    (!sysctl_protected_regular && S_ISREG(inode->i_mode)) || likely(!(dir_mode & S_ISVTX)) ||
	    uid_eq(inode->i_uid, dir_uid) || uid_eq(current_fsuid(), inode->i_uid))
		return 0;

	if (likely(dir_mode & 0002) ||
	    (dir_mode & 0020 && ((sysctl_protected_fifos >= 2 && S_ISFIFO(inode->i_mode)) ||
				 (sysctl_protected_regular >= 2 && S_ISREG(inode->i_mode)))))
		return -EACCES;
	return 0;
}

/* ----- owned paths ----- */

extern "C" void path_get(const struct path *path)
{
	mntget(path->mnt);
	dget(path->dentry);
}
EXPORT_SYMBOL(path_get);

extern "C" void path_put(const struct path *path)
{
	dput(path->dentry);
	mntput(path->mnt);
}
EXPORT_SYMBOL(path_put);

/* ----- symbolic link bodies ----- */

extern "C" int readlink_copy(char __user *buffer, int buflen, const char *link)
{
	int len = PTR_ERR(link);

	if (IS_ERR(link))
		goto out;

	len = strlen(link);
	if (len > (unsigned)buflen)
		len = buflen;
	if (copy_to_user(buffer, link, len))
		len = -EFAULT;
out:
	return len;
}

extern "C" int vfs_readlink(struct dentry *dentry, char __user *buffer, int buflen)
{
	struct inode *inode = d_inode(dentry);
	DEFINE_DELAYED_CALL(done);
	const char *link;
	int res;

	if (unlikely(!(inode->i_opflags & INODE_OP_DEFAULT_READLINK))) {
		if (unlikely(inode->i_op->readlink))
			return inode->i_op->readlink(dentry, buffer, buflen);

		if (!d_is_symlink(dentry))
			return -EINVAL;

		spin_lock(&inode->i_lock);
		inode->i_opflags |= INODE_OP_DEFAULT_READLINK;
		spin_unlock(&inode->i_lock);
	}

	link = inode->i_link;
	if (!link) {
		link = inode->i_op->get_link(dentry, inode, &done);
		if (IS_ERR(link))
			return PTR_ERR(link);
	}
	res = readlink_copy(buffer, buflen, link);
	do_delayed_call(&done);
	return res;
}
EXPORT_SYMBOL(vfs_readlink);

extern "C" const char *vfs_get_link(struct dentry *dentry, struct delayed_call *done)
{
	const char *res = (const char *)ERR_PTR(-EINVAL);
	struct inode *inode = d_inode(dentry);

	if (d_is_symlink(dentry)) {
		res = (const char *)ERR_PTR(security_inode_readlink(dentry));
		if (!res)
			res = inode->i_op->get_link(dentry, inode, done);
	}
	return res;
}
EXPORT_SYMBOL(vfs_get_link);

extern "C" void page_put_link(void *arg)
{
	put_page((struct page *)arg);
}
EXPORT_SYMBOL(page_put_link);

extern "C" const char *page_get_link(struct dentry *dentry, struct inode *inode,
				     struct delayed_call *callback)
{
	char *kaddr;
	struct page *page;
	struct address_space *mapping = inode->i_mapping;

	if (!dentry) {
		/* A lock-free walk only takes what is cached and current. */
		page = find_get_page(mapping, 0);
		if (!page)
			return (const char *)ERR_PTR(-ECHILD);
		if (!PageUptodate(page)) {
			put_page(page);
			return (const char *)ERR_PTR(-ECHILD);
		}
	} else {
		page = read_mapping_page(mapping, 0, nullptr);
		if (IS_ERR(page))
			return (const char *)page;
	}
	set_delayed_call(callback, page_put_link, page);
	BUG_ON(mapping_gfp_mask(mapping) & __GFP_HIGHMEM);
	kaddr = (char *)page_address(page);
	kaddr[min_t(loff_t, i_size_read(inode), PAGE_SIZE - 1)] = 0;
	return kaddr;
}
EXPORT_SYMBOL(page_get_link);

extern "C" int page_readlink(struct dentry *dentry, char __user *buffer, int buflen)
{
	DEFINE_DELAYED_CALL(done);
	int res = readlink_copy(buffer, buflen, page_get_link(dentry, d_inode(dentry), &done));

	do_delayed_call(&done);
	return res;
}
EXPORT_SYMBOL(page_readlink);

extern "C" int __page_symlink(struct inode *inode, const char *symname, int len, int nofs)
{
	struct address_space *mapping = inode->i_mapping;
	struct page *page;
	void *fsdata;
	int err;
	unsigned int flags = 0;

	if (nofs)
		flags |= AOP_FLAG_NOFS;

retry:
	err = pagecache_write_begin(nullptr, mapping, 0, len - 1, flags, &page, &fsdata);
	if (err)
		goto fail;

	memcpy(page_address(page), symname, len - 1);

	err = pagecache_write_end(nullptr, mapping, 0, len - 1, len - 1, page, fsdata);
	if (err < 0)
		goto fail;
	if (err < len - 1)
		goto retry;

	mark_inode_dirty(inode);
	return 0;
fail:
	return err;
}
EXPORT_SYMBOL(__page_symlink);

extern "C" int page_symlink(struct inode *inode, const char *symname, int len)
{
	return __page_symlink(inode, symname, len, !mapping_gfp_constraint(inode->i_mapping, __GFP_FS));
}
EXPORT_SYMBOL(page_symlink);

extern "C" const struct inode_operations page_symlink_inode_operations = {
	.get_link = page_get_link,
};
EXPORT_SYMBOL(page_symlink_inode_operations);

/* ----- the path walk -----
 *
 * A walk first runs lock-free (PATHWALK_RCU): inside one RCU read-side
 * section, with no references, every position validated by its dentry's
 * d_seq sample and every mount crossing by mount_lock's count.  Where that
 * cannot go on it either turns into a reference walk in place
 * (unlazy_walk, unlazy_child) or fails with -ECHILD so that the caller
 * starts again with references.  The task's nameidata pointer chains the
 * walks of one task, which share one link budget. */

#include <tarel/file.h>
#include <tarel/fs_struct.h>
#include <tarel/namei.h>
#include <tarel/sched.h>
#include <tarel/swait.h>

#include "mount.h"

#define INLINE_LINK_LEVELS 2

/* One entry of a walk's link stack: the link, the release of its body,
 * the rest of the enclosing name to resume (NULL for the link that ends
 * the whole name), and the link dentry's d_seq sample. */
struct saved_link {
	struct path link;
	struct delayed_call done;
	const char *name;
	unsigned seq;
};

struct nameidata {
	struct path path;
	struct qstr last;
	struct path root;
	struct inode *inode; /* path.dentry.d_inode */
	unsigned int flags;
	unsigned seq, m_seq;
	int last_type;
	unsigned depth;
	int total_link_count;
	struct saved_link *stack, internal[INLINE_LINK_LEVELS];
	struct filename *name;
	struct nameidata *saved;
	struct inode *link_inode;
	unsigned root_seq;
	int dfd;
};

enum { WALK_FOLLOW = 1, WALK_MORE = 2 };

static void set_nameidata(struct nameidata *p, int dfd, struct filename *name)
{
	struct nameidata *old = current->nameidata;

	p->stack = p->internal;
	p->dfd = dfd;
	p->name = name;
	p->total_link_count = old ? old->total_link_count : 0;
	p->saved = old;
	current->nameidata = p;
}

static void restore_nameidata(void)
{
	struct nameidata *now = current->nameidata, *old = now->saved;

	current->nameidata = old;
	if (old)
		old->total_link_count = now->total_link_count;
	if (now->stack != now->internal)
		kfree(now->stack);
}

/* Moves the two inline link entries to a heap stack of LINK_FOLLOW_LIMIT. */
static int __nd_alloc_stack(struct nameidata *nd)
{
	struct saved_link *p;

	if (nd->flags & PATHWALK_RCU) {
		p = (struct saved_link *)kmalloc_array(LINK_FOLLOW_LIMIT, sizeof(struct saved_link),
						  GFP_ATOMIC);
		if (unlikely(!p))
			return -ECHILD;
	} else {
		p = (struct saved_link *)kmalloc_array(LINK_FOLLOW_LIMIT, sizeof(struct saved_link),
						  GFP_KERNEL);
		if (unlikely(!p))
			return -ENOMEM;
	}
	memcpy(p, nd->internal, sizeof(nd->internal));
	nd->stack = p;
	return 0;
}

/* Whether a ".." step leaves path inside the tree its mount shows. */
static bool path_connected(const struct path *path)
{
	struct vfsmount *mnt = path->mnt;
	struct super_block *sb = mnt->mnt_sb;

	/* Bind mounts and multi-root file systems can have disconnected
	 * paths. */
	if (!(sb->s_iflags & SUPER_I_MULTIROOT) && (mnt->mnt_root == sb->s_root))
		return true;

	return is_subdir(path->dentry, mnt->mnt_root);
}

static inline int nd_alloc_stack(struct nameidata *nd)
{
	if (likely(nd->depth != INLINE_LINK_LEVELS))
		return 0;
	if (likely(nd->stack != nd->internal))
		return 0;
	return __nd_alloc_stack(nd);
}

static void drop_links(struct nameidata *nd)
{
	int i = nd->depth;

	while (i--) {
		struct saved_link *last = nd->stack + i;

		do_delayed_call(&last->done);
		clear_delayed_call(&last->done);
	}
}

static void terminate_walk(struct nameidata *nd)
{
	drop_links(nd);
	if (!(nd->flags & PATHWALK_RCU)) {
		int i;

		path_put(&nd->path);
		for (i = 0; i < (int)nd->depth; i++)
			path_put(&nd->stack[i].link);
		if (nd->flags & PATHWALK_ROOT) {
			/* The caller's root is the caller's to drop. */
		} else if (nd->root.mnt) {
			path_put(&nd->root);
			nd->root.mnt = nullptr;
		}
	} else {
		nd->flags &= ~PATHWALK_RCU;
		if (!(nd->flags & PATHWALK_ROOT))
			nd->root.mnt = nullptr;
		rcu_read_unlock();
	}
	nd->depth = 0;
}

/* Takes references on what a lock-free walk found; false (with the
 * pointers cleared of what was not taken) when it changed meanwhile. */
static bool legitimize_path(struct nameidata *nd, struct path *path, unsigned seq)
{
	int res = __legitimize_mnt(path->mnt, nd->m_seq);

	if (unlikely(res)) {
		if (res > 0)
			path->mnt = nullptr;
		path->dentry = nullptr;
		return false;
	}
	if (unlikely(!lockref_get_not_dead(&path->dentry->d_lockref))) {
		path->dentry = nullptr;
		return false;
	}
	return !read_seqcount_retry(&path->dentry->d_seq, seq);
}

static bool legitimize_links(struct nameidata *nd)
{
	int i;

	for (i = 0; i < (int)nd->depth; i++) {
		struct saved_link *last = nd->stack + i;

		if (unlikely(!legitimize_path(nd, &last->link, last->seq))) {
			drop_links(nd);
			nd->depth = i + 1;
			return false;
		}
	}
	return true;
}

static bool legitimize_root(struct nameidata *nd)
{
	if (!nd->root.mnt || (nd->flags & PATHWALK_ROOT))
		return true;
	return legitimize_path(nd, &nd->root, nd->root_seq);
}

/* Leaves lock-free mode in place: 0 with references on everything the
 * walk holds, or -ECHILD (and the walk is to be terminated). */
static int unlazy_walk(struct nameidata *nd)
{
	struct dentry *parent = nd->path.dentry;

	BUG_ON(!(nd->flags & PATHWALK_RCU));

	nd->flags &= ~PATHWALK_RCU;
	if (unlikely(!legitimize_links(nd)))
		goto out2;
	if (unlikely(!legitimize_path(nd, &nd->path, nd->seq)))
		goto out1;
	/* A root that fails keeps what it took, for terminate_walk. */
	if (unlikely(!legitimize_root(nd)))
		goto out;
	rcu_read_unlock();
	BUG_ON(nd->inode != parent->d_inode);
	return 0;

out2:
	nd->path.mnt = nullptr;
	nd->path.dentry = nullptr;
out1:
	if (!(nd->flags & PATHWALK_ROOT))
		nd->root.mnt = nullptr;
out:
	rcu_read_unlock();
	return -ECHILD;
}

/* The same for a walk at a parent with a child just found (its d_seq
 * sample, taken after the parent was validated, validates both). */
static int unlazy_child(struct nameidata *nd, struct dentry *dentry, unsigned seq)
{
	BUG_ON(!(nd->flags & PATHWALK_RCU));

	nd->flags &= ~PATHWALK_RCU;
	if (unlikely(!legitimize_links(nd)))
		goto out2;
	if (unlikely(!legitimize_mnt(nd->path.mnt, nd->m_seq)))
		goto out2;
	if (unlikely(!lockref_get_not_dead(&nd->path.dentry->d_lockref)))
		goto out1;

	/* The parent is ours now; the child's sample validates the pair. */
	if (unlikely(!lockref_get_not_dead(&dentry->d_lockref)))
		goto out;
	if (unlikely(read_seqcount_retry(&dentry->d_seq, seq)))
		goto drop_dentry;
	if (unlikely(!legitimize_root(nd)))
		goto drop_dentry_keep_root;
	rcu_read_unlock();
	return 0;

out2:
	nd->path.mnt = nullptr;
out1:
	nd->path.dentry = nullptr;
out:
	rcu_read_unlock();
	if (!(nd->flags & PATHWALK_ROOT))
		nd->root.mnt = nullptr;
	return -ECHILD;
drop_dentry:
	rcu_read_unlock();
	dput(dentry);
	if (!(nd->flags & PATHWALK_ROOT))
		nd->root.mnt = nullptr;
	return -ECHILD;
drop_dentry_keep_root:
	rcu_read_unlock();
	dput(dentry);
	return -ECHILD;
}

static inline int d_revalidate(struct dentry *dentry, unsigned int flags)
{
	if (unlikely(dentry->d_flags & DENTRY_OP_REVALIDATE))
		return dentry->d_op->d_revalidate(dentry, flags);
	return 1;
}

/* Ends a walk's lock-free mode and, after a jump, gives the final dentry
 * a weak revalidation. */
static int complete_walk(struct nameidata *nd)
{
	struct dentry *dentry = nd->path.dentry;
	int status;

	if (nd->flags & PATHWALK_RCU) {
		if (!(nd->flags & PATHWALK_ROOT))
			nd->root.mnt = nullptr;
		if (unlikely(unlazy_walk(nd)))
			return -ECHILD;
	}

	if (likely(!(nd->flags & PATHWALK_JUMPED)))
		return 0;

	if (likely(!(dentry->d_flags & DENTRY_OP_WEAK_REVALIDATE)))
		return 0;

	status = dentry->d_op->d_weak_revalidate(dentry, nd->flags);
	if (status > 0)
		return 0;

	if (!status)
		status = -ESTALE;

	return status;
}

static void set_root(struct nameidata *nd)
{
	struct fs_struct *fs = current->fs;

	if (nd->flags & PATHWALK_RCU) {
		unsigned seq;

		do {
			seq = read_seqcount_begin(&fs->seq);
			nd->root = fs->root;
			nd->root_seq = __read_seqcount_begin(&nd->root.dentry->d_seq);
		} while (read_seqcount_retry(&fs->seq, seq));
	} else {
		get_fs_root(fs, &nd->root);
	}
}

static void path_put_conditional(struct path *path, struct nameidata *nd)
{
	dput(path->dentry);
	if (path->mnt != nd->path.mnt)
		mntput(path->mnt);
}

static inline void path_to_nameidata(const struct path *path, struct nameidata *nd)
{
	if (!(nd->flags & PATHWALK_RCU)) {
		dput(nd->path.dentry);
		if (nd->path.mnt != path->mnt)
			mntput(nd->path.mnt);
	}
	nd->path.mnt = path->mnt;
	nd->path.dentry = path->dentry;
}

static int nd_jump_root(struct nameidata *nd)
{
	if (nd->flags & PATHWALK_RCU) {
		struct dentry *d;

		nd->path = nd->root;
		d = nd->path.dentry;
		nd->inode = d->d_inode;
		nd->seq = nd->root_seq;
		if (unlikely(read_seqcount_retry(&d->d_seq, nd->seq)))
			return -ECHILD;
	} else {
		path_put(&nd->path);
		nd->path = nd->root;
		path_get(&nd->path);
		nd->inode = nd->path.dentry->d_inode;
	}
	nd->flags |= PATHWALK_JUMPED;
	return 0;
}

extern "C" void nd_jump_link(struct path *path)
{
	struct nameidata *nd = current->nameidata;

	path_put(&nd->path);

	nd->path = *path;
	nd->inode = nd->path.dentry->d_inode;
	nd->flags |= PATHWALK_JUMPED;
}

static inline void put_link(struct nameidata *nd)
{
	struct saved_link *last = nd->stack + --nd->depth;

	do_delayed_call(&last->done);
	if (!(nd->flags & PATHWALK_RCU))
		path_put(&last->link);
}

/* The symbolic-link protection for a trailing link about to be
 * followed. */
static inline int may_follow_link(struct nameidata *nd)
{
	const struct inode *inode;
	const struct inode *parent;
	kuid_t puid;

	if (!sysctl_protected_symlinks)
		return 0;

	/* Allowed if owner and follower match. */
	inode = nd->link_inode;
	if (uid_eq(current_cred()->fsuid, inode->i_uid))
		return 0;

	/* Allowed if parent directory not sticky and world-writable. */
	parent = nd->inode;
	if ((parent->i_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
		return 0;

	/* Allowed if parent directory and link owner match. */
	puid = parent->i_uid;
	if (uid_valid(puid) && uid_eq(puid, inode->i_uid))
		return 0;

	if (nd->flags & PATHWALK_RCU)
		return -ECHILD;

	audit_log_link_denied("follow_link");
	return -EACCES;
}

/* The body of the link on top of the stack: the text to walk, NULL when
 * the link moved the walk itself (or its text was only "/"s), or an
 * error pointer. */
static __always_inline const char *get_link(struct nameidata *nd)
{
	struct saved_link *last = nd->stack + nd->depth - 1;
	struct dentry *dentry = last->link.dentry;
	struct inode *inode = nd->link_inode;
	int error;
	const char *res;

	if (!(nd->flags & PATHWALK_RCU)) {
		touch_atime(&last->link);
		cond_resched();
	} else if (atime_needs_update(&last->link, inode)) {
		if (unlikely(unlazy_walk(nd)))
			return (const char *)ERR_PTR(-ECHILD);
		touch_atime(&last->link);
	}

	error = security_inode_follow_link(dentry, inode, nd->flags & PATHWALK_RCU);
	if (unlikely(error))
		return (const char *)ERR_PTR(error);

	nd->last_type = LAST_BIND;
	res = inode->i_link;
	if (!res) {
		const char *(*get)(struct dentry *, struct inode *, struct delayed_call *);

		get = inode->i_op->get_link;
		if (nd->flags & PATHWALK_RCU) {
			res = get(nullptr, inode, &last->done);
			if (res == ERR_PTR(-ECHILD)) {
				if (unlikely(unlazy_walk(nd)))
					return (const char *)ERR_PTR(-ECHILD);
				res = get(dentry, inode, &last->done);
			}
		} else {
			res = get(dentry, inode, &last->done);
		}
		if (IS_ERR_OR_NULL(res))
			return res;
	}
	if (*res == '/') {
		if (!nd->root.mnt)
			set_root(nd);
		if (unlikely(nd_jump_root(nd)))
			return (const char *)ERR_PTR(-ECHILD);
		while (unlikely(*++res == '/'))
			;
	}
	if (!*res)
		res = nullptr;
	return res;
}

/* ----- crossing mounts ----- */

extern "C" int follow_up(struct path *path)
{
	struct mount *mnt = real_mount(path->mnt);
	struct mount *parent;
	struct dentry *mountpoint;

	read_seqlock_excl(&mount_lock);
	parent = mnt->mnt_parent;
	if (parent == mnt) {
		read_sequnlock_excl(&mount_lock);
		return 0;
	}
	mntget(&parent->mnt);
	mountpoint = dget(mnt->mnt_mountpoint);
	read_sequnlock_excl(&mount_lock);
	dput(path->dentry);
	path->dentry = mountpoint;
	mntput(path->mnt);
	path->mnt = &parent->mnt;
	return 1;
}
EXPORT_SYMBOL(follow_up);

/* Runs an automount on path; 0 (the walk goes on from path), or an
 * error. */
static int follow_automount(struct path *path, struct nameidata *nd, bool *need_mntput)
{
	struct vfsmount *mnt;
	int err;

	if (!path->dentry->d_op || !path->dentry->d_op->d_automount)
		return -EREMOTE;

	/* A plain stat of the last component does not mount: the automount
	 * point shows as a directory until something goes through it. */
	if (!(nd->flags & (PATHWALK_PARENT | PATHWALK_DIRECTORY | PATHWALK_OPEN | PATHWALK_CREATE |
			   PATHWALK_AUTOMOUNT)) &&
	    path->dentry->d_inode)
		return -EISDIR;

	nd->total_link_count++;
	if (nd->total_link_count >= LINK_FOLLOW_LIMIT)
		return -ELOOP;

	mnt = path->dentry->d_op->d_automount(path);
	if (IS_ERR(mnt)) {
		/* -EISDIR declines the mount; on the way to something else
		 * that leaves nothing to walk through. */
		if (PTR_ERR(mnt) == -EISDIR && (nd->flags & PATHWALK_PARENT))
			return -EREMOTE;
		return PTR_ERR(mnt);
	}

	if (!mnt) /* mount collision */
		return 0;

	if (!*need_mntput) {
		/* lock_mount() may release path->mnt on error */
		mntget(path->mnt);
		*need_mntput = true;
	}
	err = finish_automount(mnt, path);

	switch (err) {
	case -EBUSY:
		/* Someone else made a mount here whilst we were busy */
		return 0;
	case 0:
		path_put(path);
		path->mnt = mnt;
		path->dentry = dget(mnt->mnt_root);
		return 0;
	default:
		return err;
	}
}

/* Crosses whatever is managed at path (transit waits, stacked mounts,
 * automounts) in reference mode; 1 on success, or an error with path
 * dropped (the caller's mount excepted). */
static int follow_managed(struct path *path, struct nameidata *nd)
{
	struct vfsmount *mnt = path->mnt; /* held by caller, must be left alone */
	unsigned flags;
	bool need_mntput = false;
	int ret = 0;

	while (flags = READ_ONCE(path->dentry->d_flags), unlikely(flags & DENTRY_MANAGED)) {
		if (flags & DENTRY_MANAGE_TRANSIT) {
			ret = path->dentry->d_op->d_manage(path, false);
			if (ret < 0)
				break;
		}

		if (flags & DENTRY_MOUNTED) {
			struct vfsmount *mounted = lookup_mnt(path);

			if (mounted) {
				dput(path->dentry);
				if (need_mntput)
					mntput(path->mnt);
				path->mnt = mounted;
				path->dentry = dget(mounted->mnt_root);
				need_mntput = true;
				continue;
			}
			/* Something is mounted on this dentry in another
			 * namespace and/or whatever was mounted there in this
			 * namespace got unmounted before lookup_mnt() could
			 * get it */
		}

		if (flags & DENTRY_NEED_AUTOMOUNT) {
			ret = follow_automount(path, nd, &need_mntput);
			if (ret < 0)
				break;
			continue;
		}

		/* We didn't change the current path point */
		break;
	}

	if (need_mntput && path->mnt == mnt)
		mntput(path->mnt);
	if (ret == -EISDIR || !ret)
		ret = 1;
	if (need_mntput)
		nd->flags |= PATHWALK_JUMPED;
	if (unlikely(ret < 0))
		path_put_conditional(path, nd);
	return ret;
}

extern "C" int follow_down_one(struct path *path)
{
	struct vfsmount *mounted;

	mounted = lookup_mnt(path);
	if (mounted) {
		dput(path->dentry);
		mntput(path->mnt);
		path->mnt = mounted;
		path->dentry = dget(mounted->mnt_root);
		return 1;
	}
	return 0;
}
EXPORT_SYMBOL(follow_down_one);

static inline int managed_dentry_rcu(const struct path *path)
{
	return (path->dentry->d_flags & DENTRY_MANAGE_TRANSIT) ?
		       path->dentry->d_op->d_manage(path, true) :
		       0;
}

/* Crosses mounts lock-free; false when it cannot (a transit to wait for,
 * an automount to run, or the mount tree changed). */
static bool __follow_mount_rcu(struct nameidata *nd, struct path *path, struct inode **inode,
			       unsigned *seqp)
{
	for (;;) {
		struct mount *mounted;

		/* Don't forget we might have a non-mountpoint managed
		 * dentry that wants to block transit. */
		switch (managed_dentry_rcu(path)) {
		case -ECHILD:
		default:
			return false;
		case -EISDIR:
			return true;
		case 0:
			break;
		}

		if (!d_mountpoint(path->dentry))
			return !(path->dentry->d_flags & DENTRY_NEED_AUTOMOUNT);

		mounted = __lookup_mnt(path->mnt, path->dentry);
		if (!mounted)
			break;
		path->mnt = &mounted->mnt;
		path->dentry = mounted->mnt.mnt_root;
		nd->flags |= PATHWALK_JUMPED;
		*seqp = read_seqcount_begin(&path->dentry->d_seq);
		/* Update the inode too: the mount we crossed onto may have
		 * a different inode from the covered dentry's. */
		*inode = path->dentry->d_inode;
	}
	return !read_seqretry(&mount_lock, nd->m_seq) &&
	       !(path->dentry->d_flags & DENTRY_NEED_AUTOMOUNT);
}

static int follow_dotdot_rcu(struct nameidata *nd)
{
	struct inode *inode = nd->inode;

	while (1) {
		if (path_equal(&nd->path, &nd->root))
			break;
		if (nd->path.dentry != nd->path.mnt->mnt_root) {
			struct dentry *old = nd->path.dentry;
			struct dentry *parent = old->d_parent;
			unsigned seq;

			inode = parent->d_inode;
			seq = read_seqcount_begin(&parent->d_seq);
			if (unlikely(read_seqcount_retry(&old->d_seq, nd->seq)))
				return -ECHILD;
			nd->path.dentry = parent;
			nd->seq = seq;
			if (unlikely(!path_connected(&nd->path)))
				return -ECHILD;
			break;
		} else {
			struct mount *mnt = real_mount(nd->path.mnt);
			struct mount *mparent = mnt->mnt_parent;
			struct dentry *mountpoint = mnt->mnt_mountpoint;
			struct inode *inode2 = mountpoint->d_inode;
			unsigned seq = read_seqcount_begin(&mountpoint->d_seq);

			if (unlikely(read_seqretry(&mount_lock, nd->m_seq)))
				return -ECHILD;
			if (&mparent->mnt == nd->path.mnt)
				break;
			/* we know that mountpoint was pinned */
			nd->path.dentry = mountpoint;
			nd->path.mnt = &mparent->mnt;
			inode = inode2;
			nd->seq = seq;
		}
	}
	while (unlikely(d_mountpoint(nd->path.dentry))) {
		struct mount *mounted;

		mounted = __lookup_mnt(nd->path.mnt, nd->path.dentry);
		if (unlikely(read_seqretry(&mount_lock, nd->m_seq)))
			return -ECHILD;
		if (!mounted)
			break;
		nd->path.mnt = &mounted->mnt;
		nd->path.dentry = mounted->mnt.mnt_root;
		inode = nd->path.dentry->d_inode;
		nd->seq = read_seqcount_begin(&nd->path.dentry->d_seq);
	}
	nd->inode = inode;
	return 0;
}

extern "C" int follow_down(struct path *path)
{
	unsigned managed;
	int ret;

	while (managed = READ_ONCE(path->dentry->d_flags), unlikely(managed & DENTRY_MANAGED)) {
		/* Allow the filesystem to manage the transit without i_mutex
		 * being held. */
		if (managed & DENTRY_MANAGE_TRANSIT) {
			BUG_ON(!path->dentry->d_op);
			BUG_ON(!path->dentry->d_op->d_manage);
			ret = path->dentry->d_op->d_manage(path, false);
			if (ret < 0)
				return ret == -EISDIR ? 0 : ret;
		}

		/* Transit to a mounted filesystem. */
		if (managed & DENTRY_MOUNTED) {
			struct vfsmount *mounted = lookup_mnt(path);

			if (!mounted)
				break;
			dput(path->dentry);
			mntput(path->mnt);
			path->mnt = mounted;
			path->dentry = dget(mounted->mnt_root);
			continue;
		}

		/* Don't handle automount points here */
		break;
	}
	return 0;
}
EXPORT_SYMBOL(follow_down);

/* Crosses every mount stacked on path (reference mode). */
static void follow_mount(struct path *path)
{
	while (d_mountpoint(path->dentry)) {
		struct vfsmount *mounted = lookup_mnt(path);

		if (!mounted)
			break;
		dput(path->dentry);
		mntput(path->mnt);
		path->mnt = mounted;
		path->dentry = dget(mounted->mnt_root);
	}
}

static int path_parent_directory(struct path *path)
{
	struct dentry *old = path->dentry;

	/* rare case of legitimate dget_parent()... */
	path->dentry = dget_parent(path->dentry);
	dput(old);
	if (unlikely(!path_connected(path)))
		return -ENOENT;
	return 0;
}

static int follow_dotdot(struct nameidata *nd)
{
	while (1) {
		if (path_equal(&nd->path, &nd->root))
			break;
		if (nd->path.dentry != nd->path.mnt->mnt_root) {
			int ret = path_parent_directory(&nd->path);

			if (ret)
				return ret;
			break;
		}
		if (!follow_up(&nd->path))
			break;
	}
	follow_mount(&nd->path);
	nd->inode = nd->path.dentry->d_inode;
	return 0;
}

/* ----- lookups ----- */

/* A cached, revalidated child of dir, NULL when not cached (or dropped as
 * stale), or an error pointer. */
static struct dentry *lookup_dcache(const struct qstr *name, struct dentry *dir,
				    unsigned int flags)
{
	struct dentry *dentry = d_lookup(dir, name);

	if (dentry) {
		int error = d_revalidate(dentry, flags);

		if (unlikely(error <= 0)) {
			if (!error)
				d_invalidate(dentry);
			dput(dentry);
			return (struct dentry *)ERR_PTR(error);
		}
	}
	return dentry;
}

/* With base's directory locked exclusively by the caller. */
static struct dentry *__lookup_hash(const struct qstr *name, struct dentry *base,
				    unsigned int flags)
{
	struct dentry *dentry = lookup_dcache(name, base, flags);
	struct dentry *old;
	struct inode *dir = base->d_inode;

	if (dentry)
		return dentry;

	/* Don't create child dentry for a dead directory. */
	if (unlikely(IS_DEADDIR(dir)))
		return (struct dentry *)ERR_PTR(-ENOENT);

	dentry = d_alloc(base, name);
	if (unlikely(!dentry))
		return (struct dentry *)ERR_PTR(-ENOMEM);

	old = dir->i_op->lookup(dir, dentry, flags);
	if (unlikely(old)) {
		dput(dentry);
		dentry = old;
	}
	return dentry;
}

/* The cached child of the walk's directory named nd->last: 1 with path,
 * inode and seq set, 0 when the slow lookup must run, or an error. */
static int lookup_fast(struct nameidata *nd, struct path *path, struct inode **inode,
		       unsigned *seqp)
{
	struct vfsmount *mnt = nd->path.mnt;
	struct dentry *dentry, *parent = nd->path.dentry;
	int status = 1;
	int err;

	/* Rename seqlock is not required here because in the off chance of
	 * a false negative due to a concurrent rename, the caller is going
	 * to fall back to non-racy lookup. */
	if (nd->flags & PATHWALK_RCU) {
		unsigned seq;
		bool negative;

		dentry = __d_lookup_rcu(parent, &nd->last, &seq);
		if (unlikely(!dentry)) {
			if (unlazy_walk(nd))
				return -ECHILD;
			return 0;
		}

		/* This sequence count validates that the inode matches the
		 * dentry name information from lookup. */
		*inode = d_backing_inode(dentry);
		negative = d_is_negative(dentry);
		if (unlikely(read_seqcount_retry(&dentry->d_seq, seq)))
			return -ECHILD;

		/* This sequence count validates that the parent had no
		 * changes while we did the lookup of the dentry above. */
		if (unlikely(read_seqcount_retry(&parent->d_seq, nd->seq)))
			return -ECHILD;

		*seqp = seq;
		status = d_revalidate(dentry, nd->flags);
		if (likely(status > 0)) {
			/* Note: do negative dentry check after revalidation
			 * in case that drops it. */
			if (unlikely(negative))
				return -ENOENT;
			path->mnt = mnt;
			path->dentry = dentry;
			if (likely(__follow_mount_rcu(nd, path, inode, seqp)))
				return 1;
		}
		if (unlazy_child(nd, dentry, seq))
			return -ECHILD;
		if (unlikely(status == -ECHILD))
			/* we'd been told to redo it in non-rcu mode */
			status = d_revalidate(dentry, nd->flags);
	} else {
		dentry = __d_lookup(parent, &nd->last);
		if (unlikely(!dentry))
			return 0;
		status = d_revalidate(dentry, nd->flags);
	}
	if (unlikely(status <= 0)) {
		if (!status)
			d_invalidate(dentry);
		dput(dentry);
		return status;
	}
	if (unlikely(d_is_negative(dentry))) {
		dput(dentry);
		return -ENOENT;
	}

	path->mnt = mnt;
	path->dentry = dentry;
	err = follow_managed(path, nd);
	if (likely(err > 0))
		*inode = d_backing_inode(path->dentry);
	return err;
}

/* Looks name up in dir through the file system, merging parallel lookups
 * of one name; dir's inode is locked shared by the caller. */
static struct dentry *__lookup_slow(const struct qstr *name, struct dentry *dir,
				    unsigned int flags)
{
	struct dentry *dentry, *old;
	struct inode *inode = dir->d_inode;
	DECLARE_SWAIT_QUEUE_HEAD(wq);

	/* Don't go there if it's already dead */
	if (unlikely(IS_DEADDIR(inode)))
		return (struct dentry *)ERR_PTR(-ENOENT);
again:
	dentry = d_alloc_parallel(dir, name, &wq);
	if (IS_ERR(dentry))
		return dentry;
	if (unlikely(!d_in_lookup(dentry))) {
		if (!(flags & PATHWALK_NO_REVAL)) {
			int error = d_revalidate(dentry, flags);

			if (unlikely(error <= 0)) {
				if (!error) {
					d_invalidate(dentry);
					dput(dentry);
					goto again;
				}
				dput(dentry);
				dentry = (struct dentry *)ERR_PTR(error);
			}
		}
	} else {
		old = inode->i_op->lookup(inode, dentry, flags);
		d_lookup_done(dentry);
		if (unlikely(old)) {
			dput(dentry);
			dentry = old;
		}
	}
	return dentry;
}

static struct dentry *lookup_slow(const struct qstr *name, struct dentry *dir,
				  unsigned int flags)
{
	struct inode *inode = dir->d_inode;
	struct dentry *res;

	inode_lock_shared(inode);
	res = __lookup_slow(name, dir, flags);
	inode_unlock_shared(inode);
	return res;
}

static inline int may_lookup(struct nameidata *nd)
{
	if (nd->flags & PATHWALK_RCU) {
		int err = inode_permission(nd->inode, PERM_EXEC | PERM_NOT_BLOCK);

		if (err != -ECHILD)
			return err;
		if (unlazy_walk(nd))
			return -ECHILD;
	}
	return inode_permission(nd->inode, PERM_EXEC);
}

static inline int handle_dots(struct nameidata *nd, int type)
{
	if (type == LAST_DOTDOT) {
		if (!nd->root.mnt)
			set_root(nd);
		if (nd->flags & PATHWALK_RCU)
			return follow_dotdot_rcu(nd);
		else
			return follow_dotdot(nd);
	}
	return 0;
}

/* Pushes the link at link onto the walk's stack: 1, or an error with the
 * link dropped. */
static int pick_link(struct nameidata *nd, struct path *link, struct inode *inode, unsigned seq)
{
	int error;
	struct saved_link *last;

	if (unlikely(nd->total_link_count++ >= LINK_FOLLOW_LIMIT)) {
		path_to_nameidata(link, nd);
		return -ELOOP;
	}
	if (!(nd->flags & PATHWALK_RCU)) {
		if (link->mnt == nd->path.mnt)
			mntget(link->mnt);
	}
	error = nd_alloc_stack(nd);
	if (unlikely(error)) {
		if (error == -ECHILD) {
			if (unlikely(!legitimize_path(nd, link, seq))) {
				drop_links(nd);
				nd->depth = 0;
				nd->flags &= ~PATHWALK_RCU;
				nd->path.mnt = nullptr;
				nd->path.dentry = nullptr;
				if (!(nd->flags & PATHWALK_ROOT))
					nd->root.mnt = nullptr;
				rcu_read_unlock();
			} else if (unlazy_walk(nd) == 0) {
				error = nd_alloc_stack(nd);
			}
		}
		if (error) {
			path_put(link);
			return error;
		}
	}

	last = nd->stack + nd->depth++;
	last->link = *link;
	clear_delayed_call(&last->done);
	nd->link_inode = inode;
	last->seq = seq;
	return 1;
}

/* Moves the walk onto path, or pushes it when it is a link to follow:
 * 0, 1 (a link was pushed) or an error. */
static inline int step_into(struct nameidata *nd, struct path *path, int flags,
			    struct inode *inode, unsigned seq)
{
	if (!(flags & WALK_MORE) && nd->depth)
		put_link(nd);
	if (likely(!d_is_symlink(path->dentry)) ||
	    !(flags & WALK_FOLLOW || nd->flags & PATHWALK_FOLLOW)) {
		/* not a symlink or should not follow */
		path_to_nameidata(path, nd);
		nd->inode = inode;
		nd->seq = seq;
		return 0;
	}
	/* make sure that d_is_symlink above matches inode */
	if (nd->flags & PATHWALK_RCU) {
		if (read_seqcount_retry(&path->dentry->d_seq, seq))
			return -ECHILD;
	}
	return pick_link(nd, path, inode, seq);
}

static int walk_component(struct nameidata *nd, int flags)
{
	struct path path;
	struct inode *inode;
	unsigned seq;
	int err;

	/* "." and ".." are special - ".." especially so because it has to
	 * be able to know about the current root directory and parent
	 * relationships. */
	if (unlikely(nd->last_type != LAST_NORM)) {
		err = handle_dots(nd, nd->last_type);
		if (!(flags & WALK_MORE) && nd->depth)
			put_link(nd);
		return err;
	}
	err = lookup_fast(nd, &path, &inode, &seq);
	if (unlikely(err <= 0)) {
		if (err < 0)
			return err;
		path.dentry = lookup_slow(&nd->last, nd->path.dentry, nd->flags);
		if (IS_ERR(path.dentry))
			return PTR_ERR(path.dentry);

		path.mnt = nd->path.mnt;
		err = follow_managed(&path, nd);
		if (unlikely(err < 0))
			return err;

		if (unlikely(d_is_negative(path.dentry))) {
			path_to_nameidata(&path, nd);
			return -ENOENT;
		}

		seq = 0; /* we are already out of RCU mode */
		inode = d_backing_inode(path.dentry);
	}

	return step_into(nd, &path, flags, inode, seq);
}

/* Walks every component of name but the last; the last is left in
 * nd->last for the caller.  0 or an error. */
static int link_path_walk(const char *name, struct nameidata *nd)
{
	int err;

	if (IS_ERR(name))
		return PTR_ERR(name);
	while (*name == '/')
		name++;
	if (!*name)
		return 0;

	/* At this point we know we have a real path component. */
	for (;;) {
		u64 hash_len;
		int type;

		err = may_lookup(nd);
		if (err)
			return err;

		hash_len = hash_name(nd->path.dentry, name);

		type = LAST_NORM;
		if (name[0] == '.') {
			switch (hashlen_len(hash_len)) {
			case 2:
				if (name[1] == '.') {
					type = LAST_DOTDOT;
					nd->flags |= PATHWALK_JUMPED;
				}
				break;
			case 1:
				type = LAST_DOT;
			}
		}
		if (likely(type == LAST_NORM)) {
			struct dentry *parent = nd->path.dentry;

			nd->flags &= ~PATHWALK_JUMPED;
			if (unlikely(parent->d_flags & DENTRY_OP_HASH)) {
				struct qstr qname = { { { .hash = hashlen_hash(hash_len),
							 .len = hashlen_len(hash_len) } },
						     (const unsigned char *)name };

				err = parent->d_op->d_hash(parent, &qname);
				if (err < 0)
					return err;
				hash_len = qname.hash_len;
				name = (const char *)qname.name;
			}
		}

		nd->last.hash_len = hash_len;
		nd->last.name = (const unsigned char *)name;
		nd->last_type = type;

		name += hashlen_len(hash_len);
		if (!*name)
			goto OK;
		/* If it's a separator, we need to find the next component; a
		 * trailing separator also ends up here. */
		do {
			name++;
		} while (unlikely(*name == '/'));
		if (unlikely(!*name)) {
OK:
			/* pathname body, done */
			if (!nd->depth)
				return 0;
			name = nd->stack[nd->depth - 1].name;
			/* trailing symlink, done */
			if (!name)
				return 0;
			/* last component of nested symlink */
			err = walk_component(nd, WALK_FOLLOW);
		} else {
			/* not the last component */
			err = walk_component(nd, WALK_FOLLOW | WALK_MORE);
		}
		if (err < 0)
			return err;

		if (err) {
			const char *s = get_link(nd);

			if (IS_ERR(s))
				return PTR_ERR(s);
			err = 0;
			if (unlikely(!s)) {
				/* jumped */
				put_link(nd);
			} else {
				nd->stack[nd->depth - 1].name = name;
				name = s;
				continue;
			}
		}
		if (unlikely(!d_can_lookup(nd->path.dentry))) {
			if (nd->flags & PATHWALK_RCU) {
				if (unlazy_walk(nd))
					return -ECHILD;
			}
			return -ENOTDIR;
		}
	}
}

/* Sets the walk's start up; the name to walk, or an error pointer. */
static const char *path_init(struct nameidata *nd, unsigned flags)
{
	const char *s = nd->name->name;

	if (!*s)
		flags &= ~PATHWALK_RCU;
	if (flags & PATHWALK_RCU)
		rcu_read_lock();

	nd->last_type = LAST_ROOT; /* if there are only slashes... */
	nd->flags = flags | PATHWALK_JUMPED | PATHWALK_PARENT;
	nd->depth = 0;
	if (flags & PATHWALK_ROOT) {
		struct dentry *root = nd->root.dentry;
		struct inode *inode = root->d_inode;

		if (*s && unlikely(!d_can_lookup(root)))
			return (const char *)ERR_PTR(-ENOTDIR);
		nd->path = nd->root;
		nd->inode = inode;
		if (flags & PATHWALK_RCU) {
			nd->seq = __read_seqcount_begin(&nd->path.dentry->d_seq);
			nd->root_seq = nd->seq;
			nd->m_seq = read_seqbegin(&mount_lock);
		} else {
			path_get(&nd->path);
		}
		return s;
	}

	nd->root.mnt = nullptr;
	nd->path.mnt = nullptr;
	nd->path.dentry = nullptr;

	nd->m_seq = read_seqbegin(&mount_lock);
	if (*s == '/') {
		set_root(nd);
		if (likely(!nd_jump_root(nd)))
			return s;
		return (const char *)ERR_PTR(-ECHILD);
	} else if (nd->dfd == AT_FDCWD) {
		if (flags & PATHWALK_RCU) {
			struct fs_struct *fs = current->fs;
			unsigned seq;

			do {
				seq = read_seqcount_begin(&fs->seq);
				nd->path = fs->pwd;
				nd->inode = nd->path.dentry->d_inode;
				nd->seq = __read_seqcount_begin(&nd->path.dentry->d_seq);
			} while (read_seqcount_retry(&fs->seq, seq));
		} else {
			get_fs_pwd(current->fs, &nd->path);
			nd->inode = nd->path.dentry->d_inode;
		}
		return s;
	} else {
		/* Caller must check execute permissions on the starting
		 * path component. */
		struct fd f = fdget_raw(nd->dfd);
		struct dentry *dentry;

		if (!f.file)
			return (const char *)ERR_PTR(-EBADF);

		dentry = f.file->f_path.dentry;

		if (*s && unlikely(!d_can_lookup(dentry))) {
			fdput(f);
			return (const char *)ERR_PTR(-ENOTDIR);
		}

		nd->path = f.file->f_path;
		if (flags & PATHWALK_RCU) {
			nd->inode = nd->path.dentry->d_inode;
			nd->seq = read_seqcount_begin(&nd->path.dentry->d_seq);
		} else {
			path_get(&nd->path);
			nd->inode = nd->path.dentry->d_inode;
		}
		fdput(f);
		return s;
	}
}

static const char *trailing_symlink(struct nameidata *nd)
{
	const char *s;
	int error = may_follow_link(nd);

	if (unlikely(error))
		return (const char *)ERR_PTR(error);
	nd->flags |= PATHWALK_PARENT;
	nd->stack[0].name = nullptr;
	s = get_link(nd);
	return s ? s : "";
}

static inline int lookup_last(struct nameidata *nd)
{
	if (nd->last_type == LAST_NORM && nd->last.name[nd->last.len])
		nd->flags |= PATHWALK_FOLLOW | PATHWALK_DIRECTORY;

	nd->flags &= ~PATHWALK_PARENT;
	return walk_component(nd, 0);
}

static int handle_lookup_down(struct nameidata *nd)
{
	struct path path = nd->path;
	struct inode *inode = nd->inode;
	unsigned seq = nd->seq;
	int err;

	if (nd->flags & PATHWALK_RCU) {
		/* don't bother with unlazy_walk on failure - we are at the
		 * very beginning of walk, so we lose nothing if we simply
		 * redo everything in non-RCU mode */
		if (unlikely(!__follow_mount_rcu(nd, &path, &inode, &seq)))
			return -ECHILD;
	} else {
		dget(path.dentry);
		err = follow_managed(&path, nd);
		if (unlikely(err < 0))
			return err;
		inode = d_backing_inode(path.dentry);
		seq = 0;
	}
	path_to_nameidata(&path, nd);
	nd->inode = inode;
	nd->seq = seq;
	return 0;
}

/* Returns 0 and nd will be valid on success; returns error, otherwise. */
static int path_lookupat(struct nameidata *nd, unsigned flags, struct path *path)
{
	const char *s = path_init(nd, flags);
	int err;

	if (unlikely(flags & PATHWALK_DOWN) && !IS_ERR(s)) {
		err = handle_lookup_down(nd);
		if (unlikely(err < 0))
			s = (const char *)ERR_PTR(err);
	}

	while (!(err = link_path_walk(s, nd)) && ((err = lookup_last(nd)) > 0)) {
		s = trailing_symlink(nd);
	}
	if (!err)
		err = complete_walk(nd);

	if (!err && nd->flags & PATHWALK_DIRECTORY)
		if (!d_can_lookup(nd->path.dentry))
			err = -ENOTDIR;
	if (!err) {
		*path = nd->path;
		nd->path.mnt = nullptr;
		nd->path.dentry = nullptr;
	}
	terminate_walk(nd);
	return err;
}

/* Runs walk(nd, flags) lock-free first, then with references when the
 * lock-free walk could not finish (-ECHILD), then revalidating every
 * dentry when the file system found one stale (-ESTALE). */
template <typename Walk>
static int walk_with_retries(struct nameidata *nd, unsigned int flags, Walk walk)
{
	int retval = walk(nd, flags | PATHWALK_RCU);

	if (unlikely(retval == -ECHILD))
		retval = walk(nd, flags);
	if (unlikely(retval == -ESTALE))
		retval = walk(nd, flags | PATHWALK_REVAL);
	return retval;
}

extern "C" int filename_lookup(int dfd, struct filename *name, unsigned flags, struct path *path,
			       struct path *root)
{
	int retval;
	struct nameidata nd;

	if (IS_ERR(name))
		return PTR_ERR(name);
	if (unlikely(root)) {
		nd.root = *root;
		flags |= PATHWALK_ROOT;
	}
	set_nameidata(&nd, dfd, name);
	retval = walk_with_retries(&nd, flags, [path](struct nameidata *n, unsigned int f) {
		return path_lookupat(n, f, path);
	});

	restore_nameidata();
	putname(name);
	return retval;
}

/* Returns 0 and nd will be valid on success; returns error, otherwise. */
static int path_parentat(struct nameidata *nd, unsigned flags, struct path *parent)
{
	const char *s = path_init(nd, flags);
	int err = link_path_walk(s, nd);

	if (!err)
		err = complete_walk(nd);
	if (!err) {
		*parent = nd->path;
		nd->path.mnt = nullptr;
		nd->path.dentry = nullptr;
	}
	terminate_walk(nd);
	return err;
}

extern "C" struct filename *filename_parentat(int dfd, struct filename *name, unsigned int flags,
					      struct path *parent, struct qstr *last, int *type)
{
	int retval;
	struct nameidata nd;

	if (IS_ERR(name))
		return name;
	set_nameidata(&nd, dfd, name);
	retval = walk_with_retries(&nd, flags, [parent](struct nameidata *n, unsigned int f) {
		return path_parentat(n, f, parent);
	});
	if (likely(!retval)) {
		*last = nd.last;
		*type = nd.last_type;
	} else {
		putname(name);
		name = (struct filename *)ERR_PTR(retval);
	}
	restore_nameidata();
	return name;
}

extern "C" struct dentry *kern_path_locked(const char *name, struct path *path)
{
	struct filename *filename;
	struct dentry *d;
	struct qstr last;
	int type;

	filename = filename_parentat(AT_FDCWD, getname_kernel(name), 0, path, &last, &type);
	if (IS_ERR(filename))
		return (struct dentry *)ERR_CAST(filename);
	if (unlikely(type != LAST_NORM)) {
		path_put(path);
		putname(filename);
		return (struct dentry *)ERR_PTR(-EINVAL);
	}
	inode_lock_nested(path->dentry->d_inode, I_MUTEX_PARENT);
	d = __lookup_hash(&last, path->dentry, 0);
	if (IS_ERR(d)) {
		inode_unlock(path->dentry->d_inode);
		path_put(path);
	}
	putname(filename);
	return d;
}

extern "C" int kern_path(const char *name, unsigned int flags, struct path *path)
{
	return filename_lookup(AT_FDCWD, getname_kernel(name), flags, path, nullptr);
}
EXPORT_SYMBOL(kern_path);

extern "C" int vfs_path_lookup(struct dentry *dentry, struct vfsmount *mnt, const char *name,
			       unsigned int flags, struct path *path)
{
	struct path root = { .mnt = mnt, .dentry = dentry };

	/* the first argument of filename_lookup() is ignored with root */
	return filename_lookup(AT_FDCWD, getname_kernel(name), flags, path, &root);
}
EXPORT_SYMBOL(vfs_path_lookup);

static int lookup_one_len_common(const char *name, struct dentry *base, int len,
				 struct qstr *qname)
{
	qname->name = (const unsigned char *)name;
	qname->len = len;
	qname->hash = full_name_hash(base, name, len);
	if (!len)
		return -EACCES;

	if (unlikely(name[0] == '.')) {
		if (len < 2 || (len == 2 && name[1] == '.'))
			return -EACCES;
	}

	while (len--) {
		unsigned int c = *(const unsigned char *)name++;

		if (c == '/' || c == '\0')
			return -EACCES;
	}
	/* See if the low-level filesystem might want to use its own hash */
	if (base->d_flags & DENTRY_OP_HASH) {
		int err = base->d_op->d_hash(base, qname);

		if (err < 0)
			return err;
	}

	return inode_permission(base->d_inode, PERM_EXEC);
}

extern "C" struct dentry *try_lookup_one_len(const char *name, struct dentry *base, int len)
{
	struct qstr qname;
	int err;

	WARN_ON_ONCE(!inode_is_locked(base->d_inode));

	err = lookup_one_len_common(name, base, len, &qname);
	if (err)
		return (struct dentry *)ERR_PTR(err);

	return lookup_dcache(&qname, base, 0);
}
EXPORT_SYMBOL(try_lookup_one_len);

extern "C" struct dentry *lookup_one_len(const char *name, struct dentry *base, int len)
{
	struct dentry *dentry;
	struct qstr qname;
	int err;

	WARN_ON_ONCE(!inode_is_locked(base->d_inode));

	err = lookup_one_len_common(name, base, len, &qname);
	if (err)
		return (struct dentry *)ERR_PTR(err);

	dentry = lookup_dcache(&qname, base, 0);
	return dentry ? dentry : __lookup_slow(&qname, base, 0);
}
EXPORT_SYMBOL(lookup_one_len);

extern "C" struct dentry *lookup_one_len_unlocked(const char *name, struct dentry *base, int len)
{
	struct qstr qname;
	int err;
	struct dentry *ret;

	err = lookup_one_len_common(name, base, len, &qname);
	if (err)
		return (struct dentry *)ERR_PTR(err);

	ret = lookup_dcache(&qname, base, 0);
	if (!ret)
		ret = lookup_slow(&qname, base, 0);
	return ret;
}
EXPORT_SYMBOL(lookup_one_len_unlocked);

extern "C" int path_pts(struct path *path)
{
	/* Find something mounted on "pts" in the same directory as the
	 * input path. */
	struct dentry *child, *parent;
	struct qstr qname;
	int ret;

	ret = path_parent_directory(path);
	if (ret)
		return ret;

	parent = path->dentry;
	qname.name = (const unsigned char *)"pts";
	qname.len = 3;
	child = d_hash_and_lookup(parent, &qname);
	if (IS_ERR_OR_NULL(child))
		return child ? PTR_ERR(child) : -ENOENT;

	path->dentry = child;
	dput(parent);
	follow_mount(path);
	return 0;
}

extern "C" int user_path_at_empty(int dfd, const char __user *name, unsigned flags,
				  struct path *path, int *empty)
{
	return filename_lookup(dfd, getname_flags(name, flags, empty), flags, path, nullptr);
}
EXPORT_SYMBOL(user_path_at_empty);

/* The last component resolved for use as a mount point: 0, 1 when a
 * trailing link was pushed, or an error. */
static int mountpoint_last(struct nameidata *nd)
{
	int error = 0;
	struct dentry *dir = nd->path.dentry;
	struct path path;

	/* If we're in rcuwalk, drop out of it to handle last component */
	if (nd->flags & PATHWALK_RCU) {
		if (unlazy_walk(nd))
			return -ECHILD;
	}

	nd->flags &= ~PATHWALK_PARENT;

	if (unlikely(nd->last_type != LAST_NORM)) {
		error = handle_dots(nd, nd->last_type);
		if (error)
			return error;
		path.dentry = dget(nd->path.dentry);
	} else {
		path.dentry = d_lookup(dir, &nd->last);
		if (!path.dentry) {
			/* No cached dentry. Mounted dentries are pinned in
			 * the cache, so that means that this dentry is
			 * probably a symlink or the path doesn't actually
			 * point to a mounted dentry. */
			path.dentry = lookup_slow(&nd->last, dir, nd->flags | PATHWALK_NO_REVAL);
			if (IS_ERR(path.dentry))
				return PTR_ERR(path.dentry);
		}
	}
	if (d_is_negative(path.dentry)) {
		dput(path.dentry);
		return -ENOENT;
	}
	path.mnt = nd->path.mnt;
	return step_into(nd, &path, 0, d_backing_inode(path.dentry), 0);
}

static int path_mountpoint(struct nameidata *nd, unsigned flags, struct path *path)
{
	const char *s = path_init(nd, flags);
	int err;

	while (!(err = link_path_walk(s, nd)) && (err = mountpoint_last(nd)) > 0) {
		s = trailing_symlink(nd);
	}
	if (!err) {
		*path = nd->path;
		nd->path.mnt = nullptr;
		nd->path.dentry = nullptr;
		follow_mount(path);
	}
	terminate_walk(nd);
	return err;
}

static int filename_mountpoint(int dfd, struct filename *name, struct path *path,
			       unsigned int flags)
{
	struct nameidata nd;
	int error;

	if (IS_ERR(name))
		return PTR_ERR(name);
	set_nameidata(&nd, dfd, name);
	error = walk_with_retries(&nd, flags, [path](struct nameidata *n, unsigned int f) {
		return path_mountpoint(n, f, path);
	});
	restore_nameidata();
	putname(name);
	return error;
}

extern "C" int user_path_mountpoint_at(int dfd, const char __user *name, unsigned int flags,
				       struct path *path)
{
	return filename_mountpoint(dfd, getname(name), path, flags);
}

extern "C" int kern_path_mountpoint(int dfd, const char *name, struct path *path,
				    unsigned int flags)
{
	return filename_mountpoint(dfd, getname_kernel(name), path, flags);
}
EXPORT_SYMBOL(kern_path_mountpoint);

/* ----- directory-changing operations -----
 *
 * The caller holds the parent directory (both, through lock_rename, for
 * a rename) locked exclusively; unlink, rmdir and link also lock the
 * victim or source inode, rename the children in address order.
 * Notifications go out after the inode locks are released. */

#include <tarel/fsnotify.h>

#include "internal.h"

/* A create event on dir for the new child dentry. */
static void fsnotify_created(struct inode *dir, struct dentry *dentry, bool isdir)
{
	(void)fsnotify(dir, FSN_CREATE | (isdir ? FSN_ISDIR : 0), d_inode(dentry),
		       FSNOTIFY_EVENT_INODE, dentry->d_name.name, 0);
}

static void fsnotify_attrib(struct inode *inode)
{
	(void)fsnotify(inode, FSN_ATTRIB, inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
}

/* Temporary: the device control group allows every device until it
 * lands. */
static int devcgroup_inode_mknod(int mode, dev_t dev)
{
	return 0;
}

extern "C" int vfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool want_excl)
{
	int error = may_create(dir, dentry);

	if (error)
		return error;

	if (!dir->i_op->create)
		return -EACCES; /* shouldn't it be ENOSYS? */
	mode &= S_IALLUGO;
	mode |= S_IFREG;
	error = security_inode_create(dir, dentry, mode);
	if (error)
		return error;
	error = dir->i_op->create(dir, dentry, mode, want_excl);
	if (!error)
		fsnotify_created(dir, dentry, false);
	return error;
}
EXPORT_SYMBOL(vfs_create);

extern "C" int vfs_mkobj(struct dentry *dentry, umode_t mode,
			 int (*f)(struct dentry *, umode_t, void *), void *arg)
{
	struct inode *dir = dentry->d_parent->d_inode;
	int error = may_create(dir, dentry);

	if (error)
		return error;

	mode &= S_IALLUGO;
	mode |= S_IFREG;
	error = security_inode_create(dir, dentry, mode);
	if (error)
		return error;
	error = f(dentry, mode, arg);
	if (!error)
		fsnotify_created(dir, dentry, false);
	return error;
}
EXPORT_SYMBOL(vfs_mkobj);

extern "C" int vfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	int error = may_create(dir, dentry);

	if (error)
		return error;

	if ((S_ISCHR(mode) || S_ISBLK(mode)) && !capable(CAP_MKNOD))
		return -EPERM;

	if (!dir->i_op->mknod)
		return -EPERM;

	if (S_ISCHR(mode) || S_ISBLK(mode)) {
		error = devcgroup_inode_mknod(mode, dev);
		if (error)
			return error;
	}

	error = security_inode_mknod(dir, dentry, mode, dev);
	if (error)
		return error;

	error = dir->i_op->mknod(dir, dentry, mode, dev);
	if (!error)
		fsnotify_created(dir, dentry, false);
	return error;
}
EXPORT_SYMBOL(vfs_mknod);

extern "C" int vfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	int error = may_create(dir, dentry);
	unsigned max_links = dir->i_sb->s_max_links;

	if (error)
		return error;

	if (!dir->i_op->mkdir)
		return -EPERM;

	mode &= (S_IRWXUGO | S_ISVTX);
	error = security_inode_mkdir(dir, dentry, mode);
	if (error)
		return error;

	if (max_links && dir->i_nlink >= max_links)
		return -EMLINK;

	error = dir->i_op->mkdir(dir, dentry, mode);
	if (!error)
		fsnotify_created(dir, dentry, true);
	return error;
}
EXPORT_SYMBOL(vfs_mkdir);

extern "C" int vfs_rmdir(struct inode *dir, struct dentry *dentry)
{
	int error = may_delete(dir, dentry, true);

	if (error)
		return error;

	if (!dir->i_op->rmdir)
		return -EPERM;

	dget(dentry);
	inode_lock(dentry->d_inode);

	error = -EBUSY;
	if (is_local_mountpoint(dentry))
		goto out;

	error = security_inode_rmdir(dir, dentry);
	if (error)
		goto out;

	error = dir->i_op->rmdir(dir, dentry);
	if (error)
		goto out;

	shrink_dcache_parent(dentry);
	dentry->d_inode->i_flags |= INODE_DEAD;
	dont_mount(dentry);
	detach_mounts(dentry);

out:
	inode_unlock(dentry->d_inode);
	dput(dentry);
	if (!error)
		d_delete(dentry);
	return error;
}
EXPORT_SYMBOL(vfs_rmdir);

extern "C" int vfs_unlink(struct inode *dir, struct dentry *dentry,
			  struct inode **delegated_inode)
{
	struct inode *target = dentry->d_inode;
	int error = may_delete(dir, dentry, false);

	if (error)
		return error;

	if (!dir->i_op->unlink)
		return -EPERM;

	inode_lock(target);
	if (is_local_mountpoint(dentry)) {
		error = -EBUSY;
	} else {
		error = security_inode_unlink(dir, dentry);
		if (!error) {
			error = try_break_deleg(target, delegated_inode);
			if (error)
				goto out;
			error = dir->i_op->unlink(dir, dentry);
			if (!error) {
				dont_mount(dentry);
				detach_mounts(dentry);
			}
		}
	}
out:
	inode_unlock(target);

	/* A file a network file system moved aside while open still
	 * exists: keep its dentry. */
	if (!error && !(dentry->d_flags & DENTRY_NFS_RENAMED)) {
		fsnotify_attrib(target);
		d_delete(dentry);
	}

	return error;
}
EXPORT_SYMBOL(vfs_unlink);

extern "C" int vfs_symlink(struct inode *dir, struct dentry *dentry, const char *oldname)
{
	int error = may_create(dir, dentry);

	if (error)
		return error;

	if (!dir->i_op->symlink)
		return -EPERM;

	error = security_inode_symlink(dir, dentry, oldname);
	if (error)
		return error;

	error = dir->i_op->symlink(dir, dentry, oldname);
	if (!error)
		fsnotify_created(dir, dentry, false);
	return error;
}
EXPORT_SYMBOL(vfs_symlink);

extern "C" int vfs_link(struct dentry *old_dentry, struct inode *dir, struct dentry *new_dentry,
			struct inode **delegated_inode)
{
	struct inode *inode = old_dentry->d_inode;
	unsigned max_links = dir->i_sb->s_max_links;
	int error;

	if (!inode)
		return -ENOENT;

	error = may_create(dir, new_dentry);
	if (error)
		return error;

	if (dir->i_sb != inode->i_sb)
		return -EXDEV;

	/* A link to an append-only or immutable file cannot be created. */
	if (IS_APPEND(inode) || IS_IMMUTABLE(inode))
		return -EPERM;
	/* Nor to one whose owner or group cannot be mapped. */
	if (HAS_UNMAPPED_ID(inode))
		return -EPERM;
	if (!dir->i_op->link)
		return -EPERM;
	if (S_ISDIR(inode->i_mode))
		return -EPERM;

	error = security_inode_link(old_dentry, dir, new_dentry);
	if (error)
		return error;

	inode_lock(inode);
	/* Make sure we don't allow creating hardlink to an unlinked file */
	if (inode->i_nlink == 0 && !(inode->i_state & I_TMPFILE_LINKABLE))
		error = -ENOENT;
	else if (max_links && inode->i_nlink >= max_links)
		error = -EMLINK;
	else {
		error = try_break_deleg(inode, delegated_inode);
		if (!error)
			error = dir->i_op->link(old_dentry, dir, new_dentry);
	}

	if (!error && (inode->i_state & I_TMPFILE_LINKABLE)) {
		spin_lock(&inode->i_lock);
		inode->i_state &= ~I_TMPFILE_LINKABLE;
		spin_unlock(&inode->i_lock);
	}
	inode_unlock(inode);
	if (!error) {
		fsnotify_attrib(inode);
		fsnotify_created(dir, new_dentry, false);
	}
	return error;
}
EXPORT_SYMBOL(vfs_link);

/* The move events of one renamed entry. */
static void fsnotify_moved(struct inode *old_dir, struct inode *new_dir,
			   const unsigned char *old_name, struct dentry *moved, struct inode *target,
			   bool isdir)
{
	u32 fs_cookie = fsnotify_get_cookie();
	u32 old_dir_mask = FSN_MOVED_FROM | FSN_EVENT_ON_CHILD;
	u32 new_dir_mask = FSN_MOVED_TO | FSN_EVENT_ON_CHILD;
	struct inode *source = moved->d_inode;
	const unsigned char *new_name = moved->d_name.name;

	if (old_dir == new_dir)
		old_dir_mask |= FSN_DN_RENAME;

	if (isdir) {
		old_dir_mask |= FSN_ISDIR;
		new_dir_mask |= FSN_ISDIR;
	}

	(void)fsnotify(old_dir, old_dir_mask, source, FSNOTIFY_EVENT_INODE, old_name, fs_cookie);
	(void)fsnotify(new_dir, new_dir_mask, source, FSNOTIFY_EVENT_INODE, new_name, fs_cookie);

	if (target)
		fsnotify_attrib(target);

	if (source)
		(void)fsnotify(source, FSN_MOVE_SELF, source, FSNOTIFY_EVENT_INODE, nullptr, 0);
}

extern "C" int vfs_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			  struct dentry *new_dentry, struct inode **delegated_inode,
			  unsigned int flags)
{
	int error;
	bool is_dir = d_is_dir(old_dentry);
	struct inode *source = old_dentry->d_inode;
	struct inode *target = new_dentry->d_inode;
	bool new_is_dir = false;
	unsigned max_links = new_dir->i_sb->s_max_links;
	struct name_snapshot old_name;

	/* Two names of one inode: nothing to do. */
	if (source == target)
		return 0;

	error = may_delete(old_dir, old_dentry, is_dir);
	if (error)
		return error;

	if (!target) {
		error = may_create(new_dir, new_dentry);
	} else {
		new_is_dir = d_is_dir(new_dentry);

		if (!(flags & RENAME_EXCHANGE))
			error = may_delete(new_dir, new_dentry, is_dir);
		else
			error = may_delete(new_dir, new_dentry, new_is_dir);
	}
	if (error)
		return error;

	if (!old_dir->i_op->rename)
		return -EPERM;

	/* A directory moving to another parent changes its "..". */
	if (new_dir != old_dir) {
		if (is_dir) {
			error = inode_permission(source, PERM_WRITE);
			if (error)
				return error;
		}
		if ((flags & RENAME_EXCHANGE) && new_is_dir) {
			error = inode_permission(target, PERM_WRITE);
			if (error)
				return error;
		}
	}

	error = security_inode_rename(old_dir, old_dentry, new_dir, new_dentry, flags);
	if (error)
		return error;

	take_dentry_name_snapshot(&old_name, old_dentry);
	dget(new_dentry);
	if (!is_dir || (flags & RENAME_EXCHANGE))
		lock_two_nondirectories(source, target);
	else if (target)
		inode_lock(target);

	error = -EBUSY;
	if (is_local_mountpoint(old_dentry) || is_local_mountpoint(new_dentry))
		goto out;

	if (max_links && new_dir != old_dir) {
		error = -EMLINK;
		if (is_dir && !new_is_dir && new_dir->i_nlink >= max_links)
			goto out;
		if ((flags & RENAME_EXCHANGE) && !is_dir && new_is_dir &&
		    old_dir->i_nlink >= max_links)
			goto out;
	}
	if (!is_dir) {
		error = try_break_deleg(source, delegated_inode);
		if (error)
			goto out;
	}
	if (target && !new_is_dir) {
		error = try_break_deleg(target, delegated_inode);
		if (error)
			goto out;
	}
	error = old_dir->i_op->rename(old_dir, old_dentry, new_dir, new_dentry, flags);
	if (error)
		goto out;

	if (!(flags & RENAME_EXCHANGE) && target) {
		if (is_dir) {
			shrink_dcache_parent(new_dentry);
			target->i_flags |= INODE_DEAD;
		}
		dont_mount(new_dentry);
		detach_mounts(new_dentry);
	}
	if (!(old_dir->i_sb->s_type->fs_flags & FSTYPE_RENAME_MOVES_DENTRY)) {
		if (!(flags & RENAME_EXCHANGE))
			d_move(old_dentry, new_dentry);
		else
			d_exchange(old_dentry, new_dentry);
	}
out:
	if (!is_dir || (flags & RENAME_EXCHANGE))
		unlock_two_nondirectories(source, target);
	else if (target)
		inode_unlock(target);
	dput(new_dentry);
	if (!error) {
		fsnotify_moved(old_dir, new_dir, old_name.name, old_dentry,
			       !(flags & RENAME_EXCHANGE) ? target : nullptr, is_dir);
		if (flags & RENAME_EXCHANGE)
			fsnotify_moved(new_dir, old_dir, old_dentry->d_name.name, new_dentry,
				       nullptr, new_is_dir);
	}
	release_dentry_name_snapshot(&old_name);

	return error;
}
EXPORT_SYMBOL(vfs_rename);

extern "C" int vfs_whiteout(struct inode *dir, struct dentry *dentry)
{
	int error = may_create(dir, dentry);

	if (error)
		return error;

	if (!dir->i_op->mknod)
		return -EPERM;

	return dir->i_op->mknod(dir, dentry, S_IFCHR | WHITEOUT_MODE, WHITEOUT_DEV);
}
EXPORT_SYMBOL(vfs_whiteout);

extern "C" struct dentry *lock_rename(struct dentry *p1, struct dentry *p2)
{
	struct dentry *p;

	if (p1 == p2) {
		inode_lock_nested(p1->d_inode, I_MUTEX_PARENT);
		return nullptr;
	}

	mutex_lock(&p1->d_sb->s_vfs_rename_mutex);

	p = d_ancestor(p2, p1);
	if (p) {
		inode_lock_nested(p2->d_inode, I_MUTEX_PARENT);
		inode_lock_nested(p1->d_inode, I_MUTEX_CHILD);
		return p;
	}

	p = d_ancestor(p1, p2);
	if (p) {
		inode_lock_nested(p1->d_inode, I_MUTEX_PARENT);
		inode_lock_nested(p2->d_inode, I_MUTEX_CHILD);
		return p;
	}

	inode_lock_nested(p1->d_inode, I_MUTEX_PARENT);
	inode_lock_nested(p2->d_inode, I_MUTEX_PARENT2);
	return nullptr;
}
EXPORT_SYMBOL(lock_rename);

extern "C" void unlock_rename(struct dentry *p1, struct dentry *p2)
{
	inode_unlock(p1->d_inode);
	if (p1 != p2) {
		inode_unlock(p2->d_inode);
		mutex_unlock(&p1->d_sb->s_vfs_rename_mutex);
	}
}
EXPORT_SYMBOL(unlock_rename);

static struct dentry *filename_create(int dfd, struct filename *name, struct path *path,
				      unsigned int lookup_flags)
{
	struct dentry *dentry = (struct dentry *)ERR_PTR(-EEXIST);
	struct qstr last;
	int type;
	int err2;
	int error;
	bool is_dir = (lookup_flags & PATHWALK_DIRECTORY);

	/* Only the retry with revalidation matters to the parent's walk. */
	lookup_flags &= PATHWALK_REVAL;

	name = filename_parentat(dfd, name, lookup_flags, path, &last, &type);
	if (IS_ERR(name))
		return (struct dentry *)ERR_CAST(name);

	/* Yucky last component or no last component at all? (foo/., foo/..,
	 * /////) */
	if (unlikely(type != LAST_NORM))
		goto out;

	/* Don't bail out on a read-only mount yet: an existing name reports
	 * -EEXIST first. */
	err2 = mnt_want_write(path->mnt);
	lookup_flags |= PATHWALK_CREATE | PATHWALK_EXCL;
	inode_lock_nested(path->dentry->d_inode, I_MUTEX_PARENT);
	dentry = __lookup_hash(&last, path->dentry, lookup_flags);
	if (IS_ERR(dentry))
		goto unlock;

	error = -EEXIST;
	if (d_is_positive(dentry))
		goto fail;

	/* "foo/" names a directory: only mkdir may create it. */
	if (unlikely(!is_dir && last.name[last.len])) {
		error = -ENOENT;
		goto fail;
	}
	if (unlikely(err2)) {
		error = err2;
		goto fail;
	}
	putname(name);
	return dentry;
fail:
	dput(dentry);
	dentry = (struct dentry *)ERR_PTR(error);
unlock:
	inode_unlock(path->dentry->d_inode);
	if (!err2)
		mnt_drop_write(path->mnt);
out:
	path_put(path);
	putname(name);
	return dentry;
}

extern "C" struct dentry *kern_path_create(int dfd, const char *pathname, struct path *path,
					   unsigned int lookup_flags)
{
	return filename_create(dfd, getname_kernel(pathname), path, lookup_flags);
}
EXPORT_SYMBOL(kern_path_create);

extern "C" void done_path_create(struct path *path, struct dentry *dentry)
{
	dput(dentry);
	inode_unlock(path->dentry->d_inode);
	mnt_drop_write(path->mnt);
	path_put(path);
}
EXPORT_SYMBOL(done_path_create);

extern "C" struct dentry *user_path_create(int dfd, const char __user *pathname,
					   struct path *path, unsigned int lookup_flags)
{
	return filename_create(dfd, getname(pathname), path, lookup_flags);
}
EXPORT_SYMBOL(user_path_create);

/* ----- the directory-changing calls ----- */

static inline bool retry_estale(const long error, unsigned int flags)
{
	return error == -ESTALE && !(flags & PATHWALK_REVAL);
}

static int may_mknod(umode_t mode)
{
	switch (mode & S_IFMT) {
	case S_IFREG:
	case S_IFCHR:
	case S_IFBLK:
	case S_IFIFO:
	case S_IFSOCK:
	case 0: /* zero mode translates to S_IFREG */
		return 0;
	case S_IFDIR:
		return -EPERM;
	default:
		return -EINVAL;
	}
}

/* The device number of the mknod call: major in bits 8-19, minor in bits
 * 0-7 and 20-31. */
static inline dev_t new_decode_dev(u32 dev)
{
	unsigned major = (dev & 0xfff00) >> 8;
	unsigned minor = (dev & 0xff) | ((dev >> 12) & 0xfff00);

	return MKDEV(major, minor);
}

extern "C" long do_mknodat(int dfd, const char __user *filename, umode_t mode, unsigned int dev)
{
	struct dentry *dentry;
	struct path path;
	int error;
	unsigned int lookup_flags = 0;

	error = may_mknod(mode);
	if (error)
		return error;
retry:
	dentry = user_path_create(dfd, filename, &path, lookup_flags);
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);

	if (!IS_POSIXACL(path.dentry->d_inode))
		mode &= ~current_umask();
	error = security_path_mknod(&path, dentry, mode, dev);
	if (error)
		goto out;
	switch (mode & S_IFMT) {
	case 0:
	case S_IFREG:
		error = vfs_create(path.dentry->d_inode, dentry, mode, true);
		break;
	case S_IFCHR:
	case S_IFBLK:
		error = vfs_mknod(path.dentry->d_inode, dentry, mode, new_decode_dev(dev));
		break;
	case S_IFIFO:
	case S_IFSOCK:
		error = vfs_mknod(path.dentry->d_inode, dentry, mode, 0);
		break;
	}
out:
	done_path_create(&path, dentry);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= PATHWALK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long do_mkdirat(int dfd, const char __user *pathname, umode_t mode)
{
	struct dentry *dentry;
	struct path path;
	int error;
	unsigned int lookup_flags = PATHWALK_DIRECTORY;

retry:
	dentry = user_path_create(dfd, pathname, &path, lookup_flags);
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);

	if (!IS_POSIXACL(path.dentry->d_inode))
		mode &= ~current_umask();
	error = security_path_mkdir(&path, dentry, mode);
	if (!error)
		error = vfs_mkdir(path.dentry->d_inode, dentry, mode);
	done_path_create(&path, dentry);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= PATHWALK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long do_rmdir(int dfd, const char __user *pathname)
{
	int error = 0;
	struct filename *name;
	struct dentry *dentry;
	struct path path;
	struct qstr last;
	int type;
	unsigned int lookup_flags = 0;

retry:
	name = filename_parentat(dfd, getname(pathname), lookup_flags, &path, &last, &type);
	if (IS_ERR(name))
		return PTR_ERR(name);

	switch (type) {
	case LAST_DOTDOT:
		error = -ENOTEMPTY;
		goto exit1;
	case LAST_DOT:
		error = -EINVAL;
		goto exit1;
	case LAST_ROOT:
		error = -EBUSY;
		goto exit1;
	}

	error = mnt_want_write(path.mnt);
	if (error)
		goto exit1;

	inode_lock_nested(path.dentry->d_inode, I_MUTEX_PARENT);
	dentry = __lookup_hash(&last, path.dentry, lookup_flags);
	error = PTR_ERR(dentry);
	if (IS_ERR(dentry))
		goto exit2;
	if (!dentry->d_inode) {
		error = -ENOENT;
		goto exit3;
	}
	error = security_path_rmdir(&path, dentry);
	if (error)
		goto exit3;
	error = vfs_rmdir(path.dentry->d_inode, dentry);
exit3:
	dput(dentry);
exit2:
	inode_unlock(path.dentry->d_inode);
	mnt_drop_write(path.mnt);
exit1:
	path_put(&path);
	putname(name);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= PATHWALK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long do_unlinkat(int dfd, struct filename *name)
{
	int error;
	struct dentry *dentry;
	struct path path;
	struct qstr last;
	int type;
	struct inode *inode = nullptr;
	struct inode *delegated_inode = nullptr;
	unsigned int lookup_flags = 0;

retry:
	name = filename_parentat(dfd, name, lookup_flags, &path, &last, &type);
	if (IS_ERR(name))
		return PTR_ERR(name);

	error = -EISDIR;
	if (type != LAST_NORM)
		goto exit1;

	error = mnt_want_write(path.mnt);
	if (error)
		goto exit1;
retry_deleg:
	inode_lock_nested(path.dentry->d_inode, I_MUTEX_PARENT);
	dentry = __lookup_hash(&last, path.dentry, lookup_flags);
	error = PTR_ERR(dentry);
	if (!IS_ERR(dentry)) {
		/* Why not before? Because we want correct error value */
		if (last.name[last.len])
			goto slashes;
		inode = dentry->d_inode;
		if (d_is_negative(dentry))
			goto slashes;
		ihold(inode);
		error = security_path_unlink(&path, dentry);
		if (error)
			goto exit2;
		error = vfs_unlink(path.dentry->d_inode, dentry, &delegated_inode);
exit2:
		dput(dentry);
	}
	inode_unlock(path.dentry->d_inode);
	/* The last reference of an unlinked file goes outside the
	 * directory lock. */
	if (inode)
		iput(inode);
	inode = nullptr;
	if (delegated_inode) {
		error = break_deleg_wait(&delegated_inode);
		if (!error)
			goto retry_deleg;
	}
	mnt_drop_write(path.mnt);
exit1:
	path_put(&path);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= PATHWALK_REVAL;
		inode = nullptr;
		goto retry;
	}
	putname(name);
	return error;

slashes:
	if (d_is_negative(dentry))
		error = -ENOENT;
	else if (d_is_dir(dentry))
		error = -EISDIR;
	else
		error = -ENOTDIR;
	goto exit2;
}

extern "C" long do_symlinkat(const char __user *oldname, int newdfd, const char __user *newname)
{
	int error;
	struct filename *from;
	struct dentry *dentry;
	struct path path;
	unsigned int lookup_flags = 0;

	from = getname(oldname);
	if (IS_ERR(from))
		return PTR_ERR(from);
retry:
	dentry = user_path_create(newdfd, newname, &path, lookup_flags);
	error = PTR_ERR(dentry);
	if (IS_ERR(dentry))
		goto out_putname;

	error = security_path_symlink(&path, dentry, from->name);
	if (!error)
		error = vfs_symlink(path.dentry->d_inode, dentry, from->name);
	done_path_create(&path, dentry);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= PATHWALK_REVAL;
		goto retry;
	}
out_putname:
	putname(from);
	return error;
}

extern "C" long do_linkat(int olddfd, const char __user *oldname, int newdfd,
			  const char __user *newname, int flags)
{
	struct dentry *new_dentry;
	struct path old_path, new_path;
	struct inode *delegated_inode = nullptr;
	int how = 0;
	int error;

	if ((flags & ~(AT_SYMLINK_FOLLOW | AT_EMPTY_PATH)) != 0)
		return -EINVAL;
	/* Linking the object of a descriptor needs the same privilege as
	 * opening it by handle. */
	if (flags & AT_EMPTY_PATH) {
		if (!capable(CAP_DAC_READ_SEARCH))
			return -ENOENT;
		how = PATHWALK_EMPTY;
	}

	if (flags & AT_SYMLINK_FOLLOW)
		how |= PATHWALK_FOLLOW;
retry:
	error = user_path_at(olddfd, oldname, how, &old_path);
	if (error)
		return error;

	new_dentry = user_path_create(newdfd, newname, &new_path, (how & PATHWALK_REVAL));
	error = PTR_ERR(new_dentry);
	if (IS_ERR(new_dentry))
		goto out;

	error = -EXDEV;
	if (old_path.mnt != new_path.mnt)
		goto out_dput;
	error = may_linkat(&old_path);
	if (unlikely(error))
		goto out_dput;
	error = security_path_link(old_path.dentry, &new_path, new_dentry);
	if (error)
		goto out_dput;
	error = vfs_link(old_path.dentry, new_path.dentry->d_inode, new_dentry, &delegated_inode);
out_dput:
	done_path_create(&new_path, new_dentry);
	if (delegated_inode) {
		error = break_deleg_wait(&delegated_inode);
		if (!error) {
			path_put(&old_path);
			goto retry;
		}
	}
	if (retry_estale(error, how)) {
		path_put(&old_path);
		how |= PATHWALK_REVAL;
		goto retry;
	}
out:
	path_put(&old_path);

	return error;
}

extern "C" long do_renameat2(int olddfd, const char __user *oldname, int newdfd,
			     const char __user *newname, unsigned int flags)
{
	struct dentry *old_dentry, *new_dentry;
	struct dentry *trap;
	struct path old_path, new_path;
	struct qstr old_last, new_last;
	int old_type, new_type;
	struct inode *delegated_inode = nullptr;
	struct filename *from;
	struct filename *to;
	unsigned int lookup_flags = 0, target_flags = PATHWALK_RENAME_TARGET;
	bool should_retry = false;
	int error;

	if (flags & ~(RENAME_NOREPLACE | RENAME_EXCHANGE | RENAME_WHITEOUT))
		return -EINVAL;

	if ((flags & (RENAME_NOREPLACE | RENAME_WHITEOUT)) && (flags & RENAME_EXCHANGE))
		return -EINVAL;

	if ((flags & RENAME_WHITEOUT) && !capable(CAP_MKNOD))
		return -EPERM;

	if (flags & RENAME_EXCHANGE)
		target_flags = 0;

retry:
	from = filename_parentat(olddfd, getname(oldname), lookup_flags, &old_path, &old_last,
				 &old_type);
	if (IS_ERR(from)) {
		error = PTR_ERR(from);
		goto exit;
	}

	to = filename_parentat(newdfd, getname(newname), lookup_flags, &new_path, &new_last,
			       &new_type);
	if (IS_ERR(to)) {
		error = PTR_ERR(to);
		goto exit1;
	}

	error = -EXDEV;
	if (old_path.mnt != new_path.mnt)
		goto exit2;

	error = -EBUSY;
	if (old_type != LAST_NORM)
		goto exit2;

	if (flags & RENAME_NOREPLACE)
		error = -EEXIST;
	if (new_type != LAST_NORM)
		goto exit2;

	error = mnt_want_write(old_path.mnt);
	if (error)
		goto exit2;

retry_deleg:
	trap = lock_rename(new_path.dentry, old_path.dentry);

	old_dentry = __lookup_hash(&old_last, old_path.dentry, lookup_flags);
	error = PTR_ERR(old_dentry);
	if (IS_ERR(old_dentry))
		goto exit3;
	/* source must exist */
	error = -ENOENT;
	if (d_is_negative(old_dentry))
		goto exit4;
	new_dentry = __lookup_hash(&new_last, new_path.dentry, lookup_flags | target_flags);
	error = PTR_ERR(new_dentry);
	if (IS_ERR(new_dentry))
		goto exit4;
	error = -EEXIST;
	if ((flags & RENAME_NOREPLACE) && d_is_positive(new_dentry))
		goto exit5;
	if (flags & RENAME_EXCHANGE) {
		error = -ENOENT;
		if (d_is_negative(new_dentry))
			goto exit5;

		if (!d_is_dir(new_dentry)) {
			error = -ENOTDIR;
			if (new_last.name[new_last.len])
				goto exit5;
		}
	}
	/* unless the source is a directory trailing slashes give -ENOTDIR */
	if (!d_is_dir(old_dentry)) {
		error = -ENOTDIR;
		if (old_last.name[old_last.len])
			goto exit5;
		if (!(flags & RENAME_EXCHANGE) && new_last.name[new_last.len])
			goto exit5;
	}
	/* source should not be ancestor of target */
	error = -EINVAL;
	if (old_dentry == trap)
		goto exit5;
	/* target should not be an ancestor of source */
	if (!(flags & RENAME_EXCHANGE))
		error = -ENOTEMPTY;
	if (new_dentry == trap)
		goto exit5;

	error = security_path_rename(&old_path, old_dentry, &new_path, new_dentry, flags);
	if (error)
		goto exit5;
	error = vfs_rename(old_path.dentry->d_inode, old_dentry, new_path.dentry->d_inode,
			   new_dentry, &delegated_inode, flags);
exit5:
	dput(new_dentry);
exit4:
	dput(old_dentry);
exit3:
	unlock_rename(new_path.dentry, old_path.dentry);
	if (delegated_inode) {
		error = break_deleg_wait(&delegated_inode);
		if (!error)
			goto retry_deleg;
	}
	mnt_drop_write(old_path.mnt);
exit2:
	if (retry_estale(error, lookup_flags))
		should_retry = true;
	path_put(&new_path);
	putname(to);
exit1:
	path_put(&old_path);
	putname(from);
	if (should_retry) {
		should_retry = false;
		lookup_flags |= PATHWALK_REVAL;
		goto retry;
	}
exit:
	return error;
}

/* ----- the directory-changing calls ----- */

SYSCALL_DEFINE4(mknodat, int, dfd, const char __user *, filename, umode_t, mode, unsigned int, dev)
{
	return do_mknodat(dfd, filename, mode, dev);
}

SYSCALL_DEFINE3(mknod, const char __user *, filename, umode_t, mode, unsigned int, dev)
{
	return do_mknodat(AT_FDCWD, filename, mode, dev);
}

SYSCALL_DEFINE3(mkdirat, int, dfd, const char __user *, pathname, umode_t, mode)
{
	return do_mkdirat(dfd, pathname, mode);
}

SYSCALL_DEFINE2(mkdir, const char __user *, pathname, umode_t, mode)
{
	return do_mkdirat(AT_FDCWD, pathname, mode);
}

SYSCALL_DEFINE1(rmdir, const char __user *, pathname)
{
	return do_rmdir(AT_FDCWD, pathname);
}

SYSCALL_DEFINE3(unlinkat, int, dfd, const char __user *, pathname, int, flag)
{
	if ((flag & ~AT_REMOVEDIR) != 0)
		return -EINVAL;

	if (flag & AT_REMOVEDIR)
		return do_rmdir(dfd, pathname);
	return do_unlinkat(dfd, getname(pathname));
}

SYSCALL_DEFINE1(unlink, const char __user *, pathname)
{
	return do_unlinkat(AT_FDCWD, getname(pathname));
}

SYSCALL_DEFINE3(symlinkat, const char __user *, oldname, int, newdfd,
		const char __user *, newname)
{
	return do_symlinkat(oldname, newdfd, newname);
}

SYSCALL_DEFINE2(symlink, const char __user *, oldname, const char __user *, newname)
{
	return do_symlinkat(oldname, AT_FDCWD, newname);
}

SYSCALL_DEFINE5(linkat, int, olddfd, const char __user *, oldname, int, newdfd,
		const char __user *, newname, int, flags)
{
	return do_linkat(olddfd, oldname, newdfd, newname, flags);
}

SYSCALL_DEFINE2(link, const char __user *, oldname, const char __user *, newname)
{
	return do_linkat(AT_FDCWD, oldname, AT_FDCWD, newname, 0);
}

SYSCALL_DEFINE5(renameat2, int, olddfd, const char __user *, oldname, int, newdfd,
		const char __user *, newname, unsigned int, flags)
{
	return do_renameat2(olddfd, oldname, newdfd, newname, flags);
}

SYSCALL_DEFINE4(renameat, int, olddfd, const char __user *, oldname, int, newdfd,
		const char __user *, newname)
{
	return do_renameat2(olddfd, oldname, newdfd, newname, 0);
}

SYSCALL_DEFINE2(rename, const char __user *, oldname, const char __user *, newname)
{
	return do_renameat2(AT_FDCWD, oldname, AT_FDCWD, newname, 0);
}
