// The formatting engine: conversions and flags, the bounded-buffer
// convention at every buffer size, star arguments, unsupported conversions
// and the plain %p placeholder before the pointer key exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "khost.h"
#include "support/host_services.h"
#include <tarel/gfp.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

namespace {

using fmt_fn = int (*)(char *, size_t, const char *, ...);

struct fmt_case {
	const char *expect;
	const char *what;
	int (*run)(fmt_fn f, char *buf, size_t size);
};

// One row: the text expected, then the call's format and arguments.
#define C(expect, ...)                                                           \
	{ expect, #__VA_ARGS__,                                                  \
	  [](fmt_fn f, char *b, size_t n) { return f(b, n, __VA_ARGS__); } }

const char *const null_str = nullptr;

const fmt_case cases[] = {
	// Literal text and the percent sign.
	C("", ""),
	C("hello world", "hello world"),
	C("100%", "100%%"),
	C("%", "%5%"), // width and flags are ignored for "%%"
	C("a%b", "a%-05%b"),

	// Decimal: width, left, zero padding, sign flags, precision.
	C("42", "%d", 42),
	C("-5", "%i", -5),
	C("   42", "%5d", 42),
	C("42   ", "%-5d", 42),
	C("-0042", "%05d", -42),
	C("+0", "%+d", 0),
	C(" 7", "% d", 7),
	C("+7", "%+ d", 7), // plus wins over space
	C("   +3", "%+5d", 3),
	C("+3   |", "%-+5d|", 3),
	C("42   |", "%-05d|", 42), // left cancels zero padding
	C("007", "%.3d", 7),
	C("-007", "%.3d", -7),
	C("0", "%.0d", 0), // one digit, not empty
	C("100", "%2d", 100),
	C("00000005", "%08.3d", 5), // zero padding stays with a precision
	C("  005", "%5.3d", 5),
	C("-2147483648", "%d", INT_MIN),
	C("2147483647", "%d", INT_MAX),
	C("4294967295", "%u", -1),
	C("0", "%u", 0),

	// Digit generation across the 10^8 boundaries.
	C("9", "%llu", 9ULL),
	C("10", "%llu", 10ULL),
	C("99999999", "%llu", 99999999ULL),
	C("100000000", "%llu", 100000000ULL),
	C("10000000000000000", "%llu", 10000000000000000ULL),
	C("1234567890123456789", "%llu", 1234567890123456789ULL),
	C("18446744073709551615", "%llu", ULLONG_MAX),
	C("-9223372036854775808", "%lld", LLONG_MIN),
	C("9223372036854775807", "%lld", LLONG_MAX),

	// Octal and hexadecimal with the alternate form.
	C("ff", "%x", 255),
	C("FF", "%X", 255),
	C("0xff", "%#x", 255),
	C("0XFF", "%#X", 255),
	C("0x0", "%#x", 0),
	C("10", "%o", 8),
	C("010", "%#o", 8),
	C("0", "%#o", 0),
	C("0x0000ff", "%#08x", 255),
	C("  0xff", "%#6x", 255),
	C("0xff  |", "%-#6x|", 255),
	C("ffffffff", "%x", -1),
	C("deadbeefcafe", "%llx", 0xdeadbeefcafeULL),
	C("1777777777777777777777", "%llo", ULLONG_MAX),
	C("0x00ab", "%#.4x", 0xab),

	// Length qualifiers: each fetches its own width and signedness.
	C("-1", "%hhd", 255),
	C("0", "%hhu", 256),
	C("ff", "%hhx", -1),
	C("-1", "%hd", 65535),
	C("0", "%hu", 65536),
	C("-9223372036854775808", "%ld", LONG_MIN),
	C("18446744073709551615", "%lu", ULONG_MAX),
	C("-1", "%zd", (ssize_t)-1),
	C("18446744073709551615", "%zu", SIZE_MAX),
	C("-3", "%td", (ptrdiff_t)-3),
	C("8000000000000000", "%Lx", 1ULL << 63),
	C("-4294967296", "%ld", -4294967296L),

	// Characters: width, left, precision ignored.
	C("a", "%c", 'a'),
	C("    a", "%5c", 'a'),
	C("a  |", "%-3c|", 'a'),
	C("a", "%.0c", 'a'),
	C("\xe4", "%c", 0x1e4), // stored as the low byte

	// Strings: precision, width, NULL and near-NULL pointers.
	C("abc", "%s", "abc"),
	C("ab", "%.2s", "abc"),
	C("", "%.0s", "abc"),
	C("       abc", "%10s", "abc"),
	C("abc       |", "%-10s|", "abc"),
	C("   ab", "%5.2s", "abc"),
	C("(null)", "%s", null_str),
	C("(nu", "%.3s", null_str),
	C("(null)", "%s", (const char *)4095),

	// Star arguments, including negative ones.
	C("   42", "%*d", 5, 42),
	C("1   ", "%*d", -4, 1),
	C("5", "%.*d", -1, 5),
	C("007", "%.*d", 3, 7),
	C("  007", "%*.*d", 5, 3, 7),
	C("ab   |", "%-*s|", 5, "ab"),
	C("abc", "%.*s", 3, "abcdef"),

	// Several conversions in one format.
	C("x=1 y=ff s=ok c=z %", "x=%d y=%x s=%s c=%c %%", 1, 255, "ok", 'z'),
	C("-1 18446744073709551615 a", "%lld %llu %s", -1LL, ULLONG_MAX, "a"),

	// Plain %p before the pointer key is ready, %px, and NULL.
	C("(____ptrval____)", "%p", (void *)0x1234),
	C("(____ptrval____)", "%30p", (void *)0x1234), // width overridden
	C("          (null)", "%p", (void *)nullptr),
	C("(null)    |", "%-10p|", (void *)nullptr),
	C("0000000000000000", "%px", (void *)nullptr),
	C("0000000000001234", "%px", (void *)0x1234),
	C("ffffffff81000000", "%px", (void *)0xffffffff81000000UL),
	C("      1234", "%10px", (void *)0x1234), // a width turns zero padding off
	C("(____ptrval____)", "%pK", (void *)nullptr), // %pK decides on NULL itself
	// Every letter and digit after the "p" belongs to the extension.
	C("(____ptrval____)|", "%pIx9|", (void *)0x1234), // %pI with another letter hashes
	C("(____ptrval____)-z", "%pQ9Zq-z", (void *)0x1234),
	C("0000000000001234 y", "%pxyz9 y", (void *)0x1234),

	// Unsupported conversions stop the output; earlier text is kept.
	C("ab", "ab%ncd", (int *)nullptr),
	C("x", "x%qd", 1),
	C("abc", "abc%"),
	C("1 ", "%d %Zd", 1, (size_t)2),
	C("", "%jd", (long long)3),
	C("a", "a%hhhd", 1),
	C("a", "a%LLd", 1LL),
	C("a", "a%-5", 1),
};

#undef C

int k_snprintf_fn(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = k_vsnprintf(buf, size, fmt, ap);
	va_end(ap);
	return n;
}

int k_scnprintf_fn(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = vscnprintf(buf, size, fmt, ap);
	va_end(ap);
	return n;
}

TEST(Vsnprintf, CaseTable)
{
	for (const fmt_case &c : cases) {
		char buf[256];

		memset(buf, 0x5a, sizeof(buf));
		int n = c.run(k_snprintf_fn, buf, sizeof(buf));
		EXPECT_EQ(n, (int)strlen(c.expect)) << c.what;
		EXPECT_STREQ(buf, c.expect) << c.what;
	}
}

// Every size from 0 to past the full length: the return value is always
// the full length, the buffer holds the terminated prefix that fits, and no
// byte at or beyond the size is touched.  The scn form returns what it
// stored.
TEST(Vsnprintf, EveryBufferSizeKeepsTheBound)
{
	for (const fmt_case &c : cases) {
		const size_t len = strlen(c.expect);

		for (size_t size = 0; size <= len + 2; size++) {
			std::vector<char> buf(len + 16, 0x5a);
			const size_t stored = size ? std::min(len, size - 1) : 0;

			int n = c.run(k_snprintf_fn, buf.data(), size);
			ASSERT_EQ(n, (int)len) << c.what << " size " << size;
			if (size) {
				EXPECT_EQ(std::string(buf.data(), stored), std::string(c.expect, stored))
					<< c.what << " size " << size;
				EXPECT_EQ(buf[stored], '\0') << c.what << " size " << size;
			}
			for (size_t i = size; i < buf.size(); i++)
				ASSERT_EQ(buf[i], 0x5a) << c.what << " size " << size << " byte " << i;

			std::vector<char> sbuf(len + 16, 0x5a);
			int s = c.run(k_scnprintf_fn, sbuf.data(), size);
			ASSERT_EQ(s, (int)stored) << c.what << " size " << size;
			for (size_t i = size; i < sbuf.size(); i++)
				ASSERT_EQ(sbuf[i], 0x5a) << c.what << " size " << size << " byte " << i;
		}
	}
}

// Numbers where the kernel's rules coincide with the C library's: compare
// both over many values, widths and flags.
TEST(Vsnprintf, NumbersAgreeWithTheCLibrary)
{
	static const char *const formats[] = {
		"%d", "%5d", "%-7d|", "%+d", "% d", "%012d", "%.5d", "%8.5d", "%-+9.3d|",
		"%u", "%10u", "%x", "%X", "%#x", "%#10X", "%#010x", "%o", "%#o", "%#12o",
		"%hd", "%hu", "%hhd", "%hhx",
	};
	static const char *const wide_formats[] = {
		"%lld", "%llu", "%30lld", "%-25llu|", "%llx", "%#llX", "%#025llo", "%.22lld",
		"%ld", "%lx", "%zu", "%zd", "%td",
	};
	std::vector<long long> values = { 0, 1, -1, 7, 9, 10, 99, 100, 255, 256, 65535, 65536,
					  99999999, 100000000, INT_MAX, INT_MIN, UINT_MAX,
					  LLONG_MAX, LLONG_MIN };
	unsigned long long x = 0x9e3779b97f4a7c15ULL;
	for (int i = 0; i < 300; i++) {
		x ^= x << 13;
		x ^= x >> 7;
		x ^= x << 17;
		values.push_back((long long)(x >> (i % 64)));
	}

	char kbuf[128], cbuf[128];
	for (long long v : values) {
		for (const char *f : formats) {
			// The C library prints "%#x" of 0 as "0"; the kernel as "0x0".
			if ((int)v == 0 && strchr(f, '#') && strpbrk(f, "xX"))
				continue;
			k_snprintf(kbuf, sizeof(kbuf), f, (int)v);
			snprintf(cbuf, sizeof(cbuf), f, (int)v);
			ASSERT_STREQ(kbuf, cbuf) << f << " of " << v;
		}
		for (const char *f : wide_formats) {
			if (v == 0 && strchr(f, '#') && strpbrk(f, "xX"))
				continue;
			k_snprintf(kbuf, sizeof(kbuf), f, v);
			snprintf(cbuf, sizeof(cbuf), f, v);
			ASSERT_STREQ(kbuf, cbuf) << f << " of " << v;
		}
	}
}

TEST(Vsnprintf, NullBufferAndZeroSize)
{
	EXPECT_EQ(k_snprintf(nullptr, 0, "%s-%d", "abc", 42), 6);
	EXPECT_EQ(scnprintf(nullptr, 0, "%s-%d", "abc", 42), 0);

	char buf[8];
	memset(buf, 0x5a, sizeof(buf));
	EXPECT_EQ(k_snprintf(buf, 4, "%s", "abcdef"), 6);
	EXPECT_STREQ(buf, "abc");
	EXPECT_EQ(scnprintf(buf, 4, "%s", "abcdef"), 3);
	EXPECT_EQ(scnprintf(buf, 8, "%s", "abc"), 3);

	// The unbounded forms return the length too.
	char big[64];
	EXPECT_EQ(k_sprintf(big, "%d:%s", -12, "xy"), 6);
	EXPECT_STREQ(big, "-12:xy");
}

// Right-justified text is written and then moved into place; only what
// fits is stored.
TEST(Vsnprintf, RightJustifiedStringIntoSmallBuffer)
{
	char buf[16];

	memset(buf, 0x5a, sizeof(buf));
	EXPECT_EQ(k_snprintf(buf, 6, "%10s", "abc"), 10);
	EXPECT_STREQ(buf, "     ");
	EXPECT_EQ(buf[6], 0x5a);

	memset(buf, 0x5a, sizeof(buf));
	EXPECT_EQ(k_snprintf(buf, 10, "%10s", "abc"), 10);
	EXPECT_STREQ(buf, "       ab");

	// Partly past the end, after earlier text.
	memset(buf, 0x5a, sizeof(buf));
	EXPECT_EQ(k_snprintf(buf, 9, "xyz%8s", "hello"), 11);
	EXPECT_STREQ(buf, "xyz   he");
}

TEST(Vsnprintf, OversizedSizeIsRefused)
{
	char buf[4] = { 'q', 'q', 'q', 'q' };
	unsigned int warned = tarel_host_warn_count;

	EXPECT_EQ(k_snprintf(buf, (size_t)INT_MAX + 1, "%d", 5), 0);
	EXPECT_EQ(k_snprintf(buf, SIZE_MAX, "%d", 5), 0);
	EXPECT_EQ(buf[0], 'q');
	EXPECT_LE(tarel_host_warn_count - warned, 1u); // once per boot
}

// Exactly one recorded warning begins with prefix.
bool warned_once_with(const char *prefix)
{
	unsigned int n = std::min(tarel_host_warn_count, 16u);
	int found = 0;

	for (unsigned int i = 0; i < n; i++)
		found += !strncmp(tarel_host_warn_text[i], prefix, strlen(prefix));
	return found == 1;
}

// Out-of-range star values are clamped to what the packed fields hold and
// reported once.
TEST(Vsnprintf, StarArgumentsAreClamped)
{
	EXPECT_EQ(k_snprintf(nullptr, 0, "%*d", 1 << 24, 1), 8388607);
	EXPECT_EQ(k_snprintf(nullptr, 0, "%*d", -(1 << 24), 1), 8388607);
	EXPECT_EQ(k_snprintf(nullptr, 0, "%*d", 8388607, 1), 8388607);
	EXPECT_EQ(k_snprintf(nullptr, 0, "%.*d", 40000, 1), 32767);
	EXPECT_EQ(k_snprintf(nullptr, 0, "%.*d", 32767, 1), 32767);
	EXPECT_TRUE(warned_once_with("field width 16777216 too large"));
	EXPECT_TRUE(warned_once_with("precision 40000 too large"));

	char buf[8];
	EXPECT_EQ(k_snprintf(buf, sizeof(buf), "%-*d|", 1 << 24, 7), 8388608);
	EXPECT_STREQ(buf, "7      ");
}

TEST(Vsnprintf, UnsupportedConversionWarnsOncePerBoot)
{
	char buf[32];

	EXPECT_EQ(k_snprintf(buf, sizeof(buf), "ab%ncd", (int *)nullptr), 2);
	EXPECT_EQ(k_snprintf(buf, sizeof(buf), "%d%q", 1), 1);
	EXPECT_STREQ(buf, "1");
	// One warning in the whole run, naming the first offending character.
	EXPECT_TRUE(warned_once_with("Please remove unsupported %"));
}

TEST(Vsnprintf, DigitTables)
{
	EXPECT_STREQ(hex_asc, "0123456789abcdef");
	EXPECT_STREQ(hex_asc_upper, "0123456789ABCDEF");
}

// An allocation of exactly the text's size (ASan checks the bound), or NULL
// when the allocation fails.
TEST(Kasprintf, ExactSizeOrNull)
{
	char *s = kasprintf(GFP_KERNEL, "%d-%s", 5, "ab");
	ASSERT_NE(s, nullptr);
	EXPECT_STREQ(s, "5-ab");
	kfree(s);

	s = kasprintf(GFP_KERNEL, "%*d|", 999, 7);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(strlen(s), 1000u);
	EXPECT_EQ(s[998], '7');
	kfree(s);

	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(kasprintf(GFP_KERNEL, "%s", "x"), nullptr);
	tarel_host_slab_fail_after = -1;
	EXPECT_EQ(tarel_host_slab_live(), 0);
}

TEST(NumToStr, WidthAndSize)
{
	struct {
		unsigned long long num;
		unsigned int width;
		int size;
		int ret;
		const char *text;
	} const rows[] = {
		{ 12345, 7, 10, 7, "  12345" },
		{ 12345, 7, 4, 0, "" }, // digits do not fit
		{ 12345, 11, 10, 0, "" }, // width does not fit
		{ 12345, 0, 5, 5, "12345" },
		{ 0, 0, 1, 1, "0" },
		{ 7, 3, 3, 3, "  7" },
		{ ULLONG_MAX, 0, 20, 20, "18446744073709551615" },
		{ 5, 0, -1, 0, "" },
	};

	for (const auto &r : rows) {
		char buf[32];

		memset(buf, 0x5a, sizeof(buf));
		EXPECT_EQ(num_to_str(buf, r.size, r.num, r.width), r.ret) << r.num << " w" << r.width;
		EXPECT_EQ(std::string(buf, r.ret), r.text) << r.num;
		EXPECT_EQ(buf[r.ret], 0x5a) << "no terminator is written";
	}
}

} // namespace
