/* Early random values for address-space randomisation: nothing else gives
 * randomness this early, so whatever the processor offers is mixed with
 * where the image was loaded. */
#include <asm/cpufeature.h>
#include <asm/io.h>
#include <asm/kaslr.h>
#include <asm/msr.h>
#include <asm/page_64_types.h>
#include <asm/sections.h>
#include <tarel/printk.h>

/* The legacy timer: channel 0's count, latched with its status. */
#define I8254_PORT_CONTROL 0x43
#define I8254_PORT_COUNTER0 0x40
#define I8254_CMD_READBACK 0xC0
#define I8254_SELECT_COUNTER0 0x02
#define I8254_STATUS_NOTREADY 0x40

static inline u16 i8254(void)
{
	u16 status, timer;

	do {
		outb(I8254_CMD_READBACK | I8254_SELECT_COUNTER0, I8254_PORT_CONTROL);
		status = inb(I8254_PORT_COUNTER0);
		timer = inb(I8254_PORT_COUNTER0);
		timer |= inb(I8254_PORT_COUNTER0) << 8;
	} while (status & I8254_STATUS_NOTREADY);

	return timer;
}

/* RDRAND may come back empty under load: up to 10 tries. */
static bool rdrand_value(unsigned long *v)
{
	for (int retry = 10; retry; retry--) {
		bool ok;

		__asm__ __volatile__("rdrand %0; setc %1" : "=r"(*v), "=qm"(ok));
		if (ok)
			return true;
	}
	return false;
}

extern "C" unsigned long kaslr_get_random_long(const char *purpose)
{
	const unsigned long mix_const = 0x5d6008cbf3848dd3UL;
	unsigned long raw, random;
	bool use_i8254 = true;

	/* Where the image really is, against where it was linked. */
	random = (unsigned long)_text - __START_KERNEL;

	early_printk("%s KASLR using", purpose);

	if (boot_cpu_has(X86_FEATURE_RDRAND)) {
		early_printk(" RDRAND");
		if (rdrand_value(&raw)) {
			random ^= raw;
			use_i8254 = false;
		}
	}

	if (boot_cpu_has(X86_FEATURE_TSC)) {
		early_printk(" RDTSC");
		raw = rdtsc();
		random ^= raw;
		use_i8254 = false;
	}

	if (use_i8254) {
		early_printk(" i8254");
		random ^= i8254();
	}

	/* A circular multiply spreads every input bit over the result. */
	unsigned __int128 product = (unsigned __int128)random * mix_const;
	random = (unsigned long)product + (unsigned long)(product >> 64);

	early_printk("...\n");
	return random;
}
