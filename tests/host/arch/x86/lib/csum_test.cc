// The Internet checksum against a plain RFC 1071 model: every length to a
// few hundred bytes at start offsets 0-7 in exact-size heap buffers, halves
// combined into the whole, the copying form, a real IPv4 header and the
// IPv6 pseudo-header.
#include <asm/checksum.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

std::mt19937 rng(1071);

// 16-bit words in memory order (first byte low), end-around carry.
u32 model_sum(const unsigned char *p, size_t len, u64 start = 0)
{
	u64 acc = start;
	size_t i = 0;
	for (; i + 1 < len; i += 2)
		acc += p[i] | (u32)p[i + 1] << 8;
	if (i < len)
		acc += p[i];
	while (acc >> 16)
		acc = (acc & 0xffff) + (acc >> 16);
	return (u32)acc;
}

u16 fold(u32 sum)
{
	return csum_fold(sum);
}

std::unique_ptr<unsigned char[]> random_block(size_t len)
{
	std::unique_ptr<unsigned char[]> p(new unsigned char[len ? len : 1]);
	for (size_t i = 0; i < len; i++)
		p[i] = (unsigned char)rng();
	return p;
}

TEST(Csum, PartialMatchesTheModelAtEveryOffset)
{
	for (size_t len = 0; len < 400; len++) {
		for (size_t off = 0; off < 8; off++) {
			auto block = random_block(len + off);
			const unsigned char *p = block.get() + off;
			u32 start = rng();

			u32 sum = csum_partial(p, (int)len, start);
			// Folded values are what the model defines; the unfolded sum
			// may differ by a multiple of 0xffff.
			ASSERT_EQ(fold(sum), fold(model_sum(p, len, start))) << len << "@" << off;
			ASSERT_EQ(ip_compute_csum(p, (int)len), fold(model_sum(p, len))) << len << "@" << off;
		}
	}
}

TEST(Csum, ZeroLengthReturnsTheStartingSum)
{
	unsigned char byte = 1;
	for (u32 start : { 0U, 1U, 0xffffU, 0xffffffffU })
		EXPECT_EQ(csum_partial(&byte, 0, start), start);
}

// The sum of a second half is rotated by 8 bits when the first half has odd
// length, then added with end-around carry.
TEST(Csum, HalvesCombineToTheWhole)
{
	for (int round = 0; round < 2000; round++) {
		size_t len = rng() % 300, split = len ? rng() % len : 0;
		auto block = random_block(len);
		u32 a = csum_partial(block.get(), (int)split, 0);
		u32 b = csum_partial(block.get() + split, (int)(len - split), 0);
		if (split & 1)
			b = (b >> 8) | (b << 24);
		ASSERT_EQ(fold(csum_add(a, b)), fold(csum_partial(block.get(), (int)len, 0)))
			<< split << "/" << len;
	}
}

TEST(Csum, CopyCopiesExactlyAndSumsTheSame)
{
	for (size_t len = 0; len < 300; len++) {
		for (size_t off = 0; off < 8; off += 3) {
			auto src = random_block(len + off);
			std::vector<unsigned char> dst(len + 16, 0xee);
			u32 start = rng();

			u32 sum = csum_partial_copy_nocheck(src.get() + off, dst.data() + 8, (int)len, start);
			ASSERT_EQ(memcmp(dst.data() + 8, src.get() + off, len), 0);
			for (size_t i = 0; i < 8; i++)
				ASSERT_TRUE(dst[i] == 0xee && dst[len + 8 + i] == 0xee) << len;
			ASSERT_EQ(fold(sum), fold(csum_partial(src.get() + off, (int)len, start))) << len;
		}
	}
}

TEST(Csum, CorrectIpv4HeaderSumsToZero)
{
	// 45 00 00 73 00 00 40 00 40 11 <b8 61> c0 a8 00 01 c0 a8 00 c7
	const unsigned char hdr[20] = { 0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40,
					0x00, 0x40, 0x11, 0xb8, 0x61, 0xc0, 0xa8,
					0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7 };
	EXPECT_EQ(ip_compute_csum(hdr, 20), 0);

	unsigned char zeroed[20];
	memcpy(zeroed, hdr, 20);
	zeroed[10] = zeroed[11] = 0;
	u16 field = ip_compute_csum(zeroed, 20);
	EXPECT_EQ(field, hdr[10] | hdr[11] << 8); // stored as computed, network order
}

TEST(Csum, Ipv6PseudoHeaderMatchesTheModel)
{
	for (int round = 0; round < 500; round++) {
		auto addrs = random_block(32);
		u32 len = rng(), sum = rng();
		u8 proto = (u8)rng();

		// Source, destination, 32-bit length and the next-header value in
		// network order (three zero bytes then proto).
		unsigned char pseudo[40];
		memcpy(pseudo, addrs.get(), 32);
		pseudo[32] = (u8)(len >> 24);
		pseudo[33] = (u8)(len >> 16);
		pseudo[34] = (u8)(len >> 8);
		pseudo[35] = (u8)len;
		pseudo[36] = pseudo[37] = pseudo[38] = 0;
		pseudo[39] = proto;
		u16 expect = fold(model_sum(pseudo, 40, sum));
		auto *s = reinterpret_cast<const struct in6_addr *>(addrs.get());
		auto *d = reinterpret_cast<const struct in6_addr *>(addrs.get() + 16);
		ASSERT_EQ(csum_ipv6_magic(s, d, len, proto, sum), expect);
	}
}

} // namespace
