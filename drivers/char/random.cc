/* The kernel's random numbers.
 *
 * Temporary stand-in until the entropy pool lands: a xorshift64* generator
 * seeded from the time-stamp counter on first use and stepped atomically,
 * so concurrent callers never see the same value twice.  Good enough for
 * hash-table seeds; the pool replaces this file before anything needs
 * unpredictable numbers. */
#include <asm/archrandom.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/random.h>

static u64 random_state;

static u64 rdtsc_seed(void)
{
	u32 lo, hi;

	__asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
	return ((u64)hi << 32 | lo) ^ 0x9e3779b97f4a7c15ULL;
}

extern "C" {

u64 get_random_u64(void)
{
	u64 old = __atomic_load_n(&random_state, __ATOMIC_RELAXED);
	u64 x;

	do {
		x = old ? old : rdtsc_seed();
		if (!x)
			x = 1;
		x ^= x >> 12;
		x ^= x << 25;
		x ^= x >> 27;
	} while (!__atomic_compare_exchange_n(&random_state, &old, x, false, __ATOMIC_RELAXED,
					      __ATOMIC_RELAXED));
	return x * 0x2545f4914f6cdd1dULL;
}
EXPORT_SYMBOL(get_random_u64);

u32 get_random_u32(void)
{
	return (u32)(get_random_u64() >> 32);
}
EXPORT_SYMBOL(get_random_u32);

void get_random_bytes(void *buf, int nbytes)
{
	u8 *p = (u8 *)buf;

	while (nbytes > 0) {
		u64 v = get_random_u64();
		for (int i = 0; i < 8 && nbytes > 0; i++, nbytes--) {
			*p++ = (u8)v;
			v >>= 8;
		}
	}
}
EXPORT_SYMBOL(get_random_bytes);

} /* extern "C" */

extern "C" {

/* Temporary: the pool comes with the random subsystem; until then device
 * data is not mixed in anywhere. */
void add_device_randomness(const void *buf, unsigned int size)
{
}

/* Temporary: interrupt timings feed the pool once the random subsystem
 * lands; until then they are not collected. */
void add_interrupt_randomness(int irq, int irq_flags)
{
}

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
		for (int i = 0; i < chunk; i++)
			p[i] = (u8)(v >> (8 * i));
		p += chunk;
		left -= chunk;
	}
	return nbytes - left;
}

}

#include <tarel/start_kernel.h>

/* Temporary: the stand-in generator counts as seeded from the start, so
 * there is never a moment to notify; the random subsystem replaces this
 * with the pool's readiness. */
extern "C" int register_random_ready_notifier(struct notifier_block *nb)
{
	return -EALREADY;
}

/* Temporary: Seeding the pool comes with the random subsystem. */
extern "C" void random_init(const char *command_line)
{
}
