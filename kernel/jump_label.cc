/* Static keys without code patching.
 *
 * Temporary: the code-patching implementation replaces this file and
 * rewrites each site's jump when a key changes; until then the sites read
 * the count (see jump_label.h).  The mutex serialises changes as the
 * patching version will, so the callers' rules (may sleep) hold already. */
#include <tarel/export.h>
#include <tarel/jump_label.h>
#include <tarel/mutex.h>

static DEFINE_MUTEX(jump_label_mutex);

extern "C" int static_key_count(struct static_key *key)
{
	return atomic_read(&key->enabled);
}
EXPORT_SYMBOL(static_key_count);

extern "C" void static_key_enable(struct static_key *key)
{
	mutex_lock(&jump_label_mutex);
	if (atomic_read(&key->enabled) <= 0)
		atomic_set(&key->enabled, 1);
	mutex_unlock(&jump_label_mutex);
}
EXPORT_SYMBOL(static_key_enable);

extern "C" void static_key_disable(struct static_key *key)
{
	mutex_lock(&jump_label_mutex);
	if (atomic_read(&key->enabled) > 0)
		atomic_set(&key->enabled, 0);
	mutex_unlock(&jump_label_mutex);
}
EXPORT_SYMBOL(static_key_disable);

extern "C" void static_key_slow_inc(struct static_key *key)
{
	mutex_lock(&jump_label_mutex);
	atomic_inc(&key->enabled);
	mutex_unlock(&jump_label_mutex);
}
EXPORT_SYMBOL(static_key_slow_inc);

extern "C" void static_key_slow_dec(struct static_key *key)
{
	mutex_lock(&jump_label_mutex);
	if (atomic_read(&key->enabled) > 0)
		atomic_dec(&key->enabled);
	mutex_unlock(&jump_label_mutex);
}
EXPORT_SYMBOL(static_key_slow_dec);

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Code patching of static keys comes with the patching subsystem. */
extern "C" void jump_label_init(void)
{
}

/* Temporary: Code patching of static keys comes with the patching subsystem. */
extern "C" void jump_label_invalidate_initmem(void)
{
}
