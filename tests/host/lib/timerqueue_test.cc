/* Timer queue: earliest-first order with equal expiries in queue order,
 * the return values of add and delete, and misuse refused with one warning
 * per site. */
#include <gtest/gtest.h>

#include <tarel/timerqueue.h>

#include <map>
#include <random>
#include <vector>

extern "C" unsigned int tarel_host_warn_count;

namespace {

struct timer {
	struct timerqueue_node tq;
	int id;
};

std::vector<int> drain_order(struct timerqueue_head *head)
{
	std::vector<int> out;

	for (auto *n = timerqueue_getnext(head); n; n = timerqueue_iterate_next(n))
		out.push_back(container_of(n, timer, tq)->id);
	return out;
}

TEST(TimerQueue, AddDeleteReturnValues)
{
	struct timerqueue_head head;
	timer t[3];

	timerqueue_init_head(&head);
	for (int i = 0; i < 3; i++) {
		timerqueue_init(&t[i].tq);
		t[i].id = i;
	}
	EXPECT_EQ(timerqueue_getnext(&head), nullptr);

	t[0].tq.expires = 100;
	EXPECT_TRUE(timerqueue_add(&head, &t[0].tq));
	t[1].tq.expires = 200;
	EXPECT_FALSE(timerqueue_add(&head, &t[1].tq));
	t[2].tq.expires = -50; /* signed: earlier than all */
	EXPECT_TRUE(timerqueue_add(&head, &t[2].tq));
	EXPECT_EQ(timerqueue_getnext(&head), &t[2].tq);
	EXPECT_EQ(drain_order(&head), (std::vector<int>{ 2, 0, 1 }));

	EXPECT_TRUE(timerqueue_del(&head, &t[2].tq));
	EXPECT_FALSE(timerqueue_node_queued(&t[2].tq));
	EXPECT_EQ(timerqueue_getnext(&head), &t[0].tq);
	EXPECT_TRUE(timerqueue_del(&head, &t[0].tq));
	EXPECT_FALSE(timerqueue_del(&head, &t[1].tq));
	EXPECT_EQ(timerqueue_getnext(&head), nullptr);
	EXPECT_EQ(timerqueue_iterate_next(nullptr), nullptr);
}

TEST(TimerQueue, RandomMatchesMultimapWithFifoTies)
{
	struct timerqueue_head head;
	std::vector<timer> t(200);
	std::multimap<ktime_t, int> model; /* insertion keeps tie order */
	std::mt19937 rng(11);

	timerqueue_init_head(&head);
	for (size_t i = 0; i < t.size(); i++) {
		timerqueue_init(&t[i].tq);
		t[i].id = (int)i;
	}
	for (int step = 0; step < 3000; step++) {
		int i = (int)(rng() % t.size());
		if (!timerqueue_node_queued(&t[i].tq)) {
			t[i].tq.expires = (ktime_t)(rng() % 50) - 25;
			bool first = model.empty() || t[i].tq.expires < model.begin()->first;
			EXPECT_EQ(timerqueue_add(&head, &t[i].tq), first);
			model.emplace(t[i].tq.expires, i);
		} else {
			for (auto it = model.begin(); it != model.end(); ++it)
				if (it->second == i) {
					model.erase(it);
					break;
				}
			EXPECT_EQ(timerqueue_del(&head, &t[i].tq), !model.empty());
		}
		std::vector<int> want;
		for (auto &kv : model)
			want.push_back(kv.second);
		ASSERT_EQ(drain_order(&head), want) << "step " << step;
	}
}

/* Queuing a queued timer or deleting an unqueued one would corrupt the
 * tree: both are refused, each site warning only once. */
TEST(TimerQueue, MisuseIsRefusedWithOneWarningPerSite)
{
	struct timerqueue_head head;
	timer a, b;

	timerqueue_init_head(&head);
	timerqueue_init(&a.tq);
	timerqueue_init(&b.tq);
	a.id = 0;
	b.id = 1;
	a.tq.expires = 10;
	b.tq.expires = 20;
	timerqueue_add(&head, &a.tq);

	unsigned int warns = tarel_host_warn_count;
	EXPECT_FALSE(timerqueue_add(&head, &a.tq));
	EXPECT_FALSE(timerqueue_add(&head, &a.tq));
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	EXPECT_EQ(drain_order(&head), (std::vector<int>{ 0 }));

	EXPECT_TRUE(timerqueue_del(&head, &b.tq));
	EXPECT_TRUE(timerqueue_del(&head, &b.tq));
	EXPECT_EQ(tarel_host_warn_count, warns + 2);
	EXPECT_EQ(drain_order(&head), (std::vector<int>{ 0 }));
	EXPECT_FALSE(timerqueue_node_queued(&b.tq));
}

} // namespace
