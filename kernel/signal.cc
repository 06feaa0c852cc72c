/* Signals. */

#include <tarel/errno.h>
#include <tarel/restart_block.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/signal.h>
#include <tarel/start_kernel.h>

/* Temporary: Signals come with processes. */
extern "C" void signals_init(void)
{
}

extern "C" struct sighand_struct *__lock_task_sighand(struct task_struct *tsk,
						      unsigned long *flags)
{
	struct sighand_struct *sighand;

	*flags = 0;
	rcu_read_lock();
	for (;;) {
		sighand = rcu_dereference(tsk->sighand);
		if (unlikely(sighand == nullptr))
			break;
		/* The cache is type-safe under RCU: the object may have been
		 * freed and reused meanwhile, so the task must still point at
		 * it once its lock is held. */
		spin_lock(&sighand->siglock);
		if (likely(sighand == tsk->sighand))
			break;
		spin_unlock(&sighand->siglock);
	}
	rcu_read_unlock();
	return sighand;
}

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
