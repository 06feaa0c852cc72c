/* The path walk: names to paths, and the parents of names to create,
 * remove and rename. */
#ifndef _TAREL_NAMEI_H
#define _TAREL_NAMEI_H

#include <tarel/dcache.h>
#include <tarel/fcntl.h>
#include <tarel/path.h>

/* Walk flags. */
#define PATHWALK_FOLLOW 0x0001
#define PATHWALK_DIRECTORY 0x0002
#define PATHWALK_AUTOMOUNT 0x0004
#define PATHWALK_PARENT 0x0010
#define PATHWALK_REVAL 0x0020
#define PATHWALK_RCU 0x0040
#define PATHWALK_NO_REVAL 0x0080
#define PATHWALK_OPEN 0x0100
#define PATHWALK_CREATE 0x0200
#define PATHWALK_EXCL 0x0400
#define PATHWALK_RENAME_TARGET 0x0800
#define PATHWALK_JUMPED 0x1000
#define PATHWALK_ROOT 0x2000
/* PATHWALK_EMPTY 0x4000 is in fs.h: names take it too. */
#define PATHWALK_DOWN 0x8000

/* Kinds of the last component. */
enum {
	LAST_NORM,
	LAST_ROOT,
	LAST_DOT,
	LAST_DOTDOT,
	LAST_BIND,
};

/* Links and automounts one walk may follow. */
#define LINK_FOLLOW_LIMIT 40

struct filename;

extern "C" {
int filename_lookup(int dfd, struct filename *name, unsigned flags, struct path *path,
		    struct path *root);
struct filename *filename_parentat(int dfd, struct filename *name, unsigned int flags,
				   struct path *parent, struct qstr *last, int *type);
int kern_path(const char *name, unsigned int flags, struct path *path);
int vfs_path_lookup(struct dentry *dentry, struct vfsmount *mnt, const char *name,
		    unsigned int flags, struct path *path);
int user_path_at_empty(int dfd, const char __user *name, unsigned flags, struct path *path,
		       int *empty);
int kern_path_mountpoint(int dfd, const char *name, struct path *path, unsigned int flags);
int user_path_mountpoint_at(int dfd, const char __user *name, unsigned int flags,
			    struct path *path);
struct dentry *kern_path_locked(const char *name, struct path *path);
struct dentry *lookup_one_len(const char *name, struct dentry *base, int len);
struct dentry *try_lookup_one_len(const char *name, struct dentry *base, int len);
struct dentry *lookup_one_len_unlocked(const char *name, struct dentry *base, int len);
int follow_down(struct path *path);
int follow_up(struct path *path);
int follow_down_one(struct path *path);
void nd_jump_link(struct path *path);
int path_pts(struct path *path);
struct dentry *kern_path_create(int dfd, const char *pathname, struct path *path,
				unsigned int lookup_flags);
struct dentry *user_path_create(int dfd, const char __user *pathname, struct path *path,
				unsigned int lookup_flags);
void done_path_create(struct path *path, struct dentry *dentry);
struct dentry *lock_rename(struct dentry *p1, struct dentry *p2);
void unlock_rename(struct dentry *p1, struct dentry *p2);
}

static inline int user_path_at(int dfd, const char __user *name, unsigned flags,
			       struct path *path)
{
	return user_path_at_empty(dfd, name, flags, path, nullptr);
}

static inline int user_path(const char __user *name, struct path *path)
{
	return user_path_at_empty(AT_FDCWD, name, PATHWALK_FOLLOW, path, nullptr);
}

static inline int user_lpath(const char __user *name, struct path *path)
{
	return user_path_at_empty(AT_FDCWD, name, 0, path, nullptr);
}

static inline int user_path_dir(const char __user *name, struct path *path)
{
	return user_path_at_empty(AT_FDCWD, name, PATHWALK_FOLLOW | PATHWALK_DIRECTORY, path,
				  nullptr);
}

#endif
