/* Busy-wait delays of a given number of microseconds, nanoseconds or raw
 * loops, for code that cannot sleep or must wait less than a tick.
 *
 * The time-to-loops conversion uses the calibrated loops per jiffy (this
 * processor's own value when it has one).  The wait itself is one of three
 * methods, chosen once at start-up: a counted instruction loop (the
 * default), a time-stamp-counter loop, or the MWAITX timer; for the last
 * two, loops per jiffy counts TSC cycles.  A delay may last longer than
 * asked (preemption, interrupts), never shorter. */
#include <asm/msr.h>
#include <asm/processor.h>
#include <tarel/delay.h>
#include <tarel/export.h>
#include <tarel/jiffies.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/smp.h>

/* The counted loop: entry and body 16-byte aligned, so each iteration
 * takes the same time wherever the caller is. */
static void delay_loop(u64 loops)
{
	if (!loops)
		return;
	__asm__ __volatile__("	jmp 2f\n"
			     ".p2align 4\n"
			     "2:	dec %0\n"
			     "	jnz 2b\n"
			     : "+a"(loops)
			     :
			     : "cc");
}

/* TSC cycles.  Preemption is allowed between polls, so that real-time
 * tasks may run; after a migration the count restarts on the new
 * processor's counter (the counters of two processors are not
 * compared), keeping what was already waited. */
static void delay_tsc(u64 cycles)
{
	u64 bclock, now;
	int cpu;

	preempt_disable();
	cpu = smp_processor_id();
	bclock = rdtsc_ordered();
	for (;;) {
		now = rdtsc_ordered();
		if ((now - bclock) >= cycles)
			break;

		preempt_enable();
		__asm__ __volatile__("rep; nop" ::: "memory");
		preempt_disable();

		if (unlikely(cpu != smp_processor_id())) {
			cycles -= (now - bclock);
			cpu = smp_processor_id();
			bclock = rdtsc_ordered();
		}
	}
	preempt_enable();
}

static inline void monitorx(const void *eax, unsigned long ecx, unsigned long edx)
{
	/* MONITORX: 0f 01 fa */
	__asm__ __volatile__(".byte 0x0f, 0x01, 0xfa" : : "a"(eax), "c"(ecx), "d"(edx));
}

static inline void mwaitx(unsigned long eax, unsigned long ebx, unsigned long ecx)
{
	/* MWAITX: 0f 01 fb */
	__asm__ __volatile__(".byte 0x0f, 0x01, 0xfb" : : "a"(eax), "b"(ebx), "c"(ecx));
}

#define MWAITX_DISABLE_CSTATES 0xf0
#define MWAITX_ECX_TIMER_ENABLE (1UL << 1)
#define MWAITX_MAX_WAIT_CYCLES 0xffffffffUL

/* The MWAITX timer: waits on a per-processor line that is rarely written
 * (the task-state segment), woken by the timer after at most the
 * remaining cycles. */
static void delay_mwaitx(u64 cycles)
{
	u64 start, end, delay;

	/* A zero timer would wait for ever. */
	if (!cycles)
		return;

	start = rdtsc_ordered();

	for (;;) {
		delay = cycles < MWAITX_MAX_WAIT_CYCLES ? cycles : MWAITX_MAX_WAIT_CYCLES;

		monitorx(raw_cpu_ptr(&cpu_tss_rw), 0, 0);
		/* No deeper idle state than C1. */
		mwaitx(MWAITX_DISABLE_CSTATES, delay, MWAITX_ECX_TIMER_ENABLE);

		end = rdtsc_ordered();
		if (cycles <= end - start)
			break;
		cycles -= end - start;
		start = end;
	}
}

/* Chosen during start-up only. */
static void (*delay_fn)(u64) = delay_loop;

extern "C" {

void use_tsc_delay(void)
{
	if (delay_fn == delay_loop)
		delay_fn = delay_tsc;
}

void use_mwaitx_delay(void)
{
	delay_fn = delay_mwaitx;
}

/* 0 and the TSC while the TSC loop is the method, else -1. */
int read_current_timer(unsigned long *timer_val)
{
	if (delay_fn == delay_tsc) {
		*timer_val = rdtsc();
		return 0;
	}
	return -1;
}

void __delay(unsigned long loops)
{
	delay_fn(loops);
}
EXPORT_SYMBOL(__delay);

/*
 * xloops is a duration in units of 2^-32 s.  With loops per jiffy lpj
 * and HZ jiffies per second, loops = xloops * lpj * HZ / 2^32; computed as
 * the high half of the 32x32-bit product of xloops * 4 and lpj * HZ / 4
 * (both taken as 32 bits, as the multiply instruction does), plus one so
 * that a delay of 0 still waits a little.  lpj * HZ is divided as a whole:
 * at 250 Hz a truncated HZ / 4 (62 for 62.5) would make every delay 0.8 %
 * shorter than asked.
 */
void __const_udelay(unsigned long xloops)
{
	unsigned long lpj = this_cpu_read(cpu_info.loops_per_jiffy);

	if (!lpj)
		lpj = loops_per_jiffy;

	u32 a = (u32)(xloops * 4);
	u32 b = (u32)(lpj * HZ / 4);
	u64 loops = ((u64)a * b) >> 32;

	__delay(++loops);
}
EXPORT_SYMBOL(__const_udelay);

/* 0x10c7 = 2^32 / 10^6, rounded up. */
void __udelay(unsigned long usecs)
{
	__const_udelay(usecs * 0x000010c7);
}
EXPORT_SYMBOL(__udelay);

/* 5 = 2^32 / 10^9, rounded up. */
void __ndelay(unsigned long nsecs)
{
	__const_udelay(nsecs * 0x00005);
}
EXPORT_SYMBOL(__ndelay);

} /* extern "C" */
