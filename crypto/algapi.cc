/* Registration: algorithms join the registry behind a test larval and
 * become usable when their self-test passes; a passing implementation
 * resolves waiting lookups and tears down the template instances that it
 * supersedes.  Templates build instances on demand; an instance holds its
 * inner algorithms through spawns, and removing an algorithm removes every
 * instance that depends on it, depth first.
 *
 * Everything that touches the lists runs under crypto_alg_sem held for
 * writing; test waits and the final release of removed records run after
 * it is dropped.  A removed record leaves the list at once but lives until
 * its last reference goes. */
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kmod.h>
#include <tarel/module.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/unaligned.h>

#include "internal.h"

static LIST_HEAD(crypto_template_list);

/* Single-block ciphers keep a block on the stack for unaligned calls. */
#define MAX_CIPHER_BLOCKSIZE 16
#define MAX_CIPHER_ALIGNMASK 15

static int crypto_check_alg(struct crypto_alg *alg)
{
	if (alg->cra_alignmask & (alg->cra_alignmask + 1))
		return -EINVAL;

	if (alg->cra_blocksize > 512)
		return -EINVAL;

	if (!alg->cra_type && (alg->cra_flags & CRA_TYPE_MASK) == CRA_TYPE_CIPHER) {
		if (alg->cra_blocksize > MAX_CIPHER_BLOCKSIZE)
			return -EINVAL;
		if (alg->cra_alignmask > MAX_CIPHER_ALIGNMASK)
			return -EINVAL;
	}

	if (alg->cra_priority < 0)
		return -EINVAL;

	refcount_set(&alg->cra_refcnt, 1);

	/* An empty driver name becomes the generic name with "-generic". */
	if (!alg->cra_driver_name[0]) {
		static const char suffix[] = "-generic";

		strlcpy(alg->cra_driver_name, alg->cra_name, CRYPTO_MAX_ALG_NAME);
		if (strlen(alg->cra_name) + sizeof(suffix) > CRYPTO_MAX_ALG_NAME)
			return -ENAMETOOLONG;
		strcat(alg->cra_driver_name, suffix);
	}

	return 0;
}

static void crypto_free_instance(struct crypto_instance *inst)
{
	if (inst->alg.cra_type && inst->alg.cra_type->free)
		inst->alg.cra_type->free(inst);
	else
		inst->tmpl->free(inst);
}

static void crypto_destroy_instance(struct crypto_alg *alg)
{
	struct crypto_instance *inst = container_of(alg, struct crypto_instance, alg);
	struct crypto_template *tmpl = inst->tmpl;

	crypto_free_instance(inst);
	module_put(tmpl->module);
}

/* Takes an instance off the list onto the removal list; its last
 * reference then frees it through its kind or template. */
static void crypto_remove_instance(struct crypto_instance *inst, struct list_head *list)
{
	struct crypto_template *tmpl = inst->tmpl;

	if (crypto_is_dead(&inst->alg))
		return;

	inst->alg.cra_flags |= CRA_DEAD;

	/* Never registered: it is on no list and has no users. */
	if (hlist_unhashed(&inst->list))
		return;

	if (!tmpl || !try_module_get(tmpl->module))
		return;

	list_move(&inst->alg.cra_list, list);
	hlist_del_init(&inst->list);
	inst->alg.cra_destroy = crypto_destroy_instance;

	BUG_ON(!list_empty(&inst->alg.cra_users));
}

/* Backtracks one step of the depth-first walk of crypto_remove_spawns:
 * the spawn on top of the stack goes to secondary.  When the descent
 * reached the new algorithm through it, the path below it must stay bound,
 * so the next spawn down gets its algorithm back.  Returns the list to go
 * on with, or NULL when the walk is over. */
static struct list_head *crypto_more_spawns(struct crypto_alg *alg, struct list_head *stack,
					    struct list_head *top, struct list_head *secondary)
{
	struct crypto_spawn *spawn, *n;

	spawn = list_first_entry_or_null(stack, struct crypto_spawn, list);
	if (!spawn)
		return nullptr;

	n = list_next_entry(spawn, list);

	if (spawn->alg && &n->list != stack && !n->alg) {
		if (n->list.next == stack)
			n->alg = alg;
		else
			n->alg = &list_next_entry(n, list)->inst->alg;
	}

	list_move(&spawn->list, secondary);

	return &n->list == stack ? top : &n->inst->alg.cra_users;
}

extern "C" {

void crypto_remove_spawns(struct crypto_alg *alg, struct list_head *list, struct crypto_alg *nalg)
{
	u32 new_type = (nalg ? nalg : alg)->cra_flags;
	struct crypto_spawn *spawn, *n;
	LIST_HEAD(secondary_spawns);
	struct list_head *spawns;
	LIST_HEAD(stack);
	LIST_HEAD(top);

	/* Spawns whose mask tells the replacement apart stay bound. */
	spawns = &alg->cra_users;
	list_for_each_entry_safe(spawn, n, spawns, list) {
		if ((spawn->alg->cra_flags ^ new_type) & spawn->mask)
			continue;

		list_move(&spawn->list, &top);
	}

	spawns = &top;
	do {
		while (!list_empty(spawns)) {
			struct crypto_instance *inst;

			spawn = list_first_entry(spawns, struct crypto_spawn, list);
			inst = spawn->inst;

			BUG_ON(&inst->alg == alg);

			list_move(&spawn->list, &stack);

			if (&inst->alg == nalg)
				break;

			spawn->alg = nullptr;
			spawns = &inst->alg.cra_users;

			/* Spawns are bound before their instance registers,
			 * and only registration initialises cra_users: an
			 * unregistered instance has no users. */
			if (spawns->next == nullptr)
				break;
		}
	} while ((spawns = crypto_more_spawns(alg, &stack, &top, &secondary_spawns)));

	list_for_each_entry_safe(spawn, n, &secondary_spawns, list) {
		if (spawn->alg)
			list_move(&spawn->list, &spawn->alg->cra_users);
		else
			crypto_remove_instance(spawn->inst, list);
	}
}
EXPORT_SYMBOL_GPL(crypto_remove_spawns);

} /* extern "C" */

static struct crypto_larval *__crypto_register_alg(struct crypto_alg *alg)
{
	struct crypto_alg *q;
	struct crypto_larval *larval;
	int ret = -EAGAIN;

	if (crypto_is_dead(alg))
		goto err;

	INIT_LIST_HEAD(&alg->cra_users);

	/* A registrant cannot claim a passed test. */
	alg->cra_flags &= ~CRA_TESTED;

	ret = -EEXIST;

	list_for_each_entry(q, &crypto_alg_list, cra_list) {
		if (q == alg)
			goto err;

		if (crypto_is_moribund(q))
			continue;

		if (crypto_is_larval(q)) {
			if (!strcmp(alg->cra_driver_name, q->cra_driver_name))
				goto err;
			continue;
		}

		if (!strcmp(q->cra_driver_name, alg->cra_name) ||
		    !strcmp(q->cra_name, alg->cra_driver_name))
			goto err;
	}

	larval = crypto_larval_alloc(alg->cra_name, alg->cra_flags | CRA_TESTED, 0);
	if (IS_ERR(larval))
		goto out;

	ret = -ENOENT;
	larval->adult = crypto_mod_get(alg);
	if (!larval->adult)
		goto free_larval;

	refcount_set(&larval->alg.cra_refcnt, 1);
	memcpy(larval->alg.cra_driver_name, alg->cra_driver_name, CRYPTO_MAX_ALG_NAME);
	larval->alg.cra_priority = alg->cra_priority;

	list_add(&alg->cra_list, &crypto_alg_list);
	list_add(&larval->alg.cra_list, &crypto_alg_list);

out:
	return larval;

free_larval:
	kfree(larval);
err:
	larval = (struct crypto_larval *)ERR_PTR(ret);
	goto out;
}

extern "C" {

void crypto_alg_tested(const char *name, int err)
{
	struct crypto_larval *test;
	struct crypto_alg *alg;
	struct crypto_alg *q;
	LIST_HEAD(list);

	down_write(&crypto_alg_sem);
	list_for_each_entry(q, &crypto_alg_list, cra_list) {
		if (crypto_is_moribund(q) || !crypto_is_larval(q))
			continue;

		test = container_of(q, struct crypto_larval, alg);

		if (!strcmp(q->cra_driver_name, name))
			goto found;
	}

	pr_err("alg: Unexpected test result for %s: %d\n", name, err);
	goto unlock;

found:
	q->cra_flags |= CRA_DEAD;
	alg = test->adult;
	/* A failure, or an algorithm unregistered while under test. */
	if (err || list_empty(&alg->cra_list))
		goto complete;

	alg->cra_flags |= CRA_TESTED;

	list_for_each_entry(q, &crypto_alg_list, cra_list) {
		if (q == alg)
			continue;

		if (crypto_is_moribund(q))
			continue;

		if (crypto_is_larval(q)) {
			struct crypto_larval *larval = container_of(q, struct crypto_larval, alg);

			/* Lookups waiting for this name get this algorithm
			 * when their larval completes. */
			if (strcmp(alg->cra_name, q->cra_name) &&
			    strcmp(alg->cra_driver_name, q->cra_name))
				continue;

			if (larval->adult)
				continue;
			if ((q->cra_flags ^ alg->cra_flags) & larval->mask)
				continue;
			if (!crypto_mod_get(alg))
				continue;

			larval->adult = alg;
			continue;
		}

		if (strcmp(alg->cra_name, q->cra_name))
			continue;

		/* A strictly better implementation under another driver
		 * name keeps its instances. */
		if (strcmp(alg->cra_driver_name, q->cra_driver_name) &&
		    q->cra_priority > alg->cra_priority)
			continue;

		crypto_remove_spawns(q, &list, alg);
	}

complete:
	complete_all(&test->completion);

unlock:
	up_write(&crypto_alg_sem);

	crypto_remove_final(&list);
}
EXPORT_SYMBOL_GPL(crypto_alg_tested);

void crypto_remove_final(struct list_head *list)
{
	struct crypto_alg *alg;
	struct crypto_alg *n;

	list_for_each_entry_safe(alg, n, list, cra_list) {
		list_del_init(&alg->cra_list);
		crypto_alg_put(alg);
	}
}
EXPORT_SYMBOL_GPL(crypto_remove_final);

void crypto_wait_for_test(struct crypto_larval *larval)
{
	int err;

	err = crypto_probing_notify(CRYPTO_MSG_ALG_REGISTER, larval->adult);
	if (err != NOTIFY_STOP) {
		/* A manager that could not start the test leaves the
		 * algorithm untested: lookups answer -ELIBBAD. */
		if (WARN_ON(err != NOTIFY_DONE))
			goto out;
		/* Nobody tests: the algorithm passes as it is. */
		crypto_alg_tested(larval->alg.cra_driver_name, 0);
	}

	err = wait_for_completion_killable(&larval->completion);
	WARN_ON(err);

out:
	crypto_larval_kill(&larval->alg);
}
EXPORT_SYMBOL_GPL(crypto_wait_for_test);

int crypto_register_alg(struct crypto_alg *alg)
{
	struct crypto_larval *larval;
	int err;

	alg->cra_flags &= ~CRA_DEAD;
	err = crypto_check_alg(alg);
	if (err)
		return err;

	down_write(&crypto_alg_sem);
	larval = __crypto_register_alg(alg);
	up_write(&crypto_alg_sem);

	if (IS_ERR(larval))
		return PTR_ERR(larval);

	crypto_wait_for_test(larval);
	return 0;
}
EXPORT_SYMBOL_GPL(crypto_register_alg);

} /* extern "C" */

/* Marks an algorithm dead and takes it off the list with its dependants;
 * -ENOENT when it is on no list. */
static int crypto_remove_alg(struct crypto_alg *alg, struct list_head *list)
{
	/* A record never registered has no list link at all. */
	if (unlikely(!alg->cra_list.next || list_empty(&alg->cra_list)))
		return -ENOENT;

	alg->cra_flags |= CRA_DEAD;

	list_del_init(&alg->cra_list);
	crypto_remove_spawns(alg, list, nullptr);

	return 0;
}

extern "C" {

int crypto_unregister_alg(struct crypto_alg *alg)
{
	int ret;
	LIST_HEAD(list);

	down_write(&crypto_alg_sem);
	ret = crypto_remove_alg(alg, &list);
	up_write(&crypto_alg_sem);

	if (ret)
		return ret;

	/* Callers drop every transform and reference first. */
	WARN_ON(refcount_read(&alg->cra_refcnt) != 1);
	if (alg->cra_destroy)
		alg->cra_destroy(alg);

	crypto_remove_final(&list);
	return 0;
}
EXPORT_SYMBOL_GPL(crypto_unregister_alg);

int crypto_register_algs(struct crypto_alg *algs, int count)
{
	int i, ret;

	for (i = 0; i < count; i++) {
		ret = crypto_register_alg(&algs[i]);
		if (ret)
			goto err;
	}

	return 0;

err:
	for (--i; i >= 0; --i)
		crypto_unregister_alg(&algs[i]);

	return ret;
}
EXPORT_SYMBOL_GPL(crypto_register_algs);

void crypto_unregister_algs(struct crypto_alg *algs, int count)
{
	int i, ret;

	for (i = 0; i < count; i++) {
		ret = crypto_unregister_alg(&algs[i]);
		if (ret)
			pr_err("Failed to unregister %s %s: %d\n", algs[i].cra_driver_name,
			       algs[i].cra_name, ret);
	}
}
EXPORT_SYMBOL_GPL(crypto_unregister_algs);

int crypto_register_template(struct crypto_template *tmpl)
{
	struct crypto_template *q;
	int err = -EEXIST;

	down_write(&crypto_alg_sem);

	list_for_each_entry(q, &crypto_template_list, list) {
		if (q == tmpl)
			goto out;
	}

	list_add(&tmpl->list, &crypto_template_list);
	err = 0;
out:
	up_write(&crypto_alg_sem);
	return err;
}
EXPORT_SYMBOL_GPL(crypto_register_template);

void crypto_unregister_template(struct crypto_template *tmpl)
{
	struct crypto_instance *inst;
	struct hlist_node *n;
	struct hlist_head *list;
	LIST_HEAD(users);

	down_write(&crypto_alg_sem);

	BUG_ON(list_empty(&tmpl->list));
	list_del_init(&tmpl->list);

	list = &tmpl->instances;
	hlist_for_each_entry(inst, list, list) {
		int err = crypto_remove_alg(&inst->alg, &users);

		BUG_ON(err);
	}

	up_write(&crypto_alg_sem);

	hlist_for_each_entry_safe(inst, n, list, list) {
		WARN_ON(refcount_read(&inst->alg.cra_refcnt) != 1);
		crypto_free_instance(inst);
	}
	crypto_remove_final(&users);
}
EXPORT_SYMBOL_GPL(crypto_unregister_template);

} /* extern "C" */

static struct crypto_template *__crypto_lookup_template(const char *name)
{
	struct crypto_template *q, *tmpl = nullptr;

	down_read(&crypto_alg_sem);
	list_for_each_entry(q, &crypto_template_list, list) {
		if (strcmp(q->name, name))
			continue;
		if (unlikely(!try_module_get(q->module)))
			continue;

		tmpl = q;
		break;
	}
	up_read(&crypto_alg_sem);

	return tmpl;
}

extern "C" {

struct crypto_template *crypto_lookup_template(const char *name)
{
	struct crypto_template *tmpl = __crypto_lookup_template(name);

	if (!tmpl) {
		request_module("crypto-%s", name);
		tmpl = __crypto_lookup_template(name);
	}
	return tmpl;
}
EXPORT_SYMBOL_GPL(crypto_lookup_template);

int crypto_register_instance(struct crypto_template *tmpl, struct crypto_instance *inst)
{
	struct crypto_larval *larval;
	int err;

	err = crypto_check_alg(&inst->alg);
	if (err)
		return err;

	inst->alg.cra_module = tmpl->module;
	inst->alg.cra_flags |= CRA_INSTANCE;

	down_write(&crypto_alg_sem);

	/* CRA_DEAD stays: an instance whose inner algorithm went away
	 * before this point is refused with -EAGAIN. */
	larval = __crypto_register_alg(&inst->alg);
	if (!IS_ERR(larval)) {
		hlist_add_head(&inst->list, &tmpl->instances);
		inst->tmpl = tmpl;
	}

	up_write(&crypto_alg_sem);

	if (IS_ERR(larval))
		return PTR_ERR(larval);

	crypto_wait_for_test(larval);
	return 0;
}
EXPORT_SYMBOL_GPL(crypto_register_instance);

int crypto_unregister_instance(struct crypto_instance *inst)
{
	LIST_HEAD(list);

	down_write(&crypto_alg_sem);

	crypto_remove_spawns(&inst->alg, &list, nullptr);
	crypto_remove_instance(inst, &list);

	up_write(&crypto_alg_sem);

	crypto_remove_final(&list);

	return 0;
}
EXPORT_SYMBOL_GPL(crypto_unregister_instance);

int crypto_init_spawn(struct crypto_spawn *spawn, struct crypto_alg *alg,
		      struct crypto_instance *inst, u32 mask)
{
	int err = -EAGAIN;

	if (WARN_ON_ONCE(inst == nullptr))
		return -EINVAL;

	spawn->inst = inst;
	spawn->mask = mask;

	down_write(&crypto_alg_sem);
	if (!crypto_is_moribund(alg)) {
		list_add(&spawn->list, &alg->cra_users);
		spawn->alg = alg;
		err = 0;
	}
	up_write(&crypto_alg_sem);

	return err;
}
EXPORT_SYMBOL_GPL(crypto_init_spawn);

int crypto_init_spawn2(struct crypto_spawn *spawn, struct crypto_alg *alg,
		       struct crypto_instance *inst, const struct crypto_type *frontend)
{
	if ((alg->cra_flags ^ frontend->type) & frontend->maskset)
		return -EINVAL;

	spawn->frontend = frontend;
	return crypto_init_spawn(spawn, alg, inst, frontend->maskset);
}
EXPORT_SYMBOL_GPL(crypto_init_spawn2);

int crypto_grab_spawn(struct crypto_spawn *spawn, const char *name, u32 type, u32 mask)
{
	struct crypto_alg *alg;
	int err;

	alg = crypto_find_alg(name, spawn->frontend, type, mask);
	if (IS_ERR(alg))
		return PTR_ERR(alg);

	/* The spawn holds no reference of its own. */
	err = crypto_init_spawn(spawn, alg, spawn->inst, mask);
	crypto_mod_put(alg);
	return err;
}
EXPORT_SYMBOL_GPL(crypto_grab_spawn);

void crypto_drop_spawn(struct crypto_spawn *spawn)
{
	down_write(&crypto_alg_sem);
	if (spawn->alg)
		list_del(&spawn->list);
	up_write(&crypto_alg_sem);
}
EXPORT_SYMBOL_GPL(crypto_drop_spawn);

} /* extern "C" */

static struct crypto_alg *crypto_spawn_alg(struct crypto_spawn *spawn)
{
	struct crypto_alg *alg;
	struct crypto_alg *dying = nullptr;

	down_read(&crypto_alg_sem);
	alg = spawn->alg;
	if (alg && !crypto_mod_get(alg)) {
		dying = alg;
		alg = nullptr;
	}
	up_read(&crypto_alg_sem);

	/* Its module is going: let lookups pass it by. */
	if (dying)
		crypto_shoot_alg(dying);

	return alg ? alg : (struct crypto_alg *)ERR_PTR(-EAGAIN);
}

extern "C" {

struct crypto_tfm *crypto_spawn_tfm(struct crypto_spawn *spawn, u32 type, u32 mask)
{
	struct crypto_alg *alg;
	struct crypto_tfm *tfm;

	alg = crypto_spawn_alg(spawn);
	if (IS_ERR(alg))
		return (struct crypto_tfm *)alg;

	tfm = (struct crypto_tfm *)ERR_PTR(-EINVAL);
	if (unlikely((alg->cra_flags ^ type) & mask))
		goto out_put_alg;

	tfm = __crypto_alloc_tfm(alg, type, mask);
	if (IS_ERR(tfm))
		goto out_put_alg;

	return tfm;

out_put_alg:
	crypto_mod_put(alg);
	return tfm;
}
EXPORT_SYMBOL_GPL(crypto_spawn_tfm);

void *crypto_spawn_tfm2(struct crypto_spawn *spawn)
{
	struct crypto_alg *alg;
	void *tfm;

	alg = crypto_spawn_alg(spawn);
	if (IS_ERR(alg))
		return alg;

	tfm = crypto_create_tfm(alg, spawn->frontend);
	if (IS_ERR(tfm))
		crypto_mod_put(alg);

	return tfm;
}
EXPORT_SYMBOL_GPL(crypto_spawn_tfm2);

int crypto_register_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_register(&crypto_chain, nb);
}
EXPORT_SYMBOL_GPL(crypto_register_notifier);

int crypto_unregister_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_unregister(&crypto_chain, nb);
}
EXPORT_SYMBOL_GPL(crypto_unregister_notifier);

struct crypto_attr_type *crypto_get_attr_type(struct rtattr **tb)
{
	struct rtattr *rta = tb[0];

	if (!rta)
		return (struct crypto_attr_type *)ERR_PTR(-ENOENT);
	if (RTA_PAYLOAD(rta) < (int)sizeof(struct crypto_attr_type))
		return (struct crypto_attr_type *)ERR_PTR(-EINVAL);
	if (rta->rta_type != CRYPTOA_TYPE)
		return (struct crypto_attr_type *)ERR_PTR(-EINVAL);

	return (struct crypto_attr_type *)RTA_DATA(rta);
}
EXPORT_SYMBOL_GPL(crypto_get_attr_type);

int crypto_check_attr_type(struct rtattr **tb, u32 type)
{
	struct crypto_attr_type *algt;

	algt = crypto_get_attr_type(tb);
	if (IS_ERR(algt))
		return PTR_ERR(algt);

	if ((algt->type ^ type) & algt->mask)
		return -EINVAL;

	return 0;
}
EXPORT_SYMBOL_GPL(crypto_check_attr_type);

const char *crypto_attr_alg_name(struct rtattr *rta)
{
	struct crypto_attr_alg *alga;

	if (!rta)
		return (const char *)ERR_PTR(-ENOENT);
	if (RTA_PAYLOAD(rta) < (int)sizeof(*alga))
		return (const char *)ERR_PTR(-EINVAL);
	if (rta->rta_type != CRYPTOA_ALG)
		return (const char *)ERR_PTR(-EINVAL);

	alga = (struct crypto_attr_alg *)RTA_DATA(rta);
	alga->name[CRYPTO_MAX_ALG_NAME - 1] = 0;

	return alga->name;
}
EXPORT_SYMBOL_GPL(crypto_attr_alg_name);

struct crypto_alg *crypto_attr_alg2(struct rtattr *rta, const struct crypto_type *frontend,
				    u32 type, u32 mask)
{
	const char *name;

	name = crypto_attr_alg_name(rta);
	if (IS_ERR(name))
		return (struct crypto_alg *)name;

	return crypto_find_alg(name, frontend, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_attr_alg2);

int crypto_attr_u32(struct rtattr *rta, u32 *num)
{
	struct crypto_attr_u32 *nu32;

	if (!rta)
		return -ENOENT;
	if (RTA_PAYLOAD(rta) < (int)sizeof(*nu32))
		return -EINVAL;
	if (rta->rta_type != CRYPTOA_U32)
		return -EINVAL;

	nu32 = (struct crypto_attr_u32 *)RTA_DATA(rta);
	*num = nu32->num;

	return 0;
}
EXPORT_SYMBOL_GPL(crypto_attr_u32);

int crypto_inst_setname(struct crypto_instance *inst, const char *name, struct crypto_alg *alg)
{
	if (snprintf(inst->alg.cra_name, CRYPTO_MAX_ALG_NAME, "%s(%s)", name, alg->cra_name) >=
	    CRYPTO_MAX_ALG_NAME)
		return -ENAMETOOLONG;

	if (snprintf(inst->alg.cra_driver_name, CRYPTO_MAX_ALG_NAME, "%s(%s)", name,
		     alg->cra_driver_name) >= CRYPTO_MAX_ALG_NAME)
		return -ENAMETOOLONG;

	return 0;
}
EXPORT_SYMBOL_GPL(crypto_inst_setname);

void *crypto_alloc_instance2(const char *name, struct crypto_alg *alg, unsigned int head)
{
	struct crypto_instance *inst;
	char *p;
	int err;

	p = (char *)kzalloc(head + sizeof(*inst) + sizeof(struct crypto_spawn), GFP_KERNEL);
	if (!p)
		return ERR_PTR(-ENOMEM);

	inst = (struct crypto_instance *)(p + head);

	err = crypto_inst_setname(inst, name, alg);
	if (err) {
		kfree(p);
		return ERR_PTR(err);
	}

	return p;
}
EXPORT_SYMBOL_GPL(crypto_alloc_instance2);

struct crypto_instance *crypto_alloc_instance(const char *name, struct crypto_alg *alg)
{
	struct crypto_instance *inst;
	struct crypto_spawn *spawn;
	int err;

	inst = (struct crypto_instance *)crypto_alloc_instance2(name, alg, 0);
	if (IS_ERR(inst))
		return inst;

	spawn = (struct crypto_spawn *)crypto_instance_ctx(inst);
	err = crypto_init_spawn(spawn, alg, inst, CRA_TYPE_MASK | CRA_ASYNC);
	if (err) {
		kfree(inst);
		return (struct crypto_instance *)ERR_PTR(err);
	}

	return inst;
}
EXPORT_SYMBOL_GPL(crypto_alloc_instance);

unsigned int crypto_alg_extsize(struct crypto_alg *alg)
{
	return alg->cra_ctxsize + (alg->cra_alignmask & ~(crypto_tfm_ctx_alignment() - 1));
}
EXPORT_SYMBOL_GPL(crypto_alg_extsize);

int crypto_type_has_alg(const char *name, const struct crypto_type *frontend, u32 type, u32 mask)
{
	int ret = 0;
	struct crypto_alg *alg = crypto_find_alg(name, frontend, type, mask);

	if (!IS_ERR(alg)) {
		crypto_mod_put(alg);
		ret = 1;
	}

	return ret;
}
EXPORT_SYMBOL_GPL(crypto_type_has_alg);

void crypto_init_queue(struct crypto_queue *queue, unsigned int max_qlen)
{
	INIT_LIST_HEAD(&queue->list);
	queue->backlog = &queue->list;
	queue->qlen = 0;
	queue->max_qlen = max_qlen;
}
EXPORT_SYMBOL_GPL(crypto_init_queue);

int crypto_enqueue_request(struct crypto_queue *queue, struct crypto_async_request *request)
{
	int err = -EINPROGRESS;

	if (unlikely(queue->qlen >= queue->max_qlen)) {
		if (!(request->flags & TFM_REQ_MAY_BACKLOG))
			return -ENOSPC;
		err = -EBUSY;
		if (queue->backlog == &queue->list)
			queue->backlog = &request->list;
	}

	queue->qlen++;
	list_add_tail(&request->list, &queue->list);

	return err;
}
EXPORT_SYMBOL_GPL(crypto_enqueue_request);

struct crypto_async_request *crypto_dequeue_request(struct crypto_queue *queue)
{
	struct list_head *request;

	if (unlikely(!queue->qlen))
		return nullptr;

	queue->qlen--;

	if (queue->backlog != &queue->list)
		queue->backlog = queue->backlog->next;

	request = queue->list.next;
	list_del(request);

	return list_entry(request, struct crypto_async_request, list);
}
EXPORT_SYMBOL_GPL(crypto_dequeue_request);

int crypto_tfm_in_queue(struct crypto_queue *queue, struct crypto_tfm *tfm)
{
	struct crypto_async_request *req;

	list_for_each_entry(req, &queue->list, list) {
		if (req->tfm == tfm)
			return 1;
	}

	return 0;
}
EXPORT_SYMBOL_GPL(crypto_tfm_in_queue);

void crypto_inc(u8 *a, unsigned int size)
{
	u8 *b = a + size;

	for (; size >= 4; size -= 4) {
		u32 c;

		b -= 4;
		c = get_unaligned_be32(b) + 1;
		put_unaligned_be32(c, b);
		if (likely(c))
			return;
	}

	while (size--) {
		if (++a[size])
			return;
	}
}
EXPORT_SYMBOL_GPL(crypto_inc);

void __crypto_xor(u8 *dst, const u8 *src1, const u8 *src2, unsigned int len)
{
	while (len >= 8) {
		put_unaligned_le64(get_unaligned_le64(src1) ^ get_unaligned_le64(src2), dst);
		dst += 8;
		src1 += 8;
		src2 += 8;
		len -= 8;
	}

	if (len >= 4) {
		put_unaligned_le32(get_unaligned_le32(src1) ^ get_unaligned_le32(src2), dst);
		dst += 4;
		src1 += 4;
		src2 += 4;
		len -= 4;
	}

	if (len >= 2) {
		put_unaligned_le16(get_unaligned_le16(src1) ^ get_unaligned_le16(src2), dst);
		dst += 2;
		src1 += 2;
		src2 += 2;
		len -= 2;
	}

	if (len & 1)
		*dst = *src1 ^ *src2;
}
EXPORT_SYMBOL_GPL(__crypto_xor);

} /* extern "C" */
