/* A registry of pattern-search algorithms behind one interface.
 *
 * A search configuration is prepared for a named algorithm and a pattern,
 * then run over data pulled block by block through a callback, so the
 * same search works on a flat buffer or on fragmented data.  Algorithms
 * come from loadable code (module "ts_<name>") and register here. */
#ifndef _TAREL_TEXTSEARCH_H
#define _TAREL_TEXTSEARCH_H

#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/types.h>

struct module;
struct ts_config;

#define TS_AUTOLOAD 1 /* load the algorithm's module on demand */
#define TS_IGNORECASE 2

/* Where a search stands; cb is scratch space for the block source. */
struct ts_state {
	unsigned int offset;
	alignas(8) char cb[40];
};

struct ts_ops {
	const char *name;
	struct ts_config *(*init)(const void *pattern, unsigned int len, gfp_t gfp, int flags);
	unsigned int (*find)(struct ts_config *conf, struct ts_state *state);
	void (*destroy)(struct ts_config *conf);
	void *(*get_pattern)(struct ts_config *conf);
	unsigned int (*get_pattern_len)(struct ts_config *conf);
	struct module *owner;
	struct list_head list;
};

struct ts_config {
	struct ts_ops *ops;
	int flags;
	/* The next block after consumed bytes: its length (0 at the end) and
	 * its address through dst. */
	unsigned int (*get_next_block)(unsigned int consumed, const u8 **dst, struct ts_config *conf,
				       struct ts_state *state);
	void (*finish)(struct ts_config *conf, struct ts_state *state);
};

extern "C" {
[[nodiscard]] int textsearch_register(struct ts_ops *ops);
[[nodiscard]] int textsearch_unregister(struct ts_ops *ops);
struct ts_config *textsearch_prepare(const char *algo, const void *pattern, unsigned int len,
				     gfp_t gfp, int flags);
void textsearch_destroy(struct ts_config *conf);
unsigned int textsearch_find_continuous(struct ts_config *conf, struct ts_state *state,
					const void *data, unsigned int len);
}

#endif
