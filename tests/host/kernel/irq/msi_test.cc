// The MSI layer over a fake parent domain: the parent hands out one
// hardware number per virq, composes a message from it and records how it
// is activated and what its affinity calls answer; the MSI level's chip
// records every message written to the "device".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/msi.h>
#include <tarel/radix-tree.h>
#include <tarel/slab.h>

namespace {

// ---- The fake parent (a vector domain's stand-in) ----

std::vector<bool> parent_activations; // the reserve flag of each activation
int parent_affinity_result;

void parent_compose(struct irq_data *d, struct msi_msg *msg)
{
	msg->address_lo = 0xfee00000u | (u32)(d->hwirq << 12);
	msg->data = 0x4000u | (u32)(d->hwirq & 0xff);
}

int parent_set_affinity(struct irq_data *d, const struct cpumask *mask, bool force)
{
	d->hwirq += 0x10; // a new vector
	return parent_affinity_result;
}

struct irq_chip parent_chip = {
	.name = "fake-vector",
	.irq_set_affinity = parent_set_affinity,
	.irq_compose_msi_msg = parent_compose,
};

unsigned long next_parent_hwirq = 0x40;

int parent_alloc(struct irq_domain *d, unsigned int virq, unsigned int nr, void *arg)
{
	for (unsigned int i = 0; i < nr; i++)
		EXPECT_EQ(0, irq_domain_set_hwirq_and_chip(d, virq + i, next_parent_hwirq++,
							   &parent_chip, nullptr));
	return 0;
}

int parent_activate(struct irq_domain *d, struct irq_data *irqd, bool reserve)
{
	parent_activations.push_back(reserve);
	return 0;
}

const struct irq_domain_ops parent_ops = {
	.alloc = parent_alloc,
	.free = irq_domain_free_irqs_common,
	.activate = parent_activate,
};

// ---- The MSI level: a device whose descriptors name their hwirq ----

struct Written {
	unsigned int irq;
	struct msi_msg msg;
};
std::vector<Written> written;

void dev_mask(struct irq_data *d) {}
void dev_write_msg(struct irq_data *d, struct msi_msg *msg)
{
	written.push_back({d->irq, *msg});
}

unsigned long test_get_hwirq(struct msi_domain_info *info, msi_alloc_info_t *arg)
{
	return arg->flags;
}
void test_set_desc(msi_alloc_info_t *arg, struct msi_desc *desc)
{
	arg->flags = desc->msi_attrib.entry_nr;
}
std::vector<int> finish_results;
void test_finish(msi_alloc_info_t *arg, int retval)
{
	finish_results.push_back(retval);
}

class Msi : public ::testing::Test {
protected:
	struct irq_chip chip = {};
	struct msi_domain_ops ops = {};
	struct msi_domain_info info = {};
	struct irq_domain *parent = nullptr, *domain = nullptr;
	struct device dev = {};
	std::vector<struct msi_desc *> descs;

	void SetUp() override
	{
		static bool once = [] {
			radix_tree_init();
			return true;
		}();
		(void)once;
		parent_activations.clear();
		written.clear();
		finish_results.clear();
		parent_affinity_result = IRQ_SET_MASK_OK;
		dev.numa_node = NUMA_NO_NODE;
		INIT_LIST_HEAD(&dev.msi_list);

		chip.name = "TEST-MSI";
		chip.irq_mask = dev_mask;
		chip.irq_unmask = dev_mask;
		chip.irq_write_msi_msg = dev_write_msg;
		ops.get_hwirq = test_get_hwirq;
		ops.set_desc = test_set_desc;
		ops.msi_finish = test_finish;
		info.ops = &ops;
		info.chip = &chip;
		info.handler = handle_edge_irq;
		info.handler_name = "edge";
	}

	void TearDown() override
	{
		if (domain)
			msi_domain_free_irqs(domain, &dev);
		for (auto *d : descs) {
			list_del(&d->list);
			free_msi_entry(d);
		}
		if (domain)
			irq_domain_remove(domain);
		if (parent)
			irq_domain_remove(parent);
	}

	void make_domains(u32 flags, enum irq_domain_bus_token token)
	{
		parent = irq_domain_create_tree(nullptr, &parent_ops, nullptr);
		ASSERT_NE(parent, nullptr);
		info.flags = MSI_FLAG_USE_DEF_DOM_OPS | MSI_FLAG_USE_DEF_CHIP_OPS | flags;
		domain = msi_create_irq_domain(nullptr, &info, parent);
		ASSERT_NE(domain, nullptr);
		irq_domain_update_bus_token(domain, token);
	}

	struct msi_desc *add_desc(int nvec, unsigned int entry_nr, bool msix, bool maskbit)
	{
		struct msi_desc *d = alloc_msi_entry(&dev, nvec, nullptr);
		EXPECT_NE(d, nullptr);
		d->msi_attrib.entry_nr = (u16)entry_nr;
		d->msi_attrib.is_msix = msix;
		d->msi_attrib.maskbit = maskbit;
		list_add_tail(&d->list, &dev.msi_list);
		descs.push_back(d);
		return d;
	}

	struct irq_data *msi_level(unsigned int virq) { return irq_domain_get_irq_data(domain, virq); }
};

TEST_F(Msi, DomainTakesDefaultsAndTheChipsName)
{
	make_domains(0, DOMAIN_BUS_ANY);
	EXPECT_STREQ(domain->name, "TEST-MSI");
	EXPECT_TRUE(domain->flags & IRQ_DOMAIN_FLAG_MSI);
	EXPECT_EQ(msi_get_domain_info(domain), &info);
	EXPECT_EQ(ops.msi_init, msi_domain_ops_init);
	EXPECT_EQ(ops.msi_check, msi_domain_ops_check);
	EXPECT_EQ(ops.get_hwirq, test_get_hwirq); // kept
	EXPECT_EQ(chip.irq_set_affinity, msi_domain_set_affinity);
}

// MSI-X in a PCI MSI domain that must reactivate: the vectors are only
// reserved, and left inactive so that requesting them assigns the final
// vector.
TEST_F(Msi, MsixInReservationModeIsReservedAndLeftInactive)
{
	make_domains(MSI_FLAG_ACTIVATE_EARLY | MSI_FLAG_MUST_REACTIVATE, DOMAIN_BUS_PCI_MSI);
	struct msi_desc *d = add_desc(3, 0, true, false);

	ASSERT_EQ(msi_domain_alloc_irqs(domain, &dev, 3), 0);
	ASSERT_GT(d->irq, 0u);
	EXPECT_EQ(parent_activations, std::vector<bool>({true, true, true}));
	for (unsigned int i = 0; i < 3; i++) {
		struct irq_data *irqd = msi_level(d->irq + i);
		ASSERT_NE(irqd, nullptr);
		EXPECT_FALSE(irqd_is_activated(irqd)) << i;
		EXPECT_EQ(irqd->common->msi_desc, d);
		EXPECT_EQ(irqd->hwirq, i);
	}
	EXPECT_EQ(finish_results, std::vector<int>({0}));
}

// A plain MSI without mask bits cannot wait masked for its vector: it is
// activated for real and may not be reserved; the message of its vector
// is written.
TEST_F(Msi, MsiWithoutMaskbitIsActivatedForReal)
{
	make_domains(MSI_FLAG_ACTIVATE_EARLY | MSI_FLAG_MUST_REACTIVATE, DOMAIN_BUS_PCI_MSI);
	domain->flags |= IRQ_DOMAIN_MSI_NOMASK_QUIRK;
	struct msi_desc *d = add_desc(1, 5, false, false);

	ASSERT_EQ(msi_domain_alloc_irqs(domain, &dev, 1), 0);
	struct irq_data *irqd = msi_level(d->irq);
	EXPECT_EQ(parent_activations, std::vector<bool>({false}));
	EXPECT_TRUE(irqd_is_activated(irqd));
	EXPECT_FALSE(irqd_is_set(irqd, IRQD_CAN_RESERVE));
	EXPECT_TRUE(irqd_is_set(irqd, IRQD_MSI_NOMASK_QUIRK));
	ASSERT_EQ(written.size(), 1u);
	unsigned long vec = irqd->parent_data->hwirq;
	EXPECT_EQ(written[0].msg.address_lo, 0xfee00000u | (u32)(vec << 12));
	EXPECT_EQ(written[0].msg.data, 0x4000u | (u32)vec);

	struct msi_msg cached = {};
	d->msg = written[0].msg;
	get_cached_msi_msg(d->irq, &cached);
	EXPECT_EQ(cached.data, written[0].msg.data);
}

// Outside a PCI MSI domain there is no reservation mode either.
TEST_F(Msi, OtherBusesActivateForReal)
{
	make_domains(MSI_FLAG_ACTIVATE_EARLY | MSI_FLAG_MUST_REACTIVATE, DOMAIN_BUS_ANY);
	struct msi_desc *d = add_desc(2, 0, true, true);

	ASSERT_EQ(msi_domain_alloc_irqs(domain, &dev, 2), 0);
	EXPECT_EQ(parent_activations, std::vector<bool>({false, false}));
	EXPECT_TRUE(irqd_is_activated(msi_level(d->irq + 1)));
}

TEST_F(Msi, AffinityWritesTheNewMessageUnlessTheParentDidIt)
{
	make_domains(MSI_FLAG_ACTIVATE_EARLY, DOMAIN_BUS_ANY);
	struct msi_desc *d = add_desc(1, 0, true, true);
	ASSERT_EQ(msi_domain_alloc_irqs(domain, &dev, 1), 0);
	struct irq_data *irqd = msi_level(d->irq);
	written.clear();

	const struct {
		int parent_result;
		size_t writes;
	} cases[] = {
		{IRQ_SET_MASK_OK, 1},
		{IRQ_SET_MASK_OK_NOCOPY, 1},
		{IRQ_SET_MASK_OK_DONE, 0},
		{-EBUSY, 0},
	};
	for (const auto &c : cases) {
		written.clear();
		parent_affinity_result = c.parent_result;
		EXPECT_EQ(chip.irq_set_affinity(irqd, cpumask_of(0), false), c.parent_result);
		ASSERT_EQ(written.size(), c.writes) << c.parent_result;
		if (c.writes)
			EXPECT_EQ(written[0].msg.data, 0x4000u | (u32)irqd->parent_data->hwirq);
	}
}

// The second descriptor never got a virq: freeing touches only the first.
TEST_F(Msi, FreeingSkipsDescriptorsWithoutVirq)
{
	make_domains(MSI_FLAG_ACTIVATE_EARLY, DOMAIN_BUS_ANY);
	struct msi_desc *first = add_desc(1, 0, true, true);
	ASSERT_EQ(msi_domain_alloc_irqs(domain, &dev, 1), 0);
	struct msi_desc *second = add_desc(1, 1, true, true);
	unsigned int virq = first->irq;
	written.clear();

	msi_domain_free_irqs(domain, &dev);
	EXPECT_EQ(first->irq, 0u);
	EXPECT_EQ(second->irq, 0u);
	EXPECT_EQ(irq_to_desc(virq), nullptr);
	ASSERT_EQ(written.size(), 1u); // the deactivation's zero message
	EXPECT_EQ(written[0].irq, virq);
	EXPECT_EQ(written[0].msg.address_lo | written[0].msg.data, 0u);
}

// A second descriptor with the hwirq of the first: the domain refuses it,
// the device allocation reports no space through handle_error, and the
// first keeps its virq until the caller frees it.
TEST_F(Msi, MappedHwirqIsRefused)
{
	make_domains(0, DOMAIN_BUS_ANY);
	struct msi_desc *first = add_desc(1, 7, true, true);
	add_desc(1, 7, true, true);
	static int seen_error;
	seen_error = 0;
	ops.handle_error = [](struct irq_domain *, struct msi_desc *, int error) {
		seen_error = error;
		return -EIO;
	};

	EXPECT_EQ(msi_domain_alloc_irqs(domain, &dev, 2), -EIO);
	EXPECT_EQ(seen_error, -ENOSPC);
	EXPECT_EQ(finish_results, std::vector<int>({-EIO}));
	EXPECT_GT(first->irq, 0u);

	msi_alloc_info_t arg = {};
	arg.flags = 7;
	EXPECT_EQ(__irq_domain_alloc_irqs(domain, -1, 1, NUMA_NO_NODE, &arg, false, nullptr), -EEXIST);
}

TEST(MsiEntry, CopiesTheAffinityMasks)
{
	struct device dev = {};
	cpumask_t masks[2] = {};
	cpumask_set_cpu(1, &masks[1]);

	struct msi_desc *d = alloc_msi_entry(&dev, 2, masks);
	ASSERT_NE(d, nullptr);
	EXPECT_NE(d->affinity, masks);
	EXPECT_TRUE(cpumask_test_cpu(1, &d->affinity[1]));
	EXPECT_EQ(d->nvec_used, 2u);
	EXPECT_EQ(d->dev, &dev);
	EXPECT_TRUE(list_empty(&d->list));
	free_msi_entry(d);
}

} // namespace
