/* Pins: objects that hang on a mount (and optionally on a group list) and
 * let go when whoever tears the mount or the group down kills them.
 *
 * pin_lock guards every pin's two links and the heads they hang on; a
 * pin's wait-queue lock guards its done state.  The two are never held
 * together.  A pin found on a list is read under RCU only, so its owner
 * frees it no earlier than a grace period after pin_remove. */
#ifndef _TAREL_FS_PIN_H
#define _TAREL_FS_PIN_H

#include <tarel/list.h>
#include <tarel/wait.h>

struct vfsmount;

struct fs_pin {
	wait_queue_head_t wait;
	/* 0 live, -1 while a kill runs, 1 once removed. */
	int done;
	struct hlist_node s_list;
	struct hlist_node m_list;
	void (*kill)(struct fs_pin *);
};

static inline void init_fs_pin(struct fs_pin *p, void (*kill)(struct fs_pin *))
{
	init_waitqueue_head(&p->wait);
	p->done = 0;
	INIT_HLIST_NODE(&p->s_list);
	INIT_HLIST_NODE(&p->m_list);
	p->kill = kill;
}

struct mount;

extern "C" {
void pin_remove(struct fs_pin *pin);
void pin_insert_group(struct fs_pin *pin, struct vfsmount *m, struct hlist_head *p);
void pin_insert(struct fs_pin *pin, struct vfsmount *m);
/* Entered inside an RCU read-side section, which it always leaves. */
void pin_kill(struct fs_pin *p);
void mnt_pin_kill(struct mount *m);
void group_pin_kill(struct hlist_head *p);
}

#endif
