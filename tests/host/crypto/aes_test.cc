// AES: the FIPS 197 appendix C examples for the three key lengths, in
// place and at odd addresses; key-length refusals; and the four tables
// and the decryption schedule against their defining rules, computed here
// a different way (logarithms for the S-box, plain GF(2^8) products for
// the columns).
#include <gtest/gtest.h>

#include <crypto/aes.h>
#include <tarel/crypto.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Gf {
	u8 exp[512], log[256], s[256], si[256];

	static u8 mul(u8 a, u8 b)
	{
		u8 p = 0;
		while (b) {
			if (b & 1)
				p ^= a;
			a = (u8)((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
			b >>= 1;
		}
		return p;
	}

	Gf()
	{
		// 3 generates the multiplicative group.
		u8 x = 1;
		for (int i = 0; i < 255; i++) {
			exp[i] = exp[i + 255] = x;
			log[x] = (u8)i;
			x = mul(x, 3);
		}
		for (int v = 0; v < 256; v++) {
			u8 inv = v ? exp[255 - log[v]] : 0;
			u8 r = 0x63;
			for (int bit = 0; bit < 8; bit++) {
				int b = ((inv >> bit) ^ (inv >> ((bit + 4) % 8)) ^ (inv >> ((bit + 5) % 8)) ^
					 (inv >> ((bit + 6) % 8)) ^ (inv >> ((bit + 7) % 8))) & 1;
				r ^= (u8)(b << bit);
			}
			s[v] = r;
			si[r] = (u8)v;
		}
	}
};

const Gf gf;

u32 word(u8 b0, u8 b1, u8 b2, u8 b3)
{
	return b0 | b1 << 8 | b2 << 16 | (u32)b3 << 24;
}

u32 rotl(u32 w, int s)
{
	return s ? (w << s) | (w >> (32 - s)) : w;
}

std::vector<u8> unhex(const char *h)
{
	std::vector<u8> v;
	for (; h[0] && h[1]; h += 2)
		v.push_back((u8)std::stoi(std::string(h, 2), nullptr, 16));
	return v;
}

TEST(Aes, TablesFollowTheirRules)
{
	EXPECT_EQ(gf.s[0x00], 0x63);
	EXPECT_EQ(gf.s[0x53], 0xed);
	for (int t = 0; t < 4; t++) {
		for (int x = 0; x < 256; x++) {
			u8 s = gf.s[x], si = gf.si[x];
			ASSERT_EQ(crypto_ft_tab[t][x],
				  rotl(word(Gf::mul(s, 2), s, s, Gf::mul(s, 3)), 8 * t));
			ASSERT_EQ(crypto_fl_tab[t][x], (u32)s << (8 * t));
			ASSERT_EQ(crypto_it_tab[t][x],
				  rotl(word(Gf::mul(si, 14), Gf::mul(si, 9), Gf::mul(si, 13),
					    Gf::mul(si, 11)),
				       8 * t));
			ASSERT_EQ(crypto_il_tab[t][x], (u32)si << (8 * t));
		}
	}
}

u32 inv_mix_column(u32 w)
{
	u8 a[4] = { (u8)w, (u8)(w >> 8), (u8)(w >> 16), (u8)(w >> 24) };
	static const u8 m[4][4] = { { 14, 11, 13, 9 }, { 9, 14, 11, 13 }, { 13, 9, 14, 11 },
				    { 11, 13, 9, 14 } };
	u8 r[4];
	for (int i = 0; i < 4; i++)
		r[i] = Gf::mul(a[0], m[i][0]) ^ Gf::mul(a[1], m[i][1]) ^ Gf::mul(a[2], m[i][2]) ^
		       Gf::mul(a[3], m[i][3]);
	return word(r[0], r[1], r[2], r[3]);
}

TEST(Aes, ScheduleAndInverseSchedule)
{
	// FIPS 197 A.1: the last word of the expansion is b6 63 0c a6.
	crypto_aes_ctx ctx;
	std::vector<u8> key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
	ASSERT_EQ(crypto_aes_expand_key(&ctx, key.data(), 16), 0);
	EXPECT_EQ(ctx.key_length, 16u);
	EXPECT_EQ(ctx.key_enc[43], word(0xb6, 0x63, 0x0c, 0xa6));
	// A.3 (256-bit): w[59] = 70 6c 63 1e.
	key = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
	ASSERT_EQ(crypto_aes_expand_key(&ctx, key.data(), 32), 0);
	EXPECT_EQ(ctx.key_enc[59], word(0x70, 0x6c, 0x63, 0x1e));

	for (unsigned int len : { 16u, 24u, 32u }) {
		SCOPED_TRACE(len);
		std::vector<u8> k(len);
		for (unsigned int i = 0; i < len; i++)
			k[i] = (u8)(i * 29 + 1);
		ASSERT_EQ(crypto_aes_expand_key(&ctx, k.data(), len), 0);
		unsigned int rounds = len / 4 + 6;
		// Round keys in reverse order, InvMixColumns inside.
		for (unsigned int r = 0; r <= rounds; r++) {
			for (unsigned int c = 0; c < 4; c++) {
				u32 enc = ctx.key_enc[4 * (rounds - r) + c];
				u32 want = (r == 0 || r == rounds) ? enc : inv_mix_column(enc);
				ASSERT_EQ(ctx.key_dec[4 * r + c], want) << r << "/" << c;
			}
		}
	}
}

TEST(Aes, BadKeyLengths)
{
	crypto_aes_ctx ctx, before;
	u8 key[40] = {};

	std::memset(&ctx, 0x5a, sizeof(ctx));
	before = ctx;
	for (unsigned int len : { 0u, 15u, 17u, 20u, 31u, 33u }) {
		EXPECT_EQ(crypto_aes_expand_key(&ctx, key, len), -EINVAL) << len;
		EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0) << len;
	}

	// Through the transform: the bad-length flag as well.
	auto mem = std::make_unique<u8[]>(sizeof(crypto_tfm) + sizeof(crypto_aes_ctx));
	std::memset(mem.get(), 0, sizeof(crypto_tfm) + sizeof(crypto_aes_ctx));
	crypto_tfm *tfm = (crypto_tfm *)mem.get();
	for (unsigned int len : { 0u, 15u, 17u, 20u, 31u, 33u }) {
		tfm->crt_flags = 0;
		EXPECT_EQ(crypto_aes_set_key(tfm, key, len), -EINVAL);
		EXPECT_TRUE(tfm->crt_flags & TFM_RES_BAD_KEY_LEN);
	}
	for (unsigned int len : { 16u, 24u, 32u }) {
		tfm->crt_flags = 0;
		EXPECT_EQ(crypto_aes_set_key(tfm, key, len), 0);
		EXPECT_EQ(tfm->crt_flags, 0u);
	}
}

TEST(Aes, Fips197ExamplesAnyAddress)
{
	const struct {
		const char *key, *ct;
	} rows[] = {
		{ "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a" },
		{ "000102030405060708090a0b0c0d0e0f1011121314151617",
		  "dda97ca4864cdfe06eaf70a0ec0d7191" },
		{ "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
		  "8ea2b7ca516745bfeafc49904b496089" },
	};
	const std::vector<u8> pt = unhex("00112233445566778899aabbccddeeff");

	auto mem = std::make_unique<u8[]>(sizeof(crypto_tfm) + sizeof(crypto_aes_ctx));
	std::memset(mem.get(), 0, sizeof(crypto_tfm) + sizeof(crypto_aes_ctx));
	crypto_tfm *tfm = (crypto_tfm *)mem.get();

	for (const auto &row : rows) {
		std::vector<u8> key = unhex(row.key), ct = unhex(row.ct);
		SCOPED_TRACE(key.size());
		ASSERT_EQ(crypto_aes_set_key(tfm, key.data(), key.size()), 0);

		u8 out[16];
		aes_encrypt(tfm, out, pt.data());
		EXPECT_EQ(std::memcmp(out, ct.data(), 16), 0);
		aes_decrypt(tfm, out, ct.data());
		EXPECT_EQ(std::memcmp(out, pt.data(), 16), 0);

		// In place, one byte into an exact-size buffer.
		auto buf = std::make_unique<u8[]>(17);
		std::memcpy(buf.get() + 1, pt.data(), 16);
		aes_encrypt(tfm, buf.get() + 1, buf.get() + 1);
		EXPECT_EQ(std::memcmp(buf.get() + 1, ct.data(), 16), 0);
		aes_decrypt(tfm, buf.get() + 1, buf.get() + 1);
		EXPECT_EQ(std::memcmp(buf.get() + 1, pt.data(), 16), 0);
	}
}

} // namespace
