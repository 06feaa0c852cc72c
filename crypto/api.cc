/* The algorithm registry: lookups with their tie-breaks, larvals that let
 * concurrent users wait for an algorithm being built or tested, the
 * manager's notifier chain, and the allocation and destruction of
 * transforms.  Locking as crypto/internal.h states it. */
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/jiffies.h>
#include <tarel/kmod.h>
#include <tarel/module.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"

LIST_HEAD(crypto_alg_list);
EXPORT_SYMBOL_GPL(crypto_alg_list);
DECLARE_RWSEM(crypto_alg_sem);
EXPORT_SYMBOL_GPL(crypto_alg_sem);
BLOCKING_NOTIFIER_HEAD(crypto_chain);
EXPORT_SYMBOL_GPL(crypto_chain);

static struct crypto_larval *to_larval(struct crypto_alg *alg)
{
	return container_of(alg, struct crypto_larval, alg);
}

/* The retry loop of both allocators: -EAGAIN asks for another lookup
 * until the caller is being killed. */
template <typename Lookup, typename Alloc>
static void *crypto_alloc_retry(Lookup lookup, Alloc alloc)
{
	for (;;) {
		struct crypto_alg *alg = lookup();
		int err;

		if (IS_ERR(alg)) {
			err = PTR_ERR(alg);
		} else {
			void *tfm = alloc(alg);

			if (!IS_ERR(tfm))
				return tfm;
			crypto_mod_put(alg);
			err = PTR_ERR(tfm);
		}

		if (err != -EAGAIN)
			return ERR_PTR(err);
		if (fatal_signal_pending(current))
			return ERR_PTR(-EINTR);
	}
}

extern "C" {

struct crypto_alg *crypto_mod_get(struct crypto_alg *alg)
{
	return try_module_get(alg->cra_module) ? crypto_alg_get(alg) : nullptr;
}
EXPORT_SYMBOL_GPL(crypto_mod_get);

void crypto_mod_put(struct crypto_alg *alg)
{
	/* The last reference may free alg: read its module first. */
	struct module *module = alg->cra_module;

	crypto_alg_put(alg);
	module_put(module);
}
EXPORT_SYMBOL_GPL(crypto_mod_put);

/* The best match on the list; the caller holds crypto_alg_sem. */
static struct crypto_alg *__crypto_alg_lookup(const char *name, u32 type, u32 mask)
{
	struct crypto_alg *q, *alg = nullptr;
	int best = -2;

	list_for_each_entry(q, &crypto_alg_list, cra_list) {
		int exact, fuzzy;

		if (crypto_is_moribund(q))
			continue;

		if ((q->cra_flags ^ type) & mask)
			continue;

		if (crypto_is_larval(q) && !crypto_is_test_larval(to_larval(q)) &&
		    to_larval(q)->mask != mask)
			continue;

		exact = !strcmp(q->cra_driver_name, name);
		fuzzy = !strcmp(q->cra_name, name);
		if (!exact && !(fuzzy && q->cra_priority > best))
			continue;

		if (unlikely(!crypto_mod_get(q)))
			continue;

		best = q->cra_priority;
		if (alg)
			crypto_mod_put(alg);
		alg = q;

		if (exact)
			break;
	}

	return alg;
}

static void crypto_larval_destroy(struct crypto_alg *alg)
{
	struct crypto_larval *larval = to_larval(alg);

	BUG_ON(!crypto_is_larval(alg));
	if (larval->adult)
		crypto_mod_put(larval->adult);
	kfree(larval);
}

struct crypto_larval *crypto_larval_alloc(const char *name, u32 type, u32 mask)
{
	struct crypto_larval *larval;

	larval = (struct crypto_larval *)kzalloc(sizeof(*larval), GFP_KERNEL);
	if (!larval)
		return (struct crypto_larval *)ERR_PTR(-ENOMEM);

	larval->mask = mask;
	larval->alg.cra_flags = CRA_LARVAL | type;
	larval->alg.cra_priority = -1;
	larval->alg.cra_destroy = crypto_larval_destroy;
	INIT_LIST_HEAD(&larval->alg.cra_list);
	INIT_LIST_HEAD(&larval->alg.cra_users);

	strlcpy(larval->alg.cra_name, name, CRYPTO_MAX_ALG_NAME);
	init_completion(&larval->completion);

	return larval;
}
EXPORT_SYMBOL_GPL(crypto_larval_alloc);

/* Inserts a request larval unless something matching appeared since the
 * caller's lookup: then that is returned (with a reference) instead. */
static struct crypto_alg *crypto_larval_add(const char *name, u32 type, u32 mask)
{
	struct crypto_alg *alg;
	struct crypto_larval *larval;

	larval = crypto_larval_alloc(name, type, mask);
	if (IS_ERR(larval))
		return (struct crypto_alg *)larval;

	/* One reference for the list, one for the caller. */
	refcount_set(&larval->alg.cra_refcnt, 2);

	down_write(&crypto_alg_sem);
	alg = __crypto_alg_lookup(name, type, mask);
	if (!alg) {
		alg = &larval->alg;
		list_add(&alg->cra_list, &crypto_alg_list);
	}
	up_write(&crypto_alg_sem);

	if (alg != &larval->alg) {
		kfree(larval);
		if (crypto_is_larval(alg))
			alg = crypto_larval_wait(alg);
	}

	return alg;
}

void crypto_larval_kill(struct crypto_alg *alg)
{
	struct crypto_larval *larval = to_larval(alg);

	down_write(&crypto_alg_sem);
	list_del(&alg->cra_list);
	INIT_LIST_HEAD(&alg->cra_list);
	up_write(&crypto_alg_sem);
	complete_all(&larval->completion);
	crypto_alg_put(alg);
}
EXPORT_SYMBOL_GPL(crypto_larval_kill);

struct crypto_alg *crypto_larval_wait(struct crypto_alg *alg)
{
	struct crypto_larval *larval = to_larval(alg);
	long timeout;

	timeout = wait_for_completion_killable_timeout(&larval->completion,
						       CRYPTO_LARVAL_WAIT_SECS * HZ);

	alg = larval->adult;
	if (timeout < 0)
		alg = (struct crypto_alg *)ERR_PTR(-EINTR);
	else if (!timeout)
		alg = (struct crypto_alg *)ERR_PTR(-ETIMEDOUT);
	else if (!alg)
		alg = (struct crypto_alg *)ERR_PTR(-ENOENT);
	else if (crypto_is_test_larval(larval) && !(alg->cra_flags & CRA_TESTED))
		alg = (struct crypto_alg *)ERR_PTR(-EAGAIN);
	else if (!crypto_mod_get(alg))
		alg = (struct crypto_alg *)ERR_PTR(-EAGAIN);
	crypto_mod_put(&larval->alg);

	return alg;
}

/* Only tested algorithms qualify unless the caller mentions CRA_TESTED.
 * An algorithm under test is found through its test larval, which has its
 * names and priority and is newer. */
static struct crypto_alg *crypto_alg_lookup(const char *name, u32 type, u32 mask)
{
	struct crypto_alg *alg;
	u32 test = 0;

	if (!((type | mask) & CRA_TESTED))
		test |= CRA_TESTED;

	down_read(&crypto_alg_sem);
	alg = __crypto_alg_lookup(name, type | test, mask | test);
	if (!alg && test) {
		alg = __crypto_alg_lookup(name, type, mask);
		if (alg && !crypto_is_larval(alg)) {
			/* It exists but failed its test. */
			crypto_mod_put(alg);
			alg = (struct crypto_alg *)ERR_PTR(-ELIBBAD);
		}
	}
	up_read(&crypto_alg_sem);

	return alg;
}

static struct crypto_alg *crypto_larval_lookup(const char *name, u32 type, u32 mask)
{
	struct crypto_alg *alg;

	if (!name)
		return (struct crypto_alg *)ERR_PTR(-ENOENT);

	type &= ~(CRA_LARVAL | CRA_DEAD);
	mask &= ~(CRA_LARVAL | CRA_DEAD);

	alg = crypto_alg_lookup(name, type, mask);
	if (!alg && !(mask & CRA_NOLOAD)) {
		request_module("crypto-%s", name);

		if (!((type ^ CRA_NEED_FALLBACK) & mask & CRA_NEED_FALLBACK))
			request_module("crypto-%s-all", name);

		alg = crypto_alg_lookup(name, type, mask);
	}

	if (!IS_ERR_OR_NULL(alg) && crypto_is_larval(alg))
		alg = crypto_larval_wait(alg);
	else if (!alg)
		alg = crypto_larval_add(name, type, mask);

	return alg;
}

int crypto_probing_notify(unsigned long val, void *v)
{
	int ok;

	ok = blocking_notifier_call_chain(&crypto_chain, val, v);
	if (ok == NOTIFY_DONE) {
		request_module("cryptomgr");
		ok = blocking_notifier_call_chain(&crypto_chain, val, v);
	}

	return ok;
}
EXPORT_SYMBOL_GPL(crypto_probing_notify);

struct crypto_alg *crypto_alg_mod_lookup(const char *name, u32 type, u32 mask)
{
	struct crypto_alg *alg;
	struct crypto_alg *larval;
	int ok;

	/* Internal algorithms only for callers that ask for them. */
	if (!((type | mask) & CRA_INTERNAL))
		mask |= CRA_INTERNAL;

	larval = crypto_larval_lookup(name, type, mask);
	if (IS_ERR(larval) || !crypto_is_larval(larval))
		return larval;

	ok = crypto_probing_notify(CRYPTO_MSG_ALG_REQUEST, larval);

	if (ok == NOTIFY_STOP)
		alg = crypto_larval_wait(larval);
	else {
		crypto_mod_put(larval);
		alg = (struct crypto_alg *)ERR_PTR(-ENOENT);
	}
	crypto_larval_kill(larval);
	return alg;
}
EXPORT_SYMBOL_GPL(crypto_alg_mod_lookup);

struct crypto_alg *crypto_find_alg(const char *alg_name, const struct crypto_type *frontend,
				   u32 type, u32 mask)
{
	if (frontend) {
		type &= frontend->maskclear;
		mask &= frontend->maskclear;
		type |= frontend->type;
		mask |= frontend->maskset;
	}

	return crypto_alg_mod_lookup(alg_name, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_find_alg);

int crypto_has_alg(const char *name, u32 type, u32 mask)
{
	int ret = 0;
	struct crypto_alg *alg = crypto_alg_mod_lookup(name, type, mask);

	if (!IS_ERR(alg)) {
		crypto_mod_put(alg);
		ret = 1;
	}

	return ret;
}
EXPORT_SYMBOL_GPL(crypto_has_alg);

/* An implementation whose constructor asks for a retry leaves the
 * lookups' sight, so that the retry finds another or a fresh one. */
void crypto_shoot_alg(struct crypto_alg *alg)
{
	down_write(&crypto_alg_sem);
	alg->cra_flags |= CRA_DYING;
	up_write(&crypto_alg_sem);
}
EXPORT_SYMBOL_GPL(crypto_shoot_alg);

static unsigned int crypto_ctxsize(struct crypto_alg *alg, u32 type, u32 mask)
{
	const struct crypto_type *type_obj = alg->cra_type;
	unsigned int len;

	len = alg->cra_alignmask & ~(crypto_tfm_ctx_alignment() - 1);
	if (type_obj)
		return len + type_obj->ctxsize(alg, type, mask);

	switch (alg->cra_flags & CRA_TYPE_MASK) {
	default:
		BUG();

	case CRA_TYPE_CIPHER:
	case CRA_TYPE_COMPRESS:
		len += alg->cra_ctxsize;
		break;
	}

	return len;
}

static int crypto_init_ops(struct crypto_tfm *tfm, u32 type, u32 mask)
{
	const struct crypto_type *type_obj = tfm->__crt_alg->cra_type;

	if (type_obj)
		return type_obj->init(tfm, type, mask);

	switch (crypto_tfm_alg_type(tfm)) {
	case CRA_TYPE_CIPHER:
		return crypto_init_cipher_ops(tfm);

	case CRA_TYPE_COMPRESS:
		return crypto_init_compress_ops(tfm);

	default:
		break;
	}

	BUG();
	return -EINVAL;
}

/* The algorithm's own constructor runs unless the kind's set-up installed
 * a destructor, which then calls both itself. */
static int crypto_init_alg(struct crypto_tfm *tfm)
{
	struct crypto_alg *alg = tfm->__crt_alg;

	if (!tfm->exit && alg->cra_init)
		return alg->cra_init(tfm);
	return 0;
}

static void crypto_alloc_failed(struct crypto_alg *alg, int err)
{
	if (err == -EAGAIN)
		crypto_shoot_alg(alg);
}

struct crypto_tfm *__crypto_alloc_tfm(struct crypto_alg *alg, u32 type, u32 mask)
{
	struct crypto_tfm *tfm;
	unsigned int tfm_size;
	int err;

	tfm_size = sizeof(*tfm) + crypto_ctxsize(alg, type, mask);
	tfm = (struct crypto_tfm *)kzalloc(tfm_size, GFP_KERNEL);
	if (!tfm)
		return (struct crypto_tfm *)ERR_PTR(-ENOMEM);

	tfm->__crt_alg = alg;

	err = crypto_init_ops(tfm, type, mask);
	if (!err)
		err = crypto_init_alg(tfm);
	if (err) {
		crypto_alloc_failed(alg, err);
		kzfree(tfm);
		return (struct crypto_tfm *)ERR_PTR(err);
	}

	return tfm;
}
EXPORT_SYMBOL_GPL(__crypto_alloc_tfm);

struct crypto_tfm *crypto_alloc_base(const char *alg_name, u32 type, u32 mask)
{
	return (struct crypto_tfm *)crypto_alloc_retry(
		[&] { return crypto_alg_mod_lookup(alg_name, type, mask); },
		[&](struct crypto_alg *alg) { return (void *)__crypto_alloc_tfm(alg, type, mask); });
}
EXPORT_SYMBOL_GPL(crypto_alloc_base);

void *crypto_create_tfm(struct crypto_alg *alg, const struct crypto_type *frontend)
{
	char *mem;
	struct crypto_tfm *tfm;
	unsigned int tfmsize;
	unsigned int total;
	int err;

	tfmsize = frontend->tfmsize;
	total = tfmsize + sizeof(*tfm) + frontend->extsize(alg);

	mem = (char *)kzalloc(total, GFP_KERNEL);
	if (!mem)
		return ERR_PTR(-ENOMEM);

	tfm = (struct crypto_tfm *)(mem + tfmsize);
	tfm->__crt_alg = alg;

	err = frontend->init_tfm(tfm);
	if (!err)
		err = crypto_init_alg(tfm);
	if (err) {
		crypto_alloc_failed(alg, err);
		kzfree(mem);
		return ERR_PTR(err);
	}

	return mem;
}
EXPORT_SYMBOL_GPL(crypto_create_tfm);

void *crypto_alloc_tfm(const char *alg_name, const struct crypto_type *frontend, u32 type,
		       u32 mask)
{
	return crypto_alloc_retry(
		[&] { return crypto_find_alg(alg_name, frontend, type, mask); },
		[&](struct crypto_alg *alg) { return crypto_create_tfm(alg, frontend); });
}
EXPORT_SYMBOL_GPL(crypto_alloc_tfm);

void crypto_destroy_tfm(void *mem, struct crypto_tfm *tfm)
{
	struct crypto_alg *alg;

	if (IS_ERR_OR_NULL(mem))
		return;

	alg = tfm->__crt_alg;

	if (!tfm->exit && alg->cra_exit)
		alg->cra_exit(tfm);
	if (alg->cra_type && tfm->exit)
		tfm->exit(tfm);
	crypto_mod_put(alg);
	/* The context may hold keys. */
	kzfree(mem);
}
EXPORT_SYMBOL_GPL(crypto_destroy_tfm);

void crypto_req_done(struct crypto_async_request *req, int err)
{
	struct crypto_wait *wait = (struct crypto_wait *)req->data;

	/* A backlogged request has started: its real end comes later. */
	if (err == -EINPROGRESS)
		return;

	wait->err = err;
	complete(&wait->completion);
}
EXPORT_SYMBOL_GPL(crypto_req_done);

} /* extern "C" */
