/* A memory-only file system for the file system core's in-kernel suites.
 *
 * Its directories look names up in the cache only (a miss stays
 * negative) and count the lookups; a lookup may sleep first, or fail.
 * Optional dentry operations give a d_revalidate with a chosen answer and
 * a failing d_init.  Entries made by testfs_make and by the directory
 * operations are pinned by an extra reference, which kill_litter_super
 * drops at unmount; link bodies stay in memory. */
#ifndef _FS_TESTFS_KTEST_H
#define _FS_TESTFS_KTEST_H

#include <tarel/atomic.h>
#include <tarel/delay.h>
#include <tarel/fs.h>

struct path;

struct testfs_opts {
	unsigned int lookup_delay_ms;
	int lookup_error;
	bool fail_d_init;
	bool revalidate;
	int revalidate_answer;
};

extern "C" {
extern struct testfs_opts testfs_opts;
extern atomic_t testfs_lookups;
extern atomic_t testfs_revalidations;
/* Calls of the directories' rename operation. */
extern atomic_t testfs_renames;
/* Calls of the regular files' setattr operation. */
extern atomic_t testfs_setattrs;
extern struct file_system_type testfs_type;
extern struct file_system_type testfs_single_type;

/* Mounts a fresh instance with the current options: its root, or an
 * error pointer. */
struct dentry *testfs_mount(void);
void testfs_umount(struct dentry *root);
/* A new hashed entry under dir with its own inode of the given mode, or
 * NULL; pinned until unmount. */
struct dentry *testfs_make(struct dentry *dir, const char *name, umode_t mode);
struct inode *testfs_new_inode(struct super_block *sb, umode_t mode);
/* A symbolic link whose body lives in memory, pinned like testfs_make's
 * entries; NULL when it cannot be made. */
struct dentry *testfs_make_link(struct dentry *dir, const char *name, const char *target);
/* Makes the directory where (an absolute name) and mounts a fresh
 * instance there in the caller's namespace; root gets the instance's
 * root, referenced.  0 or an error. */
int testfs_attach(const char *where, struct path *root);
/* Detaches what testfs_attach mounted, drops root and removes where. */
void testfs_detach(const char *where, struct path *root);
/* The path walk's slow lookup, for the parallel-lookup cases. */
struct dentry *testfs_lookup_slow(struct dentry *dir, const struct qstr *name);
}

#endif
