/* Register sets: what debuggers (ptrace's register-set requests) and core
 * dumps read and write of a stopped task, one callback table per set. */
#ifndef _TAREL_REGSET_H
#define _TAREL_REGSET_H

#include <tarel/errno.h>
#include <tarel/string.h>
#include <tarel/types.h>
#include <tarel/uaccess.h>

struct task_struct;
struct user_regset;

/* Entries of the set in use, or 0. */
typedef int user_regset_active_fn(struct task_struct *target, const struct user_regset *regset);
/* Reads or writes count bytes from pos; exactly one of the buffers is
 * used.  0 or a negative errno. */
typedef int user_regset_get_fn(struct task_struct *target, const struct user_regset *regset,
			       unsigned int pos, unsigned int count, void *kbuf,
			       void __user *ubuf);
typedef int user_regset_set_fn(struct task_struct *target, const struct user_regset *regset,
			       unsigned int pos, unsigned int count, const void *kbuf,
			       const void __user *ubuf);

struct user_regset {
	user_regset_get_fn *get;
	user_regset_set_fn *set;
	user_regset_active_fn *active;
	unsigned int n;     /* entries */
	unsigned int size;  /* bytes per entry */
	unsigned int align;
	unsigned int bias;
	unsigned int core_note_type;
};

/* The window [pos, pos + count) of data that lies within
 * [start_pos, end_pos) is copied out and the window advanced past it. */
[[nodiscard]] static inline int user_regset_copyout(unsigned int *pos, unsigned int *count,
						    void **kbuf, void __user **ubuf,
						    const void *data, int start_pos, int end_pos)
{
	if (*count == 0)
		return 0;
	if (*pos < (unsigned int)end_pos) {
		unsigned int copy = (unsigned int)end_pos - *pos;

		if (copy > *count)
			copy = *count;
		data = (const u8 *)data + (*pos - (unsigned int)start_pos);
		if (*kbuf) {
			memcpy(*kbuf, data, copy);
			*kbuf = (u8 *)*kbuf + copy;
		} else if (copy_to_user(*ubuf, data, copy)) {
			return -EFAULT;
		} else {
			*ubuf = (u8 __user *)*ubuf + copy;
		}
		*pos += copy;
		*count -= copy;
	}
	return 0;
}

[[nodiscard]] static inline int user_regset_copyin(unsigned int *pos, unsigned int *count,
						   const void **kbuf, const void __user **ubuf,
						   void *data, int start_pos, int end_pos)
{
	if (*count == 0)
		return 0;
	if (*pos < (unsigned int)end_pos) {
		unsigned int copy = (unsigned int)end_pos - *pos;

		if (copy > *count)
			copy = *count;
		data = (u8 *)data + (*pos - (unsigned int)start_pos);
		if (*kbuf) {
			memcpy(data, *kbuf, copy);
			*kbuf = (const u8 *)*kbuf + copy;
		} else if (copy_from_user(data, *ubuf, copy)) {
			return -EFAULT;
		} else {
			*ubuf = (const u8 __user *)*ubuf + copy;
		}
		*pos += copy;
		*count -= copy;
	}
	return 0;
}

#endif
