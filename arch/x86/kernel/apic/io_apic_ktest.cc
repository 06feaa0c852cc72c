/* In-kernel suite of the I/O APIC and MSI domains on the pinned machine:
 * a free GSI mapped through the I/O APIC's domain, its redirection entry
 * from allocation to free_irq, and an MSI domain over the vector domain
 * whose message is recorded and whose vector is raised by a self-IPI. */

#include <asm/apic.h>
#include <asm/hw_irq.h>
#include <asm/io_apic.h>
#include <tarel/delay.h>
#include <tarel/device.h>
#include <tarel/errno.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/ktest.h>
#include <tarel/msi.h>
#include <tarel/percpu.h>
#include <tarel/string.h>

namespace {

int handler_runs;

irqreturn_t count_handler(int irq, void *dev)
{
	handler_runs++;
	return IRQ_HANDLED;
}

/* Nothing drives the free pins: a level line that fired anyway is not
 * ours. */
irqreturn_t none_handler(int irq, void *dev)
{
	return IRQ_NONE;
}

/* Spins with interrupts on until cond holds, about a second at most. */
template <typename F> bool wait_until(F cond)
{
	for (int i = 0; i < 100000; i++) {
		if (cond())
			return true;
		udelay(10);
	}
	return cond();
}

/* The first GSI of 20-23 that nobody mapped, or -1. */
int free_gsi(void)
{
	for (u32 gsi = 20; gsi <= 23; gsi++)
		if (mp_map_gsi_to_irq(gsi, 0, nullptr) == -ENOENT)
			return (int)gsi;
	return -1;
}

void free_gsi_maps_level_low_on_the_io_apic(struct ktest_case *tc)
{
	struct irq_alloc_info info;
	struct IO_APIC_route_entry e;
	int gsi, irq, ioapic, pin;
	struct irq_cfg *cfg;

	KTEST_ASSERT(tc, nr_ioapics == 1);
	gsi = free_gsi();
	KTEST_ASSERT(tc, gsi >= 0);
	ioapic = mp_find_ioapic((u32)gsi);
	pin = mp_find_ioapic_pin(ioapic, (u32)gsi);

	ioapic_set_alloc_attr(&info, NUMA_NO_NODE, 1, 1);
	irq = mp_map_gsi_to_irq((u32)gsi, IOAPIC_MAP_ALLOC, &info);
	KTEST_ASSERT(tc, irq > 0);
	struct irq_desc *desc = irq_to_desc((unsigned int)irq);
	KTEST_EXPECT(tc, !strcmp(desc->irq_data.chip->name, "IO-APIC"));
	KTEST_EXPECT(tc, desc->handle_irq == handle_fasteoi_irq);
	KTEST_EXPECT(tc, !strcmp(desc->name, "fasteoi"));
	KTEST_EXPECT_EQ(tc, mp_map_gsi_to_irq((u32)gsi, 0, nullptr), irq);

	/* Masked until a handler is requested. */
	e = ioapic_read_entry(ioapic, pin);
	KTEST_EXPECT_EQ(tc, e.mask, (u32)IOAPIC_MASKED);

	KTEST_ASSERT(tc, request_irq((unsigned int)irq, none_handler, IRQR_NO_THREAD | IRQR_SHARED,
				     "ioapic-kt", &info) == 0);
	cfg = irq_cfg((unsigned int)irq);
	e = ioapic_read_entry(ioapic, pin);
	KTEST_EXPECT_EQ(tc, e.mask, (u32)IOAPIC_UNMASKED);
	KTEST_EXPECT_EQ(tc, e.vector, cfg->vector);
	KTEST_EXPECT(tc, cfg->vector >= FIRST_EXTERNAL_VECTOR && cfg->vector < FIRST_SYSTEM_VECTOR);
	KTEST_EXPECT_EQ(tc, e.dest, cfg->dest_apicid);
	KTEST_EXPECT_EQ(tc, e.trigger, (u32)IOAPIC_LEVEL);
	KTEST_EXPECT_EQ(tc, e.polarity, (u32)IOAPIC_POL_LOW);
	KTEST_EXPECT_EQ(tc, e.dest_mode, apic->irq_dest_mode);

	free_irq((unsigned int)irq, &info);
	e = ioapic_read_entry(ioapic, pin);
	KTEST_EXPECT_EQ(tc, e.mask, (u32)IOAPIC_MASKED);

	/* Its last user gone, the pin is free again. */
	mp_unmap_irq(irq);
	KTEST_EXPECT_EQ(tc, mp_map_gsi_to_irq((u32)gsi, 0, nullptr), -ENOENT);
}

/* ---- An MSI domain over the vector domain ---- */

struct msi_msg last_msg;
int msgs_written;

void test_msi_write(struct irq_data *d, struct msi_msg *msg)
{
	last_msg = *msg;
	msgs_written++;
}

void test_msi_mask(struct irq_data *d)
{
}

unsigned long test_msi_hwirq(struct msi_domain_info *info, msi_alloc_info_t *arg)
{
	return arg->msi_hwirq;
}

void msi_message_names_the_vector_and_a_self_ipi_reaches_the_handler(struct ktest_case *tc)
{
	static struct irq_chip chip = {};
	static struct msi_domain_ops ops = {};
	static struct msi_domain_info info = {};
	struct device dev = {};
	struct irq_domain *domain;
	struct msi_desc *desc;
	unsigned int vector;
	u32 address;

	chip.name = "TEST-MSI";
	chip.irq_mask = test_msi_mask;
	chip.irq_unmask = test_msi_mask;
	chip.irq_ack = irq_chip_ack_parent;
	chip.irq_compose_msi_msg = irq_msi_compose_msg;
	chip.irq_write_msi_msg = test_msi_write;
	ops.get_hwirq = test_msi_hwirq;
	info.flags = MSI_FLAG_USE_DEF_DOM_OPS | MSI_FLAG_USE_DEF_CHIP_OPS;
	info.ops = &ops;
	info.chip = &chip;
	info.handler = handle_edge_irq;
	info.handler_name = "edge";

	domain = msi_create_irq_domain(nullptr, &info, x86_vector_domain);
	KTEST_ASSERT(tc, domain);
	dev.numa_node = NUMA_NO_NODE;
	INIT_LIST_HEAD(&dev.msi_list);
	desc = alloc_msi_entry(&dev, 1, nullptr);
	KTEST_ASSERT(tc, desc);
	list_add_tail(&desc->list, &dev.msi_list);

	msgs_written = 0;
	KTEST_ASSERT(tc, msi_domain_alloc_irqs(domain, &dev, 1) == 0);
	KTEST_ASSERT(tc, desc->irq > 0);

	handler_runs = 0;
	/* Started on this processor, where the self-IPI lands. */
	KTEST_EXPECT_EQ(tc, __irq_set_affinity(desc->irq, cpumask_of(0), false), 0);
	KTEST_ASSERT(tc, request_irq(desc->irq, count_handler, IRQR_NO_THREAD, "msi-kt", &dev) == 0);
	vector = irq_cfg(desc->irq)->vector;
	KTEST_EXPECT(tc, vector >= FIRST_EXTERNAL_VECTOR && vector < FIRST_SYSTEM_VECTOR);
	KTEST_EXPECT(tc, msgs_written >= 1);
	/* The boot CPU as the driver addresses it (flat: logical bit 0). */
	address = 0xfee00000u | (apic->calc_dest_apicid(0) & 0xff) << 12;
	if (apic->irq_dest_mode)
		address |= 0x4;
	KTEST_EXPECT_EQ(tc, last_msg.address_lo, address);
	KTEST_EXPECT_EQ(tc, last_msg.address_hi, 0u);
	KTEST_EXPECT_EQ(tc, last_msg.data, 0x4000u | vector);
	if (!strcmp(apic->name, "flat"))
		KTEST_EXPECT_EQ(tc, last_msg.address_lo, 0xfee01004u);

	apic->send_IPI_self((int)vector);
	KTEST_EXPECT(tc, wait_until([] { return handler_runs > 0; }));
	mdelay(1);
	KTEST_EXPECT_EQ(tc, handler_runs, 1);

	free_irq(desc->irq, &dev);
	msi_domain_free_irqs(domain, &dev);
	list_del(&desc->list);
	free_msi_entry(desc);
	irq_domain_remove(domain);
}

/* The machine's own lines: IRQ 0 on pin 2 with ISA vector 0x30, every
 * legacy line but the cascade on the I/O APIC.  Timed: the route is the
 * one the start-up's timer check kept, and that check counts ticks over a
 * stretch of time. */
void legacy_lines_moved_to_the_io_apic(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, nr_ioapics == 1);
	KTEST_EXPECT_EQ(tc, irq_cfg(0)->vector, (unsigned int)ISA_IRQ_VECTOR(0));
	KTEST_EXPECT_EQ(tc, ioapic_read_entry(0, 2).vector, (u32)ISA_IRQ_VECTOR(0));
	KTEST_EXPECT_EQ(tc, ioapic_read_entry(0, 2).mask, (u32)IOAPIC_UNMASKED);
	for (unsigned int i = 0; i < 16; i++) {
		struct irq_desc *desc = irq_to_desc(i);

		KTEST_ASSERT(tc, desc);
		if (i == 2)
			continue;
		KTEST_EXPECT(tc, !strcmp(desc->irq_data.chip->name, "IO-APIC"));
	}
	/* The PCI lines of the table are level-triggered. */
	KTEST_EXPECT(tc, irq_to_desc(9)->handle_irq == handle_fasteoi_irq);
	KTEST_EXPECT(tc, irq_to_desc(1)->handle_irq == handle_edge_irq);
}

struct ktest_case io_apic_cases[] = {
	KTEST_CASE(free_gsi_maps_level_low_on_the_io_apic),
	KTEST_CASE(msi_message_names_the_vector_and_a_self_ipi_reaches_the_handler),
	KTEST_TIMED_CASE(legacy_lines_moved_to_the_io_apic),
};

} // namespace

KTEST_SUITE(io_apic, io_apic_cases);
