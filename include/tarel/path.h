/* A location in the tree of mounted file systems: a mount and a dentry. */
#ifndef _TAREL_PATH_H
#define _TAREL_PATH_H

struct dentry;
struct vfsmount;

struct path {
	struct vfsmount *mnt;
	struct dentry *dentry;
};

extern "C" {
void path_get(const struct path *path);
void path_put(const struct path *path);
}

static inline bool path_equal(const struct path *path1, const struct path *path2)
{
	return path1->mnt == path2->mnt && path1->dentry == path2->dentry;
}

#endif
