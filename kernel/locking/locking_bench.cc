/* Lock and wait hot paths, uncontended: each kind's lock and unlock, the
 * reader side of the reader-writer kinds, a semaphore's down and up, a
 * completion signalled and consumed, and a wake-up of an empty queue. */
#include <tarel/completion.h>
#include <tarel/kbench.h>
#include <tarel/mutex.h>
#include <tarel/percpu-rwsem.h>
#include <tarel/rwlock.h>
#include <tarel/rwsem.h>
#include <tarel/semaphore.h>
#include <tarel/spinlock.h>
#include <tarel/wait.h>

static DEFINE_RAW_SPINLOCK(bench_raw);
static DEFINE_SPINLOCK(bench_spin);
static DEFINE_MUTEX(bench_mutex);
static DEFINE_RWLOCK(bench_rwlock);
static DECLARE_RWSEM(bench_rwsem);
static DEFINE_SEMAPHORE(bench_sem);
static DECLARE_COMPLETION(bench_done);
static DECLARE_WAIT_QUEUE_HEAD(bench_wq);
static struct percpu_rw_semaphore bench_pcpu_rwsem;

static void raw_pair(struct kbench *b)
{
	raw_spin_lock(&bench_raw);
	raw_spin_unlock(&bench_raw);
}
KBENCH(raw_spin_lock_unlock, .op = raw_pair, .iters = 10000);

static void raw_irqsave_pair(struct kbench *b)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&bench_raw, flags);
	raw_spin_unlock_irqrestore(&bench_raw, flags);
}
KBENCH(raw_spin_lock_irqsave_restore, .op = raw_irqsave_pair, .iters = 10000);

static void spin_pair(struct kbench *b)
{
	spin_lock(&bench_spin);
	spin_unlock(&bench_spin);
}
KBENCH(spin_lock_unlock, .op = spin_pair, .iters = 10000);

static void mutex_pair(struct kbench *b)
{
	mutex_lock(&bench_mutex);
	mutex_unlock(&bench_mutex);
}
KBENCH(mutex_lock_unlock, .op = mutex_pair, .iters = 10000);

static void read_pair(struct kbench *b)
{
	read_lock(&bench_rwlock);
	read_unlock(&bench_rwlock);
}
KBENCH(read_lock_unlock, .op = read_pair, .iters = 10000);

static void write_pair(struct kbench *b)
{
	write_lock(&bench_rwlock);
	write_unlock(&bench_rwlock);
}
KBENCH(write_lock_unlock, .op = write_pair, .iters = 10000);

static void down_read_pair(struct kbench *b)
{
	down_read(&bench_rwsem);
	up_read(&bench_rwsem);
}
KBENCH(down_read_up_read, .op = down_read_pair, .iters = 10000);

static void down_write_pair(struct kbench *b)
{
	down_write(&bench_rwsem);
	up_write(&bench_rwsem);
}
KBENCH(down_write_up_write, .op = down_write_pair, .iters = 10000);

static void sem_pair(struct kbench *b)
{
	down(&bench_sem);
	up(&bench_sem);
}
KBENCH(down_up, .op = sem_pair, .iters = 10000);

static void complete_wait(struct kbench *b)
{
	complete(&bench_done);
	wait_for_completion(&bench_done);
}
KBENCH(complete_then_wait, .op = complete_wait, .iters = 10000);

static void wake_empty(struct kbench *b)
{
	wake_up(&bench_wq);
}
KBENCH(wake_up_empty_queue, .op = wake_empty, .iters = 10000);

static int pcpu_setup(struct kbench *b)
{
	return percpu_init_rwsem(&bench_pcpu_rwsem);
}

static void pcpu_teardown(struct kbench *b)
{
	percpu_free_rwsem(&bench_pcpu_rwsem);
}

static void pcpu_read_pair(struct kbench *b)
{
	percpu_down_read(&bench_pcpu_rwsem);
	percpu_up_read(&bench_pcpu_rwsem);
}
KBENCH(percpu_down_read_up_read, .op = pcpu_read_pair, .iters = 10000, .setup = pcpu_setup,
       .teardown = pcpu_teardown);
