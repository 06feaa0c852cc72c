/* Sleepable RCU: read sections that may sleep, each domain (srcu_struct)
 * with its own grace periods, so that a slow reader delays only the
 * writers of its own domain.
 *
 * A reader counts itself in this CPU's lock counter of the slot that new
 * readers use (srcu_idx & 1) and, at unlock, in the unlock counter of the
 * same slot, on whatever CPU it then runs.  A grace period waits until
 * the sums of the other slot's counters agree, flips the slot, and waits
 * for the old one likewise.  Callbacks wait on per-CPU segmented lists;
 * requests for grace periods funnel through a tree of srcu_node shaped
 * like tree RCU's.  Everything but the reader counters sits under
 * sleeping locks, so call_srcu is not for atomic context.
 * (kernel/rcu/srcutree.cc) */
#ifndef _TAREL_SRCU_H
#define _TAREL_SRCU_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/completion.h>
#include <tarel/mutex.h>
#include <tarel/percpu-defs.h>
#include <tarel/rcu_node_tree.h>
#include <tarel/rcu_segcblist.h>
#include <tarel/rcupdate.h>
#include <tarel/spinlock.h>
#include <tarel/workqueue.h>

struct srcu_node;
struct srcu_struct;

/* One CPU's part of a domain. */
struct srcu_data {
	/* Readers of each slot that locked (unlocked) on this CPU. */
	unsigned long srcu_lock_count[2];
	unsigned long srcu_unlock_count[2];

	spinlock_t lock; /* guards the rest */
	struct rcu_segcblist srcu_cblist;
	unsigned long srcu_gp_seq_needed;     /* furthest grace period asked for */
	unsigned long srcu_gp_seq_needed_exp; /* the same, expedited */
	bool srcu_cblist_invoking;            /* callbacks run right now */
	struct delayed_work work;             /* runs this CPU's callbacks */
	struct rcu_head srcu_barrier_head;
	struct srcu_node *mynode;
	unsigned long grpmask; /* this CPU's bit in its leaf */
	int cpu;
	struct srcu_struct *sp;
};

struct srcu_node {
	spinlock_t lock;
	/* Per slot (bits 2-3 of the sequence): the furthest grace period
	 * that callbacks below wait for, and (at a leaf) which CPUs have
	 * callbacks for it. */
	unsigned long srcu_have_cbs[4];
	unsigned long srcu_data_have_cbs[4];
	unsigned long srcu_gp_seq_needed_exp;
	struct srcu_node *srcu_parent;
	int grplo; /* CPU range of a leaf; -1 until set */
	int grphi;
};

struct srcu_struct {
	struct srcu_node node[NUM_RCU_NODES];
	struct srcu_node *level[RCU_NUM_LVLS + 1];
	/* Held while a grace period's end dispatches callbacks. */
	struct mutex srcu_cb_mutex;
	spinlock_t lock;
	/* Serialises the grace-period state machine. */
	struct mutex srcu_gp_mutex;
	unsigned int srcu_idx; /* bit 0: the slot new readers use */
	unsigned long srcu_gp_seq;
	/* Phase bits set: a static domain not initialised yet. */
	unsigned long srcu_gp_seq_needed;
	unsigned long srcu_gp_seq_needed_exp;
	unsigned long srcu_last_gp_end; /* monotonic ns */
	struct srcu_data __percpu *sda;
	unsigned long srcu_barrier_seq;
	struct mutex srcu_barrier_mutex;
	struct completion srcu_barrier_completion;
	atomic_t srcu_barrier_cpu_cnt;
	struct delayed_work work; /* runs process_srcu */
};

/* A static domain: its per-CPU data is static too, and the rest is set
 * up on first use. */
#define __SRCU_STRUCT_INIT(name, pcpu_name)                                      \
	{                                                                        \
		.lock = __SPIN_LOCK_INITIALIZER(name.lock),                      \
		.srcu_gp_seq_needed = ~0UL,                                      \
		.sda = &pcpu_name,                                               \
	}

#define __DEFINE_SRCU(name, is_static)                                           \
	static DEFINE_PER_CPU(struct srcu_data, name##_srcu_data);               \
	is_static struct srcu_struct name = __SRCU_STRUCT_INIT(name, name##_srcu_data)
#define DEFINE_SRCU(name) __DEFINE_SRCU(name, /* not static */)
#define DEFINE_STATIC_SRCU(name) __DEFINE_SRCU(name, static)

typedef void (*srcu_callback_t)(struct rcu_head *head);

extern "C" {
/* 0, or -ENOMEM when the per-CPU data cannot be allocated. */
int init_srcu_struct(struct srcu_struct *sp);
/* Frees a dynamic domain's per-CPU data; a busy domain is left
 * allocated with a warning. */
void _cleanup_srcu_struct(struct srcu_struct *sp, bool quiesced);
/* Whether any reader of either slot is inside. */
bool srcu_readers_active(struct srcu_struct *sp);
int __srcu_read_lock(struct srcu_struct *sp);
void __srcu_read_unlock(struct srcu_struct *sp, int idx);
/* Queues func(head) after a grace period of the domain.  May sleep on
 * the domain's locks. */
void call_srcu(struct srcu_struct *sp, struct rcu_head *head, srcu_callback_t func);
/* The same; do_norm false asks for an expedited grace period. */
void __call_srcu(struct srcu_struct *sp, struct rcu_head *head, srcu_callback_t func, bool do_norm);
void synchronize_srcu(struct srcu_struct *sp);
void synchronize_srcu_expedited(struct srcu_struct *sp);
/* Waits until every callback queued before has run. */
void srcu_barrier(struct srcu_struct *sp);
unsigned long srcu_batches_completed(struct srcu_struct *sp);
void srcu_torture_stats_print(struct srcu_struct *sp, char *tt, char *tf);
void srcutorture_get_gp_data(int test_type, struct srcu_struct *sp, int *flags,
			     unsigned long *gp_seq);
}

static inline void cleanup_srcu_struct(struct srcu_struct *sp)
{
	_cleanup_srcu_struct(sp, false);
}

static inline void cleanup_srcu_struct_quiesced(struct srcu_struct *sp)
{
	_cleanup_srcu_struct(sp, true);
}

/* Returns the index that srcu_read_unlock needs.  The section may
 * sleep. */
static inline int srcu_read_lock(struct srcu_struct *sp)
{
	return __srcu_read_lock(sp);
}

static inline void srcu_read_unlock(struct srcu_struct *sp, int idx)
{
	__srcu_read_unlock(sp, idx);
}

#define srcu_dereference(p, sp) READ_ONCE(p)

#endif
