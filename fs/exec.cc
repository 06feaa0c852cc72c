/* Program execution. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Program execution (getname_kernel and do_execve) comes with processes: nothing can be executed yet. */
extern "C" int tarel_execute_program(const char *filename, const char *const *argv, const char *const *envp)
{
	return -ENOENT;
}

#include <tarel/sched.h>
#include <tarel/string.h>

/* A task's name: at most 15 characters, NUL-padded, changed under the
 * task lock so that readers see a whole name. */
extern "C" void __set_task_comm(struct task_struct *tsk, const char *buf, bool exec)
{
	task_lock(tsk);
	strscpy_pad(tsk->comm, buf, sizeof(tsk->comm));
	task_unlock(tsk);
}

extern "C" char *__get_task_comm(char *buf, size_t buf_size, struct task_struct *tsk)
{
	task_lock(tsk);
	strscpy_pad(buf, tsk->comm, buf_size);
	task_unlock(tsk);
	return buf;
}

#include <tarel/bug.h>
#include <tarel/sched/coredump.h>

extern "C" {
int suid_dumpable = 0;
}

/* Other bits of the flags word change concurrently: the two low bits are
 * replaced with a compare-and-exchange. */
extern "C" void set_dumpable(struct mm_struct *mm, int value)
{
	unsigned long old_flags, new_flags;

	if (WARN_ON((unsigned int)value > SUID_DUMP_ROOT))
		return;
	old_flags = READ_ONCE(mm->flags);
	do {
		new_flags = (old_flags & ~MMF_DUMPABLE_MASK) | (unsigned long)value;
	} while (!__atomic_compare_exchange_n(&mm->flags, &old_flags, new_flags, false,
					      __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
}
