/* CRC-T10DIF through the "crct10dif" hash, so that an accelerated form
 * registered with the cryptographic API serves it; the table-driven form
 * when no such hash was obtained at start-up.  The hash's two-byte
 * context is the running CRC. */
#include <crypto/hash.h>
#include <tarel/crc-t10dif.h>
#include <tarel/err.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/jump_label.h>

static struct crypto_shash *crct10dif_tfm;
static DEFINE_STATIC_KEY_FALSE(crct10dif_fallback);

extern "C" {

u16 crc_t10dif_update(u16 crc, const unsigned char *buffer, size_t len)
{
	/* Before the transform is looked up there is none to call either. */
	if (static_branch_unlikely(&crct10dif_fallback) || !crct10dif_tfm)
		return crc_t10dif_generic(crc, buffer, len);

	SHASH_DESC_ON_STACK(desc, CRC_T10DIF_DIGEST_SIZE);
	desc->tfm = crct10dif_tfm;
	__builtin_memcpy(shash_desc_ctx(desc), &crc, sizeof(crc));
	/* The update of this algorithm does not fail. */
	(void)crypto_shash_update(desc, buffer, len);
	__builtin_memcpy(&crc, shash_desc_ctx(desc), sizeof(crc));
	return crc;
}
EXPORT_SYMBOL(crc_t10dif_update);

u16 crc_t10dif(const unsigned char *buffer, size_t len)
{
	return crc_t10dif_update(0, buffer, len);
}
EXPORT_SYMBOL(crc_t10dif);

int __init crc_t10dif_mod_init(void)
{
	struct crypto_shash *tfm = crypto_alloc_shash("crct10dif", 0, 0);

	if (IS_ERR(tfm)) {
		static_branch_enable(&crct10dif_fallback);
		tfm = nullptr;
	}
	crct10dif_tfm = tfm;
	return 0;
}

} /* extern "C" */

device_initcall(crc_t10dif_mod_init);
