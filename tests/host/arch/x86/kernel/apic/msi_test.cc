// x86 MSI messages and domains.  The local APIC is a fake driver whose IRR
// the test sets; the vector domain is a fake root level that keeps its
// irq_cfg as chip data and moves it as told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <asm/apic.h>
#include <asm/hpet.h>
#include <asm/hw_irq.h>
#include <asm/io_apic.h>
#include <tarel/cpumask.h>
#include <tarel/dmar.h>
#include <tarel/errno.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/msi.h>
#include <tarel/percpu.h>
#include <tarel/radix-tree.h>
#include <tarel/slab.h>

namespace {

bool x2apic_on;
u32 irr[8]; // the fake local APIC's IRR, 32 vectors a word

u32 fake_apic_read(u32 reg)
{
	if (reg >= APIC_IRR && reg < APIC_IRR + 0x80)
		return irr[(reg - APIC_IRR) / 0x10];
	return 0;
}

struct apic fake_apic = {};

struct ApicSwap {
	struct apic *saved = apic;
	ApicSwap(u32 dest_mode)
	{
		fake_apic.read = fake_apic_read;
		fake_apic.irq_dest_mode = dest_mode;
		apic = &fake_apic;
	}
	~ApicSwap() { apic = saved; }
};

} // namespace

extern "C" bool x2apic_enabled(void)
{
	return x2apic_on;
}

namespace {

TEST(X86Msi, MessageOfVectorAndDestination)
{
	struct Case {
		bool x2apic;
		u32 dest_mode;
		unsigned int dest, vector;
		u32 lo, hi, data;
	};
	const Case cases[] = {
		{false, 0, 0x12, 0x41, 0xfee12000, 0, 0x4041},      // physical
		{false, 1, 0x01, 0x30, 0xfee01004, 0, 0x4030},      // flat: logical
		{true, 0, 0x1234, 0x41, 0xfee34000, 0x1200, 0x4041}, // x2APIC id
		{false, 0, 0x1234, 0x41, 0xfee34000, 0, 0x4041},     // xAPIC: 8 bits
	};
	for (const Case &c : cases) {
		ApicSwap swap(c.dest_mode);
		x2apic_on = c.x2apic;
		struct irq_cfg cfg = {c.dest, c.vector};
		struct msi_msg msg = {1, 1, 1};
		__irq_msi_compose_msg(&cfg, &msg);
		EXPECT_EQ(msg.address_lo, c.lo) << std::hex << c.dest;
		EXPECT_EQ(msg.address_hi, c.hi) << std::hex << c.dest;
		EXPECT_EQ(msg.data, c.data) << std::hex << c.dest;
	}
	x2apic_on = false;
}

// ---- Affinity changes of PCI MSI ----

struct irq_cfg root_cfg;
struct irq_cfg next_cfg;
int parent_result;
std::vector<struct msi_msg> written;
int retriggers;

int root_set_affinity(struct irq_data *d, const struct cpumask *mask, bool force)
{
	if (parent_result >= 0 && parent_result != IRQ_SET_MASK_OK_DONE)
		root_cfg = next_cfg;
	return parent_result;
}

void dev_write(struct irq_data *d, struct msi_msg *msg)
{
	written.push_back(*msg);
}

int dev_retrigger(struct irq_data *d)
{
	retriggers++;
	return 1;
}

struct irq_chip root_chip = {.name = "fake-vector", .irq_set_affinity = root_set_affinity};
struct irq_chip dev_chip = {
	.name = "PCI-MSI",
	.irq_retrigger = dev_retrigger,
	.irq_write_msi_msg = dev_write,
};

class MsiAffinity : public ::testing::Test {
protected:
	struct irq_common_data common = {};
	struct irq_data root = {}, top = {};
	ApicSwap swap{0};

	void SetUp() override
	{
		written.clear();
		retriggers = 0;
		memset(irr, 0, sizeof(irr));
		parent_result = IRQ_SET_MASK_OK;
		root_cfg = {0x00, 0x41}; // CPU 0 (APIC id 0), vector 0x41
		next_cfg = {0x01, 0x42}; // CPU 1 (APIC id 1), vector 0x42
		cpumask_copy(common.effective_affinity, cpumask_of(0));
		root.common = top.common = &common;
		root.chip = &root_chip;
		root.chip_data = &root_cfg;
		top.chip = &dev_chip;
		top.parent_data = &root;
		per_cpu(vector_irq, 0)[0x42] = VECTOR_UNUSED;
	}

	int move() { return msi_set_affinity(&top, cpumask_of(1), false); }
};

TEST_F(MsiAffinity, MaskableOrQuietCasesWriteTheNewMessageOnce)
{
	struct Case {
		const char *what;
		unsigned int state;
		struct irq_cfg old_cfg, new_cfg;
	};
	const unsigned int quirk_started = IRQD_MSI_NOMASK_QUIRK | IRQD_IRQ_STARTED;
	const Case cases[] = {
		{"maskable", IRQD_IRQ_STARTED, {0, 0x41}, {1, 0x42}},
		{"not started", IRQD_MSI_NOMASK_QUIRK, {0, 0x41}, {1, 0x42}},
		{"same vector", quirk_started, {0, 0x41}, {1, 0x41}},
		{"from the shut-down vector", quirk_started, {0, MANAGED_IRQ_SHUTDOWN_VECTOR}, {1, 0x42}},
		{"same destination", quirk_started, {0, 0x41}, {0, 0x42}},
	};
	for (const Case &c : cases) {
		written.clear();
		common.state_use_accessors = c.state;
		root_cfg = c.old_cfg;
		next_cfg = c.new_cfg;
		EXPECT_EQ(move(), IRQ_SET_MASK_OK) << c.what;
		ASSERT_EQ(written.size(), 1u) << c.what;
		EXPECT_EQ(written[0].data & 0xff, c.new_cfg.vector) << c.what;
		EXPECT_EQ((written[0].address_lo >> 12) & 0xff, c.new_cfg.dest_apicid) << c.what;
		EXPECT_EQ(per_cpu(vector_irq, 0)[0x42], VECTOR_UNUSED) << c.what;
	}
}

TEST_F(MsiAffinity, ParentRefusalOrDoneWritesNothing)
{
	for (int result : {-EBUSY, (int)IRQ_SET_MASK_OK_DONE}) {
		written.clear();
		common.state_use_accessors = IRQD_IRQ_STARTED;
		parent_result = result;
		EXPECT_EQ(move(), result);
		EXPECT_TRUE(written.empty()) << result;
	}
}

// A function that cannot mask its MSI: the vector switches first while the
// destination stays, with the new vector's slot on the old CPU marked so
// that an interrupt there is dropped; one pending in the IRR is re-sent.
TEST_F(MsiAffinity, UnmaskableMoveGoesThroughTheOldTarget)
{
	for (bool pending : {false, true}) {
		written.clear();
		retriggers = 0;
		root_cfg = {0x00, 0x41};
		per_cpu(vector_irq, 0)[0x42] = VECTOR_UNUSED;
		irr[0x42 / 32] = pending ? 1u << (0x42 % 32) : 0;
		common.state_use_accessors = IRQD_MSI_NOMASK_QUIRK | IRQD_IRQ_STARTED;

		EXPECT_EQ(move(), IRQ_SET_MASK_OK);
		ASSERT_EQ(written.size(), 2u);
		EXPECT_EQ(written[0].address_lo, 0xfee00000u);
		EXPECT_EQ(written[0].data, 0x4042u);
		EXPECT_EQ(written[1].address_lo, 0xfee01000u);
		EXPECT_EQ(written[1].data, 0x4042u);
		EXPECT_EQ(per_cpu(vector_irq, 0)[0x42], VECTOR_RETRIGGERED);
		EXPECT_EQ(retriggers, pending ? 1 : 0);
	}
}

// A vector the old CPU still uses for another line keeps its entry.
TEST_F(MsiAffinity, BusyVectorSlotIsLeftAlone)
{
	struct irq_desc *other = (struct irq_desc *)&common;
	per_cpu(vector_irq, 0)[0x42] = other;
	common.state_use_accessors = IRQD_MSI_NOMASK_QUIRK | IRQD_IRQ_STARTED;
	EXPECT_EQ(move(), IRQ_SET_MASK_OK);
	EXPECT_EQ(written.size(), 2u);
	EXPECT_EQ(per_cpu(vector_irq, 0)[0x42], other);
	per_cpu(vector_irq, 0)[0x42] = VECTOR_UNUSED;
}

// ---- The DMAR and HPET domains over a fake vector domain ----

unsigned int next_vector = 0x50;
struct irq_cfg cfgs[16];

int vec_alloc(struct irq_domain *d, unsigned int virq, unsigned int nr, void *arg)
{
	for (unsigned int i = 0; i < nr; i++) {
		struct irq_cfg *cfg = &cfgs[next_vector % 16];
		*cfg = {0, next_vector++};
		EXPECT_EQ(0, irq_domain_set_hwirq_and_chip(d, virq + i, virq + i, &root_chip, cfg));
	}
	return 0;
}

const struct irq_domain_ops vec_ops = {
	.alloc = vec_alloc,
	.free = irq_domain_free_irqs_common,
};

class MsiDomains : public ::testing::Test {
protected:
	void SetUp() override
	{
		static bool once = [] {
			radix_tree_init();
			return true;
		}();
		(void)once;
		// One for the program: the DMAR domain stays on it.
		static struct irq_domain *vec = irq_domain_create_tree(nullptr, &vec_ops, nullptr);
		ASSERT_NE(vec, nullptr);
		x86_vector_domain = vec;
	}
	void TearDown() override { x86_vector_domain = nullptr; }
};

TEST_F(MsiDomains, DmarDomainIsMadeOnceAndNumbersByUnit)
{
	int unit0 = dmar_alloc_hwirq(0, NUMA_NO_NODE, (void *)0x1000);
	int unit1 = dmar_alloc_hwirq(1, NUMA_NO_NODE, (void *)0x2000);
	ASSERT_GT(unit0, 0);
	ASSERT_GT(unit1, 0);

	struct irq_data *d0 = irq_get_irq_data((unsigned int)unit0);
	struct irq_data *d1 = irq_get_irq_data((unsigned int)unit1);
	EXPECT_EQ(d0->domain, d1->domain); // the second call reuses the domain
	EXPECT_STREQ(d0->domain->name, "DMAR-MSI");
	EXPECT_STREQ(d0->chip->name, "DMAR-MSI");
	EXPECT_EQ(d0->hwirq, 0u);
	EXPECT_EQ(d1->hwirq, 1u);
	EXPECT_EQ(d1->common->handler_data, (void *)0x2000);
	EXPECT_EQ(irq_to_desc((unsigned int)unit0)->handle_irq, handle_edge_irq);
	EXPECT_EQ(d0->domain->parent, x86_vector_domain);
	// The same unit twice is refused.
	EXPECT_EQ(dmar_alloc_hwirq(0, NUMA_NO_NODE, nullptr), -EEXIST);

	dmar_free_hwirq(unit0);
	dmar_free_hwirq(unit1);
}

TEST_F(MsiDomains, HpetBlockDomainGivesChannelsTheirInterrupts)
{
	struct irq_domain *saved = x86_vector_domain;
	x86_vector_domain = nullptr;
	EXPECT_EQ(hpet_create_irq_domain(0), nullptr);
	x86_vector_domain = saved;

	struct irq_domain *d = hpet_create_irq_domain(3);
	ASSERT_NE(d, nullptr);
	EXPECT_STREQ(d->name, "HPET-MSI-3");
	EXPECT_EQ(d->parent, x86_vector_domain);
	EXPECT_EQ((long)msi_get_domain_info(d)->data, 3);

	char channel[8];
	int irq = hpet_assign_irq(d, (struct hpet_dev *)channel, 2);
	ASSERT_GT(irq, 0);
	struct irq_data *irqd = irq_get_irq_data((unsigned int)irq);
	EXPECT_STREQ(irqd->chip->name, "HPET-MSI");
	EXPECT_EQ(irqd->hwirq, 2u);
	EXPECT_EQ(irqd->common->handler_data, (void *)channel);
	EXPECT_TRUE(irq_to_desc((unsigned int)irq)->status_use_accessors & IRQ_MOVE_PCNTXT);

	// The message of the channel's vector, for the channel's route.
	struct msi_msg msg = {};
	ApicSwap swap(0);
	irq_chip_compose_msi_msg(irqd, &msg);
	EXPECT_EQ(msg.address_lo, 0xfee00000u);
	EXPECT_EQ(msg.data, 0x4000u | irq_cfg((unsigned int)irq)->vector);

	irq_domain_free_irqs((unsigned int)irq, 1);
	struct msi_domain_info *info = msi_get_domain_info(d);
	struct fwnode_handle *fn = d->fwnode;
	irq_domain_remove(d);
	irq_domain_free_fwnode(fn);
	kfree(info);
}

} // namespace
