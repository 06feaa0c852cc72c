/* AES of FIPS 197 as a single-block cipher, on four families of 32-bit
 * lookup tables: every round is 16 lookups and exclusive-ors.  Decryption
 * runs the equivalent inverse cipher with a schedule prepared at key
 * setting.  The tables are computed at build time from the S-box, itself
 * computed from its definition (the multiplicative inverse in GF(2^8)
 * followed by the affine map). */
#include <crypto/aes.h>
#include <tarel/crypto.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/unaligned.h>

#include "internal.h"

namespace {

/* Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1. */
constexpr u8 gf_mul(u8 a, u8 b)
{
	u8 p = 0;

	for (int i = 0; i < 8; i++) {
		if (b & 1)
			p ^= a;
		a = (u8)((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
		b >>= 1;
	}
	return p;
}

constexpr u8 gf_inv(u8 a)
{
	if (!a)
		return 0;
	for (unsigned int b = 1; b < 256; b++)
		if (gf_mul(a, (u8)b) == 1)
			return (u8)b;
	return 0;
}

constexpr u8 rotl8(u8 x, unsigned int s)
{
	return (u8)((x << s) | (x >> (8 - s)));
}

struct sboxes {
	u8 s[256];
	u8 si[256];
};

constexpr sboxes make_sboxes()
{
	sboxes t{};

	for (unsigned int x = 0; x < 256; x++) {
		u8 b = gf_inv((u8)x);
		u8 s = (u8)(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);

		t.s[x] = s;
		t.si[s] = (u8)x;
	}
	return t;
}

constexpr sboxes aes_sbox = make_sboxes();

constexpr u32 bytes(u8 b0, u8 b1, u8 b2, u8 b3)
{
	return (u32)b0 | (u32)b1 << 8 | (u32)b2 << 16 | (u32)b3 << 24;
}

constexpr u32 rol32(u32 w, unsigned int s)
{
	return s ? (w << s) | (w >> (32 - s)) : w;
}

struct table {
	u32 t[4][256];
};

enum class kind { ft, fl, it, il };

constexpr table make_table(kind k)
{
	table tab{};

	for (unsigned int x = 0; x < 256; x++) {
		u8 s = aes_sbox.s[x], si = aes_sbox.si[x];
		u32 w = 0;

		switch (k) {
		case kind::ft:
			w = bytes(gf_mul(s, 2), s, s, gf_mul(s, 3));
			break;
		case kind::fl:
			w = s;
			break;
		case kind::it:
			w = bytes(gf_mul(si, 14), gf_mul(si, 9), gf_mul(si, 13), gf_mul(si, 11));
			break;
		case kind::il:
			w = si;
			break;
		}
		for (unsigned int t = 0; t < 4; t++)
			tab.t[t][x] = rol32(w, 8 * t);
	}
	return tab;
}

constexpr table ft = make_table(kind::ft);
constexpr table fl = make_table(kind::fl);
constexpr table it = make_table(kind::it);
constexpr table il = make_table(kind::il);

} // namespace

/* The tables, filled at build time: entry x of table t is the word of the
 * table's rule for x, rotated left by 8t bits. */
#define AES_E(T, n, x) T.t[n][x]
#define AES_E4(T, n, x) AES_E(T, n, x), AES_E(T, n, x + 1), AES_E(T, n, x + 2), AES_E(T, n, x + 3)
#define AES_E16(T, n, x)                                                         \
	AES_E4(T, n, x), AES_E4(T, n, x + 4), AES_E4(T, n, x + 8), AES_E4(T, n, x + 12)
#define AES_E64(T, n, x)                                                         \
	AES_E16(T, n, x), AES_E16(T, n, x + 16), AES_E16(T, n, x + 32), AES_E16(T, n, x + 48)
#define AES_E256(T, n)                                                           \
	AES_E64(T, n, 0), AES_E64(T, n, 64), AES_E64(T, n, 128), AES_E64(T, n, 192)
#define AES_TABLE(T) { { AES_E256(T, 0) }, { AES_E256(T, 1) }, { AES_E256(T, 2) }, { AES_E256(T, 3) } }

extern "C" {

const u32 crypto_ft_tab[4][256] = AES_TABLE(ft);
EXPORT_SYMBOL_GPL(crypto_ft_tab);
const u32 crypto_fl_tab[4][256] = AES_TABLE(fl);
EXPORT_SYMBOL_GPL(crypto_fl_tab);
const u32 crypto_it_tab[4][256] = AES_TABLE(it);
EXPORT_SYMBOL_GPL(crypto_it_tab);
const u32 crypto_il_tab[4][256] = AES_TABLE(il);
EXPORT_SYMBOL_GPL(crypto_il_tab);

} /* extern "C" */

namespace {

constexpr u8 rco_tab[10] = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36 };

constexpr u8 byte(u32 x, unsigned int n)
{
	return (u8)(x >> (8 * n));
}

/* SubWord of the key expansion. */
inline u32 ls_box(u32 x)
{
	return crypto_fl_tab[0][byte(x, 0)] ^ crypto_fl_tab[1][byte(x, 1)] ^
	       crypto_fl_tab[2][byte(x, 2)] ^ crypto_fl_tab[3][byte(x, 3)];
}

/* InvMixColumns of one word: the inverse round table applied to the
 * S-box image (byte 0 of the last forward table) undoes the inverse
 * substitution it contains. */
inline u32 inv_mix_column(u32 x)
{
	return crypto_it_tab[0][crypto_fl_tab[0][byte(x, 0)]] ^
	       crypto_it_tab[1][crypto_fl_tab[0][byte(x, 1)]] ^
	       crypto_it_tab[2][crypto_fl_tab[0][byte(x, 2)]] ^
	       crypto_it_tab[3][crypto_fl_tab[0][byte(x, 3)]];
}

/* One round: column c takes row r from column (c + r * dir) mod 4 (dir 1
 * for ShiftRows, 3 for its inverse). */
template <unsigned int dir>
inline void aes_round(const u32 (*tab)[256], u32 *out, const u32 *in, const u32 *rk)
{
#pragma GCC unroll 4
	for (unsigned int c = 0; c < 4; c++)
		out[c] = tab[0][byte(in[c], 0)] ^ tab[1][byte(in[(c + dir) & 3], 1)] ^
			 tab[2][byte(in[(c + 2 * dir) & 3], 2)] ^
			 tab[3][byte(in[(c + 3 * dir) & 3], 3)] ^ rk[c];
}

unsigned int aes_rounds(const struct crypto_aes_ctx *ctx)
{
	return ctx->key_length > 24 ? 14 : ctx->key_length > 16 ? 12 : 10;
}

template <unsigned int dir>
inline void aes_crypt(const u32 (*inner)[256], const u32 (*last)[256], const u32 *rk,
		      unsigned int rounds, u8 *out, const u8 *in)
{
	u32 a[4], b[4];

	for (unsigned int c = 0; c < 4; c++)
		a[c] = get_unaligned_le32(in + 4 * c) ^ rk[c];

	/* Rounds alternate between the two state copies; the count is
	 * even (10, 12 or 14), so the last one lands in a. */
#pragma GCC unroll 7
	for (unsigned int r = 1; r < rounds - 1; r += 2) {
		aes_round<dir>(inner, b, a, rk + 4 * r);
		aes_round<dir>(inner, a, b, rk + 4 * (r + 1));
	}
	aes_round<dir>(inner, b, a, rk + 4 * (rounds - 1));
	aes_round<dir>(last, a, b, rk + 4 * rounds);

	for (unsigned int c = 0; c < 4; c++)
		put_unaligned_le32(a[c], out + 4 * c);
}

struct crypto_aes_ctx *aes_ctx(struct crypto_tfm *tfm)
{
	return (struct crypto_aes_ctx *)crypto_tfm_ctx(tfm);
}

} // namespace

extern "C" {

int crypto_aes_expand_key(struct crypto_aes_ctx *ctx, const u8 *in_key, unsigned int key_len)
{
	unsigned int nk = key_len / 4, words;
	u32 *ek = ctx->key_enc;

	if (key_len != AES_KEYSIZE_128 && key_len != AES_KEYSIZE_192 && key_len != AES_KEYSIZE_256)
		return -EINVAL;

	ctx->key_length = key_len;
	words = key_len + 28;

	for (unsigned int i = 0; i < nk; i++)
		ek[i] = get_unaligned_le32(in_key + 4 * i);

	for (unsigned int i = nk; i < words; i++) {
		u32 t = ek[i - 1];

		if (i % nk == 0)
			t = ls_box(rol32(t, 24)) ^ rco_tab[i / nk - 1];
		else if (nk > 6 && i % nk == 4)
			t = ls_box(t);
		ek[i] = ek[i - nk] ^ t;
	}

	/* The equivalent inverse cipher: the round keys in reverse round
	 * order, InvMixColumns on all but the first and last. */
	for (unsigned int i = 0; i < 4; i++) {
		ctx->key_dec[i] = ek[words - 4 + i];
		ctx->key_dec[words - 4 + i] = ek[i];
	}
	for (unsigned int i = 4; i < key_len + 24; i++)
		ctx->key_dec[key_len + 24 - (i & ~3u) + (i & 3)] = inv_mix_column(ek[i]);

	return 0;
}
EXPORT_SYMBOL_GPL(crypto_aes_expand_key);

int crypto_aes_set_key(struct crypto_tfm *tfm, const u8 *in_key, unsigned int key_len)
{
	int ret = crypto_aes_expand_key(aes_ctx(tfm), in_key, key_len);

	if (!ret)
		return 0;

	crypto_tfm_set_flags(tfm, TFM_RES_BAD_KEY_LEN);
	return -EINVAL;
}
EXPORT_SYMBOL_GPL(crypto_aes_set_key);

void aes_encrypt(struct crypto_tfm *tfm, u8 *out, const u8 *in)
{
	const struct crypto_aes_ctx *ctx = aes_ctx(tfm);

	aes_crypt<1>(crypto_ft_tab, crypto_fl_tab, ctx->key_enc, aes_rounds(ctx), out, in);
}

void aes_decrypt(struct crypto_tfm *tfm, u8 *out, const u8 *in)
{
	const struct crypto_aes_ctx *ctx = aes_ctx(tfm);

	aes_crypt<3>(crypto_it_tab, crypto_il_tab, ctx->key_dec, aes_rounds(ctx), out, in);
}

} /* extern "C" */

static struct crypto_alg aes_alg = {
	.cra_flags = CRA_TYPE_CIPHER,
	.cra_blocksize = AES_BLOCK_SIZE,
	.cra_ctxsize = sizeof(struct crypto_aes_ctx),
	.cra_priority = 100,
	.cra_name = "aes",
	.cra_driver_name = "aes-generic",
	.cra_u = { .cipher = { .cia_min_keysize = AES_MIN_KEY_SIZE,
			       .cia_max_keysize = AES_MAX_KEY_SIZE,
			       .cia_setkey = crypto_aes_set_key,
			       .cia_encrypt = aes_encrypt,
			       .cia_decrypt = aes_decrypt } },
};

extern "C" {

int __init aes_init(void)
{
	return crypto_register_alg(&aes_alg);
}

void __exit aes_fini(void)
{
	crypto_unregister_alg(&aes_alg);
}

} /* extern "C" */

device_initcall(aes_init);
