// SipHash-2-4 and half-SipHash (SipHash-1-3 cut to 32 bits): the published
// reference vectors at every alignment from exact-size heap buffers, a plain
// model with the round counts as parameters (itself checked on those
// vectors) for hsiphash, and each fixed-arity form against the buffer form.
#include <tarel/siphash.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

// SipHash-2-4 with the key 00 01 .. 0f over the messages 00 01 .. (n-1).
const u64 reference_vectors[64] = {
0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL, 0x0d6c8009d9a94f5aULL, 0x85676696d7fb7e2dULL, 
0xcf2794e0277187b7ULL, 0x18765564cd99a68dULL, 0xcbc9466e58fee3ceULL, 0xab0200f58b01d137ULL, 
0x93f5f5799a932462ULL, 0x9e0082df0ba9e4b0ULL, 0x7a5dbbc594ddb9f3ULL, 0xf4b32f46226bada7ULL, 
0x751e8fbc860ee5fbULL, 0x14ea5627c0843d90ULL, 0xf723ca908e7af2eeULL, 0xa129ca6149be45e5ULL, 
0x3f2acc7f57c29bdbULL, 0x699ae9f52cbe4794ULL, 0x4bc1b3f0968dd39cULL, 0xbb6dc91da77961bdULL, 
0xbed65cf21aa2ee98ULL, 0xd0f2cbb02e3b67c7ULL, 0x93536795e3a33e88ULL, 0xa80c038ccd5ccec8ULL, 
0xb8ad50c6f649af94ULL, 0xbce192de8a85b8eaULL, 0x17d835b85bbb15f3ULL, 0x2f2e6163076bcfadULL, 
0xde4daaaca71dc9a5ULL, 0xa6a2506687956571ULL, 0xad87a3535c49ef28ULL, 0x32d892fad841c342ULL, 
0x7127512f72f27cceULL, 0xa7f32346f95978e3ULL, 0x12e0b01abb051238ULL, 0x15e034d40fa197aeULL, 
0x314dffbe0815a3b4ULL, 0x027990f029623981ULL, 0xcadcd4e59ef40c4dULL, 0x9abfd8766a33735cULL, 
0x0e3ea96b5304a7d0ULL, 0xad0c42d6fc585992ULL, 0x187306c89bc215a9ULL, 0xd4a60abcf3792b95ULL, 
0xf935451de4f21df2ULL, 0xa9538f0419755787ULL, 0xdb9acddff56ca510ULL, 0xd06c98cd5c0975ebULL, 
0xe612a3cb9ecba951ULL, 0xc766e62cfcadaf96ULL, 0xee64435a9752fe72ULL, 0xa192d576b245165aULL, 
0x0a8787bf8ecb74b2ULL, 0x81b3e73d20b49b6fULL, 0x7fa8220ba3b2eceaULL, 0x245731c13ca42499ULL, 
0xb78dbfaf3a8d83bdULL, 0xea1ad565322a1a0bULL, 0x60e61c23a3795013ULL, 0x6606d7e446282b93ULL, 
0x6ca4ecb15c5f91e1ULL, 0x9f626da15c9625f3ULL, 0xe51b38608ef25f57ULL, 0x958a324ceb064572ULL,
};

const siphash_key_t ref_key = { { 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL } };
const hsiphash_key_t ref_hkey = { { 0x0706050403020100UL, 0x0f0e0d0c0b0a0908UL } };

u64 rotl(u64 x, int b)
{
	return (x << b) | (x >> (64 - b));
}

// The published algorithm, written out plainly: c compression rounds per
// block, d finalisation rounds.
u64 model(const unsigned char *m, size_t len, u64 k0, u64 k1, int c, int d)
{
	u64 v[4] = { k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
		     k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL };
	auto round = [&v] {
		v[0] += v[1]; v[1] = rotl(v[1], 13); v[1] ^= v[0]; v[0] = rotl(v[0], 32);
		v[2] += v[3]; v[3] = rotl(v[3], 16); v[3] ^= v[2];
		v[0] += v[3]; v[3] = rotl(v[3], 21); v[3] ^= v[0];
		v[2] += v[1]; v[1] = rotl(v[1], 17); v[1] ^= v[2]; v[2] = rotl(v[2], 32);
	};
	size_t i = 0;
	for (;; i += 8) {
		u64 w = 0;
		bool last = len - i < 8;
		for (size_t j = 0; j < 8 && i + j < len; j++)
			w |= (u64)m[i + j] << (8 * j);
		if (last)
			w |= (u64)(len & 0xff) << 56;
		v[3] ^= w;
		for (int r = 0; r < c; r++)
			round();
		v[0] ^= w;
		if (last)
			break;
	}
	v[2] ^= 0xff;
	for (int r = 0; r < d; r++)
		round();
	return v[0] ^ v[1] ^ v[2] ^ v[3];
}

std::unique_ptr<unsigned char[]> message_at(size_t len, size_t off)
{
	std::unique_ptr<unsigned char[]> p(new unsigned char[len + off ? len + off : 1]);
	for (size_t i = 0; i < len; i++)
		p[off + i] = (unsigned char)i;
	return p;
}

TEST(Siphash, ReferenceVectorsAtEveryAlignment)
{
	for (size_t len = 0; len < 64; len++) {
		ASSERT_EQ(model(message_at(len, 0).get(), len, ref_key.key[0], ref_key.key[1], 2, 4),
			  reference_vectors[len]);
		for (size_t off = 0; off < 8; off++) {
			auto buf = message_at(len, off);
			ASSERT_EQ(__siphash_unaligned(buf.get() + off, len, &ref_key), reference_vectors[len])
				<< len << "@" << off;
			ASSERT_EQ(__hsiphash_unaligned(buf.get() + off, len, &ref_hkey),
				  (u32)model(buf.get() + off, len, ref_key.key[0], ref_key.key[1], 1, 3))
				<< len << "@" << off;
		}
	}
}

// Lengths of 256 and more only contribute their low 8 bits to the last block.
TEST(Siphash, LongBuffersMatchTheModel)
{
	std::mt19937_64 rng(7);
	for (size_t len : { 255, 256, 257, 1000, 4096 + 3 }) {
		std::unique_ptr<unsigned char[]> buf(new unsigned char[len]);
		for (size_t i = 0; i < len; i++)
			buf[i] = (unsigned char)rng();
		siphash_key_t key = { { rng(), rng() } };
		hsiphash_key_t hkey = { { key.key[0], key.key[1] } };
		EXPECT_EQ(__siphash_unaligned(buf.get(), len, &key),
			  model(buf.get(), len, key.key[0], key.key[1], 2, 4));
		EXPECT_EQ(__hsiphash_unaligned(buf.get(), len, &hkey),
			  (u32)model(buf.get(), len, key.key[0], key.key[1], 1, 3));
	}
}

// Each fixed-arity form equals the buffer form over its arguments'
// little-endian bytes in argument order.
TEST(Siphash, FixedArityFormsEqualTheBufferForm)
{
	std::mt19937_64 rng(11);
	for (int round = 0; round < 50; round++) {
		siphash_key_t key = { { rng(), rng() } };
		hsiphash_key_t hkey = { { key.key[0], key.key[1] } };
		u64 a = rng(), b = rng(), c = rng(), d = rng();
		u32 w = (u32)a, x = (u32)b, y = (u32)c, z = (u32)d;
		u64 q[4] = { a, b, c, d };
		u32 h[4] = { w, x, y, z };

		EXPECT_EQ(siphash_1u64(a, &key), __siphash_unaligned(q, 8, &key));
		EXPECT_EQ(siphash_2u64(a, b, &key), __siphash_unaligned(q, 16, &key));
		EXPECT_EQ(siphash_3u64(a, b, c, &key), __siphash_unaligned(q, 24, &key));
		EXPECT_EQ(siphash_4u64(a, b, c, d, &key), __siphash_unaligned(q, 32, &key));
		EXPECT_EQ(siphash_1u32(w, &key), __siphash_unaligned(h, 4, &key));
		EXPECT_EQ(siphash_3u32(w, x, y, &key), __siphash_unaligned(h, 12, &key));
		EXPECT_EQ(hsiphash_1u32(w, &hkey), __hsiphash_unaligned(h, 4, &hkey));
		EXPECT_EQ(hsiphash_2u32(w, x, &hkey), __hsiphash_unaligned(h, 8, &hkey));
		EXPECT_EQ(hsiphash_3u32(w, x, y, &hkey), __hsiphash_unaligned(h, 12, &hkey));
		EXPECT_EQ(hsiphash_4u32(w, x, y, z, &hkey), __hsiphash_unaligned(h, 16, &hkey));
	}
}

} // namespace
