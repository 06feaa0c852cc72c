/* The security framework's hooks. */
#ifndef _TAREL_SECURITY_H
#define _TAREL_SECURITY_H

struct task_struct;
struct dentry;
struct inode;
struct iattr;
struct super_block;

extern "C" {
int security_init(void);
/* Whether the caller may change, read or renice p's scheduling: 0 or a
 * module's error. */
int security_task_setscheduler(struct task_struct *p);
int security_task_getscheduler(struct task_struct *p);
int security_task_setnice(struct task_struct *p, int nice);

[[nodiscard]] int security_inode_alloc(struct inode *inode);
void security_inode_free(struct inode *inode);
void security_d_instantiate(struct dentry *dentry, struct inode *inode);
[[nodiscard]] int security_inode_need_killpriv(struct dentry *dentry);
[[nodiscard]] int security_inode_killpriv(struct dentry *dentry);
[[nodiscard]] int security_inode_setattr(struct dentry *dentry, struct iattr *attr);
[[nodiscard]] int security_inode_permission(struct inode *inode, int mask);
[[nodiscard]] int security_sb_alloc(struct super_block *sb);
void security_sb_free(struct super_block *sb);
[[nodiscard]] int security_sb_copy_data(char *orig, char *copy);
[[nodiscard]] int security_sb_kern_mount(struct super_block *sb, int flags, void *data);
}

#endif
