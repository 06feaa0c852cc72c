// Binary printf: a capture rendered later equals the direct rendering in
// bytes and length at every output size, for formats covering each way an
// argument is stored; captures into every buffer size store nothing past
// it and report the full need; the documented layout; text captured for an
// extension does not change with its object.
#include <climits>
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <tarel/sprintf.h>

#include "khost.h"

namespace {

std::string direct(size_t size, const char *fmt, va_list ap)
{
	std::vector<char> buf(size + 8, '\x7f');
	va_list copy;
	va_copy(copy, ap);
	int n = k_vsnprintf(size ? buf.data() : nullptr, size, fmt, copy);
	va_end(copy);
	return std::to_string(n) + ":" + std::string(buf.data(), size);
}

// Captures into a generous buffer, then renders at every size up to the
// full length and compares with vsnprintf.
void check_round_trip(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	u32 bin[256];
	va_list copy;
	va_copy(copy, ap);
	int words = vbin_printf(bin, 256, fmt, copy);
	va_end(copy);
	ASSERT_LT(words, 256) << fmt;

	va_copy(copy, ap);
	int full = k_vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	for (size_t size = 0; size <= (size_t)full + 2; size++) {
		std::vector<char> buf(size + 8, '\x7f');
		int n = bstr_printf(size ? buf.data() : nullptr, size, fmt, bin);
		std::string got = std::to_string(n) + ":" + std::string(buf.data(), size);
		ASSERT_EQ(got, direct(size, fmt, ap)) << fmt << " at size " << size;
		for (size_t i = size; i < size + 8; i++)
			ASSERT_EQ(buf[i], '\x7f') << fmt << " wrote past " << size;
	}
	va_end(ap);
}

void some_function(void)
{
}

TEST(BinaryPrintf, RenderingEqualsDirectFormatting)
{
	const u8 bytes[6] = { 1, 0x22, 0x33, 0xa4, 0x55, 0xf6 };
	check_round_trip("%d %s %lld", 5, "ab", 1LL);
	check_round_trip("[%*d|%-*.*s]", 6, -42, 9, 2, "hello");
	check_round_trip("%c%hhd%hhu%hd%hu|%x %o %X", 'q', (signed char)-3, (unsigned char)250,
			 (short)-30000, (unsigned short)60000, 0xbeefU, 0755U, 0xABCU);
	check_round_trip("%ld %lu %zd %zu %td %llx", -1L, ~0UL, (ssize_t)-7, (size_t)7,
			 (ptrdiff_t)-9, 0x1122334455667788ULL);
	check_round_trip("%s|%s|%s", (const char *)nullptr, (const char *)16, "");
	check_round_trip("%px %p %pK", (void *)0x1234, (void *)0x5678, (void *)0x9abc);
	check_round_trip("%pS %ps", (void *)some_function, (void *)some_function);
	check_round_trip("%*ph|%6ph|%%", 4, bytes, bytes);
	check_round_trip("%5.3s%-8c%+d% d%#x", "abcdef", 'z', 3, 4, 255U);
}

TEST(BinaryPrintf, CaptureNeverWritesPastTheBufferAndReportsTheNeed)
{
	const u8 bytes[4] = { 9, 8, 7, 6 };
	const char *fmt = "%d %s %lld %*ph %px %c %s";
	u32 full[64];
	int need = bprintf(full, 64, fmt, 1, "longer text", -2LL, 4, bytes, (void *)1, 'x', "end");
	ASSERT_GT(need, 0);
	for (int size = 0; size <= need + 1; size++) {
		std::vector<u32> buf(size + 4, 0xa5a5a5a5U);
		int got = bprintf(buf.data(), size, fmt, 1, "longer text", -2LL, 4, bytes, (void *)1, 'x',
				  "end");
		EXPECT_EQ(got, need) << size;
		for (int i = size; i < size + 4; i++)
			ASSERT_EQ(buf[i], 0xa5a5a5a5U) << "word " << i << " at size " << size;
	}
}

// 5, "ab" and 1 into 16 words: 4 bytes, a b NUL, one padding byte, the
// 64-bit value as two words low first.
TEST(BinaryPrintf, DocumentedLayout)
{
	u32 bin[16];
	memset(bin, 0, sizeof(bin));
	EXPECT_EQ(bprintf(bin, 16, "%d %s %lld", 5, "ab", 0x100000001LL), 4);
	EXPECT_EQ(bin[0], 5U);
	EXPECT_EQ(memcmp(&bin[1], "ab\0", 3), 0);
	EXPECT_EQ(bin[2], 1U);
	EXPECT_EQ(bin[3], 1U);

	// A string whose terminator ends exactly at the buffer end is stored.
	u32 two[2];
	memset(two, 0xff, sizeof(two));
	EXPECT_EQ(bprintf(two, 2, "%d%s", 7, "abc"), 2);
	EXPECT_EQ(memcmp(&two[1], "abc", 4), 0);
}

// Extensions that read their object are captured as text: changing the
// bytes afterwards does not change the rendering.  A rendering that fills
// up before the text still counts it and prints what follows.
TEST(BinaryPrintf, ExtensionTextIsCapturedAtOnce)
{
	u8 bytes[3] = { 0xde, 0xad, 0x01 };
	u32 bin[32];
	ASSERT_GT(bprintf(bin, 32, "%*ph-%d", 3, bytes, 77), 0);
	bytes[0] = 0;
	char out[64];
	EXPECT_EQ(bstr_printf(out, sizeof(out), "%*ph-%d", bin), 11);
	EXPECT_STREQ(out, "de ad 01-77");
	EXPECT_EQ(bstr_printf(out, 4, "%*ph-%d", bin), 11);
	EXPECT_STREQ(out, "de ");
}

} // namespace
