// Number parsing: the strict kstrto family (whole strings, -EINVAL and
// -ERANGE, result untouched on error), its user-memory forms, and the
// lenient simple_strto family.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include <tarel/kstrtox.h>

namespace {

TEST(Kstrtoull, Table)
{
	const struct {
		const char *s;
		unsigned int base;
		int rv;
		unsigned long long value;
	} rows[] = {
		{ "0", 10, 0, 0 },
		{ "42", 10, 0, 42 },
		{ "42\n", 10, 0, 42 },
		{ "+42", 10, 0, 42 },
		{ "42\n\n", 10, -EINVAL, 0 },
		{ " 42", 10, -EINVAL, 0 },
		{ "42 ", 10, -EINVAL, 0 },
		{ "", 10, -EINVAL, 0 },
		{ "\n", 10, -EINVAL, 0 },
		{ "+", 10, -EINVAL, 0 },
		{ "++1", 10, -EINVAL, 0 },
		{ "-1", 10, -EINVAL, 0 },
		{ "18446744073709551615", 10, 0, ULLONG_MAX },
		{ "18446744073709551616", 10, -ERANGE, 0 },
		{ "99999999999999999999", 10, -ERANGE, 0 },
		{ "0xffffffffffffffff", 0, 0, ULLONG_MAX },
		{ "0x10000000000000000", 0, -ERANGE, 0 },
		{ "1777777777777777777777", 8, 0, ULLONG_MAX },
		{ "2000000000000000000000", 8, -ERANGE, 0 },
		{ "0x1F", 0, 0, 31 },
		{ "0X1f", 0, 0, 31 },
		{ "1f", 16, 0, 31 },
		{ "0x1f", 16, 0, 31 },
		{ "0x", 16, -EINVAL, 0 },	// prefix skipped, no digit after it
		{ "0x", 0, -EINVAL, 0 },	// octal 0, then an "x"
		{ "017", 0, 0, 15 },
		{ "017", 10, 0, 17 },
		{ "08", 0, -EINVAL, 0 },	// 8 is not an octal digit
		{ "0", 0, 0, 0 },
		{ "19", 8, -EINVAL, 0 },
		{ "12a", 10, -EINVAL, 0 },
		{ "fF", 16, 0, 255 },
		{ "g", 16, -EINVAL, 0 },
		{ "1\xb2", 10, -EINVAL, 0 },	// Latin-1 superscript two is no digit
		{ "00000000000000000000000001", 10, 0, 1 }, // leading zeros never overflow
	};

	for (const auto &r : rows) {
		unsigned long long v = 0xabcdULL;
		int rv = kstrtoull(r.s, r.base, &v);

		EXPECT_EQ(rv, r.rv) << '"' << r.s << "\" base " << r.base;
		EXPECT_EQ(v, rv ? 0xabcdULL : r.value) << '"' << r.s << '"';
	}
}

TEST(Kstrtoll, Table)
{
	const struct {
		const char *s;
		unsigned int base;
		int rv;
		long long value;
	} rows[] = {
		{ "-9223372036854775808", 10, 0, LLONG_MIN },
		{ "9223372036854775807", 10, 0, LLONG_MAX },
		{ "9223372036854775808", 10, -ERANGE, 0 },
		{ "-9223372036854775809", 10, -ERANGE, 0 },
		{ "-18446744073709551615", 10, -ERANGE, 0 },
		{ "-0", 10, 0, 0 },
		{ "+5", 10, 0, 5 },
		{ "-5\n", 10, 0, -5 },
		{ "+-1", 10, -EINVAL, 0 },
		{ "-+1", 10, -EINVAL, 0 },
		{ "--1", 10, -EINVAL, 0 },
		{ "-", 10, -EINVAL, 0 },
		{ "-0x10", 0, 0, -16 },
		{ "-0x8000000000000000", 0, 0, LLONG_MIN },
	};

	for (const auto &r : rows) {
		long long v = 77;
		int rv = kstrtoll(r.s, r.base, &v);

		EXPECT_EQ(rv, r.rv) << '"' << r.s << '"';
		EXPECT_EQ(v, rv ? 77 : r.value) << '"' << r.s << '"';
	}
}

struct narrow_row {
	const char *s;
	int rv;
	long long value;
};

// Each row through fn with base 0; the result is untouched on error.
template <typename T, size_t N>
void check_narrow(const char *type, int (*fn)(const char *, unsigned int, T *),
		  const narrow_row (&rows)[N])
{
	for (const narrow_row &r : rows) {
		T v = 9;
		int rv = fn(r.s, 0, &v);

		EXPECT_EQ(rv, r.rv) << type << " \"" << r.s << '"';
		EXPECT_EQ((long long)v, rv ? 9 : r.value) << type << " \"" << r.s << '"';
	}
}

// The narrow types accept exactly the values that fit them.
TEST(KstrtoNarrow, RangeOfEachType)
{
	const narrow_row u8_rows[] = { { "255", 0, 255 }, { "256", -ERANGE, 0 }, { "0xff", 0, 255 },
				       { "-1", -EINVAL, 0 }, { "x", -EINVAL, 0 } };
	const narrow_row s8_rows[] = { { "-128", 0, -128 }, { "-129", -ERANGE, 0 }, { "127", 0, 127 },
				       { "128", -ERANGE, 0 }, { "-0x80", 0, -128 } };
	const narrow_row u16_rows[] = { { "65535", 0, 65535 }, { "65536", -ERANGE, 0 } };
	const narrow_row s16_rows[] = { { "-32768", 0, -32768 }, { "32768", -ERANGE, 0 },
					{ "-32769", -ERANGE, 0 } };
	const narrow_row uint_rows[] = { { "4294967295", 0, 4294967295LL },
					 { "4294967296", -ERANGE, 0 }, { "42\n", 0, 42 },
					 { "42\n\n", -EINVAL, 0 }, { " 42", -EINVAL, 0 },
					 { "", -EINVAL, 0 } };
	const narrow_row int_rows[] = { { "-2147483648", 0, INT_MIN }, { "2147483647", 0, INT_MAX },
					{ "2147483648", -ERANGE, 0 }, { "-2147483649", -ERANGE, 0 },
					{ "0x1F", 0, 31 }, { "017", 0, 15 }, { "08", -EINVAL, 0 },
					{ "0x", -EINVAL, 0 } };
	const narrow_row ulong_rows[] = { { "18446744073709551615", 0, -1 },
					  { "18446744073709551616", -ERANGE, 0 } };
	const narrow_row long_rows[] = { { "-9223372036854775808", 0, LLONG_MIN },
					 { "9223372036854775808", -ERANGE, 0 } };

	check_narrow<u8>("u8", kstrtou8, u8_rows);
	check_narrow<s8>("s8", kstrtos8, s8_rows);
	check_narrow<u16>("u16", kstrtou16, u16_rows);
	check_narrow<s16>("s16", kstrtos16, s16_rows);
	check_narrow<unsigned int>("uint", kstrtouint, uint_rows);
	check_narrow<int>("int", kstrtoint, int_rows);
	check_narrow<unsigned long>("ulong", kstrtoul, ulong_rows);
	check_narrow<long>("long", kstrtol, long_rows);
}

TEST(Kstrtobool, Table)
{
	const struct {
		const char *s;
		int rv;
		bool value;
	} rows[] = {
		{ "y", 0, true },     { "Y", 0, true },	      { "1", 0, true },
		{ "yes", 0, true },   { "on", 0, true },      { "ON\n", 0, true },
		{ "n", 0, false },    { "N", 0, false },      { "0", 0, false },
		{ "no", 0, false },   { "off", 0, false },    { "of", 0, false },
		{ "OFF", 0, false },  { "oops", -EINVAL, 0 }, { "o", -EINVAL, 0 },
		{ "", -EINVAL, 0 },   { "true", -EINVAL, 0 }, { "2", -EINVAL, 0 },
		{ " y", -EINVAL, 0 },
	};

	for (const auto &r : rows) {
		bool v = !r.value;
		int rv = kstrtobool(r.s, &v);

		EXPECT_EQ(rv, r.rv) << '"' << r.s << '"';
		EXPECT_EQ(v, rv ? !r.value : r.value) << '"' << r.s << '"';
	}
	bool v = true;
	EXPECT_EQ(kstrtobool(nullptr, &v), -EINVAL);
	EXPECT_TRUE(v);
}

// Only the bytes a valid value can need are copied from user memory, so a
// longer string is judged by its start; a failed copy is -EFAULT.
TEST(KstrtoFromUser, CopyLimits)
{
	std::string digits(100, '1');
	int i = 0;
	unsigned int u = 0;
	unsigned long long ull = 0;
	u8 b = 0;
	bool flag = false;

	// 34 ones overflow 32 bits: the first 34 bytes were converted.
	EXPECT_EQ(kstrtoint_from_user(digits.c_str(), digits.size(), 10, &i), -ERANGE);
	// 34 binary ones are still too many; 32 fit.
	EXPECT_EQ(kstrtouint_from_user(digits.c_str(), digits.size(), 2, &u), -ERANGE);
	EXPECT_EQ(kstrtouint_from_user(digits.c_str(), 32, 2, &u), 0);
	EXPECT_EQ(u, 0xffffffffu);
	// 66 bytes for 64-bit values: 64 binary digits and a newline.
	std::string bin64 = std::string(64, '1') + "\n" + "garbage";
	EXPECT_EQ(kstrtoull_from_user(bin64.c_str(), bin64.size(), 2, &ull), -EINVAL);
	EXPECT_EQ(kstrtoull_from_user(bin64.c_str(), 65, 2, &ull), 0);
	EXPECT_EQ(ull, ULLONG_MAX);
	// The count bounds the copy: "123" of "1234" is read.
	EXPECT_EQ(kstrtou8_from_user("1234", 3, 10, &b), 0);
	EXPECT_EQ(b, 123);
	// 10 bytes for 8-bit values: "0000000001x" is cut before the x.
	EXPECT_EQ(kstrtou8_from_user("0000000001x", 11, 10, &b), 0);
	EXPECT_EQ(b, 1);
	// Booleans look at 3 bytes at most.
	EXPECT_EQ(kstrtobool_from_user("on and on", 9, &flag), 0);
	EXPECT_TRUE(flag);

	// An address outside user memory: nothing converted.
	i = 5;
	EXPECT_EQ(kstrtoint_from_user((const char *)0xffff800000000000UL, 4, 10, &i), -EFAULT);
	EXPECT_EQ(i, 5);
	EXPECT_EQ(kstrtobool_from_user((const char *)0xffff800000000000UL, 2, &flag), -EFAULT);

	long l = 0;
	s16 s = 0;
	EXPECT_EQ(kstrtol_from_user("-77\n", 4, 0, &l), 0);
	EXPECT_EQ(l, -77);
	EXPECT_EQ(kstrtos16_from_user("-0x8000", 7, 0, &s), 0);
	EXPECT_EQ(s, -32768);
}

// The lenient family: value, stop position, wrap-around instead of errors.
TEST(SimpleStrtoull, ValueAndStopPosition)
{
	const struct {
		const char *s;
		unsigned int base;
		unsigned long long value;
		size_t stop;
	} rows[] = {
		{ "12abc", 10, 12, 2 },
		{ "0x", 16, 0, 2 },		// stops after the skipped prefix
		{ "0x", 0, 0, 1 },		// octal 0, the x is not consumed
		{ "0x1fz", 0, 31, 4 },
		{ "0777", 0, 511, 4 },
		{ "0789", 0, 7, 2 },
		{ "789", 0, 789, 3 },
		{ "abc", 10, 0, 0 },
		{ "", 10, 0, 0 },
		{ " 5", 10, 0, 0 },		// no white space skipped
		{ "+5", 10, 0, 0 },		// no sign accepted
		{ "ff", 16, 255, 2 },
		{ "18446744073709551616", 10, 0, 20 }, // wraps modulo 2^64
		{ "18446744073709551617x", 10, 1, 20 },
	};

	for (const auto &r : rows) {
		char *end = nullptr;

		EXPECT_EQ(simple_strtoull(r.s, &end, r.base), r.value) << '"' << r.s << '"';
		EXPECT_EQ((size_t)(end - r.s), r.stop) << '"' << r.s << '"';
		EXPECT_EQ(simple_strtoul(r.s, nullptr, r.base), r.value) << '"' << r.s << '"';
	}
}

TEST(SimpleStrtoll, Signs)
{
	char *end;

	EXPECT_EQ(simple_strtoll("-42x", &end, 10), -42);
	EXPECT_EQ(*end, 'x');
	EXPECT_EQ(simple_strtol("-0x10", &end, 0), -16);
	EXPECT_EQ(*end, '\0');
	EXPECT_EQ(simple_strtoll("-9223372036854775808", nullptr, 10), LLONG_MIN);
	EXPECT_EQ(simple_strtol("--1", &end, 10), 0); // one sign only
	EXPECT_STREQ(end, "-1");
	EXPECT_EQ(simple_strtol("+1", &end, 10), 0);
}

TEST(SimpleStrntoull, CharacterLimit)
{
	const char *s = "0x1234";
	char *end;

	EXPECT_EQ(simple_strntoull(s, 4, &end, 0), 0x12u);
	EXPECT_EQ(end, s + 4);
	EXPECT_EQ(simple_strntoull(s, 2, &end, 0), 0u); // the prefix uses it all
	EXPECT_EQ(end, s + 2);
	EXPECT_EQ(simple_strntoull(s, 1, &end, 16), 0u);
	EXPECT_EQ(end, s + 1);
	EXPECT_EQ(simple_strntoull("98765", 3, &end, 10), 987u);
	EXPECT_EQ(*end, '6');
	EXPECT_EQ(simple_strntoull("98765", 0, &end, 10), 0u);
}

TEST(ParseInteger, OverflowBitAndCount)
{
	unsigned long long v;
	unsigned int base = 0;

	EXPECT_EQ(_parse_integer("18446744073709551615", 10, &v), 20u);
	EXPECT_EQ(v, ULLONG_MAX);
	EXPECT_EQ(_parse_integer("18446744073709551616", 10, &v), 20u | KSTRTOX_OVERFLOW);
	EXPECT_EQ(_parse_integer_limit("123456", 10, &v, 3), 3u);
	EXPECT_EQ(v, 123u);

	const char *s = "0X1a";
	EXPECT_EQ(_parse_integer_fixup_radix(s, &base), s + 2);
	EXPECT_EQ(base, 16u);
	const char *t = "0Xg";
	base = 0;
	EXPECT_EQ(_parse_integer_fixup_radix(t, &base), t); // no digit after it: octal
	EXPECT_EQ(base, 8u);
	t = "0x5";
	base = 10;
	EXPECT_EQ(_parse_integer_fixup_radix(t, &base), t); // base 10 keeps the text
	EXPECT_EQ(base, 10u);
}

} // namespace
