/* Host stand-in for the kernel's random numbers: a fixed xorshift64*
 * sequence, so test runs repeat; tarel_host_random_seed restarts it. */
#include <tarel/errno.h>
#include <tarel/random.h>

#include "host_services.h"

static u64 host_random_state = 0x2545f4914f6cdd1dULL;

extern "C" {

void tarel_host_random_seed(unsigned long long seed)
{
	__atomic_store_n(&host_random_state, seed ? seed : 1, __ATOMIC_SEQ_CST);
}

u64 get_random_u64(void)
{
	u64 old = __atomic_load_n(&host_random_state, __ATOMIC_RELAXED);
	u64 x;

	do {
		x = old;
		x ^= x >> 12;
		x ^= x << 25;
		x ^= x >> 27;
	} while (!__atomic_compare_exchange_n(&host_random_state, &old, x, false, __ATOMIC_RELAXED,
					      __ATOMIC_RELAXED));
	return x * 0x2545f4914f6cdd1dULL;
}

u32 get_random_u32(void)
{
	return (u32)(get_random_u64() >> 32);
}

/* The next n bytes get_random_bytes hands out are zero. */
static int host_random_zero_bytes;

void tarel_host_random_zeros(int n)
{
	__atomic_store_n(&host_random_zero_bytes, n, __ATOMIC_SEQ_CST);
}

void get_random_bytes(void *buf, size_t len)
{
	u8 *p = (u8 *)buf;
	long nbytes = (long)len;

	for (; nbytes > 0 && __atomic_load_n(&host_random_zero_bytes, __ATOMIC_SEQ_CST) > 0; nbytes--) {
		*p++ = 0;
		__atomic_sub_fetch(&host_random_zero_bytes, 1, __ATOMIC_SEQ_CST);
	}

	while (nbytes > 0) {
		u64 v = get_random_u64();
		for (int i = 0; i < 8 && nbytes > 0; i++, nbytes--) {
			*p++ = (u8)v;
			v >>= 8;
		}
	}
}

/* The host pool takes no outside data. */
void add_device_randomness(const void *buf, size_t len)
{
}

void add_interrupt_randomness(int irq)
{
}

/* The host generator counts as seeded from the start. */
int wait_for_random_bytes(void)
{
	return 0;
}

int register_random_ready_notifier(struct notifier_block *nb)
{
	return -EALREADY;
}

/* The hot-plug steps of the generator have nothing to reset here. */
int random_prepare_cpu(unsigned int cpu)
{
	return 0;
}

int random_online_cpu(unsigned int cpu)
{
	return 0;
}

} /* extern "C" */
