/* The proc file system. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: proc comes with the kernel file systems. */
extern "C" void proc_root_init(void)
{
}

#include <tarel/proc_fs.h>

/* Temporary: a PID namespace gets its proc instance when proc can be
 * mounted; until then there is none to make or drop. */
extern "C" int pid_ns_prepare_proc(struct pid_namespace *ns)
{
	return 0;
}

extern "C" void pid_ns_release_proc(struct pid_namespace *ns)
{
}
