/* Mount propagation (pnode.h).
 *
 * Peers share a ring (mnt_share) and a group ID; a slave hangs on one
 * member of its master group (mnt_slave on the master's mnt_slave_list),
 * and the members of a slave peer group lie side by side on that list.
 * The walks below visit every group that receives from an origin's group,
 * depth first, without revisiting a group through another of its members.
 * New mounts (mnt_ns still NULL) are never walked into. */

#include <tarel/bug.h>
#include <tarel/fs.h>
#include <tarel/nsproxy.h>
#include <tarel/sched.h>

#include "internal.h"
#include "pnode.h"

static inline struct mount *next_peer(struct mount *p)
{
	return list_entry(p->mnt_share.next, struct mount, mnt_share);
}

static inline struct mount *first_slave(struct mount *p)
{
	return list_entry(p->mnt_slave_list.next, struct mount, mnt_slave);
}

static inline struct mount *last_slave(struct mount *p)
{
	return list_entry(p->mnt_slave_list.prev, struct mount, mnt_slave);
}

static inline struct mount *next_slave(struct mount *p)
{
	return list_entry(p->mnt_slave.next, struct mount, mnt_slave);
}

static inline bool has_slaves(struct mount *m)
{
	return !IS_MNT_NEW(m) && !list_empty(&m->mnt_slave_list);
}

static inline bool peers(struct mount *m1, struct mount *m2)
{
	return m1->mnt_group_id == m2->mnt_group_id && m1->mnt_group_id;
}

static struct mount *get_peer_under_root(struct mount *mnt, struct mnt_namespace *ns,
					 const struct path *root)
{
	struct mount *m = mnt;

	do {
		/* Is m in ns and reachable from root? */
		if (m->mnt_ns == ns && is_path_reachable(m, m->mnt.mnt_root, root))
			return m;
		m = next_peer(m);
	} while (m != mnt);
	return nullptr;
}

extern "C" int get_dominating_id(struct mount *mnt, const struct path *root)
{
	for (struct mount *m = mnt->mnt_master; m; m = m->mnt_master) {
		struct mount *d = get_peer_under_root(m, mnt->mnt_ns, root);

		if (d)
			return d->mnt_group_id;
	}
	return 0;
}

/* Makes mnt a slave of its peer group (or frees its slaves when it has
 * neither peers nor a master). */
static void do_make_slave(struct mount *mnt)
{
	struct mount *master, *slave_mnt;

	if (list_empty(&mnt->mnt_share)) {
		if (IS_MNT_SHARED(mnt)) {
			mnt_release_group_id(mnt);
			CLEAR_MNT_SHARED(mnt);
		}
		master = mnt->mnt_master;
		if (!master) {
			struct list_head *p = &mnt->mnt_slave_list;

			while (!list_empty(p)) {
				slave_mnt = list_first_entry(p, struct mount, mnt_slave);
				list_del_init(&slave_mnt->mnt_slave);
				slave_mnt->mnt_master = nullptr;
			}
			return;
		}
	} else {
		struct mount *m;

		/* Prefer a peer that sees the same subtree. */
		for (m = master = next_peer(mnt); m != mnt; m = next_peer(m)) {
			if (m->mnt.mnt_root == mnt->mnt.mnt_root) {
				master = m;
				break;
			}
		}
		list_del_init(&mnt->mnt_share);
		mnt->mnt_group_id = 0;
		CLEAR_MNT_SHARED(mnt);
	}
	list_for_each_entry(slave_mnt, &mnt->mnt_slave_list, mnt_slave)
		slave_mnt->mnt_master = master;
	list_move(&mnt->mnt_slave, &master->mnt_slave_list);
	list_splice(&mnt->mnt_slave_list, master->mnt_slave_list.prev);
	INIT_LIST_HEAD(&mnt->mnt_slave_list);
	mnt->mnt_master = master;
}

extern "C" void change_mnt_propagation(struct mount *mnt, int type)
{
	if (type == MS_SHARED) {
		set_mnt_shared(mnt);
		return;
	}
	do_make_slave(mnt);
	if (type != MS_SLAVE) {
		list_del_init(&mnt->mnt_slave);
		mnt->mnt_master = nullptr;
		if (type == MS_UNBINDABLE)
			mnt->mnt.mnt_flags |= MOUNT_UNBINDABLE;
		else
			mnt->mnt.mnt_flags &= ~MOUNT_UNBINDABLE;
	}
}

/* The next mount, after m, of the propagation tree below origin's group
 * (origin's peers, their slaves, theirs ...), or NULL at the end. */
static struct mount *propagation_next(struct mount *m, struct mount *origin)
{
	if (has_slaves(m))
		return first_slave(m);

	while (1) {
		struct mount *master = m->mnt_master;

		if (master == origin->mnt_master) {
			struct mount *next = next_peer(m);

			return (next == origin) ? nullptr : next;
		} else if (m->mnt_slave.next != &master->mnt_slave_list) {
			return next_slave(m);
		}
		/* back at master */
		m = master;
	}
}

/* Moves m so that the next propagation_next skips m's slaves. */
static struct mount *skip_propagation_subtree(struct mount *m, struct mount *origin)
{
	if (has_slaves(m))
		m = last_slave(m);
	return m;
}

/* The first member of the next peer group below origin's group, or NULL
 * once every group has been visited. */
static struct mount *next_group(struct mount *m, struct mount *origin)
{
	while (1) {
		while (1) {
			struct mount *next;

			if (has_slaves(m))
				return first_slave(m);
			next = next_peer(m);
			if (m->mnt_group_id == origin->mnt_group_id) {
				if (next == origin)
					return nullptr;
			} else if (m->mnt_slave.next != &next->mnt_slave) {
				break;
			}
			m = next;
		}
		/* m is the last member of its slave group: climb. */
		while (1) {
			struct mount *master = m->mnt_master;

			if (m->mnt_slave.next != &master->mnt_slave_list)
				return next_slave(m);
			m = next_peer(master);
			if (master->mnt_group_id == origin->mnt_group_id)
				break;
			if (master->mnt_slave.next == &m->mnt_slave)
				break;
			m = master;
		}
		if (m == origin)
			return nullptr;
	}
}

/* The state of one propagate_mnt call; namespace_sem (held for writing for
 * the whole call) serialises its users. */
static struct user_namespace *user_ns;
static struct mount *last_dest, *first_source, *last_source, *dest_master;
static struct mountpoint *mp;
static struct hlist_head *list;

static int propagate_one(struct mount *m)
{
	struct mount *child;
	int type;

	/* New mounts receive nothing yet. */
	if (IS_MNT_NEW(m))
		return 0;
	/* Nor do mounts that do not see the mountpoint. */
	if (!is_subdir(mp->m_dentry, m->mnt.mnt_root))
		return 0;
	if (peers(m, last_dest)) {
		type = CLONEF_MAKE_SHARED;
	} else {
		struct mount *n, *p;
		bool done;

		for (n = m;; n = p) {
			p = n->mnt_master;
			if (p == dest_master || IS_MNT_MARKED(p))
				break;
		}
		do {
			struct mount *parent = last_source->mnt_parent;

			if (peers(last_source, first_source))
				break;
			done = parent->mnt_master == p;
			if (done && peers(n, parent))
				break;
			last_source = last_source->mnt_master;
		} while (!done);

		type = CLONEF_SLAVE;
		/* Beginning of a new peer group among the slaves. */
		if (IS_MNT_SHARED(m))
			type |= CLONEF_MAKE_SHARED;
	}

	/* A less privileged namespace gets the copy's flags locked. */
	if (m->mnt_ns->user_ns != user_ns)
		type |= CLONEF_UNPRIVILEGED;
	child = copy_tree(last_source, last_source->mnt.mnt_root, type);
	if (IS_ERR(child))
		return PTR_ERR(child);
	child->mnt.mnt_flags &= ~MOUNT_LOCKED;
	read_seqlock_excl(&mount_lock);
	mnt_set_mountpoint(m, mp, child);
	if (m->mnt_master != dest_master)
		SET_MNT_MARK(m->mnt_master);
	read_sequnlock_excl(&mount_lock);
	last_dest = m;
	last_source = child;
	hlist_add_head(&child->mnt_hash, list);
	return count_mounts(m->mnt_ns, child);
}

extern "C" int propagate_mnt(struct mount *dest_mnt, struct mountpoint *dest_mp,
			     struct mount *source_mnt, struct hlist_head *tree_list)
{
	struct mount *m, *n;
	int ret = 0;

	user_ns = current->nsproxy->mnt_ns->user_ns;
	last_dest = dest_mnt;
	first_source = source_mnt;
	last_source = source_mnt;
	mp = dest_mp;
	list = tree_list;
	dest_master = dest_mnt->mnt_master;

	/* all peers of dest_mnt, except dest_mnt itself */
	for (n = next_peer(dest_mnt); n != dest_mnt; n = next_peer(n)) {
		ret = propagate_one(n);
		if (ret)
			goto out;
	}

	/* all slave groups */
	for (m = next_group(dest_mnt, dest_mnt); m; m = next_group(m, dest_mnt)) {
		/* everything in that slave group */
		n = m;
		do {
			ret = propagate_one(n);
			if (ret)
				goto out;
			n = next_peer(n);
		} while (n != m);
	}
out:
	read_seqlock_excl(&mount_lock);
	hlist_for_each_entry(n, tree_list, mnt_hash) {
		m = n->mnt_parent;
		if (m->mnt_master != dest_mnt->mnt_master)
			CLEAR_MNT_MARK(m->mnt_master);
	}
	read_sequnlock_excl(&mount_lock);
	return ret;
}

/* The only child of mnt when it sits on mnt's root (covers it wholly). */
static struct mount *find_topper(struct mount *mnt)
{
	struct mount *child;

	if (!list_is_singular(&mnt->mnt_mounts))
		return nullptr;
	child = list_first_entry(&mnt->mnt_mounts, struct mount, mnt_child);
	if (child->mnt_mountpoint != mnt->mnt.mnt_root)
		return nullptr;
	return child;
}

static inline bool do_refcount_check(struct mount *mnt, int count)
{
	return mnt_get_count(mnt) > (unsigned int)count;
}

extern "C" int propagate_mount_busy(struct mount *mnt, int refcnt)
{
	struct mount *m, *child;
	struct mount *parent = mnt->mnt_parent;

	if (mnt == parent)
		return do_refcount_check(mnt, refcnt);

	/* Busy with children of its own, or used beyond what the caller
	 * accounts for. */
	if (!list_empty(&mnt->mnt_mounts) || do_refcount_check(mnt, refcnt))
		return 1;

	for (m = propagation_next(parent, parent); m; m = propagation_next(m, parent)) {
		int count = 1;

		child = __lookup_mnt(&m->mnt, mnt->mnt_mountpoint);
		if (!child)
			continue;
		/* A topper holds one reference on the copy it covers. */
		if (find_topper(child))
			count += 1;
		else if (!list_empty(&child->mnt_mounts))
			continue;
		if (do_refcount_check(child, count))
			return 1;
	}
	return 0;
}

extern "C" void propagate_mount_unlock(struct mount *mnt)
{
	struct mount *parent = mnt->mnt_parent;
	struct mount *m, *child;

	BUG_ON(parent == mnt);

	for (m = propagation_next(parent, parent); m; m = propagation_next(m, parent)) {
		child = __lookup_mnt(&m->mnt, mnt->mnt_mountpoint);
		if (child)
			child->mnt.mnt_flags &= ~MOUNT_LOCKED;
	}
}

static void umount_one(struct mount *mnt, struct list_head *to_umount)
{
	CLEAR_MNT_MARK(mnt);
	mnt->mnt.mnt_flags |= MOUNT_UMOUNT;
	list_del_init(&mnt->mnt_child);
	list_del_init(&mnt->mnt_umounting);
	list_move_tail(&mnt->mnt_list, to_umount);
}

/* Examines one propagated copy: unmounts it when nothing but toppers and
 * other candidates hang below it, or keeps it for the restore pass.
 * Returns whether it made progress (marked the mount). */
static bool __propagate_umount(struct mount *mnt, struct list_head *to_umount,
			       struct list_head *to_restore)
{
	struct mount *child;

	if (mnt->mnt.mnt_flags & (MOUNT_UMOUNT | MOUNT_MARKED))
		return false;

	list_for_each_entry(child, &mnt->mnt_mounts, mnt_child) {
		if (child->mnt_mountpoint == mnt->mnt.mnt_root)
			continue;
		if (!list_empty(&child->mnt_umounting) && IS_MNT_MARKED(child))
			continue;
		/* A real child: this copy stays. */
		list_move_tail(&mnt->mnt_umounting, to_restore);
		return false;
	}

	SET_MNT_MARK(mnt);
	if (!IS_MNT_LOCKED(mnt))
		umount_one(mnt, to_umount);
	else
		list_move_tail(&mnt->mnt_umounting, to_restore);
	return true;
}

static void umount_list(struct list_head *to_umount, struct list_head *to_restore)
{
	struct mount *mnt, *child, *tmp;

	list_for_each_entry(mnt, to_umount, mnt_list) {
		list_for_each_entry_safe(child, tmp, &mnt->mnt_mounts, mnt_child) {
			/* topper? */
			if (child->mnt_mountpoint == mnt->mnt.mnt_root)
				list_move_tail(&child->mnt_umounting, to_restore);
			else
				umount_one(child, to_umount);
		}
	}
}

/* Toppers and kept copies whose parent goes are moved up to the first
 * ancestor that stays, in place of what they covered. */
static void restore_mounts(struct list_head *to_restore)
{
	while (!list_empty(to_restore)) {
		struct mount *mnt, *parent;
		struct mountpoint *where;

		mnt = list_first_entry(to_restore, struct mount, mnt_umounting);
		CLEAR_MNT_MARK(mnt);
		list_del_init(&mnt->mnt_umounting);

		where = mnt->mnt_mp;
		parent = mnt->mnt_parent;
		while (parent->mnt.mnt_flags & MOUNT_UMOUNT) {
			where = parent->mnt_mp;
			parent = parent->mnt_parent;
		}
		if (parent != mnt->mnt_parent)
			mnt_change_mountpoint(parent, where, mnt);
	}
}

static void cleanup_umount_visitations(struct list_head *visited)
{
	while (!list_empty(visited)) {
		struct mount *mnt = list_first_entry(visited, struct mount, mnt_umounting);

		list_del_init(&mnt->mnt_umounting);
	}
}

extern "C" int propagate_umount(struct list_head *umount_list_head)
{
	struct mount *mnt;
	LIST_HEAD(to_restore);
	LIST_HEAD(to_umount);
	LIST_HEAD(visited);

	/* Parents before children. */
	list_for_each_entry_reverse(mnt, umount_list_head, mnt_list) {
		struct mount *parent = mnt->mnt_parent;
		struct mount *m;

		if (!list_empty(&mnt->mnt_umounting))
			continue;

		list_add_tail(&mnt->mnt_umounting, &visited);
		for (m = propagation_next(parent, parent); m; m = propagation_next(m, parent)) {
			struct mount *child = __lookup_mnt(&m->mnt, mnt->mnt_mountpoint);

			if (!child)
				continue;

			if (!list_empty(&child->mnt_umounting)) {
				/* Visited already: so were its slaves. */
				m = skip_propagation_subtree(m, parent);
				continue;
			} else if (child->mnt.mnt_flags & MOUNT_UMOUNT) {
				/* Going anyway: record the visit. */
				list_add_tail(&child->mnt_umounting, &visited);
				continue;
			}

			/* Climb while the copy's parent is a visited candidate too. */
			while (__propagate_umount(child, &to_umount, &to_restore)) {
				child = child->mnt_parent;
				if (list_empty(&child->mnt_umounting))
					break;
			}
		}
	}

	umount_list(&to_umount, &to_restore);
	restore_mounts(&to_restore);
	cleanup_umount_visitations(&visited);
	list_splice_tail(&to_umount, umount_list_head);
	return 0;
}
