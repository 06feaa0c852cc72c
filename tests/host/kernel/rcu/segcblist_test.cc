// The segmented callback list: its edge cases as one table, then random
// sequences of enqueue, entrain, accelerate, advance, extract/insert and
// merge checked against a model after every step; the sequence helpers
// from the boot value and across the unsigned wrap.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <tarel/rcu_segcblist.h>

#include "../../../../kernel/rcu/tree.h"

namespace {

struct Cb {
	rcu_head head;
	int id;
};

// The list's segment of every callback, by walking it.
std::vector<std::pair<int, int>> segments_of(rcu_segcblist *l)
{
	std::vector<std::pair<int, int>> out;
	int seg = 0;
	rcu_head **pp = &l->head;

	while (seg < RCU_CBLIST_NSEGS && l->tails[seg] == pp)
		seg++;
	for (rcu_head *h = l->head; h; h = h->next) {
		out.push_back({ container_of(h, Cb, head)->id, seg });
		pp = &h->next;
		while (seg < RCU_CBLIST_NSEGS && l->tails[seg] == pp)
			seg++;
	}
	return out;
}

// The invariants: tails in list order, the last one at the end, counts
// right.
::testing::AssertionResult consistent(rcu_segcblist *l)
{
	std::vector<rcu_head **> order{ &l->head };
	for (rcu_head *h = l->head; h; h = h->next)
		order.push_back(&h->next);
	size_t pos = 0;
	for (int i = 0; i < RCU_CBLIST_NSEGS; i++) {
		size_t j = pos;
		while (j < order.size() && order[j] != l->tails[i])
			j++;
		if (j == order.size())
			return ::testing::AssertionFailure() << "tail " << i << " out of order";
		pos = j;
	}
	if (l->tails[RCU_NEXT_TAIL] != order.back())
		return ::testing::AssertionFailure() << "last tail not at the end";
	if ((long)order.size() - 1 != l->len)
		return ::testing::AssertionFailure() << "len " << l->len << " for " << order.size() - 1;
	return ::testing::AssertionSuccess();
}

struct List {
	rcu_segcblist l;
	std::deque<Cb> cbs;

	List() { rcu_segcblist_init(&l); }
	Cb *make(int id)
	{
		cbs.push_back({ { nullptr, nullptr }, id });
		return &cbs.back();
	}
	void enqueue(int id, bool lazy = false) { rcu_segcblist_enqueue(&l, &make(id)->head, lazy); }
};

using Segs = std::vector<std::pair<int, int>>;

struct EdgeCase {
	const char *name;
	std::function<void(List &)> run;
	Segs want;
	long len;
};

TEST(RcuSegcblist, EdgeCases)
{
	const unsigned long S = 100; // a grace-period number
	const EdgeCase cases[] = {
		{ "entrain on an empty list does nothing",
		  [](List &t) { EXPECT_FALSE(rcu_segcblist_entrain(&t.l, &t.make(1)->head, false)); },
		  {}, 0 },
		{ "entrain joins the last non-empty segment",
		  [&](List &t) {
			  t.enqueue(1);
			  rcu_segcblist_accelerate(&t.l, S);
			  EXPECT_TRUE(rcu_segcblist_entrain(&t.l, &t.make(2)->head, false));
		  },
		  { { 1, RCU_WAIT_TAIL }, { 2, RCU_WAIT_TAIL } }, 2 },
		{ "advance at gp_seq[WAIT] moves the wait segment",
		  [&](List &t) {
			  t.enqueue(1);
			  rcu_segcblist_accelerate(&t.l, S);
			  rcu_segcblist_advance(&t.l, S);
		  },
		  { { 1, RCU_DONE_TAIL } }, 1 },
		{ "advance one before gp_seq[WAIT] moves nothing",
		  [&](List &t) {
			  t.enqueue(1);
			  rcu_segcblist_accelerate(&t.l, S);
			  rcu_segcblist_advance(&t.l, S - 1);
		  },
		  { { 1, RCU_WAIT_TAIL } }, 1 },
		{ "advance past both pending segments leaves only next pending",
		  [&](List &t) {
			  t.enqueue(1);
			  rcu_segcblist_accelerate(&t.l, S);
			  t.enqueue(2);
			  rcu_segcblist_accelerate(&t.l, S + 4);
			  t.enqueue(3);
			  rcu_segcblist_advance(&t.l, S + 4);
		  },
		  { { 1, RCU_DONE_TAIL }, { 2, RCU_DONE_TAIL }, { 3, RCU_NEXT_TAIL } }, 3 },
		{ "advance of the wait segment alone moves next-ready down",
		  [&](List &t) {
			  t.enqueue(1);
			  rcu_segcblist_accelerate(&t.l, S);
			  t.enqueue(2);
			  rcu_segcblist_accelerate(&t.l, S + 4);
			  rcu_segcblist_advance(&t.l, S);
			  EXPECT_EQ(t.l.gp_seq[RCU_WAIT_TAIL], S + 4);
		  },
		  { { 1, RCU_DONE_TAIL }, { 2, RCU_WAIT_TAIL } }, 2 },
		{ "accelerate of new callbacks fills wait and next-ready",
		  [&](List &t) {
			  t.enqueue(1);
			  EXPECT_TRUE(rcu_segcblist_accelerate(&t.l, S));
			  EXPECT_EQ(t.l.tails[RCU_WAIT_TAIL], t.l.tails[RCU_NEXT_TAIL]);
			  EXPECT_EQ(t.l.tails[RCU_NEXT_READY_TAIL], t.l.tails[RCU_NEXT_TAIL]);
			  EXPECT_EQ(t.l.gp_seq[RCU_WAIT_TAIL], S);
			  EXPECT_EQ(t.l.gp_seq[RCU_NEXT_READY_TAIL], S);
			  // Again with the same number: nothing changes, still true.
			  EXPECT_TRUE(rcu_segcblist_accelerate(&t.l, S));
		  },
		  { { 1, RCU_WAIT_TAIL } }, 1 },
		{ "accelerate with next-ready waiting for an earlier one is refused",
		  [&](List &t) {
			  t.enqueue(1);
			  rcu_segcblist_accelerate(&t.l, S);
			  t.enqueue(2);
			  rcu_segcblist_accelerate(&t.l, S + 4);
			  t.enqueue(3);
			  EXPECT_FALSE(rcu_segcblist_accelerate(&t.l, S + 8));
		  },
		  { { 1, RCU_WAIT_TAIL }, { 2, RCU_NEXT_READY_TAIL }, { 3, RCU_NEXT_TAIL } }, 3 },
		{ "ready callbacks merged into an empty list stay ready, pending ones are new",
		  [&](List &t) {
			  List src;
			  src.enqueue(1);
			  rcu_segcblist_accelerate(&src.l, S);
			  rcu_segcblist_advance(&src.l, S);
			  src.enqueue(2);
			  rcu_segcblist_accelerate(&src.l, S + 4);
			  src.enqueue(3);
			  rcu_segcblist_merge(&t.l, &src.l);
			  EXPECT_TRUE(consistent(&src.l));
			  EXPECT_TRUE(rcu_segcblist_empty(&src.l));
			  t.cbs.swap(src.cbs); // keep the callbacks alive
		  },
		  { { 1, RCU_DONE_TAIL }, { 2, RCU_NEXT_TAIL }, { 3, RCU_NEXT_TAIL } }, 3 },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		List t;
		c.run(t);
		EXPECT_TRUE(consistent(&t.l));
		EXPECT_EQ(segments_of(&t.l), c.want);
		EXPECT_EQ(t.l.len, c.len);
	}
}

TEST(RcuSegcblist, PlainListAndDisable)
{
	rcu_cblist l;
	Cb a{ { nullptr, nullptr }, 1 };

	rcu_cblist_init(&l);
	EXPECT_EQ(rcu_cblist_dequeue(&l), nullptr);
	EXPECT_EQ(l.len, 0);
	*l.tail = &a.head;
	l.tail = &a.head.next;
	l.len = 1;
	EXPECT_EQ(rcu_cblist_dequeue(&l), &a.head);
	EXPECT_EQ(l.tail, &l.head);
	EXPECT_EQ(l.len, 0);

	List t;
	EXPECT_TRUE(rcu_segcblist_is_enabled(&t.l));
	rcu_segcblist_disable(&t.l);
	EXPECT_FALSE(rcu_segcblist_is_enabled(&t.l));
	EXPECT_FALSE(rcu_segcblist_ready_cbs(&t.l));
	EXPECT_FALSE(rcu_segcblist_pend_cbs(&t.l));
	EXPECT_EQ(rcu_segcblist_first_cb(&t.l), nullptr);
}

TEST(RcuSegcblist, LazyCountsAndExtraction)
{
	List t;
	t.enqueue(1, true);
	t.enqueue(2);
	rcu_segcblist_accelerate(&t.l, 8);
	rcu_segcblist_advance(&t.l, 8);
	t.enqueue(3, true);
	EXPECT_EQ(t.l.len_lazy, 2);

	rcu_cblist done, pend;
	rcu_cblist_init(&done);
	rcu_cblist_init(&pend);
	rcu_segcblist_extract_done_cbs(&t.l, &done);
	rcu_segcblist_extract_pend_cbs(&t.l, &pend);
	// The counts stay with the list.
	EXPECT_EQ(t.l.len, 3);
	EXPECT_EQ(t.l.len_lazy, 2);
	EXPECT_EQ(t.l.head, nullptr);
	for (int i = 0; i < RCU_CBLIST_NSEGS; i++)
		EXPECT_EQ(t.l.tails[i], &t.l.head);
	EXPECT_EQ(container_of(done.head, Cb, head)->id, 1);
	EXPECT_EQ(container_of(pend.head, Cb, head)->id, 3);
	// Back in the other order: pending ones lose their grace period.
	rcu_segcblist_insert_pend_cbs(&t.l, &done);
	rcu_segcblist_insert_done_cbs(&t.l, &pend);
	EXPECT_TRUE(consistent(&t.l));
	Segs want{ { 3, RCU_DONE_TAIL }, { 1, RCU_NEXT_TAIL }, { 2, RCU_NEXT_TAIL } };
	EXPECT_EQ(segments_of(&t.l), want);
}

// The model: each callback's grace period, if it has one yet, in list
// order; the done prefix is the callbacks whose number has completed.
struct ModelCb {
	int id;
	bool assigned;
	unsigned long gp;
};
struct Model {
	std::vector<ModelCb> cbs;
	int ndone = 0;
};

TEST(RcuSegcblist, RandomSequenceAgainstModel)
{
	for (unsigned long start : { RCU_GP_SEQ_INIT, ULONG_MAX - 64 * 4 + 1 }) {
		std::mt19937 rng(start & 0xffff);
		List t;
		List spare;
		Model m;
		unsigned long seq = start; // completed grace periods, phase 0
		int next_id = 1;
		std::map<int, int> invoked;

		for (int step = 0; step < 4000; step++) {
			SCOPED_TRACE(step);
			int op = rng() % 7;
			SCOPED_TRACE(op);
			switch (op) {
			case 0:
			case 1: { // enqueue
				int id = next_id++;
				t.enqueue(id);
				m.cbs.push_back({ id, false, 0 });
				break;
			}
			case 2: { // entrain: with the last callback's grace period
				int id = next_id++;
				Cb *cb = t.make(id);
				bool ok = rcu_segcblist_entrain(&t.l, &cb->head, false);
				EXPECT_EQ(ok, !m.cbs.empty());
				if (ok) {
					ModelCb last = m.cbs.back();
					if ((int)m.cbs.size() == m.ndone)
						m.ndone++; // joins the done segment
					m.cbs.push_back({ id, last.assigned, last.gp });
				}
				break;
			}
			case 3: { // accelerate for the next full grace period
				unsigned long want = seq + 8;
				bool ok = rcu_segcblist_accelerate(&t.l, want);
				if (ok) {
					// Everything pending from the first segment
					// that does not wait for an earlier one on.
					for (size_t i = m.ndone; i < m.cbs.size(); i++)
						if (!m.cbs[i].assigned ||
						    !rcu_seq_lt(m.cbs[i].gp, want))
							m.cbs[i] = { m.cbs[i].id, true, want };
				}
				break;
			}
			case 4: { // a grace period ends; advance
				seq += 4;
				rcu_segcblist_advance(&t.l, seq);
				while (m.ndone < (int)m.cbs.size() && m.cbs[m.ndone].assigned &&
				       !rcu_seq_lt(seq, m.cbs[m.ndone].gp))
					m.ndone++;
				break;
			}
			case 5: { // invoke the done segment
				rcu_cblist rcl;
				rcu_cblist_init(&rcl);
				rcu_segcblist_extract_done_cbs(&t.l, &rcl);
				int n = 0;
				for (rcu_head *h = rcu_cblist_dequeue(&rcl); h; h = rcu_cblist_dequeue(&rcl)) {
					int id = container_of(h, Cb, head)->id;
					EXPECT_EQ(id, m.cbs[n].id);
					invoked[id]++;
					n++;
				}
				EXPECT_EQ(n, m.ndone);
				rcu_segcblist_insert_count(&t.l, &rcl);
				m.cbs.erase(m.cbs.begin(), m.cbs.begin() + n);
				m.ndone = 0;
				break;
			}
			case 6: { // merge into a spare and back: pending ones lose their gp
				rcu_segcblist_merge(&spare.l, &t.l);
				EXPECT_TRUE(consistent(&t.l));
				rcu_segcblist_merge(&t.l, &spare.l);
				for (size_t i = m.ndone; i < m.cbs.size(); i++)
					m.cbs[i].assigned = false;
				break;
			}
			}
			ASSERT_TRUE(consistent(&t.l));
			// Segment by segment: the done prefix, then pending ones
			// with their grace periods.
			auto segs = segments_of(&t.l);
			ASSERT_EQ(segs.size(), m.cbs.size());
			for (size_t i = 0; i < segs.size(); i++) {
				ASSERT_EQ(segs[i].first, m.cbs[i].id);
				ASSERT_EQ(segs[i].second == RCU_DONE_TAIL, (int)i < m.ndone) << "callback " << segs[i].first;
				if ((int)i >= m.ndone) {
					int seg = segs[i].second;
					if (!m.cbs[i].assigned) {
						ASSERT_EQ(seg, RCU_NEXT_TAIL);
					} else {
						ASSERT_NE(seg, RCU_NEXT_TAIL);
						ASSERT_EQ(t.l.gp_seq[seg], m.cbs[i].gp);
					}
				}
			}
		}
		for (auto &[id, n] : invoked)
			EXPECT_EQ(n, 1) << "callback " << id;
		// The sequence passed through zero (from the boot value) or
		// across the unsigned wrap.
		EXPECT_TRUE(rcu_seq_lt(start, seq));
		EXPECT_LT(seq, start);
	}
}

TEST(RcuSeq, WrapSafeHelpers)
{
	struct {
		unsigned long a, b;
		bool lt;
	} order[] = {
		{ RCU_GP_SEQ_INIT, 0, true },
		{ ULONG_MAX - 3, 1, true },	  // just below the wrap before just above
		{ 1, ULONG_MAX - 3, false },
		{ 4, 4, false },
	};
	for (auto &o : order) {
		EXPECT_EQ(rcu_seq_lt(o.a, o.b), o.lt) << o.a << " " << o.b;
		EXPECT_EQ(rcu_seq_ge(o.a, o.b), !o.lt);
	}

	// From -1200: snapshot, start, end, done.
	unsigned long gp = RCU_GP_SEQ_INIT;
	EXPECT_EQ((long)gp, -1200);
	unsigned long s = rcu_seq_snap(&gp);
	EXPECT_EQ((long)s, -1196);
	EXPECT_FALSE(rcu_seq_done(&gp, s));
	gp++; // started
	EXPECT_EQ(rcu_seq_state(gp), 1);
	unsigned long s2 = rcu_seq_snap(&gp); // a full one after now: the next
	EXPECT_EQ((long)s2, -1192);
	gp = rcu_seq_endval(&gp);
	EXPECT_EQ((long)gp, -1196);
	EXPECT_TRUE(rcu_seq_done(&gp, s));
	EXPECT_FALSE(rcu_seq_done(&gp, s2));

	// Across zero.
	unsigned long z = (unsigned long)-4;
	unsigned long zs = rcu_seq_snap(&z);
	EXPECT_EQ(zs, 0UL);
	z = 1UL;
	EXPECT_FALSE(rcu_seq_done(&z, zs + 4));
	z = rcu_seq_endval(&z);
	EXPECT_EQ(z, 4UL);
	EXPECT_TRUE(rcu_seq_done(&z, zs));
	z = 5;
	EXPECT_TRUE(rcu_seq_started(&z, 8));
	EXPECT_TRUE(rcu_seq_new_gp(4, 5));
	EXPECT_TRUE(rcu_seq_completed_gp(1, 4));
	EXPECT_FALSE(rcu_seq_completed_gp(4, 5));
}

} // namespace
