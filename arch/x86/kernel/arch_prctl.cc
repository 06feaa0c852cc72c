/* arch_prctl: the 64-bit operations (the FS and GS bases of the calling
 * task or of a stopped child it traces) and the system-call entries. */
#include <asm/msr.h>
#include <asm/msr-index.h>
#include <asm/task_modes.h>
#include <tarel/compat.h>
#include <tarel/errno.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/syscalls.h>
#include <tarel/uaccess.h>

#ifdef TAREL_HOSTED
/* A test process keeps its own segment registers. */
static void load_fs_index(unsigned short sel)
{
}

static void load_gs_index(unsigned short sel)
{
}
#else
#include <asm/paravirt.h>

static void load_fs_index(unsigned short sel)
{
	asm volatile("mov %0, %%fs" : : "r"((unsigned int)sel) : "memory");
}

static void load_gs_index(unsigned short sel)
{
	native_load_gs_index(sel);
}
#endif

/* Writes one base of the current task; the saved selector is 0 and the
 * saved base the argument, so the switch keeps it. */
static long set_base(struct task_struct *task, bool fs, unsigned long base)
{
	long ret = 0;

	/* The top page of the user half is not a valid base either. */
	if (base >= TASK_SIZE_MAX)
		return -EPERM;

	preempt_disable();
	if (fs) {
		task->thread.fsindex = 0;
		task->thread.fsbase = base;
	} else {
		task->thread.gsindex = 0;
		task->thread.gsbase = base;
	}
	if (task == current) {
		if (fs) {
			load_fs_index(0);
			ret = wrmsrl_safe(MSR_FS_BASE, base);
		} else {
			/* The kernel GS base becomes the user one at the
			 * return to user mode. */
			load_gs_index(0);
			ret = wrmsrl_safe(MSR_KERNEL_GS_BASE, base);
		}
	}
	preempt_enable();
	return ret;
}

static long get_base(struct task_struct *task, bool fs, unsigned long arg2)
{
	unsigned long base;

	if (task == current)
		rdmsrl(fs ? MSR_FS_BASE : MSR_KERNEL_GS_BASE, base);
	else
		base = fs ? task->thread.fsbase : task->thread.gsbase;
	return put_user(base, (unsigned long __user *)arg2);
}

extern "C" long do_arch_prctl_64(struct task_struct *task, int option, unsigned long arg2)
{
	switch (option) {
	case ARCH_SET_GS:
		return set_base(task, false, arg2);
	case ARCH_SET_FS:
		return set_base(task, true, arg2);
	case ARCH_GET_FS:
		return get_base(task, true, arg2);
	case ARCH_GET_GS:
		return get_base(task, false, arg2);
	}
	/* The vDSO codes come with the vDSO's mapping. */
	return -EINVAL;
}

/* 64-bit callers reach both sets of codes. */
SYSCALL_DEFINE2(arch_prctl, int, option, unsigned long, arg2)
{
	long ret = do_arch_prctl_64(current, option, arg2);

	if (ret == -EINVAL)
		ret = do_arch_prctl_common(current, option, arg2);
	return ret;
}

/* 32-bit callers have no 64-bit bases to set. */
COMPAT_SYSCALL_DEFINE2(arch_prctl, int, option, unsigned long, arg2)
{
	return do_arch_prctl_common(current, option, arg2);
}
