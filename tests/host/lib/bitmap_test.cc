// Bitmap operations and bit searches: results checked bit by bit against a
// plain reference over random maps whose tail bits (at and above nbits)
// are deliberately dirty, plus the tables of fixed cases.  Maps are
// allocated with exactly BITS_TO_LONGS(nbits) words, so AddressSanitizer
// catches any access past the map.
#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Map = std::vector<unsigned long>;

std::mt19937_64 rng(12345);

Map random_map(unsigned int nbits)
{
	Map m(BITS_TO_LONGS(nbits));
	for (auto &w : m)
		w = rng();
	return m;
}

// A map that is mostly clear or mostly set, so runs and searches are long.
Map sparse_map(unsigned int nbits, bool ones)
{
	Map m(BITS_TO_LONGS(nbits), ones ? ~0UL : 0UL);
	for (int i = 0; i < 3 && nbits; i++) {
		unsigned int b = rng() % (BITS_TO_LONGS(nbits) * 64);
		m[b / 64] ^= 1UL << (b % 64);
	}
	return m;
}

bool bit(const Map &m, unsigned long n)
{
	return (m[n / 64] >> (n % 64)) & 1;
}

Map from_bits(unsigned int nbits, std::initializer_list<unsigned int> bits)
{
	Map m(BITS_TO_LONGS(nbits));
	for (unsigned int b : bits)
		m[b / 64] |= 1UL << (b % 64);
	return m;
}

const unsigned int kSizes[] = { 1, 7, 63, 64, 65, 100, 127, 128, 130, 192, 200 };

// ---- Bit search ----

unsigned long ref_next(const Map &m, unsigned long size, unsigned long off, bool want)
{
	for (unsigned long i = off; i < size; i++)
		if (bit(m, i) == want)
			return i;
	return size;
}

TEST(FindBit, NextBitMatchesReferenceIncludingDirtyTails)
{
	for (unsigned int size : kSizes) {
		for (int round = 0; round < 20; round++) {
			Map m = round % 2 ? random_map(size) : sparse_map(size, round % 4 == 0);
			Map m2 = random_map(size);
			Map both(m.size());
			for (size_t k = 0; k < m.size(); k++)
				both[k] = m[k] & m2[k];
			for (unsigned long off = 0; off <= size + 70; off++) {
				ASSERT_EQ(find_next_bit(m.data(), size, off), ref_next(m, size, off, true))
					<< "size " << size << " off " << off;
				ASSERT_EQ(find_next_zero_bit(m.data(), size, off),
					  ref_next(m, size, off, false))
					<< "size " << size << " off " << off;
				ASSERT_EQ(find_next_and_bit(m.data(), m2.data(), size, off),
					  ref_next(both, size, off, true));
			}
			ASSERT_EQ(find_first_bit(m.data(), size), ref_next(m, size, 0, true));
			ASSERT_EQ(find_first_zero_bit(m.data(), size), ref_next(m, size, 0, false));

			unsigned long last = size;
			for (unsigned long i = 0; i < size; i++)
				if (bit(m, i))
					last = i;
			ASSERT_EQ(find_last_bit(m.data(), size), last) << "size " << size;
		}
	}
}

TEST(FindBit, TailHitsAndEmptyMapsReportSize)
{
	// Bits 70 and 100 set, map of 80 bits: 100 lies in the tail.
	Map m = from_bits(80, { 70 });
	m[1] |= 1UL << (100 - 64);
	struct {
		const char *what;
		unsigned long got, want;
	} cases[] = {
		{ "next from 71 finds only the tail bit", find_next_bit(m.data(), 80, 71), 80 },
		{ "offset at size", find_next_bit(m.data(), 80, 80), 80 },
		{ "offset past size", find_next_bit(m.data(), 80, 1000), 80 },
		{ "last bit ignores the tail", find_last_bit(m.data(), 80), 70 },
		{ "last bit of a 0-bit map", find_last_bit(m.data(), 0), 0 },
		{ "first bit of a 0-bit map", find_first_bit(m.data(), 0), 0 },
		{ "next zero of a full word stops at size",
		  find_next_zero_bit(std::vector<unsigned long>{ ~0UL }.data(), 64, 0), 64 },
	};
	for (auto &c : cases)
		EXPECT_EQ(c.got, c.want) << c.what;

	Map empty(2);
	EXPECT_EQ(find_last_bit(empty.data(), 100), 100u);
	EXPECT_EQ(find_first_bit(empty.data(), 100), 100u);
}

TEST(FindBit, AndSearchStopsOnlyWhereBothAreSet)
{
	Map a = from_bits(192, { 3, 70, 150, 191 });
	Map b = from_bits(192, { 4, 70, 151, 191 });
	EXPECT_EQ(find_next_and_bit(a.data(), b.data(), 192, 0), 70u);
	EXPECT_EQ(find_next_and_bit(a.data(), b.data(), 192, 71), 191u);
	EXPECT_EQ(find_next_and_bit(a.data(), b.data(), 191, 71), 191u);
}

// ---- Whole-map logic and the tail rules ----

TEST(BitmapLogic, ReadersIgnoreTailAndWritersFollowTheirTailRule)
{
	for (unsigned int nbits : kSizes) {
		for (int round = 0; round < 50; round++) {
			Map a = random_map(nbits), b = random_map(nbits);
			if (round % 5 == 0)
				b = a; // equal below nbits...
			if (round % 5 == 0 && nbits % 64)
				b.back() ^= ~BITMAP_LAST_WORD_MASK(nbits); // ...different tails
			if (round % 7 == 0)
				for (auto &w : b)
					w = ~w; // disjoint
			size_t n = a.size();
			unsigned long last = BITMAP_LAST_WORD_MASK(nbits);

			bool eq = true, inter = false, sub = true;
			int weight = 0;
			for (unsigned int i = 0; i < nbits; i++) {
				eq &= bit(a, i) == bit(b, i);
				inter |= bit(a, i) && bit(b, i);
				sub &= !bit(a, i) || bit(b, i);
				weight += bit(a, i);
			}
			ASSERT_EQ(__bitmap_equal(a.data(), b.data(), nbits), eq);
			ASSERT_EQ(__bitmap_intersects(a.data(), b.data(), nbits), inter);
			ASSERT_EQ(__bitmap_subset(a.data(), b.data(), nbits), sub);
			ASSERT_EQ(__bitmap_weight(a.data(), nbits), weight);

			Map d(n);
			int any = __bitmap_and(d.data(), a.data(), b.data(), nbits);
			for (size_t k = 0; k < n; k++)
				ASSERT_EQ(d[k], (a[k] & b[k]) & (k == n - 1 ? last : ~0UL));
			ASSERT_EQ(any, inter);

			any = __bitmap_andnot(d.data(), a.data(), b.data(), nbits);
			bool anynot = false;
			for (size_t k = 0; k < n; k++) {
				ASSERT_EQ(d[k], (a[k] & ~b[k]) & (k == n - 1 ? last : ~0UL));
				anynot |= d[k] != 0;
			}
			ASSERT_EQ(any, anynot);

			// Whole-word writers: the tail is whatever the word op gives.
			__bitmap_or(d.data(), a.data(), b.data(), nbits);
			for (size_t k = 0; k < n; k++)
				ASSERT_EQ(d[k], a[k] | b[k]);
			__bitmap_xor(d.data(), a.data(), b.data(), nbits);
			for (size_t k = 0; k < n; k++)
				ASSERT_EQ(d[k], a[k] ^ b[k]);
			__bitmap_complement(d.data(), a.data(), nbits);
			for (size_t k = 0; k < n; k++)
				ASSERT_EQ(d[k], ~a[k]);
		}
	}
}

TEST(BitmapLogic, AndOfTailOnlyOverlapIsEmptyWithCleanTail)
{
	Map a = from_bits(128, { 1, 100 }), b = from_bits(128, { 2, 100 });
	Map d(2, ~0UL);
	EXPECT_EQ(__bitmap_and(d.data(), a.data(), b.data(), 90), 0);
	EXPECT_EQ(d[0], 0u);
	EXPECT_EQ(d[1], 0u);
	EXPECT_EQ(__bitmap_equal(a.data(), from_bits(128, { 1 }).data(), 90), 1);
}

// The single-word forms for constant lengths must give the same words as
// the out-of-line ones.
TEST(BitmapLogic, InlineShortFormsAgreeWithOutOfLine)
{
	constexpr unsigned int N = 40;
	for (int round = 0; round < 200; round++) {
		unsigned long a = rng(), b = rng(), x, y;
		if (round % 3 == 0)
			b = a ^ (1UL << 50); // differ only in the tail
		EXPECT_EQ(bitmap_and(&x, &a, &b, N), __bitmap_and(&y, &a, &b, N));
		EXPECT_EQ(x, y);
		EXPECT_EQ(bitmap_andnot(&x, &a, &b, N), __bitmap_andnot(&y, &a, &b, N));
		EXPECT_EQ(x, y);
		bitmap_or(&x, &a, &b, N);
		__bitmap_or(&y, &a, &b, N);
		EXPECT_EQ(x, y);
		bitmap_xor(&x, &a, &b, N);
		__bitmap_xor(&y, &a, &b, N);
		EXPECT_EQ(x, y);
		bitmap_complement(&x, &a, N);
		__bitmap_complement(&y, &a, N);
		EXPECT_EQ(x, y);
		EXPECT_EQ(bitmap_equal(&a, &b, N), __bitmap_equal(&a, &b, N));
		EXPECT_EQ(bitmap_intersects(&a, &b, N), __bitmap_intersects(&a, &b, N));
		EXPECT_EQ(bitmap_subset(&a, &b, N), __bitmap_subset(&a, &b, N));
		EXPECT_EQ(bitmap_weight(&a, N), __bitmap_weight(&a, N));
		EXPECT_EQ(bitmap_empty(&a, N), find_first_bit(&a, N) >= N);
		EXPECT_EQ(bitmap_full(&a, N), find_first_zero_bit(&a, N) >= N);
		for (unsigned int s : { 0u, 1u, 13u, 39u, 40u, 63u, 64u, 100u }) {
			bitmap_shift_left(&x, &a, s, N);
			__bitmap_shift_left(&y, &a, s, N);
			EXPECT_EQ(x, y) << "left " << s;
			bitmap_shift_right(&x, &a, s, N);
			__bitmap_shift_right(&y, &a, s, N);
			EXPECT_EQ(x, y) << "right " << s;
		}
	}
}

// ---- Shifts ----

// Reference shifts over the map as one long number of lim words.
Map ref_shift_right(const Map &src, unsigned int shift, unsigned int nbits)
{
	Map masked = src, d(src.size());
	if (nbits % 64)
		masked.back() &= BITMAP_LAST_WORD_MASK(nbits);
	for (unsigned long i = 0; i < src.size() * 64; i++)
		if (i + shift < src.size() * 64 && bit(masked, i + shift))
			d[i / 64] |= 1UL << (i % 64);
	return d;
}

Map ref_shift_left(const Map &src, unsigned int shift, unsigned int nbits)
{
	Map d(src.size());
	// Every bit of every word moves, tail included; what passes the last
	// word is lost.
	for (unsigned long i = 0; i < src.size() * 64; i++)
		if (bit(src, i) && i + shift < src.size() * 64)
			d[(i + shift) / 64] |= 1UL << ((i + shift) % 64);
	return d;
}

TEST(BitmapShift, MatchesReferenceForEveryShiftInPlaceAndNot)
{
	for (unsigned int nbits : kSizes) {
		Map src = random_map(nbits);
		for (unsigned int shift = 0; shift <= nbits + 130; shift++) {
			Map d(src.size(), 0x5a5a5a5aUL);
			__bitmap_shift_right(d.data(), src.data(), shift, nbits);
			ASSERT_EQ(d, ref_shift_right(src, shift, nbits))
				<< "right nbits " << nbits << " shift " << shift;
			Map inplace = src;
			__bitmap_shift_right(inplace.data(), inplace.data(), shift, nbits);
			ASSERT_EQ(inplace, d);

			__bitmap_shift_left(d.data(), src.data(), shift, nbits);
			ASSERT_EQ(d, ref_shift_left(src, shift, nbits))
				<< "left nbits " << nbits << " shift " << shift;
			inplace = src;
			__bitmap_shift_left(inplace.data(), inplace.data(), shift, nbits);
			ASSERT_EQ(inplace, d);
		}
	}
}

TEST(BitmapShift, LeftKeepsBitsPushedPastTheEndOfTheLastWord)
{
	Map src = from_bits(70, { 68 });
	Map d(2);
	__bitmap_shift_left(d.data(), src.data(), 4, 70);
	EXPECT_EQ(d[1], 1UL << 8) << "bit 72 stays in the tail";
}

// ---- Range set and clear ----

TEST(BitmapRange, SetAndClearMatchReference)
{
	Map m(2);
	__bitmap_set(m.data(), 60, 8);
	EXPECT_EQ(m[0], 0xfUL << 60);
	EXPECT_EQ(m[1], 0xfUL);
	__bitmap_set(m.data(), 10, 0);
	__bitmap_clear(m.data(), 61, 0);
	EXPECT_EQ(m[0], 0xfUL << 60);

	for (int round = 0; round < 2000; round++) {
		unsigned int nbits = 200;
		Map a = random_map(nbits), ref = a;
		unsigned int start = rng() % nbits;
		unsigned int len = rng() % (nbits - start + 1);
		bool set = round % 2;
		if (set)
			__bitmap_set(a.data(), start, len);
		else
			__bitmap_clear(a.data(), start, len);
		for (unsigned int i = start; i < start + len; i++) {
			if (set)
				ref[i / 64] |= 1UL << (i % 64);
			else
				ref[i / 64] &= ~(1UL << (i % 64));
		}
		ASSERT_EQ(a, ref) << (set ? "set " : "clear ") << start << "+" << len;
	}
}

// ---- Regions ----

TEST(BitmapRegion, FindFreeAllocateRelease)
{
	Map m(1);
	EXPECT_EQ(bitmap_find_free_region(m.data(), 10, 2), 0);
	EXPECT_EQ(m[0], 0xfUL);
	EXPECT_EQ(bitmap_find_free_region(m.data(), 10, 2), 4);
	EXPECT_EQ(bitmap_find_free_region(m.data(), 10, 2), -ENOMEM) << "8 + 4 > 10";

	bitmap_release_region(m.data(), 0, 2);
	EXPECT_EQ(m[0], 0xf0UL);
	EXPECT_EQ(bitmap_allocate_region(m.data(), 4, 1), -EBUSY);
	EXPECT_EQ(bitmap_allocate_region(m.data(), 2, 1), 0);
	EXPECT_EQ(m[0], 0xfcUL);

	// A block of 64 bits is one full word; of 128 bits, two.
	Map big(3);
	big[1] = 1;
	EXPECT_EQ(bitmap_find_free_region(big.data(), 192, 6), 0);
	EXPECT_EQ(big[0], ~0UL);
	EXPECT_EQ(bitmap_find_free_region(big.data(), 192, 6), 128);
	Map two(3);
	EXPECT_EQ(bitmap_allocate_region(two.data(), 64, 7), 0);
	EXPECT_EQ(two, (Map{ 0, ~0UL, ~0UL }));
	EXPECT_EQ(bitmap_allocate_region(two.data(), 0, 7), -EBUSY);
	bitmap_release_region(two.data(), 64, 7);
	EXPECT_EQ(two, (Map{ 0, 0, 0 }));
}

TEST(BitmapRegion, NextZeroAreaHonoursAlignmentAndReportsFailureAboveSize)
{
	Map m = from_bits(64, { 0, 1, 2, 3, 4, 5, 9 });
	// index + 2 must be a multiple of 8.
	EXPECT_EQ(bitmap_find_next_zero_area_off(m.data(), 64, 0, 2, 7, 2), 6u);
	EXPECT_EQ(bitmap_find_next_zero_area_off(m.data(), 64, 0, 4, 7, 2), 14u)
		<< "6..9 is blocked by bit 9";
	EXPECT_EQ(bitmap_find_next_zero_area(m.data(), 64, 0, 3, 0), 6u);
	unsigned long r = bitmap_find_next_zero_area(m.data(), 64, 0, 60, 0);
	EXPECT_GT(r, 64u);
	Map full(1, ~0UL);
	EXPECT_GT(bitmap_find_next_zero_area(full.data(), 64, 0, 1, 0), 64u);
}

// ---- Ordinals and remapping ----

TEST(BitmapRemap, OrdinalsAndTheFourMappings)
{
	Map old = from_bits(64, { 4, 5, 6, 7 }), nw = from_bits(64, { 0, 1 });
	Map src = from_bits(64, { 5, 6, 9 }), dst(1, ~0UL);

	EXPECT_EQ(bitmap_pos_to_ord(old.data(), 6, 64), 2);
	EXPECT_EQ(bitmap_pos_to_ord(old.data(), 8, 64), -1) << "clear bit";
	EXPECT_EQ(bitmap_pos_to_ord(old.data(), 64, 64), -1) << "past nbits";
	EXPECT_EQ(bitmap_ord_to_pos(old.data(), 3, 64), 7u);
	EXPECT_GE(bitmap_ord_to_pos(old.data(), 4, 64), 64u);

	bitmap_remap(dst.data(), src.data(), old.data(), nw.data(), 64);
	EXPECT_EQ(dst, from_bits(64, { 1, 0, 9 })) << "5->1, 6->0, 9 not in old";
	EXPECT_EQ(bitmap_bitremap(5, old.data(), nw.data(), 64), 1);
	EXPECT_EQ(bitmap_bitremap(6, old.data(), nw.data(), 64), 0);
	EXPECT_EQ(bitmap_bitremap(9, old.data(), nw.data(), 64), 9);

	Map none(1);
	bitmap_remap(dst.data(), src.data(), old.data(), none.data(), 64);
	EXPECT_EQ(dst, src) << "an empty new map is the identity";
	Map same = src;
	bitmap_remap(same.data(), same.data(), old.data(), nw.data(), 64);
	EXPECT_EQ(same, src) << "in place does nothing";

	Map orig = from_bits(64, { 0, 2 }), rel = from_bits(64, { 10, 20, 30, 40 });
	bitmap_onto(dst.data(), orig.data(), rel.data(), 64);
	EXPECT_EQ(dst, from_bits(64, { 10, 30 }));

	Map fold_src = from_bits(64, { 1, 5, 10 });
	bitmap_fold(dst.data(), fold_src.data(), 4, 64);
	EXPECT_EQ(dst, from_bits(64, { 1, 2 }));
	bitmap_fold(dst.data(), fold_src.data(), 0, 64);
	EXPECT_EQ(dst, Map(1)) << "folding onto nothing sets nothing";
}

// ---- Conversions and counting ----

TEST(BitmapArr32, ConversionsMaskTheTail)
{
	Map m(1, ~0UL);
	u32 buf[3] = { 0xdead, 0xbeef, 0x1234 };
	bitmap_to_arr32(buf, m.data(), 40);
	EXPECT_EQ(buf[0], 0xffffffffu);
	EXPECT_EQ(buf[1], 0xffu) << "only the low 8 bits of the second word";
	EXPECT_EQ(buf[2], 0x1234u) << "untouched";

	u32 in[3] = { 0x11111111, 0xffffffff, 0x22222222 };
	Map out(2, 0);
	bitmap_from_arr32(out.data(), in, 70);
	EXPECT_EQ(out[0], 0xffffffff11111111UL);
	EXPECT_EQ(out[1], 0x22UL) << "bits 70 and up cleared";

	for (unsigned int nbits : kSizes) {
		Map a = random_map(nbits), b(a.size());
		std::vector<u32> arr(BITS_TO_U32(nbits));
		bitmap_to_arr32(arr.data(), a.data(), nbits);
		bitmap_from_arr32(b.data(), arr.data(), nbits);
		ASSERT_TRUE(__bitmap_equal(a.data(), b.data(), nbits));
	}
}

TEST(BitmapWeight, MemweightAtEveryAlignment)
{
	alignas(8) unsigned char buf[100];
	for (auto &c : buf)
		c = rng();
	for (size_t start = 0; start < 9; start++) {
		for (size_t len = 0; start + len <= sizeof(buf); len++) {
			size_t want = 0;
			for (size_t i = start; i < start + len; i++)
				want += __builtin_popcount(buf[i]);
			ASSERT_EQ(memweight(buf + start, len), want) << start << "+" << len;
		}
	}
}

// ---- Population count ----

TEST(Hweight, SoftwareCountsMatchAndKeepRegisters)
{
	for (int round = 0; round < 1000; round++) {
		u64 w = rng() >> (round % 64);
		ASSERT_EQ(__sw_hweight64(w), (unsigned long)__builtin_popcountll(w));
		ASSERT_EQ(__sw_hweight32((u32)w), (unsigned)__builtin_popcount((u32)w));
		ASSERT_EQ(__sw_hweight16((u32)w), (unsigned)__builtin_popcount((u16)w));
		ASSERT_EQ(__sw_hweight8((u32)w), (unsigned)__builtin_popcount((u8)w));
		ASSERT_EQ(hweight_long(w), (unsigned long)__builtin_popcountll(w));
	}

	// The patched call sites assume that only rax changes.  Call the
	// routines with every other scratch register holding a marker (below
	// the red zone, which the call's return address would overwrite).
	for (const char *fn : { "32", "64" }) {
		register unsigned long rdi asm("rdi") = 0xf0f0f0f0f0f0f0f0UL;
		register unsigned long rsi asm("rsi") = 0x1111;
		register unsigned long rdx asm("rdx") = 0x2222;
		register unsigned long rcx asm("rcx") = 0x3333;
		register unsigned long r8 asm("r8") = 0x4444;
		register unsigned long r9 asm("r9") = 0x5555;
		register unsigned long r10 asm("r10") = 0x6666;
		register unsigned long r11 asm("r11") = 0x7777;
		unsigned long rax;
		if (fn[0] == '3')
			asm volatile("sub $128, %%rsp\n\tcall __sw_hweight32\n\tadd $128, %%rsp"
				     : "=a"(rax), "+r"(rdi), "+r"(rsi), "+r"(rdx), "+r"(rcx),
				       "+r"(r8), "+r"(r9), "+r"(r10), "+r"(r11)
				     :
				     : "memory", "cc");
		else
			asm volatile("sub $128, %%rsp\n\tcall __sw_hweight64\n\tadd $128, %%rsp"
				     : "=a"(rax), "+r"(rdi), "+r"(rsi), "+r"(rdx), "+r"(rcx),
				       "+r"(r8), "+r"(r9), "+r"(r10), "+r"(r11)
				     :
				     : "memory", "cc");
		const unsigned long got[] = { rdi, rsi, rdx, rcx, r8, r9, r10, r11 };
		const unsigned long want[] = { 0xf0f0f0f0f0f0f0f0UL, 0x1111, 0x2222, 0x3333,
					       0x4444, 0x5555, 0x6666, 0x7777 };
		EXPECT_EQ(rax, fn[0] == '3' ? 16u : 32u) << fn;
		for (int i = 0; i < 8; i++)
			EXPECT_EQ(got[i], want[i]) << fn << " register " << i;
	}
}

// ---- Allocation ----

TEST(BitmapAlloc, ZallocGivesAClearMap)
{
	unsigned long *m = bitmap_zalloc(200, GFP_KERNEL);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(find_first_bit(m, 200), 200u);
	bitmap_free(m);
}

} // namespace
