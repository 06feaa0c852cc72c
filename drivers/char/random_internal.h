/* The random pool and generator's state and steps, shared by the
 * generator (random.cc), its user-space face (the devices, getrandom and
 * the sysctl files) and their tests.  Nothing else reaches in here: the
 * rest of the kernel uses <tarel/random.h>. */
#ifndef _DRIVERS_CHAR_RANDOM_INTERNAL_H
#define _DRIVERS_CHAR_RANDOM_INTERNAL_H

#include <crypto/blake2s.h>
#include <crypto/chacha.h>
#include <tarel/jiffies.h>
#include <tarel/locallock.h>
#include <tarel/notifier.h>
#include <tarel/percpu.h>
#include <tarel/ratelimit.h>
#include <tarel/spinlock.h>
#include <tarel/timer.h>
#include <tarel/types.h>
#include <tarel/wait.h>

enum {
	/* Size of the pool's output and cap of credited bits. */
	POOL_BITS = BLAKE2S_HASH_SIZE * 8,
	/* Credited bits at which the generator is ready for good. */
	POOL_READY_BITS = POOL_BITS,
	/* Credited bits at which the base key is first filled from the pool. */
	POOL_EARLY_BITS = POOL_READY_BITS / 2,
};

enum {
	/* Shortest reseed interval, early in boot. */
	CRNG_RESEED_START_INTERVAL = HZ,
	/* Normal reseed interval; also the throttle of hardware generators. */
	CRNG_RESEED_INTERVAL = 60 * HZ,
};

/* Only rises; read without a lock, written under base_crng.lock. */
enum crng_init_state {
	CRNG_EMPTY = 0, /* nothing credited yet */
	CRNG_EARLY = 1, /* base key filled once from the pool */
	CRNG_READY = 2, /* seeded */
};

struct input_pool_state {
	/* Every update and extraction happens under lock. */
	struct blake2s_state hash;
	spinlock_t lock;
	/* Credited bits, 0 to POOL_BITS; only grows, by compare-and-exchange. */
	unsigned int init_bits;
};

struct base_crng_state {
	u8 key[CHACHA_KEY_SIZE];
	/* Jiffies of the last reseed. */
	unsigned long birth;
	/* Raised at each reseed; never all ones, the value a processor's key
	 * takes to say it must be derived anew. */
	unsigned long generation;
	/* Covers key, birth, generation and the writes of crng_init. */
	spinlock_t lock;
};

/* One processor's key, derived from the base key of generation. */
struct crng {
	u8 key[CHACHA_KEY_SIZE];
	unsigned long generation;
	struct local_irq_lock lock;
};

/* Per-processor batches of output for get_random_u64 and get_random_u32:
 * position is the next element handed out, UINT_MAX until the first
 * refill; generation the base generation at the last refill. */
struct batch_u64 {
	u64 entropy[CHACHA_BLOCK_SIZE * 3 / (2 * sizeof(u64))];
	struct local_irq_lock lock;
	unsigned long generation;
	unsigned int position;
};

struct batch_u32 {
	u32 entropy[CHACHA_BLOCK_SIZE * 3 / (2 * sizeof(u32))];
	struct local_irq_lock lock;
	unsigned long generation;
	unsigned int position;
};

/* Interrupt timings gathered on one processor before they go to the input
 * pool.  Only that processor's interrupt path and its timer touch it. */
struct fast_pool {
	unsigned long pool[4];
	/* Jiffies of the last transfer. */
	unsigned long last;
	/* Interrupts mixed since the last transfer; FAST_POOL_MIX_INFLIGHT
	 * while the transfer is armed. */
	unsigned int count;
	struct timer_list mix;
};

#define FAST_POOL_MIX_INFLIGHT (1U << 31)

/* The history of one event source, for estimating its entropy. */
struct timer_rand_state {
	unsigned long last_time;
	long last_delta, last_delta2;
};

extern "C" {
extern struct input_pool_state input_pool;
extern struct base_crng_state base_crng;
extern enum crng_init_state crng_init;
extern struct wait_queue_head crng_init_wait;
extern struct raw_notifier_head random_ready_chain;
extern spinlock_t random_ready_chain_lock;
extern struct timer_rand_state input_timer_state;
extern bool trust_cpu, trust_bootloader;
/* Cleared for good once uptime reaches two minutes: until then the seed
 * ages faster. */
extern bool crng_early_boot;
/* The uninitialised-urandom warning's rate limit; its missed count is
 * reported when the generator becomes ready. */
extern struct ratelimit_state urandom_warning;

/* Mixing never credits; the unlocked form is for random_init and callers
 * that hold input_pool.lock. */
void mix_pool_bytes(const void *buf, size_t len);
void _mix_pool_bytes(const void *buf, size_t len);
/* Credits bits (capped at POOL_BITS); crossing POOL_EARLY_BITS fills the
 * base key, crossing POOL_READY_BITS makes the generator ready (once). */
void _credit_init_bits(size_t bits);
/* New base key from the pool and a new generation; makes it ready. */
void crng_reseed(void);
/* Fills chacha_state with a request's first state (key already replaced)
 * and the first out_len (at most 32) bytes of output into out. */
void crng_make_state(u32 chacha_state[CHACHA_STATE_WORDS], u8 *out, size_t out_len);
void _get_random_bytes(void *buf, size_t len);
bool crng_has_old_seed(void);
void fast_mix(unsigned long s[4], unsigned long v1, unsigned long v2);
void mix_interrupt_randomness(struct timer_list *work);
void add_timer_randomness(struct timer_rand_state *state, unsigned int num);
}

DECLARE_PER_CPU(struct crng, crngs);
DECLARE_PER_CPU(struct batch_u64, batched_entropy_u64);
DECLARE_PER_CPU(struct batch_u32, batched_entropy_u32);
DECLARE_PER_CPU(struct fast_pool, irq_randomness);

/* Ready: crng_init is past CRNG_EARLY. */
static inline bool crng_ready(void)
{
	return __builtin_expect(READ_ONCE(crng_init) >= CRNG_READY, 1);
}

#endif
