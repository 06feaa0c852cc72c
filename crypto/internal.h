/* The registry's private state and the calls its parts share: the
 * algorithm list with its semaphore, larvals, the manager's notifier chain,
 * and the transform allocators the kinds build on.
 *
 * crypto_alg_sem guards crypto_alg_list, every cra_list and cra_users
 * link, cra_flags changes, larval adults and the template list.  Lookups
 * hold it for reading; registration, removal, test verdicts, spawn binding
 * and larval insertion and killing hold it for writing.  Larval waits,
 * notifier calls and module requests run without it and may sleep, so
 * every caller of the registry is in process context. */
#ifndef _CRYPTO_INTERNAL_H
#define _CRYPTO_INTERNAL_H

#include <crypto/algapi.h>
#include <tarel/completion.h>
#include <tarel/list.h>
#include <tarel/notifier.h>
#include <tarel/rwsem.h>
#include <tarel/sched/signal.h>

/* A placeholder on the list.  A request larval (empty driver name) stands
 * for a lookup that found nothing; a test larval (driver name set) stands
 * in front of an algorithm under test, with that algorithm as adult. */
struct crypto_larval {
	struct crypto_alg alg;
	struct crypto_alg *adult;
	struct completion completion;
	u32 mask;
};

/* One probe of the manager: the template name and the attributes handed
 * to it, element 0 of tb being the type and element n + 1 NULL. */
struct cryptomgr_param {
	struct rtattr *tb[CRYPTO_MAX_ATTRS + 2];

	struct {
		struct rtattr attr;
		struct crypto_attr_type data;
	} type;

	union {
		struct rtattr attr;
		struct {
			struct rtattr attr;
			struct crypto_attr_alg data;
		} alg;
		struct {
			struct rtattr attr;
			struct crypto_attr_u32 data;
		} nu32;
	} attrs[CRYPTO_MAX_ATTRS];

	/* The template's name ("template" is a keyword here). */
	char template_[CRYPTO_MAX_ALG_NAME];

	struct crypto_larval *larval;

	u32 otype;
	u32 omask;
};

/* Codes on crypto_chain. */
enum {
	CRYPTO_MSG_ALG_REQUEST,
	CRYPTO_MSG_ALG_REGISTER,
};

/* 60 seconds. */
#define CRYPTO_LARVAL_WAIT_SECS 60

extern struct list_head crypto_alg_list;
extern struct rw_semaphore crypto_alg_sem;
extern struct blocking_notifier_head crypto_chain;
/* The records of /proc/crypto. */
extern const struct seq_operations crypto_seq_ops;

extern "C" {
struct crypto_alg *crypto_mod_get(struct crypto_alg *alg);
void crypto_mod_put(struct crypto_alg *alg);
struct crypto_alg *crypto_alg_mod_lookup(const char *name, u32 type, u32 mask);
struct crypto_alg *crypto_find_alg(const char *alg_name, const struct crypto_type *frontend,
				   u32 type, u32 mask);

struct crypto_larval *crypto_larval_alloc(const char *name, u32 type, u32 mask);
void crypto_larval_kill(struct crypto_alg *alg);
/* Waits for a larval and drops the caller's reference on it: the result
 * is its adult with a new reference, or an error. */
struct crypto_alg *crypto_larval_wait(struct crypto_alg *alg);
void crypto_alg_tested(const char *name, int err);
void crypto_wait_for_test(struct crypto_larval *larval);

void crypto_remove_spawns(struct crypto_alg *alg, struct list_head *list,
			  struct crypto_alg *nalg);
void crypto_remove_final(struct list_head *list);
void crypto_shoot_alg(struct crypto_alg *alg);

struct crypto_tfm *__crypto_alloc_tfm(struct crypto_alg *alg, u32 type, u32 mask);
void *crypto_create_tfm(struct crypto_alg *alg, const struct crypto_type *frontend);
void *crypto_alloc_tfm(const char *alg_name, const struct crypto_type *frontend, u32 type,
		       u32 mask);

int crypto_probing_notify(unsigned long val, void *v);

/* Parses "template(arg,...)" into param's template name and argument
 * attributes (tb[1..n], tb[n + 1] NULL): 0, or -EINVAL for a name the
 * manager refuses. */
int cryptomgr_parse_name(struct cryptomgr_param *param, const char *name);

int crypto_init_cipher_ops(struct crypto_tfm *tfm);
int crypto_init_compress_ops(struct crypto_tfm *tfm);

/* The self-test (crypto/testmgr.cc): 0 when the algorithm passed. */
int alg_test(const char *driver, const char *alg, u32 type, u32 mask);
}

static inline int crypto_is_larval(struct crypto_alg *alg)
{
	return alg->cra_flags & CRA_LARVAL;
}

static inline int crypto_is_dead(struct crypto_alg *alg)
{
	return alg->cra_flags & CRA_DEAD;
}

static inline int crypto_is_moribund(struct crypto_alg *alg)
{
	return alg->cra_flags & (CRA_DEAD | CRA_DYING);
}

/* A test larval carries the driver name of the algorithm under test. */
static inline int crypto_is_test_larval(struct crypto_larval *larval)
{
	return larval->alg.cra_driver_name[0];
}

static inline struct crypto_alg *crypto_alg_get(struct crypto_alg *alg)
{
	refcount_inc_checked(&alg->cra_refcnt);
	return alg;
}

static inline void crypto_alg_put(struct crypto_alg *alg)
{
	if (refcount_dec_and_test_checked(&alg->cra_refcnt) && alg->cra_destroy)
		alg->cra_destroy(alg);
}

static inline void crypto_notify(unsigned long val, void *v)
{
	blocking_notifier_call_chain(&crypto_chain, val, v);
}

#endif
