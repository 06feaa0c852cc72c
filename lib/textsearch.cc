/* The text-search registry.
 *
 * Registration and removal take ts_mod_lock; lookups walk the list under
 * RCU, so preparing a search never waits for a registration.  A prepared
 * configuration holds a reference on its algorithm's module for as long
 * as it exists. */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kmod.h>
#include <tarel/module.h>
#include <tarel/rculist.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/textsearch.h>

static LIST_HEAD(ts_ops);
static DEFINE_SPINLOCK(ts_mod_lock);

/* What the flat-buffer source keeps in the state's scratch space. */
struct ts_linear_state {
	unsigned int len;
	const void *data;
};
static_assert(sizeof(struct ts_linear_state) <= sizeof(((struct ts_state *)0)->cb));

static struct ts_ops *lookup_ts_algo(const char *name)
{
	struct ts_ops *o;

	rcu_read_lock();
	list_for_each_entry_rcu (o, &ts_ops, list) {
		if (!strcmp(name, o->name)) {
			if (!try_module_get(o->owner))
				o = nullptr;
			rcu_read_unlock();
			return o;
		}
	}
	rcu_read_unlock();
	return nullptr;
}

static unsigned int get_linear_data(unsigned int consumed, const u8 **dst, struct ts_config *conf,
				    struct ts_state *state)
{
	struct ts_linear_state *st = reinterpret_cast<struct ts_linear_state *>(state->cb);

	if (consumed < st->len) {
		*dst = static_cast<const u8 *>(st->data) + consumed;
		return st->len - consumed;
	}
	return 0;
}

extern "C" {

int textsearch_register(struct ts_ops *ops)
{
	struct ts_ops *o;

	if (!ops->name || !ops->find || !ops->init || !ops->get_pattern || !ops->get_pattern_len)
		return -EINVAL;

	scoped_guard<spinlock_t> g(&ts_mod_lock);
	list_for_each_entry (o, &ts_ops, list)
		if (!strcmp(ops->name, o->name))
			return -EEXIST;
	list_add_tail_rcu(&ops->list, &ts_ops);
	return 0;
}
EXPORT_SYMBOL(textsearch_register);

int textsearch_unregister(struct ts_ops *ops)
{
	struct ts_ops *o;

	scoped_guard<spinlock_t> g(&ts_mod_lock);
	list_for_each_entry (o, &ts_ops, list) {
		if (o == ops) {
			list_del_rcu(&o->list);
			return 0;
		}
	}
	return -ENOENT;
}
EXPORT_SYMBOL(textsearch_unregister);

unsigned int textsearch_find_continuous(struct ts_config *conf, struct ts_state *state,
					const void *data, unsigned int len)
{
	struct ts_linear_state *st = reinterpret_cast<struct ts_linear_state *>(state->cb);
	unsigned int ret;

	conf->get_next_block = get_linear_data;
	st->data = data;
	st->len = len;
	state->offset = 0;
	ret = conf->ops->find(conf, state);
	if (conf->finish)
		conf->finish(conf, state);
	return ret;
}
EXPORT_SYMBOL(textsearch_find_continuous);

/* May sleep when it loads a module or when gfp allows. */
struct ts_config *textsearch_prepare(const char *algo, const void *pattern, unsigned int len,
				     gfp_t gfp, int flags)
{
	struct ts_ops *ops;
	struct ts_config *conf;

	if (len == 0)
		return static_cast<struct ts_config *>(ERR_PTR(-EINVAL));

	ops = lookup_ts_algo(algo);
	if (!ops && (flags & TS_AUTOLOAD)) {
		request_module("ts_%s", algo);
		ops = lookup_ts_algo(algo);
	}
	if (!ops)
		return static_cast<struct ts_config *>(ERR_PTR(-ENOENT));

	conf = ops->init(pattern, len, gfp, flags);
	if (IS_ERR(conf)) {
		module_put(ops->owner);
		return conf;
	}
	conf->ops = ops;
	return conf;
}
EXPORT_SYMBOL(textsearch_prepare);

void textsearch_destroy(struct ts_config *conf)
{
	if (conf->ops) {
		if (conf->ops->destroy)
			conf->ops->destroy(conf);
		module_put(conf->ops->owner);
	}
	kfree(conf);
}
EXPORT_SYMBOL(textsearch_destroy);

} /* extern "C" */
