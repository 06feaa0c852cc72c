/* The security framework's hooks.
 *
 * Every security decision of the system goes through one security_ call
 * here; none of them is made by a module directly.  A verdict call answers
 * 0 (allowed) or a negative errno (refused); a notify call answers nothing.
 * Each call may sleep exactly when its caller may: the calls add no lock
 * and no allocation of their own. */
#ifndef _TAREL_SECURITY_H
#define _TAREL_SECURITY_H

#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/types.h>

struct dentry;
struct file;
struct fown_struct;
struct inode;
struct iattr;
struct kernel_siginfo;
struct mm_struct;
struct path;
struct qstr;
struct rlimit;
struct seq_file;
struct super_block;
struct tarel_binprm;
struct task_struct;
struct timespec64;
struct timezone;
struct user_namespace;
struct vfsmount;
struct vm_area_struct;
struct xattr;
enum kernel_read_file_id : int;

/* What data loaded into the kernel from outside a file is for. */
enum kernel_load_data_id {
	LOADING_UNKNOWN,
	LOADING_FIRMWARE,
	LOADING_FIRMWARE_PREALLOC_BUFFER,
	LOADING_MODULE,
	LOADING_KEXEC_IMAGE,
	LOADING_KEXEC_INITRAMFS,
	LOADING_POLICY,
	LOADING_X509_CERTIFICATE,
	LOADING_MAX_ID,
};

/* Mount options a security module parsed out of a mount's data: parallel
 * arrays of option strings and option codes, num_mnt_opts of each. */
struct security_mnt_opts {
	char **mnt_opts;
	int *mnt_opts_flags;
	int num_mnt_opts;
};

/* Writes the security attributes a module chose for a new inode (an
 * array ended by a record without a name). */
typedef int (*initxattrs)(struct inode *inode, const struct xattr *xattr_array, void *fs_data);

/* Ask security_capable to leave no audit record of the check. */
#define CAP_OPT_NOAUDIT 0x2

extern "C" {
int security_init(void);

/* Process privileges and system-wide operations. */
int security_ptrace_access_check(struct task_struct *child, unsigned int mode);
int security_ptrace_traceme(struct task_struct *parent);
int security_capget(struct task_struct *target, kernel_cap_t *effective, kernel_cap_t *inheritable,
		    kernel_cap_t *permitted);
int security_capset(struct cred *new_cred, const struct cred *old, const kernel_cap_t *effective,
		    const kernel_cap_t *inheritable, const kernel_cap_t *permitted);
int security_capable(const struct cred *cred, struct user_namespace *ns, int cap, unsigned int opts);
int security_quotactl(int cmds, int type, int id, struct super_block *sb);
int security_quota_on(struct dentry *dentry);
int security_syslog(int type);
int security_settime64(const struct timespec64 *ts, const struct timezone *tz);
/* Whether pages more pages may be committed to mm: 0 or -ENOMEM. */
int security_vm_enough_memory_mm(struct mm_struct *mm, long pages);

/* Program execution. */
int security_bprm_set_creds(struct tarel_binprm *bprm);
int security_bprm_check(struct tarel_binprm *bprm);
void security_bprm_committing_creds(struct tarel_binprm *bprm);
void security_bprm_committed_creds(struct tarel_binprm *bprm);

/* Super blocks and mounts. */
int security_sb_alloc(struct super_block *sb);
void security_sb_free(struct super_block *sb);
int security_sb_copy_data(char *orig, char *copy);
int security_sb_remount(struct super_block *sb, void *data);
int security_sb_kern_mount(struct super_block *sb, int flags, void *data);
int security_sb_show_options(struct seq_file *m, struct super_block *sb);
int security_sb_statfs(struct dentry *dentry);
int security_sb_mount(const char *dev_name, const struct path *path, const char *type, unsigned long flags,
		      void *data);
int security_sb_umount(struct vfsmount *mnt, int flags);
int security_sb_pivotroot(const struct path *old_path, const struct path *new_path);
int security_sb_set_mnt_opts(struct super_block *sb, struct security_mnt_opts *opts, unsigned long kern_flags,
			     unsigned long *set_kern_flags);
int security_sb_clone_mnt_opts(const struct super_block *oldsb, struct super_block *newsb,
			       unsigned long kern_flags, unsigned long *set_kern_flags);
int security_sb_parse_opts_str(char *options, struct security_mnt_opts *opts);

/* Dentries. */
int security_dentry_init_security(struct dentry *dentry, int mode, const struct qstr *name, void **ctx,
				  u32 *ctxlen);
int security_dentry_create_files_as(struct dentry *dentry, int mode, struct qstr *name,
				    const struct cred *old, struct cred *new_cred);

/* Path-based operations. */
int security_path_unlink(const struct path *dir, struct dentry *dentry);
int security_path_mkdir(const struct path *dir, struct dentry *dentry, umode_t mode);
int security_path_rmdir(const struct path *dir, struct dentry *dentry);
int security_path_mknod(const struct path *dir, struct dentry *dentry, umode_t mode, unsigned int dev);
int security_path_truncate(const struct path *path);
int security_path_symlink(const struct path *dir, struct dentry *dentry, const char *old_name);
int security_path_link(struct dentry *old_dentry, const struct path *new_dir, struct dentry *new_dentry);
int security_path_rename(const struct path *old_dir, struct dentry *old_dentry, const struct path *new_dir,
			 struct dentry *new_dentry, unsigned int flags);
int security_path_chmod(const struct path *path, umode_t mode);
int security_path_chown(const struct path *path, kuid_t uid, kgid_t gid);
int security_path_chroot(const struct path *path);

/* Inodes and extended attributes. */
int security_inode_alloc(struct inode *inode);
void security_inode_free(struct inode *inode);
int security_inode_init_security(struct inode *inode, struct inode *dir, const struct qstr *qstr,
				 initxattrs initxattrs, void *fs_data);
int security_old_inode_init_security(struct inode *inode, struct inode *dir, const struct qstr *qstr,
				     const char **name, void **value, size_t *len);
int security_inode_create(struct inode *dir, struct dentry *dentry, umode_t mode);
int security_inode_link(struct dentry *old_dentry, struct inode *dir, struct dentry *new_dentry);
int security_inode_unlink(struct inode *dir, struct dentry *dentry);
int security_inode_symlink(struct inode *dir, struct dentry *dentry, const char *old_name);
int security_inode_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode);
int security_inode_rmdir(struct inode *dir, struct dentry *dentry);
/* dev is a device number (dev_t). */
int security_inode_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, u32 dev);
int security_inode_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			  struct dentry *new_dentry, unsigned int flags);
int security_inode_readlink(struct dentry *dentry);
int security_inode_follow_link(struct dentry *dentry, struct inode *inode, bool rcu);
int security_inode_permission(struct inode *inode, int mask);
int security_inode_setattr(struct dentry *dentry, struct iattr *attr);
int security_inode_getattr(const struct path *path);
int security_inode_setxattr(struct dentry *dentry, const char *name, const void *value, size_t size,
			    int flags);
void security_inode_post_setxattr(struct dentry *dentry, const char *name, const void *value, size_t size,
				  int flags);
int security_inode_getxattr(struct dentry *dentry, const char *name);
int security_inode_listxattr(struct dentry *dentry);
int security_inode_removexattr(struct dentry *dentry, const char *name);
int security_inode_need_killpriv(struct dentry *dentry);
int security_inode_killpriv(struct dentry *dentry);
int security_inode_getsecurity(struct inode *inode, const char *name, void **buffer, bool alloc);
int security_inode_setsecurity(struct inode *inode, const char *name, const void *value, size_t size,
			       int flags);
int security_inode_listsecurity(struct inode *inode, char *buffer, size_t buffer_size);
void security_inode_getsecid(struct inode *inode, u32 *secid);
int security_inode_copy_up(struct dentry *src, struct cred **new_cred);
int security_inode_copy_up_xattr(const char *name);

/* Open files and mappings. */
int security_file_permission(struct file *file, int mask);
int security_file_alloc(struct file *file);
void security_file_free(struct file *file);
int security_file_ioctl(struct file *file, unsigned int cmd, unsigned long arg);
int security_mmap_addr(unsigned long addr);
int security_mmap_file(struct file *file, unsigned long prot, unsigned long flags);
int security_file_mprotect(struct vm_area_struct *vma, unsigned long reqprot, unsigned long prot);
int security_file_lock(struct file *file, unsigned int cmd);
int security_file_fcntl(struct file *file, unsigned int cmd, unsigned long arg);
void security_file_set_fowner(struct file *file);
int security_file_send_sigiotask(struct task_struct *tsk, struct fown_struct *fown, int sig);
int security_file_receive(struct file *file);
int security_file_open(struct file *file);

/* Tasks, credentials and kernel loading. */
int security_task_alloc(struct task_struct *task, unsigned long clone_flags);
void security_task_free(struct task_struct *task);
int security_cred_alloc_blank(struct cred *cred, gfp_t gfp);
void security_cred_free(struct cred *cred);
int security_prepare_creds(struct cred *new_cred, const struct cred *old, gfp_t gfp);
void security_transfer_creds(struct cred *new_cred, const struct cred *old);
void security_cred_getsecid(const struct cred *c, u32 *secid);
int security_kernel_act_as(struct cred *new_cred, u32 secid);
int security_kernel_create_files_as(struct cred *new_cred, struct inode *inode);
int security_kernel_load_data(enum kernel_load_data_id id);
int security_kernel_read_file(struct file *file, enum kernel_read_file_id id);
int security_kernel_post_read_file(struct file *file, char *buf, loff_t size, enum kernel_read_file_id id);
int security_kernel_module_request(char *kmod_name);
int security_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags);
int security_task_setpgid(struct task_struct *p, pid_t pgid);
int security_task_getpgid(struct task_struct *p);
int security_task_getsid(struct task_struct *p);
void security_task_getsecid(struct task_struct *p, u32 *secid);
/* Whether the caller may renice, change or read p's I/O priority or scheduling. */
int security_task_setnice(struct task_struct *p, int nice);
int security_task_setioprio(struct task_struct *p, int ioprio);
int security_task_getioprio(struct task_struct *p);
int security_task_prlimit(const struct cred *cred, const struct cred *tcred, unsigned int flags);
int security_task_setrlimit(struct task_struct *p, unsigned int resource, struct rlimit *new_rlim);
int security_task_setscheduler(struct task_struct *p);
int security_task_getscheduler(struct task_struct *p);
int security_task_movememory(struct task_struct *p);
int security_task_kill(struct task_struct *p, struct kernel_siginfo *info, int sig, const struct cred *cred);
/* -ENOSYS: no module handles the option, the caller handles it itself. */
int security_task_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4,
			unsigned long arg5);
void security_task_to_inode(struct task_struct *p, struct inode *inode);

/* Procattr and security contexts. */
void security_d_instantiate(struct dentry *dentry, struct inode *inode);
int security_getprocattr(struct task_struct *p, char *name, char **value);
int security_setprocattr(const char *name, void *value, size_t size);
int security_ismaclabel(const char *name);
int security_secid_to_secctx(u32 secid, char **secdata, u32 *seclen);
int security_secctx_to_secid(const char *secdata, u32 seclen, u32 *secid);
void security_release_secctx(char *secdata, u32 seclen);
void security_inode_invalidate_secctx(struct inode *inode);
int security_inode_notifysecctx(struct inode *inode, void *ctx, u32 ctxlen);
int security_inode_setsecctx(struct dentry *dentry, void *ctx, u32 ctxlen);
int security_inode_getsecctx(struct inode *inode, void **ctx, u32 *ctxlen);
}

#endif
