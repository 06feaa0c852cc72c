// The I/O resource tree: insertion and conflicts, busy claims, allocation,
// adjustment, the memory walks and checks, and the boot options.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../lib/klog_capture.h"

#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/list.h>
#include <tarel/resource_ext.h>

extern "C" {
extern unsigned int tarel_host_warn_count;

// The allocator consults the memory map, whose unit also reports through
// the early console: captured like the log (the log's own unit is not
// linked here).
void early_printk(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	klog::vlog(fmt, args);
	va_end(args);
}
}

namespace {

// Runs the boot option whose text begins line ("reserve=...") the way the
// boot pass does: its handler gets the rest of the word.
bool boot_option(char *line)
{
	for (const struct obs_kernel_param *p = __setup_start; p < __setup_end; p++) {
		size_t n = strlen(p->str);
		if (!p->early && !strncmp(line, p->str, n))
			return p->setup_func(line + n);
	}
	return false;
}

struct resource mk(u64 start, u64 end, const char *name, unsigned long flags = IORESOURCE_MEM)
{
	return { start, end, name, flags, IORES_DESC_NONE, nullptr, nullptr, nullptr };
}

// The tree below r in pre-order, one "depth:name[start-end]" per node.
std::string shape(const struct resource *r, int depth = 0)
{
	std::string s;
	char b[96];
	for (const struct resource *c = r->child; c; c = c->sibling) {
		snprintf(b, sizeof(b), "%d:%s[%llx-%llx] ", depth, c->name, (unsigned long long)c->start,
			 (unsigned long long)c->end);
		s += b;
		s += shape(c, depth + 1);
	}
	return s;
}

// Releases the busy regions of that name that __request_region or the
// boot-time reservation allocated directly under root.
void release_named(struct resource *root, const char *name)
{
	for (struct resource *r = root->child, *next; r; r = next) {
		next = r->sibling;
		if (!strcmp(r->name, name))
			__release_region(root, r->start, resource_size(r));
	}
}

class Resource : public ::testing::Test {
protected:
	void SetUp() override
	{
		iomem_resource.child = nullptr;
		ioport_resource.child = nullptr;
		klog::clear();
	}
	void TearDown() override
	{
		iomem_resource.child = nullptr;
		ioport_resource.child = nullptr;
	}
};

TEST_F(Resource, RequestRefusesWhatInsertAdopts)
{
	struct resource root = mk(0, 0xffff, "root");
	struct resource old = mk(0x1800, 0x18ff, "old");
	struct resource big = mk(0x1000, 0x1fff, "big");
	ASSERT_EQ(request_resource(&root, &old), 0);

	EXPECT_EQ(request_resource_conflict(&root, &big), &old);
	EXPECT_EQ(request_resource(&root, &big), -EBUSY);
	EXPECT_EQ(shape(&root), "0:old[1800-18ff] ");

	EXPECT_EQ(insert_resource(&root, &big), 0);
	EXPECT_EQ(shape(&root), "0:big[1000-1fff] 1:old[1800-18ff] ");
	EXPECT_EQ(old.parent, &big);
	EXPECT_EQ(big.parent, &root);
}

TEST_F(Resource, InsertConflicts)
{
	struct Case {
		const char *what;
		u64 start, end;
		const char *conflict; // nullptr: inserted
		const char *tree;
	} cases[] = {
		{ "into the gap between siblings", 0x3000, 0x3fff, nullptr,
		  "0:a[1000-1fff] 1:a1[1100-11ff] 0:n[3000-3fff] 0:b[4000-4fff] " },
		{ "at the deepest level that holds it", 0x1200, 0x12ff, nullptr,
		  "0:a[1000-1fff] 1:a1[1100-11ff] 1:n[1200-12ff] 0:b[4000-4fff] " },
		{ "over two siblings: adopts both", 0x800, 0x4fff, nullptr,
		  "0:n[800-4fff] 1:a[1000-1fff] 2:a1[1100-11ff] 1:b[4000-4fff] " },
		{ "partly over a sibling", 0x1800, 0x27ff, "a",
		  "0:a[1000-1fff] 1:a1[1100-11ff] 0:b[4000-4fff] " },
		{ "partly over a child", 0x1180, 0x127f, "a1",
		  "0:a[1000-1fff] 1:a1[1100-11ff] 0:b[4000-4fff] " },
		{ "the same range as a resource: above it", 0x4000, 0x4fff, nullptr,
		  "0:a[1000-1fff] 1:a1[1100-11ff] 0:n[4000-4fff] 1:b[4000-4fff] " },
		{ "outside the root", 0xff00, 0x100ff, "root",
		  "0:a[1000-1fff] 1:a1[1100-11ff] 0:b[4000-4fff] " },
		{ "ending before it starts", 0x3000, 0x2fff, "root",
		  "0:a[1000-1fff] 1:a1[1100-11ff] 0:b[4000-4fff] " },
	};
	for (auto &c : cases) {
		struct resource root = mk(0, 0xffff, "root");
		struct resource a = mk(0x1000, 0x1fff, "a"), a1 = mk(0x1100, 0x11ff, "a1"), b = mk(0x4000, 0x4fff, "b");
		ASSERT_EQ(request_resource(&root, &a), 0);
		ASSERT_EQ(request_resource(&a, &a1), 0);
		ASSERT_EQ(request_resource(&root, &b), 0);

		struct resource n = mk(c.start, c.end, "n");
		struct resource *conflict = insert_resource_conflict(&root, &n);
		if (c.conflict)
			EXPECT_TRUE(conflict && !strcmp(conflict->name, c.conflict)) << c.what;
		else
			EXPECT_EQ(conflict, nullptr) << c.what;
		EXPECT_EQ(shape(&root), c.tree) << c.what;
	}
}

TEST_F(Resource, DuplicateInsertionWarns)
{
	struct resource root = mk(0, 0xffff, "root");
	struct resource a = mk(0x1000, 0x1fff, "a");
	ASSERT_EQ(insert_resource(&root, &a), 0);
	unsigned int warns = tarel_host_warn_count;
	EXPECT_EQ(insert_resource_conflict(&root, &a), &a);
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	EXPECT_EQ(shape(&root), "0:a[1000-1fff] ");
}

TEST_F(Resource, ExpandToFitGrowsOverConflicts)
{
	struct resource root = mk(0, 0xffff, "root");
	struct resource a = mk(0x1000, 0x1fff, "a"), b = mk(0x3000, 0x3fff, "b");
	ASSERT_EQ(request_resource(&root, &a), 0);
	ASSERT_EQ(request_resource(&root, &b), 0);
	struct resource n = mk(0x1800, 0x37ff, "n");
	insert_resource_expand_to_fit(&root, &n);
	EXPECT_EQ(shape(&root), "0:n[1000-3fff] 1:a[1000-1fff] 1:b[3000-3fff] ");
	EXPECT_NE(klog::text.find("Expanded resource n due to conflict with a"), std::string::npos);
}

TEST_F(Resource, RemoveKeepsChildrenReleaseTakesThem)
{
	struct resource root = mk(0, 0xffff, "root");
	struct resource w = mk(0x1000, 0x4fff, "window"), c1 = mk(0x1000, 0x1fff, "c1"), c2 = mk(0x3000, 0x3fff, "c2"),
			z = mk(0x8000, 0x8fff, "z");
	ASSERT_EQ(request_resource(&root, &w), 0);
	ASSERT_EQ(request_resource(&w, &c1), 0);
	ASSERT_EQ(request_resource(&w, &c2), 0);
	ASSERT_EQ(request_resource(&root, &z), 0);

	EXPECT_EQ(remove_resource(&w), 0);
	EXPECT_EQ(shape(&root), "0:c1[1000-1fff] 0:c2[3000-3fff] 0:z[8000-8fff] ");
	EXPECT_EQ(c2.parent, &root);
	EXPECT_EQ(w.parent, nullptr);
	EXPECT_EQ(remove_resource(&w), -EINVAL) << "no longer in a tree";

	ASSERT_EQ(insert_resource(&root, &w), 0);
	EXPECT_EQ(release_resource(&w), 0);
	EXPECT_EQ(shape(&root), "0:z[8000-8fff] ");
	EXPECT_EQ(c1.parent, &w) << "the subtree went along";

	release_child_resources(&w);
	EXPECT_EQ(w.child, nullptr);
	EXPECT_EQ(c2.parent, nullptr);
	EXPECT_EQ(c2.start, 0u) << "moved to 0";
	EXPECT_EQ(c2.end, 0xfffu) << "size kept";
}

TEST_F(Resource, BusyRegions)
{
	struct resource hw = mk(0x1000, 0x1fff, "hw");
	ASSERT_EQ(request_resource(&iomem_resource, &hw), 0);

	struct resource *r = __request_region(&iomem_resource, 0x1100, 0x100, "drv", 0);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->parent, &hw) << "inside the hardware range";
	EXPECT_EQ(r->flags, (unsigned long)(IORESOURCE_MEM | IORESOURCE_BUSY));
	EXPECT_EQ(__request_region(&iomem_resource, 0x1100, 0x100, "again", 0), nullptr);
	EXPECT_EQ(__request_region(&iomem_resource, 0x10f0, 0x20, "across", 0), nullptr);

	// One byte short: nothing is released.
	__release_region(&iomem_resource, 0x1100, 0xff);
	EXPECT_NE(klog::text.find("Trying to free nonexistent resource <0000000000001100-00000000000011fe>"),
		  std::string::npos)
		<< klog::text;
	EXPECT_EQ(shape(&iomem_resource), "0:hw[1000-1fff] 1:drv[1100-11ff] ");

	__release_region(&iomem_resource, 0x1100, 0x100);
	EXPECT_EQ(shape(&iomem_resource), "0:hw[1000-1fff] ");

	// Ports: the macros claim under ioport_resource.
	struct resource *p = request_region(0x3f8, 8, "serial");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->flags, (unsigned long)(IORESOURCE_IO | IORESOURCE_BUSY));
	release_region(0x3f8, 8);
	EXPECT_EQ(ioport_resource.child, nullptr);
}

TEST_F(Resource, MuxedClaimWaitsForTheHolder)
{
	struct resource *held = request_muxed_region(0x2e, 2, "first");
	ASSERT_NE(held, nullptr);
	EXPECT_EQ(request_region(0x2e, 2, "plain"), nullptr) << "a plain claim does not wait";

	std::atomic<bool> got{ false };
	std::thread second([&] {
		struct resource *r = request_muxed_region(0x2e, 2, "second");
		got = r != nullptr;
		release_region(0x2e, 2);
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(got) << "still waiting while the first holds it";
	release_region(0x2e, 2);
	second.join();
	EXPECT_TRUE(got);
	EXPECT_EQ(ioport_resource.child, nullptr);
}

// Places a block at the next 4-KiB boundary plus an offset.
resource_size_t page_plus(void *data, const struct resource *avail, resource_size_t size,
			  resource_size_t align)
{
	return ALIGN(avail->start, 0x1000) + *(resource_size_t *)data;
}

TEST_F(Resource, Allocate)
{
	struct Case {
		const char *what;
		u64 size, min, max, align;
		int ret;
		u64 start;
	} cases[] = {
		{ "first aligned address at or above min", 0x100, 0x1234, 0xffff, 0x1000, 0, 0x2000 },
		{ "skips the child at the start of the root", 0x100, 0, 0xffff, 0x100, 0, 0x1000 },
		{ "a gap between children exactly big enough", 0x4000, 0, 0xffff, 0x1000, 0, 0x1000 },
		{ "after the last child", 0x5000, 0, 0xffff, 0x1000, 0, 0x8000 },
		{ "max too low", 0x5000, 0, 0x6000, 0x1000, -EBUSY, 0 },
		{ "too big for any gap", 0x9000, 0, 0xffff, 0x1000, -EBUSY, 0 },
	};
	for (auto &c : cases) {
		struct resource root = mk(0, 0xffff, "root");
		struct resource a = mk(0, 0xfff, "a"), b = mk(0x5000, 0x7fff, "b");
		ASSERT_EQ(request_resource(&root, &a), 0);
		ASSERT_EQ(request_resource(&root, &b), 0);
		struct resource n = mk(0, 0, "n");
		EXPECT_EQ(allocate_resource(&root, &n, c.size, c.min, c.max, c.align, nullptr, nullptr), c.ret)
			<< c.what;
		if (!c.ret) {
			EXPECT_EQ(n.start, c.start) << c.what;
			EXPECT_EQ(n.end, c.start + c.size - 1) << c.what;
			EXPECT_EQ(n.parent, &root) << c.what;
		}
	}

	// An empty root, with a placement function that moves the start; one
	// whose proposal leaves the window is refused.
	struct resource root = mk(0, 0xffff, "root");
	struct resource n = mk(0, 0, "n");
	resource_size_t off = 0x10;
	EXPECT_EQ(allocate_resource(&root, &n, 0x10, 0x800, 0xffff, 0x400, page_plus, &off), 0);
	EXPECT_EQ(n.start, 0x1010u);
	struct resource m = mk(0, 0, "m");
	off = 0x10000;
	EXPECT_EQ(allocate_resource(&root, &m, 0x10, 0x800, 0xffff, 0x400, page_plus, &off), -EBUSY);
}

TEST_F(Resource, Reallocate)
{
	struct resource root = mk(0, 0xffff, "root");
	struct resource a = mk(0x1000, 0x1fff, "a"), b = mk(0x3000, 0x3fff, "b");
	ASSERT_EQ(request_resource(&root, &a), 0);
	ASSERT_EQ(request_resource(&root, &b), 0);

	// Room right after it: it grows in place.
	EXPECT_EQ(allocate_resource(&root, &a, 0x2000, 0x1000, 0xffff, 0x1000, nullptr, nullptr), 0);
	EXPECT_EQ(shape(&root), "0:a[1000-2fff] 0:b[3000-3fff] ");
	// No room: it moves, keeping its place in the tree order.
	EXPECT_EQ(allocate_resource(&root, &a, 0x3000, 0x1000, 0xffff, 0x1000, nullptr, nullptr), 0);
	EXPECT_EQ(shape(&root), "0:b[3000-3fff] 0:a[4000-6fff] ");
	// With a child it may not move.
	struct resource c = mk(0x4000, 0x40ff, "c");
	ASSERT_EQ(request_resource(&a, &c), 0);
	EXPECT_EQ(allocate_resource(&root, &a, 0x4000, 0x8000, 0xffff, 0x1000, nullptr, nullptr), -EBUSY);
	EXPECT_EQ(shape(&root), "0:b[3000-3fff] 0:a[4000-6fff] 1:c[4000-40ff] ");
}

TEST_F(Resource, Adjust)
{
	struct Case {
		const char *what;
		u64 start, size;
		int ret;
	} cases[] = {
		{ "grow into free space", 0x1800, 0x1000, 0 },
		{ "shrink around the child", 0x2000, 0x200, 0 },
		{ "leave the parent", 0xf000, 0x2000, -EBUSY },
		{ "reach the next sibling", 0x2000, 0x2001, -EBUSY },
		{ "reach the previous sibling", 0x0fff, 0x1200, -EBUSY },
		{ "drop the child", 0x2100, 0x100, -EBUSY },
		{ "an empty range", 0x2000, 0, -EINVAL },
	};
	for (auto &c : cases) {
		struct resource root = mk(0, 0xffff, "root");
		struct resource p = mk(0, 0xfff, "prev"), r = mk(0x2000, 0x2fff, "r"), n = mk(0x4000, 0x4fff, "next"),
				ch = mk(0x2000, 0x20ff, "child");
		ASSERT_EQ(request_resource(&root, &p), 0);
		ASSERT_EQ(request_resource(&root, &r), 0);
		ASSERT_EQ(request_resource(&root, &n), 0);
		ASSERT_EQ(request_resource(&r, &ch), 0);
		EXPECT_EQ(adjust_resource(&r, c.start, c.size), c.ret) << c.what;
		if (c.ret == 0)
			EXPECT_EQ(r.end, c.start + c.size - 1) << c.what;
		else
			EXPECT_EQ(r.end, 0x2fffu) << c.what << ": unchanged";
	}
}

TEST_F(Resource, ReleaseAdjustable)
{
	struct Case {
		const char *what;
		u64 start, size;
		int ret;
		const char *tree;
	} cases[] = {
		{ "the whole range", 0x10000, 0x10000, 0, "0:ram[0-ffff] " },
		{ "the head", 0x10000, 0x1000, 0, "0:ram[0-ffff] 0:ram2[11000-1ffff] " },
		{ "the tail", 0x1f000, 0x1000, 0, "0:ram[0-ffff] 0:ram2[10000-1efff] " },
		{ "the middle: split in two", 0x14000, 0x1000, 0,
		  "0:ram[0-ffff] 0:ram2[10000-13fff] 0:ram2[15000-1ffff] " },
		{ "across two resources", 0xf000, 0x2000, -EINVAL, "0:ram[0-ffff] 0:ram2[10000-1ffff] " },
	};
	for (auto &c : cases) {
		SetUp();
		struct resource r1 = mk(0, 0xffff, "ram", IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY);
		struct resource *r2 = __request_region(&iomem_resource, 0x10000, 0x10000, "ram2", 0);
		ASSERT_EQ(request_resource(&iomem_resource, &r1), 0);
		ASSERT_NE(r2, nullptr);
		EXPECT_EQ(release_mem_region_adjustable(&iomem_resource, c.start, c.size), c.ret) << c.what;
		EXPECT_EQ(shape(&iomem_resource), c.tree) << c.what;
		release_named(&iomem_resource, "ram2");
		TearDown();
	}
}

TEST_F(Resource, ReserveWithSplitGoesRoundWhatIsThere)
{
	struct resource a = mk(0x2000, 0x2fff, "a"), b = mk(0x5000, 0x5fff, "b");
	ASSERT_EQ(request_resource(&iomem_resource, &a), 0);
	ASSERT_EQ(request_resource(&iomem_resource, &b), 0);
	reserve_region_with_split(&iomem_resource, 0x1000, 0x6fff, "buf");
	EXPECT_EQ(shape(&iomem_resource),
		  "0:buf[1000-1fff] 0:a[2000-2fff] 0:buf[3000-4fff] 0:b[5000-5fff] 0:buf[6000-6fff] ");

	// Outside a root: clipped, with the messages.
	struct resource port = mk(0, 0xffff, "ports", IORESOURCE_IO);
	reserve_region_with_split(&port, 0xff00, 0x100ff, "clip");
	EXPECT_EQ(shape(&port), "0:clip[ff00-ffff] ");
	EXPECT_NE(klog::text.find("resource: requested range [0xff00-0x100ff] not in root"), std::string::npos);
	EXPECT_NE(klog::text.find("resource: fixing request to [0xff00-0xffff]"), std::string::npos);
	reserve_region_with_split(&port, 0x20000, 0x200ff, "none");
	EXPECT_EQ(shape(&port), "0:clip[ff00-ffff] ") << "no overlap: nothing";

	release_named(&iomem_resource, "buf");
	release_named(&port, "clip");
	EXPECT_EQ(shape(&iomem_resource), "0:a[2000-2fff] 0:b[5000-5fff] ");
}

// Walk results as "start-end" strings.
std::vector<std::string> seen;
int record(struct resource *r, void *arg)
{
	char b[64];
	snprintf(b, sizeof(b), "%llx-%llx", (unsigned long long)r->start, (unsigned long long)r->end);
	seen.push_back(b);
	return arg ? *(int *)arg : 0;
}

std::vector<std::pair<unsigned long, unsigned long>> pages;
int record_pages(unsigned long pfn, unsigned long n, void *arg)
{
	pages.emplace_back(pfn, n);
	return 0;
}

TEST_F(Resource, MemoryWalks)
{
	struct resource ram1 = mk(0x800, 0x9ffff, "ram", IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY);
	struct resource rsv = mk(0xf0000, 0xfffff, "rsv", IORESOURCE_MEM | IORESOURCE_BUSY);
	struct resource win = mk(0x100000, 0x1fffffff, "win", IORESOURCE_MEM);
	struct resource nested = mk(0x100000, 0x1fffff, "nested", IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY);
	struct resource acpi = mk(0x20000000, 0x2000ffff, "acpi", IORESOURCE_MEM | IORESOURCE_BUSY);
	acpi.desc = IORES_DESC_ACPI_TABLES;
	ASSERT_EQ(request_resource(&iomem_resource, &ram1), 0);
	ASSERT_EQ(request_resource(&iomem_resource, &rsv), 0);
	ASSERT_EQ(request_resource(&iomem_resource, &win), 0);
	ASSERT_EQ(request_resource(&win, &nested), 0);
	ASSERT_EQ(request_resource(&iomem_resource, &acpi), 0);

	struct Case {
		const char *what;
		int which; // 0 system RAM, 1 busy memory, 2 by descriptor
		u64 start, end;
		int ret;
		std::vector<std::string> want;
	} cases[] = {
		{ "system RAM: top level only, clipped", 0, 0x1000, 0x1fffffff, 0, { "1000-9ffff" } },
		{ "busy memory: top level only", 1, 0, ~0ULL, 0, { "800-9ffff", "f0000-fffff", "20000000-2000ffff" } },
		{ "by descriptor: the whole tree", 2, 0, ~0ULL, 0, { "20000000-2000ffff" } },
		{ "nothing in range", 0, 0x200000, 0x300000, -1, {} },
	};
	for (auto &c : cases) {
		seen.clear();
		int ret = c.which == 0 ? walk_system_ram_res(c.start, c.end, nullptr, record)
			: c.which == 1 ? walk_mem_res(c.start, c.end, nullptr, record)
				       : walk_iomem_res_desc(IORES_DESC_ACPI_TABLES, IORESOURCE_MEM, c.start, c.end,
							     nullptr, record);
		EXPECT_EQ(ret, c.ret) << c.what;
		EXPECT_EQ(seen, c.want) << c.what;
	}

	// The whole tree with flags only: nested resources are found too.
	seen.clear();
	EXPECT_EQ(walk_iomem_res_desc(IORES_DESC_NONE, IORESOURCE_SYSTEM_RAM, 0, ~0ULL, nullptr, record), 0);
	EXPECT_EQ(seen, (std::vector<std::string>{ "800-9ffff", "100000-1fffff" }));

	// A non-zero result stops the walk and is returned.
	seen.clear();
	int stop = 7;
	EXPECT_EQ(walk_mem_res(0, ~0ULL, &stop, record), 7);
	EXPECT_EQ(seen.size(), 1u);

	// Page frames: only the whole pages of RAM starting mid-page.
	pages.clear();
	EXPECT_EQ(walk_system_ram_range(0, 0x200, nullptr, record_pages), 0);
	EXPECT_EQ(pages, (std::vector<std::pair<unsigned long, unsigned long>>{ { 1, 0x9f } }));
	EXPECT_EQ(page_is_ram(0x50), 1);
	EXPECT_EQ(page_is_ram(0), 0) << "only partly RAM";
	EXPECT_EQ(page_is_ram(0xf0), 0) << "reserved";
	EXPECT_EQ(page_is_ram(0x150), 0) << "RAM nested in a window is not top level";
}

TEST_F(Resource, WalkReachingTheTopOfTheAddressSpaceEnds)
{
	struct resource low = mk(0x1000, 0x1fff, "low", IORESOURCE_MEM | IORESOURCE_BUSY);
	struct resource top = mk(~0ULL - 0xfff, ~0ULL, "top", IORESOURCE_MEM | IORESOURCE_BUSY);
	ASSERT_EQ(request_resource(&iomem_resource, &low), 0);
	ASSERT_EQ(request_resource(&iomem_resource, &top), 0);
	seen.clear();
	EXPECT_EQ(walk_mem_res(0, ~0ULL, nullptr, record), 0);
	EXPECT_EQ(seen, (std::vector<std::string>{ "1000-1fff", "fffffffffffff000-ffffffffffffffff" }))
		<< "each once: the walk does not wrap round to 0";
}

TEST_F(Resource, RamSmallerThanAPageEndsThePageWalk)
{
	struct resource tiny = mk(0x1100, 0x11ff, "tiny", IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY);
	struct resource ram = mk(0x3000, 0x4fff, "ram", IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY);
	ASSERT_EQ(request_resource(&iomem_resource, &tiny), 0);
	ASSERT_EQ(request_resource(&iomem_resource, &ram), 0);
	pages.clear();
	EXPECT_EQ(walk_system_ram_range(0, 0x10, nullptr, record_pages), -1);
	EXPECT_TRUE(pages.empty());
}

TEST_F(Resource, RegionIntersects)
{
	struct resource ram = mk(0x100000, 0x1fffff, "ram", IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY);
	struct resource rsv = mk(0x200000, 0x2fffff, "rsv", IORESOURCE_MEM | IORESOURCE_BUSY);
	ASSERT_EQ(request_resource(&iomem_resource, &ram), 0);
	ASSERT_EQ(request_resource(&iomem_resource, &rsv), 0);
	struct Case {
		u64 start, size;
		int want;
	} cases[] = {
		{ 0x180000, 0x10000, REGION_INTERSECTS },
		{ 0x180000, 0x100000, REGION_MIXED },
		{ 0x280000, 0x1000, REGION_DISJOINT },
		{ 0x400000, 0x1000, REGION_DISJOINT },
		{ 0, 0x400000, REGION_MIXED },
	};
	for (auto &c : cases)
		EXPECT_EQ(region_intersects(c.start, c.size, IORESOURCE_SYSTEM_RAM, IORES_DESC_NONE), c.want)
			<< std::hex << c.start << "+" << c.size;
	iomem_resource.child = nullptr;
	EXPECT_EQ(region_intersects(0, 0x1000, IORESOURCE_SYSTEM_RAM, IORES_DESC_NONE), REGION_DISJOINT);
}

TEST_F(Resource, MappingChecks)
{
	struct resource dev = mk(0xfe000000, 0xfe000fff, "dev", IORESOURCE_MEM);
	struct resource busy = mk(0xfe001000, 0xfe001fff, "busy", IORESOURCE_MEM | IORESOURCE_BUSY);
	ASSERT_EQ(request_resource(&iomem_resource, &dev), 0);
	ASSERT_EQ(request_resource(&iomem_resource, &busy), 0);

	EXPECT_EQ(iomem_map_sanity_check(0xfe000000, 0x1000), 0) << "within one resource";
	EXPECT_EQ(iomem_map_sanity_check(0xfe001800, 0x1000), 0) << "past a busy one";
	EXPECT_EQ(iomem_map_sanity_check(0xfdfff000, 0x2000), -1) << "beyond a hardware range";
	EXPECT_NE(klog::text.find("resource sanity check: requesting [mem 0xfdfff000-0xfe000fff], which spans more than dev"),
		  std::string::npos)
		<< klog::text;

	EXPECT_EQ(iomem_is_exclusive(0xfe001234), 1);
	EXPECT_EQ(iomem_is_exclusive(0xfe000234), 0) << "not busy";
	char relaxed[] = "iomem=relaxed";
	EXPECT_TRUE(boot_option(relaxed));
	EXPECT_EQ(iomem_is_exclusive(0xfe001234), 0);
	char both[] = "iomem=relaxed,strict";
	EXPECT_TRUE(boot_option(both));
	EXPECT_EQ(iomem_is_exclusive(0xfe001234), 1) << "strict wins";
}

TEST_F(Resource, ReserveOptionKeepsFourRanges)
{
	char line[] = "reserve=0x3f8,8,0x2f8,8,0x3f8,8,0x100000,0x1000,0x60,1,0x70,2";
	EXPECT_TRUE(boot_option(line));
	EXPECT_EQ(shape(&ioport_resource), "0:reserved[60-60] 0:reserved[2f8-2ff] 0:reserved[3f8-3ff] ");
	EXPECT_EQ(shape(&iomem_resource), "0:reserved[100000-100fff] ");
	EXPECT_EQ(ioport_resource.child->flags, (unsigned long)(IORESOURCE_IO | IORESOURCE_BUSY));
}

TEST_F(Resource, ResourceLists)
{
	LIST_HEAD(head);
	struct resource r = mk(0x1000, 0x1fff, "r");
	struct resource_entry *e1 = resource_list_create_entry(&r, 16);
	struct resource_entry *e2 = resource_list_create_entry(nullptr, 0);
	ASSERT_NE(e1, nullptr);
	ASSERT_NE(e2, nullptr);
	EXPECT_EQ(e1->res, &r);
	EXPECT_EQ(e2->res, &e2->__res) << "its own embedded resource";
	resource_list_add_tail(e1, &head);
	resource_list_add_tail(e2, &head);
	resource_list_free(&head);
	EXPECT_TRUE(list_empty(&head));
}

} // namespace
