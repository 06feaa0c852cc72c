/* The registry of file-system types: a singly linked list in registration
 * order under file_systems_lock (a sleeping reader-writer lock).  A type
 * stays usable after the lock is dropped only through the module
 * reference its lookup took; unregistering waits for a grace period, so
 * the record may be freed or reused as soon as it returns. */

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/kmod.h>
#include <tarel/module.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/rwlock.h>
#include <tarel/seq_file.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/syscalls.h>
#include <tarel/uaccess.h>

static struct file_system_type *file_systems;
static DEFINE_RWLOCK(file_systems_lock);

extern "C" struct file_system_type *get_filesystem(struct file_system_type *fs)
{
	__module_get(fs->owner);
	return fs;
}

extern "C" void put_filesystem(struct file_system_type *fs)
{
	module_put(fs->owner);
}

/* The link pointing at the type named by the first len characters of name
 * (an exact match), or the final NULL link. */
static struct file_system_type **find_filesystem(const char *name, unsigned len)
{
	struct file_system_type **p;

	for (p = &file_systems; *p; p = &(*p)->next)
		if (strncmp((*p)->name, name, len) == 0 && !(*p)->name[len])
			break;
	return p;
}

extern "C" int register_filesystem(struct file_system_type *fs)
{
	int res = 0;
	struct file_system_type **p;

	BUG_ON(strchr(fs->name, '.'));
	if (fs->next)
		return -EBUSY;
	write_lock(&file_systems_lock);
	p = find_filesystem(fs->name, strlen(fs->name));
	if (*p)
		res = -EBUSY;
	else
		*p = fs;
	write_unlock(&file_systems_lock);
	return res;
}
EXPORT_SYMBOL(register_filesystem);

extern "C" int unregister_filesystem(struct file_system_type *fs)
{
	struct file_system_type **tmp;

	write_lock(&file_systems_lock);
	tmp = &file_systems;
	while (*tmp) {
		if (fs == *tmp) {
			*tmp = fs->next;
			fs->next = nullptr;
			write_unlock(&file_systems_lock);
			synchronize_rcu();
			return 0;
		}
		tmp = &(*tmp)->next;
	}
	write_unlock(&file_systems_lock);
	return -EINVAL;
}
EXPORT_SYMBOL(unregister_filesystem);

static int fs_index(const char __user *__name)
{
	struct file_system_type *tmp;
	struct filename *name;
	int err, index;

	name = getname(__name);
	err = PTR_ERR(name);
	if (IS_ERR(name))
		return err;

	err = -EINVAL;
	read_lock(&file_systems_lock);
	for (tmp = file_systems, index = 0; tmp; tmp = tmp->next, index++) {
		if (strcmp(tmp->name, name->name) == 0) {
			err = index;
			break;
		}
	}
	read_unlock(&file_systems_lock);
	putname(name);
	return err;
}

static int fs_name(unsigned int index, char __user *buf)
{
	struct file_system_type *tmp;
	int len, res;

	read_lock(&file_systems_lock);
	for (tmp = file_systems; tmp; tmp = tmp->next, index--)
		if (index == 0 && try_module_get(tmp->owner))
			break;
	read_unlock(&file_systems_lock);
	if (!tmp)
		return -EINVAL;

	/* The copy may fault and sleep: the module reference keeps the name. */
	len = strlen(tmp->name) + 1;
	res = copy_to_user(buf, tmp->name, len) ? -EFAULT : 0;
	put_filesystem(tmp);
	return res;
}

static int fs_maxindex(void)
{
	struct file_system_type *tmp;
	int index;

	read_lock(&file_systems_lock);
	for (tmp = file_systems, index = 0; tmp; tmp = tmp->next, index++)
		;
	read_unlock(&file_systems_lock);
	return index;
}

/* The old enumeration of file-system types. */
extern "C" long ksys_sysfs(int option, unsigned long arg1, unsigned long arg2)
{
	int retval = -EINVAL;

	switch (option) {
	case 1:
		retval = fs_index((const char __user *)arg1);
		break;
	case 2:
		retval = fs_name(arg1, (char __user *)arg2);
		break;
	case 3:
		retval = fs_maxindex();
		break;
	}
	return retval;
}

SYSCALL_DEFINE3(sysfs, int, option, unsigned long, arg1, unsigned long, arg2)
{
	return ksys_sysfs(option, arg1, arg2);
}

/* Lines stop once 4016 bytes are written, so that lines of at most 80
 * bytes stay within the page. */
extern "C" int get_filesystem_list(char *buf)
{
	int len = 0;
	struct file_system_type *tmp;

	read_lock(&file_systems_lock);
	tmp = file_systems;
	while (tmp && len < PAGE_SIZE - 80) {
		len += sprintf(buf + len, "%s\t%s\n",
			       (tmp->fs_flags & FSTYPE_NEEDS_DEVICE) ? "" : "nodev", tmp->name);
		tmp = tmp->next;
	}
	read_unlock(&file_systems_lock);
	return len;
}

/* The text of the "filesystems" file. */
extern "C" int filesystems_proc_show(struct seq_file *m, void *v)
{
	struct file_system_type *tmp;

	read_lock(&file_systems_lock);
	tmp = file_systems;
	while (tmp) {
		seq_printf(m, "%s\t%s\n", (tmp->fs_flags & FSTYPE_NEEDS_DEVICE) ? "" : "nodev",
			   tmp->name);
		tmp = tmp->next;
	}
	read_unlock(&file_systems_lock);
	return 0;
}

static struct file_system_type *__get_fs_type(const char *name, int len)
{
	struct file_system_type *fs;

	read_lock(&file_systems_lock);
	fs = *(find_filesystem(name, len));
	if (fs && !try_module_get(fs->owner))
		fs = nullptr;
	read_unlock(&file_systems_lock);
	return fs;
}

extern "C" struct file_system_type *get_fs_type(const char *name)
{
	struct file_system_type *fs;
	const char *dot = strchr(name, '.');
	int len = dot ? dot - name : strlen(name);

	fs = __get_fs_type(name, len);
	if (!fs && (request_module("fs-%.*s", len, name) == 0)) {
		fs = __get_fs_type(name, len);
		if (!fs)
			pr_warn_once("request_module fs-%.*s succeeded, but still no fs?\n", len, name);
	}

	if (dot && fs && !(fs->fs_flags & FSTYPE_HAS_SUBTYPE)) {
		put_filesystem(fs);
		fs = nullptr;
	}
	return fs;
}
EXPORT_SYMBOL(get_fs_type);
