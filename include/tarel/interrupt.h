/* Interrupt handlers and deferred work as drivers use them: requesting and
 * freeing handlers, their threads, disabling and enabling lines, soft
 * interrupts and tasklets.
 *
 * In this real-time configuration a handler that may be threaded runs in a
 * kernel thread "irq/<n>-<name>" at FIFO priority 50; its hard-interrupt
 * part only wakes the thread.  Soft interrupts never run on the return
 * from a hard interrupt: they run in the task that raised them inside a
 * bottom-half section, or in the per-processor threads. */
#ifndef _TAREL_INTERRUPT_H
#define _TAREL_INTERRUPT_H

#include <asm/hardirq.h>
#include <tarel/atomic.h>
#include <tarel/bottom_half.h>
#include <tarel/hrtimer.h>
#include <tarel/irqreturn.h>
#include <tarel/kernel_stat.h>
#include <tarel/kref.h>
#include <tarel/workqueue.h>
#include <tarel/types.h>

struct irq_desc;
struct irq_data;
struct task_struct;
struct proc_dir_entry;
struct cpumask;

typedef irqreturn_t (*irq_handler_t)(int irq, void *dev_id);

/* Request flags (irqaction.flags); the low four bits are a trigger type. */
#define IRQR_TRIGGER_MASK 0x0000000fU
#define IRQR_SHARED 0x00000080U
#define IRQR_PROBE_SHARED 0x00000100U
#define IRQR_TIMER 0x00000200U
#define IRQR_PERCPU 0x00000400U
#define IRQR_NOBALANCING 0x00000800U
#define IRQR_IRQPOLL 0x00001000U
#define IRQR_ONESHOT 0x00002000U
#define IRQR_NO_SUSPEND 0x00004000U
#define IRQR_FORCE_RESUME 0x00008000U
#define IRQR_NO_THREAD 0x00010000U
#define IRQR_EARLY_RESUME 0x00020000U
#define IRQR_COND_SUSPEND 0x00040000U
#define IRQR_NO_SOFTIRQ_CALL 0x00080000U
/* What a timer line requests. */
#define IRQR_TIMER_FLAGS (IRQR_TIMER | IRQR_NO_SUSPEND | IRQR_NO_THREAD)

/* A driver may pass this number for a line that is not connected. */
#define IRQ_NOTCONNECTED (1U << 31)

/* Bits of irqaction.thread_flags. */
enum {
	IRQTF_RUNTHREAD,     /* the thread has work */
	IRQTF_WARNED,	     /* the missing-thread warning was given */
	IRQTF_AFFINITY,	     /* the thread must take the line's affinity */
	IRQTF_FORCED_THREAD, /* the primary handler was forced into the thread */
	IRQTF_READY,	     /* the thread has started */
};

/* One handler of a line. */
struct irqaction {
	irq_handler_t handler;
	void *dev_id;
	void __percpu *percpu_dev_id;
	struct irqaction *next;
	irq_handler_t thread_fn;
	struct task_struct *thread;
	struct irqaction *secondary;
	unsigned int irq;
	unsigned int flags;
	unsigned long thread_flags;
	unsigned long thread_mask;
	const char *name;
	struct proc_dir_entry *dir;
} ____cacheline_aligned;

/* Results of request_any_context_irq. */
enum {
	IRQC_IS_HARDIRQ = 0,
	IRQC_IS_NESTED,
};

extern "C" {
extern struct irqaction chained_action;

irqreturn_t no_action(int cpl, void *dev_id);

[[nodiscard]] int request_threaded_irq(unsigned int irq, irq_handler_t handler,
				       irq_handler_t thread_fn, unsigned long flags,
				       const char *name, void *dev);
[[nodiscard]] int request_any_context_irq(unsigned int irq, irq_handler_t handler,
					  unsigned long flags, const char *name, void *dev_id);
[[nodiscard]] int __request_percpu_irq(unsigned int irq, irq_handler_t handler,
				       unsigned long flags, const char *devname,
				       void __percpu *percpu_dev_id);
/* Returns the freed action's name, or NULL. */
const void *free_irq(unsigned int irq, void *dev_id);
void free_percpu_irq(unsigned int irq, void __percpu *percpu_dev_id);
[[nodiscard]] int setup_irq(unsigned int irq, struct irqaction *act);
void remove_irq(unsigned int irq, struct irqaction *act);
[[nodiscard]] int setup_percpu_irq(unsigned int irq, struct irqaction *act);
void remove_percpu_irq(unsigned int irq, struct irqaction *act);
int can_request_irq(unsigned int irq, unsigned long irqflags);
void irq_wake_thread(unsigned int irq, void *dev_id);

void disable_irq_nosync(unsigned int irq);
bool disable_hardirq(unsigned int irq);
void disable_irq(unsigned int irq);
void enable_irq(unsigned int irq);
void disable_percpu_irq(unsigned int irq);
void enable_percpu_irq(unsigned int irq, unsigned int type);
bool irq_percpu_is_enabled(unsigned int irq);
void synchronize_irq(unsigned int irq);
bool synchronize_hardirq(unsigned int irq);
int irq_set_irq_wake(unsigned int irq, unsigned int on);

/* How a device's vectors are spread over the CPUs: the first pre_vectors
 * and the last post_vectors are left out of the spreading and get the
 * default affinity. */
struct irq_affinity {
	int pre_vectors;
	int post_vectors;
};

/* A driver's notifier of affinity changes: notify runs from a work item
 * with the new mask; release runs when the last reference goes. */
struct irq_affinity_notify {
	unsigned int irq;
	struct kref kref;
	struct work_struct work;
	void (*notify)(struct irq_affinity_notify *, const struct cpumask *mask);
	void (*release)(struct kref *ref);
};

/* Affinity of a line: applied at once, or at the line's next event when
 * the chip can only be reprogrammed then. */
[[nodiscard]] int __irq_set_affinity(unsigned int irq, const struct cpumask *mask, bool force);
int irq_set_affinity_hint(unsigned int irq, const struct cpumask *m);
int irq_set_affinity_notifier(unsigned int irq, struct irq_affinity_notify *notify);
bool irq_can_set_affinity(unsigned int irq);
bool irq_can_set_affinity_usr(unsigned int irq);
void irq_set_thread_affinity(struct irq_desc *desc);
/* CPU hot-plug: the outgoing CPU's lines move away (interrupts off, on
 * that CPU); a returning CPU gets its managed lines back. */
void irq_migrate_all_off_this_cpu(void);
int irq_affinity_online_cpu(unsigned int cpu);
/* Descriptor lock held. */
int irq_set_affinity_locked(struct irq_data *data, const struct cpumask *mask, bool force);

/* An array of nvecs masks the caller frees, or NULL (nothing to spread, or
 * no memory: the caller then uses no affinity). */
struct cpumask *irq_create_affinity_masks(int nvecs, const struct irq_affinity *affd);
int irq_calc_affinity_vectors(int minvec, int maxvec, const struct irq_affinity *affd);

/* Hard-interrupt entry and exit: bracket every handler. */
void irq_enter(void);
void irq_exit(void);
}

static inline int __must_check request_irq(unsigned int irq, irq_handler_t handler,
					   unsigned long flags, const char *name, void *dev)
{
	return request_threaded_irq(irq, handler, nullptr, flags, name, dev);
}

static inline int __must_check request_percpu_irq(unsigned int irq, irq_handler_t handler,
						  const char *devname,
						  void __percpu *percpu_dev_id)
{
	return __request_percpu_irq(irq, handler, 0, devname, percpu_dev_id);
}

static inline int enable_irq_wake(unsigned int irq)
{
	return irq_set_irq_wake(irq, 1);
}

static inline int disable_irq_wake(unsigned int irq)
{
	return irq_set_irq_wake(irq, 0);
}

/* ---- Soft interrupts ---- */

/* Numbered in the order they are served: the lowest raised runs first. */
enum {
	HI_SOFTIRQ = 0,
	TIMER_SOFTIRQ,
	NET_TX_SOFTIRQ,
	NET_RX_SOFTIRQ,
	BLOCK_SOFTIRQ,
	IRQ_POLL_SOFTIRQ,
	TASKLET_SOFTIRQ,
	SCHED_SOFTIRQ,
	HRTIMER_SOFTIRQ,
	RCU_SOFTIRQ,
};
static_assert(RCU_SOFTIRQ + 1 == NR_SOFTIRQS, "soft interrupt numbers");

/* The soft interrupts ktimersoftd serves: TIMER and HRTIMER. */
#define TIMER_SOFTIRQS ((1U << TIMER_SOFTIRQ) | (1U << HRTIMER_SOFTIRQ))

struct softirq_action {
	void (*action)(struct softirq_action *);
};

extern "C" {
extern const char *const softirq_to_name[NR_SOFTIRQS];

void open_softirq(int nr, void (*action)(struct softirq_action *));
void raise_softirq(unsigned int nr);
void raise_softirq_irqoff(unsigned int nr);
void __raise_softirq_irqoff(unsigned int nr);
void __raise_softirq_irqoff_ksoft(unsigned int nr);
void softirq_init(void);
void softirq_early_init(void);
void thread_do_softirq(void);
void wakeup_softirqd(void);
void wakeup_timer_softirqd(void);
void softirq_check_pending_idle(void);

/* The two per-CPU threads, "ksoftirqd/%u" and "ktimersoftd/%u" (FIFO 1,
 * the timer set): each runs the soft interrupts in its softirqs_raised. */
DECLARE_PER_CPU(struct task_struct *, ksoftirqd);
DECLARE_PER_CPU(struct task_struct *, ktimer_softirqd);
/* Their hooks, called in the thread itself: whether it has work, its
 * body, and its start (taking over what was raised before it existed)
 * and end. */
int ksoftirqd_should_run(unsigned int cpu);
int ktimer_softirqd_should_run(unsigned int cpu);
void run_ksoftirqd(unsigned int cpu);
void ksoftirqd_set_sched_params(unsigned int cpu);
void ktimer_softirqd_set_sched_params(unsigned int cpu);
void ktimer_softirqd_clr_sched_params(unsigned int cpu, bool online);
/* Hot-plug tear-down: the dead processor's tasklets move to this one. */
int takeover_tasklets(unsigned int cpu);
}

/* This processor's pending set (bit n: soft interrupt n raised and not
 * yet started).  Changed only on its own processor with interrupts off. */
#define local_softirq_pending() (__this_cpu_read(irq_stat.__softirq_pending))
#define set_softirq_pending(x) __this_cpu_write(irq_stat.__softirq_pending, (x))
#define or_softirq_pending(x) (*this_cpu_ptr(&irq_stat.__softirq_pending) |= (x))

/* ---- Tasklets ---- */

struct tasklet_struct {
	struct tasklet_struct *next;
	unsigned long state;
	atomic_t count;
	void (*func)(unsigned long);
	unsigned long data;
};

enum {
	TASKLET_STATE_SCHED,   /* scheduled, must run */
	TASKLET_STATE_RUN,     /* locked: being queued or running */
	TASKLET_STATE_PENDING, /* wanted to run while disabled */
	TASKLET_STATE_CHAINED, /* linked on a processor's list */
};

#define DECLARE_TASKLET(name, func, data)                                        \
	struct tasklet_struct name = { nullptr, 0, ATOMIC_INIT(0), func, data }
#define DECLARE_TASKLET_DISABLED(name, func, data)                               \
	struct tasklet_struct name = { nullptr, 0, ATOMIC_INIT(1), func, data }

extern "C" {
void __tasklet_schedule(struct tasklet_struct *t);
void __tasklet_hi_schedule(struct tasklet_struct *t);
void tasklet_init(struct tasklet_struct *t, void (*func)(unsigned long), unsigned long data);
void tasklet_enable(struct tasklet_struct *t);
void tasklet_kill(struct tasklet_struct *t);
void tasklet_kill_immediate(struct tasklet_struct *t, unsigned int cpu);
void tasklet_unlock_wait(struct tasklet_struct *t);
}

/* A high-resolution timer whose expiry runs function in a high-priority
 * tasklet instead of the timer's own context; a restart returned by
 * function re-arms the timer at its stored expiry. */
struct tasklet_hrtimer {
	struct hrtimer timer;
	struct tasklet_struct tasklet;
	enum hrtimer_restart (*function)(struct hrtimer *);
};

extern "C" {
void tasklet_hrtimer_init(struct tasklet_hrtimer *ttimer,
			  enum hrtimer_restart (*function)(struct hrtimer *), clockid_t which_clock,
			  enum hrtimer_mode mode);
}

static inline void tasklet_schedule(struct tasklet_struct *t)
{
	if (__atomic_fetch_or(&t->state, 1UL << TASKLET_STATE_SCHED, __ATOMIC_SEQ_CST) &
	    (1UL << TASKLET_STATE_SCHED))
		return;
	__tasklet_schedule(t);
}

static inline void tasklet_hi_schedule(struct tasklet_struct *t)
{
	if (__atomic_fetch_or(&t->state, 1UL << TASKLET_STATE_SCHED, __ATOMIC_SEQ_CST) &
	    (1UL << TASKLET_STATE_SCHED))
		return;
	__tasklet_hi_schedule(t);
}

static inline void tasklet_disable_nosync(struct tasklet_struct *t)
{
	atomic_inc(&t->count);
	__atomic_thread_fence(__ATOMIC_SEQ_CST);
}

/* Disables the tasklet and waits for a run in progress to end.  May sleep. */
static inline void tasklet_disable(struct tasklet_struct *t)
{
	tasklet_disable_nosync(t);
	tasklet_unlock_wait(t);
	__atomic_thread_fence(__ATOMIC_SEQ_CST);
}

#endif
