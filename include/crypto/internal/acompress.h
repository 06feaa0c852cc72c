/* Asynchronous compressors as implementations see them. */
#ifndef _CRYPTO_INTERNAL_ACOMPRESS_H
#define _CRYPTO_INTERNAL_ACOMPRESS_H

#include <crypto/acompress.h>
#include <crypto/algapi.h>

extern const struct crypto_type crypto_acomp_type;

extern "C" {
[[nodiscard]] int crypto_register_acomp(struct acomp_alg *alg);
int crypto_unregister_acomp(struct acomp_alg *alg);
[[nodiscard]] int crypto_register_acomps(struct acomp_alg *algs, int count);
void crypto_unregister_acomps(struct acomp_alg *algs, int count);
}

static inline void *acomp_tfm_ctx(struct crypto_acomp *tfm)
{
	return crypto_tfm_ctx(&tfm->base);
}

static inline void acomp_request_complete(struct acomp_req *req, int err)
{
	req->base.complete(&req->base, err);
}

#endif
