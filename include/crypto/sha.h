/* SHA-1 and SHA-2 digests: sizes, initial values, the running states the
 * generic implementations keep in their descriptors, and the entry points
 * they export. */
#ifndef _CRYPTO_SHA_H
#define _CRYPTO_SHA_H

#include <tarel/types.h>

#define SHA1_DIGEST_SIZE 20
#define SHA1_BLOCK_SIZE 64

#define SHA224_DIGEST_SIZE 28
#define SHA224_BLOCK_SIZE 64

#define SHA256_DIGEST_SIZE 32
#define SHA256_BLOCK_SIZE 64

#define SHA1_H0 0x67452301UL
#define SHA1_H1 0xefcdab89UL
#define SHA1_H2 0x98badcfeUL
#define SHA1_H3 0x10325476UL
#define SHA1_H4 0xc3d2e1f0UL

#define SHA224_H0 0xc1059ed8UL
#define SHA224_H1 0x367cd507UL
#define SHA224_H2 0x3070dd17UL
#define SHA224_H3 0xf70e5939UL
#define SHA224_H4 0xffc00b31UL
#define SHA224_H5 0x68581511UL
#define SHA224_H6 0x64f98fa7UL
#define SHA224_H7 0xbefa4fa4UL

#define SHA256_H0 0x6a09e667UL
#define SHA256_H1 0xbb67ae85UL
#define SHA256_H2 0x3c6ef372UL
#define SHA256_H3 0xa54ff53aUL
#define SHA256_H4 0x510e527fUL
#define SHA256_H5 0x9b05688cUL
#define SHA256_H6 0x1f83d9abUL
#define SHA256_H7 0x5be0cd19UL

struct sha1_state {
	u32 state[SHA1_DIGEST_SIZE / 4];
	u64 count;
	u8 buffer[SHA1_BLOCK_SIZE];
};

struct sha256_state {
	u32 state[SHA256_DIGEST_SIZE / 4];
	u64 count;
	u8 buf[SHA256_BLOCK_SIZE];
};

struct shash_desc;

extern "C" {
extern const u8 sha1_zero_message_hash[SHA1_DIGEST_SIZE];
extern const u8 sha224_zero_message_hash[SHA224_DIGEST_SIZE];
extern const u8 sha256_zero_message_hash[SHA256_DIGEST_SIZE];

int sha1_base_init(struct shash_desc *desc);
int crypto_sha1_update(struct shash_desc *desc, const u8 *data, unsigned int len);
int crypto_sha1_finup(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *hash);
int sha1_final(struct shash_desc *desc, u8 *out);
void sha1_generic_block_fn(struct sha1_state *sst, const u8 *src, int blocks);

int sha224_base_init(struct shash_desc *desc);
int sha256_base_init(struct shash_desc *desc);
int crypto_sha256_update(struct shash_desc *desc, const u8 *data, unsigned int len);
int crypto_sha256_finup(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *hash);
int sha256_final(struct shash_desc *desc, u8 *out);
void sha256_transform(u32 *state, const u8 *input);
void sha256_generic_block_fn(struct sha256_state *sst, const u8 *src, int blocks);

int sha1_generic_mod_init(void);
int sha256_generic_mod_init(void);
}

#endif
