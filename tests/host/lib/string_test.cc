// String routines and character classes: the cases where the kernel's
// behaviour is subtle (return values, truncation, terminators, Latin-1).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include "khost.h"

extern "C" {
extern const unsigned char _ctype[256];
ssize_t strscpy(char *dest, const char *src, size_t count);
ssize_t strscpy_pad(char *dest, const char *src, size_t count);
char *strnchr(const char *s, size_t count, int c);
void *memscan(void *addr, int c, size_t size);
void *memchr_inv(const void *start, int c, size_t bytes);
bool sysfs_streq(const char *s1, const char *s2);
int match_string(const char *const *array, size_t n, const char *string);
int __sysfs_match_string(const char *const *array, size_t n, const char *str);
char *skip_spaces(const char *str);
char *strim(char *s);
char *strreplace(char *s, char old, char new_);
void memzero_explicit(void *s, size_t count);
void fortify_panic(const char *name);
}

namespace {

// A buffer of n bytes preset to '#', so that bytes a routine must not touch
// can be checked.
std::string untouched(size_t n)
{
	return std::string(n, '#');
}

// ---- Bounded copies ----

TEST(Strscpy, ResultsAndTruncation)
{
	struct Case {
		const char *src;
		size_t count;
		ssize_t ret;
		const char *stored; // the string in dest afterwards
	};
	static const Case cases[] = {
		{"abc", 4, 3, "abc"},
		{"abcd", 4, -E2BIG, "abc"},
		{"", 1, 0, ""},
		{"a", 1, -E2BIG, ""},
		{"exactly8", 9, 8, "exactly8"},
		{"exactly8", 8, -E2BIG, "exactly"},
		{"sixteen bytes ok", 17, 16, "sixteen bytes ok"},
		{"a longer string than the buffer", 10, -E2BIG, "a longer "},
		{"word phase then byte phase!", 64, 27, "word phase then byte phase!"},
	};
	for (const Case &c : cases) {
		char dest[64];

		memset(dest, '#', sizeof(dest));
		EXPECT_EQ(strscpy(dest, c.src, c.count), c.ret) << c.src << " into " << c.count;
		EXPECT_STREQ(dest, c.stored) << c.src << " into " << c.count;
		for (size_t i = c.count; i < sizeof(dest); i++)
			ASSERT_EQ(dest[i], '#') << c.src << ": wrote beyond count at " << i;
	}
}

TEST(Strscpy, CountZeroWritesNothing)
{
	char dest[4] = {'#', '#', '#', '#'};

	EXPECT_EQ(strscpy(dest, "abc", 0), -E2BIG);
	EXPECT_EQ(std::string(dest, 4), untouched(4));
}

// Within the last word written, the bytes after the terminator are zero;
// beyond it nothing is written.
TEST(Strscpy, WordPhaseClearsTheRestOfTheLastWordOnly)
{
	// Bytes after the terminator are not copied, whatever they hold.
	alignas(8) char src[32] = "abc\0wxyz and more";
	alignas(8) char dest[32];

	memset(dest, '#', sizeof(dest));
	EXPECT_EQ(strscpy(dest, src, sizeof(dest)), 3);
	EXPECT_EQ(std::string(dest, 8), std::string("abc\0\0\0\0\0", 8));
	EXPECT_EQ(std::string(dest + 8, 24), untouched(24));
}

// The source is an exactly sized heap string: the word reads go past its end
// (within its page), which the address checker must not report.
TEST(Strscpy, ExactlySizedSourcesAtEveryLengthAndAlignment)
{
	for (size_t len = 0; len < 40; len++) {
		for (size_t align = 0; align < 8; align++) {
			std::string want;
			for (size_t i = 0; i < len; i++)
				want += (char)('a' + (i + align) % 26);
			char *src = new char[len + 1 + align];
			memcpy(src + align, want.c_str(), len + 1);
			char dest[48];

			memset(dest, '#', sizeof(dest));
			EXPECT_EQ(strscpy(dest, src + align, sizeof(dest)), (ssize_t)len);
			EXPECT_EQ(std::string(dest), want);
			delete[] src;
		}
	}
}

// A string that ends exactly at the end of a page followed by an
// inaccessible page: no read may cross into it, whatever the length and
// the alignment of the start.
TEST(Strscpy, NeverReadsIntoTheNextPage)
{
	const size_t page = (size_t)sysconf(_SC_PAGESIZE);
	char *mem = (char *)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
				 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(mem, MAP_FAILED);
	ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
	char *boundary = mem + page;

	// The case of the issue: a source starting 3 bytes before the end of
	// the page and terminated there.
	{
		char *src = boundary - 3;
		char dest[16];

		memcpy(src, "ab", 3);
		EXPECT_EQ(strscpy(dest, src, sizeof(dest)), 2);
		EXPECT_STREQ(dest, "ab");
	}
	for (size_t len = 0; len < 64; len++) {
		char *src = boundary - len - 1;
		char dest[80];

		memset(src, 'x', len);
		src[len] = '\0';
		EXPECT_EQ(strscpy(dest, src, sizeof(dest)), (ssize_t)len) << "length " << len;
		EXPECT_EQ(strlen(dest), len);
		// Truncated copies stop reading before the end as well.
		if (len > 1) {
			EXPECT_EQ(strscpy(dest, src, len), -E2BIG) << "length " << len;
		}
	}
	munmap(mem, 2 * page);
}

TEST(Strscpy, PadFillsTheRestOfTheBuffer)
{
	char dest[8];

	memset(dest, '#', sizeof(dest));
	EXPECT_EQ(strscpy_pad(dest, "ab", 8), 2);
	EXPECT_EQ(std::string(dest, 8), std::string("ab\0\0\0\0\0\0", 8));

	memset(dest, '#', sizeof(dest));
	EXPECT_EQ(strscpy_pad(dest, "abcdefgh", 8), -E2BIG);
	EXPECT_EQ(std::string(dest, 8), std::string("abcdefg\0", 8));

	memset(dest, '#', sizeof(dest));
	EXPECT_EQ(strscpy_pad(dest, "abcdefg", 8), 7);
	EXPECT_EQ(std::string(dest, 8), std::string("abcdefg\0", 8));

	EXPECT_EQ(strscpy_pad(dest, "ab", 0), -E2BIG);
}

TEST(Strlcpy, ReturnsSourceLengthAndTruncates)
{
	struct Case {
		const char *src;
		size_t size;
		const char *stored;
	};
	static const Case cases[] = {
		{"abcdef", 4, "abc"},
		{"abc", 4, "abc"},
		{"abc", 1, ""},
		{"", 4, ""},
	};
	for (const Case &c : cases) {
		char dest[16];

		memset(dest, '#', sizeof(dest));
		EXPECT_EQ(k_strlcpy(dest, c.src, c.size), strlen(c.src)) << c.src;
		EXPECT_STREQ(dest, c.stored) << c.src;
		EXPECT_EQ(dest[c.size], '#') << c.src;
	}
	char dest[4] = {'#', '#', '#', '#'};
	EXPECT_EQ(k_strlcpy(dest, "abcdef", 0), 6u);
	EXPECT_EQ(std::string(dest, 4), untouched(4));
}

TEST(Strlcat, ReturnsTheLengthItTriedToCreate)
{
	struct Case {
		const char *dest, *src;
		size_t count;
		size_t ret;
		const char *stored;
	};
	static const Case cases[] = {
		{"ab", "cd", 8, 4, "abcd"},
		{"ab", "cdefgh", 6, 8, "abcde"},
		{"ab", "", 3, 2, "ab"},
		{"", "xyz", 2, 3, "x"},
		{"abc", "d", 4, 4, "abc"},
	};
	for (const Case &c : cases) {
		char dest[16];

		memset(dest, '#', sizeof(dest));
		strcpy(dest, c.dest);
		EXPECT_EQ(k_strlcat(dest, c.src, c.count), c.ret) << c.dest << "+" << c.src;
		EXPECT_STREQ(dest, c.stored) << c.dest << "+" << c.src;
	}
}

// A destination that already fills its buffer is a caller's bug.
TEST(StrlcatDeathTest, FullDestinationIsABug)
{
	char dest[8] = "abcd";

	EXPECT_DEATH(k_strlcat(dest, "x", 4), "BUG");
}

TEST(FortifyPanicDeathTest, StopsWithABug)
{
	EXPECT_DEATH(fortify_panic("strcpy"), "BUG");
}

TEST(Strncpy, PadsOrLeavesUnterminated)
{
	char dest[6];

	memset(dest, '#', sizeof(dest));
	EXPECT_EQ(k_strncpy(dest, "ab", 5), dest);
	EXPECT_EQ(std::string(dest, 6), std::string("ab\0\0\0#", 6));

	memset(dest, '#', sizeof(dest));
	k_strncpy(dest, "abcde", 5);
	EXPECT_EQ(std::string(dest, 6), "abcde#");

	memset(dest, '#', sizeof(dest));
	k_strncpy(dest, "abcdefgh", 5);
	EXPECT_EQ(std::string(dest, 6), "abcde#");
}

TEST(Concatenate, StrcatStrncatStpcpy)
{
	char buf[16];

	strcpy(buf, "ab");
	EXPECT_EQ(k_strcat(buf, "cd"), buf);
	EXPECT_STREQ(buf, "abcd");

	strcpy(buf, "ab");
	EXPECT_EQ(k_strncat(buf, "cdef", 2), buf);
	EXPECT_STREQ(buf, "abcd");
	k_strncat(buf, "xyz", 0);
	EXPECT_STREQ(buf, "abcd");
	k_strncat(buf, "xy", 5);
	EXPECT_STREQ(buf, "abcdxy");

	EXPECT_EQ(k_stpcpy(buf, "hello"), buf + 5);
	EXPECT_STREQ(buf, "hello");
	EXPECT_EQ(k_strcpy(buf, ""), buf);
	EXPECT_STREQ(buf, "");
}

// ---- Search ----

TEST(Search, CharacterSearches)
{
	const char *s = "abcabc";

	EXPECT_EQ(k_strchr(s, 'b'), s + 1);
	EXPECT_EQ(k_strchr(s, '\0'), s + 6);
	EXPECT_EQ(k_strchr(s, 'x'), nullptr);
	EXPECT_EQ(k_strchr(s, 'b' + 256), s + 1) << "only the byte of c counts";
	EXPECT_EQ(k_strchrnul(s, 'x'), s + 6);
	EXPECT_EQ(k_strchrnul(s, 'c'), s + 2);
	EXPECT_EQ(k_strrchr(s, 'a'), s + 3);
	EXPECT_EQ(k_strrchr(s, '\0'), s + 6);
	EXPECT_EQ(k_strrchr(s, 'x'), nullptr);
	const char *abc = "abc";
	EXPECT_EQ(strnchr(abc, 2, 'c'), nullptr);
	EXPECT_EQ(strnchr(abc, 3, 'c'), abc + 2);
	EXPECT_EQ(strnchr("abc", 10, '\0'), nullptr);
	EXPECT_EQ(strnchr("ab\0c", 10, 'c'), nullptr) << "stops at the terminator";

	const char latin[] = "x\xe4y";
	EXPECT_EQ(k_strchr(latin, 0xe4), latin + 1);
	EXPECT_EQ(k_memchr(latin, 0xe4, 3), latin + 1);
	EXPECT_EQ(k_memchr(latin, 'y', 2), nullptr);
	EXPECT_EQ(k_memchr(latin, 'x', 0), nullptr);
}

TEST(Search, Substrings)
{
	const char *s = "hello world";

	EXPECT_EQ(k_strstr(s, "world"), s + 6);
	EXPECT_EQ(k_strstr(s, ""), s);
	EXPECT_EQ(k_strstr(s, "worlds"), nullptr);
	EXPECT_EQ(k_strstr("", "a"), nullptr);
	EXPECT_EQ(k_strnstr(s, "world", 11), s + 6);
	EXPECT_EQ(k_strnstr(s, "world", 10), nullptr) << "the match must end within len";
	EXPECT_EQ(k_strnstr(s, "", 0), s);
	EXPECT_EQ(k_strnstr(s, "hello", 5), s);
	const char *ab = "ab";
	EXPECT_EQ(k_strnstr(ab, "b", 100), ab + 1) << "len beyond the string";
	EXPECT_EQ(k_strnstr(ab, "bc", 100), nullptr);

	EXPECT_EQ(k_strspn("aabbc", "ab"), 4u);
	EXPECT_EQ(k_strspn("xyz", "ab"), 0u);
	EXPECT_EQ(k_strcspn("aabbc", "cb"), 2u);
	EXPECT_EQ(k_strcspn("aab", "xyz"), 3u);
	EXPECT_EQ(k_strpbrk(s, "ow"), s + 4);
	EXPECT_EQ(k_strpbrk(s, "xyz"), nullptr);
}

TEST(Search, StrsepYieldsEmptyTokensThenNull)
{
	char buf[] = "a,,b";
	char *cursor = buf;
	const char *want[] = {"a", "", "b"};

	for (const char *w : want) {
		char *tok = k_strsep(&cursor, ",");
		ASSERT_NE(tok, nullptr);
		EXPECT_STREQ(tok, w);
	}
	EXPECT_EQ(cursor, nullptr);
	EXPECT_EQ(k_strsep(&cursor, ","), nullptr);

	char buf2[] = "key=value;x";
	cursor = buf2;
	EXPECT_STREQ(k_strsep(&cursor, "=;"), "key");
	EXPECT_STREQ(k_strsep(&cursor, "=;"), "value");
	EXPECT_STREQ(k_strsep(&cursor, "=;"), "x");
	EXPECT_EQ(cursor, nullptr);
}

TEST(Search, MemscanComparesTheByteAsAnInt)
{
	unsigned char buf[8] = {1, 2, 0xff, 4, 5, 6, 7, 0};

	EXPECT_EQ(memscan(buf, 0xff, 8), buf + 2);
	EXPECT_EQ(memscan(buf, -1, 8), buf + 8) << "-1 is not the byte 0xff";
	EXPECT_EQ(memscan(buf, 256, 8), buf + 8);
	EXPECT_EQ(memscan(buf, 0, 8), buf + 7);
	EXPECT_EQ(memscan(buf, 9, 0), buf);
}

// Short areas go byte by byte, longer ones by aligned words: every length
// and start alignment, with the differing byte at every position.
TEST(Search, MemchrInvFindsTheFirstDifferentByte)
{
	alignas(8) unsigned char zeros[100] = {};

	EXPECT_EQ(memchr_inv(zeros, 0, 100), nullptr);
	zeros[77] = 1;
	EXPECT_EQ(memchr_inv(zeros, 0, 100), zeros + 77);
	EXPECT_EQ(memchr_inv(zeros, 0x100, 77), nullptr) << "only the byte of c counts";

	alignas(8) unsigned char buf[80];
	for (size_t start = 0; start < 8; start++) {
		for (size_t len = 0; len <= 64; len++) {
			memset(buf, 0xa5, sizeof(buf));
			ASSERT_EQ(memchr_inv(buf + start, 0xa5, len), nullptr);
			for (size_t pos = 0; pos < len; pos++) {
				buf[start + pos] = 0xa4;
				buf[start + len - 1] = 0x00; // a later difference too
				ASSERT_EQ(memchr_inv(buf + start, 0xa5, len), buf + start + pos)
					<< "start " << start << " length " << len;
				buf[start + pos] = 0xa5;
				buf[start + len - 1] = 0xa5;
			}
		}
	}
}

// ---- Compare ----

TEST(Compare, StrcmpIsSignOnlyMemcmpIsTheDifference)
{
	struct Case {
		const char *a, *b;
		int cmp;
	};
	static const Case cases[] = {
		{"abc", "abx", -1}, {"abx", "abc", 1}, {"abc", "abc", 0},
		{"ab", "abc", -1},  {"", "", 0},       {"\x80", "\x01", 1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(k_strcmp(c.a, c.b), c.cmp) << c.a << " vs " << c.b;

	EXPECT_EQ(k_memcmp("abc", "abx", 3), 'c' - 'x');
	EXPECT_EQ(k_memcmp("abc", "abx", 2), 0);
	EXPECT_EQ(k_memcmp("abc", "xyz", 0), 0);
	EXPECT_EQ(k_memcmp("\x80", "\x00", 1), 128);
	EXPECT_EQ(k_bcmp("\x00", "\x80", 1), -128);

	EXPECT_EQ(k_strncmp("abc", "abx", 2), 0);
	EXPECT_EQ(k_strncmp("abc", "abx", 3), -1);
	EXPECT_EQ(k_strncmp("abc", "xyz", 0), 0);
	EXPECT_EQ(k_strncmp("\xe4", "a", 1), 1) << "bytes are unsigned";
	EXPECT_EQ(k_strncmp("ab", "ab\0x", 10), 0);
}

TEST(Compare, CaseInsensitiveOverLatin1)
{
	EXPECT_EQ(k_strcasecmp("\xc4pfel", "\xe4PFEL"), 0) << "capital and small a-umlaut";
	EXPECT_EQ(k_strcasecmp("Hello", "hello"), 0);
	EXPECT_EQ(k_strcasecmp("abc", "ABD"), 'c' - 'd');
	EXPECT_EQ(k_strcasecmp("ab", "ABC"), -'c');
	EXPECT_EQ(k_strcasecmp("\xd7", "\xf7"), 0xd7 - 0xf7) << "the multiplication sign is no letter";

	EXPECT_EQ(k_strncasecmp("HELLO", "help", 3), 0);
	EXPECT_EQ(k_strncasecmp("HELLO", "help", 4), 'l' - 'p');
	EXPECT_EQ(k_strncasecmp("abc", "xyz", 0), 0);
	EXPECT_EQ(k_strncasecmp("\xc4", "\xe4", 1), 0);
	// At the end of either string the raw bytes decide.
	EXPECT_EQ(k_strncasecmp("A", "", 5), 'A');
	EXPECT_EQ(k_strncasecmp("ab", "AB", 5), 0);
}

TEST(Compare, SysfsStreqAcceptsOneTrailingNewline)
{
	struct Case {
		const char *a, *b;
		bool eq;
	};
	static const Case cases[] = {
		{"on", "on\n", true}, {"on\n", "on", true},  {"on", "on\n\n", false},
		{"", "\n", true},     {"on", "on", true},    {"on\n", "on\n", true},
		{"on", "o", false},   {"on", "onx", false},  {"on ", "on", false},
		{"\n", "", true},     {"o\nn", "o", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(sysfs_streq(c.a, c.b), c.eq) << "'" << c.a << "' vs '" << c.b << "'";
}

TEST(Compare, MatchStringStopsAtNull)
{
	const char *const modes[] = {"off", nullptr, "on", "auto"};
	const char *const full[] = {"off", "on", "auto"};

	EXPECT_EQ(match_string(modes, 3, "off"), 0);
	EXPECT_EQ(match_string(modes, 3, "on"), -EINVAL) << "the NULL entry ends the array";
	EXPECT_EQ(match_string(full, 3, "auto"), 2);
	EXPECT_EQ(match_string(full, 2, "auto"), -EINVAL);
	EXPECT_EQ(match_string(full, 3, "auto\n"), -EINVAL);
	EXPECT_EQ(__sysfs_match_string(full, 3, "auto\n"), 2);
	EXPECT_EQ(__sysfs_match_string(modes, 4, "on\n"), -EINVAL);
	EXPECT_EQ(__sysfs_match_string(full, 3, "of"), -EINVAL);
}

// ---- Modify in place ----

TEST(Modify, StrimAndSkipSpaces)
{
	struct Case {
		const char *in;
		size_t start; // offset of the result
		const char *out;
	};
	static const Case cases[] = {
		{"  ab\t\n", 2, "ab"}, {"   ", 0, ""},     {"", 0, ""},
		{"ab", 0, "ab"},       {"\xa0x\xa0", 1, "x"}, {"a b ", 0, "a b"},
	};
	for (const Case &c : cases) {
		char buf[32];

		strcpy(buf, c.in);
		char *r = strim(buf);
		EXPECT_EQ(r, buf + c.start) << "'" << c.in << "'";
		EXPECT_STREQ(r, c.out) << "'" << c.in << "'";
	}
	const char *s = " \t\v\f\r\n\xa0x ";
	EXPECT_EQ(skip_spaces(s), s + 7);
	const char *empty = "";
	EXPECT_EQ(skip_spaces(empty), empty);
}

TEST(Modify, StrreplaceAndMemzero)
{
	char buf[] = "a/b/c";

	EXPECT_EQ(strreplace(buf, '/', '!'), buf + 5);
	EXPECT_STREQ(buf, "a!b!c");

	unsigned char secret[24];
	memset(secret, 0x5a, sizeof(secret));
	memzero_explicit(secret + 1, 22);
	EXPECT_EQ(secret[0], 0x5a);
	for (size_t i = 1; i < 23; i++)
		EXPECT_EQ(secret[i], 0);
	EXPECT_EQ(secret[23], 0x5a);
}

TEST(Length, StrlenAndStrnlen)
{
	EXPECT_EQ(k_strlen(""), 0u);
	EXPECT_EQ(k_strlen("abc"), 3u);
	EXPECT_EQ(k_strnlen("abc", 2), 2u);
	EXPECT_EQ(k_strnlen("abc", 10), 3u);
	EXPECT_EQ(k_strnlen("abc", 0), 0u);
}

// ---- Character classes ----

TEST(Ctype, Latin1Classes)
{
	enum { U = 0x01, L = 0x02, D = 0x04, C = 0x08, P = 0x10, S = 0x20, X = 0x40, SP = 0x80 };
	struct Case {
		unsigned c;
		unsigned char bits;
	};
	static const Case cases[] = {
		{0x00, C},     {0x09, C | S}, {0x0d, C | S}, {0x1f, C},    {0x20, S | SP},
		{'!', P},      {'0', D},      {'9', D},      {'A', U | X}, {'F', U | X},
		{'G', U},      {'a', L | X},  {'z', L},      {'~', P},     {0x7f, C},
		{0x80, 0},     {0x9f, 0},     {0xa0, S | SP}, {0xa1, P},   {0xbf, P},
		{0xc0, U},     {0xd6, U},     {0xd7, P},     {0xde, U},    {0xdf, L},
		{0xf6, L},     {0xf7, P},     {0xff, L},
	};
	for (const Case &c : cases)
		EXPECT_EQ(_ctype[c.c], c.bits) << std::hex << "byte 0x" << c.c;
	// Every printable ASCII byte belongs to some class.
	for (unsigned c = 0x20; c < 0x7f; c++)
		EXPECT_NE(_ctype[c], 0) << std::hex << "byte 0x" << c;
}

} // namespace
