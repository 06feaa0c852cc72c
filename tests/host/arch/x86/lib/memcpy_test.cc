// Block copy and fill: every body of memcpy, memmove and memset against a
// byte-loop reference, page copy and clear, and the machine-check-safe copy
// with faults raised by protected pages.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

#include "khost.h"
#include "support/user_fault.h"

extern "C" {
void *__memcpy(void *to, const void *from, size_t len);
void *memcpy_orig(void *to, const void *from, size_t len);
void *memcpy_rep_good(void *to, const void *from, size_t len);
void *memcpy_erms(void *to, const void *from, size_t len);
void *__memset(void *s, int c, size_t n);
void *memset_orig(void *s, int c, size_t n);
void *memset_rep_good(void *s, int c, size_t n);
void *memset_erms(void *s, int c, size_t n);
void *__memmove(void *dest, const void *src, size_t count);
void *memmove_orig(void *dest, const void *src, size_t count);
void *memmove_erms(void *dest, const void *src, size_t count);
void copy_page(void *to, void *from);
void copy_page_regs(void *to, void *from);
void copy_page_rep(void *to, void *from);
void clear_page_orig(void *page);
void clear_page_rep(void *page);
void clear_page_erms(void *page);
unsigned long __memcpy_mcsafe(void *dst, const void *src, unsigned int cnt);
}

namespace {

using copy_fn = void *(*)(void *, const void *, size_t);
using fill_fn = void *(*)(void *, int, size_t);
using page_copy_fn = void (*)(void *, void *);
using page_clear_fn = void (*)(void *);

template <typename F> struct Variant {
	const char *name;
	F fn;
};

template <typename F> void PrintTo(const Variant<F> &v, std::ostream *os)
{
	*os << v.name;
}

// memmove bodies are copies too: every test of memcpy bodies also runs them.
const Variant<copy_fn> kCopies[] = {
	{"memcpy", k_memcpy},
	{"__memcpy", __memcpy},
	{"memcpy_orig", memcpy_orig},
	{"memcpy_rep_good", memcpy_rep_good},
	{"memcpy_erms", memcpy_erms},
	{"memmove", k_memmove},
	{"__memmove", __memmove},
	{"memmove_orig", memmove_orig},
	{"memmove_erms", memmove_erms},
};
const Variant<copy_fn> kMoves[] = {
	{"memmove", k_memmove},
	{"__memmove", __memmove},
	{"memmove_orig", memmove_orig},
	{"memmove_erms", memmove_erms},
};
const Variant<fill_fn> kFills[] = {
	{"memset", k_memset},
	{"__memset", __memset},
	{"memset_orig", memset_orig},
	{"memset_rep_good", memset_rep_good},
	{"memset_erms", memset_erms},
};

constexpr size_t kMaxSize = 4096;
constexpr size_t kSlack = 64; // room for alignments and guard bytes
constexpr unsigned char kFill = 0xee;

// A source pattern without short periods, so that a copy from a wrong offset
// shows, and that never equals kFill, so that a byte not copied shows.
unsigned char pattern(size_t i)
{
	unsigned char b = (unsigned char)(i * 131 + (i >> 8) * 7 + 1);
	return b == kFill ? 0x11 : b;
}

// The references: plain byte loops.
void ref_move(unsigned char *dst, const unsigned char *src, size_t n)
{
	if (dst < src) {
		for (size_t i = 0; i < n; i++)
			dst[i] = src[i];
	} else {
		for (size_t i = n; i-- > 0;)
			dst[i] = src[i];
	}
}

void ref_fill(unsigned char *dst, int c, size_t n)
{
	for (size_t i = 0; i < n; i++)
		dst[i] = (unsigned char)c;
}

// First byte at which two buffers differ, or -1.
long first_difference(const unsigned char *a, const unsigned char *b, size_t n)
{
	if (!memcmp(a, b, n))
		return -1;
	for (size_t i = 0; i < n; i++)
		if (a[i] != b[i])
			return (long)i;
	return -1;
}

class MoveBodies : public ::testing::TestWithParam<Variant<copy_fn>> {};

std::string variant_name(const ::testing::TestParamInfo<Variant<copy_fn>> &info)
{
	return info.param.name;
}

// Every size from 0 to 4096 at every source and destination alignment 0-7,
// between separate buffers; the bytes around the destination stay as they
// were.  The reference result of each case is made once and every body is
// checked against it.
TEST(BlockCopy, EveryBodyAtAllSizesAndAlignments)
{
	std::vector<unsigned char> src(kMaxSize + kSlack), dst(kMaxSize + kSlack),
		want(kMaxSize + kSlack);

	for (size_t i = 0; i < src.size(); i++)
		src[i] = pattern(i);
	memset(dst.data(), kFill, dst.size());
	memset(want.data(), kFill, want.size());

	for (size_t n = 0; n <= kMaxSize; n++) {
		for (size_t sa = 0; sa < 8; sa++) {
			for (size_t da = 0; da < 8; da++) {
				unsigned char *d = dst.data() + 16 + da;
				const unsigned char *s = src.data() + 16 + sa;
				size_t window = n + 40; // 16 + da before, the rest after

				ref_move(want.data() + 16 + da, s, n);
				for (const auto &v : kCopies) {
					void *ret = v.fn(d, s, n);
					long bad = first_difference(dst.data(), want.data(), window);
					if (ret != d || bad >= 0) {
						ADD_FAILURE() << v.name << " size " << n << " src align " << sa
							      << " dst align " << da
							      << (ret != d ? ": wrong result" : "")
							      << (bad >= 0 ? ": first wrong byte " : "") << bad;
						return;
					}
					memset(dst.data(), kFill, window);
				}
				memset(want.data(), kFill, window);
			}
		}
	}
}

// Overlapping moves both ways.  Distances of +-256 and +-512 keep the low
// address bytes equal, which at 680 bytes and more selects the quadword
// string move (downwards for dst above src); 679 stays on register copies.
TEST_P(MoveBodies, OverlapBothWays)
{
	const Variant<copy_fn> v = GetParam();
	static const size_t sizes[] = {0,   1,   2,   3,   4,   5,   7,   8,   9,   15,  16,  17,
				       31,  32,  33,  63,  64,  65,  255, 256, 257, 679, 680, 681,
				       1000, 1001, 2048, 4095, 4096};
	static const long distances[] = {-513, -512, -511, -257, -256, -255, -64, -33, -32, -31,
					 -16,  -9,   -8,   -7,   -2,   -1,   0,   1,   2,   7,
					 8,    9,    16,   31,   32,   33,   64,  255, 256, 257,
					 511,  512,  513};
	const size_t buf_size = kMaxSize + 2 * 520 + kSlack;
	std::vector<unsigned char> buf(buf_size), want(buf_size);

	for (size_t n : sizes) {
		for (long d : distances) {
			for (size_t base_align = 0; base_align < 8; base_align++) {
				for (size_t i = 0; i < buf_size; i++)
					buf[i] = want[i] = pattern(i + n);
				size_t src_off = 520 + 8 + base_align;
				size_t dst_off = (size_t)((long)src_off + d);

				ref_move(want.data() + dst_off, want.data() + src_off, n);
				void *ret = v.fn(buf.data() + dst_off, buf.data() + src_off, n);
				long bad = first_difference(buf.data(), want.data(), buf_size);
				if (ret != buf.data() + dst_off || bad >= 0) {
					ADD_FAILURE() << v.name << " size " << n << " dst - src " << d
						      << " alignment " << base_align
						      << (ret != buf.data() + dst_off ? ": wrong result" : "")
						      << (bad >= 0 ? ": first wrong byte at offset " : "")
						      << (bad >= 0 ? bad - (long)dst_off : 0);
					return;
				}
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Memmove, MoveBodies, ::testing::ValuesIn(kMoves), variant_name);

// Every size from 0 to 4096 at every alignment 0-7; only the low byte of the
// value counts; the bytes around stay as they were.
TEST(BlockFill, EveryBodyAtAllSizesAndAlignments)
{
	static const int values[] = {0x00, 0x5a, 0x1a5, -1};
	std::vector<unsigned char> dst(kMaxSize + kSlack), want(kMaxSize + kSlack);

	memset(dst.data(), kFill, dst.size());
	memset(want.data(), kFill, want.size());
	for (int c : values) {
		for (size_t n = 0; n <= kMaxSize; n++) {
			for (size_t da = 0; da < 8; da++) {
				unsigned char *d = dst.data() + 16 + da;
				size_t window = n + 40;

				ref_fill(want.data() + 16 + da, c, n);
				for (const auto &v : kFills) {
					void *ret = v.fn(d, c, n);
					long bad = first_difference(dst.data(), want.data(), window);
					if (ret != d || bad >= 0) {
						ADD_FAILURE() << v.name << " value " << c << " size " << n
							      << " align " << da
							      << (ret != d ? ": wrong result" : "")
							      << (bad >= 0 ? ": first wrong byte " : "") << bad;
						return;
					}
					memset(dst.data(), kFill, window);
				}
				memset(want.data(), kFill, window);
			}
		}
	}
}

// Three pages; the bodies work on the middle one, the outer ones must stay.
struct PageFixture {
	unsigned char *mem;

	PageFixture() : mem((unsigned char *)aligned_alloc(4096, 3 * 4096)) {}
	~PageFixture() { free(mem); }
	unsigned char *page() { return mem + 4096; }
};

TEST(CopyPage, EveryBodyCopiesExactlyOnePage)
{
	static const Variant<page_copy_fn> bodies[] = {
		{"copy_page", copy_page},
		{"copy_page_regs", copy_page_regs},
		{"copy_page_rep", copy_page_rep},
	};
	for (const auto &b : bodies) {
		PageFixture to, from;

		memset(to.mem, kFill, 3 * 4096);
		for (size_t i = 0; i < 3 * 4096; i++)
			from.mem[i] = pattern(i);
		b.fn(to.page(), from.page());
		EXPECT_EQ(memcmp(to.page(), from.page(), 4096), 0) << b.name;
		for (size_t i = 0; i < 4096; i++) {
			ASSERT_EQ(to.mem[i], kFill) << b.name << " wrote before the page";
			ASSERT_EQ(to.mem[2 * 4096 + i], kFill) << b.name << " wrote after the page";
		}
	}
}

TEST(ClearPage, EveryBodyClearsExactlyOnePage)
{
	static const Variant<page_clear_fn> bodies[] = {
		{"clear_page_orig", clear_page_orig},
		{"clear_page_rep", clear_page_rep},
		{"clear_page_erms", clear_page_erms},
	};
	for (const auto &b : bodies) {
		PageFixture p;

		memset(p.mem, kFill, 3 * 4096);
		b.fn(p.page());
		for (size_t i = 0; i < 4096; i++) {
			ASSERT_EQ(p.mem[i], kFill) << b.name << " wrote before the page";
			ASSERT_EQ(p.page()[i], 0) << b.name << " byte " << i;
			ASSERT_EQ(p.mem[2 * 4096 + i], kFill) << b.name << " wrote after the page";
		}
	}
}

// ---- The machine-check-safe copy ----

// Two pages: the second one gets the protection under test, so an access
// crosses into it at a chosen distance from the start of a copy.  Faults
// resume at the copy's fix-ups (support/user_fault.h).
class McsafeCopy : public ::testing::Test {
protected:
	unsigned char *boundary() { return pages_.boundary(); }
	void protect_second(int prot) { pages_.protect(prot); }

	HostFaultFixups fixups_;
	GuardedPages pages_;
};

TEST_F(McsafeCopy, CopiesEverythingWithoutFaults)
{
	std::vector<unsigned char> src(300), dst(300), want(300);

	for (size_t i = 0; i < src.size(); i++)
		src[i] = pattern(i);
	for (unsigned int n = 0; n <= 260; n++) {
		for (size_t sa = 0; sa < 8; sa++) {
			for (size_t da = 0; da < 8; da++) {
				memset(dst.data(), kFill, dst.size());
				memset(want.data(), kFill, want.size());
				ref_move(want.data() + da, src.data() + sa, n);
				ASSERT_EQ(__memcpy_mcsafe(dst.data() + da, src.data() + sa, n), 0u)
					<< "size " << n;
				ASSERT_EQ(first_difference(dst.data(), want.data(), dst.size()), -1)
					<< "size " << n << " src align " << sa << " dst align " << da;
			}
		}
	}
	EXPECT_EQ(HostFaultFixups::count(), 0);
}

// A source that turns unreadable at a chosen point: the result counts the
// bytes from there to the end of the request, and everything before it has
// been copied.  The page boundary is 8-byte aligned, as a poisoned cache
// line is.
TEST_F(McsafeCopy, UnreadableSourceReportsBytesLeft)
{
	struct Case {
		const char *what;
		size_t readable; // bytes of the request before the boundary
		unsigned int cnt;
	};
	static const Case cases[] = {
		{"3 bytes before an 8-byte boundary, fault in the quadword loop", 3, 200},
		{"3 + 64 bytes readable, fault in a later quadword", 67, 200},
		{"aligned start, first quadword faults", 0, 64},
		{"quadwords end at the boundary, trailing bytes fault", 19, 23},
		{"short copy faults in the byte loop", 2, 5},
		{"everything readable", 40, 40},
	};
	protect_second(PROT_NONE);
	for (const Case &c : cases) {
		unsigned char dst[256];
		const unsigned char *src = boundary() - c.readable;

		for (size_t i = 0; i < c.readable; i++)
			((unsigned char *)src)[i] = pattern(i);
		memset(dst, kFill, sizeof(dst));
		EXPECT_EQ(__memcpy_mcsafe(dst, src, c.cnt), c.cnt - c.readable) << c.what;
		EXPECT_EQ(memcmp(dst, src, c.readable), 0) << c.what;
	}
	EXPECT_GT(HostFaultFixups::count(), 0);
}

// A destination that turns write-protected at a chosen point.  When that
// point lies inside a quadword, the writable bytes of that quadword are
// still written one by one, and the count left is exact.
TEST_F(McsafeCopy, WriteProtectedDestinationReportsBytesLeft)
{
	struct Case {
		const char *what;
		size_t src_align;
		size_t writable; // bytes of the request before the boundary
		unsigned int cnt;
	};
	static const Case cases[] = {
		{"protected 5 bytes into a quadword", 0, 5 + 16, 100},
		{"protected 5 bytes into the first quadword", 0, 5, 64},
		{"fault in the leading bytes", 5, 1, 64},
		{"fault in the trailing bytes", 0, 34, 36},
		{"short copy", 3, 2, 6},
	};
	protect_second(PROT_READ);
	for (const Case &c : cases) {
		std::vector<unsigned char> src(c.cnt + 8);
		unsigned char *dst = boundary() - c.writable;

		for (size_t i = 0; i < src.size(); i++)
			src[i] = pattern(i);
		memset(dst, kFill, c.writable);
		EXPECT_EQ(__memcpy_mcsafe(dst, src.data() + c.src_align, c.cnt), c.cnt - c.writable)
			<< c.what;
		EXPECT_EQ(memcmp(dst, src.data() + c.src_align, c.writable), 0) << c.what;
	}
	EXPECT_GT(HostFaultFixups::count(), 0);
}

} // namespace
