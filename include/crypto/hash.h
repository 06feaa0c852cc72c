/* Synchronous message digests ("shash") as their users see them: a
 * transform allocated by algorithm name and a request (descriptor) built
 * on the caller's stack whose context follows it. */
#ifndef _CRYPTO_HASH_H
#define _CRYPTO_HASH_H

#include <tarel/types.h>

struct crypto_tfm;
struct crypto_shash;

struct shash_desc {
	struct crypto_shash *tfm;
	u32 flags;
	alignas(8) u8 __ctx[];
};

/* A request with room for ctxsize bytes of context, on the stack. */
#define SHASH_DESC_ON_STACK(shash, ctxsize)                                      \
	alignas(struct shash_desc) u8 __##shash##_desc[sizeof(struct shash_desc) + (ctxsize)] = {}; \
	struct shash_desc *shash = reinterpret_cast<struct shash_desc *>(__##shash##_desc)

static inline void *shash_desc_ctx(struct shash_desc *desc)
{
	return desc->__ctx;
}

extern "C" {
/* The transform of the named algorithm, or an error pointer when no such
 * algorithm is available. */
struct crypto_shash *crypto_alloc_shash(const char *alg_name, u32 type, u32 mask);
int crypto_shash_update(struct shash_desc *desc, const u8 *data, unsigned int len);
void crypto_destroy_tfm(void *mem, struct crypto_tfm *tfm);
}

#endif
