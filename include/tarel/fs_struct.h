/* A task's root directory, working directory and file-creation mask,
 * shared by the threads that share file-system context.
 *
 * Writers of root and pwd hold lock and bump seq around the change (with
 * preemption off between the bumps); lock-free readers copy both under
 * seq and retry. */
#ifndef _TAREL_FS_STRUCT_H
#define _TAREL_FS_STRUCT_H

#include <tarel/path.h>
#include <tarel/seqlock.h>
#include <tarel/spinlock.h>

struct task_struct;

struct fs_struct {
	int users;
	spinlock_t lock;
	seqcount_t seq;
	int umask;
	int in_exec;
	struct path root, pwd;
};

extern "C" {
extern struct fs_struct init_fs;
extern struct kmem_cache *fs_cachep;

void exit_fs(struct task_struct *tsk);
void set_fs_root(struct fs_struct *fs, const struct path *path);
void set_fs_pwd(struct fs_struct *fs, const struct path *path);
struct fs_struct *copy_fs_struct(struct fs_struct *old);
void free_fs_struct(struct fs_struct *fs);
[[nodiscard]] int unshare_fs_struct(void);
int current_umask(void);
void fs_struct_init(void);
/* Moves every task's root and working directory at old_root to new_root. */
void chroot_fs_refs(const struct path *old_root, const struct path *new_root);
}

static inline void get_fs_root(struct fs_struct *fs, struct path *root)
{
	spin_lock(&fs->lock);
	*root = fs->root;
	path_get(root);
	spin_unlock(&fs->lock);
}

static inline void get_fs_pwd(struct fs_struct *fs, struct path *pwd)
{
	spin_lock(&fs->lock);
	*pwd = fs->pwd;
	path_get(pwd);
	spin_unlock(&fs->lock);
}

#endif
