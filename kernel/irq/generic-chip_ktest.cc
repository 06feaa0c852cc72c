/* In-kernel suite of the generic interrupt chips, on a register bank in
 * ordinary memory reached through recording accessors: every register
 * write is logged as (offset, value), and reads of the mask register are
 * counted.  Domains made here stay for the rest of the boot (a domain's
 * chip set is never freed). */
#include <tarel/errno.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irq_generic_chip.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/ktest.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "ktest_context.h"

namespace {

using ktest_irq::in_hard_interrupt;
using ktest_irq::wait_until;

enum : unsigned long {
	REG_ENABLE = 0x00,
	REG_DISABLE = 0x04,
	REG_MASK = 0x08,
	REG_ACK = 0x0c,
	REG_EOI = 0x10,
	ALT_MASK = 0x20,
	ALT_ACK = 0x24,
	BANK_SIZE = 0x40,
};

struct reg_write {
	unsigned long offset;
	u32 value;
	u32 cache; /* the chip's mask cache when the write came */
};

/* The log of one bank (the suite uses one at a time). */
struct bank_log {
	u8 *base;
	struct reg_write writes[32];
	unsigned int nr_writes;
	unsigned int mask_reads;
	const u32 *cache;
} bank;

u32 recording_readl(void __iomem *addr)
{
	unsigned long off = (unsigned long)((u8 *)addr - bank.base);

	if (off == REG_MASK || off == ALT_MASK)
		bank.mask_reads++;
	return *(volatile u32 *)addr;
}

void recording_writel(u32 val, void __iomem *addr)
{
	if (bank.nr_writes < ARRAY_SIZE(bank.writes))
		bank.writes[bank.nr_writes++] = { (unsigned long)((u8 *)addr - bank.base), val,
						  bank.cache ? *bank.cache : 0 };
	*(volatile u32 *)addr = val;
}

void clear_log(void)
{
	bank.nr_writes = 0;
	bank.mask_reads = 0;
}

bool logged(unsigned int i, unsigned long offset, u32 value)
{
	return i < bank.nr_writes && bank.writes[i].offset == offset && bank.writes[i].value == value;
}

/* A linear domain of nr lines served by generic chips of per_chip lines,
 * each on the recording bank with the callbacks a driver would pick. */
struct irq_domain *gc_domain(struct ktest_case *tc, unsigned int nr, int per_chip,
			     enum irq_gc_flags flags, bool recording)
{
	struct irq_domain *d = irq_domain_create_linear(nullptr, nr, &irq_generic_chip_ops, nullptr);

	if (!d)
		return nullptr;
	if (__irq_alloc_domain_generic_chips(d, per_chip, 2, "ktest-gc", handle_level_irq, 0, 0,
					     flags)) {
		irq_domain_remove(d);
		return nullptr;
	}
	for (unsigned int i = 0; i < d->gc->num_chips; i++) {
		struct irq_chip_generic *gc = d->gc->gc[i];

		gc->reg_base = bank.base;
		if (recording) {
			gc->reg_readl = recording_readl;
			gc->reg_writel = recording_writel;
		}
		struct irq_chip_type *ct = gc->chip_types;
		ct[0].type = IRQ_TYPE_LEVEL_MASK;
		ct[0].regs = { REG_ENABLE, REG_DISABLE, REG_MASK, REG_ACK, REG_EOI, 0, 0 };
		ct[0].chip.irq_mask = irq_gc_mask_set_bit;
		ct[0].chip.irq_unmask = irq_gc_mask_clr_bit;
		ct[0].chip.irq_ack = irq_gc_ack_set_bit;
		ct[1].type = IRQ_TYPE_EDGE_BOTH;
		ct[1].regs = { REG_ENABLE, REG_DISABLE, ALT_MASK, ALT_ACK, REG_EOI, 0, 0 };
		ct[1].chip = ct[0].chip;
		ct[1].handler = handle_edge_irq;
	}
	return d;
}

int setup_bank(void)
{
	bank.base = (u8 *)kzalloc(BANK_SIZE, GFP_KERNEL);
	return bank.base ? 0 : -ENOMEM;
}

/* 70 lines at 32 a chip make 3 chips; hwirq 69 is chip 2's line 5. */
void domain_chips_and_mapping(struct ktest_case *tc)
{
	struct irq_domain *d = gc_domain(tc, 70, 32, IRQ_GC_INIT_MASK_CACHE, true);
	KTEST_ASSERT(tc, d);
	KTEST_EXPECT_EQ(tc, d->gc->num_chips, 3U);
	KTEST_EXPECT_EQ(tc, __irq_alloc_domain_generic_chips(d, 32, 1, "again", handle_level_irq,
							     0, 0, (enum irq_gc_flags)0),
			-EBUSY);

	struct irq_chip_generic *gc = irq_get_domain_generic_chip(d, 69);
	KTEST_ASSERT(tc, gc == d->gc->gc[2]);
	KTEST_EXPECT_EQ(tc, gc->irq_base, 64U);
	KTEST_EXPECT(tc, !irq_get_domain_generic_chip(d, 96));

	clear_log();
	*(u32 *)(bank.base + REG_MASK) = 0x5a;
	unsigned int virq = irq_create_mapping(d, 69);
	KTEST_ASSERT(tc, virq);
	struct irq_data *data = irq_get_irq_data(virq);
	KTEST_EXPECT_EQ(tc, data->mask, 1U << 5);
	KTEST_EXPECT(tc, data->chip == &gc->chip_types[0].chip);
	KTEST_EXPECT(tc, irq_data_get_irq_chip_data(data) == gc);
	KTEST_EXPECT_EQ(tc, gc->installed, 1UL << 5);
	/* The mask register is read (once per flavour) at the chip's first
	 * mapping only. */
	KTEST_EXPECT_EQ(tc, bank.mask_reads, 2U);
	KTEST_EXPECT_EQ(tc, gc->mask_cache, 0x5aU);
	unsigned int second = irq_create_mapping(d, 68);
	KTEST_EXPECT(tc, second != 0);
	KTEST_EXPECT_EQ(tc, bank.mask_reads, 2U);

	/* Mapping the same hwirq again, or an unused line. */
	KTEST_EXPECT_EQ(tc, irq_map_generic_chip(d, virq, 69), -EBUSY);
	gc->unused = 1UL << 6;
	KTEST_EXPECT_EQ(tc, irq_map_generic_chip(d, virq, 70), -ENOTSUPP);
	KTEST_EXPECT_EQ(tc, -ENOTSUPP, -524);
	KTEST_EXPECT_EQ(tc, irq_map_generic_chip(d, virq, 96), -EINVAL);

	irq_dispose_mapping(second);
	KTEST_EXPECT_EQ(tc, gc->installed, 1UL << 5);
}

/* Each callback's register, value and cache, on the flavour the line
 * uses: the level flavour, then the edge flavour after the switch. */
void callbacks_write_their_registers(struct ktest_case *tc)
{
	struct irq_domain *d = gc_domain(tc, 32, 32, (enum irq_gc_flags)0, true);
	KTEST_ASSERT(tc, d);
	unsigned int virq = irq_create_mapping(d, 3);
	KTEST_ASSERT(tc, virq);
	struct irq_data *data = irq_get_irq_data(virq);
	struct irq_chip_generic *gc = d->gc->gc[0];
	const u32 bit = 1U << 3;

	struct {
		const char *name;
		void (*cb)(struct irq_data *);
		u32 cache_before;
		struct reg_write w[2];
		unsigned int nr;
		u32 cache_after;
	} rows[] = {
		{ "mask_set_bit", irq_gc_mask_set_bit, 0x1, { { REG_MASK, 0x9 } }, 1, 0x9 },
		{ "mask_clr_bit", irq_gc_mask_clr_bit, 0xf, { { REG_MASK, 0x7 } }, 1, 0x7 },
		{ "mask_disable_reg", irq_gc_mask_disable_reg, 0xf, { { REG_DISABLE, bit } }, 1, 0x7 },
		{ "unmask_enable_reg", irq_gc_unmask_enable_reg, 0x1, { { REG_ENABLE, bit } }, 1, 0x9 },
		{ "ack_set_bit", irq_gc_ack_set_bit, 0x1, { { REG_ACK, bit } }, 1, 0x1 },
		{ "ack_clr_bit", irq_gc_ack_clr_bit, 0x1, { { REG_ACK, ~bit } }, 1, 0x1 },
		{ "mask_disable_and_ack_set", irq_gc_mask_disable_and_ack_set, 0xf,
		  { { REG_DISABLE, bit }, { REG_ACK, bit } }, 2, 0x7 },
		{ "eoi", irq_gc_eoi, 0x1, { { REG_EOI, bit } }, 1, 0x1 },
	};

	for (const auto &r : rows) {
		gc->mask_cache = r.cache_before;
		clear_log();
		r.cb(data);
		bool ok = bank.nr_writes == r.nr && gc->mask_cache == r.cache_after;
		for (unsigned int i = 0; i < r.nr; i++)
			ok = ok && logged(i, r.w[i].offset, r.w[i].value);
		if (!ok)
			ktest_note(tc, "%s: %u writes, cache %#x", r.name, bank.nr_writes, gc->mask_cache);
		KTEST_EXPECT(tc, ok);
	}

	/* Disable and ack: the cache changes between the two writes. */
	bank.cache = &gc->mask_cache;
	gc->mask_cache = 0xf;
	clear_log();
	irq_gc_mask_disable_and_ack_set(data);
	KTEST_EXPECT(tc, bank.nr_writes == 2 && bank.writes[0].cache == 0xf &&
			     bank.writes[1].cache == 0x7);
	bank.cache = nullptr;

	/* The edge flavour: its own mask and ack registers, same cache. */
	KTEST_EXPECT_EQ(tc, irq_setup_alt_chip(data, IRQ_TYPE_EDGE_RISING), 0);
	KTEST_EXPECT(tc, data->chip == &gc->chip_types[1].chip);
	KTEST_EXPECT(tc, irq_to_desc(virq)->handle_irq == handle_edge_irq);
	gc->mask_cache = 0;
	clear_log();
	irq_gc_mask_set_bit(data);
	irq_gc_ack_set_bit(data);
	KTEST_EXPECT(tc, logged(0, ALT_MASK, bit) && logged(1, ALT_ACK, bit));
	KTEST_EXPECT_EQ(tc, irq_setup_alt_chip(data, 0x100), -EINVAL);
	KTEST_EXPECT_EQ(tc, irq_setup_alt_chip(data, IRQ_TYPE_LEVEL_HIGH), 0);
	KTEST_EXPECT(tc, data->chip == &gc->chip_types[0].chip);
}

/* With big-endian registers the bank holds byte-swapped values. */
void big_endian_registers(struct ktest_case *tc)
{
	struct irq_domain *d = gc_domain(tc, 32, 32, IRQ_GC_BE_IO, false);
	KTEST_ASSERT(tc, d);
	KTEST_EXPECT(tc, d->gc->gc[0]->reg_writel == irq_writel_be);
	unsigned int virq = irq_create_mapping(d, 1);
	KTEST_ASSERT(tc, virq);
	memset(bank.base, 0, BANK_SIZE);
	d->gc->gc[0]->mask_cache = 0;
	irq_gc_mask_set_bit(irq_get_irq_data(virq));
	KTEST_EXPECT_EQ(tc, *(u32 *)(bank.base + REG_MASK), 0x02000000U);
}

void wake_only_where_enabled(struct ktest_case *tc)
{
	struct irq_domain *d = gc_domain(tc, 32, 32, (enum irq_gc_flags)0, true);
	KTEST_ASSERT(tc, d);
	unsigned int a = irq_create_mapping(d, 2), b = irq_create_mapping(d, 4);
	KTEST_ASSERT(tc, a && b);
	struct irq_chip_generic *gc = d->gc->gc[0];
	gc->wake_enabled = 1U << 2;

	KTEST_EXPECT_EQ(tc, irq_gc_set_wake(irq_get_irq_data(b), 1), -EINVAL);
	KTEST_EXPECT_EQ(tc, irq_gc_set_wake(irq_get_irq_data(a), 1), 0);
	KTEST_EXPECT_EQ(tc, gc->wake_active, 1U << 2);
	KTEST_EXPECT_EQ(tc, irq_gc_set_wake(irq_get_irq_data(a), 0), 0);
	KTEST_EXPECT_EQ(tc, gc->wake_active, 0U);
}

/* A chip of fixed interrupt numbers: msk 0x11 sets up lines 0 and 4. */
void fixed_range_setup_and_removal(struct ktest_case *tc)
{
	int base = irq_alloc_descs(-1, 1100, 8, -1);
	KTEST_ASSERT(tc, base >= 0);
	struct irq_chip_generic *gc =
		irq_alloc_generic_chip("ktest-fixed", 1, (unsigned int)base, bank.base, handle_level_irq);
	KTEST_ASSERT(tc, gc);

	irq_setup_generic_chip(gc, 0x11, (enum irq_gc_flags)0, 0, IRQ_NOPROBE);
	KTEST_EXPECT_EQ(tc, gc->irq_cnt, 5U);
	for (unsigned int i = 0; i < 8; i++) {
		struct irq_data *d = irq_get_irq_data((unsigned int)base + i);
		bool set_up = i == 0 || i == 4;
		KTEST_EXPECT_EQ(tc, d->chip == &gc->chip_types[0].chip, set_up);
		if (set_up) {
			KTEST_EXPECT_EQ(tc, d->mask, 1U << i);
			KTEST_EXPECT(tc, irq_data_get_irq_chip_data(d) == gc);
		}
	}
	irq_remove_generic_chip(gc, 0x11, IRQ_NOPROBE, 0);
	KTEST_EXPECT(tc, irq_get_irq_data((unsigned int)base + 4)->chip == &no_irq_chip);
	KTEST_EXPECT(tc, !irq_data_get_irq_chip_data(irq_get_irq_data((unsigned int)base)));
	kfree(gc);
	irq_free_descs((unsigned int)base, 8);
}

int chip_suspends, line_suspends, chip_resumes, line_resumes;

void count_chip_suspend(struct irq_chip_generic *gc)
{
	chip_suspends++;
}
void count_chip_resume(struct irq_chip_generic *gc)
{
	chip_resumes++;
}
void count_line_suspend(struct irq_data *d)
{
	line_suspends++;
}
void count_line_resume(struct irq_data *d)
{
	line_resumes++;
}

/* A domain chip with no installed line has no line to suspend, but the
 * chip's own callback still runs; once a line is mapped both run. */
void suspend_without_installed_lines(struct ktest_case *tc)
{
	struct irq_domain *d = gc_domain(tc, 32, 32, (enum irq_gc_flags)0, true);
	KTEST_ASSERT(tc, d);
	struct irq_chip_generic *gc = d->gc->gc[0];
	gc->suspend = count_chip_suspend;
	gc->resume = count_chip_resume;
	gc->chip_types[0].chip.irq_suspend = count_line_suspend;
	gc->chip_types[0].chip.irq_resume = count_line_resume;

	chip_suspends = line_suspends = chip_resumes = line_resumes = 0;
	KTEST_EXPECT_EQ(tc, irq_gc_suspend(), 0);
	irq_gc_resume();
	KTEST_EXPECT_EQ(tc, chip_suspends, 1);
	KTEST_EXPECT_EQ(tc, line_suspends, 0);
	KTEST_EXPECT_EQ(tc, chip_resumes, 1);
	KTEST_EXPECT_EQ(tc, line_resumes, 0);

	KTEST_ASSERT(tc, irq_create_mapping(d, 7));
	irq_gc_suspend();
	irq_gc_resume();
	KTEST_EXPECT_EQ(tc, chip_suspends, 2);
	KTEST_EXPECT_EQ(tc, line_suspends, 1);
	KTEST_EXPECT_EQ(tc, line_resumes, 1);
	gc->suspend = nullptr;
	gc->resume = nullptr;
}

int fired;

irqreturn_t count_fired(int irq, void *dev)
{
	fired++;
	return IRQ_HANDLED;
}

/* A level line handled through the interrupt core: masked and acked
 * through the bank on arrival, unmasked once its handler ran. */
void level_line_through_the_core(struct ktest_case *tc)
{
	struct irq_domain *d = gc_domain(tc, 32, 32, (enum irq_gc_flags)0, true);
	KTEST_ASSERT(tc, d);
	unsigned int virq = irq_create_mapping(d, 9);
	KTEST_ASSERT(tc, virq);
	const u32 bit = 1U << 9;

	fired = 0;
	KTEST_ASSERT(tc, request_irq(virq, count_fired, 0, "ktest-gc", &fired) == 0);
	clear_log();
	in_hard_interrupt([virq] { generic_handle_irq(virq); });
	KTEST_EXPECT(tc, wait_until([] { return fired == 1; }));
	KTEST_EXPECT(tc, wait_until([] { return bank.nr_writes >= 3; }));
	KTEST_EXPECT(tc, logged(0, REG_MASK, bit));
	KTEST_EXPECT(tc, logged(1, REG_ACK, bit));
	KTEST_EXPECT(tc, logged(2, REG_MASK, 0));
	free_irq(virq, &fired);
}

struct ktest_case generic_chip_cases[] = {
	KTEST_CASE(domain_chips_and_mapping),
	KTEST_CASE(callbacks_write_their_registers),
	KTEST_CASE(big_endian_registers),
	KTEST_CASE(wake_only_where_enabled),
	KTEST_CASE(fixed_range_setup_and_removal),
	KTEST_CASE(suspend_without_installed_lines),
	KTEST_CASE(level_line_through_the_core),
};

} // namespace

KTEST_SUITE(irq_generic_chip, generic_chip_cases, setup_bank);
