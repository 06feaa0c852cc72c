/* In-kernel suite of mount records and namespaces: write access on
 * read-only mounts and the switch to read-only under a writer (through
 * the mount call, as a program makes it), kernel unmounts of nothing,
 * and copies of the mount namespace. */

#include <asm/ptrace.h>
#include <asm/syscall.h>
#include <asm/uaccess.h>
#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/fs_struct.h>
#include <tarel/ktest.h>
#include <tarel/mnt_namespace.h>
#include <tarel/mount.h>
#include <tarel/namei.h>
#include <tarel/nsproxy.h>
#include <tarel/sched.h>
#include <tarel/string.h>

#include "internal.h"
#include "mount.h"
#include "testfs_ktest.h"

#define NR_mount 165
#define MS_RDONLY_FLAG 1
#define MS_REMOUNT_FLAG 32
#define MS_BIND_FLAG 4096

static long mount_call(const char *dev, const char *dir, const char *type, unsigned long flags,
		       const char *data = nullptr)
{
	struct pt_regs regs = {};
	mm_segment_t old = get_fs();
	long ret;

	regs.di = (unsigned long)dev;
	regs.si = (unsigned long)dir;
	regs.dx = (unsigned long)type;
	regs.r10 = flags;
	regs.r8 = (unsigned long)data;
	set_fs(KERNEL_DS);
	ret = sys_call_table[NR_mount](&regs);
	set_fs(old);
	return ret;
}

/* A held writer keeps a mount from turning read-only; once it is, a
 * writer is refused with -EROFS, and the super block stays writable
 * through its other mounts. */
static void read_only_mount_and_writers(struct ktest_case *tc)
{
	struct path root;
	struct vfsmount *mnt;

	KTEST_ASSERT(tc, testfs_attach("/ro", &root) == 0);
	mnt = root.mnt;
	KTEST_EXPECT_EQ(tc, mnt_want_write(mnt), 0);
	KTEST_EXPECT_EQ(tc, mount_call(nullptr, "/ro", nullptr,
				       MS_REMOUNT_FLAG | MS_BIND_FLAG | MS_RDONLY_FLAG),
			-EBUSY);
	KTEST_EXPECT(tc, !__mnt_is_readonly(mnt));
	mnt_drop_write(mnt);
	KTEST_EXPECT_EQ(tc, mount_call(nullptr, "/ro", nullptr,
				       MS_REMOUNT_FLAG | MS_BIND_FLAG | MS_RDONLY_FLAG),
			0);
	KTEST_EXPECT(tc, __mnt_is_readonly(mnt));
	KTEST_EXPECT_EQ(tc, mnt_want_write(mnt), -EROFS);
	KTEST_EXPECT(tc, !sb_rdonly(mnt->mnt_sb));
	/* A directory operation through the mount is refused the same way. */
	{
		struct path parent;
		struct dentry *d = kern_path_create(AT_FDCWD, "/ro/x", &parent, 0);

		KTEST_EXPECT(tc, d == ERR_PTR(-EROFS));
		if (!IS_ERR(d))
			done_path_create(&parent, d);
	}
	KTEST_EXPECT_EQ(tc, mount_call(nullptr, "/ro", nullptr, MS_REMOUNT_FLAG | MS_BIND_FLAG), 0);
	KTEST_EXPECT_EQ(tc, mnt_want_write(mnt), 0);
	mnt_drop_write(mnt);
	testfs_detach("/ro", &root);
}

static void kern_unmount_of_nothing(struct ktest_case *tc)
{
	kern_unmount(nullptr);
	kern_unmount((struct vfsmount *)ERR_PTR(-ENOMEM));
	KTEST_EXPECT(tc, true);
}

/* Without the new-namespace flag the namespace itself comes back with one
 * more reference; with it every mount is copied into a new namespace and
 * the given root and working directory move to the copies. */
static void namespace_copies(struct ktest_case *tc)
{
	struct mnt_namespace *ns = current->nsproxy->mnt_ns;
	struct mnt_namespace *same, *copy;
	struct fs_struct *fs;
	struct path sub;
	struct mount *m;
	int count, mounts = 0, in_copy = 0;

	KTEST_ASSERT(tc, ns);
	KTEST_ASSERT(tc, testfs_attach("/nscopy", &sub) == 0);
	count = atomic_read(&ns->count);
	same = copy_mnt_ns(0, ns, ns->user_ns, current->fs);
	KTEST_EXPECT(tc, same == ns);
	KTEST_EXPECT_EQ(tc, atomic_read(&ns->count), count + 1);
	put_mnt_ns(same);
	KTEST_EXPECT_EQ(tc, atomic_read(&ns->count), count);

	fs = copy_fs_struct(current->fs);
	KTEST_ASSERT(tc, fs);
	copy = copy_mnt_ns(CLONE_NEWNS, ns, ns->user_ns, fs);
	KTEST_ASSERT(tc, !IS_ERR(copy) && copy != ns);
	KTEST_EXPECT_EQ(tc, copy->mounts, ns->mounts);
	list_for_each_entry(m, &copy->list, mnt_list) {
		mounts++;
		if (m->mnt_ns == copy)
			in_copy++;
	}
	KTEST_EXPECT_EQ(tc, mounts, (int)ns->mounts);
	KTEST_EXPECT_EQ(tc, in_copy, mounts);
	KTEST_EXPECT(tc, fs->root.mnt == &copy->root->mnt);
	KTEST_EXPECT(tc, real_mount(fs->root.mnt)->mnt_ns == copy);
	KTEST_EXPECT(tc, real_mount(fs->pwd.mnt)->mnt_ns == copy);
	KTEST_EXPECT(tc, fs->root.dentry == current->fs->root.dentry);
	/* The test mount has its copy in the new namespace, on the same
	 * super block. */
	{
		struct path p;

		KTEST_EXPECT_EQ(tc, vfs_path_lookup(fs->root.dentry, fs->root.mnt, "/nscopy", 0, &p),
				0);
		KTEST_EXPECT(tc, p.mnt != sub.mnt && p.mnt->mnt_sb == sub.mnt->mnt_sb);
		KTEST_EXPECT(tc, real_mount(p.mnt)->mnt_ns == copy);
		path_put(&p);
	}
	free_fs_struct(fs);
	put_mnt_ns(copy);
	testfs_detach("/nscopy", &sub);
}

/* The first tree: rootfs is ramfs (tmpfs is not built), locked in place
 * as the boot task's root.  A ramfs takes its root's mode from "mode="
 * in octal, refuses a value that is not, and ignores other options; mount data given as kernel strings
 * under the kernel limit is read as a program's is. */
static void rootfs_and_ramfs_options(struct ktest_case *tc)
{
	static const struct {
		const char *data;
		long want;
		umode_t mode;
	} rows[] = {
		{ "mode=0700", 0, 0700 },
		{ "mode=9", -EINVAL, 0 },
		{ "size=1m,nr_inodes=5,mode=1777", 0, 01777 },
		{ nullptr, 0, 0755 },
	};
	struct path root;

	get_fs_root(current->fs, &root);
	KTEST_EXPECT_EQ(tc, root.mnt->mnt_sb->s_magic, 0x858458f6UL);
	KTEST_EXPECT(tc, !strcmp(root.mnt->mnt_sb->s_type->name, "rootfs"));
	KTEST_EXPECT(tc, root.mnt->mnt_flags & MOUNT_LOCKED);
	KTEST_EXPECT(tc, root.dentry == root.mnt->mnt_root);
	path_put(&root);

	{
		struct path parent;
		struct dentry *d = kern_path_create(AT_FDCWD, "/ramopts", &parent, 0);

		KTEST_ASSERT(tc, !IS_ERR(d));
		KTEST_EXPECT_EQ(tc, vfs_mkdir(parent.dentry->d_inode, d, 0755), 0);
		done_path_create(&parent, d);
	}
	for (size_t i = 0; i < ARRAY_SIZE(rows); i++) {
		long got = mount_call("none", "/ramopts", "ramfs", 0, rows[i].data);
		struct path p;

		KTEST_EXPECT_EQ(tc, got, rows[i].want);
		if (got)
			continue;
		KTEST_EXPECT_EQ(tc, kern_path("/ramopts", 0, &p), 0);
		KTEST_EXPECT_EQ(tc, p.dentry->d_inode->i_mode & 07777, rows[i].mode);
		KTEST_EXPECT(tc, p.mnt->mnt_sb->s_magic == 0x858458f6UL);
		path_put(&p);
		KTEST_EXPECT_EQ(tc, ksys_umount((char __user *)"/ramopts", 0), -EFAULT);
		{
			mm_segment_t old = get_fs();

			set_fs(KERNEL_DS);
			KTEST_EXPECT_EQ(tc, ksys_umount((char __user *)"/ramopts", 0), 0);
			set_fs(old);
		}
	}
}

static struct ktest_case mounts_cases[] = {
	KTEST_CASE(rootfs_and_ramfs_options),
	KTEST_CASE(read_only_mount_and_writers),
	KTEST_CASE(kern_unmount_of_nothing),
	KTEST_CASE(namespace_copies),
};
KTEST_SUITE(mounts, mounts_cases);
