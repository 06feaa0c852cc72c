/* The file system core's records: super blocks, inodes, open files, the
 * page cache of an inode, file-system types, and the operation tables
 * through which a file system plugs into the core.
 *
 * Lock order (outermost first): mount write access, then the super
 * block's freeze levels; s_umount is never taken under sb_lock;
 * inode_hash_lock -> i_lock, s_inode_list_lock -> i_lock, and
 * i_lock -> parent d_lock -> child d_lock -> hash-bucket lock.  Shrinkers
 * only try-lock i_lock and d_lock.  In this configuration every one of
 * these locks sleeps except the hash-bucket locks. */
#ifndef _TAREL_FS_H
#define _TAREL_FS_H

#include <tarel/atomic.h>
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/dcache.h>
#include <tarel/err.h>
#include <tarel/errseq.h>
#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/list_lru.h>
#include <tarel/mount.h>
#include <tarel/mutex.h>
#include <tarel/path.h>
#include <tarel/percpu-rwsem.h>
#include <tarel/radix-tree.h>
#include <tarel/rbtree.h>
#include <tarel/rwlock.h>
#include <tarel/rwsem.h>
#include <tarel/shrinker.h>
#include <tarel/spinlock.h>
#include <tarel/time64.h>
#include <tarel/types.h>
#include <tarel/user_namespace.h>
#include <tarel/wait.h>
#include <tarel/wait_bit.h>
#include <tarel/workqueue.h>

#ifdef TAREL_HOSTED
/* Host tests see the C library's types too, of other widths. */
#define dev_t tarel_dev_t
#define blkcnt_t tarel_blkcnt_t
#endif
typedef u32 dev_t;
typedef u32 fmode_t;
/* Who owns a lock or a directory-notification request: a descriptor table. */
typedef void *fl_owner_t;
typedef u64 blkcnt_t;

#define MINORBITS 20
#define MINORMASK ((1U << MINORBITS) - 1)
#define MAJOR(dev) ((unsigned int)((dev) >> MINORBITS))
#define MINOR(dev) ((unsigned int)((dev) & MINORMASK))
#define MKDEV(ma, mi) (((ma) << MINORBITS) | (mi))
#define DEV_MAJOR(dev) MAJOR(dev)
#define DEV_MINOR(dev) MINOR(dev)
#define MAKE_DEV(ma, mi) MKDEV(ma, mi)

#define PATH_MAX 4096
#define NAME_MAX 255

/* File types and permission bits of i_mode (octal, as POSIX has them). */
#define S_IFMT 00170000
#define S_IFSOCK 0140000
#define S_IFLNK 0120000
#define S_IFREG 0100000
#define S_IFBLK 0060000
#define S_IFDIR 0040000
#define S_IFCHR 0020000
#define S_IFIFO 0010000
#define S_ISUID 0004000
#define S_ISGID 0002000
#define S_ISVTX 0001000
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#define S_ISREG(m) (((m) & S_IFMT) == S_IFREG)
#define S_ISDIR(m) (((m) & S_IFMT) == S_IFDIR)
#define S_ISCHR(m) (((m) & S_IFMT) == S_IFCHR)
#define S_ISBLK(m) (((m) & S_IFMT) == S_IFBLK)
#define S_ISFIFO(m) (((m) & S_IFMT) == S_IFIFO)
#define S_ISSOCK(m) (((m) & S_IFMT) == S_IFSOCK)
#define S_IRWXU 00700
#define S_IRUSR 00400
#define S_IWUSR 00200
#define S_IXUSR 00100
#define S_IRWXG 00070
#define S_IRGRP 00040
#define S_IWGRP 00020
#define S_IXGRP 00010
#define S_IRWXO 00007
#define S_IROTH 00004
#define S_IWOTH 00002
#define S_IXOTH 00001
#define S_IRWXUGO (S_IRWXU | S_IRWXG | S_IRWXO)
#define S_IALLUGO (S_ISUID | S_ISGID | S_ISVTX | S_IRWXUGO)
#define S_IRUGO (S_IRUSR | S_IRGRP | S_IROTH)
#define S_IWUGO (S_IWUSR | S_IWGRP | S_IWOTH)
#define S_IXUGO (S_IXUSR | S_IXGRP | S_IXOTH)

/* Permission mask bits of inode_permission. */
/* Rename flags: swap the two names. */
#ifdef TAREL_HOSTED
#undef RENAME_EXCHANGE /* the C library's, of the same value */
#endif
#define RENAME_EXCHANGE 0x2

/* What a whole-file read into the kernel is for. */
enum kernel_read_file_id : int {
	READING_UNKNOWN,
	READING_FIRMWARE,
	READING_FIRMWARE_PREALLOC_BUFFER,
	READING_MODULE,
	READING_KEXEC_IMAGE,
	READING_KEXEC_INITRAMFS,
	READING_POLICY,
	READING_X509_CERTIFICATE,
	READING_MAX_ID,
};

#define PERM_EXEC 0x1
#define PERM_WRITE 0x2
#define PERM_READ 0x4
#define PERM_APPEND 0x8
#define PERM_ACCESS 0x10
#define PERM_OPEN 0x20
#define PERM_CHDIR 0x40
#define PERM_NOT_BLOCK 0x80

/* i_state */
#define I_DIRTY_SYNC 0x1
#define I_DIRTY_DATASYNC 0x2
#define I_DIRTY_PAGES 0x4
#define __I_NEW 3
#define I_NEW (1 << __I_NEW)
#define I_WILL_FREE 0x10
#define I_FREEING 0x20
#define I_CLEAR 0x40
#define I_SYNC 0x80
#define I_REFERENCED 0x100
#define __I_DIO_WAKEUP 9
#define I_DIRECT_IO_WAKE (1 << __I_DIO_WAKEUP)
#define I_TMPFILE_LINKABLE 0x400
#define I_DIRTY_TIME 0x800
#define I_WB_SWITCHING 0x2000
#define I_IN_CREATION 0x8000
#define I_DIRTY_EAGER (I_DIRTY_SYNC | I_DIRTY_DATASYNC | I_DIRTY_PAGES)
#define I_DIRTY_ANY (I_DIRTY_EAGER | I_DIRTY_TIME)

/* i_flags */
#define INODE_SYNC 0x1
#define INODE_NOATIME 0x2
#define INODE_APPEND_ONLY 0x4
#define INODE_IMMUTABLE 0x8
#define INODE_DEAD 0x10
#define INODE_NOQUOTA 0x20
#define INODE_DIRSYNC 0x40
#define INODE_NOCMTIME 0x80
#define INODE_SWAPFILE 0x100
#define INODE_PRIVATE 0x200
#define INODE_AUTOMOUNT 0x800
#define INODE_NOSEC 0x1000

/* i_opflags */
#define INODE_OP_FASTPERM 0x1
#define INODE_OP_LOOKUP 0x2
#define INODE_OP_NOFOLLOW 0x4
#define INODE_OP_XATTR 0x8
/* A symbolic link without a readlink operation: read its body. */
#define INODE_OP_DEFAULT_READLINK 0x10

/* s_flags */
#define SUPER_RDONLY 0x1
#define SUPER_NOSUID 0x2
#define SUPER_NODEV 0x4
#define SUPER_NOEXEC 0x8
#define SUPER_SYNCHRONOUS 0x10
#define SUPER_MANDLOCK 0x40
#define SUPER_DIRSYNC 0x80
#define SUPER_NOATIME 0x400
#define SUPER_NODIRATIME 0x800
#define SUPER_SILENT 0x8000
#define SUPER_POSIXACL 0x10000
#define SUPER_KERNMOUNT 0x400000
#define SUPER_I_VERSION 0x800000
#define SUPER_LAZYTIME 0x2000000
#define SUPER_SUBMOUNT 0x4000000
#define SUPER_NOSEC 0x10000000
#define SUPER_BORN 0x20000000
#define SUPER_ACTIVE 0x40000000
#define SUPER_NOUSER 0x80000000

/* Flags a remount may change: read-only, synchronous, mandatory locks,
 * change counter, lazy times. */
#define MS_RMT_MASK 0x2800051

/* Flags of the mount system call. */
#define MS_RDONLY 0x1
#define MS_NOSUID 0x2
#define MS_NODEV 0x4
#define MS_NOEXEC 0x8
#define MS_SYNCHRONOUS 0x10
#define MS_REMOUNT 0x20
#define MS_MANDLOCK 0x40
#define MS_DIRSYNC 0x80
#define MS_NOATIME 0x400
#define MS_NODIRATIME 0x800
#define MS_BIND 0x1000
#define MS_MOVE 0x2000
#define MS_REC 0x4000
#define MS_SILENT 0x8000
#define MS_POSIXACL 0x10000
#define MS_UNBINDABLE 0x20000
#define MS_PRIVATE 0x40000
#define MS_SLAVE 0x80000
#define MS_SHARED 0x100000
#define MS_RELATIME 0x200000
#define MS_I_VERSION 0x800000
#define MS_STRICTATIME 0x1000000
#define MS_LAZYTIME 0x2000000
#define MS_NOUSER 0x80000000
/* The magic old programs put in the top half of the flags. */
#define MS_MGC_VAL 0xC0ED0000
#define MS_MGC_MSK 0xffff0000
/* The flags that go to the super block. */
#define MS_SB_FLAGS_MASK 0x28180D1

/* Flags of umount. */
#define MNT_FORCE 0x1
#define MNT_DETACH 0x2
#define MNT_EXPIRE 0x4
#define UMOUNT_NOFOLLOW 0x8

/* s_iflags */
#define SUPER_I_CGROUPWB 0x1
#define SUPER_I_NOEXEC 0x2
#define SUPER_I_NODEV 0x4
/* The file system has more than one root: unmount finds the other roots
 * on s_roots. */
#define SUPER_I_MULTIROOT 0x8
/* The file system shows data of the whole system. */
#define SUPER_I_USERNS_VISIBLE 0x10

/* f_mode */
#define FILE_MODE_READ 0x1
#define FILE_MODE_WRITE 0x2
#define FILE_MODE_SEEK 0x4
#define FILE_MODE_READ_AT 0x8
#define FILE_MODE_WRITE_AT 0x10
#define FILE_MODE_EXCLUSIVE 0x80
#define FILE_MODE_UNSIGNED_POSITION 0x2000
#define FILE_MODE_PATH_ONLY 0x4000
#define FILE_MODE_RANDOM_ACCESS 0x1000
#define FILE_MODE_SERIAL_POSITION 0x8000
#define FILE_MODE_WRITE_ACCESS_HELD 0x10000
#define FILE_MODE_READ_OP 0x20000
#define FILE_MODE_WRITE_OP 0x40000
#define FILE_MODE_OPEN_COMPLETE 0x80000
#define FILE_MODE_CREATED_BY_OPEN 0x100000
#define FILE_MODE_STREAM 0x200000
#define FILE_MODE_SILENT 0x4000000
#define FILE_MODE_NOWAIT_OK 0x8000000
#define FILE_MODE_UNCOUNTED 0x20000000

/* Selector of update_time. */
enum file_time_flags {
	S_ATIME = 1,
	S_MTIME = 2,
	S_CTIME = 4,
	S_VERSION = 8,
};

enum inode_i_mutex_lock_class {
	I_MUTEX_NORMAL,
	I_MUTEX_PARENT,
	I_MUTEX_CHILD,
	I_MUTEX_XATTR,
	I_MUTEX_NONDIR2,
	I_MUTEX_PARENT2,
};

enum rw_hint {
	WRITE_LIFE_NOT_SET = 0,
	WRITE_LIFE_NONE,
	WRITE_LIFE_SHORT,
	WRITE_LIFE_MEDIUM,
	WRITE_LIFE_LONG,
	WRITE_LIFE_EXTREME,
};

/* Attribute changes (notify_change). */
#define IA_MODE 0x1
#define IA_UID 0x2
#define IA_GID 0x4
#define IA_SIZE 0x8
#define IA_ATIME 0x10
#define IA_MTIME 0x20
#define IA_CTIME 0x40
#define IA_ATIME_SET 0x80
#define IA_MTIME_SET 0x100
#define IA_FORCE 0x200
#define IA_KILL_SUID 0x800
#define IA_KILL_SGID 0x1000
#define IA_FILE 0x2000
#define IA_KILL_PRIV 0x4000
#define IA_TIMES_SET 0x10000
#define IA_TOUCH 0x20000

/* File-system type flags. */
#define FSTYPE_NEEDS_DEVICE 1
#define FSTYPE_BINARY_MOUNT_DATA 2
#define FSTYPE_HAS_SUBTYPE 4
#define FSTYPE_USERNS_MOUNT 8
/* The file system moves dentries itself on rename. */
#define FSTYPE_RENAME_MOVES_DENTRY 32768

struct block_device;
struct cdev;
struct ctl_table;
struct pid;
struct file;
struct file_lock;
struct file_lock_context;
struct fiemap_extent_info;
struct iov_iter;
struct kiocb;
struct kstat;
struct kstatfs;
struct module;
struct page;
struct pipe_inode_info;
struct poll_table_struct;
struct posix_acl;
struct seq_file;
struct user_namespace;
struct vm_area_struct;
struct writeback_control;
struct backing_dev_info;
struct bdi_writeback;
struct xattr_handler;
struct delayed_call;
struct dir_context;
struct swap_info_struct;
struct export_operations;
struct super_block;
struct inode;
struct dentry;
struct file_system_type;

struct iattr {
	unsigned int ia_valid;
	umode_t ia_mode;
	kuid_t ia_uid;
	kgid_t ia_gid;
	loff_t ia_size;
	struct timespec64 ia_atime;
	struct timespec64 ia_mtime;
	struct timespec64 ia_ctime;
	struct file *ia_file;
};

struct address_space_operations {
	int (*writepage)(struct page *page, struct writeback_control *wbc);
	int (*readpage)(struct file *, struct page *);
	int (*writepages)(struct address_space *, struct writeback_control *);
	int (*set_page_dirty)(struct page *page);
	int (*readpages)(struct file *filp, struct address_space *mapping,
			 struct list_head *pages, unsigned nr_pages);
	int (*write_begin)(struct file *, struct address_space *mapping, loff_t pos,
			   unsigned len, unsigned flags, struct page **pagep, void **fsdata);
	int (*write_end)(struct file *, struct address_space *mapping, loff_t pos, unsigned len,
			 unsigned copied, struct page *page, void *fsdata);
	long (*bmap)(struct address_space *, long);
	void (*invalidatepage)(struct page *, unsigned int, unsigned int);
	int (*releasepage)(struct page *, gfp_t);
	void (*freepage)(struct page *);
	long (*direct_IO)(struct kiocb *, struct iov_iter *iter);
	int (*migratepage)(struct address_space *, struct page *, struct page *, int);
	bool (*isolate_page)(struct page *, int);
	void (*putback_page)(struct page *);
	int (*launder_page)(struct page *);
	int (*is_partially_uptodate)(struct page *, unsigned long, unsigned long);
	void (*is_dirty_writeback)(struct page *, bool *, bool *);
	int (*error_remove_page)(struct address_space *, struct page *);
	int (*swap_activate)(struct swap_info_struct *sis, struct file *file, long *span);
	void (*swap_deactivate)(struct file *file);
};

struct address_space {
	struct inode *host;
	struct radix_tree_root i_pages;
	atomic_t i_mmap_writable;
	struct rb_root_cached i_mmap;
	struct rw_semaphore i_mmap_rwsem;
	unsigned long nrpages;
	unsigned long nrexceptional;
	unsigned long writeback_index;
	const struct address_space_operations *a_ops;
	unsigned long flags;
	spinlock_t private_lock;
	gfp_t gfp_mask;
	struct list_head private_list;
	void *private_data;
	errseq_t wb_err;
};

struct inode_operations {
	struct dentry *(*lookup)(struct inode *, struct dentry *, unsigned int);
	const char *(*get_link)(struct dentry *, struct inode *, struct delayed_call *);
	int (*permission)(struct inode *, int);
	struct posix_acl *(*get_acl)(struct inode *, int);
	int (*readlink)(struct dentry *, char __user *, int);
	int (*create)(struct inode *, struct dentry *, umode_t, bool);
	int (*link)(struct dentry *, struct inode *, struct dentry *);
	int (*unlink)(struct inode *, struct dentry *);
	int (*symlink)(struct inode *, struct dentry *, const char *);
	int (*mkdir)(struct inode *, struct dentry *, umode_t);
	int (*rmdir)(struct inode *, struct dentry *);
	int (*mknod)(struct inode *, struct dentry *, umode_t, dev_t);
	int (*rename)(struct inode *, struct dentry *, struct inode *, struct dentry *,
		      unsigned int);
	int (*setattr)(struct dentry *, struct iattr *);
	int (*getattr)(const struct path *, struct kstat *, u32, unsigned int);
	ssize_t (*listxattr)(struct dentry *, char *, size_t);
	int (*fiemap)(struct inode *, struct fiemap_extent_info *, u64 start, u64 len);
	int (*update_time)(struct inode *, struct timespec64 *, int);
	int (*atomic_open)(struct inode *, struct dentry *, struct file *, unsigned open_flag,
			   umode_t create_mode);
	int (*tmpfile)(struct inode *, struct dentry *, umode_t);
	int (*set_acl)(struct inode *, struct posix_acl *, int);
};

struct file_operations {
	struct module *owner;
	loff_t (*llseek)(struct file *, loff_t, int);
	ssize_t (*read)(struct file *, char __user *, size_t, loff_t *);
	ssize_t (*write)(struct file *, const char __user *, size_t, loff_t *);
	ssize_t (*read_iter)(struct kiocb *, struct iov_iter *);
	ssize_t (*write_iter)(struct kiocb *, struct iov_iter *);
	int (*iterate)(struct file *, struct dir_context *);
	int (*iterate_shared)(struct file *, struct dir_context *);
	unsigned int (*poll)(struct file *, struct poll_table_struct *);
	long (*unlocked_ioctl)(struct file *, unsigned int, unsigned long);
	long (*compat_ioctl)(struct file *, unsigned int, unsigned long);
	int (*mmap)(struct file *, struct vm_area_struct *);
	unsigned long mmap_supported_flags;
	int (*open)(struct inode *, struct file *);
	int (*flush)(struct file *, void *id);
	int (*release)(struct inode *, struct file *);
	int (*fsync)(struct file *, loff_t, loff_t, int datasync);
	int (*fasync)(int, struct file *, int);
	int (*lock)(struct file *, int, struct file_lock *);
	ssize_t (*sendpage)(struct file *, struct page *, int, size_t, loff_t *, int);
	unsigned long (*get_unmapped_area)(struct file *, unsigned long, unsigned long,
					   unsigned long, unsigned long);
	int (*check_flags)(int);
	int (*setfl)(struct file *, unsigned long);
	int (*flock)(struct file *, int, struct file_lock *);
	ssize_t (*splice_write)(struct pipe_inode_info *, struct file *, loff_t *, size_t,
				unsigned int);
	ssize_t (*splice_read)(struct file *, loff_t *, struct pipe_inode_info *, size_t,
			       unsigned int);
	int (*setlease)(struct file *, long, struct file_lock **, void **);
	long (*fallocate)(struct file *file, int mode, loff_t offset, loff_t len);
	void (*show_fdinfo)(struct seq_file *m, struct file *f);
	ssize_t (*copy_file_range)(struct file *, loff_t, struct file *, loff_t, size_t,
				   unsigned int);
	int (*clone_file_range)(struct file *, loff_t, struct file *, loff_t, u64);
	int (*dedupe_file_range)(struct file *, loff_t, struct file *, loff_t, u64);
	int (*fadvise)(struct file *, loff_t, loff_t, int);
};

struct inode {
	umode_t i_mode;
	unsigned short i_opflags;
	kuid_t i_uid;
	kgid_t i_gid;
	unsigned int i_flags;
	struct posix_acl *i_acl;
	struct posix_acl *i_default_acl;
	const struct inode_operations *i_op;
	struct super_block *i_sb;
	struct address_space *i_mapping;
	void *i_security;
	unsigned long i_ino;
	union {
		const unsigned int i_nlink;
		unsigned int __i_nlink;
	};
	dev_t i_rdev;
	loff_t i_size;
	struct timespec64 i_atime;
	struct timespec64 i_mtime;
	struct timespec64 i_ctime;
	spinlock_t i_lock;
	unsigned short i_bytes;
	u8 i_blkbits;
	u8 i_write_hint;
	blkcnt_t i_blocks;
	unsigned long i_state;
	struct rw_semaphore i_rwsem;
	unsigned long dirtied_when;
	unsigned long dirtied_time_when;
	struct hlist_node i_hash;
	struct list_head i_io_list;
	struct bdi_writeback *i_wb;
	int i_wb_frn_winner;
	u16 i_wb_frn_avg_time;
	u16 i_wb_frn_history;
	struct list_head i_lru;
	struct list_head i_sb_list;
	struct list_head i_wb_list;
	union {
		struct hlist_head i_dentry;
		struct rcu_head i_rcu;
	};
	atomic64_t i_version;
	atomic64_t i_sequence;
	atomic_t i_count;
	atomic_t i_dio_count;
	atomic_t i_writecount;
	const struct file_operations *i_fop;
	struct file_lock_context *i_flctx;
	struct address_space i_data;
	struct list_head i_devices;
	union {
		struct pipe_inode_info *i_pipe;
		struct block_device *i_bdev;
		struct cdev *i_cdev;
		char *i_link;
		unsigned __i_dir_seq;
	};
	u32 i_generation;
	u32 i_fsnotify_mask;
	void *i_fsnotify_marks;
	void *i_crypt_info;
	void *i_private;
};

/* Freeze levels of a super block. */
enum {
	SB_UNFROZEN = 0,
	SB_FREEZE_WRITE = 1,
	SB_FREEZE_PAGEFAULT = 2,
	SB_FREEZE_FS = 3,
	SB_FREEZE_COMPLETE = 4,
};

#define SB_FREEZE_LEVELS (SB_FREEZE_COMPLETE - 1)

struct sb_writers {
	int frozen;
	wait_queue_head_t wait_unfrozen;
	struct percpu_rw_semaphore rw_sem[SB_FREEZE_LEVELS];
};

struct super_operations {
	struct inode *(*alloc_inode)(struct super_block *sb);
	void (*destroy_inode)(struct inode *);
	void (*dirty_inode)(struct inode *, int flags);
	int (*write_inode)(struct inode *, struct writeback_control *wbc);
	int (*drop_inode)(struct inode *);
	void (*evict_inode)(struct inode *);
	void (*put_super)(struct super_block *);
	int (*sync_fs)(struct super_block *sb, int wait);
	int (*freeze_super)(struct super_block *);
	int (*freeze_fs)(struct super_block *);
	int (*thaw_super)(struct super_block *);
	int (*unfreeze_fs)(struct super_block *);
	int (*statfs)(struct dentry *, struct kstatfs *);
	int (*remount_fs)(struct super_block *, int *, char *);
	void (*umount_begin)(struct super_block *);
	int (*show_options)(struct seq_file *, struct dentry *);
	int (*show_devname)(struct seq_file *, struct dentry *);
	int (*show_path)(struct seq_file *, struct dentry *);
	int (*show_stats)(struct seq_file *, struct dentry *);
	ssize_t (*quota_read)(struct super_block *, int, char *, size_t, loff_t);
	ssize_t (*quota_write)(struct super_block *, int, const char *, size_t, loff_t);
	void **(*get_dquots)(struct inode *);
	int (*bdev_try_to_free_page)(struct super_block *, struct page *, gfp_t);
	long (*nr_cached_objects)(struct super_block *, struct shrink_control *);
	long (*free_cached_objects)(struct super_block *, struct shrink_control *);
};

struct super_block {
	struct list_head s_list;
	dev_t s_dev;
	unsigned char s_blocksize_bits;
	unsigned long s_blocksize;
	loff_t s_maxbytes;
	struct file_system_type *s_type;
	const struct super_operations *s_op;
	const void *dq_op;
	const void *s_qcop;
	const struct export_operations *s_export_op;
	unsigned long s_flags;
	unsigned long s_iflags;
	unsigned long s_magic;
	struct dentry *s_root;
	struct rw_semaphore s_umount;
	int s_count;
	atomic_t s_active;
	void *s_security;
	const struct xattr_handler **s_xattr;
	const void *s_cop;
	struct hlist_bl_head s_roots;
	struct list_head s_mounts;
	struct block_device *s_bdev;
	struct backing_dev_info *s_bdi;
	void *s_mtd;
	struct hlist_node s_instances;
	unsigned int s_quota_types;
	struct {
		struct rw_semaphore dqio_sem;
	} s_dquot;
	struct sb_writers s_writers;
	char s_id[32];
	u8 s_uuid[16];
	void *s_fs_info;
	unsigned int s_max_links;
	fmode_t s_mode;
	u32 s_time_gran;
	struct mutex s_vfs_rename_mutex;
	char *s_subtype;
	const struct dentry_operations *s_d_op;
	int cleancache_poolid;
	struct shrinker s_shrink;
	atomic_long_t s_remove_count;
	atomic_long_t s_fsnotify_inode_refs;
	int s_readonly_remount;
	struct workqueue_struct *s_dio_done_wq;
	struct hlist_head s_pins;
	struct user_namespace *s_user_ns;
	struct list_lru s_dentry_lru;
	struct list_lru s_inode_lru;
	struct rcu_head rcu;
	struct work_struct destroy_work;
	struct mutex s_sync_lock;
	int s_stack_depth;
	spinlock_t s_inode_list_lock;
	struct list_head s_inodes;
	spinlock_t s_inode_wblist_lock;
	struct list_head s_inodes_wb;
};

struct file_system_type {
	const char *name;
	int fs_flags;
	struct dentry *(*mount)(struct file_system_type *, int, const char *, void *);
	void (*kill_sb)(struct super_block *);
	struct module *owner;
	struct file_system_type *next;
	struct hlist_head fs_supers;
};

struct fown_struct {
	rwlock_t lock;
	struct pid *pid;
	int pid_type;
	kuid_t uid, euid;
	int signum;
};

struct file_ra_state {
	unsigned long start;
	unsigned int size;
	unsigned int async_size;
	unsigned int ra_pages;
	unsigned int mmap_miss;
	loff_t prev_pos;
};

/* The control block of one I/O on an open file. */
struct kiocb {
	struct file *ki_filp;
	loff_t ki_pos;
	void (*ki_complete)(struct kiocb *iocb, long ret, long ret2);
	void *private_; /* for the file system ("private") */
	int ki_flags;
	u16 ki_hint;
	u16 ki_ioprio;
};

/* ki_flags */
#define KIOCB_EVENT_FILE 0x1
#define KIOCB_APPEND 0x2
#define KIOCB_DIRECT 0x4
#define KIOCB_POLLED 0x8
#define KIOCB_DATA_SYNC 0x10
#define KIOCB_FULL_SYNC 0x20
#define KIOCB_WRITE 0x40
#define KIOCB_NOWAIT 0x80

struct file {
	union {
		struct llist_node fu_llist;
		struct rcu_head fu_rcuhead;
	} f_u;
	struct path f_path;
	struct inode *f_inode;
	const struct file_operations *f_op;
	spinlock_t f_lock;
	enum rw_hint f_write_hint;
	atomic_long_t f_count;
	unsigned int f_flags;
	fmode_t f_mode;
	struct mutex f_pos_lock;
	loff_t f_pos;
	struct fown_struct f_owner;
	const struct cred *f_cred;
	struct file_ra_state f_ra;
	u64 f_version;
	void *f_security;
	void *private_data;
	struct list_head f_ep_links;
	struct list_head f_tfile_llink;
	struct address_space *f_mapping;
	errseq_t f_wb_err;
};

/* Directory reading: the record writer a file system's iterate calls for
 * each entry (non-zero stops the walk), and the position it advances. */
typedef int (*filldir_t)(struct dir_context *, const char *, int, loff_t, u64, unsigned);

struct dir_context {
	filldir_t actor;
	loff_t pos;
};

/* Entry types: the file-type bits of the mode, shifted down. */
#define DT_UNKNOWN 0
#define DT_FIFO 1
#define DT_CHR 2
#define DT_DIR 4
#define DT_BLK 6
#define DT_REG 8
#define DT_LNK 10
#define DT_SOCK 12
#define DT_WHT 14

static inline bool dir_emit(struct dir_context *ctx, const char *name, int namelen, u64 ino,
			    unsigned type)
{
	return ctx->actor(ctx, name, namelen, ctx->pos, ino, type) == 0;
}

/* Origins of a seek. */
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define SEEK_DATA 3
#define SEEK_HOLE 4
#define SEEK_MAX SEEK_HOLE

/* Rename flags. */
#define RENAME_NOREPLACE 0x1
#define RENAME_EXCHANGE 0x2
#define RENAME_WHITEOUT 0x4

/* A whiteout: a character device of no permissions, number 0. */
#define WHITEOUT_MODE 0
#define WHITEOUT_DEV 0

#define MAX_LFS_FILESIZE ((loff_t)0x7fffffffffffffffLL)
/* Without O_LARGEFILE a file may not grow past this. */
#define MAX_NON_LFS ((1UL << 31) - 1)

/* One file of a table given to simple_fill_super; the index is the inode
 * number.  A NULL name skips the index, an empty one ends the table. */
struct tree_descr {
	const char *name;
	const struct file_operations *ops;
	int mode;
};

/* The page a transaction file owns: the answer's size (0 until ready),
 * then the request, overwritten by the answer. */
struct simple_transaction_argresp {
	ssize_t size;
	char data[];
};

#define SIMPLE_TRANSACTION_LIMIT (PAGE_SIZE - sizeof(struct simple_transaction_argresp))

struct inodes_stat_t {
	long nr_inodes;
	long nr_unused;
	long dummy[5];
};

/* The name of a path handed in from user space or the kernel. */
struct audit_names;
struct filename {
	const char *name;
	const char __user *uptr;
	int refcnt;
	struct audit_names *aname;
	const char iname[];
};

#define INLINE_NAME_MAX (PATH_MAX - sizeof(struct filename))

/* getname_flags: an empty name is allowed. */
#define PATHWALK_EMPTY 0x4000

extern "C" {
extern struct kmem_cache *names_cachep;
extern struct inodes_stat_t inodes_stat;
extern const struct address_space_operations empty_aops;
extern const struct file_operations def_chr_fops;
extern const struct file_operations def_blk_fops;
extern const struct file_operations pipefifo_fops;
extern struct list_head super_blocks;
extern spinlock_t sb_lock;
extern int sysctl_protected_symlinks;
extern int sysctl_protected_hardlinks;
extern int sysctl_protected_fifos;
extern int sysctl_protected_regular;
extern int sysctl_drop_caches;

/* Inode cache. */
void inode_init_once(struct inode *inode);
[[nodiscard]] int inode_init_always(struct super_block *sb, struct inode *inode);
void address_space_init_once(struct address_space *mapping);
struct inode *alloc_inode(struct super_block *sb);
struct inode *new_inode_pseudo(struct super_block *sb);
struct inode *new_inode(struct super_block *sb);
void inode_sb_list_add(struct inode *inode);
void __iget(struct inode *inode);
void ihold(struct inode *inode);
struct inode *igrab(struct inode *inode);
void iput(struct inode *inode);
void inode_add_lru(struct inode *inode);
struct inode *iget_locked(struct super_block *sb, unsigned long ino);
struct inode *iget5_locked(struct super_block *sb, unsigned long hashval,
			   int (*test)(struct inode *, void *), int (*set)(struct inode *, void *),
			   void *data);
struct inode *inode_insert5(struct inode *inode, unsigned long hashval,
			    int (*test)(struct inode *, void *), int (*set)(struct inode *, void *),
			    void *data);
struct inode *ilookup(struct super_block *sb, unsigned long ino);
struct inode *ilookup5(struct super_block *sb, unsigned long hashval,
		       int (*test)(struct inode *, void *), void *data);
struct inode *ilookup5_nowait(struct super_block *sb, unsigned long hashval,
			      int (*test)(struct inode *, void *), void *data);
struct inode *find_inode_nowait(struct super_block *sb, unsigned long hashval,
				int (*match)(struct inode *, unsigned long, void *), void *data);
[[nodiscard]] int insert_inode_locked(struct inode *inode);
[[nodiscard]] int insert_inode_locked4(struct inode *inode, unsigned long hashval,
				       int (*test)(struct inode *, void *), void *data);
void unlock_new_inode(struct inode *inode);
void discard_new_inode(struct inode *inode);
void __insert_inode_hash(struct inode *inode, unsigned long hashval);
void __remove_inode_hash(struct inode *inode);
unsigned long iunique(struct super_block *sb, unsigned long max_reserved);
unsigned int get_next_ino(void);
void evict_inodes(struct super_block *sb);
int invalidate_inodes(struct super_block *sb, bool kill_dirty);
long prune_icache_sb(struct super_block *sb, struct shrink_control *sc);
void clear_inode(struct inode *inode);
void free_inode_nonrcu(struct inode *inode);
long get_nr_dirty_inodes(void);
void inode_init_early(void);
void inode_init(void);
int proc_nr_inodes(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		   loff_t *ppos);

/* Inode times, privileges and helpers. */
struct timespec64 current_time(struct inode *inode);
struct timespec64 timespec64_trunc(struct timespec64 t, unsigned int gran);
bool atime_needs_update(const struct path *path, struct inode *inode);
void touch_atime(const struct path *path);
[[nodiscard]] int file_update_time(struct file *file);
int update_time(struct inode *inode, struct timespec64 *time, int flags);
int generic_update_time(struct inode *inode, struct timespec64 *time, int flags);
int should_remove_suid(struct dentry *dentry);
int dentry_needs_remove_privs(struct dentry *dentry);
[[nodiscard]] int file_remove_privs(struct file *file);
bool inode_owner_or_capable(const struct inode *inode);
void inode_init_owner(struct inode *inode, const struct inode *dir, umode_t mode);
void init_special_inode(struct inode *inode, umode_t mode, dev_t rdev);
void inc_nlink(struct inode *inode);
void drop_nlink(struct inode *inode);
void clear_nlink(struct inode *inode);
void set_nlink(struct inode *inode, unsigned int nlink);
int inode_needs_sync(struct inode *inode);
void inode_nohighmem(struct inode *inode);
void inode_set_flags(struct inode *inode, unsigned int flags, unsigned int mask);
void inode_dio_wait(struct inode *inode);
long bmap(struct inode *inode, long block);
void lock_two_nondirectories(struct inode *, struct inode *);
void unlock_two_nondirectories(struct inode *, struct inode *);
int generic_delete_inode(struct inode *inode);
int generic_drop_inode(struct inode *inode);
int no_open(struct inode *inode, struct file *file);
int drop_caches_sysctl_handler(struct ctl_table *table, int write, void __user *buffer,
			       size_t *length, loff_t *ppos);
void drop_pagecache_sb(struct super_block *sb, void *unused);

/* Attribute changes. */
[[nodiscard]] int notify_change(struct dentry *dentry, struct iattr *attr,
				struct inode **delegated_inode);
[[nodiscard]] int setattr_prepare(struct dentry *dentry, struct iattr *attr);
[[nodiscard]] int inode_newsize_ok(const struct inode *inode, loff_t offset);
void setattr_copy(struct inode *inode, const struct iattr *attr);
int simple_setattr(struct dentry *dentry, struct iattr *iattr);

/* Bad inodes and stacking. */
void make_bad_inode(struct inode *inode);
bool is_bad_inode(struct inode *inode);
void iget_failed(struct inode *inode);
void fsstack_copy_inode_size(struct inode *dst, struct inode *src);
void fsstack_copy_attr_all(struct inode *dest, const struct inode *src);

/* File-system types. */
[[nodiscard]] int register_filesystem(struct file_system_type *fs);
[[nodiscard]] int unregister_filesystem(struct file_system_type *fs);
struct file_system_type *get_fs_type(const char *name);
struct file_system_type *get_filesystem(struct file_system_type *fs);
void put_filesystem(struct file_system_type *fs);
int get_filesystem_list(char *buf);

/* Super blocks. */
struct super_block *sget_userns(struct file_system_type *type,
				int (*test)(struct super_block *, void *),
				int (*set)(struct super_block *, void *), int flags,
				struct user_namespace *user_ns, void *data);
struct super_block *sget(struct file_system_type *type, int (*test)(struct super_block *, void *),
			 int (*set)(struct super_block *, void *), int flags, void *data);
struct dentry *mount_fs(struct file_system_type *type, int flags, const char *name, void *data);
struct dentry *mount_nodev(struct file_system_type *fs_type, int flags, void *data,
			   int (*fill_super)(struct super_block *, void *, int));
struct dentry *mount_single(struct file_system_type *fs_type, int flags, void *data,
			    int (*fill_super)(struct super_block *, void *, int));
struct dentry *mount_ns(struct file_system_type *fs_type, int flags, void *data, void *ns,
			struct user_namespace *user_ns,
			int (*fill_super)(struct super_block *, void *, int));
struct dentry *mount_bdev(struct file_system_type *fs_type, int flags, const char *dev_name,
			  void *data, int (*fill_super)(struct super_block *, void *, int));
[[nodiscard]] int set_anon_super(struct super_block *s, void *data);
[[nodiscard]] int get_anon_bdev(dev_t *p);
void free_anon_bdev(dev_t dev);
void kill_anon_super(struct super_block *sb);
void kill_litter_super(struct super_block *sb);
void kill_block_super(struct super_block *sb);
void generic_shutdown_super(struct super_block *sb);
void deactivate_locked_super(struct super_block *sb);
void deactivate_super(struct super_block *sb);
struct super_block *get_super(struct block_device *bdev);
struct super_block *get_super_thawed(struct block_device *bdev);
struct super_block *get_super_exclusive_thawed(struct block_device *bdev);
void drop_super(struct super_block *sb);
void drop_super_exclusive(struct super_block *sb);
struct super_block *user_get_super(dev_t dev);
struct super_block *get_active_super(struct block_device *bdev);
void iterate_supers(void (*f)(struct super_block *, void *), void *arg);
void iterate_supers_type(struct file_system_type *type,
			 void (*f)(struct super_block *, void *), void *arg);
int __sb_start_write(struct super_block *sb, int level, bool wait);
void __sb_end_write(struct super_block *sb, int level);
[[nodiscard]] int freeze_super(struct super_block *sb);
[[nodiscard]] int thaw_super(struct super_block *sb);
[[nodiscard]] int do_remount_sb(struct super_block *sb, int flags, void *data, int force);
void emergency_remount(void);
void emergency_thaw_all(void);

/* Names and permissions. */
struct filename *getname_flags(const char __user *filename, int flags, int *empty);
struct filename *getname(const char __user *filename);
struct filename *getname_kernel(const char *filename);
void putname(struct filename *name);
[[nodiscard]] int generic_permission(struct inode *inode, int mask);
[[nodiscard]] int inode_permission(struct inode *inode, int mask);
[[nodiscard]] int __check_sticky(struct inode *dir, struct inode *inode);
[[nodiscard]] int may_create_in_sticky(umode_t dir_mode, kuid_t dir_uid, struct inode *const inode);
bool safe_hardlink_source(struct inode *inode);
[[nodiscard]] int may_linkat(struct path *link);
[[nodiscard]] int may_delete(struct inode *dir, struct dentry *victim, bool isdir);
[[nodiscard]] int may_create(struct inode *dir, struct dentry *child);

/* Simple file system helpers. */
extern const struct file_operations simple_dir_operations;
extern const struct inode_operations simple_dir_inode_operations;
extern const struct inode_operations simple_symlink_inode_operations;
extern const struct dentry_operations simple_dentry_operations;
struct dentry *simple_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags);
int simple_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
		   unsigned int query_flags);
int simple_statfs(struct dentry *dentry, struct kstatfs *buf);
int simple_open(struct inode *inode, struct file *file);
const char *simple_get_link(struct dentry *dentry, struct inode *inode,
			    struct delayed_call *done);
void kfree_link(void *p);
int simple_nosetlease(struct file *filp, long arg, struct file_lock **flp, void **priv);
int always_delete_dentry(const struct dentry *dentry);
int simple_empty(struct dentry *dentry);
int simple_link(struct dentry *old_dentry, struct inode *dir, struct dentry *dentry);
int simple_unlink(struct inode *dir, struct dentry *dentry);
int simple_rmdir(struct inode *dir, struct dentry *dentry);
int simple_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
		  struct dentry *new_dentry, unsigned int flags);
int dcache_dir_open(struct inode *inode, struct file *file);
int dcache_dir_close(struct inode *inode, struct file *file);
loff_t dcache_dir_lseek(struct file *file, loff_t offset, int whence);
int dcache_readdir(struct file *file, struct dir_context *ctx);
ssize_t generic_read_dir(struct file *filp, char __user *buf, size_t siz, loff_t *ppos);
int noop_fsync(struct file *file, loff_t start, loff_t end, int datasync);
int noop_set_page_dirty(struct page *page);
void noop_invalidatepage(struct page *page, unsigned int offset, unsigned int length);
long noop_direct_IO(struct kiocb *iocb, struct iov_iter *iter);
[[nodiscard]] int simple_fill_super(struct super_block *s, unsigned long magic,
				    const struct tree_descr *files);
[[nodiscard]] int simple_pin_fs(struct file_system_type *type, struct vfsmount **mount,
				int *count);
void simple_release_fs(struct vfsmount **mount, int *count);
struct dentry *mount_pseudo_xattr(struct file_system_type *t, const char *name,
				  const struct super_operations *ops,
				  const struct xattr_handler **xattr,
				  const struct dentry_operations *dops, unsigned long magic);
ssize_t simple_read_from_buffer(void __user *to, size_t count, loff_t *ppos, const void *from,
				size_t available);
ssize_t simple_write_to_buffer(void *to, size_t available, loff_t *ppos,
			       const void __user *from, size_t count);
ssize_t memory_read_from_buffer(void *to, size_t count, loff_t *ppos, const void *from,
				size_t available);
char *simple_transaction_get(struct file *file, const char __user *buf, size_t size);
void simple_transaction_set(struct file *file, size_t n);
ssize_t simple_transaction_read(struct file *file, char __user *buf, size_t size, loff_t *pos);
int simple_transaction_release(struct inode *inode, struct file *file);
int simple_attr_open(struct inode *inode, struct file *file, int (*get)(void *, u64 *),
		     int (*set)(void *, u64), const char *fmt);
int simple_attr_release(struct inode *inode, struct file *file);
ssize_t simple_attr_read(struct file *file, char __user *buf, size_t len, loff_t *ppos);
ssize_t simple_attr_write(struct file *file, const char __user *buf, size_t len, loff_t *ppos);
ssize_t simple_attr_write_signed(struct file *file, const char __user *buf, size_t len,
				 loff_t *ppos);
void make_empty_dir_inode(struct inode *inode);
bool is_empty_dir_inode(struct inode *inode);
struct inode *alloc_anon_inode(struct super_block *s);
int __generic_file_fsync(struct file *file, loff_t start, loff_t end, int datasync);
int generic_file_fsync(struct file *file, loff_t start, loff_t end, int datasync);
int generic_check_addressable(unsigned blocksize_bits, u64 num_blocks);

int simple_readpage(struct file *file, struct page *page);
int simple_write_begin(struct file *file, struct address_space *mapping, loff_t pos,
		       unsigned len, unsigned flags, struct page **pagep, void **fsdata);
int simple_write_end(struct file *file, struct address_space *mapping, loff_t pos,
		     unsigned len, unsigned copied, struct page *page, void *fsdata);

/* Directory-changing operations; the caller holds the directories locked. */
[[nodiscard]] int vfs_create(struct inode *dir, struct dentry *dentry, umode_t mode,
			     bool want_excl);
[[nodiscard]] int vfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode);
[[nodiscard]] int vfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev);
[[nodiscard]] int vfs_symlink(struct inode *dir, struct dentry *dentry, const char *oldname);
[[nodiscard]] int vfs_link(struct dentry *old_dentry, struct inode *dir,
			   struct dentry *new_dentry, struct inode **delegated_inode);
[[nodiscard]] int vfs_rmdir(struct inode *dir, struct dentry *dentry);
[[nodiscard]] int vfs_unlink(struct inode *dir, struct dentry *dentry,
			     struct inode **delegated_inode);
[[nodiscard]] int vfs_rename(struct inode *old_dir, struct dentry *old_dentry,
			     struct inode *new_dir, struct dentry *new_dentry,
			     struct inode **delegated_inode, unsigned int flags);
[[nodiscard]] int vfs_whiteout(struct inode *dir, struct dentry *dentry);
[[nodiscard]] int vfs_mkobj(struct dentry *dentry, umode_t mode,
			    int (*f)(struct dentry *, umode_t, void *), void *arg);

/* Symbolic link bodies. */
extern const struct inode_operations page_symlink_inode_operations;
int readlink_copy(char __user *buffer, int buflen, const char *link);
int vfs_readlink(struct dentry *dentry, char __user *buffer, int buflen);
const char *vfs_get_link(struct dentry *dentry, struct delayed_call *done);
const char *page_get_link(struct dentry *dentry, struct inode *inode,
			  struct delayed_call *callback);
void page_put_link(void *arg);
int page_readlink(struct dentry *dentry, char __user *buffer, int buflen);
[[nodiscard]] int __page_symlink(struct inode *inode, const char *symname, int len, int nofs);
[[nodiscard]] int page_symlink(struct inode *inode, const char *symname, int len);

/* Positions and opening. */
loff_t vfs_setpos(struct file *file, loff_t offset, loff_t maxsize);
loff_t generic_file_llseek_size(struct file *file, loff_t offset, int whence, loff_t maxsize,
				loff_t eof);
loff_t generic_file_llseek(struct file *file, loff_t offset, int whence);
loff_t default_llseek(struct file *file, loff_t offset, int whence);
loff_t noop_llseek(struct file *file, loff_t offset, int whence);
loff_t no_llseek(struct file *file, loff_t offset, int whence);
int nonseekable_open(struct inode *inode, struct file *filp);

/* Mounts. */
struct vfsmount *vfs_kern_mount(struct file_system_type *type, int flags, const char *name,
				void *data);
struct vfsmount *kern_mount_data(struct file_system_type *type, void *data);
void kern_unmount(struct vfsmount *mnt);
[[nodiscard]] int mnt_want_write_file(struct file *file);
void mnt_drop_write_file(struct file *file);
[[nodiscard]] int __mnt_want_write_file(struct file *file);
void __mnt_drop_write_file(struct file *file);

/* Page-cache services the core calls. */
int file_write_and_wait_range(struct file *file, loff_t start, loff_t end);
int file_check_and_advance_wb_err(struct file *file);
int file_fdatawait_range(struct file *file, loff_t start, loff_t end);
int filemap_fdatawrite(struct address_space *mapping);
int filemap_fdatawrite_range(struct address_space *mapping, loff_t start, loff_t end);
int filemap_flush(struct address_space *mapping);
int __filemap_fdatawrite_range(struct address_space *mapping, loff_t start, loff_t end,
			       int sync_mode);
void __filemap_fdatawait_range(struct address_space *mapping, loff_t start_byte,
			       loff_t end_byte);
int filemap_fdatawait_range(struct address_space *mapping, loff_t start_byte, loff_t end_byte);
int filemap_fdatawait_range_keep_errors(struct address_space *mapping, loff_t start_byte,
					loff_t end_byte);
int filemap_fdatawait_keep_errors(struct address_space *mapping);
int filemap_write_and_wait(struct address_space *mapping);
int filemap_write_and_wait_range(struct address_space *mapping, loff_t lstart, loff_t lend);
int filemap_check_errors(struct address_space *mapping);
bool filemap_range_has_page(struct address_space *mapping, loff_t start_byte, loff_t end_byte);
void __filemap_set_wb_err(struct address_space *mapping, int err);
int vfs_fsync_range(struct file *file, loff_t start, loff_t end, int datasync);
int vfs_fsync(struct file *file, int datasync);
int __sync_filesystem(struct super_block *sb, int wait);
void emergency_sync(void);
ssize_t generic_file_read_iter(struct kiocb *iocb, struct iov_iter *iter);
ssize_t generic_write_checks(struct kiocb *iocb, struct iov_iter *from);
ssize_t generic_perform_write(struct file *file, struct iov_iter *i, loff_t pos);
ssize_t generic_file_direct_write(struct kiocb *iocb, struct iov_iter *from);
ssize_t __generic_file_write_iter(struct kiocb *iocb, struct iov_iter *from);
ssize_t generic_file_write_iter(struct kiocb *iocb, struct iov_iter *from);
int sb_init_dio_done_wq(struct super_block *sb);
void file_ra_state_init(struct file_ra_state *ra, struct address_space *mapping);
int vfs_fadvise(struct file *file, loff_t offset, loff_t len, int advice);
void truncate_inode_pages(struct address_space *mapping, loff_t lstart);
void truncate_inode_pages_range(struct address_space *mapping, loff_t lstart, loff_t lend);
void truncate_pagecache(struct inode *inode, loff_t newsize);
void truncate_pagecache_range(struct inode *inode, loff_t lstart, loff_t lend);
void pagecache_isize_extended(struct inode *inode, loff_t from, loff_t to);
int invalidate_inode_pages2(struct address_space *mapping);
int invalidate_inode_pages2_range(struct address_space *mapping, unsigned long start,
				  unsigned long end);
int sync_mapping_buffers(struct address_space *mapping);
int sync_inode_metadata(struct inode *inode, int wait);
void truncate_inode_pages_final(struct address_space *mapping);
void truncate_setsize(struct inode *inode, loff_t newsize);
unsigned long invalidate_mapping_pages(struct address_space *mapping, unsigned long start,
				       unsigned long end);
int sync_filesystem(struct super_block *sb);
void __mark_inode_dirty(struct inode *inode, int flags);
int write_inode_now(struct inode *inode, int sync);
void inode_wait_for_writeback(struct inode *inode);
void inode_io_list_del(struct inode *inode);
int inode_has_buffers(struct inode *inode);
int remove_inode_buffers(struct inode *inode);
void cd_forget(struct inode *inode);
void bd_forget(struct inode *inode);
}

static inline void mark_inode_dirty(struct inode *inode)
{
	__mark_inode_dirty(inode, I_DIRTY_EAGER);
}

static inline void mark_inode_dirty_sync(struct inode *inode)
{
	__mark_inode_dirty(inode, I_DIRTY_SYNC);
}

static inline void insert_inode_hash(struct inode *inode)
{
	__insert_inode_hash(inode, inode->i_ino);
}

static inline void remove_inode_hash(struct inode *inode)
{
	if (!hlist_unhashed(&inode->i_hash) && !hlist_fake(&inode->i_hash))
		__remove_inode_hash(inode);
}

static inline int inode_unhashed(struct inode *inode)
{
	return hlist_unhashed(&inode->i_hash);
}

static inline void inode_fake_hash(struct inode *inode)
{
	hlist_add_fake(&inode->i_hash);
}

static inline bool sb_rdonly(const struct super_block *sb)
{
	return sb->s_flags & SUPER_RDONLY;
}

#define IS_RDONLY(inode) sb_rdonly((inode)->i_sb)
#define IS_IMMUTABLE(inode) ((inode)->i_flags & INODE_IMMUTABLE)
#define IS_APPEND(inode) ((inode)->i_flags & INODE_APPEND_ONLY)
#define IS_SWAPFILE(inode) ((inode)->i_flags & INODE_SWAPFILE)
#define IS_DEADDIR(inode) ((inode)->i_flags & INODE_DEAD)
#define IS_NOSEC(inode) ((inode)->i_flags & INODE_NOSEC)
#define IS_NOATIME(inode) ((inode)->i_flags & INODE_NOATIME)
#define IS_NOCMTIME_INODE(inode) ((inode)->i_flags & INODE_NOCMTIME)
#define IS_POSIXACL(inode) ((inode)->i_sb->s_flags & SUPER_POSIXACL)
#define IS_PRIVATE(inode) ((inode)->i_flags & INODE_PRIVATE)
#define IS_I_VERSION(inode) ((inode)->i_sb->s_flags & SUPER_I_VERSION)

static inline bool HAS_UNMAPPED_ID(const struct inode *inode)
{
	return !uid_valid(inode->i_uid) || !gid_valid(inode->i_gid);
}

static inline void i_uid_write(struct inode *inode, uid_t uid)
{
	inode->i_uid = make_kuid(&init_user_ns, uid);
}

static inline void i_gid_write(struct inode *inode, gid_t gid)
{
	inode->i_gid = make_kgid(&init_user_ns, gid);
}

static inline loff_t i_size_read(const struct inode *inode)
{
	return READ_ONCE(inode->i_size);
}

static inline void i_size_write(struct inode *inode, loff_t i_size)
{
	WRITE_ONCE(inode->i_size, i_size);
}

static inline void inode_lock(struct inode *inode)
{
	down_write(&inode->i_rwsem);
}

static inline void inode_unlock(struct inode *inode)
{
	up_write(&inode->i_rwsem);
}

static inline void inode_lock_shared(struct inode *inode)
{
	down_read(&inode->i_rwsem);
}

static inline void inode_unlock_shared(struct inode *inode)
{
	up_read(&inode->i_rwsem);
}

static inline int inode_trylock(struct inode *inode)
{
	return down_write_trylock(&inode->i_rwsem);
}

static inline int inode_trylock_shared(struct inode *inode)
{
	return down_read_trylock(&inode->i_rwsem);
}

static inline int inode_is_locked(struct inode *inode)
{
	return rwsem_is_locked(&inode->i_rwsem);
}

static inline void inode_lock_nested(struct inode *inode, unsigned subclass)
{
	down_write(&inode->i_rwsem);
}

static inline void inode_inc_link_count(struct inode *inode)
{
	inc_nlink(inode);
	mark_inode_dirty(inode);
}

static inline void inode_dec_link_count(struct inode *inode)
{
	drop_nlink(inode);
	mark_inode_dirty(inode);
}

static inline bool inode_is_open_for_write(const struct inode *inode)
{
	return atomic_read(&inode->i_writecount) > 0;
}

static inline void __sb_writers_acquired(struct super_block *sb, int level)
{
}

static inline void sb_end_write(struct super_block *sb)
{
	__sb_end_write(sb, SB_FREEZE_WRITE);
}

static inline void sb_end_pagefault(struct super_block *sb)
{
	__sb_end_write(sb, SB_FREEZE_PAGEFAULT);
}

static inline void sb_end_intwrite(struct super_block *sb)
{
	__sb_end_write(sb, SB_FREEZE_FS);
}

static inline void sb_start_write(struct super_block *sb)
{
	__sb_start_write(sb, SB_FREEZE_WRITE, true);
}

static inline int sb_start_write_trylock(struct super_block *sb)
{
	return __sb_start_write(sb, SB_FREEZE_WRITE, false);
}

static inline void sb_start_pagefault(struct super_block *sb)
{
	__sb_start_write(sb, SB_FREEZE_PAGEFAULT, true);
}

static inline void sb_start_intwrite(struct super_block *sb)
{
	__sb_start_write(sb, SB_FREEZE_FS, true);
}

/* Temporary: direct-access (DAX) inodes come with persistent memory; no
 * inode is one. */
static inline bool IS_DAX(const struct inode *inode)
{
	return false;
}

/* After a write of count bytes ending at ki_pos: flush them when the
 * write asked for durable data; the flush's error replaces the count. */
static inline ssize_t generic_write_sync(struct kiocb *iocb, ssize_t count)
{
	if (iocb->ki_flags & KIOCB_DATA_SYNC) {
		int ret = vfs_fsync_range(iocb->ki_filp, iocb->ki_pos - count, iocb->ki_pos - 1,
					  (iocb->ki_flags & KIOCB_FULL_SYNC) ? 0 : 1);
		if (ret)
			return ret;
	}
	return count;
}

static inline unsigned int i_blocksize(const struct inode *node)
{
	return 1U << node->i_blkbits;
}

static inline struct inode *file_inode(const struct file *f)
{
	return f->f_inode;
}

static inline struct dentry *file_dentry(const struct file *file)
{
	return file->f_path.dentry;
}

static inline int check_sticky(struct inode *dir, struct inode *inode)
{
	if (!(dir->i_mode & S_ISVTX))
		return 0;
	return __check_sticky(dir, inode);
}

#define __getname() ((char *)kmem_cache_alloc(names_cachep, GFP_KERNEL))
#define __putname(name) kmem_cache_free(names_cachep, (void *)(name))

static inline int sb_is_blkdev_sb(struct super_block *sb)
{
	return 0;
}

#endif
