/* Mount propagation: peer groups, slaves, and where mounts and unmounts
 * are repeated.  Every function runs with namespace_sem held for writing;
 * those that change flags or lists also hold mount_lock. */
#ifndef _FS_PNODE_H
#define _FS_PNODE_H

#include "mount.h"

#define IS_MNT_SHARED(m) ((m)->mnt.mnt_flags & MOUNT_SHARED)
#define IS_MNT_SLAVE(m) ((m)->mnt_master)
#define IS_MNT_NEW(m) (!(m)->mnt_ns)
#define CLEAR_MNT_SHARED(m) ((m)->mnt.mnt_flags &= ~MOUNT_SHARED)
#define IS_MNT_UNBINDABLE(m) ((m)->mnt.mnt_flags & MOUNT_UNBINDABLE)
#define IS_MNT_MARKED(m) ((m)->mnt.mnt_flags & MOUNT_MARKED)
#define SET_MNT_MARK(m) ((m)->mnt.mnt_flags |= MOUNT_MARKED)
#define CLEAR_MNT_MARK(m) ((m)->mnt.mnt_flags &= ~MOUNT_MARKED)
#define IS_MNT_LOCKED(m) ((m)->mnt.mnt_flags & MOUNT_LOCKED)

static inline void set_mnt_shared(struct mount *mnt)
{
	mnt->mnt.mnt_flags &= ~MOUNT_UNBINDABLE;
	mnt->mnt.mnt_flags |= MOUNT_SHARED;
}

extern "C" {
void change_mnt_propagation(struct mount *mnt, int type);
int propagate_mnt(struct mount *dest_mnt, struct mountpoint *dest_mp, struct mount *source_mnt,
		  struct hlist_head *tree_list);
int propagate_umount(struct list_head *list);
int propagate_mount_busy(struct mount *mnt, int refcnt);
void propagate_mount_unlock(struct mount *mnt);
int get_dominating_id(struct mount *mnt, const struct path *root);
int invent_group_ids(struct mount *mnt, bool recurse);
}

#endif
