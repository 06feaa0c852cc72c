/* In-kernel suite of the dentry cache on the test file system: name
 * storage, the last-reference rules and the unused list, deletion,
 * temporary names, exchange, mount marks, the splice loop check and the
 * parallel lookup of one name. */

#include <tarel/completion.h>
#include <tarel/delay.h>
#include <tarel/fs.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"
#include "testfs_ktest.h"

static struct qstr name_of(struct dentry *dir, const char *s)
{
	struct qstr q;

	q.name = (const unsigned char *)s;
	q.hash_len = hashlen_string(dir, s);
	return q;
}

static struct dentry *lookup_name(struct dentry *dir, const char *s)
{
	struct qstr q = name_of(dir, s);

	return d_lookup(dir, &q);
}

/* 31 bytes stay inline, 32 go to an external block; no name is "/". */
static void name_storage(struct ktest_case *tc)
{
	static const char n31[] = "abcdefghijklmnopqrstuvwxyz01234";
	static const char n32[] = "abcdefghijklmnopqrstuvwxyz012345";
	struct dentry *root = testfs_mount();
	struct dentry *a, *b, *anon;

	KTEST_ASSERT(tc, !IS_ERR(root));
	a = d_alloc_name(root, n31);
	b = d_alloc_name(root, n32);
	anon = d_alloc_anon(root->d_sb);
	KTEST_ASSERT(tc, a && b && anon);
	KTEST_EXPECT(tc, a->d_name.name == a->d_iname);
	KTEST_EXPECT(tc, b->d_name.name != b->d_iname);
	KTEST_EXPECT(tc, !strcmp((const char *)b->d_name.name, n32));
	KTEST_EXPECT_EQ(tc, b->d_name.len, 32U);
	KTEST_EXPECT(tc, ksize(b->d_name.name - 16) >= 49);
	KTEST_EXPECT_EQ(tc, anon->d_name.len, 1U);
	KTEST_EXPECT(tc, !strcmp((const char *)anon->d_name.name, "/"));
	dput(a);
	dput(b);
	dput(anon);
	testfs_umount(root);
}

static void failing_d_init_gives_null(struct ktest_case *tc)
{
	struct dentry *root;

	testfs_opts.fail_d_init = true;
	root = testfs_mount();
	testfs_opts.fail_d_init = false;
	KTEST_ASSERT(tc, !IS_ERR(root));
	KTEST_EXPECT(tc, d_alloc_name(root, "x") == nullptr);
	testfs_umount(root);
}

/* The last put of an unhashed child kills it and then its unhashed
 * parent, whose last reference the child held. */
static void kill_climbs_parent_chain(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *a, *b;
	int root_count;

	KTEST_ASSERT(tc, !IS_ERR(root));
	root_count = d_count(root);
	a = d_alloc_name(root, "a");
	KTEST_ASSERT(tc, a);
	b = d_alloc_name(a, "b");
	KTEST_ASSERT(tc, b);
	KTEST_EXPECT_EQ(tc, (int)d_count(root), root_count + 1);
	dput(a);
	KTEST_EXPECT_EQ(tc, (int)d_count(a), 1);
	dput(b);
	KTEST_EXPECT(tc, list_empty(&root->d_subdirs));
	KTEST_EXPECT_EQ(tc, (int)d_count(root), root_count);
	testfs_umount(root);
}

/* A hashed dentry is kept unused; used again while listed it gets one
 * rotation in the shrinker, then the next pass frees it. */
static void unused_dentry_second_chance(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct shrink_control sc = { .gfp_mask = GFP_KERNEL };
	struct super_block *sb;
	struct dentry *d;

	KTEST_ASSERT(tc, !IS_ERR(root));
	sb = root->d_sb;
	d = d_alloc_name(root, "neg");
	KTEST_ASSERT(tc, d);
	d_add(d, nullptr);
	dput(d);
	KTEST_EXPECT_EQ(tc, list_lru_count(&sb->s_dentry_lru), 1UL);
	d = lookup_name(root, "neg");
	KTEST_ASSERT(tc, d);
	dput(d);
	KTEST_EXPECT(tc, d->d_flags & DENTRY_REFERENCED);
	sc.nr_to_scan = 1;
	KTEST_EXPECT_EQ(tc, prune_dcache_sb(sb, &sc), 0L);
	d = lookup_name(root, "neg");
	KTEST_ASSERT(tc, d);
	dput(d);
	/* That lookup marked it again: two passes, then it is gone. */
	sc.nr_to_scan = 1;
	(void)prune_dcache_sb(sb, &sc);
	sc.nr_to_scan = 1;
	KTEST_EXPECT_EQ(tc, prune_dcache_sb(sb, &sc), 1L);
	KTEST_EXPECT(tc, lookup_name(root, "neg") == nullptr);
	testfs_umount(root);
}

/* Shrinking a directory whose subtree is unused frees the subtree only. */
static void shrink_parent_frees_subtree(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *dir, *d;
	char name[8];

	KTEST_ASSERT(tc, !IS_ERR(root));
	dir = testfs_make(root, "dir", S_IFDIR | 0755);
	KTEST_ASSERT(tc, dir);
	for (int i = 0; i < 20; i++) {
		snprintf(name, sizeof(name), "n%d", i);
		d = d_alloc_name(dir, name);
		KTEST_ASSERT(tc, d);
		d_add(d, nullptr);
		dput(d);
	}
	KTEST_EXPECT(tc, !list_empty(&dir->d_subdirs));
	shrink_dcache_parent(dir);
	KTEST_EXPECT(tc, list_empty(&dir->d_subdirs));
	KTEST_EXPECT(tc, !d_unhashed(dir) && d_count(dir) == 2);
	dput(dir);
	testfs_umount(root);
}

/* With only the caller's reference d_delete leaves a negative dentry;
 * with another holder it unhashes the positive one. */
static void d_delete_by_reference_count(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *one, *two;

	KTEST_ASSERT(tc, !IS_ERR(root));
	one = d_alloc_name(root, "one");
	two = d_alloc_name(root, "two");
	KTEST_ASSERT(tc, one && two);
	d_add(one, testfs_new_inode(root->d_sb, S_IFREG));
	d_add(two, testfs_new_inode(root->d_sb, S_IFREG));
	clear_nlink(one->d_inode);
	clear_nlink(two->d_inode);
	d_delete(one);
	KTEST_EXPECT(tc, d_really_is_negative(one) && !d_unhashed(one));
	dget(two);
	d_delete(two);
	KTEST_EXPECT(tc, d_really_is_positive(two) && d_unhashed(two));
	dput(two);
	dput(two);
	dput(one);
	testfs_umount(root);
}

static void tmpfile_is_named_by_number(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *d;
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	d = d_alloc_name(root, "/");
	inode = testfs_new_inode(root->d_sb, S_IFREG | 0600);
	KTEST_ASSERT(tc, d && inode);
	inode->i_ino = 12345;
	d_tmpfile(d, inode);
	KTEST_EXPECT(tc, !strcmp((const char *)d->d_name.name, "#12345"));
	KTEST_EXPECT_EQ(tc, d->d_name.len, 6U);
	KTEST_EXPECT_EQ(tc, inode->i_nlink, 0U);
	dput(d);
	testfs_umount(root);
}

/* An inline and a 40-byte name exchanged both ways; lookups follow. */
static void exchange_inline_and_external(struct ktest_case *tc)
{
	static const char long_name[] = "0123456789012345678901234567890123456789";
	struct dentry *root = testfs_mount();
	struct dentry *x, *y, *p, *q;

	KTEST_ASSERT(tc, !IS_ERR(root));
	p = testfs_make(root, "p", S_IFDIR | 0755);
	q = testfs_make(root, "q", S_IFDIR | 0755);
	KTEST_ASSERT(tc, p && q);
	x = testfs_make(p, "short", S_IFREG);
	y = testfs_make(q, long_name, S_IFREG);
	KTEST_ASSERT(tc, x && y);
	for (int round = 0; round < 2; round++) {
		struct dentry *a = round ? y : x, *b = round ? x : y;

		d_exchange(a, b);
	}
	/* Twice: back where they were. */
	KTEST_EXPECT(tc, x->d_parent == p && !strcmp((const char *)x->d_name.name, "short"));
	d_exchange(x, y);
	KTEST_EXPECT(tc, x->d_parent == q && y->d_parent == p);
	KTEST_EXPECT(tc, !strcmp((const char *)x->d_name.name, long_name));
	KTEST_EXPECT(tc, x->d_name.name != x->d_iname);
	KTEST_EXPECT(tc, !strcmp((const char *)y->d_name.name, "short"));
	KTEST_EXPECT(tc, y->d_name.name == y->d_iname);
	struct dentry *f1 = lookup_name(q, long_name), *f2 = lookup_name(p, "short");

	KTEST_EXPECT(tc, f1 == x);
	KTEST_EXPECT(tc, f2 == y);
	KTEST_EXPECT(tc, lookup_name(p, long_name) == nullptr);
	dput(f1);
	dput(f2);
	dput(x);
	dput(y);
	dput(p);
	dput(q);
	testfs_umount(root);
}

static void set_mounted_errors(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *dir, *child;

	KTEST_ASSERT(tc, !IS_ERR(root));
	dir = testfs_make(root, "gone", S_IFDIR | 0755);
	KTEST_ASSERT(tc, dir);
	child = testfs_make(dir, "c", S_IFDIR | 0755);
	KTEST_ASSERT(tc, child);
	KTEST_EXPECT_EQ(tc, d_set_mounted(child), 0);
	KTEST_EXPECT_EQ(tc, d_set_mounted(child), -EBUSY);
	d_drop(dir);
	struct dentry *other = testfs_make(dir, "d", S_IFDIR | 0755);

	KTEST_ASSERT(tc, other);
	KTEST_EXPECT_EQ(tc, d_set_mounted(other), -ENOENT);
	spin_lock(&child->d_lock);
	child->d_flags &= ~DENTRY_MOUNTED;
	spin_unlock(&child->d_lock);
	/* Unmount skips the dropped subtree: its pins go here, children first. */
	struct dentry *pinned[] = { other, child, dir };

	for (struct dentry *d : pinned) {
		dput(d);
		dput(d);
	}
	testfs_umount(root);
}

/* Splicing a directory under its own descendant is refused with one
 * warning line. */
static void splice_below_itself_loops(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *dir, *sub, *x, *res;

	KTEST_ASSERT(tc, !IS_ERR(root));
	dir = testfs_make(root, "loopdir", S_IFDIR | 0755);
	KTEST_ASSERT(tc, dir);
	sub = testfs_make(dir, "sub", S_IFDIR | 0755);
	KTEST_ASSERT(tc, sub);
	x = d_alloc_name(sub, "again");
	KTEST_ASSERT(tc, x);
	ihold(dir->d_inode);
	ktest_log_start();
	res = d_splice_alias(dir->d_inode, x);
	ktest_log_stop();
	KTEST_EXPECT(tc, res == ERR_PTR(-ELOOP));
	KTEST_EXPECT(tc, ktest_log_has("VFS: Lookup of 'again' in testfs testfs would have caused loop"));
	dput(x);
	dput(sub);
	dput(dir);
	testfs_umount(root);
}

struct parallel_looker {
	struct dentry *dir;
	struct dentry *result;
	struct completion looked;
};

static int parallel_looker_fn(void *data)
{
	struct parallel_looker *l = (struct parallel_looker *)data;
	struct qstr q = name_of(l->dir, "missing");

	l->result = testfs_lookup_slow(l->dir, &q);
	complete(&l->looked);
	ktest_sleep_until_stopped();
	return 0;
}

/* Four lookups of one missing name while the file system's lookup sleeps
 * 50 ms: one lookup, one dentry for all; a failing lookup makes the
 * waiters look up again. */
static void parallel_lookup_once(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct parallel_looker l[4];
	struct task_struct *t[4];

	KTEST_ASSERT(tc, !IS_ERR(root));
	for (int round = 0; round < 2; round++) {
		bool failing = round == 1;

		atomic_set(&testfs_lookups, 0);
		testfs_opts.lookup_delay_ms = 50;
		testfs_opts.lookup_error = failing ? -EIO : 0;
		for (int i = 0; i < 4; i++) {
			l[i].dir = root;
			l[i].result = nullptr;
			init_completion(&l[i].looked);
			t[i] = kthread_run(parallel_looker_fn, &l[i], "plookup%d", i);
			KTEST_ASSERT(tc, !IS_ERR(t[i]));
		}
		/* A thread stopped before it first ran never looks: wait for
		 * each to have looked (a loaded host may start them late). */
		for (int i = 0; i < 4; i++) {
			wait_for_completion(&l[i].looked);
			kthread_stop(t[i]);
		}
		testfs_opts.lookup_delay_ms = 0;
		testfs_opts.lookup_error = 0;
		if (!failing) {
			KTEST_EXPECT_EQ(tc, atomic_read(&testfs_lookups), 1);
			for (int i = 0; i < 4; i++)
				KTEST_EXPECT(tc, l[i].result == l[0].result && !IS_ERR(l[0].result));
			d_drop(l[0].result);
			for (int i = 0; i < 4; i++)
				dput(l[i].result);
		} else {
			/* Every looker met the failure itself: one lookup each. */
			KTEST_EXPECT_EQ(tc, atomic_read(&testfs_lookups), 4);
			for (int i = 0; i < 4; i++)
				KTEST_EXPECT(tc, l[i].result == ERR_PTR(-EIO));
		}
	}
	testfs_umount(root);
}

static struct ktest_case dcache_cases[] = {
	KTEST_CASE(name_storage),
	KTEST_CASE(failing_d_init_gives_null),
	KTEST_CASE(kill_climbs_parent_chain),
	KTEST_CASE(unused_dentry_second_chance),
	KTEST_CASE(shrink_parent_frees_subtree),
	KTEST_CASE(d_delete_by_reference_count),
	KTEST_CASE(tmpfile_is_named_by_number),
	KTEST_CASE(exchange_inline_and_external),
	KTEST_CASE(set_mounted_errors),
	KTEST_CASE(splice_below_itself_loops),
	KTEST_CASE(parallel_lookup_once),
};
KTEST_SUITE(dcache, dcache_cases);
