/* The interval tree of memory-type reservations: overlap and conflict
 * rules, shrinking on a partial release, the lowest-overlap search, and a
 * long random run checked against a plain list (which catches a stale
 * subtree end after rotations). */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#define SLAB_ENV_LOG_ONLY
#include "mm/slab_env.h"

#include "../../../../../arch/x86/mm/pat_internal.h"

#include <tarel/err.h>
#include <tarel/errno.h>

extern "C" int pat_debug_enable = 0;

namespace {

constexpr auto WB = _PAGE_CACHE_MODE_WB;
constexpr auto WC = _PAGE_CACHE_MODE_WC;
constexpr auto UCM = _PAGE_CACHE_MODE_UC_MINUS;
constexpr auto UC = _PAGE_CACHE_MODE_UC;

using Range = std::tuple<u64, u64, page_cache_mode>;

std::vector<Range> tree_contents()
{
	std::vector<Range> out;
	struct memtype m;

	for (loff_t pos = 1; rbt_memtype_copy_nth_element(&m, pos) == 0; pos++)
		out.emplace_back(m.start, m.end, m.type);
	return out;
}

class MemtypeTree : public ::testing::Test {
protected:
	void SetUp() override
	{
		klog::clear();
	}
	void TearDown() override
	{
		struct memtype m;

		while (rbt_memtype_copy_nth_element(&m, 1) == 0) {
			struct memtype *gone = rbt_memtype_erase(m.start, m.end);
			ASSERT_FALSE(IS_ERR(gone));
			delete gone;
		}
	}

	/* Insert [start, end) asking for type; with_ret gives the tree an
	 * out-parameter (the caller accepts a compatible type). */
	int add(u64 start, u64 end, page_cache_mode type, bool with_ret, page_cache_mode *got = nullptr)
	{
		auto *node = new memtype{};
		page_cache_mode ret = type;

		node->start = start;
		node->end = end;
		node->type = type;
		int err = rbt_memtype_check_insert(node, with_ret ? &ret : nullptr);
		if (err)
			delete node;
		if (got)
			*got = ret;
		return err;
	}
};

/* Each case starts from the same two reservations and inserts one more. */
struct InsertCase {
	const char *what;
	u64 start, end;
	page_cache_mode req;
	bool with_ret;
	int err;
	page_cache_mode granted; /* checked when err == 0 */
	const char *log;         /* expected in the log, or nullptr for none */
};

const InsertCase insert_cases[] = {
	{"same type over the first", 0x10800, 0x11800, UCM, false, 0, UCM, nullptr},
	{"other type, strict", 0x10800, 0x11800, WC, false, -EBUSY, WB,
	 "x86/PAT: swapper/0:0 conflicting memory types 10800-11800 uncached-minus<->uncached-minus\n"},
	{"other type, accepts the one in force", 0x10800, 0x11800, WC, true, 0, UCM, nullptr},
	{"touching both ends, no overlap", 0x12000, 0x20000, WB, false, 0, WB, nullptr},
	{"spanning both reservations", 0x11000, 0x21000, UCM, true, -EBUSY, WB,
	 "x86/PAT: swapper/0:0 conflicting memory types 11000-21000 uncached-minus<->write-combining\n"},
	{"inside the second, accepting", 0x20000, 0x20001, UC, true, 0, WC, nullptr},
};

TEST_F(MemtypeTree, InsertRules)
{
	for (const auto &c : insert_cases) {
		SCOPED_TRACE(c.what);
		ASSERT_EQ(add(0x10000, 0x12000, UCM, false), 0);
		ASSERT_EQ(add(0x20000, 0x30000, WC, false), 0);
		const auto before = tree_contents();
		klog::clear();

		page_cache_mode got;
		EXPECT_EQ(add(c.start, c.end, c.req, c.with_ret, &got), c.err);
		if (c.err == 0) {
			EXPECT_EQ(got, c.granted);
			auto after = tree_contents();
			auto added = Range{c.start, c.end, c.granted};
			EXPECT_NE(std::find(after.begin(), after.end(), added), after.end());
			EXPECT_EQ(after.size(), before.size() + 1);
		} else {
			EXPECT_EQ(tree_contents(), before) << "a refused insert changed the tree";
		}
		const std::string &log = klog::flushed();
		if (c.log)
			EXPECT_NE(log.find(c.log), std::string::npos) << log;
		else
			EXPECT_EQ(log.find("conflicting"), std::string::npos) << log;
		TearDown();
	}
}

TEST_F(MemtypeTree, EraseExactShrinkAndMiss)
{
	ASSERT_EQ(add(0x100000, 0x200000, UCM, false), 0);
	ASSERT_EQ(add(0x300000, 0x400000, WC, false), 0);

	/* Only a reservation ending at end can be shrunk; one that merely
	 * starts at start, or a range never reserved, is refused. */
	EXPECT_EQ(rbt_memtype_erase(0x100000, 0x180000), ERR_PTR(-EINVAL));
	EXPECT_EQ(rbt_memtype_erase(0x500000, 0x600000), ERR_PTR(-EINVAL));
	EXPECT_EQ(rbt_memtype_erase(0x300000, 0x400001), ERR_PTR(-EINVAL));

	/* Releasing the tail of [0x100000, 0x200000) keeps its head. */
	EXPECT_EQ(rbt_memtype_erase(0x180000, 0x200000), nullptr);
	EXPECT_EQ(tree_contents(), (std::vector<Range>{{0x100000, 0x180000, UCM}, {0x300000, 0x400000, WC}}));
	/* The shrunk node no longer reaches into the released tail. */
	EXPECT_EQ(rbt_memtype_lookup(0x190000), nullptr);
	ASSERT_NE(rbt_memtype_lookup(0x17f000), nullptr);

	struct memtype *gone = rbt_memtype_erase(0x300000, 0x400000);
	ASSERT_FALSE(IS_ERR_OR_NULL(gone));
	EXPECT_EQ(gone->start, 0x300000u);
	EXPECT_EQ(gone->end, 0x400000u);
	delete gone;
	EXPECT_EQ(tree_contents(), (std::vector<Range>{{0x100000, 0x180000, UCM}}));
}

TEST_F(MemtypeTree, LookupFindsLowestOverlap)
{
	ASSERT_EQ(add(0x8000, 0x9000, WC, false), 0);
	ASSERT_EQ(add(0x1000, 0x6000, UCM, false), 0);
	ASSERT_EQ(add(0x3000, 0x4000, UCM, false), 0);

	EXPECT_EQ(rbt_memtype_lookup(0x0), nullptr);
	EXPECT_EQ(rbt_memtype_lookup(0x6000), nullptr) << "end is exclusive";
	ASSERT_NE(rbt_memtype_lookup(0x3000), nullptr);
	EXPECT_EQ(rbt_memtype_lookup(0x3000)->start, 0x1000u);
	/* An unaligned address still looks at a whole page from there. */
	ASSERT_NE(rbt_memtype_lookup(0x7800), nullptr);
	EXPECT_EQ(rbt_memtype_lookup(0x7800)->type, WC);
}

/* The same operations on a plain list. */
struct Model {
	std::vector<Range> nodes;

	static bool overlaps(const Range &r, u64 s, u64 e)
	{
		return std::get<1>(r) > s && std::get<0>(r) < e;
	}
	const Range *lowest(u64 s, u64 e) const
	{
		const Range *best = nullptr;
		for (const auto &r : nodes)
			if (overlaps(r, s, e) && (!best || std::get<0>(r) < std::get<0>(*best)))
				best = &r;
		return best;
	}
	int insert(u64 s, u64 e, page_cache_mode req, bool with_ret, page_cache_mode *got)
	{
		page_cache_mode type = req;
		if (const Range *first = lowest(s, e)) {
			type = std::get<2>(*first);
			if (type != req && !with_ret)
				return -EBUSY;
			for (const auto &r : nodes)
				if (overlaps(r, s, e) && std::get<2>(r) != type)
					return -EBUSY;
		}
		*got = with_ret ? type : req;
		nodes.emplace_back(s, e, *got);
		return 0;
	}
	int erase(u64 s, u64 e)
	{
		for (auto it = nodes.begin(); it != nodes.end(); ++it)
			if (std::get<0>(*it) == s && std::get<1>(*it) == e) {
				nodes.erase(it);
				return 1;
			}
		Range *tail = nullptr;
		for (auto &r : nodes)
			if (std::get<0>(r) < s && std::get<1>(r) == e && (!tail || std::get<0>(r) < std::get<0>(*tail)))
				tail = &r;
		if (!tail)
			return -EINVAL;
		std::get<1>(*tail) = s;
		return 0;
	}
	std::vector<Range> sorted() const
	{
		auto v = nodes;
		std::sort(v.begin(), v.end());
		return v;
	}
};

TEST_F(MemtypeTree, RandomRunMatchesPlainList)
{
	std::mt19937_64 rng(20261216);
	const page_cache_mode types[] = {UCM, WC, UC};
	Model model;

	for (int step = 0; step < 4000; step++) {
		const u64 s = (rng() % 256) * 0x1000;
		const u64 e = s + (1 + rng() % 16) * 0x1000;
		const unsigned int op = rng() % 8;

		if (op < 5) {
			const page_cache_mode req = types[rng() % 3];
			const bool with_ret = rng() % 2;
			page_cache_mode want_got = req, got = req;
			const int want = model.insert(s, e, req, with_ret, &want_got);
			ASSERT_EQ(add(s, e, req, with_ret, &got), want) << "step " << step;
			if (want == 0)
				ASSERT_EQ(got, want_got) << "step " << step;
		} else if (op < 7 && !model.nodes.empty()) {
			/* Release a reservation, or the tail of one. */
			const Range r = model.nodes[rng() % model.nodes.size()];
			u64 from = std::get<0>(r);
			if (op == 6 && std::get<1>(r) - from > 0x1000)
				from += 0x1000;
			const int want = model.erase(from, std::get<1>(r));
			struct memtype *gone = rbt_memtype_erase(from, std::get<1>(r));
			ASSERT_EQ(IS_ERR(gone), want < 0) << "step " << step;
			ASSERT_EQ(gone != nullptr && !IS_ERR(gone), want == 1) << "step " << step;
			if (!IS_ERR(gone))
				delete gone;
		} else {
			const u64 addr = (rng() % 280) * 0x1000;
			const Range *want = model.lowest(addr, addr + 0x1000);
			struct memtype *got = rbt_memtype_lookup(addr);
			ASSERT_EQ(got != nullptr, want != nullptr) << "step " << step << " addr " << addr;
			if (got) {
				ASSERT_EQ(got->start, std::get<0>(*want)) << "step " << step;
				ASSERT_EQ(got->type, std::get<2>(*want)) << "step " << step;
			}
		}
		if (step % 64 == 0) {
			auto have = tree_contents();
			std::sort(have.begin(), have.end());
			ASSERT_EQ(have, model.sorted()) << "step " << step;
		}
	}
}

} // namespace
