/* Per-CPU areas as setup_per_cpu_areas leaves them, seen from the boot
 * processor: every possible processor's copy, the accessors through %gs,
 * and the first chunk's records.  Booted with possible_cpus=4 the copies of
 * processors 1-3 exist although those processors never run. */

#include "../../../mm/percpu-internal.h"

#include <asm/msr-index.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <asm/sections.h>
#include <tarel/cpumask.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/percpu.h>
#include <tarel/smp.h>

/* Variables of each access width, with template values that every copy
 * must start from. */
static DEFINE_PER_CPU(u8, ktest_pcpu_u8) = 0x5a;
static DEFINE_PER_CPU(u16, ktest_pcpu_u16) = 0x1234;
static DEFINE_PER_CPU(u32, ktest_pcpu_u32) = 0xdeadbeef;
static DEFINE_PER_CPU(u64, ktest_pcpu_u64) = 0x0123456789abcdefULL;
struct ktest_pcpu_pair {
	unsigned long a, b;
};
static DEFINE_PER_CPU(struct ktest_pcpu_pair, ktest_pcpu_pair) = { 11, 22 };

static void each_cpu_knows_its_number_and_offset(struct ktest_case *tc)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		KTEST_EXPECT_EQ(tc, per_cpu(cpu_number, cpu), (int)cpu);
		KTEST_EXPECT_EQ(tc, per_cpu(this_cpu_off, cpu), __per_cpu_offset[cpu]);
	}
	KTEST_EXPECT_EQ(tc, raw_smp_processor_id(), 0);
	KTEST_EXPECT_EQ(tc, this_cpu_read(this_cpu_off), __per_cpu_offset[0]);
	/* The boot processor runs on its own copy, not the template. */
	KTEST_EXPECT_EQ(tc, native_read_msr(MSR_GS_BASE), __per_cpu_offset[0]);
	KTEST_EXPECT(tc, __per_cpu_offset[0] != (unsigned long)__per_cpu_load);
}

static void copies_are_distinct_and_apart(struct ktest_case *tc)
{
	unsigned int cpu, other;

	for_each_possible_cpu(cpu)
		per_cpu(ktest_pcpu_u32, cpu) = 1000 + cpu;
	for_each_possible_cpu(cpu) {
		KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u32, cpu), 1000 + cpu);
		for_each_possible_cpu(other) {
			if (other <= cpu)
				continue;
			/* Whole units apart: no copy overlaps another. */
			unsigned long a = (unsigned long)per_cpu_ptr(&ktest_pcpu_u32, cpu);
			unsigned long b = (unsigned long)per_cpu_ptr(&ktest_pcpu_u32, other);
			unsigned long d = a > b ? a - b : b - a;
			KTEST_EXPECT(tc, d >= (unsigned long)pcpu_unit_size);
		}
	}
	KTEST_EXPECT_EQ(tc, this_cpu_read(ktest_pcpu_u32), 1000U);
	for_each_possible_cpu(cpu)
		per_cpu(ktest_pcpu_u32, cpu) = 0xdeadbeef;
}

static void every_copy_starts_from_the_template(struct ktest_case *tc)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u8, cpu), 0x5a);
		KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u16, cpu), 0x1234);
		KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u64, cpu), 0x0123456789abcdefULL);
		KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_pair, cpu).b, 22UL);
		/* The interrupt stack pointer is the top of this copy's
		 * stack, not of the template's. */
		KTEST_EXPECT_EQ(tc, (unsigned long)per_cpu(irq_stack_ptr, cpu),
				(unsigned long)per_cpu_ptr(&irq_stack_union, cpu) + IRQ_STACK_SIZE);
	}
}

/* The %gs accessors of each width read and write this processor's copy
 * and nothing else. */
static void accessors_touch_only_this_copy(struct ktest_case *tc)
{
	unsigned int cpu;

	this_cpu_write(ktest_pcpu_u8, 0x11);
	this_cpu_add(ktest_pcpu_u8, 2);
	this_cpu_write(ktest_pcpu_u16, 0xfffe);
	this_cpu_inc(ktest_pcpu_u16);
	this_cpu_add(ktest_pcpu_u32, 1);
	this_cpu_sub(ktest_pcpu_u64, 0xef);
	this_cpu_write(ktest_pcpu_pair, ((struct ktest_pcpu_pair){ 5, 6 }));

	KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u8, 0), 0x13);
	KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u16, 0), 0xffff);
	KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u32, 0), 0xdeadbef0U);
	KTEST_EXPECT_EQ(tc, this_cpu_read(ktest_pcpu_u64), 0x0123456789abcd00ULL);
	KTEST_EXPECT_EQ(tc, this_cpu_read(ktest_pcpu_pair).a, 5UL);
	KTEST_EXPECT_EQ(tc, this_cpu_ptr(&ktest_pcpu_pair)->b, 6UL);
	for_each_possible_cpu(cpu) {
		if (!cpu)
			continue;
		KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u8, cpu), 0x5a);
		KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u16, cpu), 0x1234);
		KTEST_EXPECT_EQ(tc, per_cpu(ktest_pcpu_u64, cpu), 0x0123456789abcdefULL);
	}
	this_cpu_write(ktest_pcpu_u8, 0x5a);
	this_cpu_write(ktest_pcpu_u16, 0x1234);
	this_cpu_write(ktest_pcpu_u32, 0xdeadbeef);
	this_cpu_write(ktest_pcpu_u64, 0x0123456789abcdefULL);
	this_cpu_write(ktest_pcpu_pair, ((struct ktest_pcpu_pair){ 11, 22 }));
}

/* The first chunk: its dynamic region starts right after the static data
 * and the reserved space, and the bytes before it in the region's first
 * page are hidden as one allocation, so nothing is ever handed out there.
 * (Allocations made during start-up may already follow it.) */
static void first_chunk_hides_the_bytes_before_its_region(struct ktest_case *tc)
{
	struct pcpu_chunk *chunk = pcpu_first_chunk;
	size_t static_size = ALIGN((size_t)(__per_cpu_end - __per_cpu_start), PCPU_MIN_ALLOC_SIZE);
	unsigned long dyn_start = (unsigned long)pcpu_base_addr + static_size + PERCPU_MODULE_RESERVE;

	KTEST_ASSERT(tc, chunk && pcpu_reserved_chunk);
	KTEST_EXPECT_EQ(tc, (unsigned long)chunk->base_addr + chunk->start_offset, dyn_start);
	KTEST_EXPECT(tc, chunk->immutable);

	int hidden = chunk->start_offset / PCPU_MIN_ALLOC_SIZE;
	KTEST_EXPECT(tc, chunk->first_bit >= hidden);
	for (int bit = 0; bit < hidden; bit++)
		KTEST_EXPECT(tc, test_bit(bit, chunk->alloc_map));
	if (hidden) {
		/* One allocation [0, hidden): its start and the bit after its
		 * end are set in the boundary map, nothing in between. */
		KTEST_EXPECT(tc, test_bit(0, chunk->bound_map));
		KTEST_EXPECT(tc, test_bit(hidden, chunk->bound_map));
		for (int bit = 1; bit < hidden; bit++)
			KTEST_EXPECT(tc, !test_bit(bit, chunk->bound_map));
	}

	/* The reserved chunk holds exactly the module reserve, and is on no
	 * slot list. */
	KTEST_EXPECT_EQ(tc, (unsigned long)pcpu_reserved_chunk->base_addr + pcpu_reserved_chunk->start_offset,
			(unsigned long)pcpu_base_addr + static_size);
	KTEST_EXPECT(tc, list_empty(&pcpu_reserved_chunk->list));
	KTEST_EXPECT(tc, !list_empty(&pcpu_slot[pcpu_chunk_slot(chunk)]));
	KTEST_EXPECT_EQ(tc, pcpu_nr_units, (int)num_possible_cpus());
}

static struct ktest_case percpu_cases[] = {
	KTEST_CASE(each_cpu_knows_its_number_and_offset),
	KTEST_CASE(copies_are_distinct_and_apart),
	KTEST_CASE(every_copy_starts_from_the_template),
	KTEST_CASE(accessors_touch_only_this_copy),
	KTEST_CASE(first_chunk_hides_the_bytes_before_its_region),
};
KTEST_SUITE(percpu, percpu_cases);
