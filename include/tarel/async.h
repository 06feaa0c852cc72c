/* Asynchronous function calls: slow, independent start-up steps run in
 * workers while the caller goes on.  Each call gets a cookie, growing in
 * scheduling order; a caller can wait until every call with a smaller
 * cookie has finished, in one domain or in all registered domains. */
#ifndef _TAREL_ASYNC_H
#define _TAREL_ASYNC_H

#include <tarel/list.h>
#include <tarel/types.h>

typedef u64 async_cookie_t;
typedef void (*async_func_t)(void *data, async_cookie_t cookie);

struct async_domain {
	struct list_head pending;	/* calls not finished, in cookie order */
	unsigned registered : 1;	/* waited for by async_synchronize_full */
};

/* A domain that async_synchronize_full waits for. */
#define ASYNC_DOMAIN(_name)                                                      \
	struct async_domain _name = { LIST_HEAD_INIT(_name.pending), 1 }
/* One that only its own synchronisation waits for. */
#define ASYNC_DOMAIN_EXCLUSIVE(_name)                                            \
	struct async_domain _name = { LIST_HEAD_INIT(_name.pending), 0 }

extern "C" {
async_cookie_t async_schedule(async_func_t func, void *data);
async_cookie_t async_schedule_domain(async_func_t func, void *data, struct async_domain *domain);
void async_unregister_domain(struct async_domain *domain);
/* These sleep. */
void async_synchronize_full(void);
void async_synchronize_full_domain(struct async_domain *domain);
void async_synchronize_cookie(async_cookie_t cookie);
void async_synchronize_cookie_domain(async_cookie_t cookie, struct async_domain *domain);
bool current_is_async(void);
}

#endif
