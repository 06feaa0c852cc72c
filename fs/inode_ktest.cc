/* In-kernel suite of the inode cache on the test file system: one filler
 * for an inode number while other lookers wait, a failed fill making the
 * waiter start over, unique numbers, the unused list and its second
 * chance. */

#include <tarel/delay.h>
#include <tarel/fs.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/sched.h>

#include "testfs_ktest.h"

struct iget_looker {
	struct super_block *sb;
	unsigned long ino;
	struct inode *found;
	unsigned long state_seen;
	bool done;
};

static int iget_looker_fn(void *data)
{
	struct iget_looker *l = (struct iget_looker *)data;

	l->found = iget_locked(l->sb, l->ino);
	if (l->found)
		l->state_seen = l->found->i_state;
	WRITE_ONCE(l->done, true);
	ktest_sleep_until_stopped();
	return 0;
}

/* The first iget_locked gets I_NEW; a second looker sleeps through the
 * 50 ms fill and then shares the same inode (count 2). */
static void iget_locked_one_filler(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct iget_looker l = {};
	struct task_struct *t;
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	l.sb = root->d_sb;
	l.ino = 77;
	inode = iget_locked(l.sb, 77);
	KTEST_ASSERT(tc, inode && (inode->i_state & I_NEW));
	t = kthread_run(iget_looker_fn, &l, "iget_looker");
	KTEST_ASSERT(tc, !IS_ERR(t));
	msleep(50);
	KTEST_EXPECT(tc, !READ_ONCE(l.done));
	inode->i_mode = S_IFREG | 0644;
	unlock_new_inode(inode);
	kthread_stop(t);
	KTEST_EXPECT(tc, l.found == inode);
	KTEST_EXPECT(tc, !(l.state_seen & I_NEW));
	KTEST_EXPECT_EQ(tc, atomic_read(&inode->i_count), 2);
	iput(l.found);
	iput(inode);
	testfs_umount(root);
}

/* After iget_failed the waiter gets a fresh I_NEW inode of its own. */
static void iget_failed_makes_waiter_retry(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct iget_looker l = {};
	struct task_struct *t;
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	l.sb = root->d_sb;
	l.ino = 78;
	inode = iget_locked(l.sb, 78);
	KTEST_ASSERT(tc, inode && (inode->i_state & I_NEW));
	t = kthread_run(iget_looker_fn, &l, "iget_looker");
	KTEST_ASSERT(tc, !IS_ERR(t));
	msleep(50);
	iget_failed(inode);
	kthread_stop(t);
	KTEST_ASSERT(tc, l.found);
	KTEST_EXPECT(tc, l.state_seen & I_NEW);
	KTEST_EXPECT(tc, !is_bad_inode(l.found));
	KTEST_EXPECT_EQ(tc, atomic_read(&l.found->i_count), 1);
	l.found->i_mode = S_IFREG;
	unlock_new_inode(l.found);
	iput(l.found);
	testfs_umount(root);
}

/* iunique skips only numbers hashed on its own super block. */
static void iunique_skips_own_numbers(struct ktest_case *tc)
{
	struct dentry *a = testfs_mount();
	struct dentry *b = testfs_mount();
	struct inode *taken_a, *taken_b;

	KTEST_ASSERT(tc, !IS_ERR(a) && !IS_ERR(b));
	KTEST_EXPECT_EQ(tc, iunique(a->d_sb, 1000), 1001UL);
	KTEST_EXPECT_EQ(tc, iunique(a->d_sb, 1000), 1002UL);
	taken_a = testfs_new_inode(a->d_sb, S_IFREG);
	taken_b = testfs_new_inode(b->d_sb, S_IFREG);
	KTEST_ASSERT(tc, taken_a && taken_b);
	taken_a->i_ino = 1003;
	insert_inode_hash(taken_a);
	taken_b->i_ino = 1005;
	insert_inode_hash(taken_b);
	KTEST_EXPECT_EQ(tc, iunique(a->d_sb, 1000), 1004UL);
	KTEST_EXPECT_EQ(tc, iunique(a->d_sb, 1000), 1005UL);
	clear_nlink(taken_a);
	clear_nlink(taken_b);
	iput(taken_a);
	iput(taken_b);
	testfs_umount(a);
	testfs_umount(b);
}

static void get_next_ino_never_zero(struct ktest_case *tc)
{
	unsigned int prev = get_next_ino();

	KTEST_EXPECT(tc, prev != 0);
	for (int i = 0; i < 3000; i++) {
		unsigned int next = get_next_ino();

		KTEST_ASSERT(tc, next != 0 && next != prev);
		prev = next;
	}
}

/* The last iput of a linked, hashed inode on an active super block keeps
 * it on the unused list; a use while there earns it one rotation in the
 * shrinker before the next pass frees it. */
static void unused_inode_cached_and_rotated_once(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct super_block *sb;
	struct shrink_control sc = { .gfp_mask = GFP_KERNEL };
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	sb = root->d_sb;
	inode = testfs_new_inode(sb, S_IFREG | 0600);
	KTEST_ASSERT(tc, inode);
	inode->i_ino = 4242;
	insert_inode_hash(inode);
	iput(inode);
	KTEST_EXPECT_EQ(tc, list_lru_count(&sb->s_inode_lru), 1UL);
	KTEST_EXPECT_EQ(tc, atomic_read(&inode->i_count), 0);

	/* Found again, then put back: already listed, so referenced. */
	KTEST_ASSERT(tc, ilookup(sb, 4242) == inode);
	iput(inode);
	KTEST_EXPECT(tc, inode->i_state & I_REFERENCED);

	sc.nr_to_scan = 1;
	KTEST_EXPECT_EQ(tc, prune_icache_sb(sb, &sc), 0L);
	KTEST_EXPECT(tc, !(inode->i_state & I_REFERENCED));
	KTEST_EXPECT_EQ(tc, list_lru_count(&sb->s_inode_lru), 1UL);
	sc.nr_to_scan = 1;
	KTEST_EXPECT_EQ(tc, prune_icache_sb(sb, &sc), 1L);
	KTEST_EXPECT_EQ(tc, list_lru_count(&sb->s_inode_lru), 0UL);
	KTEST_EXPECT(tc, ilookup(sb, 4242) == nullptr);
	testfs_umount(root);
}

/* The link-count helpers keep the count of unlinked in-memory inodes. */
static void link_counts_keep_remove_count(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct super_block *sb;
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	sb = root->d_sb;
	inode = testfs_new_inode(sb, S_IFREG);
	KTEST_ASSERT(tc, inode);
	KTEST_EXPECT_EQ(tc, atomic_long_read(&sb->s_remove_count), 0L);
	drop_nlink(inode);
	KTEST_EXPECT_EQ(tc, atomic_long_read(&sb->s_remove_count), 1L);
	set_nlink(inode, 2);
	KTEST_EXPECT_EQ(tc, atomic_long_read(&sb->s_remove_count), 0L);
	clear_nlink(inode);
	KTEST_EXPECT_EQ(tc, atomic_long_read(&sb->s_remove_count), 1L);
	/* Unlinked: the last put evicts, and the count goes with it. */
	iput(inode);
	KTEST_EXPECT_EQ(tc, atomic_long_read(&sb->s_remove_count), 0L);
	testfs_umount(root);
}

static struct ktest_case inode_cases[] = {
	KTEST_CASE(iget_locked_one_filler),
	KTEST_CASE(iget_failed_makes_waiter_retry),
	KTEST_CASE(iunique_skips_own_numbers),
	KTEST_CASE(get_next_ino_never_zero),
	KTEST_CASE(unused_inode_cached_and_rotated_once),
	KTEST_CASE(link_counts_keep_remove_count),
};
KTEST_SUITE(inode, inode_cases);
