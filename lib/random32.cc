/* The system-wide pseudo-random generator (a SipHash state per processor)
 * and the caller-owned Tausworthe generator.
 *
 * Each processor steps only its own state, with preemption disabled.
 * Seeding and reseeding write every processor's state without a lock: an
 * interleaved update is harmless because every state written has no zero
 * word. */
#include <asm/archrandom.h>
#include <asm/msr.h>
#include <tarel/compiler.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/jiffies.h>
#include <tarel/notifier.h>
#include <tarel/percpu.h>
#include <tarel/prandom.h>
#include <tarel/preempt.h>
#include <tarel/random.h>
#include <tarel/siphash.h>
#include <tarel/timer.h>
#include <tarel/unaligned.h>

DEFINE_PER_CPU(struct siprand_state, net_rand_state);

/* The first SipHash constant XOR the third, and the second XOR the fourth. */
#define PRND_K0 (SIPHASH_CONST_0 ^ SIPHASH_CONST_2)
#define PRND_K1 (SIPHASH_CONST_1 ^ SIPHASH_CONST_3)
static_assert(PRND_K0 == 0x1f160a001e161714ULL && PRND_K1 == 0x100a160317100a1eULL);

#define PRND_SIPROUND(v0, v1, v2, v3) SIPHASH_ROUND(v0, v1, v2, v3)

static u32 siprand_u32(struct siprand_state *s)
{
	unsigned long v0 = s->v0, v1 = s->v1, v2 = s->v2, v3 = s->v3;

	PRND_SIPROUND(v0, v1, v2, v3);
	PRND_SIPROUND(v0, v1, v2, v3);
	s->v0 = v0;
	s->v1 = v1;
	s->v2 = v2;
	s->v3 = v3;
	return (u32)(v1 + v3);
}

/* Whole 4-byte pieces little-endian, then the lowest bytes of one more
 * output for the 1-3 left over. */
template <typename Next> static void fill_bytes(void *buf, size_t bytes, Next next)
{
	u8 *ptr = static_cast<u8 *>(buf);

	for (; bytes >= sizeof(u32); bytes -= sizeof(u32), ptr += sizeof(u32))
		put_unaligned_le32(next(), ptr);
	if (bytes) {
		u32 rem = next();

		do {
			*ptr++ = (u8)rem;
			rem >>= 8;
		} while (--bytes);
	}
}

extern "C" {

u32 prandom_u32(void)
{
	preempt_disable();
	u32 res = siprand_u32(this_cpu_ptr(&net_rand_state));
	preempt_enable();
	return res;
}
EXPORT_SYMBOL(prandom_u32);

void prandom_bytes(void *buf, size_t bytes)
{
	preempt_disable();
	struct siprand_state *state = this_cpu_ptr(&net_rand_state);
	fill_bytes(buf, bytes, [state] { return siprand_u32(state); });
	preempt_enable();
}
EXPORT_SYMBOL(prandom_bytes);

void prandom_seed(u32 entropy)
{
	int i;

	add_device_randomness(&entropy, sizeof(entropy));

	for_each_possible_cpu (i) {
		struct siprand_state *state = per_cpu_ptr(&net_rand_state, i);
		unsigned long v0 = state->v0, v1 = state->v1, v2 = state->v2, v3 = state->v3;

		do {
			v3 ^= entropy;
			PRND_SIPROUND(v0, v1, v2, v3);
			PRND_SIPROUND(v0, v1, v2, v3);
			v0 ^= entropy;
		} while (unlikely(!v0 || !v1 || !v2 || !v3));

		WRITE_ONCE(state->v0, v0);
		WRITE_ONCE(state->v1, v1);
		WRITE_ONCE(state->v2, v2);
		WRITE_ONCE(state->v3, v3);
	}
}
EXPORT_SYMBOL(prandom_seed);

u32 prandom_u32_state(struct rnd_state *state)
{
#define TAUSWORTHE(s, a, b, c, d) ((((s) & (c)) << (d)) ^ ((((s) << (a)) ^ (s)) >> (b)))
	state->s1 = TAUSWORTHE(state->s1, 6U, 13U, 4294967294U, 18U);
	state->s2 = TAUSWORTHE(state->s2, 2U, 27U, 4294967288U, 2U);
	state->s3 = TAUSWORTHE(state->s3, 13U, 21U, 4294967280U, 7U);
	state->s4 = TAUSWORTHE(state->s4, 3U, 12U, 4294967168U, 13U);
#undef TAUSWORTHE
	return state->s1 ^ state->s2 ^ state->s3 ^ state->s4;
}
EXPORT_SYMBOL(prandom_u32_state);

void prandom_bytes_state(struct rnd_state *state, void *buf, size_t bytes)
{
	fill_bytes(buf, bytes, [state] { return prandom_u32_state(state); });
}
EXPORT_SYMBOL(prandom_bytes_state);

} /* extern "C" */

/* Each component needs a seed of at least its minimum. */
static u32 __seed(u32 x, u32 m)
{
	return (x < m) ? x + m : x;
}

static void prandom_warmup(struct rnd_state *state)
{
	for (int i = 0; i < 10; i++)
		prandom_u32_state(state);
}

extern "C" void prandom_seed_full_state(struct rnd_state __percpu *pcpu_state)
{
	int i;

	for_each_possible_cpu (i) {
		struct rnd_state *state = per_cpu_ptr(pcpu_state, i);
		u32 seeds[4];

		get_random_bytes(&seeds, sizeof(seeds));
		state->s1 = __seed(seeds[0], 2U);
		state->s2 = __seed(seeds[1], 8U);
		state->s3 = __seed(seeds[2], 16U);
		state->s4 = __seed(seeds[3], 128U);
		prandom_warmup(state);
	}
}
EXPORT_SYMBOL(prandom_seed_full_state);

/* A weak seed from the processor's random instruction, or failing that
 * from the tick count and the time-stamp counter; each processor's state
 * follows from the previous one's. */
static int __init prandom_init_early(void)
{
	unsigned long v0, v1, v2, v3;
	int i;

	if (!arch_get_random_long(&v0))
		v0 = jiffies;
	if (!arch_get_random_long(&v1))
		v1 = rdtsc();
	v2 = v0 ^ PRND_K0;
	v3 = v1 ^ PRND_K1;

	for_each_possible_cpu (i) {
		struct siprand_state *state = per_cpu_ptr(&net_rand_state, i);

		v3 ^= i;
		PRND_SIPROUND(v0, v1, v2, v3);
		PRND_SIPROUND(v0, v1, v2, v3);
		v0 ^= i;
		*state = siprand_state{ v0, v1, v2, v3 };
	}
	return 0;
}
core_initcall(prandom_init_early);

static void prandom_reseed(struct timer_list *unused);

static DEFINE_TIMER(seed_timer, prandom_reseed);

/* A strong seed from the kernel's random source for every processor, again
 * every 40 to 80 seconds (rounded to a whole second). */
static void prandom_reseed(struct timer_list *unused)
{
	unsigned long expires;
	int i;

	for_each_possible_cpu (i) {
		struct siprand_state *state = per_cpu_ptr(&net_rand_state, i);
		unsigned long v0 = get_random_long(), v2 = v0 ^ PRND_K0;
		unsigned long v1 = get_random_long(), v3 = v1 ^ PRND_K1;

		/* A zero word would make the state a fixed point. */
		WRITE_ONCE(state->v0, v0 ? v0 : -1UL);
		WRITE_ONCE(state->v1, v1 ? v1 : -1UL);
		WRITE_ONCE(state->v2, v2 ? v2 : -1UL);
		WRITE_ONCE(state->v3, v3 ? v3 : -1UL);
	}

	expires = round_jiffies(jiffies + 40 * HZ + (unsigned long)(((u64)prandom_u32() * (40 * HZ)) >> 32));
	mod_timer(&seed_timer, expires);
}

/* The first reseed runs on the timer, not in the notifier's context. */
static int prandom_timer_start(struct notifier_block *nb, unsigned long action, void *data)
{
	mod_timer(&seed_timer, jiffies);
	return 0;
}

static struct notifier_block random_ready = { .notifier_call = prandom_timer_start };

static int __init prandom_init_late(void)
{
	int ret = register_random_ready_notifier(&random_ready);

	if (ret == -EALREADY) {
		mod_timer(&seed_timer, jiffies);
		ret = 0;
	}
	return ret;
}
late_initcall(prandom_init_late);
