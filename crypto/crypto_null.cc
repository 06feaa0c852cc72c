/* The null algorithms: "cipher_null" (single block), "ecb(cipher_null)"
 * (legacy block cipher, which also serves the symmetric-key interface),
 * "compress_null" and "digest_null", all identity transforms; and the
 * default null skcipher that AEAD generators share to copy data, under a
 * mutex with a user count. */
#include <crypto/algapi.h>
#include <crypto/internal/hash.h>
#include <crypto/internal/skcipher.h>
#include <crypto/null.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/mutex.h>
#include <tarel/string.h>

#include "internal.h"

static DEFINE_MUTEX(crypto_default_null_skcipher_lock);
static struct crypto_skcipher *crypto_default_null_skcipher;
static int crypto_default_null_skcipher_refcnt;

static int null_compress(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
			 unsigned int *dlen)
{
	if (slen > *dlen)
		return -EINVAL;
	memcpy(dst, src, slen);
	*dlen = slen;
	return 0;
}

static int null_init(struct shash_desc *desc)
{
	return 0;
}

static int null_update(struct shash_desc *desc, const u8 *data, unsigned int len)
{
	return 0;
}

static int null_final(struct shash_desc *desc, u8 *out)
{
	return 0;
}

static int null_digest(struct shash_desc *desc, const u8 *data, unsigned int length, u8 *out)
{
	return 0;
}

static int null_hash_setkey(struct crypto_shash *tfm, const u8 *key, unsigned int keylen)
{
	return 0;
}

static int null_setkey(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen)
{
	return 0;
}

static void null_crypt(struct crypto_tfm *tfm, u8 *dst, const u8 *src)
{
	memcpy(dst, src, NULL_BLOCK_SIZE);
}

static int skcipher_null_crypt(struct blkcipher_desc *desc, struct scatterlist *dst,
			       struct scatterlist *src, unsigned int nbytes)
{
	struct blkcipher_walk walk;
	int err;

	blkcipher_walk_init(&walk, dst, src, nbytes);
	err = blkcipher_walk_virt(desc, &walk);

	while (walk.nbytes) {
		if (walk.src.virt.addr != walk.dst.virt.addr)
			memcpy(walk.dst.virt.addr, walk.src.virt.addr, walk.nbytes);
		err = blkcipher_walk_done(desc, &walk, 0);
	}

	return err;
}

static struct shash_alg digest_null = {
	.init = null_init,
	.update = null_update,
	.final = null_final,
	.finup = nullptr,
	.digest = null_digest,
	.setkey = null_hash_setkey,
	.descsize = 0,
	.digestsize = NULL_DIGEST_SIZE,
	.base = {
		.cra_blocksize = NULL_BLOCK_SIZE,
		.cra_name = "digest_null",
	},
};

static struct crypto_alg null_algs[3] = {
	{
		.cra_flags = CRA_TYPE_CIPHER,
		.cra_blocksize = NULL_BLOCK_SIZE,
		.cra_ctxsize = 0,
		.cra_name = "cipher_null",
		.cra_u = { .cipher = { .cia_min_keysize = NULL_KEY_SIZE,
				       .cia_max_keysize = NULL_KEY_SIZE,
				       .cia_setkey = null_setkey,
				       .cia_encrypt = null_crypt,
				       .cia_decrypt = null_crypt } },
	},
	{
		.cra_flags = CRA_TYPE_BLKCIPHER,
		.cra_blocksize = NULL_BLOCK_SIZE,
		.cra_ctxsize = 0,
		.cra_priority = 100,
		.cra_name = "ecb(cipher_null)",
		.cra_driver_name = "ecb-cipher_null",
		.cra_type = &crypto_blkcipher_type,
		.cra_u = { .blkcipher = { .setkey = null_setkey,
					  .encrypt = skcipher_null_crypt,
					  .decrypt = skcipher_null_crypt,
					  .min_keysize = NULL_KEY_SIZE,
					  .max_keysize = NULL_KEY_SIZE,
					  .ivsize = NULL_IV_SIZE } },
	},
	{
		.cra_flags = CRA_TYPE_COMPRESS,
		.cra_blocksize = NULL_BLOCK_SIZE,
		.cra_ctxsize = 0,
		.cra_name = "compress_null",
		.cra_u = { .compress = { .coa_compress = null_compress,
					 .coa_decompress = null_compress } },
	},
};

extern "C" {

struct crypto_skcipher *crypto_get_default_null_skcipher(void)
{
	struct crypto_skcipher *tfm;

	mutex_lock(&crypto_default_null_skcipher_lock);
	tfm = crypto_default_null_skcipher;

	if (!tfm) {
		tfm = crypto_alloc_skcipher("ecb(cipher_null)", 0, CRA_ASYNC);
		if (IS_ERR(tfm))
			goto unlock;

		crypto_default_null_skcipher = tfm;
	}

	crypto_default_null_skcipher_refcnt++;

unlock:
	mutex_unlock(&crypto_default_null_skcipher_lock);

	return tfm;
}
EXPORT_SYMBOL_GPL(crypto_get_default_null_skcipher);

void crypto_put_default_null_skcipher(void)
{
	mutex_lock(&crypto_default_null_skcipher_lock);
	if (!--crypto_default_null_skcipher_refcnt) {
		crypto_free_skcipher(crypto_default_null_skcipher);
		crypto_default_null_skcipher = nullptr;
	}
	mutex_unlock(&crypto_default_null_skcipher_lock);
}
EXPORT_SYMBOL_GPL(crypto_put_default_null_skcipher);

int __init crypto_null_mod_init(void)
{
	int ret = crypto_register_algs(null_algs, ARRAY_SIZE(null_algs));

	if (ret < 0)
		return ret;

	ret = crypto_register_shash(&digest_null);
	if (ret < 0)
		crypto_unregister_algs(null_algs, ARRAY_SIZE(null_algs));

	return ret;
}

void __exit crypto_null_mod_fini(void)
{
	crypto_unregister_shash(&digest_null);
	crypto_unregister_algs(null_algs, ARRAY_SIZE(null_algs));
}

} /* extern "C" */

device_initcall(crypto_null_mod_init);
