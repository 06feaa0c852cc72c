/* Klists: reference-counted nodes that iterators hold across changes. */
#include <gtest/gtest.h>

#include <tarel/klist.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

extern "C" unsigned int tarel_host_warn_count;

namespace {

struct dev {
	struct klist_node kn;
	int id;
	int gets;
	int puts;
};

dev *to_dev(struct klist_node *n)
{
	return container_of(n, dev, kn);
}

void dev_get(struct klist_node *n)
{
	to_dev(n)->gets++;
}

void dev_put(struct klist_node *n)
{
	to_dev(n)->puts++;
}

struct KlistTest : ::testing::Test {
	struct klist k;
	dev d[4];

	void SetUp() override
	{
		klist_init(&k, dev_get, dev_put);
		for (int i = 0; i < 4; i++) {
			d[i] = dev{};
			d[i].id = i;
		}
	}

	std::vector<int> walk(bool backwards = false)
	{
		struct klist_iter it;
		struct klist_node *n;
		std::vector<int> out;

		klist_iter_init(&k, &it);
		while ((n = backwards ? klist_prev(&it) : klist_next(&it)))
			out.push_back(to_dev(n)->id);
		EXPECT_EQ(it.i_cur, nullptr);
		klist_iter_exit(&it);
		return out;
	}
};

TEST_F(KlistTest, AddPositionsAndWalksBothWays)
{
	klist_add_tail(&d[1].kn, &k);
	klist_add_head(&d[0].kn, &k);
	klist_add_behind(&d[3].kn, &d[1].kn);
	klist_add_before(&d[2].kn, &d[3].kn);
	EXPECT_EQ(walk(), (std::vector<int>{ 0, 1, 2, 3 }));
	EXPECT_EQ(walk(true), (std::vector<int>{ 3, 2, 1, 0 }));
	for (auto &x : d) {
		EXPECT_EQ(x.gets, 1);
		EXPECT_EQ(x.puts, 0);
		EXPECT_TRUE(klist_node_attached(&x.kn));
		EXPECT_EQ(kref_read(&x.kn.n_ref), 1u) << "walks leave no references";
	}
}

TEST_F(KlistTest, RemoveWithoutIteratorsUnlinksAtOnce)
{
	klist_add_tail(&d[0].kn, &k);
	klist_add_tail(&d[1].kn, &k);
	klist_remove(&d[0].kn); /* returns: nobody holds it */
	EXPECT_EQ(d[0].puts, 1);
	EXPECT_FALSE(klist_node_attached(&d[0].kn));
	EXPECT_EQ(walk(), (std::vector<int>{ 1 }));

	/* A released node may be added again. */
	klist_add_tail(&d[0].kn, &k);
	EXPECT_EQ(d[0].gets, 2);
	EXPECT_EQ(walk(), (std::vector<int>{ 1, 0 }));
}

TEST_F(KlistTest, DeletedNodeStaysUntilItsIteratorMovesOn)
{
	struct klist_iter it;

	for (int i = 0; i < 3; i++)
		klist_add_tail(&d[i].kn, &k);
	klist_iter_init(&k, &it);
	ASSERT_EQ(klist_next(&it), &d[0].kn);
	ASSERT_EQ(klist_next(&it), &d[1].kn);

	klist_del(&d[1].kn);
	/* Dead: new walks skip it, but it stays linked while held. */
	EXPECT_EQ(walk(), (std::vector<int>{ 0, 2 }));
	EXPECT_TRUE(klist_node_attached(&d[1].kn));
	EXPECT_EQ(d[1].puts, 0);

	/* The holder's step finds the live successor, then lets go. */
	EXPECT_EQ(klist_next(&it), &d[2].kn);
	EXPECT_FALSE(klist_node_attached(&d[1].kn));
	EXPECT_EQ(d[1].puts, 1);
	EXPECT_EQ(klist_next(&it), nullptr);
	klist_iter_exit(&it);
}

TEST_F(KlistTest, RemoveSleepsUntilTheIteratorSteps)
{
	struct klist_iter it;
	std::atomic<bool> returned{ false };

	klist_add_tail(&d[0].kn, &k);
	klist_add_tail(&d[1].kn, &k);
	klist_iter_init(&k, &it);
	ASSERT_EQ(klist_next(&it), &d[0].kn);

	std::thread remover([&] {
		klist_remove(&d[0].kn);
		returned = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(returned.load()) << "klist_remove returned while the node was held";
	EXPECT_TRUE(klist_node_attached(&d[0].kn));

	EXPECT_EQ(klist_next(&it), &d[1].kn);
	remover.join();
	EXPECT_TRUE(returned.load());
	EXPECT_EQ(d[0].puts, 1);
	klist_iter_exit(&it);
	EXPECT_EQ(walk(), (std::vector<int>{ 1 }));
}

/* A second deletion warns and changes nothing: the list's one reference
 * was dropped already, so dropping another would free the node under the
 * iterator standing on it. */
TEST_F(KlistTest, SecondDeletionWarnsAndIsIgnored)
{
	struct klist_iter it;

	klist_add_tail(&d[0].kn, &k);
	klist_add_tail(&d[1].kn, &k);
	klist_iter_init_node(&k, &it, &d[0].kn);
	klist_del(&d[0].kn);

	unsigned int warns = tarel_host_warn_count;
	klist_del(&d[0].kn);
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	EXPECT_TRUE(klist_node_attached(&d[0].kn));
	EXPECT_EQ(d[0].puts, 0);

	EXPECT_EQ(klist_next(&it), &d[1].kn);
	EXPECT_EQ(d[0].puts, 1);
	klist_iter_exit(&it);

	/* Deleting a released node: a warning, no crash, no second put. */
	warns = tarel_host_warn_count;
	klist_del(&d[0].kn);
	klist_remove(&d[0].kn);
	EXPECT_EQ(tarel_host_warn_count, warns + 2);
	EXPECT_EQ(d[0].puts, 1);
}

TEST_F(KlistTest, IterInitNodeWithZeroCountStartsAtHead)
{
	struct klist_iter it;

	klist_add_tail(&d[0].kn, &k);
	klist_add_tail(&d[1].kn, &k);

	klist_iter_init_node(&k, &it, &d[1].kn);
	EXPECT_EQ(it.i_cur, &d[1].kn);
	EXPECT_EQ(kref_read(&d[1].kn.n_ref), 2u);
	klist_iter_exit(&it);
	EXPECT_EQ(kref_read(&d[1].kn.n_ref), 1u);

	/* A node whose count reached zero is on its way out. */
	static dev gone;
	refcount_set(&gone.kn.n_ref.refcount, 0);
	klist_iter_init_node(&k, &it, &gone.kn);
	EXPECT_EQ(it.i_cur, nullptr);
	EXPECT_EQ(klist_next(&it), &d[0].kn);
	klist_iter_exit(&it);
}

TEST_F(KlistTest, PrevFromHeadAndNextPastEnd)
{
	struct klist_iter it;

	for (int i = 0; i < 3; i++)
		klist_add_tail(&d[i].kn, &k);
	klist_del(&d[2].kn);

	klist_iter_init(&k, &it);
	EXPECT_EQ(klist_prev(&it), &d[1].kn) << "the last live node";
	klist_iter_exit(&it);

	klist_iter_init_node(&k, &it, &d[1].kn);
	EXPECT_EQ(klist_next(&it), nullptr);
	EXPECT_EQ(it.i_cur, nullptr);
	EXPECT_EQ(kref_read(&d[1].kn.n_ref), 1u) << "nothing held past the end";
	klist_iter_exit(&it);
}

} // namespace
