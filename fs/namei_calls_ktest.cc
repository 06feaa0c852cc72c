/* In-kernel suite of the directory-changing and mount system calls,
 * entered through the 64-bit table by number as a program enters them,
 * on a directory of the root file system with a test file system mounted
 * inside.  Names are kernel strings read under the kernel limit; bad
 * addresses are tried under both limits. */

#include <asm/ptrace.h>
#include <asm/syscall.h>
#include <asm/uaccess.h>
#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/ktest.h>
#include <tarel/namei.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "testfs_ktest.h"

/* The numbers programs call. */
enum {
	NR_rename = 82,
	NR_mkdir = 83,
	NR_rmdir = 84,
	NR_link = 86,
	NR_unlink = 87,
	NR_symlink = 88,
	NR_mknod = 133,
	NR_mount = 165,
	NR_umount2 = 166,
	NR_mkdirat = 258,
	NR_unlinkat = 263,
	NR_renameat2 = 316,
};

#define RENAME_NOREPLACE_FLAG 1
#define BAD_ADDRESS 0x8000000000000000UL

static long call(int nr, unsigned long a0 = 0, unsigned long a1 = 0, unsigned long a2 = 0,
		 unsigned long a3 = 0, unsigned long a4 = 0)
{
	struct pt_regs regs = {};

	regs.di = a0;
	regs.si = a1;
	regs.dx = a2;
	regs.r10 = a3;
	regs.r8 = a4;
	return sys_call_table[nr](&regs);
}

static unsigned long s(const char *str)
{
	return (unsigned long)str;
}

static unsigned long fd(int dfd)
{
	return (unsigned long)(long)dfd;
}

/* The kernel limit for the rest of a scope. */
struct kernel_limit {
	mm_segment_t old;

	kernel_limit() : old(get_fs()) { set_fs(KERNEL_DS); }
	~kernel_limit() { set_fs(old); }
	kernel_limit(const kernel_limit &) = delete;
	kernel_limit &operator=(const kernel_limit &) = delete;
};

static bool exists(const char *name, struct inode **inode = nullptr)
{
	struct path p;

	if (kern_path(name, 0, &p))
		return false;
	if (inode)
		*inode = p.dentry->d_inode;
	path_put(&p);
	return true;
}

struct call_case {
	const char *what;
	int nr;
	unsigned long a[5];
	long want;
};

static void run_cases(struct ktest_case *tc, const struct call_case *cases, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		const struct call_case &c = cases[i];
		long got = call(c.nr, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4]);

		if (got != c.want) {
			char what[128];

			snprintf(what, sizeof(what), "%s: %ld, not %ld", c.what, got, c.want);
			ktest_fail(tc, __FILE__, __LINE__, what);
		}
	}
}

/* One table, run in order: each row builds on the ones before. */
static void directory_calls_table(struct ktest_case *tc)
{
	kernel_limit limit;
	struct path m;
	const unsigned long cwd = fd(AT_FDCWD);
	const struct call_case setup[] = {
		{ "mkdir /calls", NR_mkdir, { s("/calls"), 0755 }, 0 },
		{ "mknod f", NR_mknod, { s("/calls/f"), S_IFREG | 0644, 0 }, 0 },
		{ "mkdir d", NR_mkdir, { s("/calls/d"), 0777 }, 0 },
		{ "mkdirat d/sub", NR_mkdirat, { cwd, s("/calls/d/sub"), 0755 }, 0 },
	};
	/* Link bodies of the root file system need the page cache: the
	 * links go on the test file system. */
	const struct call_case links[] = {
		{ "symlink dl", NR_symlink, { s("d"), s("/calls/m/dl") }, 0 },
		{ "symlink dangling", NR_symlink, { s("nowhere"), s("/calls/m/dangling") }, 0 },
	};
	const struct call_case cases[] = {
		{ "mkdir of an existing name", NR_mkdir, { s("/calls/d"), 0755 }, -EEXIST },
		{ "mkdir d/.", NR_mkdir, { s("/calls/d/."), 0755 }, -EEXIST },
		{ "symlink onto a name", NR_symlink, { s("x"), s("/calls/f") }, -EEXIST },
		{ "symlink onto a dangling link", NR_symlink, { s("x"), s("/calls/m/dangling") },
		  -EEXIST },
		{ "symlink with an empty body", NR_symlink, { s(""), s("/calls/e") }, -ENOENT },
		{ "mkdir new/", NR_mkdir, { s("/calls/new/"), 0755 }, 0 },
		{ "mknod nf/", NR_mknod, { s("/calls/nf/"), S_IFREG | 0644, 0 }, -ENOENT },
		{ "mknod of a directory type", NR_mknod, { s("/calls/nd"), S_IFDIR | 0755, 0 },
		  -EPERM },
		{ "mknod of type 0110000", NR_mknod, { s("/calls/nx"), 0110000 | 0644, 0 },
		  -EINVAL },
		{ "mknod of type 0", NR_mknod, { s("/calls/zero"), 0644, 0 }, 0 },
		{ "unlink f/", NR_unlink, { s("/calls/f/") }, -ENOTDIR },
		{ "unlink of a directory", NR_unlink, { s("/calls/new") }, -EISDIR },
		{ "unlink d/..", NR_unlink, { s("/calls/d/..") }, -EISDIR },
		{ "unlinkat flag 0x100", NR_unlinkat, { cwd, s("/calls/f"), 0x100 }, -EINVAL },
		{ "rmdir d/.", NR_rmdir, { s("/calls/d/.") }, -EINVAL },
		{ "rmdir d/..", NR_rmdir, { s("/calls/d/..") }, -ENOTEMPTY },
		{ "rmdir /", NR_rmdir, { s("/") }, -EBUSY },
		{ "rmdir of a mount point", NR_rmdir, { s("/calls/m") }, -EBUSY },
		{ "rmdir of a file", NR_rmdir, { s("/calls/f") }, -ENOTDIR },
		{ "rmdir of a full directory", NR_rmdir, { s("/calls/d") }, -ENOTEMPTY },
		{ "rename of a file to n/", NR_rename, { s("/calls/f"), s("/calls/n/") }, -ENOTDIR },
		{ "rename of a directory to n2/", NR_rename, { s("/calls/new"), s("/calls/n2/") }, 0 },
		{ "noreplace onto d/.", NR_renameat2,
		  { cwd, s("/calls/d/sub"), cwd, s("/calls/d/."), RENAME_NOREPLACE_FLAG }, -EEXIST },
		{ "rename onto d/.", NR_renameat2, { cwd, s("/calls/d/sub"), cwd, s("/calls/d/."), 0 },
		  -EBUSY },
		{ "rename of d/.", NR_rename, { s("/calls/d/."), s("/calls/x") }, -EBUSY },
		{ "exchange with noreplace", NR_renameat2,
		  { cwd, s("/calls/f"), cwd, s("/calls/d"), 2 | RENAME_NOREPLACE_FLAG }, -EINVAL },
		{ "unknown rename flag", NR_renameat2, { cwd, s("/calls/f"), cwd, s("/calls/y"), 8 },
		  -EINVAL },
		{ "rename into its own subtree", NR_rename, { s("/calls/d"), s("/calls/d/sub/x") },
		  -EINVAL },
		{ "rename onto its ancestor", NR_rename, { s("/calls/d/sub"), s("/calls/d") },
		  -ENOTEMPTY },
		{ "rename across mounts", NR_rename, { s("/calls/f"), s("/calls/m/f") }, -EXDEV },
		{ "link across mounts", NR_link, { s("/calls/f"), s("/calls/m/f") }, -EXDEV },
		{ "rename of a missing name", NR_rename, { s("/calls/none"), s("/calls/y") },
		  -ENOENT },
		{ "link f to g", NR_link, { s("/calls/f"), s("/calls/g") }, 0 },
		{ "rename of a link onto its twin", NR_rename, { s("/calls/f"), s("/calls/g") }, 0 },
		{ "link of a directory", NR_link, { s("/calls/d"), s("/calls/d2") }, -EPERM },
		{ "mkdirat from a closed descriptor", NR_mkdirat, { fd(1000), s("x"), 0755 },
		  -EBADF },
		{ "rmdir through unlinkat", NR_unlinkat, { cwd, s("/calls/d/sub"), 0x200 }, 0 },
		{ "rmdir of a missing name", NR_rmdir, { s("/calls/d/sub") }, -ENOENT },
	};
	struct inode *f = nullptr, *g = nullptr;

	run_cases(tc, setup, ARRAY_SIZE(setup));
	KTEST_ASSERT(tc, exists("/calls/d/sub"));
	KTEST_ASSERT(tc, testfs_attach("/calls/m", &m) == 0);
	run_cases(tc, links, ARRAY_SIZE(links));
	run_cases(tc, cases, ARRAY_SIZE(cases));

	/* The twin rename left both names on one inode. */
	KTEST_EXPECT(tc, exists("/calls/f", &f) && exists("/calls/g", &g) && f == g);
	KTEST_EXPECT(tc, exists("/calls/n2") && !exists("/calls/new"));
	KTEST_EXPECT(tc, exists("/calls/zero", &f) && S_ISREG(f->i_mode));
	/* The creating calls applied the umask of the boot task (022). */
	KTEST_EXPECT(tc, exists("/calls/d", &f) && (f->i_mode & 07777) == 0755);
	KTEST_EXPECT(tc, exists("/calls/m/dl", &f) && S_ISLNK(f->i_mode));
	testfs_detach("/calls/m", &m);
}

/* Name lengths: a component of 255 bytes is looked up, one of 256 is
 * refused by the root file system; a path of 4095 bytes is walked, one
 * of 4096 is refused before any walk. */
static void name_length_limits(struct ktest_case *tc)
{
	kernel_limit limit;
	const size_t size = 4097 + 16;
	char *name = (char *)kmalloc(size, GFP_KERNEL);
	size_t len;

	KTEST_ASSERT(tc, name);
	KTEST_EXPECT_EQ(tc, call(NR_mkdir, s("/lengths"), 0755), 0);

	strscpy(name, "/lengths/", size);
	memset(name + 9, 'a', 255);
	name[9 + 255] = '\0';
	KTEST_EXPECT_EQ(tc, call(NR_rmdir, s(name)), -ENOENT);
	KTEST_EXPECT_EQ(tc, call(NR_mkdir, s(name), 0755), 0);
	KTEST_EXPECT_EQ(tc, call(NR_rmdir, s(name)), 0);
	name[9 + 255] = 'a';
	name[9 + 256] = '\0';
	KTEST_EXPECT_EQ(tc, call(NR_rmdir, s(name)), -ENAMETOOLONG);
	KTEST_EXPECT_EQ(tc, call(NR_mkdir, s(name), 0755), -ENAMETOOLONG);

	/* "/lengths/" then "./" repeated, then "p": 4095 and 4096 bytes. */
	static const size_t lengths[] = { 4095, 4096 };

	for (size_t want : lengths) {
		strscpy(name, "/lengths/", size);
		len = 9;
		while (len + 2 < want) {
			memcpy(name + len, "./", 2);
			len += 2;
		}
		while (len < want - 1)
			name[len++] = '/';
		name[len++] = 'p';
		name[len] = '\0';
		KTEST_ASSERT(tc, strlen(name) == want);
		KTEST_EXPECT_EQ(tc, call(NR_mkdir, s(name), 0755), want == 4095 ? 0 : -ENAMETOOLONG);
	}
	KTEST_EXPECT(tc, exists("/lengths/p"));
	kfree(name);
}

/* Addresses a program may hand in: one that faults under the kernel
 * limit, and a kernel address under the user limit; each call gives
 * -EFAULT whichever of its names is bad, and changes nothing. */
static void bad_addresses_give_efault(struct ktest_case *tc)
{
	static const char good[] = "/faults/x";
	const unsigned long cwd = fd(AT_FDCWD);

	{
		kernel_limit limit;

		KTEST_ASSERT(tc, call(NR_mkdir, s("/faults"), 0755) == 0);
	}
	for (int kernel = 0; kernel < 2; kernel++) {
		mm_segment_t old = get_fs();
		const unsigned long bad = kernel ? BAD_ADDRESS : s(good);
		const unsigned long other = s("/faults/y");

		if (kernel)
			set_fs(KERNEL_DS);
		const struct call_case cases[] = {
			{ "mkdir", NR_mkdir, { bad, 0755 }, -EFAULT },
			{ "mkdirat", NR_mkdirat, { cwd, bad, 0755 }, -EFAULT },
			{ "mknod", NR_mknod, { bad, S_IFREG | 0644, 0 }, -EFAULT },
			{ "rmdir", NR_rmdir, { bad }, -EFAULT },
			{ "unlink", NR_unlink, { bad }, -EFAULT },
			{ "unlinkat removedir", NR_unlinkat, { cwd, bad, 0x200 }, -EFAULT },
			{ "symlink body", NR_symlink, { bad, other }, -EFAULT },
			{ "symlink name", NR_symlink, { other, bad }, -EFAULT },
			{ "link old", NR_link, { bad, other }, -EFAULT },
			{ "rename old", NR_rename, { bad, other }, -EFAULT },
			{ "renameat2 new", NR_renameat2, { cwd, s("/faults"), cwd, bad, 0 }, -EFAULT },
			{ "mount directory", NR_mount, { s("none"), bad, s("ramfs"), 0, 0 }, -EFAULT },
			{ "umount", NR_umount2, { bad, 0 }, -EFAULT },
		};
		/* Under the user limit every kernel address is bad: the
		 * first name read faults whichever it is. */
		run_cases(tc, cases, ARRAY_SIZE(cases));
		set_fs(old);
	}
	KTEST_EXPECT(tc, !exists("/faults/x") && !exists("/faults/y"));
}

/* mount and umount through the table: a ramfs over a directory hides
 * what is below it until it is unmounted. */
static void mount_and_umount_calls(struct ktest_case *tc)
{
	kernel_limit limit;
	struct inode *below = nullptr, *top = nullptr;

	KTEST_ASSERT(tc, call(NR_mkdir, s("/mnt_calls"), 0755) == 0);
	KTEST_ASSERT(tc, call(NR_mkdir, s("/mnt_calls/below"), 0755) == 0);
	KTEST_EXPECT(tc, exists("/mnt_calls", &below));
	KTEST_EXPECT_EQ(tc, call(NR_mount, s("none"), s("/mnt_calls"), s("nosuchfs"), 0, 0),
			-ENODEV);
	KTEST_EXPECT_EQ(tc, call(NR_mount, s("none"), s("/mnt_calls/missing"), s("ramfs"), 0, 0),
			-ENOENT);
	KTEST_EXPECT_EQ(tc, call(NR_mount, s("none"), s("/mnt_calls"), s("ramfs"), 0, 0), 0);
	KTEST_EXPECT(tc, exists("/mnt_calls", &top) && top != below);
	KTEST_EXPECT(tc, !exists("/mnt_calls/below"));
	KTEST_EXPECT_EQ(tc, call(NR_mkdir, s("/mnt_calls/above"), 0755), 0);
	KTEST_EXPECT_EQ(tc, call(NR_rename, s("/mnt_calls/above"), s("/mnt_calls_above")),
			-EXDEV);
	KTEST_EXPECT_EQ(tc, call(NR_umount2, s("/mnt_calls"), 0x10), -EINVAL);
	KTEST_EXPECT_EQ(tc, call(NR_umount2, s("/mnt_calls/above"), 0), -EINVAL);
	KTEST_EXPECT_EQ(tc, call(NR_umount2, s("/mnt_calls"), 0), 0);
	KTEST_EXPECT(tc, exists("/mnt_calls/below") && !exists("/mnt_calls/above"));
	KTEST_EXPECT_EQ(tc, call(NR_umount2, s("/mnt_calls"), 0), -EINVAL);
}

static struct ktest_case namei_calls_cases[] = {
	KTEST_CASE(directory_calls_table),
	KTEST_CASE(name_length_limits),
	KTEST_CASE(bad_addresses_give_efault),
	KTEST_CASE(mount_and_umount_calls),
};
KTEST_SUITE(namei_calls, namei_calls_cases);
