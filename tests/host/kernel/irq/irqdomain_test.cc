// Interrupt domains over fake controllers: reverse maps, one-level
// mappings, a three-level hierarchy whose levels record their calls and
// can be told to fail, firmware descriptions and naming.
#include <gtest/gtest.h>

#include <string>

#include "../../lib/klog_capture.h"

#include <tarel/errno.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/radix-tree.h>
#include <tarel/slab.h>

extern "C" unsigned int tarel_host_warn_count;

namespace {

std::string calls;
struct irq_domain *fail_alloc_in;    // this level's alloc fails
struct irq_domain *fail_activate_in; // this level's activate fails

struct irq_chip level_chip = { .name = "level" };

const char *label(struct irq_domain *d) { return d->name; }

// alloc: the parent first, then this level with hwirq taken from arg
// (plus the offset in the range).
int level_alloc(struct irq_domain *d, unsigned int virq, unsigned int nr, void *arg)
{
	if (d->parent) {
		int ret = irq_domain_alloc_irqs_parent(d, virq, nr, arg);
		if (ret)
			return ret;
	}
	if (d == fail_alloc_in)
		return -ENOSPC;
	unsigned long hw = arg ? *(unsigned long *)arg : 0;
	for (unsigned int i = 0; i < nr; i++)
		EXPECT_EQ(0, irq_domain_set_hwirq_and_chip(d, virq + i, hw + i, &level_chip, nullptr));
	return 0;
}

void level_free(struct irq_domain *d, unsigned int virq, unsigned int nr)
{
	calls += std::string("free:") + label(d) + ' ';
	irq_domain_free_irqs_common(d, virq, nr);
}

int level_activate(struct irq_domain *d, struct irq_data *irqd, bool reserve)
{
	calls += std::string("act:") + label(d) + ' ';
	return d == fail_activate_in ? -EIO : 0;
}

void level_deactivate(struct irq_domain *d, struct irq_data *irqd)
{
	calls += std::string("deact:") + label(d) + ' ';
}

const struct irq_domain_ops level_ops = {
	.alloc = level_alloc,
	.free = level_free,
	.activate = level_activate,
	.deactivate = level_deactivate,
};

int map_calls;
int simple_map(struct irq_domain *d, unsigned int virq, unsigned long hw)
{
	map_calls++;
	irq_set_chip_and_handler(virq, &level_chip, handle_simple_irq);
	return 0;
}
const struct irq_domain_ops simple_ops = {
	.map = simple_map,
	.xlate = irq_domain_xlate_twocell,
};

class Domain : public ::testing::Test {
protected:
	void SetUp() override
	{
		static bool once = [] {
			radix_tree_init();
			return true;
		}();
		(void)once;
		calls.clear();
		klog::clear();
		fail_alloc_in = fail_activate_in = nullptr;
		map_calls = 0;
	}

	// A named domain (its own firmware node) of the given size.
	struct irq_domain *hierarchy(const char *name, struct irq_domain *parent, unsigned int size)
	{
		struct fwnode_handle *fn = irq_domain_alloc_named_fwnode(name);
		EXPECT_NE(fn, nullptr);
		struct irq_domain *d = irq_domain_create_hierarchy(parent, 0, size, fn, &level_ops, nullptr);
		EXPECT_NE(d, nullptr);
		return d;
	}
};

TEST_F(Domain, ReverseMapUsesTheLinearSlotsThenTheTree)
{
	struct irq_domain *d = hierarchy("lin16", nullptr, 16);
	unsigned long hw20 = 20, hw3 = 3;

	int v20 = irq_domain_alloc_irqs(d, 1, -1, &hw20);
	int v3 = irq_domain_alloc_irqs(d, 1, -1, &hw3);
	ASSERT_GT(v20, 0);
	ASSERT_GT(v3, 0);
	EXPECT_FALSE(radix_tree_empty(&d->revmap_tree));
	EXPECT_EQ(d->linear_revmap[3], (unsigned)v3);
	EXPECT_EQ(irq_find_mapping(d, 20), (unsigned)v20);
	EXPECT_EQ(irq_find_mapping(d, 3), (unsigned)v3);
	EXPECT_EQ(irq_find_mapping(d, 4), 0u);
	EXPECT_EQ(irq_find_mapping(d, 21), 0u);
	EXPECT_EQ(d->mapcount, 2u);

	irq_domain_free_irqs((unsigned)v20, 1);
	irq_domain_free_irqs((unsigned)v3, 1);
	EXPECT_EQ(irq_find_mapping(d, 20), 0u);
	EXPECT_EQ(irq_find_mapping(d, 3), 0u);
	EXPECT_TRUE(radix_tree_empty(&d->revmap_tree));
	EXPECT_EQ(d->mapcount, 0u);
	EXPECT_EQ(irq_to_desc((unsigned)v20), nullptr);
}

TEST_F(Domain, CreateMappingTwiceGivesOneInterrupt)
{
	struct irq_domain *d = irq_domain_create_linear(nullptr, 32, &simple_ops, nullptr);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(std::string(d->name).rfind("unknown-", 0), 0u);

	unsigned int a = irq_create_mapping(d, 7);
	unsigned int b = irq_create_mapping(d, 7);
	ASSERT_NE(a, 0u);
	EXPECT_EQ(a, b);
	EXPECT_EQ(map_calls, 1);
	EXPECT_EQ(d->mapcount, 1u);
	EXPECT_EQ(irq_get_irq_data(a)->hwirq, 7u);

	// Out of the domain's range: refused with a warning, nothing kept.
	unsigned int warns = tarel_host_warn_count;
	EXPECT_EQ(irq_create_mapping(d, 40), 0u);
	EXPECT_GT(tarel_host_warn_count, warns);
	EXPECT_EQ(d->mapcount, 1u);

	irq_dispose_mapping(a);
	EXPECT_EQ(irq_find_mapping(d, 7), 0u);
	EXPECT_EQ(d->mapcount, 0u);
	irq_domain_remove(d);
}

TEST_F(Domain, FailedAllocationLeavesNothingBehind)
{
	struct irq_domain *bottom = hierarchy("fbottom", nullptr, 0);
	struct irq_domain *top = hierarchy("ftop", bottom, 0);
	unsigned long hw = 5;

	fail_alloc_in = top;
	int ret = __irq_domain_alloc_irqs(top, 900, 2, -1, &hw, false, nullptr);
	EXPECT_EQ(ret, -ENOSPC);
	EXPECT_EQ(irq_to_desc(900), nullptr);
	EXPECT_EQ(irq_to_desc(901), nullptr);
	EXPECT_EQ(bottom->mapcount, 0u);
	EXPECT_EQ(top->mapcount, 0u);

	// The same numbers are free again, and a good allocation stacks two
	// levels on each.
	fail_alloc_in = nullptr;
	ret = __irq_domain_alloc_irqs(top, 900, 2, -1, &hw, false, nullptr);
	ASSERT_EQ(ret, 900);
	struct irq_data *t = irq_get_irq_data(901);
	EXPECT_EQ(t->domain, top);
	ASSERT_NE(t->parent_data, nullptr);
	EXPECT_EQ(t->parent_data->domain, bottom);
	EXPECT_EQ(t->parent_data->hwirq, 6u);
	EXPECT_EQ(irq_domain_get_irq_data(bottom, 901), t->parent_data);
	EXPECT_EQ(bottom->mapcount, 2u);

	irq_domain_free_irqs(900, 2);
	EXPECT_EQ(calls, "free:ftop free:fbottom free:ftop free:fbottom ");
	EXPECT_EQ(bottom->mapcount, 0u);
	EXPECT_EQ(irq_to_desc(900), nullptr);
}

TEST_F(Domain, FailedMiddleActivationUndoesTheLevelsBelow)
{
	struct irq_domain *bottom = hierarchy("abottom", nullptr, 0);
	struct irq_domain *middle = hierarchy("amiddle", bottom, 0);
	struct irq_domain *top = hierarchy("atop", middle, 0);
	unsigned long hw = 1;
	int virq = irq_domain_alloc_irqs(top, 1, -1, &hw);
	ASSERT_GT(virq, 0);
	struct irq_data *d = irq_get_irq_data((unsigned)virq);

	fail_activate_in = middle;
	EXPECT_EQ(irq_domain_activate_irq(d, false), -EIO);
	EXPECT_EQ(calls, "act:abottom act:amiddle deact:abottom ");
	EXPECT_FALSE(irqd_is_activated(d));

	calls.clear();
	fail_activate_in = nullptr;
	EXPECT_EQ(irq_domain_activate_irq(d, false), 0);
	EXPECT_EQ(calls, "act:abottom act:amiddle act:atop ");
	EXPECT_TRUE(irqd_is_activated(d));
	// Activated already: nothing runs again.
	calls.clear();
	EXPECT_EQ(irq_domain_activate_irq(d, false), 0);
	EXPECT_EQ(calls, "");
	irq_domain_deactivate_irq(d);
	EXPECT_EQ(calls, "deact:atop deact:amiddle deact:abottom ");
	EXPECT_FALSE(irqd_is_activated(d));
	irq_domain_free_irqs((unsigned)virq, 1);
}

TEST_F(Domain, FirmwareDescriptionWithAnotherTypeIsRefused)
{
	struct fwnode_handle *fn = irq_domain_alloc_named_fwnode("fwctl");
	struct irq_domain *d = irq_domain_create_linear(fn, 32, &simple_ops, nullptr);
	ASSERT_NE(d, nullptr);

	struct irq_fwspec desc = { .fwnode = fn, .param_count = 2, .param = { 5, IRQ_TYPE_NONE } };
	unsigned int virq = irq_create_fwspec_mapping(&desc);
	ASSERT_NE(virq, 0u);
	// No type yet: the next description's type is stored.
	desc.param[1] = IRQ_TYPE_EDGE_RISING;
	EXPECT_EQ(irq_create_fwspec_mapping(&desc), virq);
	EXPECT_EQ(irqd_get_trigger_type(irq_get_irq_data(virq)), (unsigned)IRQ_TYPE_EDGE_RISING);
	// The same type, or none, maps to the same line.
	EXPECT_EQ(irq_create_fwspec_mapping(&desc), virq);
	desc.param[1] = IRQ_TYPE_NONE;
	EXPECT_EQ(irq_create_fwspec_mapping(&desc), virq);
	// Another type: refused.
	klog::clear();
	desc.param[1] = IRQ_TYPE_LEVEL_HIGH;
	EXPECT_EQ(irq_create_fwspec_mapping(&desc), 0u);
	EXPECT_NE(klog::text.find("irq: type mismatch, failed to map hwirq-5 for fwctl!\n"),
		  std::string::npos);
	// Too few cells for the translation: no mapping.
	desc.param_count = 1;
	desc.param[0] = 6;
	EXPECT_EQ(irq_create_fwspec_mapping(&desc), 0u);

	irq_dispose_mapping(virq);
	irq_domain_remove(d);
	irq_domain_free_fwnode(fn);
}

TEST_F(Domain, BusTokenRenamesAndLookupFollowsIt)
{
	struct fwnode_handle *fn = irq_domain_alloc_named_fwnode("x");
	struct irq_domain *d = irq_domain_create_tree(fn, &level_ops, nullptr);
	ASSERT_NE(d, nullptr);
	EXPECT_STREQ(d->name, "x");
	EXPECT_TRUE(d->flags & IRQ_DOMAIN_NAME_ALLOCATED);

	irq_domain_update_bus_token(d, DOMAIN_BUS_PCI_MSI);
	EXPECT_STREQ(d->name, "x-2");
	irq_domain_update_bus_token(d, DOMAIN_BUS_PCI_MSI);
	EXPECT_STREQ(d->name, "x-2");

	struct irq_fwspec desc = { .fwnode = fn, .param_count = 0, .param = {} };
	EXPECT_EQ(irq_find_matching_fwspec(&desc, DOMAIN_BUS_PCI_MSI), d);
	EXPECT_EQ(irq_find_matching_fwspec(&desc, DOMAIN_BUS_ANY), d);
	EXPECT_EQ(irq_find_matching_fwspec(&desc, DOMAIN_BUS_WIRED), nullptr);

	irq_domain_remove(d);
	EXPECT_EQ(irq_find_matching_fwspec(&desc, DOMAIN_BUS_ANY), nullptr);
	irq_domain_free_fwnode(fn);
}

TEST_F(Domain, RemovalWithMappingsLeftKeepsTheDomain)
{
	struct irq_domain *d = hierarchy("busy", nullptr, 8);
	struct fwnode_handle *fn = d->fwnode;
	irq_set_default_host(d);
	unsigned long hw = 2;
	int virq = irq_domain_alloc_irqs(d, 1, -1, &hw);
	ASSERT_GT(virq, 0);

	unsigned int warns = tarel_host_warn_count;
	irq_domain_remove(d);
	EXPECT_GT(tarel_host_warn_count, warns);
	// Still registered, still the default, still translating.
	struct irq_fwspec desc = { .fwnode = fn, .param_count = 0, .param = {} };
	EXPECT_EQ(irq_find_matching_fwspec(&desc, DOMAIN_BUS_ANY), d);
	EXPECT_EQ(irq_default_domain, d);
	EXPECT_EQ(irq_find_mapping(nullptr, 2), (unsigned)virq);

	irq_domain_free_irqs((unsigned)virq, 1);
	irq_domain_remove(d);
	EXPECT_EQ(irq_find_matching_fwspec(&desc, DOMAIN_BUS_ANY), nullptr);
	EXPECT_EQ(irq_default_domain, nullptr);
	irq_domain_free_fwnode(fn);
}

} // namespace
