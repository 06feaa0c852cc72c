/* Root and working directory records.
 *
 * Lock order: the task lock before an fs_struct's lock. */

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/fs_struct.h>
#include <tarel/init.h>
#include <tarel/rculist.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/slab.h>

extern "C" {
struct fs_struct init_fs = {
	.users = 1,
	.lock = __SPIN_LOCK_INITIALIZER(init_fs.lock),
	.seq = SEQCNT_ZERO(init_fs.seq),
	.umask = 0022,
};

struct kmem_cache *fs_cachep __read_mostly;
}

static inline void fs_seq_begin(struct fs_struct *fs)
{
	preempt_disable();
	raw_write_seqcount_begin(&fs->seq);
}

static inline void fs_seq_end(struct fs_struct *fs)
{
	raw_write_seqcount_end(&fs->seq);
	preempt_enable();
}

/* Installs *path as the root (or working directory); the old one's
 * reference is dropped after unlocking. */
static void set_fs_path(struct fs_struct *fs, struct path *slot, const struct path *path)
{
	struct path old;

	path_get(path);
	spin_lock(&fs->lock);
	fs_seq_begin(fs);
	old = *slot;
	*slot = *path;
	fs_seq_end(fs);
	spin_unlock(&fs->lock);
	if (old.dentry)
		path_put(&old);
}

extern "C" void set_fs_root(struct fs_struct *fs, const struct path *path)
{
	set_fs_path(fs, &fs->root, path);
}

extern "C" void set_fs_pwd(struct fs_struct *fs, const struct path *path)
{
	set_fs_path(fs, &fs->pwd, path);
}

static inline int replace_path(struct path *p, const struct path *old, const struct path *new_path)
{
	if (likely(p->dentry != old->dentry || p->mnt != old->mnt))
		return 0;
	*p = *new_path;
	return 1;
}

/* Temporary: the task list is walked under RCU (task locks and fs_struct
 * locks may sleep there) until the process code brings tasklist_lock. */
extern "C" void chroot_fs_refs(const struct path *old_root, const struct path *new_root)
{
	struct task_struct *p;
	struct fs_struct *fs;
	int count = 0;

	rcu_read_lock();
	list_for_each_entry_rcu(p, &init_task.tasks, tasks) {
		task_lock(p);
		fs = p->fs;
		if (fs) {
			int hits = 0;

			spin_lock(&fs->lock);
			fs_seq_begin(fs);
			hits += replace_path(&fs->root, old_root, new_root);
			hits += replace_path(&fs->pwd, old_root, new_root);
			fs_seq_end(fs);
			while (hits--) {
				count++;
				path_get(new_root);
			}
			spin_unlock(&fs->lock);
		}
		task_unlock(p);
	}
	rcu_read_unlock();
	while (count--)
		path_put(old_root);
}

extern "C" void free_fs_struct(struct fs_struct *fs)
{
	path_put(&fs->root);
	path_put(&fs->pwd);
	kmem_cache_free(fs_cachep, fs);
}

extern "C" void exit_fs(struct task_struct *tsk)
{
	struct fs_struct *fs = tsk->fs;

	if (fs) {
		int kill;

		task_lock(tsk);
		spin_lock(&fs->lock);
		tsk->fs = nullptr;
		kill = !--fs->users;
		spin_unlock(&fs->lock);
		task_unlock(tsk);
		if (kill)
			free_fs_struct(fs);
	}
}

extern "C" struct fs_struct *copy_fs_struct(struct fs_struct *old)
{
	struct fs_struct *fs = (struct fs_struct *)kmem_cache_alloc(fs_cachep, GFP_KERNEL);

	if (fs) {
		fs->users = 1;
		fs->in_exec = 0;
		spin_lock_init(&fs->lock);
		seqcount_init(&fs->seq);
		fs->umask = old->umask;

		spin_lock(&old->lock);
		fs->root = old->root;
		path_get(&fs->root);
		fs->pwd = old->pwd;
		path_get(&fs->pwd);
		spin_unlock(&old->lock);
	}
	return fs;
}

extern "C" int unshare_fs_struct(void)
{
	struct fs_struct *fs = current->fs;
	struct fs_struct *new_fs = copy_fs_struct(fs);
	int kill;

	if (!new_fs)
		return -ENOMEM;

	task_lock(current);
	spin_lock(&fs->lock);
	kill = !--fs->users;
	current->fs = new_fs;
	spin_unlock(&fs->lock);
	task_unlock(current);

	if (kill)
		free_fs_struct(fs);
	return 0;
}
EXPORT_SYMBOL_GPL(unshare_fs_struct);

extern "C" int current_umask(void)
{
	return current->fs->umask;
}
EXPORT_SYMBOL(current_umask);

extern "C" void __init fs_struct_init(void)
{
	fs_cachep = kmem_cache_create("fs_cache", sizeof(struct fs_struct), 0,
				      SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, nullptr);
}
