/* The security framework. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Security modules come with the security framework. */
extern "C" int security_init(void)
{
	return 0;
}

#include <tarel/security.h>

/* Temporary: no security module decides until the framework lands. */
extern "C" int security_task_setscheduler(struct task_struct *p)
{
	return 0;
}

extern "C" int security_task_getscheduler(struct task_struct *p)
{
	return 0;
}

extern "C" int security_task_setnice(struct task_struct *p, int nice)
{
	return 0;
}

/* Temporary: no security module keeps state for file-system objects or
 * refuses them until the framework lands. */
extern "C" {
int security_inode_alloc(struct inode *inode)
{
	return 0;
}

void security_inode_free(struct inode *inode)
{
}

void security_d_instantiate(struct dentry *dentry, struct inode *inode)
{
}

int security_inode_need_killpriv(struct dentry *dentry)
{
	return 0;
}

int security_inode_killpriv(struct dentry *dentry)
{
	return 0;
}

int security_inode_setattr(struct dentry *dentry, struct iattr *attr)
{
	return 0;
}

int security_inode_permission(struct inode *inode, int mask)
{
	return 0;
}

int security_sb_alloc(struct super_block *sb)
{
	return 0;
}

void security_sb_free(struct super_block *sb)
{
}

int security_sb_copy_data(char *orig, char *copy)
{
	return 0;
}

int security_sb_kern_mount(struct super_block *sb, int flags, void *data)
{
	return 0;
}
}
