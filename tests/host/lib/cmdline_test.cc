// Boot command-line helpers: get_option/get_options lists with ranges,
// memparse suffixes, parse_option_str, and the x86 raw command-line search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <asm/cmdline.h>
#include <tarel/kernel.h>

namespace {

TEST(GetOption, ResultAndCursor)
{
	const struct {
		const char *s;
		int ret;
		int value;
		const char *rest;
	} rows[] = {
		{ "7", 1, 7, "" },
		{ "7,8", 2, 7, "8" },	// the comma is consumed
		{ "7-", 3, 7, "-" },	// the hyphen is left for the caller
		{ "7-9", 3, 7, "-9" },
		{ "-7,", 2, -7, "" },
		{ "0x10 x", 1, 16, " x" },
		{ "010", 1, 8, "" },
		{ "x", 0, 0, "x" },	// no digit: 0 stored, cursor unmoved
		{ "", 0, 55, "" },	// the end: nothing stored
	};

	for (const auto &r : rows) {
		std::string text = r.s;
		char *cur = text.data();
		int value = 55;

		EXPECT_EQ(get_option(&cur, &value), r.ret) << '"' << r.s << '"';
		EXPECT_EQ(value, r.value) << '"' << r.s << '"';
		EXPECT_STREQ(cur, r.rest) << '"' << r.s << '"';
	}

	char *null_cursor = nullptr;
	int value = 55;
	EXPECT_EQ(get_option(&null_cursor, &value), 0);
	EXPECT_EQ(value, 55);
}

TEST(GetOptions, ListsAndRanges)
{
	const struct {
		const char *s;
		int nints;
		std::vector<int> values;
		const char *rest;
	} rows[] = {
		{ "1,3-5,9", 10, { 1, 3, 4, 5, 9 }, "" },
		{ "1,3-5,9", 3, { 1, 3 }, "5,9" },	 // values that do not fit are dropped
		{ "1,3-5,9", 4, { 1, 3, 4 }, "5,9" },
		{ "1,3-5,9", 5, { 1, 3, 4, 5 }, "9" },
		{ "1,2,3", 3, { 1, 2 }, "3" },
		{ "5", 4, { 5 }, "" },
		{ "5 rest", 4, { 5 }, " rest" },
		{ "4-4", 4, { 4 }, "" },
		{ "5-3,1", 4, {}, "3,1" },		 // a reversed range ends the list
		{ "-2-1", 10, { -2, -1, 0, 1 }, "" },
		{ "1,,2", 10, { 1 }, ",2" },
		{ "", 4, {}, "" },
		{ "7,8", 1, {}, "7,8" },			 // only the count slot
		{ "0x10,010", 4, { 16, 8 }, "" },
		{ "1-3-5", 10, { 1, 2, 3, 4, 5 }, "" },
	};

	for (const auto &r : rows) {
		std::vector<int> ints(r.nints + 4, 0x5a5a5a5a);
		const char *rest = get_options(r.s, r.nints, ints.data());

		ASSERT_EQ(ints[0], (int)r.values.size()) << '"' << r.s << "\" nints " << r.nints;
		for (size_t i = 0; i < r.values.size(); i++)
			EXPECT_EQ(ints[i + 1], r.values[i]) << '"' << r.s << "\" value " << i;
		EXPECT_STREQ(rest, r.rest) << '"' << r.s << "\" nints " << r.nints;
		// Nothing stored beyond nints.
		for (size_t i = r.nints; i < ints.size(); i++)
			EXPECT_EQ(ints[i], 0x5a5a5a5a) << '"' << r.s << "\" slot " << i;
	}

	// No slot at all: nothing is written, not even the count.
	int guard = 0x5a5a5a5a;
	get_options("1,2", 0, &guard);
	EXPECT_EQ(guard, 0x5a5a5a5a);
}

// A long range into a small array stores only what fits.
TEST(GetOptions, HugeRangeIsBounded)
{
	int ints[5];

	get_options("-2147483647-2147483647", 5, ints);
	EXPECT_EQ(ints[0], 4);
	EXPECT_EQ(ints[1], -2147483647);
	EXPECT_EQ(ints[4], -2147483644);
}

TEST(Memparse, Suffixes)
{
	const struct {
		const char *s;
		unsigned long long value;
		size_t stop;
	} rows[] = {
		{ "16", 16, 2 },
		{ "4k", 4096, 2 },
		{ "4K", 4096, 2 },
		{ "3M", 3ULL << 20, 2 },
		{ "1G5", 1ULL << 30, 2 },	// stops at the 5
		{ "2g", 2ULL << 30, 2 },
		{ "5T", 5ULL << 40, 2 },
		{ "7p", 7ULL << 50, 2 },
		{ "3E", 3ULL << 60, 2 },
		{ "0x10M", 16ULL << 20, 5 },
		{ "010k", 8ULL << 10, 4 },
		{ "12x", 12, 2 },		// unknown suffix: not consumed
		{ "kb", 0, 1 },			// a suffix after no digits still shifts 0
		{ "32E", 0, 3 },		// wraps: no overflow check
	};

	for (const auto &r : rows) {
		char *end = nullptr;

		EXPECT_EQ(memparse(r.s, &end), r.value) << '"' << r.s << '"';
		EXPECT_EQ((size_t)(end - r.s), r.stop) << '"' << r.s << '"';
	}
	EXPECT_EQ(memparse("1m", nullptr), 1ULL << 20);
}

TEST(ParseOptionStr, Items)
{
	const struct {
		const char *list;
		const char *option;
		bool found;
	} rows[] = {
		{ "nosmap,nopti", "nopti", true },
		{ "nosmap,nopti", "nop", false },
		{ "nosmap,nopti", "nosmap", true },
		{ "nosmap,nopti", "smap", false },
		{ "a,,b", "b", true },
		{ "", "a", false },
		{ "abc", "abcd", false },
		{ "x,abc", "abc", true },
	};

	for (const auto &r : rows)
		EXPECT_EQ(parse_option_str(r.list, r.option), r.found)
			<< '"' << r.list << "\" / " << r.option;
}

TEST(CmdlineFindOptionBool, Positions)
{
	const struct {
		const char *cmdline;
		const char *option;
		int ret;
	} rows[] = {
		{ "quiet nopti", "nopti", 7 },
		{ "quiet nopti", "pti", 0 },
		{ "quiet nopti", "quiet", 1 },
		{ "quiet nopti", "quie", 0 },
		{ "nopti=1", "nopti", 0 },		// option=value is no match
		{ "  \t\x01nopti", "nopti", 5 },	// every byte 1-32 is white space
		{ "a nopti nopti", "nopti", 3 },	// the first match
		{ "", "x", 0 },
		{ "nopti\xa0x", "nopti", 0 },	// 0xA0 is not white space here
	};

	for (const auto &r : rows)
		EXPECT_EQ(cmdline_find_option_bool(r.cmdline, r.option), r.ret)
			<< '"' << r.cmdline << "\" / " << r.option;
	EXPECT_EQ(cmdline_find_option_bool(nullptr, "x"), -1);
}

TEST(CmdlineFindOption, Values)
{
	const struct {
		const char *cmdline;
		const char *option;
		int bufsize;
		int ret;
		const char *value;
	} rows[] = {
		{ "a=1 b=2 a=33", "a", 2, 2, "3" },	// last occurrence, truncated
		{ "a=1 b=2 a=33", "a", 16, 2, "33" },
		{ "a=1 b=2 a=33", "b", 16, 1, "2" },
		{ "a=1 b=2", "c", 16, -1, "" },
		{ "ab=1", "a", 16, -1, "" },
		{ "a", "a", 16, -1, "" },
		{ "a= x", "a", 16, 0, "" },		// empty value
		{ "console=ttyS0,115200 quiet", "console", 32, 12, "ttyS0,115200" },
	};

	for (const auto &r : rows) {
		char buf[32];

		memset(buf, 0x5a, sizeof(buf));
		EXPECT_EQ(cmdline_find_option(r.cmdline, r.option, buf, r.bufsize), r.ret)
			<< '"' << r.cmdline << "\" / " << r.option;
		EXPECT_STREQ(buf, r.value) << '"' << r.cmdline << "\" / " << r.option;
	}

	char buf[4] = { 'q', 'q', 'q', 'q' };
	EXPECT_EQ(cmdline_find_option("a=123", "a", buf, 0), 3);
	EXPECT_EQ(buf[0], 'q'); // size 0: nothing stored, not even a NUL
	EXPECT_EQ(cmdline_find_option(nullptr, "a", buf, 4), -1);
}

// The search never reads past the command line's 2048-byte buffer, even
// when the text there is not terminated (ASan guards the heap block).
TEST(CmdlineFind, StopsAtTheBufferSize)
{
	char *line = static_cast<char *>(malloc(2048));

	for (int i = 0; i < 2048; i++)
		line[i] = (i % 2) ? ' ' : 'a';
	EXPECT_EQ(cmdline_find_option_bool(line, "b"), 0);
	EXPECT_EQ(cmdline_find_option_bool(line, "a"), 1);

	memcpy(line + 2040, "b=value", 7);
	line[2047] = 'x';
	char buf[16];
	EXPECT_EQ(cmdline_find_option(line, "b", buf, sizeof(buf)), 6);
	EXPECT_STREQ(buf, "valuex");
	free(line);
}

} // namespace
