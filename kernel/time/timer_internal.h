/* The timer wheel's geometry and per-processor bases, shared by
 * kernel/time/timer.cc and its tests. */
#ifndef _KERNEL_TIME_TIMER_INTERNAL_H
#define _KERNEL_TIME_TIMER_INTERNAL_H

#include <tarel/atomic.h>
#include <tarel/bitmap.h>
#include <tarel/percpu-defs.h>
#include <tarel/spinlock.h>
#include <tarel/timer.h>

/* 9 levels of 64 slots; each level is 8 times coarser than the one below.
 * Level L takes deltas from start(L) = 63 * 8^(L-1) up to start(L+1) - 1,
 * in slots of 8^L jiffies. */
constexpr unsigned int LVL_CLK_SHIFT = 3;
constexpr unsigned long LVL_CLK_DIV = 1UL << LVL_CLK_SHIFT;
constexpr unsigned long LVL_CLK_MASK = LVL_CLK_DIV - 1;
constexpr unsigned int LVL_BITS = 6;
constexpr unsigned int LVL_SIZE = 1U << LVL_BITS;
constexpr unsigned long LVL_MASK = LVL_SIZE - 1;
constexpr unsigned int LVL_DEPTH = 9;
constexpr unsigned int WHEEL_SIZE = LVL_SIZE * LVL_DEPTH;

constexpr unsigned int LVL_SHIFT(unsigned int n)
{
	return n * LVL_CLK_SHIFT;
}

constexpr unsigned long LVL_GRAN(unsigned int n)
{
	return 1UL << LVL_SHIFT(n);
}

constexpr unsigned int LVL_OFFS(unsigned int n)
{
	return n * LVL_SIZE;
}

constexpr unsigned long LVL_START(unsigned int n)
{
	return (LVL_SIZE - 1UL) << ((n - 1) * LVL_CLK_SHIFT);
}

/* The wheel's capacity, and the farthest expiry it keeps: one granule of
 * the last level less, so a clamped timer still lands in a slot ahead. */
constexpr unsigned long WHEEL_TIMEOUT_CUTOFF = LVL_START(LVL_DEPTH);
constexpr unsigned long WHEEL_TIMEOUT_MAX = WHEEL_TIMEOUT_CUTOFF - LVL_GRAN(LVL_DEPTH - 1);
static_assert(WHEEL_TIMEOUT_CUTOFF == 0x3f000000UL && WHEEL_TIMEOUT_MAX == 0x3e000000UL);

/* "Nothing pending" for the next-expiry search: clk + 2^30 - 1. */
constexpr unsigned long NEXT_TIMER_MAX_DELTA = (1UL << 30) - 1;

enum timer_base_index {
	BASE_STD = 0,
	BASE_DEF = 1,
	NR_BASES = 2,
};

/* A processor's wheel of one kind.  lock (raw, interrupts off) guards
 * everything but timer_waiters and expiry_lock; is_idle is also cleared
 * without it by its own processor (timer_clear_idle). */
struct softirq_action;

struct timer_base {
	raw_spinlock_t lock;
	struct timer_list *running_timer;
	/* Held by the expiry pass across all its callbacks: a waiter in
	 * del_timer_sync sleeps on it and boosts the pass. */
	spinlock_t expiry_lock;
	atomic_t timer_waiters;
	unsigned long clk;
	unsigned long next_expiry;
	unsigned int cpu;
	bool is_idle;
	bool must_forward_clk;
	DECLARE_BITMAP(pending_map, WHEEL_SIZE);
	struct hlist_head vectors[WHEEL_SIZE];
};

DECLARE_PER_CPU(struct timer_base, timer_bases[NR_BASES]);

/* The slot a timer expiring at expires goes to when the base stands at clk. */
unsigned int calc_wheel_index(unsigned long expires, unsigned long clk);
/* The first expiry with a pending slot, or clk + NEXT_TIMER_MAX_DELTA.
 * Base lock held. */
unsigned long __next_timer_interrupt(struct timer_base *base);
/* Sets up every possible processor's bases at jiffies and opens the
 * soft interrupt. */
extern "C" void init_timers(void);
/* One expiry pass over base, up to jiffies; may sleep. */
void __run_timers(struct timer_base *base);
/* The TIMER_SOFTIRQ handler: irq_work, then both bases' expiry passes. */
void run_timer_softirq(struct softirq_action *h);

#endif
