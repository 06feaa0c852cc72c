/* In-kernel suites of the path walk and the directory operations on the
 * test file system, mounted below the root file system: dots, slashes and
 * mount crossings, symbolic links and their limits, single-component
 * lookups, revalidation, walks racing renames, rename locking, links,
 * link-count limits and busy mount points. */

#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/fs_struct.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/mount.h>
#include <tarel/namei.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "mount.h"
#include "testfs_ktest.h"

/* Looks name up in dir, locked as the directory operations need it:
 * a referenced dentry, negative when the name does not exist. */
static struct dentry *child(struct dentry *dir, const char *name)
{
	struct dentry *dentry;

	inode_lock(dir->d_inode);
	dentry = lookup_one_len(name, dir, strlen(name));
	inode_unlock(dir->d_inode);
	return dentry;
}

static int walk(const struct path *root, const char *name, unsigned int flags, struct path *out)
{
	return vfs_path_lookup(root->dentry, root->mnt, name, flags, out);
}

/* A failed row of a table of names, with what the walk gave. */
static void name_failed(struct ktest_case *tc, int line, const char *name, int err)
{
	char what[96];

	snprintf(what, sizeof(what), "\"%s\" (the walk gave %d)", name, err);
	ktest_fail(tc, __FILE__, line, what);
}

/* A test file system mounted at /walk, and another at /walk/sub:
 *   a/ a/b/ f  and the links of the link cases. */
enum { W_ROOT, W_A, W_B, W_F, W_SUB, W_COUNT };

struct walk_fixture {
	struct path root, sub;
	struct dentry *d[W_COUNT];
	bool sub_attached;
};

static int walk_setup(struct walk_fixture *w)
{
	struct dentry *root;
	int err;

	memset(w, 0, sizeof(*w));
	err = testfs_attach("/walk", &w->root);
	if (err)
		return err;
	root = w->root.dentry;
	w->d[W_ROOT] = root;
	w->d[W_A] = testfs_make(root, "a", S_IFDIR | 0755);
	w->d[W_B] = w->d[W_A] ? testfs_make(w->d[W_A], "b", S_IFDIR | 0755) : nullptr;
	w->d[W_F] = testfs_make(root, "f", S_IFREG | 0644);
	/* The entries stay pinned until unmount: the pointers outlive these
	 * references. */
	for (int i = W_A; i <= W_F; i++) {
		if (!w->d[i])
			return -ENOMEM;
		dput(w->d[i]);
	}
	err = testfs_attach("/walk/sub", &w->sub);
	if (err)
		return err;
	w->sub_attached = true;
	w->d[W_SUB] = w->sub.dentry;
	return 0;
}

static void walk_teardown(struct walk_fixture *w)
{
	if (w->sub_attached)
		testfs_detach("/walk/sub", &w->sub);
	if (w->root.mnt)
		testfs_detach("/walk", &w->root);
}

/* Names walked from the fixture's root, each to an entry (and the mount it
 * is on: the child mount only for W_SUB) or to an error. */
static void dots_slashes_and_mounts(struct ktest_case *tc)
{
	static const struct {
		const char *name;
		unsigned int flags;
		int want;	/* an entry index, or a negative error */
	} cases[] = {
		{ ".", 0, W_ROOT },
		{ "..", 0, W_ROOT },
		{ "/..", 0, W_ROOT },
		{ "../../a", 0, W_A },
		{ "a//b///", 0, W_B },
		{ "a/b/..", 0, W_A },
		{ "a/./b/../../f", 0, W_F },
		{ "", 0, W_ROOT },
		{ "sub", 0, W_SUB },
		{ "sub/.", 0, W_SUB },
		{ "sub/..", 0, W_ROOT },
		{ "sub/../a/b", 0, W_B },
		{ "f/", 0, -ENOTDIR },
		{ "f/x", 0, -ENOTDIR },
		{ "f/.", 0, -ENOTDIR },
		{ "f", PATHWALK_DIRECTORY, -ENOTDIR },
		{ "missing", 0, -ENOENT },
		{ "missing/x", 0, -ENOENT },
		{ "a/missing/..", 0, -ENOENT },
	};
	struct walk_fixture w;

	KTEST_ASSERT(tc, walk_setup(&w) == 0);
	for (const auto &c : cases) {
		struct path p;
		int err = walk(&w.root, c.name, c.flags, &p);

		if (c.want < 0) {
			if (err != c.want)
				name_failed(tc, __LINE__, c.name, err);
			if (!err)
				path_put(&p);
			continue;
		}
		if (err) {
			name_failed(tc, __LINE__, c.name, err);
			continue;
		}
		if (p.dentry != w.d[c.want] || p.mnt != (c.want == W_SUB ? w.sub.mnt : w.root.mnt))
			name_failed(tc, __LINE__, c.name, err);
		path_put(&p);
	}

	/* From the task's own root, ".." out of a mount's root lands on the
	 * mount point's parent in the parent mount, and the mount point
	 * crossed downward is the child's root. */
	{
		struct path p, top;

		KTEST_EXPECT_EQ(tc, kern_path("/walk/sub/..", 0, &p), 0);
		KTEST_EXPECT(tc, p.dentry == w.d[W_ROOT] && p.mnt == w.root.mnt);
		path_put(&p);
		KTEST_EXPECT_EQ(tc, kern_path("/walk/..", 0, &p), 0);
		KTEST_EXPECT_EQ(tc, kern_path("/", 0, &top), 0);
		KTEST_EXPECT(tc, path_equal(&p, &top));
		path_put(&p);
		path_put(&top);
		KTEST_EXPECT_EQ(tc, kern_path("/walk/sub", 0, &p), 0);
		KTEST_EXPECT(tc, p.dentry == w.d[W_SUB] && p.mnt == w.sub.mnt);
		path_put(&p);
	}

	/* A kernel empty name is the start directory, the working one here. */
	{
		struct path p, pwd;

		get_fs_pwd(current->fs, &pwd);
		KTEST_EXPECT_EQ(tc, kern_path("", 0, &p), 0);
		KTEST_EXPECT(tc, path_equal(&p, &pwd));
		path_put(&p);
		path_put(&pwd);
	}

	/* A mounted-on directory is busy for removal and renaming. */
	{
		struct dentry *root = w.d[W_ROOT], *mp, *to;

		mp = child(root, "sub");
		KTEST_ASSERT(tc, !IS_ERR(mp));
		KTEST_EXPECT(tc, d_mountpoint(mp));
		inode_lock_nested(root->d_inode, I_MUTEX_PARENT);
		KTEST_EXPECT_EQ(tc, vfs_rmdir(root->d_inode, mp), -EBUSY);
		inode_unlock(root->d_inode);
		to = child(root, "sub2");
		KTEST_ASSERT(tc, !IS_ERR(to));
		lock_rename(root, root);
		KTEST_EXPECT_EQ(tc, vfs_rename(root->d_inode, mp, root->d_inode, to, nullptr, 0),
				-EBUSY);
		unlock_rename(root, root);
		dput(to);
		dput(mp);
	}
	walk_teardown(&w);
}

/* Links in the root of the fixture: a chain L0 -> L1 -> ... -> L40 -> f
 * (L1 starts a chain of exactly 40), a loop, bodies that jump to the root,
 * a dangling link, and a chain of links in the middle of names deep enough
 * to need the heap link stack. */
static void symlinks_and_limits(struct ktest_case *tc)
{
	static const struct {
		const char *name, *body;
	} links[] = {
		{ "self", "self" },
		{ "slash", "/" },
		{ "slashes", "///" },
		{ "up", "../../.." },
		{ "abs", "/a/b" },
		{ "la", "a" },
		{ "dangling", "nowhere" },
		{ "m0", "m1/." },
		{ "m1", "m2/." },
		{ "m2", "m3/." },
		{ "m3", "m4/." },
		{ "m4", "a" },
	};
	static const struct {
		const char *name;
		unsigned int flags;
		int want;	/* entry index, -1 for the link itself, or an error */
	} cases[] = {
		{ "L1", PATHWALK_FOLLOW, W_F },
		{ "L0", PATHWALK_FOLLOW, -ELOOP },
		{ "L0", 0, -1 },
		{ "self", PATHWALK_FOLLOW, -ELOOP },
		{ "self/x", 0, -ELOOP },
		{ "slash", PATHWALK_FOLLOW, W_ROOT },
		{ "slashes", PATHWALK_FOLLOW, W_ROOT },
		{ "slash/a", 0, W_A },
		{ "up", PATHWALK_FOLLOW, W_ROOT },
		{ "abs", PATHWALK_FOLLOW, W_B },
		{ "abs/..", 0, W_A },
		{ "la/b", 0, W_B },
		{ "la/", 0, W_A },
		{ "la", 0, -1 },
		{ "la", PATHWALK_FOLLOW, W_A },
		{ "dangling", PATHWALK_FOLLOW, -ENOENT },
		{ "dangling", 0, -1 },
		{ "m0/b", 0, W_B },
		{ "m0", PATHWALK_FOLLOW, W_A },
	};
	struct walk_fixture w;
	struct dentry *root;
	char name[8], body[8];

	KTEST_ASSERT(tc, walk_setup(&w) == 0);
	root = w.d[W_ROOT];
	for (int i = 0; i <= 40; i++) {
		struct dentry *l;

		snprintf(name, sizeof(name), "L%d", i);
		if (i < 40)
			snprintf(body, sizeof(body), "L%d", i + 1);
		else
			strscpy(body, "f", sizeof(body));
		l = testfs_make_link(root, name, body);
		KTEST_ASSERT(tc, l);
		dput(l);
	}
	for (const auto &l : links) {
		struct dentry *d = testfs_make_link(root, l.name, l.body);

		KTEST_ASSERT(tc, d);
		dput(d);
	}
	for (const auto &c : cases) {
		struct path p;
		int err = walk(&w.root, c.name, c.flags, &p);
		bool good;

		if (c.want < -1) {
			good = err == c.want;
		} else if (err) {
			good = false;
		} else if (c.want == -1) {
			good = d_is_symlink(p.dentry) && p.dentry->d_parent == root &&
			       !strcmp((const char *)p.dentry->d_name.name, c.name);
		} else {
			good = p.dentry == w.d[c.want] && p.mnt == w.root.mnt;
		}
		if (!good)
			name_failed(tc, __LINE__, c.name, err);
		if (!err)
			path_put(&p);
	}

	/* Links followed by a walk through the task's own root: an absolute
	 * body starts at that root, not at the test mount. */
	{
		struct path p, top;

		KTEST_EXPECT_EQ(tc, kern_path("/walk/slash", PATHWALK_FOLLOW, &p), 0);
		KTEST_EXPECT_EQ(tc, kern_path("/", 0, &top), 0);
		KTEST_EXPECT(tc, path_equal(&p, &top));
		path_put(&p);
		path_put(&top);
	}
	walk_teardown(&w);
}

/* One component under a locked directory: what could walk elsewhere is
 * refused. */
static void lookup_one_len_refuses_walks(struct ktest_case *tc)
{
	static const struct {
		const char *name;
		int len;
	} cases[] = {
		{ ".", 1 }, { "..", 2 }, { "a/b", 3 }, { "", 0 }, { "a\0b", 3 }, { "/", 1 },
	};
	struct walk_fixture w;
	struct dentry *root, *d;

	KTEST_ASSERT(tc, walk_setup(&w) == 0);
	root = w.d[W_ROOT];
	inode_lock(root->d_inode);
	for (const auto &c : cases) {
		d = lookup_one_len(c.name, root, c.len);
		if (d != ERR_PTR(-EACCES))
			name_failed(tc, __LINE__, c.name, IS_ERR(d) ? (int)PTR_ERR(d) : 0);
		if (!IS_ERR(d))
			dput(d);
	}
	/* The same bytes as a one-component name do look up. */
	d = lookup_one_len("a/b", root, 1);
	KTEST_EXPECT(tc, d == w.d[W_A]);
	if (!IS_ERR(d))
		dput(d);
	d = try_lookup_one_len("nothing", root, 7);
	KTEST_EXPECT(tc, d == nullptr);
	inode_unlock(root->d_inode);
	walk_teardown(&w);
}

/* A cached entry that d_revalidate refuses is dropped and looked up
 * again, once; one it accepts is not looked up. */
static void revalidate_refusal_looks_up_once(struct ktest_case *tc)
{
	struct vfsmount *mnt;
	struct path root, p;
	struct dentry *kept;
	int before;

	testfs_opts.revalidate = true;
	testfs_opts.revalidate_answer = 1;
	mnt = vfs_kern_mount(&testfs_type, 0, "testfs", nullptr);
	KTEST_ASSERT(tc, !IS_ERR(mnt));
	root.mnt = mnt;
	root.dentry = mnt->mnt_root;
	kept = testfs_make(root.dentry, "kept", S_IFREG | 0644);
	KTEST_ASSERT(tc, kept);

	before = atomic_read(&testfs_lookups);
	KTEST_EXPECT_EQ(tc, walk(&root, "n", 0, &p), -ENOENT);
	KTEST_EXPECT_EQ(tc, atomic_read(&testfs_lookups), before + 1);
	KTEST_EXPECT_EQ(tc, walk(&root, "n", 0, &p), -ENOENT);
	KTEST_EXPECT_EQ(tc, atomic_read(&testfs_lookups), before + 1);

	testfs_opts.revalidate_answer = 0;
	KTEST_EXPECT_EQ(tc, walk(&root, "n", 0, &p), -ENOENT);
	KTEST_EXPECT_EQ(tc, atomic_read(&testfs_lookups), before + 2);
	/* A refused positive entry is gone after the walk: the file
	 * system's lookup knows only what is cached. */
	KTEST_EXPECT_EQ(tc, walk(&root, "kept", 0, &p), -ENOENT);
	KTEST_EXPECT_EQ(tc, atomic_read(&testfs_lookups), before + 3);
	KTEST_EXPECT(tc, d_unhashed(kept));
	/* Unhashed, it is no longer the unmount's to unpin. */
	dput(kept);
	dput(kept);

	testfs_opts.revalidate = false;
	testfs_opts.revalidate_answer = 0;
	mntput(mnt);
}

/* While one thread moves x/y/n to x/z/n and back, walks of other names
 * never fail and walks of the moving name find it or not, never worse. */
struct mover {
	struct dentry *y, *z;
	int rounds;
	int errors;
	bool done;
};

static int move_one(struct dentry *from, struct dentry *to)
{
	struct dentry *src, *dst;
	int err;

	lock_rename(to, from);
	src = lookup_one_len("n", from, 1);
	if (IS_ERR(src)) {
		err = PTR_ERR(src);
		goto out;
	}
	dst = lookup_one_len("n", to, 1);
	if (IS_ERR(dst)) {
		err = PTR_ERR(dst);
		dput(src);
		goto out;
	}
	err = vfs_rename(from->d_inode, src, to->d_inode, dst, nullptr, 0);
	dput(dst);
	dput(src);
out:
	unlock_rename(to, from);
	return err;
}

static int mover_fn(void *data)
{
	struct mover *m = (struct mover *)data;

	for (int i = 0; i < m->rounds; i++) {
		if (move_one(m->y, m->z) || move_one(m->z, m->y))
			m->errors++;
	}
	smp_store_release(&m->done, true);
	ktest_sleep_until_stopped();
	return 0;
}

static void walks_race_renames(struct ktest_case *tc)
{
	struct walk_fixture w;
	struct dentry *x, *y, *z, *n, *p, *q;
	struct mover m = {};
	struct task_struct *t;
	unsigned int cpu;
	long stable_failures = 0, moving_bad = 0;

	KTEST_ASSERT(tc, walk_setup(&w) == 0);
	x = testfs_make(w.d[W_ROOT], "x", S_IFDIR | 0755);
	y = x ? testfs_make(x, "y", S_IFDIR | 0755) : nullptr;
	z = x ? testfs_make(x, "z", S_IFDIR | 0755) : nullptr;
	n = y ? testfs_make(y, "n", S_IFREG | 0644) : nullptr;
	p = testfs_make(w.d[W_ROOT], "p", S_IFDIR | 0755);
	q = p ? testfs_make(p, "q", S_IFREG | 0644) : nullptr;
	KTEST_ASSERT(tc, x && y && z && n && p && q);
	m.y = y;
	m.z = z;
	m.rounds = 10000;
	t = kthread_create(mover_fn, &m, "rename_mover");
	KTEST_ASSERT(tc, !IS_ERR(t));
	/* On another processor where there is one, so that the walks meet
	 * renames in flight; on one processor they meet preempted ones. */
	cpu = cpumask_next(0, cpu_online_mask);
	if (cpu < nr_cpu_ids)
		kthread_bind(t, cpu);
	wake_up_process(t);
	while (!smp_load_acquire(&m.done)) {
		struct path r;
		int err;

		err = walk(&w.root, "p/q", 0, &r);
		if (err)
			stable_failures++;
		else
			path_put(&r);
		err = walk(&w.root, "x/y/n", 0, &r);
		if (!err) {
			if (r.dentry != n)
				moving_bad++;
			path_put(&r);
		} else if (err != -ENOENT) {
			moving_bad++;
		}
	}
	kthread_stop(t);
	KTEST_EXPECT_EQ(tc, m.errors, 0);
	KTEST_EXPECT_EQ(tc, stable_failures, 0L);
	KTEST_EXPECT_EQ(tc, moving_bad, 0L);
	/* After an even number of moves n is back in y. */
	KTEST_EXPECT(tc, n->d_parent == y);
	for (struct dentry *d : (struct dentry *[]){ x, y, z, n, p, q })
		dput(d);
	walk_teardown(&w);
}

static struct ktest_case namei_cases[] = {
	KTEST_CASE(dots_slashes_and_mounts),
	KTEST_CASE(symlinks_and_limits),
	KTEST_CASE(lookup_one_len_refuses_walks),
	KTEST_CASE(revalidate_refusal_looks_up_once),
	KTEST_CASE(walks_race_renames),
};
KTEST_SUITE(namei, namei_cases);

/* lock_rename locks both parents and returns the one entry a rename
 * between them must not move: the ancestor's child on the way to the
 * other. */
static void lock_rename_returns_trap(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *x, *a, *b, *y, *trap;

	KTEST_ASSERT(tc, !IS_ERR(root));
	x = testfs_make(root, "x", S_IFDIR | 0755);
	a = x ? testfs_make(x, "a", S_IFDIR | 0755) : nullptr;
	b = a ? testfs_make(a, "b", S_IFDIR | 0755) : nullptr;
	y = testfs_make(root, "y", S_IFDIR | 0755);
	KTEST_ASSERT(tc, x && a && b && y);
	const struct {
		struct dentry *p1, *p2, *trap;
	} cases[] = {
		{ x, b, a }, { b, x, a }, { root, b, x }, { x, y, nullptr }, { x, x, nullptr },
	};
	for (const auto &c : cases) {
		trap = lock_rename(c.p1, c.p2);
		KTEST_EXPECT(tc, trap == c.trap);
		KTEST_EXPECT(tc, inode_is_locked(c.p1->d_inode) && inode_is_locked(c.p2->d_inode));
		unlock_rename(c.p1, c.p2);
		KTEST_EXPECT(tc, !inode_is_locked(c.p1->d_inode) && !inode_is_locked(c.p2->d_inode));
	}
	for (struct dentry *d : (struct dentry *[]){ b, a, x, y })
		dput(d);
	testfs_umount(root);
}

/* Two names of one inode: renaming one onto the other succeeds without
 * calling the file system, and both names stay. */
static void rename_onto_twin_is_noop(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *f, *g, *f2, *g2;
	int renames;

	KTEST_ASSERT(tc, !IS_ERR(root));
	f = testfs_make(root, "f", S_IFREG | 0644);
	KTEST_ASSERT(tc, f);
	g = child(root, "g");
	KTEST_ASSERT(tc, !IS_ERR(g) && d_is_negative(g));
	inode_lock(root->d_inode);
	KTEST_EXPECT_EQ(tc, vfs_link(f, root->d_inode, g, nullptr), 0);
	inode_unlock(root->d_inode);
	KTEST_EXPECT(tc, g->d_inode == f->d_inode);
	KTEST_EXPECT_EQ(tc, f->d_inode->i_nlink, 2U);

	renames = atomic_read(&testfs_renames);
	lock_rename(root, root);
	KTEST_EXPECT_EQ(tc, vfs_rename(root->d_inode, f, root->d_inode, g, nullptr, 0), 0);
	unlock_rename(root, root);
	KTEST_EXPECT_EQ(tc, atomic_read(&testfs_renames), renames);
	f2 = child(root, "f");
	g2 = child(root, "g");
	KTEST_EXPECT(tc, f2 == f && g2 == g);
	KTEST_EXPECT(tc, f->d_inode && f->d_inode == g->d_inode);
	for (struct dentry *d : (struct dentry *[]){ f2, g2, g, f })
		if (!IS_ERR(d))
			dput(d);
	testfs_umount(root);
}

/* With a limit of three links a directory of link count three takes no
 * new subdirectory, but still takes files. */
static void max_links_refuse_mkdir(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *d, *s1, *s2, *file;
	struct inode *dir;

	KTEST_ASSERT(tc, !IS_ERR(root));
	root->d_sb->s_max_links = 3;
	d = testfs_make(root, "d", S_IFDIR | 0755);
	KTEST_ASSERT(tc, d);
	dir = d->d_inode;
	s1 = child(d, "s1");
	s2 = child(d, "s2");
	file = child(d, "file");
	KTEST_ASSERT(tc, !IS_ERR(s1) && !IS_ERR(s2) && !IS_ERR(file));
	inode_lock(dir);
	KTEST_EXPECT_EQ(tc, vfs_mkdir(dir, s1, 0755), 0);
	KTEST_EXPECT_EQ(tc, dir->i_nlink, 3U);
	KTEST_EXPECT_EQ(tc, vfs_mkdir(dir, s2, 0755), -EMLINK);
	KTEST_EXPECT(tc, d_is_negative(s2));
	KTEST_EXPECT_EQ(tc, vfs_create(dir, file, 0644, true), 0);
	KTEST_EXPECT(tc, d_is_reg(file));
	inode_unlock(dir);
	for (struct dentry *e : (struct dentry *[]){ file, s2, s1, d })
		dput(e);
	testfs_umount(root);
}

/* A temporary file marked linkable may get a name (and loses the mark);
 * an ordinary file whose last name went may not. */
static void link_of_unlinked_files(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *tmp, *named, *f, *h;
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	inode = testfs_new_inode(root->d_sb, S_IFREG | 0600);
	KTEST_ASSERT(tc, inode);
	tmp = d_alloc_name(root, "tmp");
	KTEST_ASSERT(tc, tmp);
	d_tmpfile(tmp, inode);
	KTEST_EXPECT_EQ(tc, inode->i_nlink, 0U);
	spin_lock(&inode->i_lock);
	inode->i_state |= I_TMPFILE_LINKABLE;
	spin_unlock(&inode->i_lock);

	named = child(root, "named");
	KTEST_ASSERT(tc, !IS_ERR(named));
	inode_lock(root->d_inode);
	KTEST_EXPECT_EQ(tc, vfs_link(tmp, root->d_inode, named, nullptr), 0);
	inode_unlock(root->d_inode);
	KTEST_EXPECT(tc, !(inode->i_state & I_TMPFILE_LINKABLE));
	KTEST_EXPECT_EQ(tc, inode->i_nlink, 1U);
	KTEST_EXPECT(tc, named->d_inode == inode);

	/* The ordinary file stays attached to its entry (a second reference
	 * keeps d_delete from making it negative) while its count is 0. */
	f = testfs_make(root, "f", S_IFREG | 0644);
	KTEST_ASSERT(tc, f);
	dget(f);
	inode_lock(root->d_inode);
	KTEST_EXPECT_EQ(tc, vfs_unlink(root->d_inode, f, nullptr), 0);
	inode_unlock(root->d_inode);
	KTEST_ASSERT(tc, f->d_inode && f->d_inode->i_nlink == 0);
	h = child(root, "h");
	KTEST_ASSERT(tc, !IS_ERR(h));
	inode_lock(root->d_inode);
	KTEST_EXPECT_EQ(tc, vfs_link(f, root->d_inode, h, nullptr), -ENOENT);
	inode_unlock(root->d_inode);
	KTEST_EXPECT(tc, d_is_negative(h));
	for (struct dentry *d : (struct dentry *[]){ h, f, f, named, tmp })
		dput(d);
	testfs_umount(root);
}

static struct ktest_case dirops_cases[] = {
	KTEST_CASE(lock_rename_returns_trap),
	KTEST_CASE(rename_onto_twin_is_noop),
	KTEST_CASE(max_links_refuse_mkdir),
	KTEST_CASE(link_of_unlinked_files),
};
KTEST_SUITE(dirops, dirops_cases);
