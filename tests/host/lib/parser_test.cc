// Option tokens, typed extractors, the two wildcard matchers (glob_match
// also against the C library's fnmatch on random patterns) and argument
// splitting with every allocation failing in turn.
#include <tarel/errno.h>
#include <tarel/glob.h>
#include <tarel/gfp.h>
#include <tarel/parser.h>

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstring>
#include <random>
#include <string>

#include "support/host_services.h"

extern "C" {
char **argv_split(gfp_t gfp, const char *str, int *argcp);
void argv_free(char **argv);
}

namespace {

enum { Opt_uid, Opt_mode, Opt_name, Opt_size, Opt_four, Opt_pct, Opt_err };

const match_table_t tokens = {
	{ Opt_uid, "uid=%u" },    { Opt_mode, "mode=%o" }, { Opt_name, "name=%s" },
	{ Opt_size, "size=%5s" }, { Opt_four, "%d%d%d%d" }, { Opt_pct, "p=%%%d" },
	{ Opt_err, nullptr },
};

std::string sub(const substring_t &s)
{
	return std::string(s.from, s.to);
}

TEST(Parser, TokenTable)
{
	substring_t args[MAX_OPT_ARGS];
	char uid[] = "uid=1000", mode[] = "mode=0755", empty[] = "name=", size[] = "size=abcdefg",
	     size_ok[] = "size=abc", four[] = "1234", pct[] = "p=%12", neg[] = "uid=-", bare[] = "uid=";
	int v;

	EXPECT_EQ(match_token(uid, tokens, args), Opt_uid);
	EXPECT_EQ(sub(args[0]), "1000");
	EXPECT_EQ(match_token(mode, tokens, args), Opt_mode);
	EXPECT_EQ(sub(args[0]), "0755");
	EXPECT_EQ(match_octal(&args[0], &v), 0);
	EXPECT_EQ(v, 493);
	EXPECT_EQ(match_token(empty, tokens, args), Opt_err);
	EXPECT_EQ(match_token(size, tokens, args), Opt_err); // "fg" left over
	EXPECT_EQ(match_token(size_ok, tokens, args), Opt_size);
	EXPECT_EQ(sub(args[0]), "abc");
	EXPECT_EQ(match_token(four, tokens, args), Opt_err); // needs a fourth argument
	EXPECT_EQ(match_token(pct, tokens, args), Opt_pct);
	EXPECT_EQ(sub(args[0]), "12");
	EXPECT_EQ(match_token(neg, tokens, args), Opt_err); // no digit
	EXPECT_EQ(match_token(bare, tokens, args), Opt_err);
}

TEST(Parser, Extractors)
{
	struct {
		const char *text;
		int (*fn)(substring_t *, int *);
		int ret, value;
	} cases[] = {
		{ "12abc", match_int, 0, 12 },          { "4294967296", match_int, -ERANGE, 0 },
		{ "abc", match_int, -EINVAL, 0 },       { "-2147483648", match_int, 0, INT32_MIN },
		{ "2147483648", match_int, -ERANGE, 0 }, { "0x10", match_int, 0, 16 },
		{ "-", match_int, -EINVAL, 0 },         { "ff", match_hex, 0, 255 },
		{ "17", match_octal, 0, 15 },           { "8", match_octal, -EINVAL, 0 },
	};
	for (auto &c : cases) {
		char buf[32];
		strcpy(buf, c.text);
		substring_t s = { buf, buf + strlen(buf) };
		int v = 7777;
		EXPECT_EQ(c.fn(&s, &v), c.ret) << c.text;
		EXPECT_EQ(v, c.ret ? 7777 : c.value) << c.text;
	}

	char text[] = "12abc 18446744073709551615";
	substring_t s = { text, text + 5 };
	u64 u = 5;
	EXPECT_EQ(match_u64(&s, &u), -EINVAL);
	EXPECT_EQ(u, 5U);
	s = { text + 6, text + strlen(text) };
	EXPECT_EQ(match_u64(&s, &u), 0);
	EXPECT_EQ(u, ~0ULL);

	tarel_host_slab_fail_after = 0;
	s = { text, text + 2 };
	int v = 3;
	EXPECT_EQ(match_int(&s, &v), -ENOMEM);
	EXPECT_EQ(match_u64(&s, &u), -ENOMEM);
	EXPECT_EQ(match_strdup(&s), nullptr);
	tarel_host_slab_fail_after = -1;
	EXPECT_EQ(v, 3);
}

TEST(Parser, Strlcpy)
{
	char text[] = "0123456789";
	substring_t s = { text, text + 10 };
	char out[4] = { 'x', 'x', 'x', 'x' };
	EXPECT_EQ(match_strlcpy(out, &s, 4), 10U);
	EXPECT_STREQ(out, "012");
	out[0] = 'q';
	EXPECT_EQ(match_strlcpy(out, &s, 0), 10U);
	EXPECT_EQ(out[0], 'q');
}

TEST(Parser, MatchWildcard)
{
	struct {
		const char *pat, *str;
		bool match;
	} cases[] = {
		{ "a*b?d", "axxbcd", true }, { "abc*", "abc", true }, { "a", "ab", false },
		{ "*", "", true },           { "", "", true },        { "?", "", false },
		{ "a*c", "abcbc", true },    { "a*c", "abcb", false }, { "*x*", "abxcd", true },
	};
	for (auto &c : cases)
		EXPECT_EQ(match_wildcard(c.pat, c.str), c.match) << c.pat << " " << c.str;
}

TEST(Glob, DocumentedCases)
{
	struct {
		const char *pat, *str;
		bool match;
	} cases[] = {
		{ "a*c", "abbbc", true },   { "a?c", "ac", false },     { "[a-c]x", "bx", true },
		{ "[!a-c]x", "bx", false }, { "[]]x", "]x", true },     { "[a-", "[a-", true },
		{ "*.ko", "dir/mod.ko", true }, { "a\\*", "a*", true }, { "a\\*", "ab", false },
		{ "[a-]", "-", true },      { "*a*b", "xaxxb", true },  { "", "", true },
		{ "\xe0?", "\xe1z", false }, { "[\xe0-\xf0]", "\xe8", true },
		{ "*[!b]", "a", true },     { "a[!b]", "a", false },   { "*[!b/c]", "bc/", false },
	};
	for (auto &c : cases)
		EXPECT_EQ(glob_match(c.pat, c.str), c.match) << c.pat << " " << c.str;
}

// Literals, '?', '*' and well-formed classes (members other than '^', '['
// and '\') against fnmatch with flags 0 in the C locale.
TEST(Glob, RandomPatternsMatchFnmatch)
{
	std::mt19937 rng(2107);
	const char alphabet[] = "ab/.c";
	auto pick = [&] { return alphabet[rng() % (sizeof(alphabet) - 1)]; };

	for (int round = 0; round < 50000; round++) {
		std::string pat, str;
		int parts = rng() % 6;
		for (int i = 0; i < parts; i++) {
			switch (rng() % 5) {
			case 0:
				pat += '?';
				break;
			case 1:
				pat += '*';
				break;
			case 2: {
				pat += '[';
				if (rng() % 3 == 0)
					pat += '!';
				int members = 1 + rng() % 3;
				for (int m = 0; m < members; m++) {
					char a = pick();
					pat += a;
					if (rng() % 3 == 0) {
						char b = pick();
						if (b < a)
							std::swap(a, b), pat.back() = a;
						pat += '-';
						pat += b;
					}
				}
				pat += ']';
				break;
			}
			default:
				pat += pick();
			}
		}
		int len = rng() % 7;
		for (int i = 0; i < len; i++)
			str += pick();
		bool expect = fnmatch(pat.c_str(), str.c_str(), 0) == 0;
		ASSERT_EQ(glob_match(pat.c_str(), str.c_str()), expect) << pat << " vs " << str;
	}
}

TEST(ArgvSplit, Words)
{
	int argc = -1;
	char **argv = argv_split(GFP_KERNEL, "  ls   -l\t", &argc);
	ASSERT_NE(argv, nullptr);
	EXPECT_EQ(argc, 2);
	EXPECT_STREQ(argv[0], "ls");
	EXPECT_STREQ(argv[1], "-l");
	EXPECT_EQ(argv[2], nullptr);
	argv_free(argv);

	for (const char *s : { "", "   \t\n " }) {
		argc = -1;
		argv = argv_split(GFP_KERNEL, s, &argc);
		ASSERT_NE(argv, nullptr);
		EXPECT_EQ(argc, 0);
		EXPECT_EQ(argv[0], nullptr);
		argv_free(argv);
	}
	argv = argv_split(GFP_KERNEL, "one", nullptr);
	ASSERT_NE(argv, nullptr);
	EXPECT_STREQ(argv[0], "one");
	argv_free(argv);
}

TEST(ArgvSplit, EachAllocationFailingLeaksNothing)
{
	long live = tarel_host_slab_live();
	for (long n = 0; n < 2; n++) {
		tarel_host_slab_fail_after = n;
		int argc = 99;
		EXPECT_EQ(argv_split(GFP_KERNEL, "a b c", &argc), nullptr) << n;
		tarel_host_slab_fail_after = -1;
		EXPECT_EQ(argc, 99);
		EXPECT_EQ(tarel_host_slab_live(), live) << n;
	}
}

} // namespace
