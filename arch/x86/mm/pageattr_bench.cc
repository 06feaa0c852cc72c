/* Attribute changes of the direct mapping: one page made read-only and
 * writable again, on a page already mapped 4 KiB and on one whose 2-MiB
 * leaf must be split first.  A split is permanent, so the second takes a
 * fresh 2-MiB block for each operation, and runs few times. */

#include <asm/pgtable.h>
#include <asm/set_memory.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/kbench.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>

static constexpr unsigned int BLOCK_ORDER = PMD_SHIFT - PAGE_SHIFT;

static unsigned int level_of(unsigned long addr)
{
	unsigned int level = PG_LEVEL_NONE;

	if (!lookup_address(addr, &level))
		return PG_LEVEL_NONE;
	return level;
}

static void ro_rw(struct kbench *b)
{
	unsigned long page = (unsigned long)b->priv;

	(void)set_memory_ro(page, 1);
	(void)set_memory_rw(page, 1);
}

/* A page whose mapping is 4 KiB before the run starts. */
static int small_page_setup(struct kbench *b)
{
	unsigned long page = __get_free_page(GFP_KERNEL);

	if (!page)
		return -ENOMEM;
	if (level_of(page) != PG_LEVEL_4K && set_memory_4k(page, 1)) {
		free_page(page);
		return -EIO;
	}
	b->priv = (void *)page;
	return 0;
}

static void small_page_teardown(struct kbench *b)
{
	free_page((unsigned long)b->priv);
}
KBENCH(set_memory_ro_4k, .op = ro_rw, .iters = 1000, .setup = small_page_setup,
       .teardown = small_page_teardown);

/* A 2-MiB block still mapped by one 2-MiB leaf.  Blocks split by earlier
 * operations come back from the allocator first: they are held until an
 * unsplit one turns up, then given back. */
static int large_block_prepare(struct kbench *b)
{
	unsigned long held[64];
	unsigned int n = 0;
	unsigned long found = 0;

	while (n < ARRAY_SIZE(held)) {
		unsigned long block = __get_free_pages(GFP_KERNEL, BLOCK_ORDER);

		if (!block)
			break;
		if (level_of(block) == PG_LEVEL_2M) {
			found = block;
			break;
		}
		held[n++] = block;
	}
	while (n)
		free_pages(held[--n], BLOCK_ORDER);
	if (!found)
		return -ENOMEM;
	/* A page inside the block, so the split leaves pages on both sides. */
	b->priv = (void *)(found + 7 * PAGE_SIZE);
	return 0;
}

static void large_block_finish(struct kbench *b)
{
	free_pages((unsigned long)b->priv & PMD_MASK, BLOCK_ORDER);
}
KBENCH(set_memory_ro_split, .op = ro_rw, .iters = 8, .prepare = large_block_prepare,
       .finish = large_block_finish);
