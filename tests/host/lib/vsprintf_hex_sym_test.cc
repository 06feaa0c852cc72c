// The hex-dump (%ph) and symbol (%pS family) writers of the %p dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "khost.h"

namespace {

std::string fmt(const char *f, ...)
{
	char buf[512];
	va_list ap;

	va_start(ap, f);
	k_vsnprintf(buf, sizeof(buf), f, ap);
	va_end(ap);
	return buf;
}

const unsigned char bytes[100] = { 0x01, 0xab, 0x7f, 0x00, 0xff };

TEST(HexString, SeparatorsAndCounts)
{
	struct {
		const char *what, *format;
		int width;
		const char *want;
	} cases[] = {
		{ "3 bytes, spaces", "%*ph", 3, "01 ab 7f" },
		{ "colon", "%*phC", 3, "01:ab:7f" },
		{ "hyphen", "%*phD", 3, "01-ab-7f" },
		{ "no separator", "%*phN", 5, "01ab7f00ff" },
		{ "width 0 prints nothing", "%*ph", 0, "" },
		{ "one byte without a width", "%ph", -1, "01" },
	};
	for (auto &c : cases) {
		std::string got = c.width >= 0 ? fmt(c.format, c.width, bytes) : fmt(c.format, bytes);
		EXPECT_EQ(got, c.want) << c.what;
	}
}

TEST(HexString, AtMost64Bytes)
{
	std::string got = fmt("%*phN", 100, bytes);
	EXPECT_EQ(got.size(), 128u);
}

TEST(HexString, LowPointerIsNull)
{
	EXPECT_EQ(fmt("%*ph", 2, (void *)8), "(null)");
}

TEST(HexString, BoundedBufferKeepsLength)
{
	char buf[4];
	int n = k_snprintf(buf, sizeof(buf), "%*ph", 3, bytes);

	EXPECT_EQ(n, 8);
	EXPECT_STREQ(buf, "01 ");
}

// Without a symbol table every address is an address without a symbol.
TEST(SymbolString, NoSymbolPrintsAddressWithWidth)
{
	EXPECT_EQ(fmt("%pS", (void *)0x1234), "0x1234");
	EXPECT_EQ(fmt("%pB", (void *)0x1234), "0x1234");
	EXPECT_EQ(fmt("%10ps|", (void *)0x1234), "    0x1234|");
}

} // namespace

// %pa and its letters print the 64-bit value behind the pointer in a fixed
// 18-character form, ignoring the conversion's own width.
TEST(AddressVal, FixedWidthHex)
{
	const unsigned long long phys = 0xfed00000ULL, top = ~0ULL, zero = 0;

	EXPECT_EQ(fmt("%pa", &phys), "0x00000000fed00000");
	EXPECT_EQ(fmt("[%pap]", &top), "[0xffffffffffffffff]");
	EXPECT_EQ(fmt("%pad-", &zero), "0x0000000000000000-");
	EXPECT_EQ(fmt("%30pa", &phys), "0x00000000fed00000");

	char small[8];
	EXPECT_EQ(k_snprintf(small, sizeof(small), "%pa", &phys), 18);
	EXPECT_STREQ(small, "0x00000");
}
