/* The CRC-T10DIF as the synchronous hash "crct10dif-generic".  The core
 * library's CRC call sets the descriptor context directly, so its layout,
 * one u16 holding the running CRC, is part of the interface. */
#include <crypto/internal/hash.h>
#include <tarel/crc-t10dif.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/unaligned.h>

struct chksum_desc_ctx {
	u16 crc;
};

static struct chksum_desc_ctx *chksum_ctx(struct shash_desc *desc)
{
	return (struct chksum_desc_ctx *)shash_desc_ctx(desc);
}

extern "C" {

int chksum_init(struct shash_desc *desc)
{
	chksum_ctx(desc)->crc = 0;
	return 0;
}

int chksum_update(struct shash_desc *desc, const u8 *data, unsigned int length)
{
	struct chksum_desc_ctx *ctx = chksum_ctx(desc);

	ctx->crc = crc_t10dif_generic(ctx->crc, data, length);
	return 0;
}

/* The digest is the CRC in the processor's (little-endian) order. */
int chksum_final(struct shash_desc *desc, u8 *out)
{
	put_unaligned_le16(chksum_ctx(desc)->crc, out);
	return 0;
}

int chksum_finup(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *out)
{
	put_unaligned_le16(crc_t10dif_generic(chksum_ctx(desc)->crc, data, len), out);
	return 0;
}

/* A digest has no init before it: the descriptor is not read. */
int chksum_digest(struct shash_desc *desc, const u8 *data, unsigned int length, u8 *out)
{
	put_unaligned_le16(crc_t10dif_generic(0, data, length), out);
	return 0;
}

} /* extern "C" */

static struct shash_alg alg = {
	.init = chksum_init,
	.update = chksum_update,
	.final = chksum_final,
	.finup = chksum_finup,
	.digest = chksum_digest,
	.descsize = sizeof(struct chksum_desc_ctx),
	.digestsize = CRC_T10DIF_DIGEST_SIZE,
	.base = {
		.cra_blocksize = 1,
		.cra_priority = 100,
		.cra_name = "crct10dif",
		.cra_driver_name = "crct10dif-generic",
	},
};

extern "C" {

int __init crct10dif_mod_init(void)
{
	return crypto_register_shash(&alg);
}

void __exit crct10dif_mod_fini(void)
{
	crypto_unregister_shash(&alg);
}

} /* extern "C" */

device_initcall(crct10dif_mod_init);
