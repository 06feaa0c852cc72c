/* Program execution. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Program execution (getname_kernel and do_execve) comes with processes: nothing can be executed yet. */
extern "C" int tarel_execute_program(const char *filename, const char *const *argv, const char *const *envp)
{
	return -ENOENT;
}
