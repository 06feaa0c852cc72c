/* SHA-1 of FIPS 180-4 as a synchronous hash, on the core library's
 * compression function; the buffering and padding are those of SHA-256.
 * The state is cleared after final, the work area after each update. */
#include <crypto/internal/hash.h>
#include <crypto/sha.h>
#include <crypto/sha_base.h>
#include <tarel/cryptohash.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/string.h>

extern "C" {

const u8 sha1_zero_message_hash[SHA1_DIGEST_SIZE] = {
	0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
	0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09,
};
EXPORT_SYMBOL_GPL(sha1_zero_message_hash);

void sha1_generic_block_fn(struct sha1_state *sst, const u8 *src, int blocks)
{
	u32 temp[SHA_WORKSPACE_WORDS];

	while (blocks--) {
		sha_transform(sst->state, (const char *)src, temp);
		src += SHA1_BLOCK_SIZE;
	}
	memzero_explicit(temp, sizeof(temp));
}

static struct sha1_state *sha1_ctx(struct shash_desc *desc)
{
	return (struct sha1_state *)shash_desc_ctx(desc);
}

int sha1_base_init(struct shash_desc *desc)
{
	struct sha1_state *sctx = sha1_ctx(desc);

	sctx->state[0] = SHA1_H0;
	sctx->state[1] = SHA1_H1;
	sctx->state[2] = SHA1_H2;
	sctx->state[3] = SHA1_H3;
	sctx->state[4] = SHA1_H4;
	sctx->count = 0;
	return 0;
}

int crypto_sha1_update(struct shash_desc *desc, const u8 *data, unsigned int len)
{
	struct sha1_state *sctx = sha1_ctx(desc);

	sha_base_do_update(&sctx->count, sctx->buffer, data, len,
			   [sctx](const u8 *src, int blocks) { sha1_generic_block_fn(sctx, src, blocks); });
	return 0;
}
EXPORT_SYMBOL(crypto_sha1_update);

int sha1_final(struct shash_desc *desc, u8 *out)
{
	struct sha1_state *sctx = sha1_ctx(desc);

	sha_base_do_finalize(sctx->count, sctx->buffer, [sctx](const u8 *src, int blocks) {
		sha1_generic_block_fn(sctx, src, blocks);
	});
	sha_base_write_digest(sctx->state, SHA1_DIGEST_SIZE, out);
	memzero_explicit(sctx, sizeof(*sctx));
	return 0;
}

int crypto_sha1_finup(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *out)
{
	crypto_sha1_update(desc, data, len);
	return sha1_final(desc, out);
}
EXPORT_SYMBOL(crypto_sha1_finup);

} /* extern "C" */

static struct shash_alg sha1_alg = {
	.init = sha1_base_init,
	.update = crypto_sha1_update,
	.final = sha1_final,
	.finup = crypto_sha1_finup,
	.descsize = sizeof(struct sha1_state),
	.digestsize = SHA1_DIGEST_SIZE,
	.base = {
		.cra_blocksize = SHA1_BLOCK_SIZE,
		.cra_priority = 100,
		.cra_name = "sha1",
		.cra_driver_name = "sha1-generic",
	},
};

extern "C" {

int __init sha1_generic_mod_init(void)
{
	return crypto_register_shash(&sha1_alg);
}

void __exit sha1_generic_mod_fini(void)
{
	crypto_unregister_shash(&sha1_alg);
}

} /* extern "C" */

device_initcall(sha1_generic_mod_init);
