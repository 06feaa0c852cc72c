/* The memory map as start-up left it: sanitised, handed to memblock and
 * published in the resource tree together with the kernel image. */

#include <asm/e820/api.h>
#include <asm/page.h>
#include <asm/sections.h>
#include <tarel/ioport.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/memblock.h>
#include <tarel/string.h>

static void map_is_sorted_and_disjoint(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, e820_table->nr_entries >= 2);
	for (u32 i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *e = &e820_table->entries[i];

		KTEST_EXPECT(tc, e->size != 0);
		if (i + 1 < e820_table->nr_entries)
			KTEST_EXPECT(tc, e->addr + e->size <= e820_table->entries[i + 1].addr);
	}
	/* The first page and the BIOS hole are never usable RAM. */
	KTEST_EXPECT(tc, !e820__mapped_any(0, PAGE_SIZE, E820_TYPE_RAM));
	KTEST_EXPECT(tc, !e820__mapped_any(0xa0000, 0x100000, E820_TYPE_RAM));
}

static struct resource *top_level(resource_size_t start, resource_size_t end)
{
	for (struct resource *r = iomem_resource.child; r; r = r->sibling)
		if (r->start == start && r->end == end)
			return r;
	return nullptr;
}

/* Every RAM range of the map is a busy "System RAM" resource at the top of
 * the memory tree, and there is no other. */
static void ram_resources_match_the_map(struct ktest_case *tc)
{
	unsigned int ram = 0, sysram = 0;

	for (u32 i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *e = &e820_table->entries[i];

		if (!is_e820_ram(e->type))
			continue;
		ram++;
		struct resource *r = top_level(e->addr, e->addr + e->size - 1);
		KTEST_ASSERT(tc, r != nullptr);
		KTEST_EXPECT(tc, !strcmp(r->name, "System RAM"));
		KTEST_EXPECT(tc, r->flags == (IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY));
	}
	for (struct resource *r = iomem_resource.child; r; r = r->sibling)
		if (!strcmp(r->name, "System RAM"))
			sysram++;
	ktest_note(tc, "%u RAM ranges", ram);
	KTEST_EXPECT(tc, ram > 0);
	KTEST_EXPECT_EQ(tc, sysram, ram);
}

static struct resource *child_named(struct resource *parent, const char *name)
{
	for (struct resource *r = parent->child; r; r = r->sibling)
		if (!strcmp(r->name, name))
			return r;
	return nullptr;
}

/* The kernel's code, data and uninitialised data lie inside the RAM that
 * holds the image, as its children. */
static void kernel_image_inside_its_ram(struct ktest_case *tc)
{
	resource_size_t text = __pa_symbol(_text);
	struct resource *ram = nullptr;

	for (struct resource *r = iomem_resource.child; r; r = r->sibling)
		if (r->start <= text && text <= r->end)
			ram = r;
	KTEST_ASSERT(tc, ram != nullptr);
	KTEST_EXPECT(tc, !strcmp(ram->name, "System RAM"));

	struct {
		const char *name;
		const char *start, *end;
	} parts[] = {
		{ "Kernel code", _text, _etext },
		{ "Kernel data", _etext, _edata },
		{ "Kernel bss", __bss_start, __bss_stop },
	};
	for (auto &p : parts) {
		struct resource *r = child_named(ram, p.name);

		KTEST_ASSERT(tc, r != nullptr);
		KTEST_EXPECT_EQ(tc, r->start, __pa_symbol(p.start));
		KTEST_EXPECT_EQ(tc, r->end, __pa_symbol(p.end) - 1);
		KTEST_EXPECT_EQ(tc, r->parent, ram);
	}
	KTEST_EXPECT_EQ(tc, page_is_ram(text >> PAGE_SHIFT), 1);
	KTEST_EXPECT_EQ(tc, page_is_ram(0xa0), 0);
	KTEST_EXPECT_EQ(tc, region_intersects(text, PAGE_SIZE, IORESOURCE_SYSTEM_RAM, IORES_DESC_NONE),
			REGION_INTERSECTS);
}

/* memblock's memory is the map's RAM in whole pages, and the image is
 * reserved in it. */
static void memblock_holds_the_ram(struct ktest_case *tc)
{
	phys_addr_t ram = 0;

	for (u32 i = 0; i < e820_table->nr_entries; i++) {
		struct e820_entry *e = &e820_table->entries[i];

		if (!is_e820_ram(e->type))
			continue;
		phys_addr_t start = ALIGN(e->addr, PAGE_SIZE);
		phys_addr_t end = ALIGN_DOWN(e->addr + e->size, PAGE_SIZE);

		KTEST_EXPECT(tc, memblock_is_region_memory(start, end - start));
		ram += end - start;
	}
	KTEST_EXPECT_EQ(tc, memblock_phys_mem_size(), ram);
	KTEST_EXPECT(tc, memblock_is_region_reserved(__pa_symbol(_text), _end - _text));
	KTEST_EXPECT(tc, memblock_is_reserved(0));
}

/* The PCI window start lies in a gap of the map, above all RAM below it. */
static void pci_gap_is_free(struct ktest_case *tc)
{
	ktest_note(tc, "pci_mem_start=%#lx", pci_mem_start);
	KTEST_EXPECT(tc, !e820__mapped_any(pci_mem_start, pci_mem_start + 0x400000, (enum e820_type)0));
	KTEST_EXPECT(tc, !e820__mapped_any(pci_mem_start, ~0ULL, E820_TYPE_RAM) ||
			       pci_mem_start < 0x100000000ULL);
}

static struct ktest_case e820_cases[] = {
	KTEST_CASE(map_is_sorted_and_disjoint),
	KTEST_CASE(ram_resources_match_the_map),
	KTEST_CASE(kernel_image_inside_its_ram),
	KTEST_CASE(memblock_holds_the_ram),
	KTEST_CASE(pci_gap_is_free),
};
KTEST_SUITE(e820, e820_cases);
