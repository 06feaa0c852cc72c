// CRC-32 in its three forms, CRC-T10DIF and the SHA-1 transform, against
// zlib, bit-at-a-time models and the published check values.  Data sits in
// exact-size heap buffers at every start alignment, so a read past either
// end is caught.
#include <tarel/crc-t10dif.h>
#include <tarel/crc32.h>
#include <tarel/cryptohash.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

std::mt19937 rng(30);

u32 model_reflected(u32 crc, const unsigned char *p, size_t len, u32 poly)
{
	for (size_t i = 0; i < len; i++) {
		crc ^= p[i];
		for (int b = 0; b < 8; b++)
			crc = (crc >> 1) ^ ((crc & 1) ? poly : 0);
	}
	return crc;
}

u32 model_msb_first(u32 crc, const unsigned char *p, size_t len)
{
	for (size_t i = 0; i < len; i++) {
		crc ^= (u32)p[i] << 24;
		for (int b = 0; b < 8; b++)
			crc = (crc << 1) ^ ((crc & 0x80000000U) ? CRC32_POLY_BE : 0);
	}
	return crc;
}

u16 model_t10dif(u16 crc, const unsigned char *p, size_t len)
{
	for (size_t i = 0; i < len; i++) {
		crc ^= (u16)(p[i] << 8);
		for (int b = 0; b < 8; b++)
			crc = (u16)((crc << 1) ^ ((crc & 0x8000) ? 0x8bb7 : 0));
	}
	return crc;
}

// len random bytes in a heap block of exactly that size.
std::unique_ptr<unsigned char[]> random_block(size_t len)
{
	std::unique_ptr<unsigned char[]> p(new unsigned char[len ? len : 1]);
	for (size_t i = 0; i < len; i++)
		p[i] = (unsigned char)rng();
	return p;
}

const unsigned char check_input[] = "123456789";

TEST(Crc32, PublishedCheckValues)
{
	EXPECT_EQ(~crc32_le(~0U, check_input, 9), 0xcbf43926U);
	EXPECT_EQ(~__crc32c_le(~0U, check_input, 9), 0xe3069283U);
	EXPECT_EQ(~crc32_be(~0U, check_input, 9), 0xfc891918U); // CRC-32/BZIP2
	EXPECT_EQ(crc_t10dif(check_input, 9), 0xd0db);
}

TEST(Crc32, ByteTablesHoldTheClassicEntries)
{
	EXPECT_EQ(crc32table_le[0][1], 0x77073096U);
	EXPECT_EQ(crc32ctable_le[0][1], 0xf26b8303U);
	EXPECT_EQ(crc32table_be[0][1], __builtin_bswap32(CRC32_POLY_BE));
}

TEST(Crc32, ZeroLengthChangesNothing)
{
	const unsigned char byte = 0x5a;
	for (u32 crc : { 0U, 1U, 0xffffffffU, 0x12345678U }) {
		EXPECT_EQ(crc32_le(crc, &byte, 0), crc);
		EXPECT_EQ(__crc32c_le(crc, &byte, 0), crc);
		EXPECT_EQ(crc32_be(crc, &byte, 0), crc);
		EXPECT_EQ(crc32_le_shift(crc, 0), crc);
		EXPECT_EQ(__crc32c_le_shift(crc, 0), crc);
		EXPECT_EQ(crc_t10dif_update((u16)crc, &byte, 0), (u16)crc);
	}
}

// Every length up to a few hundred bytes at every start alignment: zlib for
// CRC-32, the bit models for the others.
TEST(Crc32, MatchesReferencesAtEveryAlignment)
{
	for (size_t len = 0; len < 300; len++) {
		for (size_t off = 0; off < 8; off++) {
			auto block = random_block(len + off);
			const unsigned char *p = block.get() + off;
			u32 seed = rng();

			ASSERT_EQ(~crc32_le(~0U, p, len), (u32)crc32(0, p, len)) << len << "@" << off;
			ASSERT_EQ(crc32_le(seed, p, len), model_reflected(seed, p, len, CRC32_POLY_LE));
			ASSERT_EQ(__crc32c_le(seed, p, len), model_reflected(seed, p, len, CRC32C_POLY_LE));
			ASSERT_EQ(crc32_be(seed, p, len), model_msb_first(seed, p, len));
			ASSERT_EQ(crc_t10dif_update((u16)seed, p, len), model_t10dif((u16)seed, p, len));
		}
	}
}

// crc(A then B) = shift(crc(A), len B) ^ crc(B from 0), and zlib agrees.
TEST(Crc32, ShiftCombinesAdjacentPieces)
{
	for (int round = 0; round < 400; round++) {
		size_t la = rng() % 200, lb = rng() % (round < 200 ? 40 : 5000);
		auto block = random_block(la + lb);
		const unsigned char *a = block.get(), *b = a + la;

		u32 whole = crc32_le(0x1234, a, la + lb);
		ASSERT_EQ(crc32_le_shift(crc32_le(0x1234, a, la), lb) ^ crc32_le(0, b, lb), whole);
		u32 whole_c = __crc32c_le(~0U, a, la + lb);
		ASSERT_EQ(__crc32c_le_shift(__crc32c_le(~0U, a, la), lb) ^ __crc32c_le(0, b, lb), whole_c);

		uLong za = crc32(0, a, la), zb = crc32(0, b, lb);
		ASSERT_EQ((u32)crc32_combine(za, zb, lb), (u32)crc32(0, a, la + lb));
		// The same combination through the shift: the shift is linear, so
		// the inversions of the usual CRC cancel.
		u32 via_shift = crc32_le_shift((u32)za, lb) ^ (u32)zb;
		ASSERT_EQ(via_shift, (u32)crc32(0, a, la + lb)) << la << "+" << lb;
	}
}

TEST(CrcT10dif, FallbackAfterStartUpGivesTheSameCrc)
{
	auto block = random_block(777);
	u16 before = crc_t10dif(block.get(), 777);

	EXPECT_EQ(crc_t10dif_mod_init(), 0); // no "crct10dif" hash: table from now on
	EXPECT_EQ(crc_t10dif(block.get(), 777), before);
	EXPECT_EQ(crc_t10dif(check_input, 9), 0xd0db);
	EXPECT_EQ(crc_t10dif_generic(0, check_input, 9), 0xd0db);
}

TEST(Sha1, TransformOfPaddedAbcGivesTheStandardDigest)
{
	// "abc", the 0x80 marker, zeros and the bit length 24 in the last byte;
	// one byte past the start so the words are unaligned.
	std::vector<char> block(65, 0);
	char *msg = block.data() + 1;
	memcpy(msg, "abc", 3);
	msg[3] = (char)0x80;
	msg[63] = 24;

	u32 digest[SHA_DIGEST_WORDS], ws[SHA_WORKSPACE_WORDS];
	sha_init(digest);
	sha_transform(digest, msg, ws);
	const u32 expect[] = { 0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d };
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(digest[i], expect[i]) << i;
}

} // namespace
