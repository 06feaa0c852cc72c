/* Path names: the hashing of components, the copies of names handed in
 * by callers, and the permission checks every walk and directory change
 * asks for. */

#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/security.h>
#include <tarel/slab.h>
#include <tarel/string.h>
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

/* The decision of the symbolic-link protection for a link owned by
 * link_uid in a directory of mode dir_mode owned by dir_uid: 0 to follow,
 * -EACCES to refuse.  The walk turns a refusal in lock-free mode into a
 * retry with references. */
extern "C" int may_follow_link_rule(kuid_t link_uid, umode_t dir_mode, kuid_t dir_uid)
{
	if (!sysctl_protected_symlinks)
		return 0;
	if (uid_eq(current_fsuid(), link_uid))
		return 0;
	if ((dir_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
		return 0;
	if (uid_valid(dir_uid) && uid_eq(dir_uid, link_uid))
		return 0;
	audit_log_link_denied("follow_link");
	return -EACCES;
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
