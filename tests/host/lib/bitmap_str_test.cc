// The two text forms of a bitmap: parser tables with their error numbers,
// the user-memory forms, and round trips through the printers (%*pb,
// %*pbl and the page-buffer printer).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <sys/mman.h>
#include <vector>

#include <tarel/bitmap.h>
#include <tarel/errno.h>
#include <tarel/uaccess.h>

#include "khost.h"

namespace {

using Map = std::vector<unsigned long>;

Map from_bits(unsigned int nbits, std::initializer_list<unsigned int> bits)
{
	Map m(BITS_TO_LONGS(nbits));
	for (unsigned int b : bits)
		m[b / 64] |= 1UL << (b % 64);
	return m;
}

std::string print(const char *fmt, const Map &m, int nbits)
{
	char buf[4096];
	int n = k_snprintf(buf, sizeof(buf), fmt, nbits, m.data());
	EXPECT_LT(n, (int)sizeof(buf));
	return buf;
}

struct ParseCase {
	const char *text;
	int nbits;
	int ret;
	std::initializer_list<unsigned int> bits; // when ret is 0
};

// ---- Hexadecimal form ----

TEST(BitmapParse, HexTable)
{
	const ParseCase cases[] = {
		{ "ff", 8, 0, { 0, 1, 2, 3, 4, 5, 6, 7 } },
		{ "1ff", 8, -EOVERFLOW, {} },
		{ "0,0,ff", 8, 0, { 0, 1, 2, 3, 4, 5, 6, 7 } },
		{ "1,00000000", 32, -EOVERFLOW, {} },
		{ "1,00000000", 33, 0, { 32 } },
		{ "123456789", 64, -EOVERFLOW, {} },
		{ "000000001", 64, 0, { 0 } },
		{ "80,00000001", 40, 0, { 0, 39 } },
		{ "80,00000001", 39, -EOVERFLOW, {} },
		{ " ff\n", 8, 0, { 0, 1, 2, 3, 4, 5, 6, 7 } },
		{ "f f", 8, -EINVAL, {} },
		{ "1, 2", 64, -EINVAL, {} },
		{ "", 8, -EINVAL, {} },
		{ "1,,2", 64, -EINVAL, {} },
		{ ",1", 64, -EINVAL, {} },
		{ "g", 8, -EINVAL, {} },
		{ "1,", 64, 0, { 0 } },
		{ "A,Bc", 64, 0, { 2, 3, 4, 5, 7, 33, 35 } },
		{ "1", 0, -EOVERFLOW, {} },
		{ "0", 0, 0, {} },
	};
	for (const auto &c : cases) {
		Map m(BITS_TO_LONGS(c.nbits) + 1, ~0UL); // a spare word: never written
		int ret = bitmap_parse(c.text, strlen(c.text), m.data(), c.nbits);
		EXPECT_EQ(ret, c.ret) << "'" << c.text << "' into " << c.nbits;
		if (c.ret == 0) {
			Map want = from_bits(c.nbits, c.bits);
			EXPECT_TRUE(__bitmap_equal(m.data(), want.data(), c.nbits)) << c.text;
		}
		EXPECT_EQ(m.back(), ~0UL) << c.text << ": wrote past the map";
	}
}

TEST(BitmapParse, HexReadsOnlyBuflenBytes)
{
	Map m(1);
	EXPECT_EQ(bitmap_parse("12zz", 2, m.data(), 64), 0);
	EXPECT_EQ(m[0], 0x12UL);
}

// ---- List form ----

TEST(BitmapParse, ListTable)
{
	const ParseCase cases[] = {
		{ "0-3,8,10-11", 64, 0, { 0, 1, 2, 3, 8, 10, 11 } },
		{ "0-9:2/5", 64, 0, { 0, 1, 5, 6 } },
		{ "0-9:3/5", 64, 0, { 0, 1, 2, 5, 6, 7 } },
		{ "0-4:3/2", 64, -EINVAL, {} },
		{ "0-9:2/0", 64, -EINVAL, {} },
		{ "3-1", 64, -EINVAL, {} },
		{ "3-", 64, -EINVAL, {} },
		{ "-3", 64, -EINVAL, {} },
		{ "1-2-3", 64, -EINVAL, {} },
		{ "64", 64, -ERANGE, {} },
		{ "63", 64, 0, { 63 } },
		{ "0-64", 64, -ERANGE, {} },
		{ "", 64, 0, {} },
		{ ",,", 64, 0, {} },
		{ "1, 2", 64, 0, { 1, 2 } },
		{ "1 ,2", 64, 0, { 1, 2 } },
		{ "1 -2", 64, -EINVAL, {} },
		{ "1x", 64, -EINVAL, {} },
		{ "2-5\n7", 64, 0, { 2, 3, 4, 5 } },
		{ "100-130", 200, 0, {} }, // checked below
		// Numbers beyond 32 bits are out of range, not wrapped onto a
		// small CPU number.
		{ "4294967297", 64, -ERANGE, {} },
		{ "4294967295", 64, -ERANGE, {} },
		// A huge group size takes only the first block, and never wraps
		// back to the bits below the range.
		{ "5-9:1/4294967295", 64, 0, { 5 } },
		{ "5-9:2/99999999999", 64, 0, { 5, 6 } },
	};
	for (const auto &c : cases) {
		Map m(BITS_TO_LONGS(c.nbits) + 1, ~0UL);
		int ret = bitmap_parselist(c.text, m.data(), c.nbits);
		EXPECT_EQ(ret, c.ret) << "'" << c.text << "'";
		if (c.ret == 0 && c.bits.size()) {
			Map want = from_bits(c.nbits, c.bits);
			EXPECT_TRUE(__bitmap_equal(m.data(), want.data(), c.nbits)) << c.text;
		}
		EXPECT_EQ(m.back(), ~0UL) << c.text << ": wrote past the map";
	}

	Map m(4);
	ASSERT_EQ(bitmap_parselist("100-130", m.data(), 200), 0);
	EXPECT_EQ(__bitmap_weight(m.data(), 200), 31);
	EXPECT_EQ(find_first_bit(m.data(), 200), 100u);
	EXPECT_EQ(find_last_bit(m.data(), 200), 130u);
}

TEST(BitmapParse, GroupSizesCarryOverToLaterGroups)
{
	// The used and group sizes stay set for a later partial group.
	Map m(1);
	ASSERT_EQ(bitmap_parselist("0-7:1/4,16-23:2/8", m.data(), 64), 0);
	EXPECT_EQ(m[0], (1UL << 0) | (1UL << 4) | (1UL << 16) | (1UL << 17));
}

// ---- User memory ----

TEST(BitmapParse, UserFormsCheckTheRangeAndFaults)
{
	Map m(1);
	const char hex[] = "ff00";
	EXPECT_EQ(bitmap_parse_user(hex, 4, m.data(), 64), 0);
	EXPECT_EQ(m[0], 0xff00UL);
	const char list[] = "1-3,7";
	EXPECT_EQ(bitmap_parselist_user(list, 5, m.data(), 64), 0);
	EXPECT_EQ(m[0], 0x8eUL);

	// Past the user address limit, and wrapping around.
	const char *high = (const char *)(TASK_SIZE_MAX - 2);
	EXPECT_EQ(bitmap_parse_user(high, 4, m.data(), 64), -EFAULT);
	EXPECT_EQ(bitmap_parselist_user(high, 4, m.data(), 64), -EFAULT);
	EXPECT_EQ(bitmap_parse_user((const char *)~0UL, 2, m.data(), 64), -EFAULT);
	EXPECT_EQ(bitmap_parselist_user((const char *)~0UL, 2, m.data(), 64), -EFAULT);
}

// ---- Printing and round trips ----

TEST(BitmapPrint, FormsOfTheFormatExtensions)
{
	Map m = from_bits(16, { 0, 1, 2, 5, 7, 8, 9 });
	EXPECT_EQ(print("%*pbl", m, 16), "0-2,5,7-9");
	EXPECT_EQ(print("%*pb", m, 16), "03a7");

	Map m40 = from_bits(40, { 0, 39 });
	EXPECT_EQ(print("%*pb", m40, 40), "80,00000001");
	EXPECT_EQ(print("%*pb", m40, 0), "");
	EXPECT_EQ(print("%*pbl", m40, 0), "");
	EXPECT_EQ(print("%*pbl", Map(1), 64), "");
}

TEST(BitmapPrint, RoundTripsThroughBothForms)
{
	std::mt19937_64 rng(7);
	for (int nbits : { 1, 8, 31, 32, 33, 64, 100, 512 }) {
		for (int round = 0; round < 30; round++) {
			Map m(BITS_TO_LONGS(nbits));
			for (auto &w : m)
				w = round % 3 ? rng() & rng() : rng();
			if (nbits % 64)
				m.back() &= BITMAP_LAST_WORD_MASK(nbits);

			Map back(m.size(), ~0UL);
			std::string hex = print("%*pb", m, nbits);
			ASSERT_EQ(bitmap_parse(hex.c_str(), hex.size(), back.data(), nbits), 0) << hex;
			ASSERT_TRUE(__bitmap_equal(m.data(), back.data(), nbits)) << hex;

			std::string list = print("%*pbl", m, nbits);
			ASSERT_EQ(bitmap_parselist(list.c_str(), back.data(), nbits), 0) << list;
			ASSERT_TRUE(__bitmap_equal(m.data(), back.data(), nbits)) << list;
		}
	}
}

TEST(BitmapPrint, PageBufferUsesTheRestOfThePage)
{
	char *page = (char *)mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
				  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(page, MAP_FAILED);
	Map m = from_bits(64, { 0, 1, 2, 3, 8 });

	EXPECT_EQ(bitmap_print_to_pagebuf(true, page, m.data(), 64), 6);
	EXPECT_STREQ(page, "0-3,8\n");
	EXPECT_EQ(bitmap_print_to_pagebuf(false, page, m.data(), 64), 18);
	EXPECT_STREQ(page, "00000000,0000010f\n");

	page[4095] = 'x';
	EXPECT_EQ(bitmap_print_to_pagebuf(true, page + 4095, m.data(), 64), 0);
	EXPECT_EQ(page[4095], 'x') << "the last byte of a page: nothing written";

	EXPECT_EQ(bitmap_print_to_pagebuf(true, page + 4092, m.data(), 64), 3);
	EXPECT_STREQ(page + 4092, "0-3");
	munmap(page, 4096);
}

} // namespace
