/* The kernel's random numbers: an entropy pool and a ChaCha20 generator
 * with fast key erasure.
 *
 * Interrupt timings, input and disk events, device identities, hardware
 * generators, the boot loader, the processor's instructions and a
 * timer-jitter loop are hashed into one BLAKE2s state, input_pool, which
 * counts the bits credited to it.  At POOL_EARLY_BITS it keys the
 * generator once; at POOL_READY_BITS the generator is ready for good.
 * The generator is a base key (base_crng) from which each processor
 * derives its own (crngs); every request starts by replacing the key it
 * uses, so output already handed out cannot be recomputed from a key
 * taken later, and every temporary key, seed and block is wiped.
 *
 * Locks: input_pool.lock covers the hash and extractions; base_crng.lock
 * the base key, its generation and birth and the writes of crng_init.
 * Both sleep (real-time configuration).  Per-processor keys and batches
 * are under their local locks; a processor's crngs lock may be held while
 * the base lock is taken, never the reverse, and the base lock may be held
 * while the pool's is taken, never the reverse.  The interrupt path takes
 * no lock: it mixes into its processor's fast pool and arms that
 * processor's timer, which moves the fast pool into input_pool. */
#define pr_fmt(fmt) "random: " fmt

#include "random_internal.h"

#include <asm/archrandom.h>
#include <asm/irq_regs.h>
#include <asm/msr.h>
#include <asm/ptrace.h>
#include <tarel/bug.h>
#include <tarel/cpuhotplug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/kthread.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/siphash.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>

/* The cycle counter: the time-stamp counter. */
static inline unsigned long random_get_entropy(void)
{
	return (unsigned long)rdtsc();
}

extern "C" {

/*********************************************************************
 * Generator state
 *********************************************************************/

enum crng_init_state crng_init = CRNG_EMPTY;
DECLARE_WAIT_QUEUE_HEAD(crng_init_wait);
RAW_NOTIFIER_HEAD(random_ready_chain);
DEFINE_SPINLOCK(random_ready_chain_lock);
bool crng_early_boot = true;

struct base_crng_state base_crng = {
	.key = {},
	.birth = 0,
	.generation = 0,
	.lock = __SPIN_LOCK_INITIALIZER(base_crng.lock),
};

/* At build time the pool is unkeyed BLAKE2s with a 32-byte digest. */
struct input_pool_state input_pool = {
	.hash = {
		.h = { BLAKE2S_IV0 ^ (0x01010000 | BLAKE2S_HASH_SIZE), BLAKE2S_IV1, BLAKE2S_IV2,
		       BLAKE2S_IV3, BLAKE2S_IV4, BLAKE2S_IV5, BLAKE2S_IV6, BLAKE2S_IV7 },
		.t = {},
		.f = {},
		.buf = {},
		.buflen = 0,
		.outlen = BLAKE2S_HASH_SIZE,
	},
	.lock = __SPIN_LOCK_INITIALIZER(input_pool.lock),
	.init_bits = 0,
};

/* Boot parameters "random.trust_cpu" and "random.trust_bootloader". */
bool trust_cpu = true;
bool trust_bootloader = true;

struct ratelimit_state urandom_warning = {
	.lock = __RAW_SPIN_LOCK_INITIALIZER(urandom_warning.lock),
	.interval = HZ,
	.burst = 3,
	.printed = 0,
	.missed = 0,
	.begin = 0,
	.flags = RATELIMIT_MSG_ON_RELEASE,
};

} /* extern "C" */

DEFINE_PER_CPU(struct crng, crngs) = {
	.key = {},
	.generation = ULONG_MAX,
	.lock = { __SPIN_LOCK_INITIALIZER(crngs.lock.lock), nullptr, 0 },
};

DEFINE_PER_CPU(struct batch_u64, batched_entropy_u64) = {
	.entropy = {},
	.lock = { __SPIN_LOCK_INITIALIZER(batched_entropy_u64.lock.lock), nullptr, 0 },
	.generation = 0,
	.position = UINT_MAX,
};

DEFINE_PER_CPU(struct batch_u32, batched_entropy_u32) = {
	.entropy = {},
	.lock = { __SPIN_LOCK_INITIALIZER(batched_entropy_u32.lock.lock), nullptr, 0 },
	.generation = 0,
	.position = UINT_MAX,
};

extern "C" {

static int __init parse_trust_cpu(char *arg)
{
	return kstrtobool(arg, &trust_cpu);
}
early_param("random.trust_cpu", parse_trust_cpu);

static int __init parse_trust_bootloader(char *arg)
{
	return kstrtobool(arg, &trust_bootloader);
}
early_param("random.trust_bootloader", parse_trust_bootloader);

/*********************************************************************
 * The input pool
 *********************************************************************/

void _mix_pool_bytes(const void *buf, size_t len)
{
	blake2s_update(&input_pool.hash, (const u8 *)buf, len);
}

void mix_pool_bytes(const void *buf, size_t len)
{
	scoped_guard<spinlock_t> g(&input_pool.lock);
	_mix_pool_bytes(buf, len);
}

/* 32 bytes from the pool, which is rekeyed on the way: a later reader of
 * the pool's state cannot get back to what was extracted. */
static void extract_entropy(void *buf, size_t len)
{
	u8 seed[BLAKE2S_HASH_SIZE], next_key[BLAKE2S_HASH_SIZE];
	struct {
		unsigned long words[32 / sizeof(long)];
		u64 counter;
	} block;
	static_assert(sizeof(block) == 40, "four words and a counter");

	for (unsigned long &w : block.words) {
		if (!arch_get_random_seed_long(&w) && !arch_get_random_long(&w))
			w = random_get_entropy();
	}

	spin_lock(&input_pool.lock);
	blake2s_final(&input_pool.hash, seed);
	block.counter = 0;
	blake2s(next_key, (u8 *)&block, seed, sizeof(next_key), sizeof(block), sizeof(seed));
	blake2s_init_key(&input_pool.hash, BLAKE2S_HASH_SIZE, next_key, sizeof(next_key));
	spin_unlock(&input_pool.lock);
	memzero_explicit(next_key, sizeof(next_key));

	block.counter = 1;
	blake2s((u8 *)buf, (u8 *)&block, seed, len, sizeof(block), sizeof(seed));
	memzero_explicit(seed, sizeof(seed));
	memzero_explicit(&block, sizeof(block));
}

/*********************************************************************
 * The generator
 *********************************************************************/

void crng_reseed(void)
{
	u8 key[CHACHA_KEY_SIZE];
	unsigned long next_gen;

	extract_entropy(key, sizeof(key));

	spin_lock(&base_crng.lock);
	memcpy(base_crng.key, key, sizeof(base_crng.key));
	/* All ones means "derive anew" to the processors' keys. */
	next_gen = base_crng.generation + 1;
	if (next_gen == ULONG_MAX)
		++next_gen;
	WRITE_ONCE(base_crng.generation, next_gen);
	WRITE_ONCE(base_crng.birth, jiffies);
	if (!crng_ready())
		WRITE_ONCE(crng_init, CRNG_READY);
	spin_unlock(&base_crng.lock);
	memzero_explicit(key, sizeof(key));
}

/* One ChaCha20 block from key with counter and nonce 0: its first half
 * replaces key, out_len bytes of its second half go to out.  The caller
 * keeps chacha_state (the old key, counter 1) for more blocks of the same
 * request and wipes it. */
static void crng_fast_key_erasure(u8 key[CHACHA_KEY_SIZE], u32 chacha_state[CHACHA_STATE_WORDS],
				  u8 *out, size_t out_len)
{
	u8 first_block[CHACHA_BLOCK_SIZE];

	BUG_ON(out_len > 32);

	chacha_state[0] = CHACHA_CONSTANT_EXPA;
	chacha_state[1] = CHACHA_CONSTANT_ND_3;
	chacha_state[2] = CHACHA_CONSTANT_2_BY;
	chacha_state[3] = CHACHA_CONSTANT_TE_K;
	memcpy(&chacha_state[4], key, CHACHA_KEY_SIZE);
	memset(&chacha_state[12], 0, sizeof(u32) * 4);
	chacha20_block(chacha_state, first_block);

	memcpy(key, first_block, CHACHA_KEY_SIZE);
	memcpy(out, first_block + CHACHA_KEY_SIZE, out_len);
	memzero_explicit(first_block, sizeof(first_block));
}

/* The seed ages in 1 s steps growing with uptime to 60 s over the first
 * two minutes, then in 60 s. */
bool crng_has_old_seed(void)
{
	unsigned long interval = CRNG_RESEED_INTERVAL;

	if (unlikely(READ_ONCE(crng_early_boot))) {
		time64_t uptime = ktime_get_seconds();

		if (uptime >= CRNG_RESEED_INTERVAL / HZ * 2)
			WRITE_ONCE(crng_early_boot, false);
		else
			interval = max_t(unsigned long, CRNG_RESEED_START_INTERVAL,
					 (unsigned long)(uptime / 2) * HZ);
	}
	return time_after(jiffies, READ_ONCE(base_crng.birth) + interval);
}

void crng_make_state(u32 chacha_state[CHACHA_STATE_WORDS], u8 *out, size_t out_len)
{
	struct crng *crng;

	BUG_ON(out_len > 32);

	/* Until ready, every request rekeys the base key itself, and while
	 * nothing is credited it first takes what the pool holds. */
	if (!crng_ready()) {
		bool ready;

		spin_lock(&base_crng.lock);
		ready = crng_ready();
		if (!ready) {
			if (crng_init == CRNG_EMPTY)
				extract_entropy(base_crng.key, sizeof(base_crng.key));
			crng_fast_key_erasure(base_crng.key, chacha_state, out, out_len);
		}
		spin_unlock(&base_crng.lock);
		if (!ready)
			return;
	}

	if (unlikely(crng_has_old_seed()))
		crng_reseed();

	migrate_disable();
	crng = this_cpu_ptr(&crngs);
	__local_lock(&crng->lock);
	if (unlikely(crng->generation != READ_ONCE(base_crng.generation))) {
		spin_lock(&base_crng.lock);
		crng_fast_key_erasure(base_crng.key, chacha_state, crng->key, sizeof(crng->key));
		crng->generation = base_crng.generation;
		spin_unlock(&base_crng.lock);
	}
	crng_fast_key_erasure(crng->key, chacha_state, out, out_len);
	__local_unlock(&crng->lock);
	migrate_enable();
}

void _get_random_bytes(void *buf, size_t len)
{
	u32 chacha_state[CHACHA_STATE_WORDS];
	u8 tmp[CHACHA_BLOCK_SIZE];
	u8 *p = (u8 *)buf;
	size_t first_block_len;

	if (!len)
		return;

	first_block_len = min_t(size_t, 32, len);
	crng_make_state(chacha_state, p, first_block_len);
	len -= first_block_len;
	p += first_block_len;

	while (len) {
		if (len < CHACHA_BLOCK_SIZE) {
			chacha20_block(chacha_state, tmp);
			memcpy(p, tmp, len);
			memzero_explicit(tmp, sizeof(tmp));
			break;
		}

		chacha20_block(chacha_state, p);
		if (unlikely(chacha_state[12] == 0))
			++chacha_state[13];
		len -= CHACHA_BLOCK_SIZE;
		p += CHACHA_BLOCK_SIZE;
	}

	memzero_explicit(chacha_state, sizeof(chacha_state));
}

void get_random_bytes(void *buf, size_t len)
{
	_get_random_bytes(buf, len);
}
EXPORT_SYMBOL(get_random_bytes);

} /* extern "C" */

/* One element of this processor's batch, refilled (96 bytes at once)
 * when used up or when the base key changed generation.  An element
 * handed out is zeroed in the batch. */
template <typename T, typename Batch> static T get_random_batched(Batch __percpu *batches)
{
	constexpr unsigned int capacity = sizeof(Batch::entropy) / sizeof(T);
	unsigned long next_gen;
	Batch *batch;
	T ret;

	if (!crng_ready()) {
		_get_random_bytes(&ret, sizeof(ret));
		return ret;
	}

	migrate_disable();
	batch = this_cpu_ptr(batches);
	__local_lock(&batch->lock);
	next_gen = READ_ONCE(base_crng.generation);
	if (batch->position >= capacity || next_gen != batch->generation) {
		_get_random_bytes(batch->entropy, sizeof(batch->entropy));
		batch->position = 0;
		batch->generation = next_gen;
	}
	ret = batch->entropy[batch->position];
	batch->entropy[batch->position] = 0;
	++batch->position;
	__local_unlock(&batch->lock);
	migrate_enable();
	return ret;
}

extern "C" {

u64 get_random_u64(void)
{
	return get_random_batched<u64>(&batched_entropy_u64);
}
EXPORT_SYMBOL(get_random_u64);

u32 get_random_u32(void)
{
	return get_random_batched<u32>(&batched_entropy_u32);
}
EXPORT_SYMBOL(get_random_u32);

/* Only the processor's random instruction, a word at a time; stops at the
 * first word it cannot have and reports the bytes filled, never falling
 * back to the generator. */
int get_random_bytes_arch(void *buf, int nbytes)
{
	u8 *p = (u8 *)buf;
	int left = nbytes;

	while (left > 0) {
		unsigned long v;

		if (!arch_get_random_long(&v))
			break;
		int chunk = left < (int)sizeof(v) ? left : (int)sizeof(v);
		memcpy(p, &v, chunk);
		p += chunk;
		left -= chunk;
	}
	return nbytes - left;
}
EXPORT_SYMBOL(get_random_bytes_arch);

bool rng_is_initialized(void)
{
	return crng_ready();
}
EXPORT_SYMBOL(rng_is_initialized);

/*********************************************************************
 * Crediting and readiness
 *********************************************************************/

void _credit_init_bits(size_t bits)
{
	unsigned int new_bits, orig, add;

	if (!bits)
		return;

	add = (unsigned int)min_t(size_t, bits, POOL_BITS);
	orig = READ_ONCE(input_pool.init_bits);
	do {
		new_bits = min_t(unsigned int, POOL_BITS, orig + add);
	} while (!try_cmpxchg(&input_pool.init_bits, &orig, new_bits));

	if (orig < POOL_READY_BITS && new_bits >= POOL_READY_BITS) {
		crng_reseed(); /* Sets CRNG_READY. */
		spin_lock(&random_ready_chain_lock);
		raw_notifier_call_chain(&random_ready_chain, 0, nullptr);
		spin_unlock(&random_ready_chain_lock);
		wake_up_interruptible(&crng_init_wait);
		pr_notice("crng init done\n");
		if (urandom_warning.missed)
			pr_notice("%d urandom warning(s) missed due to ratelimiting\n",
				  urandom_warning.missed);
	} else if (orig < POOL_EARLY_BITS && new_bits >= POOL_EARLY_BITS) {
		spin_lock(&base_crng.lock);
		/* Ready may have been reached in between. */
		if (crng_init == CRNG_EMPTY) {
			extract_entropy(base_crng.key, sizeof(base_crng.key));
			WRITE_ONCE(crng_init, CRNG_EARLY);
		}
		spin_unlock(&base_crng.lock);
	}
}

/* Every source credits only while the generator is not ready. */
static inline void credit_init_bits(size_t bits)
{
	if (!crng_ready())
		_credit_init_bits(bits);
}

int register_random_ready_notifier(struct notifier_block *nb)
{
	int ret = -EALREADY;

	if (crng_ready())
		return ret;

	spin_lock(&random_ready_chain_lock);
	if (!crng_ready())
		ret = raw_notifier_chain_register(&random_ready_chain, nb);
	spin_unlock(&random_ready_chain_lock);
	return ret;
}
EXPORT_SYMBOL(register_random_ready_notifier);

int unregister_random_ready_notifier(struct notifier_block *nb)
{
	int ret;

	spin_lock(&random_ready_chain_lock);
	ret = raw_notifier_chain_unregister(&random_ready_chain, nb);
	spin_unlock(&random_ready_chain_lock);
	return ret;
}
EXPORT_SYMBOL(unregister_random_ready_notifier);

/*********************************************************************
 * Entropy sources
 *********************************************************************/

void add_device_randomness(const void *buf, size_t len)
{
	unsigned long entropy = random_get_entropy();

	scoped_guard<spinlock_t> g(&input_pool.lock);
	_mix_pool_bytes(&entropy, sizeof(entropy));
	_mix_pool_bytes(buf, len);
}
EXPORT_SYMBOL(add_device_randomness);

void add_hwgenerator_randomness(const void *buf, size_t len, size_t entropy)
{
	mix_pool_bytes(buf, len);
	credit_init_bits(entropy);

	/* Once seeded, a hardware generator feeds at most once a minute. */
	if (!((current->flags & PF_KTHREAD) && kthread_should_stop()) && crng_ready())
		schedule_timeout_interruptible(CRNG_RESEED_INTERVAL);
}
EXPORT_SYMBOL(add_hwgenerator_randomness);

void __init add_bootloader_randomness(const void *buf, size_t len)
{
	mix_pool_bytes(buf, len);
	if (trust_bootloader)
		credit_init_bits(len * 8);
}

/* Two SipHash rounds absorbing v1 and v2: the whole cost of an interrupt. */
void fast_mix(unsigned long s[4], unsigned long v1, unsigned long v2)
{
	s[3] ^= v1;
	SIPHASH_ROUND(s[0], s[1], s[2], s[3]);
	s[0] ^= v1;
	s[3] ^= v2;
	SIPHASH_ROUND(s[0], s[1], s[2], s[3]);
	s[0] ^= v2;
}

} /* extern "C" */

DEFINE_PER_CPU(struct fast_pool, irq_randomness) = {
	.pool = { SIPHASH_CONST_0, SIPHASH_CONST_1, SIPHASH_CONST_2, SIPHASH_CONST_3 },
	.last = 0,
	.count = 0,
	.mix = __TIMER_INITIALIZER(mix_interrupt_randomness, 0),
};

extern "C" {

/* The fast pool's timer, on its own processor: half the pool goes to the
 * input pool (the other half stays as carried-over state), with one bit
 * of credit per 64 interrupts, at least 1 and at most 128. */
void mix_interrupt_randomness(struct timer_list *work)
{
	struct fast_pool *fast_pool = container_of(work, struct fast_pool, mix);
	unsigned long pool[2];
	unsigned long flags;
	unsigned int count;

	local_irq_save(flags);
	/* The processor went away and its timer moved here. */
	if (fast_pool != this_cpu_ptr(&irq_randomness)) {
		local_irq_restore(flags);
		return;
	}
	memcpy(pool, fast_pool->pool, sizeof(pool));
	count = fast_pool->count;
	fast_pool->count = 0;
	fast_pool->last = jiffies;
	local_irq_restore(flags);

	mix_pool_bytes(pool, sizeof(pool));
	credit_init_bits(clamp_t(unsigned int, (count & 0xffff) / 64, 1, POOL_BITS / 2));

	memzero_explicit(pool, sizeof(pool));
}

/* Hard-interrupt context, for every handled interrupt: no lock.  The
 * transfer is armed once a second, or at once after 1024 interrupts. */
void add_interrupt_randomness(int irq)
{
	struct fast_pool *fast_pool = this_cpu_ptr(&irq_randomness);
	struct pt_regs *regs = get_irq_regs();
	unsigned long ip = regs ? regs->ip : (unsigned long)__builtin_return_address(0);
	unsigned int new_count;

	fast_mix(fast_pool->pool, random_get_entropy(),
		 ip ^ __builtin_bswap64((unsigned long)(long)irq));
	new_count = ++fast_pool->count;

	if (new_count & FAST_POOL_MIX_INFLIGHT)
		return;
	if (new_count < 1024 && !time_after(jiffies, fast_pool->last + HZ))
		return;

	fast_pool->count |= FAST_POOL_MIX_INFLIGHT;
	if (!timer_pending(&fast_pool->mix)) {
		fast_pool->mix.expires = jiffies;
		add_timer_on(&fast_pool->mix, raw_smp_processor_id());
	}
}
EXPORT_SYMBOL_GPL(add_interrupt_randomness);

struct timer_rand_state input_timer_state = { INITIAL_JIFFIES, 0, 0 };

/* Mixes an event's cycle count and number, then estimates its entropy
 * from how irregular its timing is: the smallest of the first, second
 * and third differences of its jiffies, at most 11 bits. */
void add_timer_randomness(struct timer_rand_state *state, unsigned int num)
{
	unsigned long entropy = random_get_entropy(), now = jiffies;
	long delta, delta2, delta3;
	unsigned int bits;

	if (in_irq()) {
		fast_mix(this_cpu_ptr(&irq_randomness)->pool, entropy, num);
	} else {
		scoped_guard<spinlock_t> g(&input_pool.lock);
		_mix_pool_bytes(&entropy, sizeof(entropy));
		_mix_pool_bytes(&num, sizeof(num));
	}

	if (crng_ready())
		return;

	delta = (long)(now - READ_ONCE(state->last_time));
	WRITE_ONCE(state->last_time, now);
	delta2 = delta - READ_ONCE(state->last_delta);
	WRITE_ONCE(state->last_delta, delta);
	delta3 = delta2 - READ_ONCE(state->last_delta2);
	WRITE_ONCE(state->last_delta2, delta2);

	if (delta < 0)
		delta = -delta;
	if (delta2 < 0)
		delta2 = -delta2;
	if (delta3 < 0)
		delta3 = -delta3;
	if (delta > delta2)
		delta = delta2;
	if (delta > delta3)
		delta = delta3;

	bits = min_t(unsigned int, (unsigned int)fls((unsigned int)(delta >> 1)), 11);

	/* In hard-interrupt context the fast pool credits them: the
	 * interrupt that follows adds the last one to its count. */
	if (in_irq())
		this_cpu_ptr(&irq_randomness)->count += max_t(unsigned int, 1, bits * 64) - 1;
	else
		_credit_init_bits(bits);
}

void add_input_randomness(unsigned int type, unsigned int code, unsigned int value)
{
	static unsigned char last_value;

	/* Autorepeat and the like: the same value again says nothing new.
	 * Values above 255 never equal the stored byte. */
	if (value == last_value)
		return;
	last_value = (unsigned char)value;
	add_timer_randomness(&input_timer_state, (type << 4) ^ code ^ (code >> 4) ^ value);
}
EXPORT_SYMBOL_GPL(add_input_randomness);

/*********************************************************************
 * Start-up, waiting and hot-plug
 *********************************************************************/

int __init random_init(const char *command_line)
{
	ktime_t now = ktime_get_real();
	size_t arch_bits = BLAKE2S_BLOCK_SIZE * 8;
	unsigned long entropy;

	WARN_ON(system_state != SYSTEM_BOOTING);

	/* One block of processor output; what the instructions cannot give
	 * is a cycle count, credited nothing. */
	for (size_t i = 0; i < BLAKE2S_BLOCK_SIZE; i += sizeof(entropy)) {
		if (!arch_get_random_seed_long(&entropy) && !arch_get_random_long(&entropy)) {
			entropy = random_get_entropy();
			arch_bits -= sizeof(entropy) * 8;
		}
		_mix_pool_bytes(&entropy, sizeof(entropy));
	}
	_mix_pool_bytes(&now, sizeof(now));
	_mix_pool_bytes(command_line, strlen(command_line));
	add_device_randomness(nullptr, 0);

	if (crng_ready())
		crng_reseed();
	else if (trust_cpu)
		_credit_init_bits(arch_bits);

	return 0;
}

/* The timer of the jitter loop: a bit for each tick the loop saw. */
static void entropy_timer(struct timer_list *t)
{
	credit_init_bits(1);
}

/* Without outside events, the jitter between the cycle counter and the
 * tick is the entropy: the loop mixes cycle counts while a timer credits
 * a bit per tick, until ready or a signal. */
static void try_to_generate_entropy(void)
{
	struct {
		unsigned long entropy;
		struct timer_list timer;
	} stack;

	stack.entropy = random_get_entropy();
	/* A counter too coarse to jitter. */
	if (stack.entropy == random_get_entropy())
		return;

	timer_setup(&stack.timer, entropy_timer, 0);
	while (!crng_ready() && !signal_pending(current)) {
		if (!timer_pending(&stack.timer))
			mod_timer(&stack.timer, jiffies + 1);
		mix_pool_bytes(&stack.entropy, sizeof(stack.entropy));
		schedule();
		stack.entropy = random_get_entropy();
	}
	del_timer_sync(&stack.timer);
	mix_pool_bytes(&stack.entropy, sizeof(stack.entropy));
}

int wait_for_random_bytes(void)
{
	while (!crng_ready()) {
		int ret;

		try_to_generate_entropy();
		ret = (int)wait_event_interruptible_timeout(crng_init_wait, crng_ready(), HZ);
		if (ret)
			return ret > 0 ? 0 : ret;
	}
	return 0;
}
EXPORT_SYMBOL(wait_for_random_bytes);

/* A processor about to come up derives a new key and refills its batches
 * on first use, whatever it held before it went down. */
int random_prepare_cpu(unsigned int cpu)
{
	per_cpu_ptr(&crngs, cpu)->generation = ULONG_MAX;
	per_cpu_ptr(&batched_entropy_u32, cpu)->position = UINT_MAX;
	per_cpu_ptr(&batched_entropy_u64, cpu)->position = UINT_MAX;
	return 0;
}

/* Clears a stale in-flight flag left by a timer that ran elsewhere. */
int random_online_cpu(unsigned int cpu)
{
	per_cpu_ptr(&irq_randomness, cpu)->count = 0;
	return 0;
}

} /* extern "C" */
