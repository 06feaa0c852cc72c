/* Random numbers from the kernel's pool and generator
 * (drivers/char/random.cc).
 *
 * get_random_bytes, get_random_u32 and get_random_u64 never block and
 * never fail; before the generator is ready they come from a generator
 * keyed from whatever the pool holds.  Code that needs unpredictable
 * output waits with wait_for_random_bytes, or registers for the moment
 * of readiness. */
#ifndef _TAREL_RANDOM_H
#define _TAREL_RANDOM_H

#include <tarel/types.h>

struct notifier_block;

extern "C" {
/* Fills buf with len random bytes; a length of 0 does nothing. */
void get_random_bytes(void *buf, size_t len);
u32 get_random_u32(void);
u64 get_random_u64(void);
/* Fills buf from the processor's random instruction only, 8 bytes at a
 * time; returns the bytes filled, fewer than nbytes when the instruction
 * is missing or keeps failing.  Never sleeps. */
int get_random_bytes_arch(void *buf, int nbytes);
/* 0 once the generator is ready, or the wait's error when a signal comes
 * first.  Sleeps. */
int wait_for_random_bytes(void);
bool rng_is_initialized(void);
/* Registers a callback (action 0, no data) for the moment the generator
 * is ready: 0, or -EALREADY when it is ready already (nothing is then
 * registered). */
int register_random_ready_notifier(struct notifier_block *nb);
int unregister_random_ready_notifier(struct notifier_block *nb);

/* Entropy sources.  Device data that differs between machines or boots
 * is mixed in without credit. */
void add_device_randomness(const void *buf, size_t len);
/* Hard-interrupt context, every handled interrupt; takes no lock. */
void add_interrupt_randomness(int irq);
void add_input_randomness(unsigned int type, unsigned int code, unsigned int value);
/* A hardware generator's output with the bits it is worth; once the
 * generator is ready, the caller sleeps a while before its next call. */
void add_hwgenerator_randomness(const void *buf, size_t len, size_t entropy);
void add_bootloader_randomness(const void *buf, size_t len);

/* Seeds the pool at start-up from the processor, the clock and the
 * command line; 0. */
int random_init(const char *command_line);
/* Hot-plug: a processor being prepared derives a new key and refills its
 * batches at first use; one coming online forgets a stale transfer. */
int random_prepare_cpu(unsigned int cpu);
int random_online_cpu(unsigned int cpu);
}

static inline unsigned int get_random_int(void)
{
	return get_random_u32();
}
static inline unsigned long get_random_long(void)
{
	return get_random_u64();
}

#endif
