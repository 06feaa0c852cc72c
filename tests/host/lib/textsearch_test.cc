// The text-search registry with a small naive algorithm: registration
// rules, module requests only with the autoload flag, the flat-buffer
// block source and the destruction path.
#include <climits>

#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/slab.h>
#include <tarel/textsearch.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/host_services.h"

namespace {

struct naive_config {
	ts_config conf;
	unsigned int len;
	char pattern[32];
};

int destroyed;
int blocks_requested;

ts_config *naive_init(const void *pattern, unsigned int len, gfp_t gfp, int flags)
{
	if (len > 32)
		return static_cast<ts_config *>(ERR_PTR(-EINVAL));
	auto *nc = static_cast<naive_config *>(kzalloc(sizeof(naive_config), gfp));
	if (!nc)
		return static_cast<ts_config *>(ERR_PTR(-ENOMEM));
	nc->len = len;
	memcpy(nc->pattern, pattern, len);
	return &nc->conf;
}

unsigned int naive_find(ts_config *conf, ts_state *state)
{
	auto *nc = reinterpret_cast<naive_config *>(conf);
	const u8 *data;
	blocks_requested++;
	unsigned int n = conf->get_next_block(state->offset, &data, conf, state);
	for (unsigned int i = 0; n >= nc->len && i <= n - nc->len; i++)
		if (!memcmp(data + i, nc->pattern, nc->len))
			return i;
	return ~0U;
}

void naive_destroy(ts_config *)
{
	destroyed++;
}

void *naive_pattern(ts_config *conf)
{
	return reinterpret_cast<naive_config *>(conf)->pattern;
}

unsigned int naive_pattern_len(ts_config *conf)
{
	return reinterpret_cast<naive_config *>(conf)->len;
}

TEST(Textsearch, RegistryRules)
{
	ts_ops a = {}, b = {}, incomplete = {};
	a.name = b.name = "naive";
	a.init = b.init = naive_init;
	a.find = b.find = naive_find;
	a.get_pattern = b.get_pattern = naive_pattern;
	a.get_pattern_len = b.get_pattern_len = naive_pattern_len;
	incomplete = a;
	incomplete.name = "other";
	incomplete.get_pattern_len = nullptr;

	EXPECT_EQ(textsearch_register(&a), 0);
	EXPECT_EQ(textsearch_register(&b), -EEXIST);
	EXPECT_EQ(textsearch_register(&incomplete), -EINVAL);
	EXPECT_EQ(textsearch_unregister(&b), -ENOENT);
	EXPECT_EQ(textsearch_unregister(&a), 0);
	EXPECT_EQ(textsearch_unregister(&a), -ENOENT);
}

TEST(Textsearch, UnknownAlgorithmsAreRequestedOnlyWithAutoload)
{
	int before = tarel_host_nr_requested_modules;
	ts_config *c = textsearch_prepare("kmp", "ab", 2, GFP_KERNEL, 0);
	EXPECT_EQ(PTR_ERR(c), -ENOENT);
	EXPECT_EQ(tarel_host_nr_requested_modules, before);

	c = textsearch_prepare("kmp", "ab", 2, GFP_KERNEL, TS_AUTOLOAD);
	EXPECT_EQ(PTR_ERR(c), -ENOENT);
	ASSERT_EQ(tarel_host_nr_requested_modules, before + 1);
	EXPECT_STREQ(tarel_host_requested_modules[before % 8], "ts_kmp");

	c = textsearch_prepare("kmp", "", 0, GFP_KERNEL, TS_AUTOLOAD);
	EXPECT_EQ(PTR_ERR(c), -EINVAL);
	EXPECT_EQ(tarel_host_nr_requested_modules, before + 1);
}

TEST(Textsearch, PrepareFindDestroy)
{
	ts_ops ops = {};
	ops.name = "naive";
	ops.init = naive_init;
	ops.find = naive_find;
	ops.get_pattern = naive_pattern;
	ops.get_pattern_len = naive_pattern_len;
	ASSERT_EQ(textsearch_register(&ops), 0);
	long live = tarel_host_slab_live();

	char long_pattern[40] = {};
	EXPECT_EQ(PTR_ERR(textsearch_prepare("naive", long_pattern, 40, GFP_KERNEL, 0)), -EINVAL);

	ts_config *c = textsearch_prepare("naive", "lo w", 4, GFP_KERNEL, 0);
	ASSERT_FALSE(IS_ERR(c));
	EXPECT_EQ(c->ops, &ops);
	ts_state st;
	const char text[] = "hello world";
	EXPECT_EQ(textsearch_find_continuous(c, &st, text, 11), 3U);
	EXPECT_EQ(textsearch_find_continuous(c, &st, text, 5), ~0U);
	blocks_requested = 0;
	EXPECT_EQ(textsearch_find_continuous(c, &st, text, 0), ~0U); // an empty source
	EXPECT_EQ(blocks_requested, 1);

	textsearch_destroy(c); // no destroy operation: freed all the same
	EXPECT_EQ(tarel_host_slab_live(), live);

	ops.destroy = naive_destroy;
	c = textsearch_prepare("naive", "x", 1, GFP_KERNEL, 0);
	ASSERT_FALSE(IS_ERR(c));
	destroyed = 0;
	textsearch_destroy(c);
	EXPECT_EQ(destroyed, 1);
	EXPECT_EQ(tarel_host_slab_live(), live);
	EXPECT_EQ(textsearch_unregister(&ops), 0);
}

} // namespace
