/* Attribute changes: every change of an inode's owner, group, mode, size
 * or times goes through notify_change with the inode's i_rwsem held. */

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/fsnotify.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/security.h>

#include "internal.h"

static bool chown_ok(const struct inode *inode, kuid_t uid)
{
	if (uid_eq(current_fsuid(), inode->i_uid) && uid_eq(uid, inode->i_uid))
		return true;
	if (capable_wrt_inode_uidgid(inode, CAP_CHOWN))
		return true;
	if (uid_eq(inode->i_uid, INVALID_UID) && ns_capable(inode->i_sb->s_user_ns, CAP_CHOWN))
		return true;
	return false;
}

static bool chgrp_ok(const struct inode *inode, kgid_t gid)
{
	if (uid_eq(current_fsuid(), inode->i_uid) &&
	    (in_group_p(gid) || gid_eq(gid, inode->i_gid)))
		return true;
	if (capable_wrt_inode_uidgid(inode, CAP_CHOWN))
		return true;
	if (gid_eq(inode->i_gid, INVALID_GID) && ns_capable(inode->i_sb->s_user_ns, CAP_CHOWN))
		return true;
	return false;
}

extern "C" int setattr_prepare(struct dentry *dentry, struct iattr *attr)
{
	struct inode *inode = d_inode(dentry);
	unsigned int ia_valid = attr->ia_valid;

	/* Size limits apply even to forced changes. */
	if (ia_valid & IA_SIZE) {
		int error = inode_newsize_ok(inode, attr->ia_size);

		if (error)
			return error;
	}

	if (ia_valid & IA_FORCE)
		goto kill_priv;

	if ((ia_valid & IA_UID) && !chown_ok(inode, attr->ia_uid))
		return -EPERM;
	if ((ia_valid & IA_GID) && !chgrp_ok(inode, attr->ia_gid))
		return -EPERM;

	if (ia_valid & IA_MODE) {
		if (!inode_owner_or_capable(inode))
			return -EPERM;
		/* Set-group-ID only for members of the group the inode will have. */
		if (!in_group_p((ia_valid & IA_GID) ? attr->ia_gid : inode->i_gid) &&
		    !capable_wrt_inode_uidgid(inode, CAP_FSETID))
			attr->ia_mode &= ~S_ISGID;
	}

	if (ia_valid & (IA_MTIME_SET | IA_ATIME_SET | IA_TIMES_SET)) {
		if (!inode_owner_or_capable(inode))
			return -EPERM;
	}

kill_priv:
	if (ia_valid & IA_KILL_PRIV) {
		int error = security_inode_killpriv(dentry);

		if (error)
			return error;
	}
	return 0;
}
EXPORT_SYMBOL(setattr_prepare);

extern "C" int inode_newsize_ok(const struct inode *inode, loff_t offset)
{
	if (offset < 0)
		return -EINVAL;
	if (inode->i_size < offset) {
		unsigned long limit = task_rlimit(current, RLIMIT_FSIZE);

		if (limit != RLIM_INFINITY && (unsigned long)offset > limit) {
			send_sig(SIGXFSZ, current, 0);
			return -EFBIG;
		}
		if (offset > inode->i_sb->s_maxbytes)
			return -EFBIG;
	} else {
		/* A swap file's blocks are in use below it. */
		if (IS_SWAPFILE(inode))
			return -ETXTBSY;
	}
	return 0;
}
EXPORT_SYMBOL(inode_newsize_ok);

extern "C" void setattr_copy(struct inode *inode, const struct iattr *attr)
{
	unsigned int ia_valid = attr->ia_valid;

	if (ia_valid & IA_UID)
		inode->i_uid = attr->ia_uid;
	if (ia_valid & IA_GID)
		inode->i_gid = attr->ia_gid;
	if (ia_valid & IA_ATIME)
		inode->i_atime = timespec64_trunc(attr->ia_atime, inode->i_sb->s_time_gran);
	if (ia_valid & IA_MTIME)
		inode->i_mtime = timespec64_trunc(attr->ia_mtime, inode->i_sb->s_time_gran);
	if (ia_valid & IA_CTIME)
		inode->i_ctime = timespec64_trunc(attr->ia_ctime, inode->i_sb->s_time_gran);
	if (ia_valid & IA_MODE) {
		umode_t mode = attr->ia_mode;

		if (!in_group_p(inode->i_gid) && !capable_wrt_inode_uidgid(inode, CAP_FSETID))
			mode &= ~S_ISGID;
		inode->i_mode = mode;
	}
}
EXPORT_SYMBOL(setattr_copy);

/* Notification mask of the change as finally requested. */
#define FS_ACCESS 0x1
#define FS_MODIFY 0x2
#define FS_ATTRIB 0x4
#define FS_ISDIR 0x40000000

static unsigned int change_events(unsigned int ia_valid)
{
	unsigned int mask = 0;

	if (ia_valid & (IA_UID | IA_GID | IA_MODE))
		mask |= FS_ATTRIB;
	if (ia_valid & IA_SIZE)
		mask |= FS_MODIFY;
	if ((ia_valid & IA_ATIME) && (ia_valid & IA_MTIME))
		mask |= FS_ATTRIB;
	else if (ia_valid & IA_ATIME)
		mask |= FS_ACCESS;
	else if (ia_valid & IA_MTIME)
		mask |= FS_MODIFY;
	return mask;
}

extern "C" int notify_change(struct dentry *dentry, struct iattr *attr,
			     struct inode **delegated_inode)
{
	struct inode *inode = dentry->d_inode;
	umode_t mode = inode->i_mode;
	int error;
	struct timespec64 now;
	unsigned int ia_valid = attr->ia_valid;

	WARN_ON_ONCE(!inode_is_locked(inode));

	if (ia_valid & (IA_MODE | IA_UID | IA_GID | IA_TIMES_SET)) {
		if (IS_IMMUTABLE(inode) || IS_APPEND(inode))
			return -EPERM;
	}

	/* Times set to now: the owner, or anyone who may write. */
	if ((ia_valid & IA_TOUCH) && IS_IMMUTABLE(inode))
		return -EPERM;
	if ((ia_valid & IA_TOUCH) && !inode_owner_or_capable(inode)) {
		error = inode_permission(inode, PERM_WRITE);
		if (error)
			return error;
	}

	if ((ia_valid & IA_MODE)) {
		umode_t amode = attr->ia_mode;

		if (amode & S_ISUID || ((amode & S_ISGID) && (amode & S_IXGRP)))
			inode->i_flags &= ~INODE_NOSEC;
	}

	now = current_time(inode);

	attr->ia_ctime = now;
	if (!(ia_valid & IA_ATIME_SET))
		attr->ia_atime = now;
	if (!(ia_valid & IA_MTIME_SET))
		attr->ia_mtime = now;
	if (ia_valid & IA_KILL_PRIV) {
		error = security_inode_need_killpriv(dentry);
		if (error < 0)
			return error;
		if (error == 0)
			ia_valid = attr->ia_valid &= ~IA_KILL_PRIV;
	}

	/* The lower layers reinterpret a mode change made by the kill bits. */
	BUG_ON((ia_valid & (IA_KILL_SUID | IA_KILL_SGID)) && (ia_valid & IA_MODE));

	if (ia_valid & IA_KILL_SUID) {
		if (mode & S_ISUID) {
			ia_valid = attr->ia_valid |= IA_MODE;
			attr->ia_mode = (inode->i_mode & ~S_ISUID);
		}
	}
	if (ia_valid & IA_KILL_SGID) {
		if ((mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP)) {
			if (!(ia_valid & IA_MODE)) {
				ia_valid = attr->ia_valid |= IA_MODE;
				attr->ia_mode = inode->i_mode;
			}
			attr->ia_mode &= ~S_ISGID;
		}
	}
	if (!(attr->ia_valid & ~(IA_KILL_SUID | IA_KILL_SGID)))
		return 0;

	/* An owner or group the file system's namespace cannot map. */
	if ((ia_valid & IA_UID) && !kuid_has_mapping(inode->i_sb->s_user_ns, attr->ia_uid))
		return -EOVERFLOW;
	if ((ia_valid & IA_GID) && !kgid_has_mapping(inode->i_sb->s_user_ns, attr->ia_gid))
		return -EOVERFLOW;
	if (!(ia_valid & IA_UID) && !uid_valid(inode->i_uid))
		return -EOVERFLOW;
	if (!(ia_valid & IA_GID) && !gid_valid(inode->i_gid))
		return -EOVERFLOW;

	error = security_inode_setattr(dentry, attr);
	if (error)
		return error;
	error = try_break_deleg(inode, delegated_inode);
	if (error)
		return error;

	if (inode->i_op->setattr)
		error = inode->i_op->setattr(dentry, attr);
	else
		error = simple_setattr(dentry, attr);

	if (!error) {
		unsigned int mask = change_events(ia_valid);

		if (mask) {
			if (S_ISDIR(inode->i_mode))
				mask |= FS_ISDIR;
			fsnotify_change(dentry, mask);
		}
	}
	return error;
}
EXPORT_SYMBOL(notify_change);
