/* The readahead window: first sizes, growth on marker hits, the device's
 * larger I/O size for large requests, interleaved streams and random
 * misses, over a fake page cache of present indexes. */
#include <gtest/gtest.h>

#include "../../../mm/readahead_window.h"

#include <set>
#include <vector>

namespace {

/* Indexes that hold pages. */
struct fake_cache {
	std::set<ra_index_t> present;
};

ra_index_t next_hole(void *arg, ra_index_t index, unsigned long max)
{
	auto *c = static_cast<fake_cache *>(arg);

	for (unsigned long i = 0; i < max; i++) {
		if (!c->present.count(index))
			break;
		if (++index == 0)
			break;
	}
	return index;
}

ra_index_t prev_hole(void *arg, ra_index_t index, unsigned long max)
{
	auto *c = static_cast<fake_cache *>(arg);

	for (unsigned long i = 0; i < max; i++) {
		if (!c->present.count(index))
			break;
		if (--index == ~0UL)
			break;
	}
	return index;
}

struct stepper {
	fake_cache cache;
	ra_probes probes{ &cache, next_hole, prev_hole };
	ra_window win{ 0, 0, 0, -1 };

	enum ra_action step(unsigned long ra_pages, unsigned long io_pages, bool marker,
			    ra_index_t offset, unsigned long req)
	{
		return ra_window_step(&win, &probes, ra_pages, io_pages, marker, offset, req);
	}
	/* The page that carries the next marker. */
	ra_index_t marker() const { return win.start + win.size - win.async_size; }
};

TEST(ReadaheadWindow, FirstWindows)
{
	struct {
		unsigned long req, ra_pages, io_pages;
		unsigned size, async;
	} rows[] = {
		{ 1, 32, 64, 4, 3 },   /* 1 <= 32/32: four times, marker on page 1 */
		{ 16, 32, 64, 32, 16 }, /* 16 > 32/4: the maximum */
		{ 4, 32, 64, 8, 4 },   /* 4 <= 32/4: twice */
		{ 3, 128, 0, 16, 13 }, /* 3 rounds to 4 <= 128/32: four times */
		{ 64, 32, 64, 64, 32 }, /* the device's I/O size; own marker merged */
		{ 64, 32, 16, 32, 16 }, /* I/O size below the maximum: not used */
	};
	for (auto &r : rows) {
		stepper s;

		EXPECT_EQ(s.step(r.ra_pages, r.io_pages, false, 0, r.req), RA_WINDOW) << r.req;
		EXPECT_EQ(s.win.start, 0u);
		EXPECT_EQ(s.win.size, r.size) << r.req << "/" << r.ra_pages;
		EXPECT_EQ(s.win.async_size, r.async) << r.req << "/" << r.ra_pages;
	}
}

TEST(ReadaheadWindow, MarkerHitsGrowToTheMaximum)
{
	struct {
		unsigned long ra_pages;
		std::vector<unsigned> sizes;
	} rows[] = {
		{ 32, { 4, 8, 16, 32, 32 } },
		{ 128, { 4, 16, 32, 64, 128, 128 } },
	};
	for (auto &r : rows) {
		stepper s;

		ASSERT_EQ(s.step(r.ra_pages, 0, false, 0, 1), RA_WINDOW);
		std::vector<unsigned> got{ s.win.size };
		while (got.size() < r.sizes.size()) {
			ASSERT_EQ(s.step(r.ra_pages, 0, true, s.marker(), 1), RA_WINDOW);
			got.push_back(s.win.size);
			/* The whole new window is asynchronous: its marker is its
			 * first page. */
			EXPECT_EQ(s.marker(), s.win.start);
		}
		EXPECT_EQ(got, r.sizes) << r.ra_pages;
	}
}

TEST(ReadaheadWindow, SequentialMissAfterTheWindow)
{
	stepper s;

	ASSERT_EQ(s.step(32, 0, false, 0, 4), RA_WINDOW); /* 0..7 */
	/* A miss just past the window moves it on as a marker hit does; the
	 * request would hit the new window's marker at once, so the window
	 * after it is merged in (16 + 32 is past the maximum: 32, half of it
	 * asynchronous). */
	EXPECT_EQ(s.step(32, 0, false, 8, 4), RA_WINDOW);
	EXPECT_EQ(s.win.start, 8u);
	EXPECT_EQ(s.win.size, 32u);
	EXPECT_EQ(s.win.async_size, 16u);
}

TEST(ReadaheadWindow, RandomMissReadsTheRequestOnly)
{
	stepper s;

	ASSERT_EQ(s.step(32, 0, false, 0, 1), RA_WINDOW);
	ra_window before = s.win;
	s.win.prev_pos = 4096; /* the previous read ended in page 1 */
	EXPECT_EQ(s.step(32, 0, false, 100, 1), RA_EXACT);
	EXPECT_EQ(s.win.start, before.start);
	EXPECT_EQ(s.win.size, before.size);
	EXPECT_EQ(s.win.async_size, before.async_size);

	/* A miss on the page after the previous read starts a window. */
	s.win.prev_pos = 99 * 4096 + 10;
	EXPECT_EQ(s.step(32, 0, false, 100, 1), RA_WINDOW);
	EXPECT_EQ(s.win.start, 100u);
	EXPECT_EQ(s.win.size, 4u);
}

TEST(ReadaheadWindow, ContextHistory)
{
	stepper s;

	/* Pages 90..99 cached before a miss at 100: a stream of ten. */
	for (ra_index_t i = 90; i < 100; i++)
		s.cache.present.insert(i);
	s.win.prev_pos = 4096;
	EXPECT_EQ(s.step(32, 0, false, 100, 2), RA_WINDOW);
	EXPECT_EQ(s.win.start, 100u);
	EXPECT_EQ(s.win.size, 10u + 2u); /* history + request */
	EXPECT_EQ(s.win.async_size, 1u);

	/* Everything from the start of the file cached: history doubled, then
	 * capped at the maximum. */
	stepper t;
	for (ra_index_t i = 0; i < 10; i++)
		t.cache.present.insert(i);
	t.win.prev_pos = 1 << 20;
	EXPECT_EQ(t.step(32, 0, false, 10, 2), RA_WINDOW);
	EXPECT_EQ(t.win.size, 22u); /* 2 * 10 + 2 */
}

TEST(ReadaheadWindow, InterleavedMarker)
{
	stepper s;

	/* A marker at 40 with a window elsewhere: the cached run 41..47
	 * continues. */
	for (ra_index_t i = 40; i < 48; i++)
		s.cache.present.insert(i);
	s.win = { 1000, 8, 8, -1 };
	EXPECT_EQ(s.step(32, 0, true, 40, 1), RA_WINDOW);
	EXPECT_EQ(s.win.start, 48u);
	/* The run (8) plus the request, grown once: 9 -> 18. */
	EXPECT_EQ(s.win.size, 18u);
	EXPECT_EQ(s.win.async_size, 18u);

	/* The run reaches past the maximum: nothing. */
	stepper t;
	for (ra_index_t i = 40; i < 200; i++)
		t.cache.present.insert(i);
	t.win = { 1000, 8, 8, -1 };
	EXPECT_EQ(t.step(32, 0, true, 40, 1), RA_NONE);
}

} // namespace
