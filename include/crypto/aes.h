/* AES of FIPS 197: sizes, the per-transform key schedules, and the tables
 * and key expansion shared with other implementations. */
#ifndef _CRYPTO_AES_H
#define _CRYPTO_AES_H

#include <tarel/types.h>

#define AES_MIN_KEY_SIZE 16
#define AES_MAX_KEY_SIZE 32
#define AES_KEYSIZE_128 16
#define AES_KEYSIZE_192 24
#define AES_KEYSIZE_256 32
#define AES_BLOCK_SIZE 16
#define AES_MAX_KEYLENGTH (15 * 16)
#define AES_MAX_KEYLENGTH_U32 (AES_MAX_KEYLENGTH / sizeof(u32))

/* Round keys, 4 words each, in the order they are applied; key_dec is in
 * the equivalent-inverse-cipher form. */
struct crypto_aes_ctx {
	u32 key_enc[AES_MAX_KEYLENGTH_U32];
	u32 key_dec[AES_MAX_KEYLENGTH_U32];
	u32 key_length;
};

struct crypto_tfm;

extern "C" {
extern const u32 crypto_ft_tab[4][256];
extern const u32 crypto_fl_tab[4][256];
extern const u32 crypto_it_tab[4][256];
extern const u32 crypto_il_tab[4][256];

[[nodiscard]] int crypto_aes_expand_key(struct crypto_aes_ctx *ctx, const u8 *in_key,
					unsigned int key_len);
[[nodiscard]] int crypto_aes_set_key(struct crypto_tfm *tfm, const u8 *in_key,
				     unsigned int key_len);
void aes_encrypt(struct crypto_tfm *tfm, u8 *out, const u8 *in);
void aes_decrypt(struct crypto_tfm *tfm, u8 *out, const u8 *in);
int aes_init(void);
}

#endif
