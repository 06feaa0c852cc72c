/* The image's own block copy and fill bodies and string routines, run on
 * the machine they were built for. */
#include <asm/page_64.h>
#include <asm/string.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/string.h>

namespace {

using copy_fn = void *(*)(void *, const void *, size_t);
using fill_fn = void *(*)(void *, int, size_t);

struct copy_body {
	const char *name;
	copy_fn fn;
};

const copy_body copy_bodies[] = {
	{"memcpy", memcpy},
	{"memcpy_orig", memcpy_orig},
	{"memcpy_rep_good", memcpy_rep_good},
	{"memcpy_erms", memcpy_erms},
	{"memmove", memmove},
	{"memmove_orig", memmove_orig},
	{"memmove_erms", memmove_erms},
};

const copy_body move_bodies[] = {
	{"memmove", memmove},
	{"memmove_orig", memmove_orig},
	{"memmove_erms", memmove_erms},
};

const fill_fn fill_bodies[] = {memset, memset_orig, memset_rep_good, memset_erms};

constexpr size_t BUF = 4096 + 1200;

/* Page-aligned work areas: the page bodies need them, and the copy tests
 * start from a known alignment. */
unsigned char area_a[3 * 4096] __aligned(4096);
unsigned char area_b[3 * 4096] __aligned(4096);

unsigned char pattern(size_t i)
{
	return (unsigned char)(i * 131 + (i >> 8) * 7 + 1);
}

/* The reference moves and checks go through volatile pointers, so that the
 * compiler cannot turn them into calls of the routines under test. */
void ref_move(unsigned char *dst, const unsigned char *src, size_t n)
{
	volatile unsigned char *d = dst;
	const volatile unsigned char *s = src;

	if (dst < src) {
		for (size_t i = 0; i < n; i++)
			d[i] = s[i];
	} else {
		for (size_t i = n; i-- > 0;)
			d[i] = s[i];
	}
}

void ref_fill(unsigned char *dst, unsigned char c, size_t n)
{
	volatile unsigned char *d = dst;

	for (size_t i = 0; i < n; i++)
		d[i] = c;
}

bool same(const unsigned char *a, const unsigned char *b, size_t n)
{
	const volatile unsigned char *x = a, *y = b;

	for (size_t i = 0; i < n; i++)
		if (x[i] != y[i])
			return false;
	return true;
}

/* Every body at sizes 0-300 and 4096, source and destination alignments
 * 0-7, between separate buffers; the bytes around stay untouched. */
void copy_bodies_all_alignments(struct ktest_case *tc)
{
	static const size_t big[] = {679, 680, 1000, 4096};

	for (const copy_body &b : copy_bodies) {
		for (size_t n = 0; n <= 300 + ARRAY_SIZE(big); n++) {
			size_t len = n <= 300 ? n : big[n - 301];

			for (size_t sa = 0; sa < 8; sa++) {
				for (size_t da = 0; da < 8; da++) {
					unsigned char *src = area_a + 16 + sa;
					unsigned char *dst = area_b + 16 + da;

					ref_fill(area_b, 0xee, len + 40);
					for (size_t i = 0; i < len + 40; i++)
						area_a[i] = pattern(i + len);
					KTEST_ASSERT(tc, b.fn(dst, src, len) == dst);
					KTEST_ASSERT(tc, same(dst, src, len));
					for (size_t i = 0; i < 16 + da; i++)
						KTEST_ASSERT(tc, area_b[i] == 0xee);
					for (size_t i = 16 + da + len; i < len + 40; i++)
						KTEST_ASSERT(tc, area_b[i] == 0xee);
				}
			}
		}
	}
}

/* Overlapping moves both ways; +-256 keeps the low address bytes equal,
 * which from 680 bytes on selects the quadword string move. */
void move_bodies_overlap(struct ktest_case *tc)
{
	static const size_t sizes[] = {1, 7, 31, 32, 33, 679, 680, 681, 1000, 1001, 4096};
	static const long distances[] = {-257, -256, -255, -8, -1, 1, 8, 255, 256, 257};
	static unsigned char want[BUF];

	for (const copy_body &b : move_bodies) {
		for (size_t n : sizes) {
			for (long d : distances) {
				size_t src_off = 520;
				size_t dst_off = (size_t)((long)src_off + d);

				for (size_t i = 0; i < BUF; i++)
					area_a[i] = want[i] = pattern(i);
				ref_move(want + dst_off, want + src_off, n);
				KTEST_ASSERT(tc, b.fn(area_a + dst_off, area_a + src_off, n) ==
							 area_a + dst_off);
				KTEST_ASSERT(tc, same(area_a, want, BUF));
			}
		}
	}
}

void fill_bodies_all_alignments(struct ktest_case *tc)
{
	static unsigned char want[BUF];

	for (fill_fn fn : fill_bodies) {
		for (size_t n = 0; n <= 300; n++) {
			for (size_t da = 0; da < 8; da++) {
				ref_fill(area_b, 0xee, n + 40);
				ref_fill(want, 0xee, n + 40);
				ref_fill(want + 16 + da, 0x5a, n);
				KTEST_ASSERT(tc, fn(area_b + 16 + da, 0x15a, n) == area_b + 16 + da);
				KTEST_ASSERT(tc, same(area_b, want, n + 40));
			}
		}
	}
}

/* Structure assignment is compiled into a call of memcpy. */
struct big_record {
	unsigned long words[40];
	char name[13];
};

void struct_copy_uses_memcpy(struct ktest_case *tc)
{
	static big_record a, b;

	for (size_t i = 0; i < ARRAY_SIZE(a.words); i++)
		a.words[i] = i * 0x0101010101010101UL;
	KTEST_EXPECT(tc, strscpy(a.name, "record", sizeof(a.name)) == 6);
	b = a;
	KTEST_EXPECT(tc, memcmp(&a, &b, sizeof(a)) == 0);
	KTEST_EXPECT(tc, b.words[39] == 39 * 0x0101010101010101UL);
	KTEST_EXPECT(tc, strcmp(b.name, "record") == 0);
}

void page_bodies(struct ktest_case *tc)
{
	static void (*const copies[])(void *, void *) = {copy_page, copy_page_regs, copy_page_rep};
	static void (*const clears[])(void *) = {clear_page_orig, clear_page_rep, clear_page_erms};

	for (auto copy : copies) {
		for (size_t i = 0; i < sizeof(area_a); i++)
			area_a[i] = pattern(i);
		ref_fill(area_b, 0xee, sizeof(area_b));
		copy(area_b + 4096, area_a + 4096);
		KTEST_EXPECT(tc, same(area_b + 4096, area_a + 4096, 4096));
		KTEST_EXPECT(tc, area_b[4095] == 0xee && area_b[2 * 4096] == 0xee);
	}
	for (auto clear : clears) {
		ref_fill(area_b, 0xee, sizeof(area_b));
		clear(area_b + 4096);
		KTEST_EXPECT(tc, memchr_inv(area_b + 4096, 0, 4096) == nullptr);
		KTEST_EXPECT(tc, area_b[4095] == 0xee && area_b[2 * 4096] == 0xee);
	}
}

void mcsafe_copy_without_faults(struct ktest_case *tc)
{
	for (unsigned int n = 0; n < 100; n++) {
		for (size_t i = 0; i < 128; i++)
			area_a[i] = pattern(i + n);
		ref_fill(area_b, 0xee, 128);
		KTEST_ASSERT(tc, __memcpy_mcsafe(area_b + 1, area_a + 3, n) == 0);
		KTEST_ASSERT(tc, same(area_b + 1, area_a + 3, n));
		KTEST_ASSERT(tc, area_b[0] == 0xee && area_b[1 + n] == 0xee);
	}
}

void string_results(struct ktest_case *tc)
{
	char buf[8];
	const char *modes[] = {"off", nullptr, "on"};

	KTEST_EXPECT(tc, strscpy(buf, "abc", 4) == 3);
	KTEST_EXPECT(tc, strscpy(buf, "abcd", 4) == -E2BIG && strcmp(buf, "abc") == 0);
	KTEST_EXPECT(tc, strscpy(buf, "abc", 0) == -E2BIG);
	KTEST_EXPECT(tc, strscpy_pad(buf, "ab", 8) == 2 && memchr_inv(buf + 2, 0, 6) == nullptr);
	KTEST_EXPECT(tc, strlcpy(buf, "abcdef", 4) == 6 && strcmp(buf, "abc") == 0);
	KTEST_EXPECT(tc, strcmp("abc", "abx") == -1);
	KTEST_EXPECT(tc, memcmp("abc", "abx", 3) == -21);
	KTEST_EXPECT(tc, memcmp("\x80", "\x00", 1) == 128);
	KTEST_EXPECT(tc, strcasecmp("\xc4", "\xe4") == 0);
	KTEST_EXPECT(tc, sysfs_streq("on", "on\n") && !sysfs_streq("on", "on\n\n"));
	KTEST_EXPECT(tc, match_string(modes, 3, "on") == -EINVAL);
	KTEST_EXPECT(tc, strnchr("abc", 2, 'c') == nullptr);
}

struct ktest_case string_cases[] = {
	KTEST_CASE(copy_bodies_all_alignments),
	KTEST_CASE(move_bodies_overlap),
	KTEST_CASE(fill_bodies_all_alignments),
	KTEST_CASE(struct_copy_uses_memcpy),
	KTEST_CASE(page_bodies),
	KTEST_CASE(mcsafe_copy_without_faults),
	KTEST_CASE(string_results),
};

} // namespace

KTEST_SUITE(string, string_cases);
