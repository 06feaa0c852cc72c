// Formatted input: the documented cases, the width and qualifier limits
// with guard bytes around every store, and generated integer, %s, %c and
// %n cases compared with the C library's sscanf where the two agree
// (non-negative values for unsigned conversions, no overflow, no input
// that ends inside a %c field).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "khost.h"

namespace {

TEST(Vsscanf, DocumentedCases)
{
	int a = -1, b = -1, n = -1;
	unsigned int u = 77;

	EXPECT_EQ(k_sscanf("12 34", "%d %d", &a, &b), 2);
	EXPECT_EQ(a, 12);
	EXPECT_EQ(b, 34);

	b = -1;
	EXPECT_EQ(k_sscanf("12,x", "%d,%d", &a, &b), 1);
	EXPECT_EQ(b, -1);

	EXPECT_EQ(k_sscanf("0x1f", "%i", &a), 1);
	EXPECT_EQ(a, 31);
	EXPECT_EQ(k_sscanf("0x1f", "%x", &u), 1);
	EXPECT_EQ(u, 31U);

	EXPECT_EQ(k_sscanf("12345", "%2d%3d", &a, &b), 2);
	EXPECT_EQ(a, 12);
	EXPECT_EQ(b, 345);

	u = 77;
	EXPECT_EQ(k_sscanf("-12", "%u", &u), 0); // '-' is no digit of %u
	EXPECT_EQ(u, 77U);

	char x[3], y[3], z[3];
	EXPECT_EQ(k_sscanf("00:0a:95", "%2[^:]:%2[^:]:%2[^:]", x, y, z), 3);
	EXPECT_STREQ(x, "00");
	EXPECT_STREQ(y, "0a");
	EXPECT_STREQ(z, "95");

	char set[8] = "keep";
	EXPECT_EQ(k_sscanf("abc", "%[abc]", set), 0); // %[ needs a width
	EXPECT_STREQ(set, "keep");

	EXPECT_EQ(k_sscanf("7 8 rest", "%d %d%n", &a, &b, &n), 2);
	EXPECT_EQ(n, 3);
}

TEST(Vsscanf, ByteSetsAndSkips)
{
	char s[16];
	int a = -1;

	memset(s, 'Z', sizeof(s));
	EXPECT_EQ(k_sscanf("aabbcd", "%4[ab]", s), 1);
	EXPECT_STREQ(s, "aabb");
	EXPECT_EQ(k_sscanf("xyz", "%4[ab]", s), 0);      // first byte not in the set
	EXPECT_EQ(k_sscanf("ab", "%4[]", s), 0);         // empty set
	EXPECT_EQ(k_sscanf("ab", "%4[ab", s), 0);        // no closing ]
	EXPECT_EQ(k_sscanf("a-c", "%4[a-]", s), 1);      // '-' is a plain member
	EXPECT_STREQ(s, "a-");
	EXPECT_EQ(k_sscanf("skip 42", "%*s %d", &a), 1); // skipped, not counted
	EXPECT_EQ(a, 42);
	EXPECT_EQ(k_sscanf("skip 42", "%*[a-z] %d", &a), 0);
	EXPECT_EQ(k_sscanf("50%", "%d%%", &a), 1);
	EXPECT_EQ(k_sscanf("50x", "%d%%%d", &a, &a), 1);
	EXPECT_EQ(k_sscanf("5", "%q", &a), 0);           // unknown conversion
}

// Widths of 0 and of 32768 or more (negative as 16 bits) stop at once.
TEST(Vsscanf, RefusedWidthsStop)
{
	int a = 5;
	char s[8] = "keep";

	EXPECT_EQ(k_sscanf("123", "%0d", &a), 0);
	EXPECT_EQ(k_sscanf("123", "%32768d", &a), 0);
	EXPECT_EQ(k_sscanf("123", "%65536d", &a), 0); // reads as 0
	EXPECT_EQ(k_sscanf("abc", "%0s", s), 0);
	EXPECT_EQ(a, 5);
	EXPECT_STREQ(s, "keep");
	EXPECT_EQ(k_sscanf("123", "%32767d", &a), 1);
	EXPECT_EQ(a, 123);
}

// Each qualifier stores exactly its width, the bytes around untouched.
TEST(Vsscanf, QualifiersStoreTheirWidth)
{
	struct {
		const char *fmt;
		size_t bytes;
	} cases[] = {
		{ "%hhd", 1 }, { "%hhu", 1 }, { "%hd", 2 }, { "%hx", 2 }, { "%d", 4 },
		{ "%u", 4 },   { "%ld", 8 },  { "%lu", 8 }, { "%lld", 8 }, { "%Lu", 8 },
		{ "%zu", 8 },  { "%zd", 8 },
	};
	for (auto &c : cases) {
		unsigned char guard[24];
		memset(guard, 0xa5, sizeof(guard));
		EXPECT_EQ(k_sscanf("-1", c.fmt, guard + 8), strchr(c.fmt, 'u') || strchr(c.fmt, 'x') ? 0 : 1);
		EXPECT_EQ(k_sscanf("1193046", c.fmt, guard + 8), 1) << c.fmt; // 0x123456
		for (size_t i = 0; i < sizeof(guard); i++) {
			bool inside = i >= 8 && i < 8 + c.bytes;
			if (!inside)
				EXPECT_EQ(guard[i], 0xa5) << c.fmt << " byte " << i;
		}
		unsigned long long stored = 0;
		memcpy(&stored, guard + 8, c.bytes);
		unsigned long long expect = c.bytes == 8 ? 1193046ULL : (1193046ULL & ((1ULL << (8 * c.bytes)) - 1));
		if (!strchr(c.fmt, 'x'))
			EXPECT_EQ(stored, expect) << c.fmt;
	}
}

// Integer parsing agrees with the C library wherever both define the result.
TEST(Vsscanf, GeneratedIntegersMatchTheCLibrary)
{
	std::mt19937 rng(2103);
	struct conv {
		const char *name;
		int base;
		bool sign;
		int max_digits;
		char qual; // 0, 'h', 'H' (hh), 'l'
	};
	const conv convs[] = {
		{ "d", 10, true, 9, 0 },  { "u", 10, false, 9, 0 }, { "x", 16, false, 7, 0 },
		{ "o", 8, false, 10, 0 }, { "i", 10, true, 9, 0 },  { "ld", 10, true, 18, 'l' },
		{ "lu", 10, false, 19, 'l' }, { "lx", 16, false, 15, 'l' }, { "hd", 10, true, 9, 'h' },
		{ "hhu", 10, false, 9, 'H' }, { "lli", 10, true, 18, 'l' },
	};
	const char *digits = "0123456789abcdef";

	for (int round = 0; round < 20000; round++) {
		const conv &c = convs[rng() % (sizeof(convs) / sizeof(convs[0]))];
		std::string in(rng() % 3, ' ');
		if (c.sign && rng() % 3 == 0)
			in += '-';
		int nd = 1 + rng() % c.max_digits;
		for (int i = 0; i < nd; i++) {
			int d = rng() % c.base;
			if (i == 0 && c.name[strlen(c.name) - 1] == 'i' && nd > 1 && d == 0)
				d = 1; // a leading 0 would switch %i to octal
			in += digits[d];
		}
		in += " ,;"[rng() % 3];
		in += std::to_string(rng() % 1000);

		std::string fmt = "%";
		if (rng() % 3 == 0)
			fmt += std::to_string(1 + rng() % 12);
		fmt += c.name;
		fmt += rng() % 2 ? " %d%n" : "%n";
		bool second = fmt.find("%d%n") != std::string::npos;

		unsigned long long kv = 0, cv = 0;
		int k2 = -1, c2 = -1, kn = -1, cn = -1;
		int kr, cr;
		if (second) {
			kr = k_sscanf(in.c_str(), fmt.c_str(), &kv, &k2, &kn);
			cr = sscanf(in.c_str(), fmt.c_str(), &cv, &c2, &cn);
		} else {
			kr = k_sscanf(in.c_str(), fmt.c_str(), &kv, &kn);
			cr = sscanf(in.c_str(), fmt.c_str(), &cv, &cn);
		}
		if (cr == EOF)
			cr = 0;
		ASSERT_EQ(kr, cr) << in << " with " << fmt;
		ASSERT_EQ(kv, cv) << in << " with " << fmt;
		ASSERT_EQ(k2, c2) << in << " with " << fmt;
		ASSERT_EQ(kn, cn) << in << " with " << fmt;
	}
}

TEST(Vsscanf, GeneratedStringsAndCharsMatchTheCLibrary)
{
	std::mt19937 rng(2104);
	const char *alphabet = "abcXYZ019_-.:";
	const char *fmts[] = { "%s %s%n", "%5s%n", "%3c%n", "%s%2c%n", "%c %s%n", "%1s %3s%n" };

	for (int round = 0; round < 5000; round++) {
		std::string in;
		int words = 1 + rng() % 3;
		for (int w = 0; w < words; w++) {
			in += std::string(rng() % 3, " \t\n"[rng() % 3]);
			int len = 3 + rng() % 8; // long enough for every %c field
			for (int i = 0; i < len; i++)
				in += alphabet[rng() % strlen(alphabet)];
		}
		const char *fmt = fmts[rng() % (sizeof(fmts) / sizeof(fmts[0]))];
		char k1[64], k2[64], c1[64], c2[64];
		memset(k1, 0, sizeof(k1));
		memset(k2, 0, sizeof(k2));
		memset(c1, 0, sizeof(c1));
		memset(c2, 0, sizeof(c2));
		int kn = -1, cn = -1;
		int kr, cr;
		if (strcmp(fmt, "%5s%n") == 0 || strcmp(fmt, "%3c%n") == 0) {
			kr = k_sscanf(in.c_str(), fmt, k1, &kn);
			cr = sscanf(in.c_str(), fmt, c1, &cn);
		} else {
			kr = k_sscanf(in.c_str(), fmt, k1, k2, &kn);
			cr = sscanf(in.c_str(), fmt, c1, c2, &cn);
		}
		if (cr == EOF)
			cr = 0;
		ASSERT_EQ(kr, cr) << "[" << in << "] " << fmt;
		ASSERT_EQ(memcmp(k1, c1, sizeof(k1)), 0) << "[" << in << "] " << fmt;
		ASSERT_EQ(memcmp(k2, c2, sizeof(k2)), 0) << "[" << in << "] " << fmt;
		ASSERT_EQ(kn, cn) << "[" << in << "] " << fmt;
	}
}

} // namespace
