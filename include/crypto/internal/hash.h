/* Hash kinds as implementations see them: registration, instances and
 * spawns, the hash walk over a request's scatter list, and the adapter
 * that serves asynchronous requests with a synchronous hash. */
#ifndef _CRYPTO_INTERNAL_HASH_H
#define _CRYPTO_INTERNAL_HASH_H

#include <crypto/algapi.h>
#include <crypto/hash.h>

struct page;

/* A request's scatter list, one mapped piece at a time.  Pieces start
 * aligned to alignmask + 1 after a first short one; a piece is consumed
 * whole before crypto_hash_walk_done. */
struct crypto_hash_walk {
	char *data;

	unsigned int offset;
	unsigned int alignmask;

	struct page *pg;
	unsigned int entrylen;

	unsigned int total;
	struct scatterlist *sg;

	unsigned int flags;
};

/* An instance of a template that registers a hash: the algorithm's
 * crypto_alg (its last member) doubles as the crypto_instance, whose own
 * fields and the template's context follow the algorithm record in the
 * same allocation (see the *_alloc_instance helpers). */
struct ahash_instance {
	struct ahash_alg alg;
};

struct shash_instance {
	struct shash_alg alg;
};

struct crypto_ahash_spawn {
	struct crypto_spawn base;
};

struct crypto_shash_spawn {
	struct crypto_spawn base;
};

extern const struct crypto_type crypto_ahash_type;
extern const struct crypto_type crypto_shash_type;

extern "C" {
int crypto_hash_walk_done(struct crypto_hash_walk *walk, int err);
int crypto_hash_walk_first(struct ahash_request *req, struct crypto_hash_walk *walk);
int crypto_ahash_walk_first(struct ahash_request *req, struct crypto_hash_walk *walk);

[[nodiscard]] int crypto_register_ahash(struct ahash_alg *alg);
int crypto_unregister_ahash(struct ahash_alg *alg);
[[nodiscard]] int crypto_register_ahashes(struct ahash_alg *algs, int count);
void crypto_unregister_ahashes(struct ahash_alg *algs, int count);
[[nodiscard]] int ahash_register_instance(struct crypto_template *tmpl,
					  struct ahash_instance *inst);
void ahash_free_instance(struct crypto_instance *inst);
[[nodiscard]] int crypto_init_ahash_spawn(struct crypto_ahash_spawn *spawn,
					  struct hash_alg_common *alg,
					  struct crypto_instance *inst);
struct hash_alg_common *ahash_attr_alg(struct rtattr *rta, u32 type, u32 mask);
bool crypto_hash_alg_has_setkey(struct hash_alg_common *halg);

[[nodiscard]] int crypto_register_shash(struct shash_alg *alg);
int crypto_unregister_shash(struct shash_alg *alg);
[[nodiscard]] int crypto_register_shashes(struct shash_alg *algs, int count);
void crypto_unregister_shashes(struct shash_alg *algs, int count);
[[nodiscard]] int shash_register_instance(struct crypto_template *tmpl,
					  struct shash_instance *inst);
void shash_free_instance(struct crypto_instance *inst);
[[nodiscard]] int crypto_init_shash_spawn(struct crypto_shash_spawn *spawn,
					  struct shash_alg *alg,
					  struct crypto_instance *inst);
struct shash_alg *shash_attr_alg(struct rtattr *rta, u32 type, u32 mask);
bool crypto_shash_alg_has_setkey(struct shash_alg *alg);

/* The adapter behind an asynchronous transform of a synchronous hash. */
int crypto_init_shash_ops_async(struct crypto_tfm *tfm);
int shash_ahash_update(struct ahash_request *req, struct shash_desc *desc);
int shash_ahash_finup(struct ahash_request *req, struct shash_desc *desc);
int shash_ahash_digest(struct ahash_request *req, struct shash_desc *desc);
}

/* The piece handed out is the last of the request. */
static inline int crypto_hash_walk_last(struct crypto_hash_walk *walk)
{
	return !(walk->entrylen | walk->total);
}

static inline void *crypto_ahash_ctx(struct crypto_ahash *tfm)
{
	return crypto_tfm_ctx(crypto_ahash_tfm(tfm));
}

static inline struct ahash_alg *__crypto_ahash_alg(struct crypto_alg *alg)
{
	return container_of(__crypto_hash_alg_common(alg), struct ahash_alg, halg);
}

static inline void crypto_ahash_set_reqsize(struct crypto_ahash *tfm, unsigned int reqsize)
{
	tfm->reqsize = reqsize;
}

static inline struct crypto_instance *ahash_crypto_instance(struct ahash_instance *inst)
{
	return container_of(&inst->alg.halg.base, struct crypto_instance, alg);
}

static inline struct ahash_instance *ahash_instance(struct crypto_instance *inst)
{
	return container_of(__crypto_ahash_alg(&inst->alg), struct ahash_instance, alg);
}

static inline void *ahash_instance_ctx(struct ahash_instance *inst)
{
	return crypto_instance_ctx(ahash_crypto_instance(inst));
}

static inline struct ahash_instance *ahash_alloc_instance(const char *name,
							  struct crypto_alg *alg)
{
	return (struct ahash_instance *)crypto_alloc_instance2(name, alg,
							       offsetof(struct ahash_alg, halg.base));
}

static inline void ahash_request_complete(struct ahash_request *req, int err)
{
	req->base.complete(&req->base, err);
}

static inline u32 ahash_request_flags(struct ahash_request *req)
{
	return req->base.flags;
}

static inline struct crypto_ahash *crypto_spawn_ahash(struct crypto_ahash_spawn *spawn)
{
	return (struct crypto_ahash *)crypto_spawn_tfm2(&spawn->base);
}

static inline void *crypto_shash_ctx(struct crypto_shash *tfm)
{
	return crypto_tfm_ctx(crypto_shash_tfm(tfm));
}

static inline void *crypto_shash_ctx_aligned(struct crypto_shash *tfm)
{
	return crypto_tfm_ctx_aligned(crypto_shash_tfm(tfm));
}

static inline struct crypto_instance *shash_crypto_instance(struct shash_instance *inst)
{
	return container_of(&inst->alg.base, struct crypto_instance, alg);
}

static inline struct shash_instance *shash_instance(struct crypto_instance *inst)
{
	return container_of(__crypto_shash_alg(&inst->alg), struct shash_instance, alg);
}

static inline void *shash_instance_ctx(struct shash_instance *inst)
{
	return crypto_instance_ctx(shash_crypto_instance(inst));
}

static inline struct shash_instance *shash_alloc_instance(const char *name,
							  struct crypto_alg *alg)
{
	return (struct shash_instance *)crypto_alloc_instance2(name, alg,
							       offsetof(struct shash_alg, base));
}

static inline struct crypto_shash *crypto_spawn_shash(struct crypto_shash_spawn *spawn)
{
	return (struct crypto_shash *)crypto_spawn_tfm2(&spawn->base);
}

static inline void crypto_drop_shash(struct crypto_shash_spawn *spawn)
{
	crypto_drop_spawn(&spawn->base);
}

#endif
