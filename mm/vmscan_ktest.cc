/* In-kernel suite of shrinkers and object LRU lists: the arithmetic of
 * one shrinker call (deferral, the empty count, a negative total), the
 * passes of drop_slab_node, registration and its undoing, per-node
 * deferral slots, registration racing reclaim passes, and the adds,
 * deletes and walks of an object list. */

#include <tarel/atomic.h>
#include <tarel/completion.h>
#include <tarel/kernel.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/list_lru.h>
#include <tarel/mm.h>
#include <tarel/nodemask.h>
#include <tarel/sched.h>
#include <tarel/shrinker.h>
#include <tarel/slab.h>
#include <tarel/string.h>

/* A shrinker whose count is set per case and whose scans answer from a
 * script (then as many as asked), recording every call. */
struct test_shrinker {
	struct shrinker s;
	unsigned long count;
	const unsigned long *answers;
	int nr_answers;
	int counts, scans;
	unsigned long asked; /* objects asked for, over all scans */
};

static struct test_shrinker *to_test(struct shrinker *s)
{
	return container_of(s, struct test_shrinker, s);
}

static unsigned long test_count(struct shrinker *s, struct shrink_control *sc)
{
	struct test_shrinker *t = to_test(s);

	t->counts++;
	return t->count;
}

static unsigned long test_scan(struct shrinker *s, struct shrink_control *sc)
{
	struct test_shrinker *t = to_test(s);
	int k = t->scans++;

	t->asked += sc->nr_to_scan;
	if (k < t->nr_answers)
		return t->answers[k];
	return t->answers ? 0 : sc->nr_to_scan;
}

static void init_test_shrinker(struct test_shrinker *t, unsigned long count, unsigned int flags)
{
	memset(t, 0, sizeof(*t));
	t->s.count_objects = test_count;
	t->s.scan_objects = test_scan;
	t->s.seeks = DEFAULT_SEEKS;
	t->s.flags = flags;
	t->count = count;
}

static unsigned long call_once(struct test_shrinker *t, int nid, int priority)
{
	struct shrink_control sc = { .gfp_mask = GFP_KERNEL, .nid = nid };

	return do_shrink_slab(&sc, &t->s, priority);
}

/* Rows of one call's arithmetic on a prepared, unregistered shrinker. */
static void one_call_arithmetic(struct ktest_case *tc)
{
	static const struct {
		const char *what;
		unsigned long count;
		int priority;
		long deferred_before;
		int scans;
		unsigned long asked;
		long deferred_after;
		bool warns;
	} rows[] = {
		/* (10000 >> 12) * 4 / 2 = 4: below a batch and the count, so
		 * the 4 wait for the next call. */
		{ "small pressure is deferred", 10000, 12, 0, 0, 0, 4, false },
		{ "a count of 0 scans nothing and keeps the deferral", 0, 0, 7, 0, 0, 7, false },
		/* (100 >> 0) * 4 / 2 = 200: one batch of 128, then 72 left,
		 * below a batch and the count, owed to the next call. */
		{ "pressure beyond a batch scans one batch", 100, 0, 0, 1, 128, 72, false },
		/* A cache below one batch is scanned once the total reaches
		 * its size. */
		{ "a negative total scans the freeable count", 100, 0, LONG_MIN + 5, 1, 100, 0, true },
	};
	for (const auto &r : rows) {
		struct test_shrinker t;

		init_test_shrinker(&t, r.count, 0);
		KTEST_ASSERT(tc, prealloc_shrinker(&t.s) == 0);
		atomic_long_set(&t.s.nr_deferred[0], r.deferred_before);
		ktest_log_start();
		unsigned long freed = call_once(&t, 0, r.priority);
		ktest_log_stop();
		if (t.scans != r.scans || t.asked != r.asked || atomic_long_read(&t.s.nr_deferred[0]) != r.deferred_after)
			ktest_note(tc, "%s: %d scans of %lu, deferred %ld", r.what, t.scans, t.asked,
				   atomic_long_read(&t.s.nr_deferred[0]));
		KTEST_EXPECT_EQ(tc, t.scans, r.scans);
		KTEST_EXPECT_EQ(tc, t.asked, r.asked);
		KTEST_EXPECT_EQ(tc, freed, r.asked);
		KTEST_EXPECT_EQ(tc, atomic_long_read(&t.s.nr_deferred[0]), r.deferred_after);
		KTEST_EXPECT_EQ(tc, ktest_log_has("vmscan: shrink_slab: "), r.warns);
		KTEST_EXPECT_EQ(tc, ktest_log_has(" negative objects to delete nr="), r.warns);
		free_prealloced_shrinker(&t.s);
		KTEST_EXPECT(tc, t.s.nr_deferred == NULL);
	}
}

/* drop_slab_node goes on while a pass frees more than 10 objects. */
static void drop_slab_stops_after_a_small_pass(struct ktest_case *tc)
{
	static const unsigned long answers[] = { 25, 11, 10, 40 };
	struct test_shrinker t;

	init_test_shrinker(&t, 100, 0);
	t.answers = answers;
	t.nr_answers = ARRAY_SIZE(answers);
	KTEST_ASSERT(tc, register_shrinker(&t.s) == 0);
	drop_slab_node(first_online_node);
	unregister_shrinker(&t.s);
	KTEST_EXPECT_EQ(tc, t.scans, 3);
}

/* Registration steps and their undoing, seen through the reclaim pass
 * that calls every registered shrinker once. */
static void registration_and_its_undoing(struct ktest_case *tc)
{
	struct test_shrinker seen, never, undone;

	init_test_shrinker(&seen, 0, 0);
	init_test_shrinker(&never, 0, 0);
	init_test_shrinker(&undone, 0, 0);
	KTEST_ASSERT(tc, register_shrinker(&seen.s) == 0);

	/* Never set up: ignored. */
	unregister_shrinker(&never.s);
	KTEST_EXPECT(tc, never.s.nr_deferred == NULL);
	/* Prepared, then undone: never called. */
	KTEST_ASSERT(tc, prealloc_shrinker(&undone.s) == 0);
	free_prealloced_shrinker(&undone.s);
	KTEST_EXPECT(tc, undone.s.nr_deferred == NULL);

	shrink_slab(GFP_KERNEL, first_online_node, nullptr, 0);
	KTEST_EXPECT_EQ(tc, seen.counts, 1);
	KTEST_EXPECT_EQ(tc, never.counts + undone.counts, 0);

	unregister_shrinker(&seen.s);
	KTEST_EXPECT(tc, seen.s.nr_deferred == NULL);
	shrink_slab(GFP_KERNEL, first_online_node, nullptr, 0);
	KTEST_EXPECT_EQ(tc, seen.counts, 1);
}

/* A node-aware shrinker keeps each node's deferred work apart; any other
 * keeps one slot whatever node asks. */
static void deferral_slots_follow_nodes(struct ktest_case *tc)
{
	static const unsigned int flag_sets[] = { 0, SHRINKER_NUMA_AWARE };

	for (unsigned int flags : flag_sets) {
		struct test_shrinker t;

		init_test_shrinker(&t, 10000, flags);
		KTEST_ASSERT(tc, register_shrinker(&t.s) == 0);
		size_t slots = flags ? nr_node_ids : 1;
		KTEST_EXPECT(tc, ksize(t.s.nr_deferred) >= slots * sizeof(atomic_long_t));

		int last = (int)nr_node_ids - 1;
		call_once(&t, last, 12);
		KTEST_EXPECT_EQ(tc, atomic_long_read(&t.s.nr_deferred[flags ? last : 0]), 4L);
		if (flags && last > 0)
			KTEST_EXPECT_EQ(tc, atomic_long_read(&t.s.nr_deferred[0]), 0L);
		unregister_shrinker(&t.s);
	}
}

/* One thread registers and unregisters a shrinker while the case runs
 * reclaim passes: a callback after unregister_shrinker returned would
 * call into a cache that is gone. */
enum churn_state { CHURN_REGISTERING, CHURN_REGISTERED, CHURN_UNREGISTERED };

static struct {
	struct test_shrinker t;
	int state;
	atomic_t late_calls, calls;
	struct completion done;
	int rounds, failed_registrations;
} churn;

static unsigned long churn_count(struct shrinker *s, struct shrink_control *sc)
{
	atomic_inc(&churn.calls);
	if (READ_ONCE(churn.state) == CHURN_UNREGISTERED)
		atomic_inc(&churn.late_calls);
	return 1;
}

static int churn_thread(void *arg)
{
	for (int i = 0; i < churn.rounds; i++) {
		WRITE_ONCE(churn.state, CHURN_REGISTERING);
		if (register_shrinker(&churn.t.s)) {
			churn.failed_registrations++;
			continue;
		}
		WRITE_ONCE(churn.state, CHURN_REGISTERED);
		cond_resched();
		unregister_shrinker(&churn.t.s);
		WRITE_ONCE(churn.state, CHURN_UNREGISTERED);
	}
	complete(&churn.done);
	ktest_sleep_until_stopped();
	return 0;
}

static void no_callback_after_unregistration(struct ktest_case *tc)
{
	init_test_shrinker(&churn.t, 1, 0);
	churn.t.s.count_objects = churn_count;
	churn.state = CHURN_UNREGISTERED;
	churn.rounds = 1000;
	churn.failed_registrations = 0;
	atomic_set(&churn.late_calls, 0);
	atomic_set(&churn.calls, 0);
	init_completion(&churn.done);

	struct task_struct *t = kthread_run(churn_thread, nullptr, "shrinker_churn");
	KTEST_ASSERT(tc, !IS_ERR(t));
	while (!completion_done(&churn.done))
		shrink_slab(GFP_KERNEL, first_online_node, nullptr, 0);
	kthread_stop(t);
	ktest_note(tc, "%d calls during the churn", atomic_read(&churn.calls));
	KTEST_EXPECT_EQ(tc, churn.failed_registrations, 0);
	KTEST_EXPECT_EQ(tc, atomic_read(&churn.late_calls), 0);
}

/* Object lists over three items of one slab object, so that they share a
 * node.  The walk callback answers from a per-item script and records
 * the order of its visits. */
struct lru_fixture {
	struct list_lru lru;
	struct list_head *items; /* three */
	int nid;
	char visits[16];
	int nr_visits;
	enum lru_status script[3][4];
	int seen[3];
};

static struct lru_fixture *fx;

static int item_index(struct list_head *item)
{
	return (int)(item - fx->items);
}

static enum lru_status scripted_isolate(struct list_head *item, struct list_lru_one *list, spinlock_t *lock,
					void *cb_arg)
{
	int i = item_index(item);
	enum lru_status ret = fx->script[i][min(fx->seen[i], 3)];

	fx->seen[i]++;
	if (fx->nr_visits < (int)sizeof(fx->visits) - 1)
		fx->visits[fx->nr_visits++] = (char)('A' + i);
	if (ret == LRU_REMOVED)
		list_lru_isolate(list, item);
	return ret;
}

/* The items' order on the node's own list, as letters. */
static void list_order(char *out)
{
	struct list_head *pos;
	int n = 0;

	list_for_each(pos, &fx->lru.node[fx->nid].lru.list)
		out[n++] = (char)('A' + item_index(pos));
	out[n] = 0;
}

static bool setup_lru_fixture(void)
{
	fx = (struct lru_fixture *)kzalloc(sizeof(*fx), GFP_KERNEL);
	if (!fx)
		return false;
	fx->items = (struct list_head *)kmalloc(3 * sizeof(struct list_head), GFP_KERNEL);
	if (!fx->items || list_lru_init(&fx->lru)) {
		kfree(fx->items);
		kfree(fx);
		return false;
	}
	for (int i = 0; i < 3; i++) {
		INIT_LIST_HEAD(&fx->items[i]);
		list_lru_add(&fx->lru, &fx->items[i]);
	}
	fx->nid = page_to_nid(virt_to_page(fx->items));
	return true;
}

static void free_lru_fixture(void)
{
	for (int i = 0; i < 3; i++)
		list_lru_del(&fx->lru, &fx->items[i]);
	list_lru_destroy(&fx->lru);
	kfree(fx->items);
	kfree(fx);
}

static void lru_adds_and_deletes(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, setup_lru_fixture());
	KTEST_EXPECT_EQ(tc, list_lru_count_node(&fx->lru, fx->nid), 3UL);
	KTEST_EXPECT_EQ(tc, list_lru_count_one(&fx->lru, fx->nid, nullptr), 3UL);

	KTEST_EXPECT(tc, !list_lru_add(&fx->lru, &fx->items[1]));
	KTEST_EXPECT_EQ(tc, list_lru_count_node(&fx->lru, fx->nid), 3UL);
	KTEST_EXPECT(tc, list_lru_del(&fx->lru, &fx->items[1]));
	KTEST_EXPECT(tc, !list_lru_del(&fx->lru, &fx->items[1]));
	KTEST_EXPECT_EQ(tc, list_lru_count_node(&fx->lru, fx->nid), 2UL);
	KTEST_EXPECT_EQ(tc, list_lru_count_one(&fx->lru, fx->nid, nullptr), 2UL);
	KTEST_EXPECT(tc, list_lru_add(&fx->lru, &fx->items[1]));
	char order[4];
	list_order(order);
	KTEST_EXPECT(tc, strcmp(order, "ACB") == 0);
	free_lru_fixture();
}

/* Walk rows: a script per item (by visit), a budget, and what the walk
 * must have visited, removed and left. */
static void lru_walks(struct ktest_case *tc)
{
	const enum lru_status S = LRU_SKIP, R = LRU_REMOVED, T = LRU_ROTATE, Y = LRU_RETRY;
	static const struct {
		const char *what;
		enum lru_status script[3][4];
		unsigned long budget;
		const char *visits;
		unsigned long removed;
		unsigned long budget_left;
		const char *left;
	} rows[] = {
		{ "no budget, no visit", { { R, R }, { R, R }, { R, R } }, 0, "", 0, 0, "ABC" },
		{ "a rotated item goes to the tail", { { T, S }, { S, S }, { S, S } }, 3, "ABC", 0, 0, "BCA" },
		{ "a retry starts again from the head and uses budget", { { S, S }, { Y, R }, { R, R } }, 5, "ABABC",
		  2, 0, "A" },
		{ "a removal counts off the node", { { R, R }, { S, S }, { R, R } }, 10, "ABC", 2, 7, "B" },
	};
	for (const auto &r : rows) {
		KTEST_ASSERT(tc, setup_lru_fixture());
		memcpy(fx->script, r.script, sizeof(fx->script));
		unsigned long budget = r.budget;
		unsigned long removed = list_lru_walk_node(&fx->lru, fx->nid, scripted_isolate, nullptr, &budget);
		char order[4];
		list_order(order);
		fx->visits[fx->nr_visits] = 0;
		if (strcmp(fx->visits, r.visits) || strcmp(order, r.left))
			ktest_note(tc, "%s: visited %s, left %s", r.what, fx->visits, order);
		KTEST_EXPECT(tc, strcmp(fx->visits, r.visits) == 0);
		KTEST_EXPECT(tc, strcmp(order, r.left) == 0);
		KTEST_EXPECT_EQ(tc, removed, r.removed);
		KTEST_EXPECT_EQ(tc, budget, r.budget_left);
		KTEST_EXPECT_EQ(tc, list_lru_count_node(&fx->lru, fx->nid), 3 - r.removed);
		KTEST_EXPECT_EQ(tc, list_lru_count_one(&fx->lru, fx->nid, nullptr), 3 - r.removed);
		free_lru_fixture();
	}
}

static struct ktest_case shrinker_cases[] = {
	KTEST_CASE(one_call_arithmetic),
	KTEST_CASE(drop_slab_stops_after_a_small_pass),
	KTEST_CASE(registration_and_its_undoing),
	KTEST_CASE(deferral_slots_follow_nodes),
	KTEST_CASE(no_callback_after_unregistration),
	KTEST_CASE(lru_adds_and_deletes),
	KTEST_CASE(lru_walks),
};
KTEST_SUITE(shrinker, shrinker_cases);
