/* Mount records, references and write access.
 *
 * Temporary: the mount records, the mount hash and the first namespace
 * come in the next step; until then no mount exists, so nothing is
 * mounted on any dentry, and write access to a mount follows only its
 * read-only flags. */

#include <tarel/fs.h>

#include "internal.h"

extern "C" {
DEFINE_SEQLOCK(mount_lock);

struct mount *__lookup_mnt(struct vfsmount *mnt, struct dentry *dentry)
{
	return nullptr;
}

bool mount_is_sync_umount(struct mount *mnt)
{
	return false;
}

void __detach_mounts(struct dentry *dentry)
{
}

bool __mnt_is_readonly(struct vfsmount *mnt)
{
	return (mnt->mnt_flags & MOUNT_READONLY) || sb_rdonly(mnt->mnt_sb);
}

int __mnt_want_write(struct vfsmount *m)
{
	return __mnt_is_readonly(m) ? -EROFS : 0;
}

void __mnt_drop_write(struct vfsmount *mnt)
{
}

int mnt_want_write(struct vfsmount *m)
{
	int ret;

	sb_start_write(m->mnt_sb);
	ret = __mnt_want_write(m);
	if (ret)
		sb_end_write(m->mnt_sb);
	return ret;
}

void mnt_drop_write(struct vfsmount *mnt)
{
	__mnt_drop_write(mnt);
	sb_end_write(mnt->mnt_sb);
}

struct vfsmount *mntget(struct vfsmount *mnt)
{
	return mnt;
}

void mntput(struct vfsmount *mnt)
{
}

void mnt_init(void)
{
}
}

extern "C" bool mnt_sb_writers_idle(struct super_block *sb)
{
	return true;
}
