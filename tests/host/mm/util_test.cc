/* Allocation helpers: string and buffer copies into kmalloc blocks, and the
 * page queries, over the real slab allocator and fake pages. */
#include <gtest/gtest.h>

#include <string.h>

#include "mm/slab_env.h"
#include "support/fake_pages.h"
#include "support/user_fault.h"

#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/mm.h>
#include <tarel/page-flags.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/uaccess.h>
#include <tarel/vmalloc.h>

extern "C" unsigned int tarel_host_vmalloc_live(void);

namespace {

TEST(KmallocCopies, StringsAndBuffers)
{
	char *s = kstrdup("kernel", GFP_KERNEL);
	ASSERT_NE(s, nullptr);
	EXPECT_STREQ(s, "kernel");
	EXPECT_EQ(ksize(s), 8u);

	char *n = kstrndup("abcdef", 3, GFP_KERNEL);
	ASSERT_NE(n, nullptr);
	EXPECT_STREQ(n, "abc");

	const char bytes[4] = {'w', 'x', 'y', 'z'};
	char *z = kmemdup_nul(bytes, 4, GFP_KERNEL);
	ASSERT_NE(z, nullptr);
	EXPECT_EQ(memcmp(z, "wxyz", 5), 0);

	void *m = kmemdup(bytes, 4, GFP_KERNEL);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(memcmp(m, bytes, 4), 0);

	EXPECT_EQ(kstrdup(nullptr, GFP_KERNEL), nullptr);
	EXPECT_EQ(kstrndup(nullptr, 3, GFP_KERNEL), nullptr);
	EXPECT_EQ(kmemdup_nul(nullptr, 3, GFP_KERNEL), nullptr);

	/* A string outside read-only data is copied, and freed by
	 * kfree_const. */
	const char *c = kstrdup_const(s, GFP_KERNEL);
	ASSERT_NE(c, nullptr);
	EXPECT_NE(c, s);
	EXPECT_STREQ(c, "kernel");
	kfree_const(c);

	/* Copies too large for the size classes come whole from the page
	 * allocator, and are NULL when it has nothing. */
	static char big[9000];
	memset(big, 'b', sizeof(big) - 1);
	fake_pages_fail_after = 0;
	EXPECT_EQ(kstrdup(big, GFP_KERNEL | __GFP_NOWARN), nullptr);
	fake_pages_fail_after = -1;
	char *copy = kstrdup(big, GFP_KERNEL);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(strlen(copy), sizeof(big) - 1);
	kfree(copy);

	kfree(s);
	kfree(n);
	kfree(z);
	kfree(m);
	kvfree_sensitive(nullptr, 8);
}

const char *format_const(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	const char *s = kvasprintf_const(GFP_KERNEL, fmt, ap);
	va_end(ap);
	return s;
}

/* A constant result is not formatted but copied (returned itself when it
 * lies in read-only data, which the image's suite checks); everything else
 * is formatted. */
TEST(KmallocCopies, FormattedConstStrings)
{
	char heap_fmt[] = "plain text";
	char heap_arg[] = "an argument";
	struct {
		const char *what;
		const char *got, *want;
	} cases[] = {
		{ "format without conversions", format_const(heap_fmt), "plain text" },
		{ "lone %s", format_const("%s", heap_arg), "an argument" },
		{ "other conversions", format_const("%s-%d", "x", 7), "x-7" },
		{ "an escaped percent is a conversion", format_const("100%%"), "100%" },
		{ "%s with more", format_const("%s!", heap_arg), "an argument!" },
	};
	for (auto &c : cases) {
		ASSERT_NE(c.got, nullptr) << c.what;
		EXPECT_STREQ(c.got, c.want) << c.what;
		EXPECT_TRUE(c.got != heap_fmt && c.got != heap_arg) << c.what;
		kfree_const(c.got);
	}
}

TEST(PageQueries, MappingWordAndCounts)
{
	struct page *page = alloc_pages(GFP_KERNEL | __GFP_COMP, 2);
	ASSERT_NE(page, nullptr);
	struct page *tail = page + 3;
	alignas(8) static char anon[64], file[64];

	/* An anonymous mapping: tag value 1. */
	page->mapping = (struct address_space *)((unsigned long)anon | PAGE_MAPPING_ANON);
	EXPECT_EQ((void *)page_anon_vma(tail), (void *)anon);
	EXPECT_EQ(page_mapping(tail), nullptr);
	EXPECT_EQ(page_rmapping(tail), (void *)anon);

	/* A movable (non-anonymous) tag is masked off, but is not anon. */
	page->mapping = (struct address_space *)((unsigned long)file | PAGE_MAPPING_MOVABLE);
	EXPECT_EQ(page_anon_vma(page), nullptr);
	EXPECT_EQ(page_rmapping(page), (void *)file);

	/* A file mapping. */
	page->mapping = (struct address_space *)file;
	EXPECT_EQ((void *)page_mapping(tail), (void *)file);
	EXPECT_EQ((void *)page_mapping_file(tail), (void *)file);

	/* Nobody maps it, until one of its pages is mapped. */
	EXPECT_FALSE(page_mapped(page));
	atomic_set(&tail->_mapcount, 0);
	EXPECT_TRUE(page_mapped(page));
	EXPECT_EQ(__page_mapcount(tail), 1);

	/* Anonymous and mapped whole as well: the whole mapping counts. */
	page->mapping = (struct address_space *)((unsigned long)anon | PAGE_MAPPING_ANON);
	atomic_set(compound_mapcount_ptr(page), 0);
	EXPECT_EQ(__page_mapcount(tail), 2);
	EXPECT_EQ(__page_mapcount(page + 1), 1);
	__set_bit(PG_double_map, &page->flags);
	EXPECT_EQ(__page_mapcount(tail), 1);
	__clear_bit(PG_double_map, &page->flags);

	atomic_set(&tail->_mapcount, -1);
	atomic_set(compound_mapcount_ptr(page), -1);
	page->mapping = nullptr;
	__free_pages(page, 2);

	/* A slab page has no mapping, whatever overlays the word. */
	void *obj = kmalloc(32, GFP_KERNEL);
	EXPECT_EQ(page_mapping(virt_to_page(obj)), nullptr);
	kfree(obj);
	EXPECT_EQ(fake_pages_bad_frees, 0);
}

/* The copies of user memory: a fault gives -EFAULT and the block back
 * (the next allocation of its size gets the same object), a string longer
 * than allowed -EINVAL.  The user memory ends at a protected page. */
TEST(UserCopies, DuplicatorsGiveTheBlockBackOnAFault)
{
	HostFaultFixups fixups;
	GuardedPages pages;
	char *end = (char *)pages.boundary();

	pages.protect(PROT_NONE);
	void *x = kmalloc(24, GFP_KERNEL);
	kfree(x);
	EXPECT_EQ(PTR_ERR(memdup_user(end - 8, 24)), -EFAULT);
	void *y = kmalloc(24, GFP_KERNEL);
	EXPECT_EQ(y, x);
	kfree(y);

	memcpy(end - 4, "wxyz", 4);
	char *z = memdup_user_nul(end - 4, 4);
	ASSERT_FALSE(IS_ERR(z));
	EXPECT_EQ(memcmp(z, "wxyz", 5), 0);
	kfree(z);
	EXPECT_EQ(PTR_ERR(memdup_user_nul(end - 4, 5)), -EFAULT);

	memcpy(end - 5, "abcd", 5);
	EXPECT_EQ(PTR_ERR(strndup_user(end - 5, 4)), -EINVAL);
	char *abc = strndup_user(end - 4, 4);
	ASSERT_FALSE(IS_ERR(abc));
	EXPECT_STREQ(abc, "bcd");
	kfree(abc);
	memcpy(end - 3, "abc", 3); /* runs into the page unterminated */
	EXPECT_EQ(PTR_ERR(strndup_user(end - 3, 10)), -EFAULT);

	/* A block from the virtually contiguous fall-back goes back with
	 * kvfree. */
	char *two = end - PAGE_SIZE;
	void *v = vmemdup_user(two, 64);
	ASSERT_FALSE(IS_ERR(v));
	kvfree(v);
	fake_pages_fail_after = 0;
	EXPECT_EQ(PTR_ERR(vmemdup_user(two, 2 * PAGE_SIZE)), -EFAULT);
	EXPECT_EQ(tarel_host_vmalloc_live(), 0u);
	fake_pages_fail_after = -1;
}

/* kvmalloc_node falls back to virtually contiguous memory only for
 * requests above a page whose flags allow what vmalloc needs, and its
 * contiguous attempt then gives up quietly; kvfree frees either kind. */
TEST(Kvmalloc, FallsBackOnlyWhenAllowed)
{
	const size_t big = 1 << 20;

	/* Contiguous memory to spare: kmalloc answers. */
	void *k = kvmalloc_node(big, GFP_KERNEL, NUMA_NO_NODE);
	ASSERT_NE(k, nullptr);
	EXPECT_FALSE(is_vmalloc_addr(k));
	EXPECT_EQ(fake_pages_last_gfp & (__GFP_NOWARN | __GFP_NORETRY),
		  __GFP_NOWARN | __GFP_NORETRY);
	kvfree(k);

	/* The caller's __GFP_RETRY_MAYFAIL keeps the attempt persistent. */
	k = kvmalloc_node(big, GFP_KERNEL | __GFP_RETRY_MAYFAIL, NUMA_NO_NODE);
	ASSERT_NE(k, nullptr);
	EXPECT_EQ(fake_pages_last_gfp & __GFP_NORETRY, 0u);
	kvfree(k);

	fake_pages_fail_after = 0;
	struct {
		const char *what;
		size_t size;
		gfp_t gfp;
		bool falls_back;
	} cases[] = {
		{ "GFP_KERNEL above a page", big, GFP_KERNEL, true },
		{ "zeroing keeps the fall-back", big, GFP_KERNEL | __GFP_ZERO, true },
		{ "GFP_NOWAIT never", big, GFP_NOWAIT, false },
		{ "GFP_NOFS never", big, GFP_NOFS, false },
		{ "a page or less never", PAGE_SIZE, GFP_KERNEL | __GFP_NOWARN, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		void *p = kvmalloc_node(c.size, c.gfp, NUMA_NO_NODE);
		if (!c.falls_back) {
			EXPECT_EQ(p, nullptr);
			continue;
		}
		ASSERT_NE(p, nullptr);
		EXPECT_TRUE(is_vmalloc_addr(p));
		EXPECT_EQ(tarel_host_vmalloc_live(), 1u);
		if (c.gfp & __GFP_ZERO)
			EXPECT_EQ(((unsigned char *)p)[c.size - 1], 0);
		kvfree(p);
		EXPECT_EQ(tarel_host_vmalloc_live(), 0u);
	}
	fake_pages_fail_after = -1;
}

} // namespace
