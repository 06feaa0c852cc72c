/* Synchronous compressors of the new interface: flat buffers, with a
 * context per request that the algorithm allocates.  They serve the
 * asynchronous interface through an adapter over per-CPU scratch buffers
 * of SCOMP_SCRATCH_SIZE bytes. */
#ifndef _CRYPTO_INTERNAL_SCOMPRESS_H
#define _CRYPTO_INTERNAL_SCOMPRESS_H

#include <crypto/acompress.h>
#include <crypto/algapi.h>

#define SCOMP_SCRATCH_SIZE 131072

struct crypto_scomp {
	struct crypto_tfm base;
};

/* dlen holds the room on entry and the output length on return. */
struct scomp_alg {
	void *(*alloc_ctx)(struct crypto_scomp *tfm);
	void (*free_ctx)(struct crypto_scomp *tfm, void *ctx);
	int (*compress)(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
			unsigned int *dlen, void *ctx);
	int (*decompress)(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
			  unsigned int *dlen, void *ctx);
	struct crypto_alg base;
};

extern const struct crypto_type crypto_scomp_type;

extern "C" {
[[nodiscard]] int crypto_register_scomp(struct scomp_alg *alg);
int crypto_unregister_scomp(struct scomp_alg *alg);
[[nodiscard]] int crypto_register_scomps(struct scomp_alg *algs, int count);
void crypto_unregister_scomps(struct scomp_alg *algs, int count);

int crypto_init_scomp_ops_async(struct crypto_tfm *tfm);
struct acomp_req *crypto_acomp_scomp_alloc_ctx(struct acomp_req *req);
void crypto_acomp_scomp_free_ctx(struct acomp_req *req);
}

static inline struct scomp_alg *__crypto_scomp_alg(struct crypto_alg *alg)
{
	return container_of(alg, struct scomp_alg, base);
}

static inline struct crypto_scomp *__crypto_scomp_tfm(struct crypto_tfm *tfm)
{
	return container_of(tfm, struct crypto_scomp, base);
}

static inline struct crypto_tfm *crypto_scomp_tfm(struct crypto_scomp *tfm)
{
	return &tfm->base;
}

static inline void crypto_free_scomp(struct crypto_scomp *tfm)
{
	crypto_destroy_tfm(tfm, crypto_scomp_tfm(tfm));
}

static inline struct scomp_alg *crypto_scomp_alg(struct crypto_scomp *tfm)
{
	return __crypto_scomp_alg(crypto_scomp_tfm(tfm)->__crt_alg);
}

#endif
