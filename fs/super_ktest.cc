/* In-kernel suite of super blocks, types and freezing on the test file
 * system: anonymous devices, one-instance types racing with unmount, the
 * busy-inode report, the freeze levels, the type registry, the
 * permission rules and the walks of super blocks. */

#include <tarel/delay.h>
#include <tarel/fs.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/sched.h>
#include <tarel/string.h>

#include "testfs_ktest.h"

static void nodev_instances_differ(struct ktest_case *tc)
{
	struct dentry *a = testfs_mount(), *b = testfs_mount();

	KTEST_ASSERT(tc, !IS_ERR(a) && !IS_ERR(b));
	KTEST_EXPECT(tc, a->d_sb != b->d_sb);
	KTEST_EXPECT(tc, a->d_sb->s_dev != b->d_sb->s_dev);
	KTEST_EXPECT_EQ(tc, MAJOR(a->d_sb->s_dev), 0U);
	KTEST_EXPECT(tc, (a->d_sb->s_flags & (SUPER_BORN | SUPER_ACTIVE)) ==
				 (SUPER_BORN | SUPER_ACTIVE));
	KTEST_EXPECT_EQ(tc, a->d_sb->s_time_gran, 1000000000U);
	KTEST_EXPECT_EQ(tc, a->d_sb->s_maxbytes, 0x7fffffffL);
	testfs_umount(a);
	testfs_umount(b);
}

/* Minors run out at 0xfffff; freeing one lets the next request in. */
static void anon_devices_run_out(struct ktest_case *tc)
{
	static const unsigned int max_minor = 0xfffff;
	dev_t dev, last = 0;
	unsigned int taken = 0;
	int err;

	while (!(err = get_anon_bdev(&dev))) {
		last = dev;
		taken++;
	}
	KTEST_EXPECT_EQ(tc, err, -EMFILE);
	KTEST_EXPECT_EQ(tc, MINOR(last), max_minor);
	free_anon_bdev(MKDEV(0, 4000));
	KTEST_EXPECT_EQ(tc, get_anon_bdev(&dev), 0);
	KTEST_EXPECT_EQ(tc, MINOR(dev), 4000U);
	/* Give back what this case took (the others' stay in use). */
	for (unsigned int m = max_minor; taken; m--, taken--)
		free_anon_bdev(MKDEV(0, m));
	KTEST_EXPECT_EQ(tc, get_anon_bdev(&dev), 0);
	free_anon_bdev(dev);
}

struct single_racer {
	int rounds;
	int bad;
};

static int single_racer_fn(void *data)
{
	struct single_racer *r = (struct single_racer *)data;

	for (int i = 0; i < r->rounds; i++) {
		struct dentry *root = mount_fs(&testfs_single_type, SUPER_KERNMOUNT, "t", nullptr);

		if (IS_ERR(root)) {
			r->bad++;
			continue;
		}
		/* Never a super block on its way out. */
		if (!(root->d_sb->s_flags & SUPER_ACTIVE) || atomic_read(&root->d_sb->s_active) <= 0)
			r->bad++;
		testfs_umount(root);
	}
	ktest_sleep_until_stopped();
	return 0;
}

static void single_mount_races_unmount(struct ktest_case *tc)
{
	struct single_racer r[2] = { { 1000, 0 }, { 1000, 0 } };
	struct task_struct *t[2];

	for (int i = 0; i < 2; i++) {
		t[i] = kthread_run(single_racer_fn, &r[i], "single_racer%d", i);
		KTEST_ASSERT(tc, !IS_ERR(t[i]));
	}
	for (int i = 0; i < 2; i++)
		kthread_stop(t[i]);
	KTEST_EXPECT_EQ(tc, r[0].bad + r[1].bad, 0);
}

/* A referenced inode at unmount is reported; its reference is dropped
 * while a passive reference still holds the super block's memory. */
static void busy_inode_reported(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct super_block *sb;
	struct inode *held;

	KTEST_ASSERT(tc, !IS_ERR(root));
	sb = root->d_sb;
	held = testfs_new_inode(sb, S_IFREG);
	KTEST_ASSERT(tc, held);
	spin_lock(&sb_lock);
	sb->s_count++;
	spin_unlock(&sb_lock);
	ktest_log_start();
	testfs_umount(root);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("VFS: Busy inodes after unmount of testfs. Self-destruct in 5 seconds.  Have a nice day..."));
	iput(held);
	down_read(&sb->s_umount);
	drop_super(sb);
}

struct frozen_writer {
	struct super_block *sb;
	bool entered;
};

static int frozen_writer_fn(void *data)
{
	struct frozen_writer *w = (struct frozen_writer *)data;

	sb_start_write(w->sb);
	WRITE_ONCE(w->entered, true);
	sb_end_write(w->sb);
	ktest_sleep_until_stopped();
	return 0;
}

static void freeze_levels_and_errors(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct frozen_writer w = {};
	struct super_block *sb;
	struct task_struct *t;

	KTEST_ASSERT(tc, !IS_ERR(root));
	sb = root->d_sb;
	KTEST_EXPECT_EQ(tc, thaw_super(sb), -EINVAL);
	KTEST_ASSERT(tc, freeze_super(sb) == 0);
	KTEST_EXPECT_EQ(tc, sb->s_writers.frozen, (int)SB_FREEZE_COMPLETE);
	KTEST_EXPECT_EQ(tc, freeze_super(sb), -EBUSY);
	KTEST_EXPECT_EQ(tc, sb_start_write_trylock(sb), 0);
	down_write(&sb->s_umount);
	KTEST_EXPECT_EQ(tc, do_remount_sb(sb, SUPER_RDONLY, nullptr, 0), -EBUSY);
	up_write(&sb->s_umount);

	w.sb = sb;
	t = kthread_run(frozen_writer_fn, &w, "frozen_writer");
	KTEST_ASSERT(tc, !IS_ERR(t));
	msleep(50);
	KTEST_EXPECT(tc, !READ_ONCE(w.entered));
	KTEST_EXPECT_EQ(tc, thaw_super(sb), 0);
	kthread_stop(t);
	KTEST_EXPECT(tc, w.entered);
	KTEST_EXPECT_EQ(tc, sb->s_writers.frozen, (int)SB_UNFROZEN);
	KTEST_EXPECT_EQ(tc, sb_start_write_trylock(sb), 1);
	sb_end_write(sb);
	testfs_umount(root);
}

static struct dentry *noop_mount(struct file_system_type *t, int f, const char *d, void *data)
{
	return (struct dentry *)ERR_PTR(-ENODEV);
}

static void type_registry_rules(struct ktest_case *tc)
{
	static struct file_system_type one = { .name = "ktest_fsone", .mount = noop_mount };
	static struct file_system_type two = { .name = "ktest_fsone", .mount = noop_mount };
	static struct file_system_type sub = { .name = "ktest_fssub", .fs_flags = FSTYPE_HAS_SUBTYPE,
					       .mount = noop_mount };
	static struct file_system_type last = { .name = "ktest_fslast", .mount = noop_mount };
	static struct file_system_type never = { .name = "ktest_never", .mount = noop_mount };
	struct file_system_type *found;

	KTEST_ASSERT(tc, register_filesystem(&one) == 0);
	KTEST_EXPECT_EQ(tc, register_filesystem(&two), -EBUSY);
	KTEST_ASSERT(tc, register_filesystem(&sub) == 0);
	KTEST_ASSERT(tc, register_filesystem(&last) == 0);
	/* "one" is linked (its next is set): taken as registered. */
	KTEST_EXPECT_EQ(tc, register_filesystem(&one), -EBUSY);
	KTEST_EXPECT_EQ(tc, unregister_filesystem(&never), -EINVAL);

	found = get_fs_type("ktest_fsone");
	KTEST_EXPECT(tc, found == &one);
	if (found)
		put_filesystem(found);
	KTEST_EXPECT(tc, get_fs_type("ktest_fsone.x") == nullptr);
	KTEST_EXPECT(tc, get_fs_type("ktest_fson") == nullptr);
	found = get_fs_type("ktest_fssub.x");
	KTEST_EXPECT(tc, found == &sub);
	if (found)
		put_filesystem(found);

	KTEST_EXPECT_EQ(tc, unregister_filesystem(&one), 0);
	KTEST_EXPECT(tc, one.next == nullptr);
	KTEST_EXPECT_EQ(tc, unregister_filesystem(&sub), 0);
	KTEST_EXPECT_EQ(tc, unregister_filesystem(&last), 0);
}

/* Lines stop after the one that crosses 4016 bytes. */
static void filesystem_list_stops_past_limit(struct ktest_case *tc)
{
	static struct file_system_type many[64];
	static char names[64][72];
	char *buf = (char *)get_zeroed_page(GFP_KERNEL);
	int before, len, registered = 0;

	KTEST_ASSERT(tc, buf);
	before = get_filesystem_list(buf);
	for (int i = 0; i < 64; i++) {
		snprintf(names[i], sizeof(names[i]), "ktest_%02d_%s", i,
			 "padding_padding_padding_padding_padding_padding_padding_pad");
		many[i] = (struct file_system_type){ .name = names[i], .mount = noop_mount };
		if (register_filesystem(&many[i]) == 0)
			registered++;
	}
	KTEST_EXPECT_EQ(tc, registered, 64);
	len = get_filesystem_list(buf);
	KTEST_EXPECT(tc, len >= 4016 && len < 4016 + 80);
	/* Exactly the lines up to the crossing one: the last is whole. */
	KTEST_EXPECT(tc, buf[len - 1] == '\n');
	int per_line = 6 + (int)strlen(names[0]) + 1;

	KTEST_EXPECT_EQ(tc, (len - before) % per_line, 0);
	KTEST_EXPECT(tc, len - per_line < 4016);
	for (int i = 0; i < 64; i++)
		(void)unregister_filesystem(&many[i]);
	free_page((unsigned long)buf);
}

/* Permission rules on a fake inode under changed file-system credentials
 * (a copy of the caller's, put in force for each row by override_creds). */
struct perm_row {
	const char *what;
	uid_t fsuid;
	gid_t fsgid;
	bool privileged;
	umode_t mode;
	unsigned long sb_flags;
	unsigned int i_flags;
	int mask;
	int want;
};

static const struct perm_row perm_rows[] = {
	{ "owner class is not combined with group", 1000, 100, false, S_IFREG | 0077, 0, 0, PERM_READ, -EACCES },
	{ "group class", 2000, 100, false, S_IFREG | 0040, 0, 0, PERM_READ, 0 },
	{ "other class", 2000, 200, false, S_IFREG | 0004, 0, 0, PERM_READ, 0 },
	{ "other denied write", 2000, 200, false, S_IFREG | 0664, 0, 0, PERM_WRITE, -EACCES },
	{ "override cannot execute without x bits", 2000, 200, true, S_IFREG | 0666, 0, 0, PERM_EXEC, -EACCES },
	{ "override executes with one x bit", 2000, 200, true, S_IFREG | 0001, 0, 0, PERM_EXEC, 0 },
	{ "override searches any directory", 2000, 200, true, S_IFDIR | 0000, 0, 0, PERM_EXEC, 0 },
	{ "read-only super block refuses write", 1000, 100, true, S_IFREG | 0666, SUPER_RDONLY, 0, PERM_WRITE, -EROFS },
	{ "read-only rule skips character devices", 1000, 100, false, S_IFCHR | 0666, SUPER_RDONLY, 0, PERM_WRITE, 0 },
	{ "immutable refuses write", 1000, 100, true, S_IFREG | 0666, 0, INODE_IMMUTABLE, PERM_WRITE, -EPERM },
};

static void permission_rules(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	inode = testfs_new_inode(root->d_sb, S_IFREG);
	KTEST_ASSERT(tc, inode);
	for (const struct perm_row &r : perm_rows) {
		unsigned long old_flags = root->d_sb->s_flags;
		struct cred *cred = prepare_creds();

		KTEST_ASSERT(tc, cred);
		cred->fsuid = (kuid_t){ r.fsuid };
		cred->fsgid = (kgid_t){ r.fsgid };
		cred->cap_effective = r.privileged ? CAP_FULL_SET : (kernel_cap_t){ { 0, 0 } };
		const struct cred *old_cred = override_creds(cred);
		inode->i_uid = (kuid_t){ 1000 };
		inode->i_gid = (kgid_t){ 100 };
		inode->i_mode = r.mode;
		inode->i_flags = r.i_flags;
		root->d_sb->s_flags |= r.sb_flags;
		int got = inode_permission(inode, r.mask);

		root->d_sb->s_flags = old_flags;
		revert_creds(old_cred);
		put_cred(cred);
		if (got != r.want)
			ktest_note(tc, "%s: got %d, want %d", r.what, got, r.want);
		KTEST_EXPECT_EQ(tc, got, r.want);
	}
	inode->i_flags = 0;
	inode->i_mode = S_IFREG;
	iput(inode);
	testfs_umount(root);
}

/* The walks of all super blocks and of one type's: each live instance
 * once, and the type walk nothing of another type. */
struct super_visits {
	struct super_block *a, *b;
	int seen_a, seen_b, other_type;
};

static void count_visit(struct super_block *sb, void *arg)
{
	struct super_visits *v = (struct super_visits *)arg;

	v->seen_a += sb == v->a;
	v->seen_b += sb == v->b;
	v->other_type += sb->s_type != &testfs_type;
}

static void walks_visit_each_live_super_block_once(struct ktest_case *tc)
{
	struct dentry *a = testfs_mount(), *b = testfs_mount();
	struct super_visits all = {}, typed = {};

	KTEST_ASSERT(tc, !IS_ERR(a) && !IS_ERR(b));
	all.a = typed.a = a->d_sb;
	all.b = typed.b = b->d_sb;
	iterate_supers(count_visit, &all);
	iterate_supers_type(&testfs_type, count_visit, &typed);
	KTEST_EXPECT_EQ(tc, all.seen_a, 1);
	KTEST_EXPECT_EQ(tc, all.seen_b, 1);
	/* rootfs at least is of another type. */
	KTEST_EXPECT(tc, all.other_type > 0);
	KTEST_EXPECT_EQ(tc, typed.seen_a, 1);
	KTEST_EXPECT_EQ(tc, typed.seen_b, 1);
	KTEST_EXPECT_EQ(tc, typed.other_type, 0);
	testfs_umount(a);
	testfs_umount(b);

	/* Gone instances are not visited. */
	typed = { all.a, all.b, 0, 0, 0 };
	iterate_supers_type(&testfs_type, count_visit, &typed);
	KTEST_EXPECT_EQ(tc, typed.seen_a + typed.seen_b, 0);
}

static struct ktest_case super_cases[] = {
	KTEST_CASE(nodev_instances_differ),
	KTEST_CASE(anon_devices_run_out),
	KTEST_CASE(single_mount_races_unmount),
	KTEST_CASE(busy_inode_reported),
	KTEST_CASE(freeze_levels_and_errors),
	KTEST_CASE(type_registry_rules),
	KTEST_CASE(filesystem_list_stops_past_limit),
	KTEST_CASE(permission_rules),
	KTEST_CASE(walks_visit_each_live_super_block_once),
};
KTEST_SUITE(super, super_cases);

/* A dentry still referenced when its super block goes is reported with
 * the "BUG: " prefix, which the runner takes for an oops: this suite has
 * a boot of its own that expects the failure. */
static void held_dentry_reported(struct ktest_case *tc)
{
	struct dentry *root = testfs_mount();
	struct dentry *held;

	KTEST_ASSERT(tc, !IS_ERR(root));
	held = testfs_make(root, "held", S_IFREG | 0644);
	KTEST_ASSERT(tc, held);
	/* The reference testfs_make returned outlives the unmount. */
	testfs_umount(root);
}

static struct ktest_case fault_dentry_cases[] = {
	KTEST_CASE(held_dentry_reported),
};
KTEST_SUITE(fault_dentry_in_use, fault_dentry_cases);
