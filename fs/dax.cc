/* Waiting for the entries of direct-access (DAX) mappings.  A DAX file's
 * tree holds exceptional entries instead of pages; bit 2 of an entry is
 * its lock and bit 3 marks an entry covering 512 pages.  Tasks wait for
 * an entry's lock on a table of 4096 queues keyed by the mapping and the
 * entry's first index.
 *
 * Temporary: the rest of DAX (faults, writeback of persistent memory)
 * comes with persistent-memory devices; no inode is DAX yet. */

#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/init.h>
#include <tarel/pagemap.h>
#include <tarel/radix-tree.h>
#include <tarel/sched.h>
#include <tarel/wait.h>

#define DAX_WAIT_TABLE_BITS 12
#define DAX_WAIT_TABLE_ENTRIES (1 << DAX_WAIT_TABLE_BITS)

#define RADIX_DAX_ENTRY_LOCK (1UL << RADIX_TREE_EXCEPTIONAL_SHIFT)
#define RADIX_DAX_PMD (1UL << (RADIX_TREE_EXCEPTIONAL_SHIFT + 1))
#define PG_PMD_COLOUR 511UL /* a 512-page entry's index bits below its start */

static wait_queue_head_t wait_table[DAX_WAIT_TABLE_ENTRIES];

static int __init init_dax_wait_table(void)
{
	for (int i = 0; i < DAX_WAIT_TABLE_ENTRIES; i++)
		__init_waitqueue_head(wait_table + i, "wait_table + i", NULL);
	return 0;
}
fs_initcall(init_dax_wait_table);

/* Which entry a waiter waits for. */
struct exceptional_entry_key {
	struct address_space *mapping;
	pgoff_t entry_start;
};

struct wait_exceptional_entry_queue {
	wait_queue_entry_t wait;
	struct exceptional_entry_key key;
};

static wait_queue_head_t *dax_entry_waitqueue(struct address_space *mapping, pgoff_t index,
					      void *entry, struct exceptional_entry_key *key)
{
	unsigned long hash;

	/* A 512-page entry is waited for under its first index, whichever
	 * index of it the waiter looked up. */
	if ((unsigned long)entry & RADIX_DAX_PMD)
		index &= ~PG_PMD_COLOUR;

	key->mapping = mapping;
	key->entry_start = index;

	hash = (((unsigned long)mapping) ^ index) * 0x61C8864680B583EBull;
	return wait_table + (hash >> (64 - DAX_WAIT_TABLE_BITS));
}

extern "C" int wake_exceptional_entry_func(wait_queue_entry_t *wait, unsigned int mode, int sync,
					   void *keyp)
{
	struct exceptional_entry_key *key = (struct exceptional_entry_key *)keyp;
	struct wait_exceptional_entry_queue *ewait =
		container_of(wait, struct wait_exceptional_entry_queue, wait);

	if (key->mapping != ewait->key.mapping || key->entry_start != ewait->key.entry_start)
		return 0;
	return autoremove_wake_function(wait, mode, sync, NULL);
}

extern "C" void dax_wake_mapping_entry_waiter(struct address_space *mapping, pgoff_t index,
					      void *entry, bool wake_all)
{
	struct exceptional_entry_key key;
	wait_queue_head_t *wq;

	wq = dax_entry_waitqueue(mapping, index, entry, &key);

	/* Waiters queue before they release xa_lock, under which the entry
	 * was unlocked: one seen inactive here needs no wake-up. */
	if (waitqueue_active(wq))
		__wake_up(wq, TASK_NORMAL, wake_all ? 0 : 1, &key);
}

static inline bool slot_locked(void *entry)
{
	return (unsigned long)entry & RADIX_DAX_ENTRY_LOCK;
}

extern "C" void *get_unlocked_mapping_entry(struct address_space *mapping, pgoff_t index,
					    void ***slotp)
{
	void *entry, **slot;
	struct wait_exceptional_entry_queue ewait;
	wait_queue_head_t *wq;

	init_wait_entry(&ewait.wait, 0);
	ewait.wait.func = wake_exceptional_entry_func;

	for (;;) {
		entry = __radix_tree_lookup(&mapping->i_pages, index, NULL, &slot);
		if (!entry || WARN_ON_ONCE(!radix_tree_exceptional_entry(entry)) ||
		    !slot_locked(entry)) {
			if (slotp)
				*slotp = slot;
			return entry;
		}

		wq = dax_entry_waitqueue(mapping, index, entry, &ewait.key);
		prepare_to_wait_exclusive(wq, &ewait.wait, TASK_UNINTERRUPTIBLE);
		spin_unlock_irq(&mapping->i_pages.xa_lock);
		schedule();
		finish_wait(wq, &ewait.wait);
		spin_lock_irq(&mapping->i_pages.xa_lock);
	}
}

extern "C" void unlock_mapping_entry(struct address_space *mapping, pgoff_t index)
{
	void *entry, **slot;

	spin_lock_irq(&mapping->i_pages.xa_lock);
	entry = __radix_tree_lookup(&mapping->i_pages, index, NULL, &slot);
	if (!entry || WARN_ON_ONCE(!radix_tree_exceptional_entry(entry)) || !slot_locked(entry)) {
		spin_unlock_irq(&mapping->i_pages.xa_lock);
		return;
	}
	entry = (void *)((unsigned long)entry & ~RADIX_DAX_ENTRY_LOCK);
	radix_tree_replace_slot(&mapping->i_pages, slot, entry);
	spin_unlock_irq(&mapping->i_pages.xa_lock);
	dax_wake_mapping_entry_waiter(mapping, index, entry, false);
}
