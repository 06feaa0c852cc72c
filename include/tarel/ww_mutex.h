/* Wound/wait mutexes: a set of mutexes taken in any order under one
 * acquire context.  When two contexts want each other's mutexes, the
 * younger (the larger stamp) backs off with -EDEADLK, releases what it
 * holds and tries again; the older one waits.  In this configuration a
 * wound/wait mutex is a mutex on an rt_mutex, so waiting also lends
 * priority. */
#ifndef _TAREL_WW_MUTEX_H
#define _TAREL_WW_MUTEX_H

#include <tarel/atomic.h>
#include <tarel/mutex.h>

struct ww_class {
	atomic_long_t stamp;
	struct lock_class_key acquire_key;
	struct lock_class_key mutex_key;
	const char *acquire_name;
	const char *mutex_name;
	unsigned int is_wait_die;
};

struct ww_acquire_ctx {
	struct task_struct *task;
	/* Lower is older. */
	unsigned long stamp;
	/* Wound/wait mutexes held under this context. */
	unsigned int acquired;
	unsigned short wounded;
	unsigned short is_wait_die;
};

struct ww_mutex {
	struct mutex base;
	/* The holder's context, or NULL. */
	struct ww_acquire_ctx *ctx;
};

#define __WW_CLASS_INITIALIZER(ww_class, _is_wait_die)                           \
	{ .stamp = { 0 }, .acquire_key = {}, .mutex_key = {},                    \
	  .acquire_name = #ww_class "_acquire", .mutex_name = #ww_class "_mutex", \
	  .is_wait_die = (_is_wait_die) }
#define DEFINE_WW_CLASS(classname) struct ww_class classname = __WW_CLASS_INITIALIZER(classname, 0)
#define DEFINE_WD_CLASS(classname) struct ww_class classname = __WW_CLASS_INITIALIZER(classname, 1)

#define __WW_MUTEX_INITIALIZER(lockname, class) { __MUTEX_INITIALIZER(lockname.base), NULL }

extern "C" {
/* 0 with the mutex; -EALREADY when this context holds it already;
 * -EDEADLK when this context must back off. */
[[nodiscard]] int ww_mutex_lock(struct ww_mutex *lock, struct ww_acquire_ctx *ctx);
/* The same, or -EINTR on a signal. */
[[nodiscard]] int ww_mutex_lock_interruptible(struct ww_mutex *lock, struct ww_acquire_ctx *ctx);
void ww_mutex_unlock(struct ww_mutex *lock);
}

static inline void ww_mutex_init(struct ww_mutex *lock, struct ww_class *ww_class)
{
	__mutex_do_init(&lock->base, ww_class->mutex_name, &ww_class->mutex_key);
	lock->ctx = NULL;
}

/* Starts a context: the stamp orders it against every other of the
 * class. */
static inline void ww_acquire_init(struct ww_acquire_ctx *ctx, struct ww_class *ww_class)
{
	ctx->task = current;
	ctx->stamp = (unsigned long)atomic_long_inc_return(&ww_class->stamp);
	ctx->acquired = 0;
	ctx->wounded = 0;
	ctx->is_wait_die = ww_class->is_wait_die;
}

static inline void ww_acquire_done(struct ww_acquire_ctx *ctx)
{
}

static inline void ww_acquire_fini(struct ww_acquire_ctx *ctx)
{
}

/* Without a context: 1 when taken at once. */
[[nodiscard]] static inline int ww_mutex_trylock(struct ww_mutex *lock)
{
	return mutex_trylock(&lock->base);
}

static inline bool ww_mutex_is_locked(struct ww_mutex *lock)
{
	return mutex_is_locked(&lock->base);
}

#endif
