// Choice of the TLB slot on an address-space switch: the rotation through
// six slots, reuse of a slot that still holds the space, the generation
// rule, slots forgotten under page-table isolation, and the conditional
// branch-predictor barrier.  The processor state is a plain tlb_state; the
// helper below applies a choice the way the switch does.
#include <gtest/gtest.h>

#include <vector>

#include "../../../../../arch/x86/mm/tlb_asid.h"

namespace {

constexpr u64 kInitCtx = 1;

// The state initialize_tlbstate_and_flush leaves: the kernel's own space
// (identity 1) in slot 0 at generation gen, handing out slot 1 next.
tlb_state fresh_state(u64 gen = 0)
{
	tlb_state ts{};
	ts.loaded_mm_asid = 0;
	ts.next_asid = 1;
	ts.ctxs[0] = { kInitCtx, gen };
	return ts;
}

// What the switch records once CR3 holds the space.
tlb_asid_choice switch_to(tlb_state &ts, bool pcid, u64 ctx, u64 gen)
{
	tlb_asid_choice c = tlb_choose_asid(&ts, pcid, ctx, gen);
	if (c.need_flush)
		ts.ctxs[c.asid] = { ctx, gen };
	ts.loaded_mm_asid = c.asid;
	return c;
}

TEST(TlbAsid, WithoutPcidEverySwitchFlushesSlotZero)
{
	tlb_state ts = fresh_state();
	for (u64 ctx : { 2, 1, 2, 2 }) {
		tlb_asid_choice c = switch_to(ts, false, ctx, 0);
		EXPECT_EQ(c.asid, 0);
		EXPECT_TRUE(c.need_flush) << "ctx " << ctx;
	}
	EXPECT_EQ(ts.next_asid, 1) << "the rotation is untouched without PCID";
}

TEST(TlbAsid, SevenSpacesInTurnRotateThroughAllSlotsAndAlwaysFlush)
{
	tlb_state ts = fresh_state();
	// Spaces 2..7 after the kernel's own, then the same cycle again.
	std::vector<u16> got;
	for (int round = 0; round < 2; round++) {
		for (u64 ctx = 2; ctx <= 8; ctx++) {
			u64 id = ctx == 8 ? kInitCtx : ctx;
			tlb_asid_choice c = switch_to(ts, true, id, 0);
			EXPECT_TRUE(c.need_flush) << "round " << round << " space " << id;
			got.push_back(c.asid);
		}
	}
	const std::vector<u16> want = { 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2 };
	EXPECT_EQ(got, want);
}

TEST(TlbAsid, TwoSpacesFlushOnlyOnFirstEntry)
{
	tlb_state ts = fresh_state();
	tlb_asid_choice first = switch_to(ts, true, 2, 0);
	EXPECT_TRUE(first.need_flush);
	EXPECT_EQ(first.asid, 1);
	for (int i = 0; i < 3; i++) {
		tlb_asid_choice back = switch_to(ts, true, kInitCtx, 0);
		EXPECT_FALSE(back.need_flush);
		EXPECT_EQ(back.asid, 0);
		tlb_asid_choice again = switch_to(ts, true, 2, 0);
		EXPECT_FALSE(again.need_flush);
		EXPECT_EQ(again.asid, 1);
	}
	EXPECT_EQ(ts.next_asid, 2) << "reused slots hand out nothing new";
}

// A slot that holds the space is kept; whether it flushes depends only on
// its generation against the space's.
TEST(TlbAsid, FoundSlotFlushesExactlyWhenBehind)
{
	struct Case {
		const char *name;
		u64 slot_gen;
		u64 mm_gen;
		bool flush;
	};
	const Case cases[] = {
		{ "caught up", 5, 5, false },
		{ "one request behind", 5, 6, true },
		{ "many requests behind", 5, 900, true },
		{ "slot ahead (never expected)", 7, 6, false },
	};
	for (const Case &k : cases) {
		tlb_state ts = fresh_state();
		ts.ctxs[3] = { 42, k.slot_gen };
		ts.next_asid = 4;
		tlb_asid_choice c = tlb_choose_asid(&ts, true, 42, k.mm_gen);
		EXPECT_EQ(c.asid, 3) << k.name;
		EXPECT_EQ(c.need_flush, k.flush) << k.name;
		EXPECT_EQ(ts.next_asid, 4) << k.name;
	}
}

TEST(TlbAsid, IdentityZeroNeverMatchesAnEmptySlot)
{
	tlb_state ts = fresh_state();
	// Slots 1..5 are empty (identity 0); a space without identity still
	// gets a new, flushed slot.
	tlb_asid_choice c = tlb_choose_asid(&ts, true, 0, 0);
	EXPECT_TRUE(c.need_flush);
	EXPECT_EQ(c.asid, 1);
}

TEST(TlbAsid, RotationWrapsFromSlotFiveToZero)
{
	tlb_state ts = fresh_state();
	ts.next_asid = 5;
	EXPECT_EQ(tlb_choose_asid(&ts, true, 10, 0).asid, 5);
	EXPECT_EQ(tlb_choose_asid(&ts, true, 11, 0).asid, 0);
	EXPECT_EQ(ts.next_asid, 1);
	EXPECT_EQ(tlb_choose_asid(&ts, true, 12, 0).asid, 1);
}

TEST(TlbAsid, ForgettingOtherSlotsKeepsTheLoadedOne)
{
	tlb_state ts = fresh_state();
	for (u16 a = 0; a < TLB_NR_DYN_ASIDS; a++)
		ts.ctxs[a] = { 100u + a, 7 };
	ts.loaded_mm_asid = 2;
	ts.invalidate_other = true;
	tlb_clear_asid_other(&ts);
	EXPECT_FALSE(ts.invalidate_other);
	for (u16 a = 0; a < TLB_NR_DYN_ASIDS; a++)
		EXPECT_EQ(ts.ctxs[a].ctx_id, a == 2 ? 102u : 0u) << "slot " << a;
	// A forgotten space comes back through a new, flushed slot.
	tlb_asid_choice c = tlb_choose_asid(&ts, true, 104, 7);
	EXPECT_TRUE(c.need_flush);
	EXPECT_EQ(c.asid, 1);
}

TEST(TlbAsid, Cr3NamesTheSlotsPcidAndKeepsEntriesOnlyWhenAsked)
{
	constexpr unsigned long kTable = 0x1234000UL;
	struct Case {
		const char *name;
		unsigned long got;
		unsigned long want;
	};
	const Case cases[] = {
		{ "no PCID: the bare table", tlb_build_cr3(kTable, 0, false), kTable },
		{ "slot 0 runs PCID 1", tlb_build_cr3(kTable, 0, true), kTable | 1 },
		{ "slot 5 runs PCID 6", tlb_build_cr3(kTable, 5, true), kTable | 6 },
		{ "kept entries set bit 63", tlb_build_cr3_noflush(kTable, 2),
		  kTable | 3 | (1UL << 63) },
	};
	for (const Case &k : cases)
		EXPECT_EQ(k.got, k.want) << k.name;
}

TEST(TlbAsid, ConditionalBarrierOnlyBetweenDifferentSpacesWhenAsked)
{
	auto *a = reinterpret_cast<const struct mm_struct *>(0x1000);
	auto *b = reinterpret_cast<const struct mm_struct *>(0x2000);
	struct Case {
		const char *name;
		unsigned long prev;
		unsigned long next;
		bool barrier;
	};
	const Case cases[] = {
		{ "same space, asked", tlb_mangle_ibpb_request(a, true), tlb_mangle_ibpb_request(a, true), false },
		{ "other space, nobody asked", tlb_mangle_ibpb_request(a, false), tlb_mangle_ibpb_request(b, false), false },
		{ "other space, next asked", tlb_mangle_ibpb_request(a, false), tlb_mangle_ibpb_request(b, true), true },
		{ "other space, previous asked", tlb_mangle_ibpb_request(a, true), tlb_mangle_ibpb_request(b, false), true },
		{ "same space, request changed", tlb_mangle_ibpb_request(a, false), tlb_mangle_ibpb_request(a, true), true },
		{ "first user task after start-up", LAST_USER_MM_IBPB, tlb_mangle_ibpb_request(a, false), true },
	};
	for (const Case &k : cases)
		EXPECT_EQ(tlb_cond_ibpb_needed(k.prev, k.next), k.barrier) << k.name;
}

} // namespace
