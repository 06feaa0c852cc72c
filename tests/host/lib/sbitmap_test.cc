// The scalable bitmap: map geometry, the in-word search with its single
// wrap, shallow searches, the wake batch, the hex dump, batch wake-ups
// over eight queues with a recording wake-up, and threads that allocate
// and free tags at once.
#include <climits>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/sbitmap.h>
#include <tarel/seq_file.h>

namespace {

// Sleepers: exclusive wait-queue entries whose wake function records the
// queue they wait on instead of waking a task.
struct Sleeper {
	wait_queue_entry wq;
	int queue;
};
int woken[SBQ_WAIT_QUEUES];

int record_wake(wait_queue_entry *e, unsigned mode, int flags, void *key)
{
	woken[container_of(e, Sleeper, wq)->queue]++;
	return 1;
}

} // namespace

namespace {

struct Map {
	sbitmap sb;
	explicit Map(unsigned int depth, int shift = -1)
	{
		EXPECT_EQ(sbitmap_init_node(&sb, depth, shift, GFP_KERNEL, -1), 0);
	}
	~Map()
	{
		sbitmap_free(&sb);
	}
};

TEST(Sbitmap, Geometry)
{
	struct {
		unsigned int depth;
		unsigned int shift, map_nr, last_depth;
	} cases[] = {
		{ 8, 1, 4, 2 }, { 3, 6, 1, 3 }, { 100, 4, 7, 4 }, { 4, 0, 4, 1 }, { 1000, 6, 16, 40 },
	};
	for (auto &c : cases) {
		Map m(c.depth);
		EXPECT_EQ(m.sb.shift, c.shift) << c.depth;
		EXPECT_EQ(m.sb.map_nr, c.map_nr) << c.depth;
		EXPECT_EQ(m.sb.map[m.sb.map_nr - 1].depth, c.last_depth) << c.depth;
	}
	sbitmap sb;
	EXPECT_EQ(sbitmap_init_node(&sb, 64, 7, GFP_KERNEL, -1), -EINVAL);
	EXPECT_EQ(sbitmap_init_node(&sb, 0, -1, GFP_KERNEL, -1), 0);
	EXPECT_EQ(sb.map, nullptr);
	EXPECT_EQ(sbitmap_get(&sb, 0, false), -1);
}

TEST(Sbitmap, WordSearchWrapsOnce)
{
	Map m(8, 3); // one word of 8 bits
	m.sb.map[0].word = 0x3f;  // bits 0-5 taken
	EXPECT_EQ(sbitmap_get(&m.sb, 6, false), 6);
	EXPECT_EQ(sbitmap_get(&m.sb, 6, false), 7);
	EXPECT_EQ(sbitmap_get(&m.sb, 6, false), -1);
	m.sb.map[0].word = 0xfe; // only bit 0 free: found after the wrap
	EXPECT_EQ(sbitmap_get(&m.sb, 6, false), 0);
	m.sb.map[0].word = 0xfe;
	EXPECT_EQ(sbitmap_get(&m.sb, 6, true), -1); // round robin does not wrap in the word
}

TEST(Sbitmap, SearchMovesOnToTheNextWordAndWraps)
{
	Map m(256, 6); // four words of 64
	m.sb.map[3].word = ~0UL;
	EXPECT_EQ(sbitmap_get(&m.sb, 200, false), 0); // last word full: word 0
	for (unsigned int w = 0; w < 4; w++)
		m.sb.map[w].word = ~0UL;
	m.sb.map[2].word &= ~(1UL << 9);
	EXPECT_EQ(sbitmap_get(&m.sb, 200, false), 137);
	EXPECT_EQ(sbitmap_get(&m.sb, 200, false), -1);
	EXPECT_FALSE(sbitmap_any_bit_clear(&m.sb));
	EXPECT_EQ(sbitmap_weight(&m.sb), 256U);
}

TEST(Sbitmap, ShallowSearchKeepsToTheFirstBits)
{
	Map m(32, 3); // four words of 8
	std::vector<int> got;
	for (int i = 0; i < 10; i++)
		got.push_back(sbitmap_get_shallow(&m.sb, 5, 2));
	for (int i = 0; i < 8; i++) {
		ASSERT_NE(got[i], -1);
		EXPECT_LT(got[i] % 8, 2) << got[i];
	}
	EXPECT_EQ(got[8], -1);
	EXPECT_EQ(sbitmap_weight(&m.sb), 8U);
	EXPECT_TRUE(sbitmap_any_bit_set(&m.sb));
	EXPECT_TRUE(sbitmap_any_bit_clear(&m.sb));
}

std::string shown(void (*fn)(sbitmap *, seq_file *), sbitmap *sb)
{
	static char page[4096];
	seq_file m = {};
	m.buf = page;
	m.size = sizeof(page);
	fn(sb, &m);
	return std::string(page, m.count);
}

TEST(Sbitmap, Show)
{
	Map m(20);
	for (int i = 0; i < 4; i++)
		ASSERT_EQ(sbitmap_get(&m.sb, i, false), i);
	EXPECT_EQ(shown(sbitmap_bitmap_show, &m.sb), "00000000: 0f00 00\n");
	EXPECT_EQ(shown(sbitmap_show, &m.sb), "depth=20\nbusy=4\nbits_per_word=4\nmap_nr=5\n");

	Map big(160, 6);
	for (unsigned int w = 0; w < big.sb.map_nr; w++)
		big.sb.map[w].word = ~0UL;
	EXPECT_EQ(shown(sbitmap_bitmap_show, &big.sb),
		  "00000000: ffff ffff ffff ffff ffff ffff ffff ffff\n00000010: ffff ffff\n");

	Map none(0);
	EXPECT_EQ(shown(sbitmap_bitmap_show, &none.sb), "");
}

struct Queue {
	sbitmap_queue sbq;
	Queue(unsigned int depth, int shift, bool round_robin = false)
	{
		EXPECT_EQ(sbitmap_queue_init_node(&sbq, depth, shift, round_robin, GFP_KERNEL, -1), 0);
	}
	~Queue()
	{
		sbitmap_queue_free(&sbq);
	}
};

TEST(SbitmapQueue, WakeBatch)
{
	EXPECT_EQ(Queue(128, 6).sbq.wake_batch, 8U);
	EXPECT_EQ(Queue(16, -1).sbq.wake_batch, 2U);
	EXPECT_EQ(Queue(4, -1).sbq.wake_batch, 1U);
	Queue q(256, 6);
	sbitmap_queue_min_shallow_depth(&q.sbq, 4); // 16 usable bits
	EXPECT_EQ(q.sbq.wake_batch, 2U);
	for (auto &ws : std::vector<sbq_wait_state>(q.sbq.ws, q.sbq.ws + SBQ_WAIT_QUEUES))
		EXPECT_EQ(atomic_read(&ws.wait_cnt), 1);
	sbitmap_queue_resize(&q.sbq, 64);
	EXPECT_EQ(q.sbq.sb.depth, 64U);
	EXPECT_EQ(q.sbq.wake_batch, 1U);
}

// With sleepers on all eight queues, every wake_batch frees wake
// wake_batch sleepers of one queue, the queues in turn.
TEST(SbitmapQueue, FreesWakeBatchesOfEachQueueInTurn)
{
	Queue q(128, 6);
	ASSERT_EQ(q.sbq.wake_batch, 8U);
	static Sleeper sleepers[SBQ_WAIT_QUEUES][10];
	int tags[128];
	for (int i = 0; i < 128; i++)
		ASSERT_NE(tags[i] = __sbitmap_queue_get(&q.sbq), -1);
	EXPECT_EQ(__sbitmap_queue_get(&q.sbq), -1);

	// No sleepers: a free changes no count.
	memset(woken, 0, sizeof(woken));
	sbitmap_queue_clear(&q.sbq, tags[0], 0);
	for (int i = 0; i < SBQ_WAIT_QUEUES; i++)
		EXPECT_EQ(atomic_read(&q.sbq.ws[i].wait_cnt), 8);
	EXPECT_EQ(*per_cpu_ptr(q.sbq.alloc_hint, 0), (unsigned int)tags[0]); // the freed tag next

	for (int qi = 0; qi < SBQ_WAIT_QUEUES; qi++) {
		for (Sleeper &sl : sleepers[qi]) {
			init_waitqueue_func_entry(&sl.wq, record_wake);
			sl.wq.flags = WQ_FLAG_EXCLUSIVE;
			sl.queue = qi;
			add_wait_queue_exclusive(&q.sbq.ws[qi].wait, &sl.wq);
		}
	}
	for (int i = 1; i <= 8 * 8; i++) {
		sbitmap_queue_clear(&q.sbq, tags[i], 0);
		if (i % 8 == 0) {
			int served = i / 8;
			for (int qi = 0; qi < SBQ_WAIT_QUEUES; qi++)
				ASSERT_EQ(woken[qi], qi < served ? 8 : 0) << "after " << i << " frees";
		} else if (i % 8 == 1) {
			int total = 0;
			for (int w : woken)
				total += w;
			ASSERT_EQ(total, (i / 8) * 8) << "a wake-up before the batch was complete";
		}
	}
	EXPECT_EQ(atomic_read(&q.sbq.wake_index), 0); // all the way round

	// Waking all: the ordinary wake-up of each queue, one exclusive
	// sleeper each.
	memset(woken, 0, sizeof(woken));
	sbitmap_queue_wake_all(&q.sbq);
	for (int qi = 0; qi < SBQ_WAIT_QUEUES; qi++)
		EXPECT_EQ(woken[qi], 1);
	for (auto &row : sleepers)
		for (Sleeper &sl : row)
			remove_wait_queue(&q.sbq.ws[sl.queue].wait, &sl.wq);
}

TEST(SbitmapQueue, ShowListsTheState)
{
	Queue q(16, -1, true);
	std::string s = shown([](sbitmap *sb, seq_file *m) {
		sbitmap_queue_show(container_of(sb, sbitmap_queue, sb), m);
	}, &q.sbq.sb);
	EXPECT_NE(s.find("depth=16\nbusy=0\nbits_per_word=4\nmap_nr=4\nalloc_hint={0"), std::string::npos);
	EXPECT_NE(s.find("wake_batch=2\nwake_index=0\nws={\n\t{.wait_cnt=2, .wait=inactive},\n"),
		  std::string::npos);
	EXPECT_NE(s.find("}\nround_robin=1\nmin_shallow_depth=4294967295\n"), std::string::npos);
}

// Round robin hands out tags in increasing order around the map.
TEST(SbitmapQueue, RoundRobinAllocatesInOrder)
{
	Queue q(16, -1, true);
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(__sbitmap_queue_get(&q.sbq), i);
	sbitmap_queue_clear(&q.sbq, 3, 0);
	EXPECT_EQ(__sbitmap_queue_get(&q.sbq), 3);
}

// Threads take and give back tags at once: never the same tag twice, and
// the map ends empty.
TEST(SbitmapQueue, ThreadsNeverShareATag)
{
	Queue q(64, -1);
	std::vector<std::atomic<int>> owner(64);
	std::atomic<bool> shared{ false };
	std::vector<std::thread> threads;
	for (int t = 1; t <= 4; t++) {
		threads.emplace_back([&, t] {
			// The queue's per-CPU hints come from the host's one dynamic
			// per-CPU block: every thread stands on processor 0, sharing
			// its hint as processors share stale hints.
			tarel_host_cpu = 0;
			for (int round = 0; round < 50000; round++) {
				int tag = __sbitmap_queue_get(&q.sbq);
				if (tag < 0)
					continue;
				int expect = 0;
				if (!owner[tag].compare_exchange_strong(expect, t))
					shared = true;
				owner[tag] = 0;
				sbitmap_queue_clear(&q.sbq, tag, 0);
			}
		});
	}
	for (auto &th : threads)
		th.join();
	EXPECT_FALSE(shared);
	EXPECT_EQ(sbitmap_weight(&q.sbq.sb), 0U);
}

} // namespace
