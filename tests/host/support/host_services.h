/* Test controls of the host stand-ins for the slab allocator, RCU,
 * workqueues and random numbers (support/slab.cc, rcu.cc, workqueue.cc,
 * random.cc).  Tests include this next to the kernel headers. */
#ifndef TAREL_HOST_SERVICES_H
#define TAREL_HOST_SERVICES_H

extern "C" {

/* --- Slab (malloc underneath) --- */

/* Allocations that still succeed before every later one fails; -1 (the
 * default) never fails. */
extern long tarel_host_slab_fail_after;
/* When set, allocations whose flags cannot sleep (no direct reclaim) fail. */
extern bool tarel_host_slab_fail_nonblocking;
/* Allocations larger than this many bytes fail (default: none). */
extern __SIZE_TYPE__ tarel_host_slab_fail_above;
/* Allocations with __GFP_NOFAIL never fail, as with the real allocator. */
/* Objects from kmalloc, kvmalloc and kmem_cache_alloc not yet freed. */
long tarel_host_slab_live(void);
/* When set, slab_is_available() is false: for start-up code that uses its
 * own memory until the allocator works (kmalloc itself still works). */
extern bool tarel_host_slab_not_started;

/* --- RCU ---
 *
 * Grace periods are real: call_rcu runs a callback once no thread that
 * may have been reading when it was queued is still inside
 * rcu_read_lock(); rcu_barrier() waits for all of them. */

/* --- Workqueues --- */

/* Runs the work items queued when called, in the calling thread (items
 * they queue wait for the next call); returns how many ran. */
unsigned int tarel_host_run_work(void);
/* Items queued and not yet run. */
unsigned int tarel_host_pending_work(void);

/* --- Random numbers: a fixed sequence, restarted by the seed --- */
void tarel_host_random_seed(unsigned long long seed);
/* The next n bytes of get_random_bytes are zero. */
void tarel_host_random_zeros(int n);
}

/* --- Modules requested on demand (support/kmod.cc): always -ENOENT --- */
/* The last eight names asked for, by request number modulo 8. */
extern char tarel_host_requested_modules[8][64];
extern int tarel_host_nr_requested_modules;

#endif
