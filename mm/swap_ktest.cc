/* In-kernel suite of page release: batches whose references reach zero
 * and those that do not, compound pages through their destructors, pages
 * still on an LRU list, the order of a page list, the page-table batch,
 * what the disabled memory controller and the list-less LRU queueing
 * leave on a page, and kernel buffers pinned by their pages. */

#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/list.h>
#include <tarel/memcontrol.h>
#include <tarel/mm.h>
#include <tarel/mm_inline.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/swap.h>
#include <tarel/uio.h>
#include <tarel/vmalloc.h>

/* Fills pages[0..n) with fresh pages; false (and nothing kept) when out of
 * memory. */
static bool alloc_test_pages(struct page **pages, int n)
{
	for (int i = 0; i < n; i++) {
		pages[i] = alloc_page(GFP_KERNEL);
		if (!pages[i]) {
			while (i--)
				__free_page(pages[i]);
			return false;
		}
	}
	return true;
}

/* The 40 single pages, every second one with an extra reference, and an
 * order-2 compound page: the 20 that reach zero and the compound page's 4
 * go back, the others keep one reference. */
static void release_frees_what_reaches_zero(struct ktest_case *tc)
{
	struct page *pages[41];
	ktest_alone quiet;

	KTEST_ASSERT(tc, alloc_test_pages(pages, 40));
	pages[40] = alloc_pages(GFP_KERNEL | __GFP_COMP, 2);
	if (!pages[40]) {
		release_pages(pages, 40);
		KTEST_ASSERT(tc, pages[40] != NULL);
	}
	for (int i = 0; i < 40; i += 2)
		get_page(pages[i]);

	unsigned long before = ktest_free_pages();
	release_pages(pages, 41);
	KTEST_EXPECT_EQ(tc, ktest_free_pages(), before + 20 + 4);
	for (int i = 0; i < 40; i += 2)
		KTEST_EXPECT_EQ(tc, page_count(pages[i]), 1);

	for (int i = 0; i < 40; i += 2)
		put_page(pages[i]);
	KTEST_EXPECT_EQ(tc, ktest_free_pages(), before + 40 + 4);
}

/* A page on its node's LRU list leaves it when its last reference goes,
 * by either release path, and reaches the free lists without a bad-page
 * report. */
static void lru_pages_leave_their_list(struct ktest_case *tc)
{
	struct page *pages[2];
	ktest_alone quiet;

	KTEST_ASSERT(tc, alloc_test_pages(pages, 2));
	for (struct page *page : pages) {
		struct pglist_data *pgdat = page_pgdat(page);
		scoped_guard<spinlock_t> g(&pgdat->lru_lock);

		SetPageActive(page);
		SetPageLRU(page);
		add_page_to_lru_list(page, mem_cgroup_page_lruvec(page, pgdat), page_lru(page));
	}

	unsigned long before = ktest_free_pages();
	ktest_log_start();
	release_pages(&pages[0], 1);
	put_page(pages[1]);
	ktest_log_stop();
	KTEST_EXPECT_EQ(tc, ktest_free_pages(), before + 2);
	KTEST_EXPECT(tc, !ktest_log_has("Bad page state"));
	for (struct page *page : pages) {
		struct lruvec *lruvec = mem_cgroup_page_lruvec(page, page_pgdat(page));
		scoped_guard<spinlock_t> g(&page_pgdat(page)->lru_lock);
		struct page *p;
		bool listed = false;

		list_for_each_entry(p, &lruvec->lists[LRU_ACTIVE_FILE], lru)
			listed |= p == page;
		KTEST_EXPECT(tc, !listed);
	}
}

/* Compound pages whose destructor records the order it is called in. */
static struct page *dtor_seen[3];
static int dtor_calls;

static void recording_dtor(struct page *page)
{
	if (dtor_calls < 3)
		dtor_seen[dtor_calls] = page;
	dtor_calls++;
	free_compound_page(page);
}

static void page_list_is_put_from_its_end(struct ktest_case *tc)
{
	struct page *pages[3];
	LIST_HEAD(list);
	ktest_alone quiet;

	for (int i = 0; i < 3; i++) {
		pages[i] = alloc_pages(GFP_KERNEL | __GFP_COMP, 1);
		if (!pages[i]) {
			while (i--)
				__free_pages(pages[i], 1);
			KTEST_ASSERT(tc, false);
		}
		set_compound_page_dtor(pages[i], HUGETLB_PAGE_DTOR);
		list_add_tail(&pages[i]->lru, &list);
	}
	compound_page_dtors[HUGETLB_PAGE_DTOR] = recording_dtor;
	dtor_calls = 0;
	unsigned long before = ktest_free_pages();
	put_pages_list(&list);
	compound_page_dtors[HUGETLB_PAGE_DTOR] = nullptr;

	KTEST_EXPECT(tc, list_empty(&list));
	KTEST_EXPECT_EQ(tc, dtor_calls, 3);
	KTEST_EXPECT(tc, dtor_seen[0] == pages[2] && dtor_seen[1] == pages[1] && dtor_seen[2] == pages[0]);
	KTEST_EXPECT_EQ(tc, ktest_free_pages(), before + 6);
}

/* One page-table gather batch: 510 pages, some kept by another user. */
static void gather_batch_frees_its_pages(struct ktest_case *tc)
{
	const int nr = 510;
	auto **pages = (struct page **)kmalloc_array(nr, sizeof(struct page *), GFP_KERNEL);
	KTEST_ASSERT(tc, pages != NULL);

	static const int kept_counts[] = { 0, 10 };

	for (int kept : kept_counts) {
		ktest_alone quiet;

		if (!alloc_test_pages(pages, nr)) {
			KTEST_EXPECT(tc, false);
			break;
		}
		for (int i = 0; i < kept; i++)
			get_page(pages[i * 51]);
		unsigned long before = ktest_free_pages();
		free_pages_and_swap_cache(pages, nr);
		KTEST_EXPECT_EQ(tc, ktest_free_pages(), before + nr - kept);
		for (int i = 0; i < kept; i++) {
			KTEST_EXPECT_EQ(tc, page_count(pages[i * 51]), 1);
			put_page(pages[i * 51]);
		}
	}
	kfree(pages);
}

/* The disabled controller charges nothing and binds no group. */
static void disabled_controller_leaves_no_charge(struct ktest_case *tc)
{
	struct page *page = alloc_page(GFP_KERNEL);
	struct mem_cgroup *memcg = (struct mem_cgroup *)1;

	KTEST_ASSERT(tc, page != NULL);
	KTEST_EXPECT_EQ(tc, mem_cgroup_try_charge_delay(page, nullptr, GFP_KERNEL, &memcg, false), 0);
	KTEST_EXPECT(tc, memcg == NULL);
	mem_cgroup_commit_charge(page, memcg, false, false);
	mem_cgroup_uncharge(page);
	KTEST_EXPECT(tc, page->mem_cgroup == NULL);
	ktest_log_start();
	put_page(page);
	ktest_log_stop();
	KTEST_EXPECT(tc, !ktest_log_has("Bad page state"));
}

/* The first touch marks a page referenced and nothing else; queueing for
 * the lists takes no reference and lists nothing. */
static void access_and_queueing_touch_only_their_marks(struct ktest_case *tc)
{
	struct page *page = alloc_page(GFP_KERNEL);

	KTEST_ASSERT(tc, page != NULL);
	unsigned long flags = page->flags;
	mark_page_accessed(page);
	KTEST_EXPECT_EQ(tc, page->flags, flags | 1UL << PG_referenced);
	mark_page_accessed(page);
	KTEST_EXPECT_EQ(tc, page->flags, flags | 1UL << PG_referenced);

	lru_cache_add(page);
	KTEST_EXPECT(tc, !PageLRU(page));
	KTEST_EXPECT_EQ(tc, page_count(page), 1);
	put_page(page);
}

/* A direct-mapped buffer and a vmalloc one are pinned through the pages
 * behind them; a buffer that is not one page long ends the run with a
 * warning, and what was pinned before it stays pinned. */
static void kernel_buffers_pinned_by_page(struct ktest_case *tc)
{
	void *direct = (void *)__get_free_page(GFP_KERNEL);
	void *mapped = vmalloc(PAGE_SIZE);
	struct page *pages[3] = { nullptr, nullptr, nullptr };

	if (!direct || !mapped) {
		free_page((unsigned long)direct);
		vfree(mapped);
		KTEST_ASSERT(tc, false);
	}
	struct page *direct_page = virt_to_page(direct), *mapped_page = vmalloc_to_page(mapped);
	int direct_count = page_count(direct_page), mapped_count = page_count(mapped_page);
	const struct kvec kiov[] = {
		{ .iov_base = direct, .iov_len = PAGE_SIZE },
		{ .iov_base = mapped, .iov_len = PAGE_SIZE },
		{ .iov_base = (char *)direct + 8, .iov_len = PAGE_SIZE - 8 },
	};

	KTEST_EXPECT_EQ(tc, get_kernel_pages(kiov, 3, 0, pages), 2);
	KTEST_EXPECT(tc, pages[0] == direct_page && pages[1] == mapped_page && !pages[2]);
	KTEST_EXPECT_EQ(tc, page_count(direct_page), direct_count + 1);
	KTEST_EXPECT_EQ(tc, page_count(mapped_page), mapped_count + 1);
	KTEST_EXPECT_EQ(tc, get_kernel_pages(kiov, 0, 0, pages), 0);
	KTEST_EXPECT_EQ(tc, get_kernel_pages(kiov, -1, 0, pages), 0);

	KTEST_EXPECT_EQ(tc, get_kernel_page((unsigned long)direct, 1, &pages[2]), 1);
	KTEST_EXPECT(tc, pages[2] == direct_page);
	KTEST_EXPECT_EQ(tc, page_count(direct_page), direct_count + 2);

	put_page(pages[0]);
	put_page(pages[1]);
	put_page(pages[2]);
	free_page((unsigned long)direct);
	vfree(mapped);
}

static struct ktest_case page_release_cases[] = {
	KTEST_CASE(release_frees_what_reaches_zero),
	KTEST_CASE(lru_pages_leave_their_list),
	KTEST_CASE(page_list_is_put_from_its_end),
	KTEST_CASE(gather_batch_frees_its_pages),
	KTEST_CASE(disabled_controller_leaves_no_charge),
	KTEST_CASE(access_and_queueing_touch_only_their_marks),
	KTEST_CASE(kernel_buffers_pinned_by_page),
};
KTEST_SUITE(page_release, page_release_cases);
