// The ORC unwinder on synthetic tables and a synthetic task stack: table
// sorting (holes first at equal addresses), lookup, and walks through call
// frames, a register frame, the outermost frame and a corrupt entry.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lib/klog_capture.h"

#include <asm/unwind.h>
#include <tarel/sched.h>

#include "../../../../../arch/x86/kernel/unwind_orc.h"

namespace {

/* Fake code: only its addresses matter. */
alignas(4096) char text[4096];
constexpr unsigned long kSlots = sizeof(text) / LOOKUP_BLOCK_SIZE + 1;

unsigned long at(unsigned long off)
{
	return (unsigned long)text + off;
}

struct orc_entry call_frame(s16 sp_off, u8 sp_reg = ORC_REG_SP, u8 bp_reg = ORC_REG_UNDEFINED,
			    s16 bp_off = 0)
{
	struct orc_entry e {};
	e.sp_offset = sp_off;
	e.sp_reg = sp_reg;
	e.bp_reg = bp_reg;
	e.bp_offset = bp_off;
	e.type = ORC_TYPE_CALL;
	return e;
}

struct orc_entry hole()
{
	return orc_entry {};
}

struct orc_entry outermost()
{
	struct orc_entry e {};
	e.end = 1;
	return e;
}

struct orc_entry regs_frame()
{
	struct orc_entry e {};
	e.sp_reg = ORC_REG_SP;
	e.type = ORC_TYPE_REGS;
	return e;
}

/* A frame-pointer function: CFA = rbp + 16 after its prologue. */
struct orc_entry fp_body()
{
	return call_frame(16, ORC_REG_BP, ORC_REG_PREV_SP, -16);
}

/*
 * The fake code's layout:
 *   0x000  hole (no data)
 *   0x100  outer: entry, prologue, body (frame pointer), hole at 0x140
 *   0x200  inner: body (frame pointer), hole at 0x240
 *   0x300  an entry stub: a full register frame at sp
 *   0x400  the outermost frame
 *   0x500  a corrupt entry whose frame does not move up
 */
struct layout_entry {
	unsigned long off;
	struct orc_entry orc;
};
const std::vector<layout_entry> kLayout = {
	{ 0x000, hole() },
	{ 0x100, call_frame(8) },
	{ 0x101, call_frame(16, ORC_REG_SP, ORC_REG_PREV_SP, -16) },
	{ 0x104, fp_body() },
	{ 0x140, hole() },
	{ 0x200, fp_body() },
	{ 0x240, hole() },
	{ 0x300, regs_frame() },
	{ 0x340, hole() },
	{ 0x400, outermost() },
	{ 0x500, call_frame(0) },
	{ 0x540, hole() },
	/* A hole at the same address as a real entry must lose. */
	{ 0x200, hole() },
};

/* The tables hold 32-bit displacements to the code: they must lie near it,
 * so they are static too. */
constexpr size_t kMaxEntries = 32;
int ip_store[kMaxEntries];
struct orc_entry orc_store[kMaxEntries];

class Orc : public ::testing::Test {
protected:
	/* Views of the stores, sized by load(). */
	struct {
		int *p = ip_store;
		size_t n = 0;
		size_t size() const { return n; }
		int &operator[](size_t i) { return p[i]; }
	} ip;
	struct orc_entry *orc = orc_store;
	unsigned int lookup[kSlots];
	struct orc_image_tables t {};

	alignas(THREAD_SIZE) static inline unsigned long stack[THREAD_SIZE / sizeof(long)];
	void *saved_stack = nullptr;

	void SetUp() override
	{
		klog::clear();
		saved_stack = init_task.stack;
		init_task.stack = stack;
		memset(stack, 0, sizeof(stack));
	}

	void TearDown() override
	{
		init_task.stack = saved_stack;
	}

	/* Lays the entries down in a shuffled order, as the sort must cope
	 * with any order. */
	void load(std::vector<layout_entry> entries, unsigned int seed = 1)
	{
		std::shuffle(entries.begin(), entries.end(), std::mt19937(seed));
		ASSERT_LE(entries.size(), kMaxEntries);
		ip.n = entries.size();
		for (size_t i = 0; i < entries.size(); i++) {
			ip[i] = (int)(at(entries[i].off) - (unsigned long)&ip[i]);
			orc[i] = entries[i].orc;
		}
		t.ip_table = ip_store;
		t.ip_size = ip.size() * sizeof(int);
		t.orc_table = orc_store;
		t.orc_size = ip.size() * sizeof(struct orc_entry);
		t.lookup = lookup;
		t.lookup_slots = kSlots;
		t.text_start = at(0);
		t.text_end = at(sizeof(text));
		__unwind_init(&t);
	}

	unsigned long entry_addr(size_t i)
	{
		return (unsigned long)&ip[i] + ip[i];
	}
};

TEST_F(Orc, SortPutsHolesFirstAndKeepsPairs)
{
	load(kLayout, 7);
	ASSERT_TRUE(orc_init);
	for (size_t i = 1; i < ip.size(); i++)
		ASSERT_LE(entry_addr(i - 1), entry_addr(i)) << "entry " << i;

	/* The two entries at 0x200: the hole first, the body after it. */
	size_t first = 0;
	while (entry_addr(first) != at(0x200))
		first++;
	EXPECT_EQ(orc[first].sp_reg, ORC_REG_UNDEFINED);
	EXPECT_EQ(orc[first + 1].sp_reg, ORC_REG_BP);

	/* Every entry still carries its own data after the moves. */
	for (size_t i = 0; i < ip.size(); i++) {
		if (entry_addr(i) == at(0x300))
			EXPECT_EQ(orc[i].type, ORC_TYPE_REGS);
		if (entry_addr(i) == at(0x400))
			EXPECT_EQ(orc[i].end, 1u);
	}
}

TEST_F(Orc, LookupTakesTheLastEntryNotAbove)
{
	load(kLayout);
	struct {
		unsigned long off;
		int sp_reg, sp_offset;
	} cases[] = {
		{ 0x100, ORC_REG_SP, 8 },	/* exact entry address */
		{ 0x102, ORC_REG_SP, 16 },	/* inside the prologue */
		{ 0x13f, ORC_REG_BP, 16 },	/* last byte of the body */
		{ 0x140, ORC_REG_UNDEFINED, 0 },	/* after the function */
		{ 0x200, ORC_REG_BP, 16 },	/* the real entry beats the hole */
		{ 0x2ff, ORC_REG_UNDEFINED, 0 },
		{ 0xfff, ORC_REG_UNDEFINED, 0 },	/* across lookup blocks */
	};
	for (auto &c : cases) {
		struct orc_entry *e = orc_find(at(c.off));
		ASSERT_NE(e, nullptr) << std::hex << c.off;
		EXPECT_EQ(e->sp_reg, c.sp_reg) << std::hex << c.off;
		EXPECT_EQ(e->sp_offset, c.sp_offset) << std::hex << c.off;
	}
	EXPECT_EQ(orc_find(at(sizeof(text)) + 0x1000), nullptr) << "outside all code";

	/* Address 0: a call through a NULL pointer, return address at sp. */
	struct orc_entry *null_entry = orc_find(0);
	ASSERT_NE(null_entry, nullptr);
	EXPECT_EQ(null_entry->sp_reg, ORC_REG_SP);
	EXPECT_EQ(null_entry->sp_offset, 8);
}

/* Builds a kernel-mode register frame at ip with the given sp and bp. */
struct pt_regs kernel_regs(unsigned long ip, unsigned long sp, unsigned long bp)
{
	struct pt_regs r {};
	r.ip = ip;
	r.sp = sp;
	r.bp = bp;
	r.cs = 0x10;
	return r;
}

std::vector<unsigned long> walk(struct pt_regs *regs, bool *error)
{
	struct unwind_state state;
	std::vector<unsigned long> ips;

	__unwind_start(&state, &init_task, regs, nullptr);
	while (!unwind_done(&state)) {
		ips.push_back(unwind_get_return_address(&state));
		unwind_next_frame(&state);
	}
	*error = unwind_error(&state);
	return ips;
}

TEST_F(Orc, WalksCallFramesToTheOutermostFrame)
{
	load(kLayout);
	/* inner (interrupted in its body) <- outer <- the outermost frame. */
	unsigned long *b1 = &stack[1000], *b2 = &stack[1100];
	b1[0] = (unsigned long)b2;	/* inner's saved rbp */
	b1[1] = at(0x120);		/* return into outer */
	b2[0] = 0;
	b2[1] = at(0x410);		/* return into the outermost frame */
	struct pt_regs regs = kernel_regs(at(0x210), (unsigned long)&stack[990],
					  (unsigned long)b1);
	bool error;

	std::vector<unsigned long> ips = walk(&regs, &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(ips, (std::vector<unsigned long>{ at(0x120), at(0x410) }));
	EXPECT_EQ(klog::text, "");
}

TEST_F(Orc, RegisterFrameGivesTheExactInterruptedIp)
{
	load(kLayout);
	/* inner returns into the stub, whose full register frame holds the
	 * interrupted outer: the walk resumes at outer's exact ip. */
	unsigned long *b1 = &stack[1000];
	auto *frame = (struct pt_regs *)&stack[1002];
	unsigned long *b2 = &stack[1200];

	b1[0] = 0x5a5a;			/* inner's saved rbp: not needed */
	b1[1] = at(0x308);		/* return into the stub */
	*frame = kernel_regs(at(0x130), (unsigned long)&stack[1190], (unsigned long)b2);
	b2[0] = 0;
	b2[1] = at(0x410);
	struct pt_regs regs = kernel_regs(at(0x210), (unsigned long)&stack[990],
					  (unsigned long)b1);
	struct unwind_state state;

	__unwind_start(&state, &init_task, &regs, nullptr);
	EXPECT_EQ(state.ip, at(0x308));
	ASSERT_TRUE(unwind_next_frame(&state));
	bool partial = true;
	EXPECT_EQ(unwind_get_entry_regs(&state, &partial), frame);
	EXPECT_FALSE(partial);
	EXPECT_EQ(state.ip, at(0x130)) << "exact, not a return address";
	EXPECT_EQ(unwind_get_return_address_ptr(&state), &frame->ip);
	ASSERT_TRUE(unwind_next_frame(&state));
	EXPECT_EQ(state.ip, at(0x410));
	EXPECT_FALSE(unwind_next_frame(&state));
	EXPECT_FALSE(unwind_error(&state));
}

TEST_F(Orc, NullIpReturnsToTheWordAtSp)
{
	load(kLayout);
	stack[500] = at(0x410);
	struct pt_regs regs = kernel_regs(0, (unsigned long)&stack[500], 0);
	struct unwind_state state;

	__unwind_start(&state, &init_task, &regs, nullptr);
	EXPECT_EQ(state.ip, at(0x410));
	EXPECT_EQ(state.sp, (unsigned long)&stack[501]);
}

TEST_F(Orc, StackGoingTheWrongWayStopsWithOneWarning)
{
	load(kLayout);
	stack[599] = at(0x510);
	struct pt_regs regs = kernel_regs(at(0x510), (unsigned long)&stack[600], 0);
	bool error;

	walk(&regs, &error);
	EXPECT_TRUE(error);
	walk(&regs, &error);
	EXPECT_TRUE(error);
	std::string want = "WARNING: stack going in the wrong direction? ip=";
	EXPECT_EQ(klog::text.rfind(want, 0), 0u) << klog::text;
	EXPECT_EQ(klog::text.find(want, 1), std::string::npos) << "printed once";
}

TEST_F(Orc, WalkOffTheStackIsAnError)
{
	load(kLayout);
	/* The caller's frame would lie above the task stack. */
	struct pt_regs regs = kernel_regs(at(0x210), (unsigned long)&stack[10],
					  (unsigned long)&stack[THREAD_SIZE / sizeof(long) - 1]);
	bool error;

	std::vector<unsigned long> ips = walk(&regs, &error);
	EXPECT_TRUE(error);
	EXPECT_TRUE(ips.empty());
}

TEST_F(Orc, UserModeFrameEndsWithoutError)
{
	load(kLayout);
	struct pt_regs regs = kernel_regs(at(0x210), (unsigned long)&stack[10], 0);
	bool error;

	regs.cs = 0x33;
	EXPECT_TRUE(walk(&regs, &error).empty());
	EXPECT_FALSE(error);
}

/* Last: it leaves the unwinder disabled. */
TEST_F(Orc, ZEmptyTableDisablesTheUnwinder)
{
	load({});
	EXPECT_FALSE(orc_init);
	EXPECT_EQ(klog::text,
		  "WARNING: WARNING: Bad or missing .orc_unwind table.  Disabling unwinder.\n");

	struct pt_regs regs = kernel_regs(at(0x210), (unsigned long)&stack[10], 0);
	bool error;
	EXPECT_TRUE(walk(&regs, &error).empty());
	EXPECT_TRUE(error);
}

} // namespace
