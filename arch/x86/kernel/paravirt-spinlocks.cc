/* The spinlock table of the paravirtual operations, with its native
 * targets and the switch to the test-and-set lock of guests.
 *
 * Every spinlock fast path reads this table, so it stands apart from the
 * call-site patcher (paravirt.cc). */
#include <asm/paravirt.h>
#include <asm/qspinlock.h>
#include <tarel/jump_label.h>

/* The native targets of the register-preserving slots. */
extern "C" {
void __native_queued_spin_unlock(struct qspinlock *lock);
bool __native_vcpu_is_preempted(long cpu);
void __raw_callee_save___native_vcpu_is_preempted(void);

void __native_queued_spin_unlock(struct qspinlock *lock)
{
	native_queued_spin_unlock(lock);
}

bool __native_vcpu_is_preempted(long cpu)
{
	return false;
}
}

PV_CALLEE_SAVE_REGS_THUNK(__native_queued_spin_unlock);
PV_CALLEE_SAVE_REGS_THUNK(__native_vcpu_is_preempted);

extern "C" {

/* Bare hardware never halts a waiting processor, so nothing to kick. */
static void native_pv_wait(u8 *ptr, u8 val)
{
}

static void native_pv_kick(int cpu)
{
}

struct pv_lock_ops pv_lock_ops = {
	.queued_spin_lock_slowpath = native_queued_spin_lock_slowpath,
	.queued_spin_unlock = { (void *)__raw_callee_save___native_queued_spin_unlock },
	.wait = native_pv_wait,
	.kick = native_pv_kick,
	.vcpu_is_preempted = { (void *)__raw_callee_save___native_vcpu_is_preempted },
};

bool pv_is_native_spin_unlock(void)
{
	return pv_lock_ops.queued_spin_unlock.func ==
	       reinterpret_cast<void *>(__raw_callee_save___native_queued_spin_unlock);
}

bool pv_is_native_vcpu_is_preempted(void)
{
	return pv_lock_ops.vcpu_is_preempted.func ==
	       reinterpret_cast<void *>(__raw_callee_save___native_vcpu_is_preempted);
}

/* The queued spin lock falls back to a test-and-set lock in a guest (a
 * preempted lock holder would stall fair waiters); bare hardware turns
 * that off once (native_pv_lock_init). */
DEFINE_STATIC_KEY_TRUE(virt_spin_lock_key);

} /* extern "C" */
