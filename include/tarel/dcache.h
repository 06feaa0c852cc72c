/* The dentry cache: names linking a parent, a name and an inode.
 *
 * A dentry's count lives in its lockref beside d_lock; a negative count
 * marks a dead dentry.  d_seq brackets every change of d_inode, d_name
 * and d_parent so that lock-free walkers can validate what they read;
 * dentries such walkers may see are freed only after a grace period. */
#ifndef _TAREL_DCACHE_H
#define _TAREL_DCACHE_H

#include <tarel/atomic.h>
#include <tarel/list.h>
#include <tarel/list_bl.h>
#include <tarel/lockref.h>
#include <tarel/rculist.h>
#include <tarel/seqlock.h>
#include <tarel/seqlock_rt.h>
#include <tarel/stringhash.h>
#include <tarel/types.h>
#include <tarel/wait.h>

struct path;
struct vfsmount;
struct inode;
struct super_block;
struct swait_queue_head;

#define IS_ROOT(x) ((x) == (x)->d_parent)

/* A counted, hashed name; the hash and length compare as one word. */
struct qstr {
	union {
		struct {
			u32 hash;
			u32 len;
		};
		u64 hash_len;
	};
	const unsigned char *name;
};

#define QSTR_INIT(n, l) { { { .hash = 0, .len = (l) } }, (const unsigned char *)(n) }

extern const struct qstr empty_name;
extern const struct qstr slash_name;

struct dentry_stat_t {
	long nr_dentry;
	long nr_unused;
	long age_limit;
	long want_pages;
	long dummy[2];
};

#define DNAME_INLINE_LEN 32

struct dentry {
	unsigned int d_flags;
	seqcount_t d_seq;
	struct hlist_bl_node d_hash;
	struct dentry *d_parent;
	struct qstr d_name;
	struct inode *d_inode;
	unsigned char d_iname[DNAME_INLINE_LEN];
	struct lockref d_lockref;
	const struct dentry_operations *d_op;
	struct super_block *d_sb;
	unsigned long d_time;
	void *d_fsdata;
	union {
		struct list_head d_lru;
		struct swait_queue_head *d_wait;
	};
	struct list_head d_child;
	struct list_head d_subdirs;
	union {
		struct hlist_node d_alias;
		struct hlist_bl_node d_in_lookup_hash;
		struct rcu_head d_rcu;
	} d_u;
};

#define d_lock d_lockref.lock

enum dentry_d_lock_class {
	DENTRY_D_LOCK_NORMAL,
	DENTRY_D_LOCK_NESTED,
};

struct dentry_operations {
	int (*d_revalidate)(struct dentry *, unsigned int);
	int (*d_weak_revalidate)(struct dentry *, unsigned int);
	int (*d_hash)(const struct dentry *, struct qstr *);
	int (*d_compare)(const struct dentry *, unsigned int, const char *, const struct qstr *);
	int (*d_delete)(const struct dentry *);
	int (*d_init)(struct dentry *);
	void (*d_release)(struct dentry *);
	void (*d_prune)(struct dentry *);
	void (*d_iput)(struct dentry *, struct inode *);
	char *(*d_dname)(struct dentry *, char *, int);
	struct vfsmount *(*d_automount)(struct path *);
	int (*d_manage)(const struct path *, bool);
	struct dentry *(*d_real)(struct dentry *, const struct inode *);
};

#define DENTRY_OP_HASH 0x1
#define DENTRY_OP_COMPARE 0x2
#define DENTRY_OP_REVALIDATE 0x4
#define DENTRY_OP_DELETE 0x8
#define DENTRY_OP_PRUNE 0x10
#define DENTRY_DISCONNECTED 0x20
#define DENTRY_REFERENCED 0x40
#define DENTRY_CANT_MOUNT 0x100
#define DENTRY_GENOCIDE 0x200
#define DENTRY_SHRINK_LIST 0x400
#define DENTRY_OP_WEAK_REVALIDATE 0x800
/* A network file system moved the name aside while it is still open. */
#define DENTRY_NFS_RENAMED 0x1000
#define DENTRY_COOKIE 0x2000
#define DENTRY_FSNOTIFY_PARENT_WATCHED 0x4000
#define DENTRY_KILLED 0x8000
#define DENTRY_MOUNTED 0x10000
#define DENTRY_NEED_AUTOMOUNT 0x20000
#define DENTRY_MANAGE_TRANSIT 0x40000
#define DENTRY_MANAGED (DENTRY_MOUNTED | DENTRY_NEED_AUTOMOUNT | DENTRY_MANAGE_TRANSIT)
#define DENTRY_LRU_LIST 0x80000
#define DENTRY_ENTRY_TYPE 0x700000
#define DENTRY_MISS_TYPE 0x000000
#define DENTRY_DIRECTORY_TYPE 0x200000
#define DENTRY_AUTODIR_TYPE 0x300000
#define DENTRY_REGULAR_TYPE 0x400000
#define DENTRY_SPECIAL_TYPE 0x500000
#define DENTRY_SYMLINK_TYPE 0x600000
#define DENTRY_MAY_FREE 0x800000
#define DENTRY_FALLTHRU 0x1000000
#define DENTRY_ENCRYPTED_NAME 0x2000000
#define DENTRY_OP_REAL 0x4000000
#define DENTRY_PAR_LOOKUP 0x10000000
#define DENTRY_CURSOR 0x20000000
#define DENTRY_NORCU 0x40000000

/* Answers of a d_walk callback. */
enum d_walk_ret {
	D_WALK_CONTINUE,
	D_WALK_QUIT,
	D_WALK_NORETRY,
	D_WALK_SKIP,
};

struct name_snapshot {
	const unsigned char *name;
	unsigned char inline_name[DNAME_INLINE_LEN];
};

extern "C" {
extern seqlock_t rename_lock;
extern struct dentry_stat_t dentry_stat;

struct dentry *__d_alloc(struct super_block *sb, const struct qstr *name);
struct dentry *d_alloc(struct dentry *parent, const struct qstr *name);
struct dentry *d_alloc_name(struct dentry *parent, const char *name);
struct dentry *d_alloc_anon(struct super_block *sb);
struct dentry *d_alloc_pseudo(struct super_block *sb, const struct qstr *name);
struct dentry *d_alloc_cursor(struct dentry *parent);
struct dentry *d_alloc_parallel(struct dentry *parent, const struct qstr *name,
				struct swait_queue_head *wq);
void d_set_d_op(struct dentry *dentry, const struct dentry_operations *op);
unsigned int d_flags_for_inode(struct inode *inode);

struct dentry *__d_lookup_rcu(const struct dentry *parent, const struct qstr *name,
			      unsigned int *seqp);
struct dentry *__d_lookup(const struct dentry *parent, const struct qstr *name);
struct dentry *d_lookup(const struct dentry *parent, const struct qstr *name);
struct dentry *d_hash_and_lookup(struct dentry *dir, struct qstr *name);

struct dentry *dget_parent(struct dentry *dentry);
void dput(struct dentry *dentry);
void __d_drop(struct dentry *dentry);
void d_drop(struct dentry *dentry);
void d_rehash(struct dentry *dentry);
void __d_lookup_done(struct dentry *dentry);

void take_dentry_name_snapshot(struct name_snapshot *name, struct dentry *dentry);
void release_dentry_name_snapshot(struct name_snapshot *name);

void d_walk(struct dentry *parent, void *data, enum d_walk_ret (*enter)(void *, struct dentry *));
void shrink_dcache_parent(struct dentry *parent);
void shrink_dcache_sb(struct super_block *sb);
void shrink_dcache_for_umount(struct super_block *sb);

void d_instantiate(struct dentry *dentry, struct inode *inode);
void d_instantiate_new(struct dentry *dentry, struct inode *inode);
void d_add(struct dentry *dentry, struct inode *inode);
struct dentry *d_splice_alias(struct inode *inode, struct dentry *dentry);
struct dentry *d_add_ci(struct dentry *dentry, struct inode *inode, struct qstr *name);
struct dentry *d_exact_alias(struct dentry *entry, struct inode *inode);
void d_tmpfile(struct dentry *dentry, struct inode *inode);
struct dentry *d_instantiate_anon(struct dentry *root, struct inode *inode);
struct dentry *d_obtain_alias(struct inode *inode);
struct dentry *d_obtain_root(struct inode *inode);
struct dentry *d_make_root(struct inode *root_inode);
struct dentry *d_find_any_alias(struct inode *inode);
struct dentry *d_find_alias(struct inode *inode);
void d_prune_aliases(struct inode *inode);
void d_delete(struct dentry *dentry);
void d_invalidate(struct dentry *dentry);
void d_genocide(struct dentry *root);
[[nodiscard]] int d_set_mounted(struct dentry *dentry);
void d_move(struct dentry *dentry, struct dentry *target);
void d_exchange(struct dentry *dentry1, struct dentry *dentry2);
struct dentry *d_ancestor(struct dentry *p1, struct dentry *p2);
bool is_subdir(struct dentry *new_dentry, struct dentry *old_dentry);
bool path_has_submounts(const struct path *parent);
void d_set_fallthru(struct dentry *dentry);
}

static inline struct dentry *dget_dlock(struct dentry *dentry)
{
	if (dentry)
		dentry->d_lockref.count++;
	return dentry;
}

static inline struct dentry *dget(struct dentry *dentry)
{
	if (dentry)
		lockref_get(&dentry->d_lockref);
	return dentry;
}

static inline unsigned d_count(const struct dentry *dentry)
{
	return dentry->d_lockref.count;
}

static inline int d_unhashed(const struct dentry *dentry)
{
	return hlist_bl_unhashed(&dentry->d_hash);
}

static inline int d_unlinked(const struct dentry *dentry)
{
	return d_unhashed(dentry) && !IS_ROOT(dentry);
}

static inline int cant_mount(const struct dentry *dentry)
{
	return dentry->d_flags & DENTRY_CANT_MOUNT;
}

static inline bool d_mountpoint(const struct dentry *dentry)
{
	return dentry->d_flags & DENTRY_MOUNTED;
}

static inline unsigned __d_entry_type(const struct dentry *dentry)
{
	return READ_ONCE(dentry->d_flags) & DENTRY_ENTRY_TYPE;
}

static inline bool d_is_miss(const struct dentry *dentry)
{
	return __d_entry_type(dentry) == DENTRY_MISS_TYPE;
}

static inline bool d_can_lookup(const struct dentry *dentry)
{
	return __d_entry_type(dentry) == DENTRY_DIRECTORY_TYPE;
}

static inline bool d_is_autodir(const struct dentry *dentry)
{
	return __d_entry_type(dentry) == DENTRY_AUTODIR_TYPE;
}

static inline bool d_is_dir(const struct dentry *dentry)
{
	return d_can_lookup(dentry) || d_is_autodir(dentry);
}

static inline bool d_is_symlink(const struct dentry *dentry)
{
	return __d_entry_type(dentry) == DENTRY_SYMLINK_TYPE;
}

static inline bool d_is_reg(const struct dentry *dentry)
{
	return __d_entry_type(dentry) == DENTRY_REGULAR_TYPE;
}

static inline bool d_is_special(const struct dentry *dentry)
{
	return __d_entry_type(dentry) == DENTRY_SPECIAL_TYPE;
}

static inline bool d_is_file(const struct dentry *dentry)
{
	return d_is_reg(dentry) || d_is_special(dentry);
}

static inline bool d_is_negative(const struct dentry *dentry)
{
	return d_is_miss(dentry);
}

static inline bool d_is_positive(const struct dentry *dentry)
{
	return !d_is_negative(dentry);
}

static inline bool d_really_is_negative(const struct dentry *dentry)
{
	return dentry->d_inode == nullptr;
}

static inline bool d_really_is_positive(const struct dentry *dentry)
{
	return dentry->d_inode != nullptr;
}

static inline bool d_in_lookup(const struct dentry *dentry)
{
	return dentry->d_flags & DENTRY_PAR_LOOKUP;
}

static inline struct inode *d_inode(const struct dentry *dentry)
{
	return dentry->d_inode;
}

static inline struct inode *d_inode_rcu(const struct dentry *dentry)
{
	return READ_ONCE(dentry->d_inode);
}

static inline struct inode *d_backing_inode(const struct dentry *upper)
{
	return upper->d_inode;
}

static inline void dont_mount(struct dentry *dentry)
{
	spin_lock(&dentry->d_lock);
	dentry->d_flags |= DENTRY_CANT_MOUNT;
	spin_unlock(&dentry->d_lock);
}

static inline int simple_positive(const struct dentry *dentry)
{
	return d_really_is_positive(dentry) && !d_unhashed(dentry);
}

/* Ends a parallel lookup that produced no dentry of its own. */
static inline void d_lookup_done(struct dentry *dentry)
{
	if (unlikely(d_in_lookup(dentry))) {
		spin_lock(&dentry->d_lock);
		__d_lookup_done(dentry);
		spin_unlock(&dentry->d_lock);
	}
}

#endif
