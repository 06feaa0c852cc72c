/* The security framework: one call per decision point of the system.
 *
 * A wrapper runs its own fixed steps (the private-inode exemptions, the
 * stores it makes before asking anyone, the permission events after the
 * modules allowed) and asks the registered hooks of its point through one
 * of two walks: call_int_hook for a verdict (the first non-zero answer
 * ends the walk; with no hook the point's default answers) and
 * call_void_hook for a notification (every hook is told).  The capability
 * rules are always asked first; a wrapper whose rule is built calls it
 * before the walk.
 *
 * Private inodes (INODE_PRIVATE, the inodes of internal file systems) are
 * exempt from the checks: their tests come before any walk, so internal
 * file systems pay nothing.  Nothing here sleeps, locks or allocates; each
 * wrapper runs in its caller's context. */

#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/fsnotify_backend.h>
#include <tarel/integrity.h>
#include <tarel/mman.h>
#include <tarel/security.h>
#include <tarel/start_kernel.h>

/* Temporary: the module registry (the hook lists, security_add_hooks and
 * the modules beyond the capability rules) comes with the framework.
 * Until then no hook is registered at any point, so a verdict walk answers
 * its point's default and a notification reaches no one.  The framework
 * replaces these two walks and nothing else. */
#define call_int_hook(HOOK, IRC, ...) (IRC)
#define call_void_hook(HOOK, ...) \
	do {                      \
	} while (0)

/* Temporary: security modules come with the security framework. */
extern "C" int security_init(void)
{
	return 0;
}

/* The private-inode exemption of a dentry's or a path's inode. */
static inline bool dentry_private(const struct dentry *dentry)
{
	return IS_PRIVATE(d_backing_inode(dentry));
}

static inline bool path_private(const struct path *path)
{
	return dentry_private(path->dentry);
}

/* A rename is exempt when its source is private, or its target exists
 * and is private. */
static inline bool rename_private(const struct dentry *old_dentry, const struct dentry *new_dentry)
{
	return dentry_private(old_dentry) || (d_really_is_positive(new_dentry) && dentry_private(new_dentry));
}

/* The permission event of an open or a read: the parent's watchers first,
 * then the inode's own.  A write, or a file opened without notification,
 * makes none. */
static int fsnotify_perm(struct file *file, int mask)
{
	const struct path *path = &file->f_path;
	u32 event;
	int ret;

	if (file->f_mode & FILE_MODE_SILENT)
		return 0;
	if (mask & PERM_OPEN)
		event = FSN_OPEN_PERM;
	else if (mask & PERM_READ)
		event = FSN_ACCESS_PERM;
	else
		return 0;
	ret = __fsnotify_parent(path, path->dentry, event);
	if (ret)
		return ret;
	return fsnotify(file_inode(file), event, path, FSNOTIFY_EVENT_PATH, nullptr, 0);
}

extern "C" {

/* Process privileges and system-wide operations. */

int security_ptrace_access_check(struct task_struct *child, unsigned int mode)
{
	int ret = cap_ptrace_access_check(child, mode);

	if (ret)
		return ret;
	return call_int_hook(ptrace_access_check, 0, child, mode);
}

int security_ptrace_traceme(struct task_struct *parent)
{
	return call_int_hook(ptrace_traceme, 0, parent);
}

int security_capget(struct task_struct *target, kernel_cap_t *effective, kernel_cap_t *inheritable,
		    kernel_cap_t *permitted)
{
	return call_int_hook(capget, 0, target, effective, inheritable, permitted);
}

int security_capset(struct cred *new_cred, const struct cred *old, const kernel_cap_t *effective,
		    const kernel_cap_t *inheritable, const kernel_cap_t *permitted)
{
	return call_int_hook(capset, 0, new_cred, old, effective, inheritable, permitted);
}

int security_capable(const struct cred *cred, struct user_namespace *ns, int cap, unsigned int opts)
{
	int ret = cap_capable(cred, ns, cap, opts);

	if (ret)
		return ret;
	return call_int_hook(capable, 0, cred, ns, cap, opts);
}

int security_quotactl(int cmds, int type, int id, struct super_block *sb)
{
	return call_int_hook(quotactl, 0, cmds, type, id, sb);
}

int security_quota_on(struct dentry *dentry)
{
	return call_int_hook(quota_on, 0, dentry);
}

int security_syslog(int type)
{
	return call_int_hook(syslog, 0, type);
}

int security_settime64(const struct timespec64 *ts, const struct timezone *tz)
{
	return call_int_hook(settime, 0, ts, tz);
}

/* The administrator flag stays 1 until a hook answers 0 or less; the
 * overcommit rule then decides with it. */
int security_vm_enough_memory_mm(struct mm_struct *mm, long pages)
{
	int cap_sys_admin = 1;

	return __vm_enough_memory(mm, pages, cap_sys_admin);
}

/* Program execution. */

int security_bprm_set_creds(struct tarel_binprm *bprm)
{
	return call_int_hook(bprm_set_creds, 0, bprm);
}

int security_bprm_check(struct tarel_binprm *bprm)
{
	return call_int_hook(bprm_check_security, 0, bprm);
}

void security_bprm_committing_creds(struct tarel_binprm *bprm)
{
	call_void_hook(bprm_committing_creds, bprm);
}

void security_bprm_committed_creds(struct tarel_binprm *bprm)
{
	call_void_hook(bprm_committed_creds, bprm);
}

/* Super blocks and mounts. */

int security_sb_alloc(struct super_block *sb)
{
	return call_int_hook(sb_alloc_security, 0, sb);
}

void security_sb_free(struct super_block *sb)
{
	call_void_hook(sb_free_security, sb);
}

int security_sb_copy_data(char *orig, char *copy)
{
	return call_int_hook(sb_copy_data, 0, orig, copy);
}

int security_sb_remount(struct super_block *sb, void *data)
{
	return call_int_hook(sb_remount, 0, sb, data);
}

int security_sb_kern_mount(struct super_block *sb, int flags, void *data)
{
	return call_int_hook(sb_kern_mount, 0, sb, flags, data);
}

int security_sb_show_options(struct seq_file *m, struct super_block *sb)
{
	return call_int_hook(sb_show_options, 0, m, sb);
}

int security_sb_statfs(struct dentry *dentry)
{
	return call_int_hook(sb_statfs, 0, dentry);
}

int security_sb_mount(const char *dev_name, const struct path *path, const char *type, unsigned long flags,
		      void *data)
{
	return call_int_hook(sb_mount, 0, dev_name, path, type, flags, data);
}

int security_sb_umount(struct vfsmount *mnt, int flags)
{
	return call_int_hook(sb_umount, 0, mnt, flags);
}

int security_sb_pivotroot(const struct path *old_path, const struct path *new_path)
{
	return call_int_hook(sb_pivotroot, 0, old_path, new_path);
}

/* Options that no module takes cannot be applied. */
int security_sb_set_mnt_opts(struct super_block *sb, struct security_mnt_opts *opts, unsigned long kern_flags,
			     unsigned long *set_kern_flags)
{
	return call_int_hook(sb_set_mnt_opts, opts->num_mnt_opts ? -EOPNOTSUPP : 0, sb, opts, kern_flags,
			     set_kern_flags);
}

int security_sb_clone_mnt_opts(const struct super_block *oldsb, struct super_block *newsb,
			       unsigned long kern_flags, unsigned long *set_kern_flags)
{
	return call_int_hook(sb_clone_mnt_opts, 0, oldsb, newsb, kern_flags, set_kern_flags);
}

int security_sb_parse_opts_str(char *options, struct security_mnt_opts *opts)
{
	return call_int_hook(sb_parse_opts_str, 0, options, opts);
}

/* Dentries. */

int security_dentry_init_security(struct dentry *dentry, int mode, const struct qstr *name, void **ctx,
				  u32 *ctxlen)
{
	return call_int_hook(dentry_init_security, -EOPNOTSUPP, dentry, mode, name, ctx, ctxlen);
}

int security_dentry_create_files_as(struct dentry *dentry, int mode, struct qstr *name,
				    const struct cred *old, struct cred *new_cred)
{
	return call_int_hook(dentry_create_files_as, 0, dentry, mode, name, old, new_cred);
}

/* Path-based operations. */

int security_path_unlink(const struct path *dir, struct dentry *dentry)
{
	if (path_private(dir))
		return 0;
	return call_int_hook(path_unlink, 0, dir, dentry);
}

int security_path_mkdir(const struct path *dir, struct dentry *dentry, umode_t mode)
{
	if (path_private(dir))
		return 0;
	return call_int_hook(path_mkdir, 0, dir, dentry, mode);
}

int security_path_rmdir(const struct path *dir, struct dentry *dentry)
{
	if (path_private(dir))
		return 0;
	return call_int_hook(path_rmdir, 0, dir, dentry);
}

int security_path_mknod(const struct path *dir, struct dentry *dentry, umode_t mode, unsigned int dev)
{
	if (path_private(dir))
		return 0;
	return call_int_hook(path_mknod, 0, dir, dentry, mode, dev);
}

int security_path_truncate(const struct path *path)
{
	if (path_private(path))
		return 0;
	return call_int_hook(path_truncate, 0, path);
}

int security_path_symlink(const struct path *dir, struct dentry *dentry, const char *old_name)
{
	if (path_private(dir))
		return 0;
	return call_int_hook(path_symlink, 0, dir, dentry, old_name);
}

int security_path_link(struct dentry *old_dentry, const struct path *new_dir, struct dentry *new_dentry)
{
	if (dentry_private(old_dentry))
		return 0;
	return call_int_hook(path_link, 0, old_dentry, new_dir, new_dentry);
}

/* An exchange moves both names: the modules judge the swapped pair first,
 * then the pair as given.  The hooks get no flags. */
int security_path_rename(const struct path *old_dir, struct dentry *old_dentry, const struct path *new_dir,
			 struct dentry *new_dentry, unsigned int flags)
{
	if (rename_private(old_dentry, new_dentry))
		return 0;
	if (flags & RENAME_EXCHANGE) {
		int err = call_int_hook(path_rename, 0, new_dir, new_dentry, old_dir, old_dentry);

		if (err)
			return err;
	}
	return call_int_hook(path_rename, 0, old_dir, old_dentry, new_dir, new_dentry);
}

int security_path_chmod(const struct path *path, umode_t mode)
{
	if (path_private(path))
		return 0;
	return call_int_hook(path_chmod, 0, path, mode);
}

int security_path_chown(const struct path *path, kuid_t uid, kgid_t gid)
{
	if (path_private(path))
		return 0;
	return call_int_hook(path_chown, 0, path, uid, gid);
}

int security_path_chroot(const struct path *path)
{
	return call_int_hook(path_chroot, 0, path);
}

/* Inodes and extended attributes. */

int security_inode_alloc(struct inode *inode)
{
	inode->i_security = nullptr;
	return call_int_hook(inode_alloc_security, 0, inode);
}

void security_inode_free(struct inode *inode)
{
	integrity_inode_free(inode);
	call_void_hook(inode_free_security, inode);
}

/* With a callback the modules' attributes are written through it; no
 * module offering one is no failure. */
int security_inode_init_security(struct inode *inode, struct inode *dir, const struct qstr *qstr,
				 initxattrs initxattrs, void *fs_data)
{
	if (IS_PRIVATE(inode))
		return 0;
	if (!initxattrs)
		return call_int_hook(inode_init_security, -EOPNOTSUPP, inode, dir, qstr, nullptr, nullptr,
				     nullptr);
	/* No hook: nothing to write, and initxattrs is not called. */
	return 0;
}

int security_old_inode_init_security(struct inode *inode, struct inode *dir, const struct qstr *qstr,
				     const char **name, void **value, size_t *len)
{
	if (IS_PRIVATE(inode))
		return -EOPNOTSUPP;
	return call_int_hook(inode_init_security, -EOPNOTSUPP, inode, dir, qstr, name, value, len);
}

int security_inode_create(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	if (IS_PRIVATE(dir))
		return 0;
	return call_int_hook(inode_create, 0, dir, dentry, mode);
}

int security_inode_link(struct dentry *old_dentry, struct inode *dir, struct dentry *new_dentry)
{
	if (dentry_private(old_dentry))
		return 0;
	return call_int_hook(inode_link, 0, old_dentry, dir, new_dentry);
}

int security_inode_unlink(struct inode *dir, struct dentry *dentry)
{
	if (dentry_private(dentry))
		return 0;
	return call_int_hook(inode_unlink, 0, dir, dentry);
}

int security_inode_symlink(struct inode *dir, struct dentry *dentry, const char *old_name)
{
	if (IS_PRIVATE(dir))
		return 0;
	return call_int_hook(inode_symlink, 0, dir, dentry, old_name);
}

int security_inode_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	if (IS_PRIVATE(dir))
		return 0;
	return call_int_hook(inode_mkdir, 0, dir, dentry, mode);
}

int security_inode_rmdir(struct inode *dir, struct dentry *dentry)
{
	if (dentry_private(dentry))
		return 0;
	return call_int_hook(inode_rmdir, 0, dir, dentry);
}

int security_inode_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	if (IS_PRIVATE(dir))
		return 0;
	return call_int_hook(inode_mknod, 0, dir, dentry, mode, dev);
}

/* As security_path_rename. */
int security_inode_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			  struct dentry *new_dentry, unsigned int flags)
{
	if (rename_private(old_dentry, new_dentry))
		return 0;
	if (flags & RENAME_EXCHANGE) {
		int err = call_int_hook(inode_rename, 0, new_dir, new_dentry, old_dir, old_dentry);

		if (err)
			return err;
	}
	return call_int_hook(inode_rename, 0, old_dir, old_dentry, new_dir, new_dentry);
}

int security_inode_readlink(struct dentry *dentry)
{
	if (dentry_private(dentry))
		return 0;
	return call_int_hook(inode_readlink, 0, dentry);
}

int security_inode_follow_link(struct dentry *dentry, struct inode *inode, bool rcu)
{
	if (IS_PRIVATE(inode))
		return 0;
	return call_int_hook(inode_follow_link, 0, dentry, inode, rcu);
}

int security_inode_permission(struct inode *inode, int mask)
{
	if (IS_PRIVATE(inode))
		return 0;
	return call_int_hook(inode_permission, 0, inode, mask);
}

int security_inode_setattr(struct dentry *dentry, struct iattr *attr)
{
	if (dentry_private(dentry))
		return 0;
	return call_int_hook(inode_setattr, 0, dentry, attr);
}

int security_inode_getattr(const struct path *path)
{
	if (path_private(path))
		return 0;
	return call_int_hook(inode_getattr, 0, path);
}

/* Temporary: an answer of 1 (no module has an opinion) goes to the
 * capability rule of the security attributes, which comes with file
 * capabilities; until then the attribute calls, reached only through the
 * extended-attribute calls that come with it, allow. */
int security_inode_setxattr(struct dentry *dentry, const char *name, const void *value, size_t size,
			    int flags)
{
	if (dentry_private(dentry))
		return 0;
	int ret = call_int_hook(inode_setxattr, 1, dentry, name, value, size, flags);
	return ret == 1 ? 0 : ret;
}

void security_inode_post_setxattr(struct dentry *dentry, const char *name, const void *value, size_t size,
				  int flags)
{
	if (dentry_private(dentry))
		return;
	call_void_hook(inode_post_setxattr, dentry, name, value, size, flags);
}

int security_inode_getxattr(struct dentry *dentry, const char *name)
{
	if (dentry_private(dentry))
		return 0;
	return call_int_hook(inode_getxattr, 0, dentry, name);
}

int security_inode_listxattr(struct dentry *dentry)
{
	if (dentry_private(dentry))
		return 0;
	return call_int_hook(inode_listxattr, 0, dentry);
}

/* Temporary: as security_inode_setxattr. */
int security_inode_removexattr(struct dentry *dentry, const char *name)
{
	if (dentry_private(dentry))
		return 0;
	int ret = call_int_hook(inode_removexattr, 1, dentry, name);
	return ret == 1 ? 0 : ret;
}

int security_inode_need_killpriv(struct dentry *dentry)
{
	return call_int_hook(inode_need_killpriv, 0, dentry);
}

int security_inode_killpriv(struct dentry *dentry)
{
	return call_int_hook(inode_killpriv, 0, dentry);
}

/* A module that does not own the attribute answers -EOPNOTSUPP; so does
 * the call when no module owns it. */
int security_inode_getsecurity(struct inode *inode, const char *name, void **buffer, bool alloc)
{
	if (IS_PRIVATE(inode))
		return -EOPNOTSUPP;
	return call_int_hook(inode_getsecurity, -EOPNOTSUPP, inode, name, buffer, alloc);
}

int security_inode_setsecurity(struct inode *inode, const char *name, const void *value, size_t size,
			       int flags)
{
	if (IS_PRIVATE(inode))
		return -EOPNOTSUPP;
	return call_int_hook(inode_setsecurity, -EOPNOTSUPP, inode, name, value, size, flags);
}

int security_inode_listsecurity(struct inode *inode, char *buffer, size_t buffer_size)
{
	if (IS_PRIVATE(inode))
		return 0;
	return call_int_hook(inode_listsecurity, 0, inode, buffer, buffer_size);
}

/* The caller's value of *secid stands unless a module sets it. */
void security_inode_getsecid(struct inode *inode, u32 *secid)
{
	call_void_hook(inode_getsecid, inode, secid);
}

int security_inode_copy_up(struct dentry *src, struct cred **new_cred)
{
	return call_int_hook(inode_copy_up, 0, src, new_cred);
}

int security_inode_copy_up_xattr(const char *name)
{
	return call_int_hook(inode_copy_up_xattr, -EOPNOTSUPP, name);
}

/* Open files and mappings. */

int security_file_permission(struct file *file, int mask)
{
	int ret = call_int_hook(file_permission, 0, file, mask);

	if (ret)
		return ret;
	return fsnotify_perm(file, mask);
}

int security_file_alloc(struct file *file)
{
	return call_int_hook(file_alloc_security, 0, file);
}

void security_file_free(struct file *file)
{
	call_void_hook(file_free_security, file);
}

int security_file_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	return call_int_hook(file_ioctl, 0, file, cmd, arg);
}

int security_mmap_addr(unsigned long addr)
{
	return call_int_hook(mmap_addr, 0, addr);
}

/* Temporary: the modules also get the protection that the task's
 * read-implies-exec personality makes effective; it is computed here once
 * tasks carry a personality. */
int security_mmap_file(struct file *file, unsigned long prot, unsigned long flags)
{
	return call_int_hook(mmap_file, 0, file, prot, prot, flags);
}

int security_file_mprotect(struct vm_area_struct *vma, unsigned long reqprot, unsigned long prot)
{
	return call_int_hook(file_mprotect, 0, vma, reqprot, prot);
}

int security_file_lock(struct file *file, unsigned int cmd)
{
	return call_int_hook(file_lock, 0, file, cmd);
}

int security_file_fcntl(struct file *file, unsigned int cmd, unsigned long arg)
{
	return call_int_hook(file_fcntl, 0, file, cmd, arg);
}

void security_file_set_fowner(struct file *file)
{
	call_void_hook(file_set_fowner, file);
}

int security_file_send_sigiotask(struct task_struct *tsk, struct fown_struct *fown, int sig)
{
	return call_int_hook(file_send_sigiotask, 0, tsk, fown, sig);
}

int security_file_receive(struct file *file)
{
	return call_int_hook(file_receive, 0, file);
}

/* An open always makes the open-permission event, whatever the mask. */
int security_file_open(struct file *file)
{
	int ret = call_int_hook(file_open, 0, file);

	if (ret)
		return ret;
	return fsnotify_perm(file, PERM_OPEN);
}

/* Tasks, credentials and kernel loading. */

int security_task_alloc(struct task_struct *task, unsigned long clone_flags)
{
	return call_int_hook(task_alloc, 0, task, clone_flags);
}

void security_task_free(struct task_struct *task)
{
	call_void_hook(task_free, task);
}

int security_cred_alloc_blank(struct cred *cred, gfp_t gfp)
{
	return call_int_hook(cred_alloc_blank, 0, cred, gfp);
}

/* Credentials whose preparation failed before a module attached its blob
 * have nothing to free. */
void security_cred_free(struct cred *cred)
{
	if (unlikely(cred->security == nullptr))
		return;
	call_void_hook(cred_free, cred);
}

int security_prepare_creds(struct cred *new_cred, const struct cred *old, gfp_t gfp)
{
	return call_int_hook(cred_prepare, 0, new_cred, old, gfp);
}

void security_transfer_creds(struct cred *new_cred, const struct cred *old)
{
	call_void_hook(cred_transfer, new_cred, old);
}

void security_cred_getsecid(const struct cred *c, u32 *secid)
{
	*secid = 0;
	call_void_hook(cred_getsecid, c, secid);
}

int security_kernel_act_as(struct cred *new_cred, u32 secid)
{
	return call_int_hook(kernel_act_as, 0, new_cred, secid);
}

int security_kernel_create_files_as(struct cred *new_cred, struct inode *inode)
{
	return call_int_hook(kernel_create_files_as, 0, new_cred, inode);
}

int security_kernel_load_data(enum kernel_load_data_id id)
{
	return call_int_hook(kernel_load_data, 0, id);
}

int security_kernel_read_file(struct file *file, enum kernel_read_file_id id)
{
	return call_int_hook(kernel_read_file, 0, file, id);
}

int security_kernel_post_read_file(struct file *file, char *buf, loff_t size, enum kernel_read_file_id id)
{
	return call_int_hook(kernel_post_read_file, 0, file, buf, size, id);
}

/* When the modules allow, the integrity rules have the last word. */
int security_kernel_module_request(char *kmod_name)
{
	int ret = call_int_hook(kernel_module_request, 0, kmod_name);

	if (ret)
		return ret;
	return integrity_kernel_module_request(kmod_name);
}

int security_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags)
{
	int ret = cap_task_fix_setuid(new_cred, old, flags);

	if (ret)
		return ret;
	return call_int_hook(task_fix_setuid, 0, new_cred, old, flags);
}

int security_task_setpgid(struct task_struct *p, pid_t pgid)
{
	return call_int_hook(task_setpgid, 0, p, pgid);
}

int security_task_getpgid(struct task_struct *p)
{
	return call_int_hook(task_getpgid, 0, p);
}

int security_task_getsid(struct task_struct *p)
{
	return call_int_hook(task_getsid, 0, p);
}

void security_task_getsecid(struct task_struct *p, u32 *secid)
{
	*secid = 0;
	call_void_hook(task_getsecid, p, secid);
}

int security_task_setnice(struct task_struct *p, int nice)
{
	return call_int_hook(task_setnice, 0, p, nice);
}

int security_task_setioprio(struct task_struct *p, int ioprio)
{
	return call_int_hook(task_setioprio, 0, p, ioprio);
}

int security_task_getioprio(struct task_struct *p)
{
	return call_int_hook(task_getioprio, 0, p);
}

int security_task_prlimit(const struct cred *cred, const struct cred *tcred, unsigned int flags)
{
	return call_int_hook(task_prlimit, 0, cred, tcred, flags);
}

int security_task_setrlimit(struct task_struct *p, unsigned int resource, struct rlimit *new_rlim)
{
	return call_int_hook(task_setrlimit, 0, p, resource, new_rlim);
}

int security_task_setscheduler(struct task_struct *p)
{
	return call_int_hook(task_setscheduler, 0, p);
}

int security_task_getscheduler(struct task_struct *p)
{
	return call_int_hook(task_getscheduler, 0, p);
}

int security_task_movememory(struct task_struct *p)
{
	return call_int_hook(task_movememory, 0, p);
}

int security_task_kill(struct task_struct *p, struct kernel_siginfo *info, int sig, const struct cred *cred)
{
	return call_int_hook(task_kill, 0, p, info, sig, cred);
}

/* -ENOSYS until a module claims the option; a module's 0 is kept while
 * later modules are asked, any other answer is final. */
int security_task_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4,
			unsigned long arg5)
{
	return call_int_hook(task_prctl, -ENOSYS, option, arg2, arg3, arg4, arg5);
}

void security_task_to_inode(struct task_struct *p, struct inode *inode)
{
	call_void_hook(task_to_inode, p, inode);
}

/* Procattr and security contexts. */

void security_d_instantiate(struct dentry *dentry, struct inode *inode)
{
	if (inode && IS_PRIVATE(inode))
		return;
	call_void_hook(d_instantiate, dentry, inode);
}

int security_getprocattr(struct task_struct *p, char *name, char **value)
{
	return call_int_hook(getprocattr, -EINVAL, p, name, value);
}

int security_setprocattr(const char *name, void *value, size_t size)
{
	return call_int_hook(setprocattr, -EINVAL, name, value, size);
}

int security_ismaclabel(const char *name)
{
	return call_int_hook(ismaclabel, 0, name);
}

int security_secid_to_secctx(u32 secid, char **secdata, u32 *seclen)
{
	return call_int_hook(secid_to_secctx, -EOPNOTSUPP, secid, secdata, seclen);
}

int security_secctx_to_secid(const char *secdata, u32 seclen, u32 *secid)
{
	*secid = 0;
	return call_int_hook(secctx_to_secid, 0, secdata, seclen, secid);
}

void security_release_secctx(char *secdata, u32 seclen)
{
	call_void_hook(release_secctx, secdata, seclen);
}

void security_inode_invalidate_secctx(struct inode *inode)
{
	call_void_hook(inode_invalidate_secctx, inode);
}

int security_inode_notifysecctx(struct inode *inode, void *ctx, u32 ctxlen)
{
	return call_int_hook(inode_notifysecctx, 0, inode, ctx, ctxlen);
}

int security_inode_setsecctx(struct dentry *dentry, void *ctx, u32 ctxlen)
{
	return call_int_hook(inode_setsecctx, 0, dentry, ctx, ctxlen);
}

int security_inode_getsecctx(struct inode *inode, void **ctx, u32 *ctxlen)
{
	return call_int_hook(inode_getsecctx, -EOPNOTSUPP, inode, ctx, ctxlen);
}

} /* extern "C" */
