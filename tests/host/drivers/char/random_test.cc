// The random pool and generator on fakes: a scripted cycle counter, random
// instructions and uptime, fake jiffies, and a count of ChaCha20 blocks
// (the block function is wrapped at link time).  The main thread is
// processor 0; each case starts from an empty pool.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "khost.h"
#include "lib/klog_capture.h"

#include <asm/archrandom.h>
#include <asm/cpufeature.h>
#include <asm/processor.h>
#include <tarel/errno.h>
#include <tarel/random.h>
#include <tarel/start_kernel.h>
#include <tarel/timekeeping.h>
#include "../../../../drivers/char/random_internal.h"

extern "C" {
extern u64 (*tarel_host_rdtsc)(void);

// Counted ChaCha20 blocks around the real ones.
void __real_chacha20_block(u32 *state, u8 *stream);
}

namespace {

unsigned int chacha_blocks;
time64_t fake_uptime;
u64 fake_tsc;

u64 ticking_tsc(void)
{
	return fake_tsc += 7919;
}

bool rdrand_works(unsigned long *v)
{
	*v = 0x0123456789abcdefUL ^ fake_tsc++;
	return true;
}

} // namespace

extern "C" void __wrap_chacha20_block(u32 *state, u8 *stream)
{
	chacha_blocks++;
	__real_chacha20_block(state, stream);
}

extern "C" time64_t __wrap_ktime_get_seconds(void)
{
	return fake_uptime;
}

extern "C" ktime_t __wrap_ktime_get_with_offset(enum tk_offsets offs)
{
	return fake_uptime * 1000000000LL;
}

namespace {

struct notifier_count {
	struct notifier_block nb;
	int calls = 0;
	unsigned long action = ~0UL;
};

int count_notifier(struct notifier_block *nb, unsigned long action, void *data)
{
	notifier_count *nc = container_of(nb, notifier_count, nb);
	nc->calls++;
	nc->action = action;
	return 0;
}

struct waiter_count {
	struct wait_queue_entry wq;
	int wakes = 0;
};

int count_wake(struct wait_queue_entry *wq, unsigned mode, int flags, void *key)
{
	container_of(wq, waiter_count, wq)->wakes++;
	return 0;
}

int log_count(const char *what)
{
	int n = 0;
	for (size_t at = klog::text.find(what); at != std::string::npos;
	     at = klog::text.find(what, at + 1))
		n++;
	return n;
}

class Random : public ::testing::Test {
protected:
	void SetUp() override
	{
		static bool timers_ready;
		if (!timers_ready) {
			jiffies_64 = 0x200000;
			init_timers();
			timers_ready = true;
		}
		jiffies_64 += 100000;

		tarel_host_rdtsc = ticking_tsc;
		tarel_host_rdrand = nullptr;
		tarel_host_rdseed = nullptr;
		clear_cpu_cap(&boot_cpu_data, X86_FEATURE_RDRAND);
		clear_cpu_cap(&boot_cpu_data, X86_FEATURE_RDSEED);
		fake_uptime = 600;

		blake2s_init(&input_pool.hash, BLAKE2S_HASH_SIZE);
		input_pool.init_bits = 0;
		memset(base_crng.key, 0, sizeof(base_crng.key));
		base_crng.generation = 0;
		base_crng.birth = jiffies;
		crng_init = CRNG_EMPTY;
		crng_early_boot = true;
		random_ready_chain.head = nullptr;
		urandom_warning.missed = 0;
		trust_cpu = true;
		input_timer_state = { INITIAL_JIFFIES, 0, 0 };
		random_prepare_cpu(0);
		random_online_cpu(0);
		struct fast_pool *fp = this_cpu_ptr(&irq_randomness);
		del_timer(&fp->mix);
		fp->last = jiffies;

		klog::clear();
		chacha_blocks = 0;
	}

	void TearDown() override
	{
		tarel_host_rdtsc = nullptr;
		tarel_host_rdrand = nullptr;
	}

	static void make_ready()
	{
		_credit_init_bits(POOL_READY_BITS);
		ASSERT_TRUE(crng_ready());
	}

	static bool all_zero(const u8 *p, size_t n)
	{
		for (size_t i = 0; i < n; i++)
			if (p[i])
				return false;
		return true;
	}
};

// Credits in turn, and what the pool and generator show after the last:
// only the first crossing of each threshold acts.
TEST_F(Random, CreditsCrossTheThresholdsOnce)
{
	struct row {
		const char *what;
		std::vector<size_t> credits;
		unsigned int bits;
		enum crng_init_state state;
		int ready_steps;
		bool base_key_from_pool;
	} rows[] = {
		{ "nothing", { 0 }, 0, CRNG_EMPTY, 0, false },
		{ "capped at the pool size", { 1000 }, 256, CRNG_READY, 1, true },
		{ "below the early mark", { 100 }, 100, CRNG_EMPTY, 0, false },
		{ "past the early mark", { 100, 100 }, 200, CRNG_EARLY, 0, true },
		{ "both marks in one step", { 50, 300 }, 256, CRNG_READY, 1, true },
		{ "ready twice", { 256, 1000, 1 }, 256, CRNG_READY, 1, true },
	};

	for (const row &r : rows) {
		SetUp();
		notifier_count nc;
		nc.nb.notifier_call = count_notifier;
		ASSERT_EQ(register_random_ready_notifier(&nc.nb), 0) << r.what;
		waiter_count wc;
		init_waitqueue_func_entry(&wc.wq, count_wake);
		add_wait_queue(&crng_init_wait, &wc.wq);
		blake2s_state pool_before = input_pool.hash;

		for (size_t c : r.credits)
			_credit_init_bits(c);

		EXPECT_EQ(input_pool.init_bits, r.bits) << r.what;
		EXPECT_EQ(crng_init, r.state) << r.what;
		EXPECT_EQ(nc.calls, r.ready_steps) << r.what;
		EXPECT_EQ(wc.wakes, r.ready_steps) << r.what;
		EXPECT_EQ(log_count("random: crng init done\n"), r.ready_steps) << r.what;
		if (r.ready_steps)
			EXPECT_EQ(nc.action, 0UL) << r.what;
		EXPECT_EQ(!all_zero(base_crng.key, sizeof(base_crng.key)), r.base_key_from_pool) << r.what;
		// Extraction rekeys the pool; a credit alone touches nothing.
		EXPECT_EQ(memcmp(&pool_before, &input_pool.hash, sizeof(pool_before)) != 0,
			  r.base_key_from_pool)
			<< r.what;
		remove_wait_queue(&crng_init_wait, &wc.wq);
	}
}

TEST_F(Random, MissedWarningsAreCountedAtReadiness)
{
	urandom_warning.missed = 4;
	make_ready();
	EXPECT_NE(klog::text.find("random: crng init done\n"
				  "random: 4 urandom warning(s) missed due to ratelimiting\n"),
		  std::string::npos);
}

TEST_F(Random, NotifiersAfterReadinessAreRefused)
{
	notifier_count nc;
	nc.nb.notifier_call = count_notifier;
	ASSERT_EQ(register_random_ready_notifier(&nc.nb), 0);
	EXPECT_EQ(unregister_random_ready_notifier(&nc.nb), 0);
	make_ready();
	EXPECT_EQ(nc.calls, 0);
	EXPECT_EQ(register_random_ready_notifier(&nc.nb), -EALREADY);
	EXPECT_EQ(random_ready_chain.head, nullptr);
	EXPECT_TRUE(rng_is_initialized());
	EXPECT_EQ(wait_for_random_bytes(), 0);
}

TEST_F(Random, GenerationSkipsAllOnes)
{
	struct {
		unsigned long before, after;
	} rows[] = { { 0, 1 }, { ULONG_MAX - 2, ULONG_MAX - 1 }, { ULONG_MAX - 1, 0 } };

	for (auto r : rows) {
		base_crng.generation = r.before;
		crng_reseed();
		EXPECT_EQ(base_crng.generation, r.after) << r.before;
		EXPECT_EQ(base_crng.birth, jiffies);
	}
	EXPECT_EQ(crng_init, CRNG_READY);
}

// With the processor's key current, a request takes one block for its
// first 32 bytes and one per further 64 (or part of 64), and replaces the
// key before handing anything out.
TEST_F(Random, BlocksPerRequestLength)
{
	struct {
		size_t len;
		unsigned int blocks;
	} rows[] = { { 0, 0 }, { 1, 1 }, { 32, 1 }, { 33, 2 }, { 64, 2 }, { 96, 2 }, { 100, 3 } };

	make_ready();
	u8 buf[128];
	get_random_bytes(buf, 1); // derives the processor's key
	struct crng *crng = this_cpu_ptr(&crngs);
	ASSERT_EQ(crng->generation, base_crng.generation);

	for (auto r : rows) {
		u8 key_before[CHACHA_KEY_SIZE];
		memcpy(key_before, crng->key, sizeof(key_before));
		memset(buf, 0, sizeof(buf));
		chacha_blocks = 0;
		get_random_bytes(buf, r.len);
		EXPECT_EQ(chacha_blocks, r.blocks) << r.len;
		EXPECT_EQ(memcmp(key_before, crng->key, sizeof(key_before)) != 0, r.len != 0) << r.len;
		EXPECT_TRUE(all_zero(buf + r.len, sizeof(buf) - r.len)) << r.len;
	}
}

// Before readiness each request rekeys the base key; with nothing
// credited it first takes what the pool holds.
TEST_F(Random, EarlyRequestsRekeyTheBaseKey)
{
	u8 a[16], b[16], key[CHACHA_KEY_SIZE];

	get_random_bytes(a, sizeof(a));
	EXPECT_FALSE(all_zero(base_crng.key, sizeof(base_crng.key)));
	memcpy(key, base_crng.key, sizeof(key));
	get_random_bytes(b, sizeof(b));
	EXPECT_NE(memcmp(key, base_crng.key, sizeof(key)), 0);
	EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
	EXPECT_EQ(this_cpu_ptr(&crngs)->generation, ULONG_MAX) << "no processor key before ready";
}

// Batches: 96 bytes per refill; the first call refills, the call after
// the last element refills, and a reseed makes the next call refill.
TEST_F(Random, BatchesRefill)
{
	make_ready();
	struct {
		const char *what;
		u64 (*draw)(void);
		unsigned int per_batch;
	} kinds[] = {
		{ "u32", [] { return (u64)get_random_u32(); }, 24 },
		{ "u64", [] { return get_random_u64(); }, 12 },
	};

	for (auto &k : kinds) {
		std::vector<unsigned int> refills;
		for (unsigned int call = 1; call <= 2 * k.per_batch + 1; call++) {
			chacha_blocks = 0;
			k.draw();
			if (chacha_blocks)
				refills.push_back(call);
		}
		EXPECT_EQ(refills, (std::vector<unsigned int>{ 1, k.per_batch + 1, 2 * k.per_batch + 1 }))
			<< k.what;

		crng_reseed();
		chacha_blocks = 0;
		k.draw();
		EXPECT_GT(chacha_blocks, 0U) << k.what << ": a reseed forces a refill";
		chacha_blocks = 0;
		k.draw();
		EXPECT_EQ(chacha_blocks, 0U) << k.what;
	}
}

// The seed is old once jiffies pass its birth by the interval: 1 s steps
// growing with half the uptime to 60 s, and 60 s from two minutes on.
TEST_F(Random, SeedAgeFollowsUptime)
{
	struct {
		time64_t uptime;
		unsigned long age;
		bool old;
	} rows[] = {
		{ 0, 250, false },    { 0, 251, true },	     { 9, 1000, false },  { 9, 1001, true },
		{ 119, 14750, false }, { 119, 14751, true }, { 120, 15000, false }, { 120, 15001, true },
	};

	for (auto r : rows) {
		crng_early_boot = true;
		fake_uptime = r.uptime;
		base_crng.birth = jiffies - r.age;
		EXPECT_EQ(crng_has_old_seed(), r.old) << r.uptime << " s, " << r.age;
	}
	// Two minutes are two minutes for good.
	fake_uptime = 9;
	base_crng.birth = jiffies - 1001;
	EXPECT_FALSE(crng_has_old_seed());
}

// An old seed is renewed by the next request.
TEST_F(Random, OldSeedReseedsOnRequest)
{
	make_ready();
	unsigned long gen = base_crng.generation;
	u8 buf[8];

	base_crng.birth = jiffies - CRNG_RESEED_INTERVAL - 1;
	get_random_bytes(buf, sizeof(buf));
	EXPECT_EQ(base_crng.generation, gen + 1);
	get_random_bytes(buf, sizeof(buf));
	EXPECT_EQ(base_crng.generation, gen + 1);
}

// Input events: a value equal to the stored byte is ignored; the byte
// kept is the value's low byte, so values above 255 always count.
TEST_F(Random, RepeatedInputValuesAreIgnored)
{
	struct {
		unsigned int value;
		bool counted;
	} rows[] = { { 7, true }, { 7, false }, { 8, true }, { 263, true }, { 263, true }, { 7, false } };

	add_input_randomness(1, 2, 0x55); // a known last value
	for (auto r : rows) {
		jiffies_64 += 3;
		blake2s_state before = input_pool.hash;
		add_input_randomness(1, 30, r.value);
		EXPECT_EQ(input_timer_state.last_time == jiffies, r.counted) << r.value;
		EXPECT_EQ(memcmp(&before, &input_pool.hash, sizeof(before)) != 0, r.counted) << r.value;
	}
}

// An event's credit is the bit length of half the smallest of its timing
// differences, at most 11.
TEST_F(Random, EventTimingCredits)
{
	struct timer_rand_state st = { jiffies, 0, 0 };
	struct {
		unsigned long gap;
		unsigned int bits;
	} rows[] = {
		{ 100, 6 },   // deltas 100, 100, 100: fls(50)
		{ 100, 0 },   // delta2 0
		{ 5000, 11 }, // 5000, 4900, 4900: capped
		{ 5003, 1 },  // delta2 3: fls(1)
	};

	for (auto r : rows) {
		unsigned int before = input_pool.init_bits;
		jiffies_64 += r.gap;
		add_timer_randomness(&st, 42);
		EXPECT_EQ(input_pool.init_bits - before, r.bits) << r.gap;
	}
}

// Interrupts: the transfer is armed after a second or at 1024 interrupts,
// and credits one bit per 64, at least one.
TEST_F(Random, InterruptTransferAndCredit)
{
	struct {
		const char *what;
		unsigned int irqs;
		unsigned long gap_before_last;
		unsigned int bits;
	} rows[] = {
		{ "100 in a second", 100, HZ + 1, 1 },
		{ "1024 at once", 1024, 0, 16 },
		{ "640 over a second", 640, HZ + 1, 10 },
	};

	for (const auto &r : rows) {
		SetUp();
		struct fast_pool *fp = this_cpu_ptr(&irq_randomness);
		bool armed_early = false;

		for (unsigned int i = 1; i < r.irqs && !armed_early; i++) {
			add_interrupt_randomness(10);
			armed_early = timer_pending(&fp->mix);
		}
		EXPECT_FALSE(armed_early) << r.what;
		jiffies_64 += r.gap_before_last;
		add_interrupt_randomness(10);
		EXPECT_TRUE(timer_pending(&fp->mix)) << r.what;
		EXPECT_TRUE(fp->count & FAST_POOL_MIX_INFLIGHT) << r.what;
		// In flight, further interrupts only mix.
		add_interrupt_randomness(11);
		EXPECT_EQ(fp->count & ~FAST_POOL_MIX_INFLIGHT, r.irqs + 1) << r.what;

		del_timer(&fp->mix);
		mix_interrupt_randomness(&fp->mix);
		EXPECT_EQ(fp->count, 0U) << r.what;
		EXPECT_EQ(fp->last, jiffies) << r.what;
		EXPECT_EQ(input_pool.init_bits, r.bits) << r.what;
	}
}

// Start-up credits what the instructions delivered, when trusted.
TEST_F(Random, StartUpCreditsTheInstructions)
{
	struct {
		const char *what;
		bool has_rdrand, trust;
		unsigned int bits;
	} rows[] = {
		{ "no instructions", false, true, 0 },
		{ "random instruction", true, true, 256 },
		{ "not trusted", true, false, 0 },
	};

	for (const auto &r : rows) {
		SetUp();
		trust_cpu = r.trust;
		if (r.has_rdrand) {
			set_cpu_cap(&boot_cpu_data, X86_FEATURE_RDRAND);
			tarel_host_rdrand = rdrand_works;
		}
		EXPECT_EQ(random_init("console=ttyS0"), 0);
		EXPECT_EQ(input_pool.init_bits, r.bits) << r.what;
		EXPECT_EQ(crng_ready(), r.bits == POOL_READY_BITS) << r.what;
		clear_cpu_cap(&boot_cpu_data, X86_FEATURE_RDRAND);
	}
	trust_cpu = true;
}

TEST_F(Random, ArchBytesStopAtTheFirstFailure)
{
	u8 buf[20];
	EXPECT_EQ(get_random_bytes_arch(buf, sizeof(buf)), 0);
	set_cpu_cap(&boot_cpu_data, X86_FEATURE_RDRAND);
	tarel_host_rdrand = rdrand_works;
	EXPECT_EQ(get_random_bytes_arch(buf, sizeof(buf)), 20);
	clear_cpu_cap(&boot_cpu_data, X86_FEATURE_RDRAND);
}

// A processor prepared for bring-up derives a new key and refills.
TEST_F(Random, PreparedProcessorStartsAfresh)
{
	make_ready();
	(void)get_random_u64();
	(void)get_random_u32();
	random_prepare_cpu(0);
	EXPECT_EQ(this_cpu_ptr(&crngs)->generation, ULONG_MAX);
	EXPECT_EQ(this_cpu_ptr(&batched_entropy_u64)->position, UINT_MAX);
	EXPECT_EQ(this_cpu_ptr(&batched_entropy_u32)->position, UINT_MAX);
	chacha_blocks = 0;
	(void)get_random_u64();
	// The refill's request derives the key first: one block more.
	EXPECT_EQ(chacha_blocks, 3U);
	EXPECT_EQ(this_cpu_ptr(&crngs)->generation, base_crng.generation);

	this_cpu_ptr(&irq_randomness)->count = FAST_POOL_MIX_INFLIGHT | 5;
	random_online_cpu(0);
	EXPECT_EQ(this_cpu_ptr(&irq_randomness)->count, 0U);
}

} // namespace
