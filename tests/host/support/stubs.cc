/* Host stand-ins for kernel services that the units under test call but
 * that have no meaning in a test process.  Each keeps the kernel's name and
 * signature. */

#include <tarel/cpu.h>

/* A test process changes its CPU masks only between cases: the hot-plug
 * read lock has nothing to keep still. */
extern "C" void cpus_read_lock(void)
{
}

extern "C" void cpus_read_unlock(void)
{
}

/* The tick's per-processor entries call into the scheduler, CPU-time
 * accounting and RCU; a test that needs one of them links the real unit,
 * whose definition takes the place of these. */
struct task_struct;
extern "C" __attribute__((weak)) void account_process_tick(struct task_struct *p, int user_tick)
{
}

extern "C" __attribute__((weak)) void rcu_check_callbacks(int user)
{
}

extern "C" __attribute__((weak)) void scheduler_tick(void)
{
}

extern "C" __attribute__((weak)) void run_posix_cpu_timers(struct task_struct *tsk)
{
}

/* No test process suspends: hot-plug steps never run for frozen tasks,
 * unless a test links the hot-plug state machine, whose flag this is. */
extern "C" __attribute__((weak)) bool cpuhp_tasks_frozen = false;

#include <tarel/errno.h>
#include <tarel/sysctl.h>

/* No settings file reaches a handler in a test process.  Weak: a test
 * that converts text brings its own. */
extern "C" __weak int proc_dointvec_minmax(struct ctl_table *table, int write, void __user *buffer,
					   size_t *lenp, loff_t *ppos)
{
	return -EINVAL;
}

extern "C" __weak int proc_dostring(struct ctl_table *table, int write, void __user *buffer,
				    size_t *lenp, loff_t *ppos)
{
	return -EINVAL;
}

extern "C" __weak void proc_sys_poll_notify(struct ctl_table_poll *poll)
{
}

/* The boot task's root and working directory record: no file system is
 * ever mounted in a test process. */
#include <tarel/fs_struct.h>
extern "C" {
struct fs_struct init_fs;
}

/* The hardened check of the kernel side of user copies looks at slab
 * pages and the task stack of the image; a test process has neither, so
 * its buffers pass. */
extern "C" __attribute__((weak)) void __check_object_size(const void *ptr, unsigned long n,
							   bool to_user)
{
}

/* The readers of user segment arrays (the open-files code) and the pinning
 * of user pages (the address-space code): a test process links neither
 * unless it brings a double of its own. */
struct iovec;
struct page;
extern "C" __attribute__((weak)) long rw_copy_check_uvector(int type, const struct iovec *uvector,
							     unsigned long nr_segs,
							     unsigned long fast_segs,
							     struct iovec *fast_pointer,
							     struct iovec **ret_pointer)
{
	*ret_pointer = fast_pointer;
	return -22; /* -EINVAL */
}

extern "C" __attribute__((weak)) int get_user_pages_fast(unsigned long start, int nr_pages,
							  int write, struct page **pages)
{
	return -14; /* -EFAULT */
}

struct compat_iovec;
extern "C" __attribute__((weak)) long compat_rw_copy_check_uvector(
	int type, const struct compat_iovec *uvector, unsigned long nr_segs,
	unsigned long fast_segs, struct iovec *fast_pointer, struct iovec **ret_pointer)
{
	*ret_pointer = fast_pointer;
	return -22; /* -EINVAL */
}

/* A test process has no image of its own to patch. */
extern "C" __attribute__((weak)) void alternative_instructions(void)
{
}
