/* The null algorithms: identity transforms, and a shared null skcipher
 * that copies data between scatter lists. */
#ifndef _CRYPTO_NULL_H
#define _CRYPTO_NULL_H

#define NULL_KEY_SIZE 0
#define NULL_BLOCK_SIZE 1
#define NULL_DIGEST_SIZE 0
#define NULL_IV_SIZE 0

struct crypto_skcipher;

extern "C" {
struct crypto_skcipher *crypto_get_default_null_skcipher(void);
void crypto_put_default_null_skcipher(void);
int crypto_null_mod_init(void);
}

#endif
