// Ranges that resource allocation leaves alone on x86: the BIOS ROM below
// 4 GiB and every memory-map range.
#include <gtest/gtest.h>

#include <asm/e820/api.h>
#include <tarel/ioport.h>

namespace {

TEST(ArchReservations, ClipKeepsTheLargerSide)
{
	struct Case {
		const char *what;
		std::vector<struct e820_entry> map;
		u64 start, end;
		unsigned long flags;
		u64 want_start, want_end;
	} cases[] = {
		{ "below the BIOS ROM", {}, 0xff000000, 0xffffffff, IORESOURCE_MEM, 0xff000000, 0xffdfffff },
		{ "across the BIOS ROM into 4 GiB", {}, 0xfff00000, 0x100ffffff, IORESOURCE_MEM, 0x100000000,
		  0x100ffffff },
		{ "equal sides keep the upper one", {}, 0xffd00000, 0x1000fffff, IORESOURCE_MEM, 0x100000000,
		  0x1000fffff },
		{ "ports are not memory", {}, 0xff000000, 0xffffffff, IORESOURCE_IO, 0xff000000, 0xffffffff },
		{ "after RAM", { { 0, 0x80000000, E820_TYPE_RAM } }, 0x7ff00000, 0x9fffffff, IORESOURCE_MEM,
		  0x80000000, 0x9fffffff },
		{ "between two reserved ranges",
		  { { 0xc0000000, 0x100000, E820_TYPE_RESERVED }, { 0xd0000000, 0x100000, E820_TYPE_RESERVED } },
		  0xc0000000, 0xdfffffff, IORESOURCE_MEM, 0xd0100000, 0xdfffffff },
		{ "an empty entry holds nothing", { { 0xc8000000, 0, E820_TYPE_RESERVED } }, 0xc0000000,
		  0xcfffffff, IORESOURCE_MEM, 0xc0000000, 0xcfffffff },
		// Nothing lies above such a range: the candidate is left empty
		// (ending before it starts) instead of wrapping round to 0.
		{ "inside a range reaching the top of the address space",
		  { { 0xfffffff000000000, 0x1000000000, E820_TYPE_RESERVED } }, 0xfffffffff0000000, ~0ULL,
		  IORESOURCE_MEM, 0xfffffffff0000000, 0xffffffefffffffff },
	};
	for (auto &c : cases) {
		e820_table->nr_entries = c.map.size();
		for (size_t i = 0; i < c.map.size(); i++)
			e820_table->entries[i] = c.map[i];
		struct resource r = { c.start, c.end, "cand", c.flags, IORES_DESC_NONE, nullptr, nullptr, nullptr };
		arch_remove_reservations(&r);
		EXPECT_EQ(r.start, c.want_start) << c.what;
		EXPECT_EQ(r.end, c.want_end) << c.what;
	}
	e820_table->nr_entries = 0;
}

} // namespace
