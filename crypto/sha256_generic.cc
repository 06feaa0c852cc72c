/* SHA-256 and SHA-224 of FIPS 180-4 as synchronous hashes: one state
 * layout, one update and one finalisation; the two differ only in their
 * initial values and digest length.  The state is cleared after final and
 * the message schedule after every compression. */
#include <crypto/internal/hash.h>
#include <crypto/sha.h>
#include <crypto/sha_base.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/string.h>
#include <tarel/unaligned.h>

extern "C" {

const u8 sha224_zero_message_hash[SHA224_DIGEST_SIZE] = {
	0xd1, 0x4a, 0x02, 0x8c, 0x2a, 0x3a, 0x2b, 0xc9, 0x47, 0x61, 0x02, 0xbb, 0x28, 0x82,
	0x34, 0xc4, 0x15, 0xa2, 0xb0, 0x1f, 0x82, 0x8e, 0xa6, 0x2a, 0xc5, 0xb3, 0xe4, 0x2f,
};
EXPORT_SYMBOL_GPL(sha224_zero_message_hash);

const u8 sha256_zero_message_hash[SHA256_DIGEST_SIZE] = {
	0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
	0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55,
};
EXPORT_SYMBOL_GPL(sha256_zero_message_hash);

} /* extern "C" */

namespace {

constexpr u32 sha256_k[64] = {
	0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
	0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
	0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
	0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
	0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
	0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
	0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
	0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr u32 ror32(u32 w, unsigned int s)
{
	return (w >> s) | (w << (32 - s));
}

inline u32 Ch(u32 x, u32 y, u32 z)
{
	return z ^ (x & (y ^ z));
}

inline u32 Maj(u32 x, u32 y, u32 z)
{
	return (x & y) | (z & (x | y));
}

inline u32 e0(u32 x)
{
	return ror32(x, 2) ^ ror32(x, 13) ^ ror32(x, 22);
}

inline u32 e1(u32 x)
{
	return ror32(x, 6) ^ ror32(x, 11) ^ ror32(x, 25);
}

inline u32 s0(u32 x)
{
	return ror32(x, 7) ^ ror32(x, 18) ^ (x >> 3);
}

inline u32 s1(u32 x)
{
	return ror32(x, 17) ^ ror32(x, 19) ^ (x >> 10);
}

struct sha256_state *sha256_ctx(struct shash_desc *desc)
{
	return (struct sha256_state *)shash_desc_ctx(desc);
}

int sha256_base_init_with(struct shash_desc *desc, const u32 (&h)[8])
{
	struct sha256_state *sctx = sha256_ctx(desc);

	memcpy(sctx->state, h, sizeof(sctx->state));
	sctx->count = 0;
	return 0;
}

} // namespace

extern "C" {

void sha256_transform(u32 *state, const u8 *input)
{
	u32 a, b, c, d, e, f, g, h;
	u32 W[64];
	int i;

	for (i = 0; i < 16; i++)
		W[i] = get_unaligned_be32(input + 4 * i);
#pragma GCC unroll 48
	for (i = 16; i < 64; i++)
		W[i] = s1(W[i - 2]) + W[i - 7] + s0(W[i - 15]) + W[i - 16];

	a = state[0];
	b = state[1];
	c = state[2];
	d = state[3];
	e = state[4];
	f = state[5];
	g = state[6];
	h = state[7];

#pragma GCC unroll 64
	for (i = 0; i < 64; i++) {
		u32 t1 = h + e1(e) + Ch(e, f, g) + sha256_k[i] + W[i];
		u32 t2 = e0(a) + Maj(a, b, c);

		h = g;
		g = f;
		f = e;
		e = d + t1;
		d = c;
		c = b;
		b = a;
		a = t1 + t2;
	}

	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
	state[4] += e;
	state[5] += f;
	state[6] += g;
	state[7] += h;

	/* No message words stay behind on the stack. */
	memzero_explicit(W, sizeof(W));
}
EXPORT_SYMBOL_GPL(sha256_transform);

void sha256_generic_block_fn(struct sha256_state *sst, const u8 *src, int blocks)
{
	while (blocks--) {
		sha256_transform(sst->state, src);
		src += SHA256_BLOCK_SIZE;
	}
}

int sha224_base_init(struct shash_desc *desc)
{
	static const u32 h[8] = { SHA224_H0, SHA224_H1, SHA224_H2, SHA224_H3,
				  SHA224_H4, SHA224_H5, SHA224_H6, SHA224_H7 };

	return sha256_base_init_with(desc, h);
}

int sha256_base_init(struct shash_desc *desc)
{
	static const u32 h[8] = { SHA256_H0, SHA256_H1, SHA256_H2, SHA256_H3,
				  SHA256_H4, SHA256_H5, SHA256_H6, SHA256_H7 };

	return sha256_base_init_with(desc, h);
}

int crypto_sha256_update(struct shash_desc *desc, const u8 *data, unsigned int len)
{
	struct sha256_state *sctx = sha256_ctx(desc);

	sha_base_do_update(&sctx->count, sctx->buf, data, len, [sctx](const u8 *src, int blocks) {
		sha256_generic_block_fn(sctx, src, blocks);
	});
	return 0;
}
EXPORT_SYMBOL(crypto_sha256_update);

int sha256_final(struct shash_desc *desc, u8 *out)
{
	struct sha256_state *sctx = sha256_ctx(desc);

	sha_base_do_finalize(sctx->count, sctx->buf, [sctx](const u8 *src, int blocks) {
		sha256_generic_block_fn(sctx, src, blocks);
	});
	sha_base_write_digest(sctx->state, crypto_shash_digestsize(desc->tfm), out);
	memzero_explicit(sctx, sizeof(*sctx));
	return 0;
}

int crypto_sha256_finup(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *hash)
{
	crypto_sha256_update(desc, data, len);
	return sha256_final(desc, hash);
}
EXPORT_SYMBOL(crypto_sha256_finup);

} /* extern "C" */

static struct shash_alg sha256_algs[2] = {
	{
		.init = sha256_base_init,
		.update = crypto_sha256_update,
		.final = sha256_final,
		.finup = crypto_sha256_finup,
		.descsize = sizeof(struct sha256_state),
		.digestsize = SHA256_DIGEST_SIZE,
		.base = {
			.cra_blocksize = SHA256_BLOCK_SIZE,
			.cra_priority = 100,
			.cra_name = "sha256",
			.cra_driver_name = "sha256-generic",
		},
	},
	{
		.init = sha224_base_init,
		.update = crypto_sha256_update,
		.final = sha256_final,
		.finup = crypto_sha256_finup,
		.descsize = sizeof(struct sha256_state),
		.digestsize = SHA224_DIGEST_SIZE,
		.base = {
			.cra_blocksize = SHA224_BLOCK_SIZE,
			.cra_priority = 100,
			.cra_name = "sha224",
			.cra_driver_name = "sha224-generic",
		},
	},
};

extern "C" {

int __init sha256_generic_mod_init(void)
{
	return crypto_register_shashes(sha256_algs, ARRAY_SIZE(sha256_algs));
}

void __exit sha256_generic_mod_fini(void)
{
	crypto_unregister_shashes(sha256_algs, ARRAY_SIZE(sha256_algs));
}

} /* extern "C" */

device_initcall(sha256_generic_mod_init);
