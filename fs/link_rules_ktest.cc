/* In-kernel suites of the rules that guard names and attributes:
 * following links in sticky directories (through real walks), hard-link
 * sources, opening existing objects with O_CREAT in sticky directories,
 * deletion, relative access times and time truncation (link_rules); the
 * generic checks of attribute changes (attr_rules).  Each table runs under
 * changed file-system credentials and protection settings, restored after
 * each row. */

#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/ktest.h>
#include <tarel/mount.h>
#include <tarel/namei.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "testfs_ktest.h"

/* Credentials of a row for the rest of a scope: fsuid and fsgid, and no
 * capability, every one, or only CAP_FOWNER. */
enum caps { NO_CAPS, ALL_CAPS, FOWNER_ONLY };

struct as_user {
	struct cred *cred;
	const struct cred *old_cred;
	int symlinks, hardlinks, fifos, regular;

	/* A copy of the caller's credentials put in force with override_creds;
	 * if the copy cannot be made, the rows run as the caller and fail. */
	as_user(uid_t fsuid, enum caps caps)
		: cred(prepare_creds()), old_cred(nullptr), symlinks(sysctl_protected_symlinks),
		  hardlinks(sysctl_protected_hardlinks), fifos(sysctl_protected_fifos),
		  regular(sysctl_protected_regular)
	{
		if (!cred)
			return;
		cred->fsuid = (kuid_t){ fsuid };
		cred->fsgid = (kgid_t){ 2000 };
		if (caps == ALL_CAPS)
			cred->cap_effective = CAP_FULL_SET;
		else if (caps == FOWNER_ONLY)
			cred->cap_effective = (kernel_cap_t){ { CAP_TO_MASK(CAP_FOWNER), 0 } };
		else
			cred->cap_effective = (kernel_cap_t){ { 0, 0 } };
		old_cred = override_creds(cred);
	}
	~as_user()
	{
		if (cred) {
			revert_creds(old_cred);
			put_cred(cred);
		}
		sysctl_protected_symlinks = symlinks;
		sysctl_protected_hardlinks = hardlinks;
		sysctl_protected_fifos = fifos;
		sysctl_protected_regular = regular;
	}
	as_user(const as_user &) = delete;
	as_user &operator=(const as_user &) = delete;
};

static void row_failed(struct ktest_case *tc, int line, int row, int got, int want)
{
	char what[64];

	snprintf(what, sizeof(what), "row %d: %d, not %d", row, got, want);
	ktest_fail(tc, __FILE__, line, what);
}

/* A link owned by link_uid in a directory of dir_mode owned by dir_uid,
 * followed by fsuid at the end of a walk; never checked when the link
 * is the walk's result rather than followed. */
static void following_links_in_sticky_directories(struct ktest_case *tc)
{
	static const struct {
		int protect;
		umode_t dir_mode;
		uid_t dir_uid, link_uid, fsuid;
		int want;
	} rows[] = {
		{ 1, 01777, 0, 1000, 2000, -EACCES },
		{ 1, 01777, 0, 1000, 1000, 0 },		/* the follower owns it */
		{ 1, 01777, 1000, 1000, 2000, 0 },	/* so does the directory's owner */
		{ 1, 00777, 0, 1000, 2000, 0 },		/* not sticky */
		{ 1, 01775, 0, 1000, 2000, 0 },		/* not world-writable */
		{ 0, 01777, 0, 1000, 2000, 0 },		/* protection off */
	};
	struct vfsmount *mnt = vfs_kern_mount(&testfs_type, 0, "testfs", nullptr);
	struct dentry *dir, *target, *link;
	struct path root, p;

	KTEST_ASSERT(tc, !IS_ERR(mnt));
	root.mnt = mnt;
	root.dentry = mnt->mnt_root;
	dir = testfs_make(root.dentry, "d", S_IFDIR | 01777);
	target = testfs_make(root.dentry, "t", S_IFREG | 0644);
	KTEST_ASSERT(tc, dir && target);
	link = testfs_make_link(dir, "l", "../t");
	KTEST_ASSERT(tc, link);
	for (size_t i = 0; i < ARRAY_SIZE(rows); i++) {
		int got;

		dir->d_inode->i_mode = S_IFDIR | rows[i].dir_mode;
		dir->d_inode->i_uid = (kuid_t){ rows[i].dir_uid };
		link->d_inode->i_uid = (kuid_t){ rows[i].link_uid };
		{
			as_user u(rows[i].fsuid, NO_CAPS);

			sysctl_protected_symlinks = rows[i].protect;
			got = vfs_path_lookup(root.dentry, root.mnt, "d/l", PATHWALK_FOLLOW, &p);
			if (!got) {
				if (p.dentry != target)
					got = 1;
				path_put(&p);
			}
			if (got != rows[i].want)
				row_failed(tc, __LINE__, i, got, rows[i].want);
			got = vfs_path_lookup(root.dentry, root.mnt, "d/l", 0, &p);
			if (!got)
				path_put(&p);
			if (got)
				row_failed(tc, __LINE__, i, got, 0);
		}
	}
	dir->d_inode->i_uid = link->d_inode->i_uid = GLOBAL_ROOT_UID;
	dput(link);
	dput(target);
	dput(dir);
	mntput(mnt);
}

/* Which files fsuid may take as a hard link's source. */
static void hard_link_sources(struct ktest_case *tc)
{
	static const struct {
		int protect;
		umode_t mode;
		uid_t owner, fsuid;
		enum caps caps;
		int want;
	} rows[] = {
		{ 1, S_IFREG | 0600, 1000, 2000, NO_CAPS, -EPERM },	/* no read and write */
		{ 1, S_IFREG | 0666, 1000, 2000, NO_CAPS, 0 },
		{ 1, S_IFREG | 0644, 1000, 2000, NO_CAPS, -EPERM },	/* read only */
		{ 1, S_IFREG | 04666, 1000, 2000, NO_CAPS, -EPERM },	/* set-user-ID */
		{ 1, S_IFREG | 02676, 1000, 2000, NO_CAPS, -EPERM },	/* set-group-ID, g+x */
		{ 1, S_IFREG | 02666, 1000, 2000, NO_CAPS, 0 },	/* set-group-ID alone */
		{ 1, S_IFIFO | 0666, 1000, 2000, NO_CAPS, -EPERM },	/* not a regular file */
		{ 1, S_IFREG | 04600, 1000, 1000, NO_CAPS, 0 },	/* the owner */
		{ 1, S_IFREG | 04600, 1000, 2000, FOWNER_ONLY, 0 },	/* capable over the owner */
		{ 0, S_IFREG | 04600, 1000, 2000, NO_CAPS, 0 },	/* protection off */
		{ 0, S_IFREG | 0666, (uid_t)-1, 2000, ALL_CAPS, -EOVERFLOW },	/* unmapped owner */
	};
	struct vfsmount *mnt = vfs_kern_mount(&testfs_type, 0, "testfs", nullptr);
	struct dentry *f;
	struct path p;

	KTEST_ASSERT(tc, !IS_ERR(mnt));
	f = testfs_make(mnt->mnt_root, "f", S_IFREG | 0600);
	KTEST_ASSERT(tc, f);
	p.mnt = mnt;
	p.dentry = f;
	f->d_inode->i_gid = (kgid_t){ 100 };
	for (size_t i = 0; i < ARRAY_SIZE(rows); i++) {
		as_user u(rows[i].fsuid, rows[i].caps);
		int got;

		sysctl_protected_hardlinks = rows[i].protect;
		f->d_inode->i_mode = rows[i].mode;
		f->d_inode->i_uid = (kuid_t){ rows[i].owner };
		got = may_linkat(&p);
		if (got != rows[i].want)
			row_failed(tc, __LINE__, i, got, rows[i].want);
	}
	f->d_inode->i_mode = S_IFREG | 0600;
	f->d_inode->i_uid = GLOBAL_ROOT_UID;
	f->d_inode->i_gid = GLOBAL_ROOT_GID;
	dput(f);
	mntput(mnt);
}

/* An existing object of another user met by an O_CREAT open in a sticky
 * directory. */
static void create_in_sticky_directories(struct ktest_case *tc)
{
	static const struct {
		int fifos, regular;
		umode_t type, dir_mode;
		uid_t dir_uid, owner, fsuid;
		int want;
	} rows[] = {
		{ 0, 1, S_IFREG, 01777, 0, 1000, 2000, -EACCES },
		{ 0, 0, S_IFREG, 01777, 0, 1000, 2000, 0 },
		{ 0, 1, S_IFREG, 01775, 0, 1000, 2000, 0 },	/* group-writable needs 2 */
		{ 0, 2, S_IFREG, 01775, 0, 1000, 2000, -EACCES },
		{ 0, 2, S_IFREG, 01755, 0, 1000, 2000, 0 },	/* writable by the owner only */
		{ 0, 1, S_IFREG, 00777, 0, 1000, 2000, 0 },	/* not sticky */
		{ 0, 1, S_IFREG, 01777, 1000, 1000, 2000, 0 },	/* the directory's owner's */
		{ 0, 1, S_IFREG, 01777, 0, 1000, 1000, 0 },	/* the opener's */
		{ 1, 0, S_IFIFO, 01777, 0, 1000, 2000, -EACCES },
		{ 0, 1, S_IFIFO, 01777, 0, 1000, 2000, 0 },
		{ 1, 0, S_IFIFO, 01775, 0, 1000, 2000, 0 },
		{ 2, 0, S_IFIFO, 01775, 0, 1000, 2000, -EACCES },
		{ 0, 0, S_IFSOCK, 01777, 0, 1000, 2000, -EACCES },	/* other types always */
		{ 0, 0, S_IFSOCK, 01775, 0, 1000, 2000, 0 },
	};
	struct dentry *root = testfs_mount();
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	inode = testfs_new_inode(root->d_sb, S_IFREG | 0644);
	KTEST_ASSERT(tc, inode);
	for (size_t i = 0; i < ARRAY_SIZE(rows); i++) {
		as_user u(rows[i].fsuid, NO_CAPS);
		int got;

		sysctl_protected_fifos = rows[i].fifos;
		sysctl_protected_regular = rows[i].regular;
		inode->i_mode = rows[i].type | 0666;
		inode->i_uid = (kuid_t){ rows[i].owner };
		got = may_create_in_sticky(S_IFDIR | rows[i].dir_mode, (kuid_t){ rows[i].dir_uid },
					   inode);
		if (got != rows[i].want)
			row_failed(tc, __LINE__, i, got, rows[i].want);
	}
	inode->i_mode = S_IFREG | 0644;
	iput(inode);
	testfs_umount(root);
}

/* Removing a name: the directory's write permission and flags, the
 * sticky rule, the victim's flags and its type against the call's. */
static void deletion_rules(struct ktest_case *tc)
{
	static const struct {
		umode_t dir_mode;
		unsigned int dir_flags;
		uid_t dir_uid, victim_uid, fsuid;
		enum caps caps;
		unsigned int victim_flags;
		bool on_dir, isdir;
		int want;
	} rows[] = {
		{ 01777, 0, 0, 1000, 2000, NO_CAPS, 0, false, false, -EPERM },
		{ 01777, 0, 0, 1000, 1000, NO_CAPS, 0, false, false, 0 },	/* owns the victim */
		{ 01777, 0, 2000, 1000, 2000, NO_CAPS, 0, false, false, 0 },	/* owns the directory */
		{ 01777, 0, 0, 1000, 2000, FOWNER_ONLY, 0, false, false, 0 },
		{ 00777, 0, 0, 1000, 2000, NO_CAPS, 0, false, false, 0 },
		{ 00755, 0, 0, 1000, 2000, NO_CAPS, 0, false, false, -EACCES },
		{ 00777, INODE_APPEND_ONLY, 0, 1000, 2000, NO_CAPS, 0, false, false, -EPERM },
		{ 00777, 0, 0, 1000, 2000, ALL_CAPS, INODE_APPEND_ONLY, false, false, -EPERM },
		{ 00777, 0, 0, 1000, 2000, ALL_CAPS, INODE_IMMUTABLE, false, false, -EPERM },
		{ 00777, 0, 0, 1000, 2000, NO_CAPS, 0, false, true, -ENOTDIR },
		{ 00777, 0, 0, 1000, 2000, NO_CAPS, 0, true, false, -EISDIR },
		{ 00777, 0, 0, 1000, 2000, NO_CAPS, 0, true, true, 0 },
		{ 00777, 0, 0, (uid_t)-1, 2000, ALL_CAPS, 0, false, false, -EOVERFLOW },
	};
	struct dentry *root = testfs_mount();
	struct dentry *d, *file, *sub;
	struct inode *dir;

	KTEST_ASSERT(tc, !IS_ERR(root));
	d = testfs_make(root, "d", S_IFDIR | 0777);
	file = d ? testfs_make(d, "f", S_IFREG | 0644) : nullptr;
	sub = d ? testfs_make(d, "s", S_IFDIR | 0755) : nullptr;
	KTEST_ASSERT(tc, d && file && sub);
	dir = d->d_inode;
	for (size_t i = 0; i < ARRAY_SIZE(rows); i++) {
		struct dentry *victim = rows[i].on_dir ? sub : file;
		umode_t type = rows[i].on_dir ? S_IFDIR : S_IFREG;
		int got;

		dir->i_mode = S_IFDIR | rows[i].dir_mode;
		dir->i_flags = rows[i].dir_flags;
		dir->i_uid = (kuid_t){ rows[i].dir_uid };
		victim->d_inode->i_mode = type | 0644;
		victim->d_inode->i_flags = rows[i].victim_flags;
		victim->d_inode->i_uid = (kuid_t){ rows[i].victim_uid };
		{
			as_user u(rows[i].fsuid, rows[i].caps);

			got = may_delete(dir, victim, rows[i].isdir);
		}
		victim->d_inode->i_flags = 0;
		victim->d_inode->i_uid = GLOBAL_ROOT_UID;
		if (got != rows[i].want)
			row_failed(tc, __LINE__, i, got, rows[i].want);
	}
	dir->i_flags = 0;
	dir->i_uid = GLOBAL_ROOT_UID;
	/* The root of a mount is never a victim. */
	KTEST_EXPECT_EQ(tc, may_delete(root->d_inode, root, true), -EBUSY);
	for (struct dentry *e : (struct dentry *[]){ sub, file, d })
		dput(e);
	testfs_umount(root);
}

/* Relative access times: an access time not newer than the modification
 * or change time, or a day old, is updated; one a second younger is not.
 * A row is read again when the clock's second moved under it. */
static void relative_access_time(struct ktest_case *tc)
{
	static const struct {
		long atime_age, mtime_age, ctime_age;	/* seconds before now */
		unsigned int mnt_flags;
		bool want;
	} rows[] = {
		{ 86399, 90000, 90000, MOUNT_RELATIME, false },
		{ 86400, 90000, 90000, MOUNT_RELATIME, true },
		{ 100, 100, 90000, MOUNT_RELATIME, true },	/* mtime as new */
		{ 100, 90000, 50, MOUNT_RELATIME, true },	/* ctime newer */
		{ 100, 90000, 90000, 0, true },			/* strict */
		{ 100, 90000, 90000, MOUNT_NOATIME, false },
		{ 0, 90000, 90000, 0, false },			/* already now */
	};
	struct vfsmount *mnt = vfs_kern_mount(&testfs_type, 0, "testfs", nullptr);
	struct dentry *f;
	struct path p;

	KTEST_ASSERT(tc, !IS_ERR(mnt));
	f = testfs_make(mnt->mnt_root, "f", S_IFREG | 0644);
	KTEST_ASSERT(tc, f);
	p.mnt = mnt;
	p.dentry = f;
	for (size_t i = 0; i < ARRAY_SIZE(rows); i++) {
		struct inode *inode = f->d_inode;
		struct timespec64 now, after;
		bool got;
		unsigned int saved = mnt->mnt_flags;

		do {
			now = current_time(inode);
			inode->i_atime = inode->i_mtime = inode->i_ctime = now;
			inode->i_atime.tv_sec -= rows[i].atime_age;
			inode->i_mtime.tv_sec -= rows[i].mtime_age;
			inode->i_ctime.tv_sec -= rows[i].ctime_age;
			mnt->mnt_flags = (saved & ~(MOUNT_RELATIME | MOUNT_NOATIME)) | rows[i].mnt_flags;
			got = atime_needs_update(&p, inode);
			mnt->mnt_flags = saved;
			after = current_time(inode);
		} while (after.tv_sec != now.tv_sec);
		if (got != rows[i].want)
			row_failed(tc, __LINE__, i, got, rows[i].want);
	}
	dput(f);
	mntput(mnt);
}

/* Truncation to a granularity, and the warning for a granularity of 0. */
static void time_granularity(struct ktest_case *tc)
{
	static const struct {
		unsigned int gran;
		long nsec;
	} rows[] = {
		{ 1, 123456789 }, { 1000, 123456000 }, { 1000000000, 0 }, { 0, 123456789 },
	};

	for (size_t i = 0; i < ARRAY_SIZE(rows); i++) {
		struct timespec64 t = { 77, 123456789 }, r;

		ktest_log_start();
		r = timespec64_trunc(t, rows[i].gran);
		ktest_log_stop();
		KTEST_EXPECT(tc, r.tv_sec == 77 && r.tv_nsec == rows[i].nsec);
		KTEST_EXPECT_EQ(tc, ktest_log_has("illegal file time granularity: 0"),
				rows[i].gran == 0);
	}
}

static struct ktest_case link_rules_cases[] = {
	KTEST_CASE(following_links_in_sticky_directories),
	KTEST_CASE(hard_link_sources),
	KTEST_CASE(create_in_sticky_directories),
	KTEST_CASE(deletion_rules),
	KTEST_CASE(relative_access_time),
	KTEST_CASE(time_granularity),
};
KTEST_SUITE(link_rules, link_rules_cases);

/* Attribute changes of a file owned by 1000:100 through notify_change,
 * counting the calls that reach the file system's setattr.  Rows run in
 * order on one file, its mode and flags set afresh for each. */
static void attribute_change_checks(struct ktest_case *tc)
{
	static const struct {
		const char *what;
		umode_t mode;
		unsigned int i_flags;
		uid_t fsuid;
		enum caps caps;
		unsigned int valid;
		umode_t ia_mode;
		bool unmapped_uid;
		bool past_maxbytes;
		int want;
		bool reaches_fs;
		umode_t mode_after;	/* 0: not checked */
	} rows[] = {
		{ "chmod of an append-only file", 0644, INODE_APPEND_ONLY, 1000, NO_CAPS, IA_MODE,
		  0600, false, false, -EPERM, false, 0 },
		{ "truncation of an append-only file", 0644, INODE_APPEND_ONLY, 1000, NO_CAPS,
		  IA_SIZE, 0, false, false, 0, true, 0 },
		{ "kill-suid without set-user-ID", 0755, 0, 1000, NO_CAPS, IA_KILL_SUID, 0, false,
		  false, 0, false, 0755 },
		{ "kill-sgid without group execute", 02644, 0, 1000, NO_CAPS, IA_KILL_SGID, 0, false,
		  false, 0, false, 02644 },
		{ "kill-suid with set-user-ID", 04755, 0, 1000, NO_CAPS, IA_KILL_SUID, 0, false, false,
		  0, true, 0755 },
		{ "chown to an unmapped user", 0644, 0, 0, ALL_CAPS, IA_UID, 0, true, false,
		  -EOVERFLOW, false, 0 },
		{ "growth past the largest size", 0644, 0, 1000, NO_CAPS, IA_SIZE, 0, false, true,
		  -EFBIG, true, 0 },
		{ "explicit times by a non-owner", 0666, 0, 2000, NO_CAPS,
		  IA_ATIME | IA_MTIME | IA_ATIME_SET | IA_MTIME_SET | IA_TIMES_SET, 0, false, false,
		  -EPERM, true, 0 },
		{ "explicit times by a non-owner with CAP_FOWNER", 0666, 0, 2000, FOWNER_ONLY,
		  IA_ATIME | IA_MTIME | IA_ATIME_SET | IA_MTIME_SET | IA_TIMES_SET, 0, false, false,
		  0, true, 0 },
		{ "times to now by a writer", 0666, 0, 2000, NO_CAPS, IA_ATIME | IA_MTIME | IA_TOUCH,
		  0, false, false, 0, true, 0 },
		{ "times to now by a non-writer", 0644, 0, 2000, NO_CAPS,
		  IA_ATIME | IA_MTIME | IA_TOUCH, 0, false, false, -EACCES, false, 0 },
		{ "set-group-ID outside the file's group", 0644, 0, 1000, NO_CAPS, IA_MODE, 02755,
		  false, false, 0, true, 0755 },
		{ "set-group-ID outside the group with CAP_FSETID", 0644, 0, 1000, ALL_CAPS, IA_MODE,
		  02755, false, false, 0, true, 02755 },
	};
	struct dentry *root = testfs_mount();
	struct dentry *f;
	struct inode *inode;

	KTEST_ASSERT(tc, !IS_ERR(root));
	f = testfs_make(root, "f", S_IFREG | 0644);
	KTEST_ASSERT(tc, f);
	inode = f->d_inode;
	for (size_t i = 0; i < ARRAY_SIZE(rows); i++) {
		struct iattr attr = {};
		int before, got;
		bool reached;

		inode->i_mode = S_IFREG | rows[i].mode;
		inode->i_flags = rows[i].i_flags;
		inode->i_uid = (kuid_t){ 1000 };
		inode->i_gid = (kgid_t){ 100 };
		attr.ia_valid = rows[i].valid;
		attr.ia_mode = S_IFREG | rows[i].ia_mode;
		attr.ia_uid = rows[i].unmapped_uid ? INVALID_UID : (kuid_t){ 5 };
		attr.ia_size = rows[i].past_maxbytes ? root->d_sb->s_maxbytes + 1 : 0;
		before = atomic_read(&testfs_setattrs);
		{
			as_user u(rows[i].fsuid, rows[i].caps);

			inode_lock(inode);
			got = notify_change(f, &attr, nullptr);
			inode_unlock(inode);
		}
		reached = atomic_read(&testfs_setattrs) != before;
		if (got != rows[i].want || reached != rows[i].reaches_fs ||
		    (rows[i].mode_after && (inode->i_mode & 07777) != rows[i].mode_after)) {
			char what[160];

			snprintf(what, sizeof(what), "%s: %d, file system %s, mode %o", rows[i].what,
				 got, reached ? "called" : "not called", inode->i_mode & 07777);
			ktest_fail(tc, __FILE__, __LINE__, what);
		}
	}
	inode->i_flags = 0;
	inode->i_uid = GLOBAL_ROOT_UID;
	inode->i_gid = GLOBAL_ROOT_GID;
	dput(f);
	testfs_umount(root);
}

static struct ktest_case attr_rules_cases[] = {
	KTEST_CASE(attribute_change_checks),
};
KTEST_SUITE(attr_rules, attr_rules_cases);
