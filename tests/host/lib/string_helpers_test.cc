// Escaping, unescaping, quoting, human-readable sizes, hexadecimal
// conversions and hex dumps.
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/hex.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string_helpers.h>

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

namespace {

std::string escape(const std::string &in, unsigned int flags, const char *only = nullptr,
		   size_t osz = 64, int *ret = nullptr)
{
	char out[64];
	memset(out, '#', sizeof(out));
	int n = string_escape_mem(in.data(), in.size(), out, osz, flags, only);
	if (ret)
		*ret = n;
	return std::string(out, std::min<size_t>(n, osz));
}

// ---- Escaping ----

TEST(StringEscape, ClassesAndTheirOrder)
{
	const std::string tab_a_nul("\tA\0", 3);
	int n;
	struct {
		const char *what;
		std::string in;
		unsigned int flags;
		const char *only;
		std::string want;
	} cases[] = {
		{ "any, non-printable only", tab_a_nul, ESC_ANY_NP, nullptr, "\\tA\\0" },
		{ "hex alone escapes every byte", tab_a_nul, ESC_HEX, nullptr, "\\x09\\x41\\x00" },
		{ "octal alone", tab_a_nul, ESC_OCTAL, nullptr, "\\011\\101\\000" },
		{ "space before octal", tab_a_nul, ESC_SPACE | ESC_OCTAL, nullptr,
		  "\\t\\101\\000" },
		{ "special", "\\\a\x1b" "b", ESC_SPECIAL, nullptr, "\\\\\\a\\eb" },
		{ "an uncovered byte is copied", "\x01", ESC_SPACE, nullptr, "\x01" },
		{ "only: tabs escaped, the rest passes", std::string("\ta\n\0", 4),
		  ESC_ANY | ESC_HEX, "\t", std::string("\\ta\n\0", 5) },
		{ "empty only set is no restriction", "\n", ESC_SPACE, "", "\\n" },
		{ "printable Latin-1 stays with ESC_NP", "\xe9 ", ESC_ANY_NP, nullptr, "\xe9 " },
	};
	for (auto &c : cases)
		EXPECT_EQ(escape(c.in, c.flags, c.only), c.want) << c.what;

	EXPECT_EQ(escape(tab_a_nul, ESC_ANY_NP, nullptr, 0, &n), "");
	EXPECT_EQ(n, 5) << "the length needed, with nothing written";
	EXPECT_EQ(escape(tab_a_nul, ESC_HEX, nullptr, 0, &n), "");
	EXPECT_EQ(n, 12);
	EXPECT_EQ(escape(tab_a_nul, ESC_HEX, nullptr, 5, &n), "\\x09\\");
	EXPECT_EQ(n, 12) << "cut output still counts everything";
}

TEST(StringEscape, NothingWrittenPastOsz)
{
	char out[8];
	memset(out, '#', sizeof(out));
	EXPECT_EQ(string_escape_mem("\n\n\n", 3, out, 3, ESC_SPACE, nullptr), 6);
	EXPECT_EQ(std::string(out, 8), "\\n\\#####");
}

// ---- Unescaping ----

TEST(StringUnescape, SequencesAndLimits)
{
	struct {
		const char *in;
		unsigned int flags;
		std::string want;
	} cases[] = {
		{ "\\141", UNESC_ANY, "a" },
		{ "\\400", UNESC_ANY, std::string("\x20" "0") }, // stops once it reached 32
		{ "\\q", UNESC_ANY, "\\q" },
		{ "\\x41\\x4g", UNESC_ANY, "A\x04g" },
		{ "\\xg", UNESC_ANY, "\\xg" },
		{ "\\n\\t\\\"\\\\\\e", UNESC_ANY, "\n\t\"\\\x1b" },
		{ "\\n", UNESC_OCTAL, "\\n" },
		{ "\\101", UNESC_HEX, "\\101" },
		{ "end\\", UNESC_ANY, "end\\" },
	};
	for (auto &c : cases) {
		char buf[64];
		strcpy(buf, c.in);
		int n = string_unescape(buf, buf, sizeof(buf), c.flags);
		EXPECT_EQ(std::string(buf, n), c.want) << c.in;
		EXPECT_EQ(buf[n], '\0');
	}

	char out[4];
	memset(out, '#', sizeof(out));
	char src[] = "abcdef";
	EXPECT_EQ(string_unescape(src, out, 4, UNESC_ANY), 3);
	EXPECT_STREQ(out, "abc");
	char esc[] = "ab\\n";
	EXPECT_EQ(string_unescape(esc, out, 3, UNESC_ANY), 2) << "no room for the escape";
	EXPECT_STREQ(out, "ab");

	memset(out, '#', sizeof(out));
	EXPECT_EQ(string_unescape(src, out, 0, UNESC_ANY), 0);
	EXPECT_EQ(out[0], '#') << "a size of 0 writes nothing";
}

// ---- Quoting ----

TEST(StringQuote, ControlBytesBackslashAndQuoteAsHex)
{
	char *q = kstrdup_quotable("a\nb", GFP_KERNEL);
	ASSERT_NE(q, nullptr);
	EXPECT_STREQ(q, "a\\x0ab");
	kfree(q);

	q = kstrdup_quotable("\"x\\y\" \x01", GFP_KERNEL);
	ASSERT_NE(q, nullptr);
	EXPECT_STREQ(q, "\\x22x\\x5cy\\x22 \x01");
	kfree(q);

	EXPECT_EQ(kstrdup_quotable(nullptr, GFP_KERNEL), nullptr);
}

// ---- Sizes ----

TEST(StringSize, ThreeSignificantDigits)
{
	struct {
		u64 size, blk;
		enum string_size_units units;
		const char *want;
	} cases[] = {
		{ 0, 1, STRING_UNITS_2, "0 B" },
		{ 5, 0, STRING_UNITS_10, "0 B" },
		{ 1, 1, STRING_UNITS_2, "1.00 B" },
		{ 4096, 1, STRING_UNITS_2, "4.00 KiB" },
		{ 1536, 1, STRING_UNITS_2, "1.50 KiB" },
		{ 1000000, 512, STRING_UNITS_10, "512 MB" },
		{ 1023, 1, STRING_UNITS_2, "1023 B" },
		{ 1023, 1, STRING_UNITS_10, "1.02 kB" },
		{ 999999, 1, STRING_UNITS_10, "1000 kB" },
		{ 4ULL << 30, 1, STRING_UNITS_2, "4.00 GiB" },
		{ ~0ULL, ~0ULL, STRING_UNITS_10, "340 UNK" },
		{ 123456789ULL << 20, 4096, STRING_UNITS_2, "471 PiB" },
	};
	for (auto &c : cases) {
		char buf[32];
		string_get_size(c.size, c.blk, c.units, buf, sizeof(buf));
		EXPECT_STREQ(buf, c.want) << c.size << " x " << c.blk;
	}

	char small[4];
	string_get_size(4096, 1, STRING_UNITS_2, small, sizeof(small));
	EXPECT_STREQ(small, "4.0");
}

// ---- Hexadecimal ----

TEST(Hex, DigitsAndConversions)
{
	for (int c = 0; c < 256; c++) {
		int want = -1;
		if (c >= '0' && c <= '9')
			want = c - '0';
		else if (c >= 'a' && c <= 'f')
			want = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			want = c - 'A' + 10;
		ASSERT_EQ(hex_to_bin(c), want) << c;
	}

	u8 bytes[3] = { 0xee, 0xee, 0xee };
	EXPECT_EQ(hex2bin(bytes, "a1B2", 2), 0);
	EXPECT_EQ(bytes[0], 0xa1);
	EXPECT_EQ(bytes[1], 0xb2);
	EXPECT_EQ(hex2bin(bytes, "12x4", 2), -EINVAL);
	EXPECT_EQ(bytes[0], 0x12) << "bytes before the bad digit are stored";
	EXPECT_EQ(hex2bin(bytes, "1", 1), -EINVAL) << "stops at the terminator";

	char out[8] = "#######";
	const u8 in[] = { 0x00, 0xab, 0x7f };
	EXPECT_EQ(bin2hex(out, in, 3), out + 6);
	EXPECT_EQ(std::string(out, 7), "00ab7f#");
}

std::string dump(const u8 *buf, size_t len, int rowsize, int groupsize, bool ascii,
		 size_t linebuflen = 200, int *ret = nullptr)
{
	char line[200];
	memset(line, '#', sizeof(line));
	int n = hex_dump_to_buffer(buf, len, rowsize, groupsize, line, linebuflen, ascii);
	if (ret)
		*ret = n;
	return linebuflen ? std::string(line) : std::string();
}

TEST(HexDump, LinesGroupsAndOverflow)
{
	u8 b[32];
	for (int i = 0; i < 32; i++)
		b[i] = i;
	const u8 word[] = { 1, 2, 3, 4, 5, 6 };
	const u8 text[] = { 'h', 'i', 0x7f, 0xe9 };
	int n;

	std::string line = dump(b, 16, 16, 1, true, 200, &n);
	EXPECT_EQ(line, "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  ................");
	EXPECT_EQ(n, 65);
	EXPECT_EQ(line.find('.'), 49u) << "the ASCII column";

	struct {
		const char *what;
		const u8 *buf;
		size_t len;
		int rowsize, groupsize;
		bool ascii;
		const char *want;
	} cases[] = {
		{ "little-endian groups of 4", word, 4, 16, 4, false, "04030201" },
		{ "groups of 2", word, 4, 16, 2, false, "0201 0403" },
		{ "groups of 8", b, 16, 16, 8, false, "0706050403020100 0f0e0d0c0b0a0908" },
		{ "groupsize 3 becomes 1", word, 3, 16, 3, false, "01 02 03" },
		{ "groupsize 4 with len 6 becomes 1", word, 6, 16, 4, false, "01 02 03 04 05 06" },
		{ "printable ASCII only", text, 4, 16, 1, true,
		  "68 69 7f e9" "                                      " "hi.." },
		{ "rowsize other than 16 or 32 is 16", b, 20, 8, 1, false,
		  "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f" },
		{ "empty", b, 0, 16, 1, true, "" },
	};
	for (auto &c : cases)
		EXPECT_EQ(dump(c.buf, c.len, c.rowsize, c.groupsize, c.ascii), c.want) << c.what;

	// Overflow: a terminated prefix, and the length the line needs.
	EXPECT_EQ(dump(b, 16, 16, 1, true, 10, &n), "00 01 02 ");
	EXPECT_EQ(n, 65);
	EXPECT_EQ(dump(b, 16, 16, 4, false, 12, &n), "03020100 07");
	EXPECT_EQ(n, 35);
	EXPECT_EQ(dump(b, 16, 16, 1, false, 0, &n), "");
	EXPECT_EQ(n, 47);
	EXPECT_EQ(dump(b, 16, 16, 1, false, 48, &n).size(), 47u) << "an exact fit";
	EXPECT_EQ(n, 47);
}

/* The log to standard error without level headers, over the real log that
 * other units bring along. */
extern "C" int printk(const char *fmt, ...)
{
	va_list ap;
	int n;

	while (fmt[0] == KERN_SOH_ASCII && fmt[1])
		fmt += 2;
	va_start(ap, fmt);
	n = vfprintf(stderr, fmt, ap);
	va_end(ap);
	return n;
}

TEST(HexDump, PrintLogsOneLinePerRowWithOffsets)
{
	u8 b[40];
	for (int i = 0; i < 40; i++)
		b[i] = 'A' + i % 26;
	testing::internal::CaptureStderr();
	print_hex_dump("", "pfx: ", DUMP_PREFIX_OFFSET, 16, 1, b, sizeof(b), false);
	std::string out = testing::internal::GetCapturedStderr();
	EXPECT_EQ(out,
		  "pfx: 00000000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n"
		  "pfx: 00000010: 51 52 53 54 55 56 57 58 59 5a 41 42 43 44 45 46\n"
		  "pfx: 00000020: 47 48 49 4a 4b 4c 4d 4e\n");
}

} // namespace
