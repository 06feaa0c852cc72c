/* AEAD algorithms as implementations see them: registration, instances
 * and spawns, and the common part of IV-generator templates. */
#ifndef _CRYPTO_INTERNAL_AEAD_H
#define _CRYPTO_INTERNAL_AEAD_H

#include <crypto/aead.h>
#include <crypto/algapi.h>
#include <tarel/spinlock.h>

struct crypto_skcipher;

struct aead_instance {
	void (*free)(struct aead_instance *inst);
	struct aead_alg alg;
};

struct crypto_aead_spawn {
	struct crypto_spawn base;
};

/* The context of a generator's transforms; the salt follows. */
struct aead_geniv_ctx {
	spinlock_t lock;
	struct crypto_aead *child;
	struct crypto_skcipher *sknull;
	u8 salt[];
};

extern const struct crypto_type crypto_aead_type;

extern "C" {
int crypto_grab_aead(struct crypto_aead_spawn *spawn, const char *name, u32 type, u32 mask);
[[nodiscard]] int crypto_register_aead(struct aead_alg *alg);
void crypto_unregister_aead(struct aead_alg *alg);
[[nodiscard]] int crypto_register_aeads(struct aead_alg *algs, int count);
void crypto_unregister_aeads(struct aead_alg *algs, int count);
[[nodiscard]] int aead_register_instance(struct crypto_template *tmpl, struct aead_instance *inst);

struct aead_instance *aead_geniv_alloc(struct crypto_template *tmpl, struct rtattr **tb, u32 type,
				       u32 mask);
void aead_geniv_free(struct aead_instance *inst);
int aead_init_geniv(struct crypto_aead *tfm);
void aead_exit_geniv(struct crypto_aead *tfm);
}

static inline void *crypto_aead_ctx(struct crypto_aead *tfm)
{
	return crypto_tfm_ctx(&tfm->base);
}

static inline struct crypto_instance *aead_crypto_instance(struct aead_instance *inst)
{
	return container_of(&inst->alg.base, struct crypto_instance, alg);
}

static inline struct aead_instance *aead_instance(struct crypto_instance *inst)
{
	struct aead_alg *alg = container_of(&inst->alg, struct aead_alg, base);

	return container_of(alg, struct aead_instance, alg);
}

static inline struct aead_instance *aead_alg_instance(struct crypto_aead *aead)
{
	return aead_instance(crypto_tfm_alg_instance(&aead->base));
}

static inline void *aead_instance_ctx(struct aead_instance *inst)
{
	return crypto_instance_ctx(aead_crypto_instance(inst));
}

static inline struct crypto_aead *crypto_spawn_aead(struct crypto_aead_spawn *spawn)
{
	return (struct crypto_aead *)crypto_spawn_tfm2(&spawn->base);
}

static inline struct aead_alg *crypto_spawn_aead_alg(struct crypto_aead_spawn *spawn)
{
	return container_of(spawn->base.alg, struct aead_alg, base);
}

static inline void crypto_drop_aead(struct crypto_aead_spawn *spawn)
{
	crypto_drop_spawn(&spawn->base);
}

static inline void crypto_aead_set_reqsize(struct crypto_aead *aead, unsigned int reqsize)
{
	aead->reqsize = reqsize;
}

static inline unsigned int crypto_aead_alg_maxauthsize(struct aead_alg *alg)
{
	return alg->maxauthsize;
}

static inline unsigned int crypto_aead_alg_chunksize(struct aead_alg *alg)
{
	return alg->chunksize;
}

static inline unsigned int crypto_aead_chunksize(struct crypto_aead *tfm)
{
	return crypto_aead_alg_chunksize(crypto_aead_alg(tfm));
}

#endif
