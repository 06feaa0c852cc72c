/* Host stand-in for sleepable RCU: the real reader counters in per-CPU
 * data, and a grace period that waits until no reader of the domain is
 * left at all (host tests have few, short readers).  A callback runs
 * after such a wait, in the caller. */
#include <tarel/errno.h>
#include <tarel/percpu.h>
#include <tarel/srcu.h>

extern "C" int sched_yield(void);

extern "C" {

bool srcu_readers_active(struct srcu_struct *sp)
{
	unsigned long sum = 0;
	int cpu;

	for_each_possible_cpu(cpu) {
		struct srcu_data *sdp = per_cpu_ptr(sp->sda, cpu);

		sum += __atomic_load_n(&sdp->srcu_lock_count[0], __ATOMIC_SEQ_CST);
		sum += __atomic_load_n(&sdp->srcu_lock_count[1], __ATOMIC_SEQ_CST);
		sum -= __atomic_load_n(&sdp->srcu_unlock_count[0], __ATOMIC_SEQ_CST);
		sum -= __atomic_load_n(&sdp->srcu_unlock_count[1], __ATOMIC_SEQ_CST);
	}
	return sum;
}

int init_srcu_struct(struct srcu_struct *sp)
{
	sp->srcu_idx = 0;
	sp->sda = (struct srcu_data __percpu *)__alloc_percpu(sizeof(struct srcu_data), 64);
	if (!sp->sda)
		return -ENOMEM;
	sp->srcu_gp_seq_needed = 0;
	return 0;
}

void _cleanup_srcu_struct(struct srcu_struct *sp, bool quiesced)
{
	if (!sp->sda || srcu_readers_active(sp))
		return;
	free_percpu(sp->sda);
	sp->sda = NULL;
}

int __srcu_read_lock(struct srcu_struct *sp)
{
	int idx = READ_ONCE(sp->srcu_idx) & 0x1;

	this_cpu_inc(sp->sda->srcu_lock_count[idx]);
	__atomic_thread_fence(__ATOMIC_SEQ_CST);
	return idx;
}

void __srcu_read_unlock(struct srcu_struct *sp, int idx)
{
	__atomic_thread_fence(__ATOMIC_SEQ_CST);
	this_cpu_inc(sp->sda->srcu_unlock_count[idx]);
}

void synchronize_srcu(struct srcu_struct *sp)
{
	while (srcu_readers_active(sp))
		sched_yield();
}

void synchronize_srcu_expedited(struct srcu_struct *sp)
{
	synchronize_srcu(sp);
}

void call_srcu(struct srcu_struct *sp, struct rcu_head *head, srcu_callback_t func)
{
	synchronize_srcu(sp);
	func(head);
}

/* call_srcu runs its callbacks before returning. */
void srcu_barrier(struct srcu_struct *sp)
{
}

} /* extern "C" */
