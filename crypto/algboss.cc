/* The algorithm manager: builds requested "template(args)" algorithms in a
 * "cryptomgr_probe" thread and tests every registration in a
 * "cryptomgr_test" thread.  The notifier only parses, allocates and starts
 * threads; each thread completes its larval or reports its verdict before
 * it ends, so no waiter depends on a thread that vanished silently. */
#include <tarel/ctype.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kstrtox.h>
#include <tarel/kthread.h>
#include <tarel/module.h>
#include <tarel/notifier.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"

struct crypto_test_param {
	char driver[CRYPTO_MAX_ALG_NAME];
	char alg[CRYPTO_MAX_ALG_NAME];
	u32 type;
};

static int cryptomgr_probe(void *data)
{
	struct cryptomgr_param *param = (struct cryptomgr_param *)data;
	struct crypto_template *tmpl;
	struct crypto_instance *inst;
	int err;

	tmpl = crypto_lookup_template(param->template_);
	if (!tmpl)
		goto out;

	do {
		if (tmpl->create) {
			err = tmpl->create(tmpl, param->tb);
			continue;
		}

		inst = tmpl->alloc(param->tb);
		if (IS_ERR(inst))
			err = PTR_ERR(inst);
		else if ((err = crypto_register_instance(tmpl, inst)))
			tmpl->free(inst);
	} while (err == -EAGAIN && !signal_pending(current));

	module_put(tmpl->module);

out:
	/* Waiters take the adult that the instance's passed test set, or
	 * get -ENOENT. */
	complete_all(&param->larval->completion);
	crypto_alg_put(&param->larval->alg);
	kfree(param);
	__module_put_and_exit(THIS_MODULE, 0);
}

static bool is_name_char(char c)
{
	return isalnum((unsigned char)c) || c == '-' || c == '_';
}

extern "C" int cryptomgr_parse_name(struct cryptomgr_param *param, const char *name)
{
	const char *p;
	unsigned int len;
	int i;

	for (p = name; is_name_char(*p); p++)
		;

	len = p - name;
	if (!len || *p != '(')
		return -EINVAL;

	memcpy(param->template_, name, len);

	i = 0;
	for (;;) {
		bool notnum = false;

		name = ++p;

		for (; is_name_char(*p); p++)
			notnum |= !isdigit((unsigned char)*p);

		/* An argument that is itself a template name with arguments
		 * runs to its matching parenthesis. */
		if (*p == '(') {
			int recursion = 0;

			for (;;) {
				if (!*++p)
					return -EINVAL;
				if (*p == '(')
					recursion++;
				else if (*p == ')' && !recursion--)
					break;
			}

			notnum = true;
			p++;
		}

		len = p - name;
		if (!len)
			return -EINVAL;

		if (notnum) {
			param->attrs[i].alg.attr.rta_len = sizeof(param->attrs[i].alg);
			param->attrs[i].alg.attr.rta_type = CRYPTOA_ALG;
			memcpy(param->attrs[i].alg.data.name, name, len);
		} else {
			param->attrs[i].nu32.attr.rta_len = sizeof(param->attrs[i].nu32);
			param->attrs[i].nu32.attr.rta_type = CRYPTOA_U32;
			param->attrs[i].nu32.data.num = (u32)simple_strtol(name, nullptr, 0);
		}

		param->tb[i + 1] = &param->attrs[i].attr;
		i++;

		if (i >= CRYPTO_MAX_ATTRS)
			return -EINVAL;

		if (*p == ')')
			break;

		if (*p != ',')
			return -EINVAL;
	}

	param->tb[i + 1] = nullptr;
	return 0;
}

static int cryptomgr_schedule_probe(struct crypto_larval *larval)
{
	struct task_struct *thread;
	struct cryptomgr_param *param;

	if (!try_module_get(THIS_MODULE))
		goto err;

	param = (struct cryptomgr_param *)kzalloc(sizeof(*param), GFP_KERNEL);
	if (!param)
		goto err_put_module;

	if (cryptomgr_parse_name(param, larval->alg.cra_name))
		goto err_free_param;

	param->type.attr.rta_len = sizeof(param->type);
	param->type.attr.rta_type = CRYPTOA_TYPE;
	param->type.data.type = larval->alg.cra_flags & ~CRA_TESTED;
	param->type.data.mask = larval->mask & ~CRA_TESTED;
	param->tb[0] = &param->type.attr;

	param->otype = larval->alg.cra_flags;
	param->omask = larval->mask;

	crypto_alg_get(&larval->alg);
	param->larval = larval;

	thread = kthread_run(cryptomgr_probe, param, "cryptomgr_probe");
	if (IS_ERR(thread))
		goto err_put_larval;

	return NOTIFY_STOP;

err_put_larval:
	crypto_alg_put(&larval->alg);
err_free_param:
	kfree(param);
err_put_module:
	module_put(THIS_MODULE);
err:
	return NOTIFY_OK;
}

static int cryptomgr_test(void *data)
{
	struct crypto_test_param *param = (struct crypto_test_param *)data;
	u32 type = param->type;
	int err = 0;

	if (type & CRA_TESTED)
		goto skiptest;

	err = alg_test(param->driver, param->alg, type, CRA_TESTED);

skiptest:
	crypto_alg_tested(param->driver, err);

	kfree(param);
	__module_put_and_exit(THIS_MODULE, 0);
}

static int cryptomgr_schedule_test(struct crypto_alg *alg)
{
	struct task_struct *thread;
	struct crypto_test_param *param;
	u32 type;

	if (!try_module_get(THIS_MODULE))
		goto err;

	param = (struct crypto_test_param *)kzalloc(sizeof(*param), GFP_KERNEL);
	if (!param)
		goto err_put_module;

	memcpy(param->driver, alg->cra_driver_name, sizeof(param->driver));
	memcpy(param->alg, alg->cra_name, sizeof(param->alg));
	type = alg->cra_flags;

	/* Internal building blocks pass untested. */
	if (type & CRA_INTERNAL)
		type |= CRA_TESTED;

	param->type = type;

	thread = kthread_run(cryptomgr_test, param, "cryptomgr_test");
	if (IS_ERR(thread))
		goto err_free_param;

	return NOTIFY_STOP;

err_free_param:
	kfree(param);
err_put_module:
	module_put(THIS_MODULE);
err:
	return NOTIFY_OK;
}

static int cryptomgr_notify(struct notifier_block *nb, unsigned long msg, void *data)
{
	switch (msg) {
	case CRYPTO_MSG_ALG_REQUEST:
		return cryptomgr_schedule_probe((struct crypto_larval *)data);
	case CRYPTO_MSG_ALG_REGISTER:
		return cryptomgr_schedule_test((struct crypto_alg *)data);
	}

	return NOTIFY_DONE;
}

static struct notifier_block cryptomgr_notifier = {
	.notifier_call = cryptomgr_notify,
};

extern "C" {

int __init cryptomgr_init(void)
{
	return crypto_register_notifier(&cryptomgr_notifier);
}

void __exit cryptomgr_exit(void)
{
	int err = crypto_unregister_notifier(&cryptomgr_notifier);

	BUG_ON(err);
}

} /* extern "C" */

subsys_initcall(cryptomgr_init);
