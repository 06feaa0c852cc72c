/* Static keys: boolean switches for code that is tested on hot paths and
 * changed rarely.
 *
 * Temporary: until code patching exists (kernel/jump_label.cc is replaced
 * by the patching implementation), a key is a counter read by an ordinary
 * load and a branch.  The interface and its meaning are final: a key is
 * enabled while its count is positive; enabling and disabling may sleep. */
#ifndef _TAREL_JUMP_LABEL_H
#define _TAREL_JUMP_LABEL_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>

struct static_key {
	atomic_t enabled;
};

/* Keys whose default branch is the enabled (true) or disabled path. */
struct static_key_true {
	struct static_key key;
};
struct static_key_false {
	struct static_key key;
};

#define STATIC_KEY_INIT_TRUE { .enabled = ATOMIC_INIT(1) }
#define STATIC_KEY_INIT_FALSE { .enabled = ATOMIC_INIT(0) }
#define STATIC_KEY_TRUE_INIT { .key = STATIC_KEY_INIT_TRUE }
#define STATIC_KEY_FALSE_INIT { .key = STATIC_KEY_INIT_FALSE }

#define DEFINE_STATIC_KEY_TRUE(name) struct static_key_true name = STATIC_KEY_TRUE_INIT
#define DEFINE_STATIC_KEY_FALSE(name) struct static_key_false name = STATIC_KEY_FALSE_INIT
#define DECLARE_STATIC_KEY_TRUE(name) extern struct static_key_true name
#define DECLARE_STATIC_KEY_FALSE(name) extern struct static_key_false name

extern "C" {
/* The key's enable count. */
int static_key_count(struct static_key *key);
/* Switch every site of the key to the taken / fall-through path;
 * idempotent; may sleep. */
void static_key_enable(struct static_key *key);
void static_key_disable(struct static_key *key);
/* Counted enabling: the first increment enables the key. */
void static_key_slow_inc(struct static_key *key);
void static_key_slow_dec(struct static_key *key);
}

static inline bool static_key_enabled(struct static_key *key)
{
	return static_key_count(key) > 0;
}
static inline bool static_key_enabled(struct static_key_true *key)
{
	return static_key_enabled(&key->key);
}
static inline bool static_key_enabled(struct static_key_false *key)
{
	return static_key_enabled(&key->key);
}

#define static_branch_likely(x) likely(static_key_enabled(x))
#define static_branch_unlikely(x) unlikely(static_key_enabled(x))
#define static_branch_enable(x) static_key_enable(&(x)->key)
#define static_branch_disable(x) static_key_disable(&(x)->key)
#define static_branch_inc(x) static_key_slow_inc(&(x)->key)
#define static_branch_dec(x) static_key_slow_dec(&(x)->key)

#endif
