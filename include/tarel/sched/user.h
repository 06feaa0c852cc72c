/* Per-user accounting: one record per global user ID that has
 * credentials or processes, found by its ID in a small hash table. */
#ifndef _TAREL_SCHED_USER_H
#define _TAREL_SCHED_USER_H

#include <tarel/atomic.h>
#include <tarel/list.h>
#include <tarel/ratelimit.h>
#include <tarel/refcount.h>
#include <tarel/uidgid.h>

struct key;

struct user_struct {
	refcount_t __count;
	/* Processes (thread groups and threads alike) the user owns. */
	atomic_t processes;
	/* Signal records queued to its tasks. */
	atomic_t sigpending;
	atomic_t fanotify_listeners;
	atomic_long_t epoll_watches;
	unsigned long mq_bytes;
	unsigned long locked_shm;
	unsigned long unix_inflight;
	atomic_long_t pipe_bufs;
	struct key *uid_keyring;
	struct key *session_keyring;
	struct hlist_node uidhash_node;
	kuid_t uid;
	atomic_long_t locked_vm;
	/* Limits messages about this user. */
	struct ratelimit_state ratelimit;
};

extern "C" {
extern struct user_struct root_user;

/* The record of uid with a reference: found, or made (NULL when it
 * cannot be).  May sleep. */
struct user_struct *alloc_uid(kuid_t uid);
/* The record of uid with a reference, or NULL. */
struct user_struct *find_user(kuid_t uid);
/* Drops a reference (NULL is ignored); the last one frees the record. */
void free_uid(struct user_struct *up);
}

static inline struct user_struct *get_uid(struct user_struct *u)
{
	refcount_inc(&u->__count);
	return u;
}

#endif
