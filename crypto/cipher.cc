/* The single-block cipher front end: a checking setkey that hands the
 * algorithm an aligned key, and encrypt and decrypt wrappers that bounce a
 * misaligned block through an aligned buffer on the stack.  Registration
 * keeps this kind's blocks at 16 bytes and its masks at 15 or less. */
#include <tarel/crypto.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"

#define MAX_CIPHER_BLOCKSIZE 16
#define MAX_CIPHER_ALIGNMASK 15

static int setkey_unaligned(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen)
{
	struct cipher_alg *cia = &tfm->__crt_alg->cra_cipher;
	unsigned long alignmask = crypto_tfm_alg_alignmask(tfm);
	u8 *buffer, *alignbuffer;
	int ret;

	buffer = (u8 *)kmalloc(keylen + alignmask, GFP_ATOMIC);
	if (!buffer)
		return -ENOMEM;

	alignbuffer = (u8 *)ALIGN((unsigned long)buffer, alignmask + 1);
	memcpy(alignbuffer, key, keylen);
	ret = cia->cia_setkey(tfm, alignbuffer, keylen);
	memzero_explicit(alignbuffer, keylen);
	kfree(buffer);
	return ret;
}

static int setkey(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen)
{
	struct cipher_alg *cia = &tfm->__crt_alg->cra_cipher;
	unsigned long alignmask = crypto_tfm_alg_alignmask(tfm);

	tfm->crt_flags &= ~TFM_RES_MASK;
	if (keylen < cia->cia_min_keysize || keylen > cia->cia_max_keysize) {
		tfm->crt_flags |= TFM_RES_BAD_KEY_LEN;
		return -EINVAL;
	}

	if ((unsigned long)key & alignmask)
		return setkey_unaligned(tfm, key, keylen);

	return cia->cia_setkey(tfm, key, keylen);
}

static void cipher_crypt_unaligned(void (*fn)(struct crypto_tfm *, u8 *, const u8 *),
				   struct crypto_tfm *tfm, u8 *dst, const u8 *src)
{
	unsigned long alignmask = crypto_tfm_alg_alignmask(tfm);
	unsigned int size = crypto_tfm_alg_blocksize(tfm);
	u8 buffer[MAX_CIPHER_BLOCKSIZE + MAX_CIPHER_ALIGNMASK];
	u8 *tmp = (u8 *)ALIGN((unsigned long)buffer, alignmask + 1);

	memcpy(tmp, src, size);
	fn(tfm, tmp, tmp);
	memcpy(dst, tmp, size);
	memzero_explicit(buffer, sizeof(buffer));
}

/* The algorithm's operation, through the stack buffer when a pointer is
 * misaligned. */
template <bool encrypt>
static void cipher_crypt_checked(struct crypto_tfm *tfm, u8 *dst, const u8 *src)
{
	unsigned long alignmask = crypto_tfm_alg_alignmask(tfm);
	struct cipher_alg *cipher = &tfm->__crt_alg->cra_cipher;
	void (*fn)(struct crypto_tfm *, u8 *, const u8 *) =
		encrypt ? cipher->cia_encrypt : cipher->cia_decrypt;

	if (unlikely(((unsigned long)dst | (unsigned long)src) & alignmask)) {
		cipher_crypt_unaligned(fn, tfm, dst, src);
		return;
	}

	fn(tfm, dst, src);
}

extern "C" int crypto_init_cipher_ops(struct crypto_tfm *tfm)
{
	struct cipher_tfm *ops = &tfm->crt_cipher;
	struct cipher_alg *cipher = &tfm->__crt_alg->cra_cipher;

	ops->cit_setkey = setkey;
	ops->cit_encrypt_one =
		crypto_tfm_alg_alignmask(tfm) ? cipher_crypt_checked<true> : cipher->cia_encrypt;
	ops->cit_decrypt_one =
		crypto_tfm_alg_alignmask(tfm) ? cipher_crypt_checked<false> : cipher->cia_decrypt;

	return 0;
}
