/* Synchronous message digests.
 *
 * Temporary: no hash algorithm is registered until the cryptographic API
 * lands (it replaces this file), so every transform request fails with
 * -ENOENT and callers take their own fallbacks. */
#include <crypto/hash.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>

extern "C" {

struct crypto_shash *crypto_alloc_shash(const char *alg_name, u32 type, u32 mask)
{
	return static_cast<struct crypto_shash *>(ERR_PTR(-ENOENT));
}
EXPORT_SYMBOL_GPL(crypto_alloc_shash);

int crypto_shash_update(struct shash_desc *desc, const u8 *data, unsigned int len)
{
	return -ENOENT;
}
EXPORT_SYMBOL_GPL(crypto_shash_update);

} /* extern "C" */
