/* Signals. */

#include <tarel/errno.h>
#include <tarel/restart_block.h>
#include <tarel/start_kernel.h>

/* Temporary: Signals come with processes. */
extern "C" void signals_init(void)
{
}

#include <tarel/sched/signal.h>

/* Temporary: signal delivery comes with the signal code; until then a
 * signal sent by the kernel is not queued. */
extern "C" int send_sig(int sig, struct task_struct *p, int priv)
{
	return 0;
}

/* The restart function of a call that must not be restarted. */
extern "C" long do_no_restart_syscall(struct restart_block *param)
{
	return -EINTR;
}
