/* Symmetric-key ciphers as implementations see them: registration,
 * instances and spawns, and the walk that hands an implementation a
 * request in virtually addressed steps (fast in place, copied through a
 * bounce page when misaligned, or assembled in a small buffer when a step
 * would be shorter than a block), or as pages and offsets. */
#ifndef _CRYPTO_INTERNAL_SKCIPHER_H
#define _CRYPTO_INTERNAL_SKCIPHER_H

#include <crypto/algapi.h>
#include <crypto/skcipher.h>
#include <tarel/list.h>

struct aead_request;
struct page;

struct skcipher_instance {
	void (*free)(struct skcipher_instance *inst);
	struct skcipher_alg alg;
};

struct crypto_skcipher_spawn {
	struct crypto_spawn base;
};

#define SKCIPHER_WALK_PHYS 0x1
#define SKCIPHER_WALK_SLOW 0x2
#define SKCIPHER_WALK_COPY 0x4
#define SKCIPHER_WALK_DIFF 0x8
#define SKCIPHER_WALK_SLEEP 0x10

struct skcipher_walk {
	union {
		struct {
			struct page *page;
			unsigned long offset;
		} phys;

		struct {
			u8 *page;
			void *addr;
		} virt;
	} src, dst;

	struct scatter_walk in;
	unsigned int nbytes;

	struct scatter_walk out;
	unsigned int total;

	/* Pending write-backs in physical mode. */
	struct list_head buffers;

	u8 *page;
	u8 *buffer;
	u8 *oiv;
	void *iv;

	unsigned int ivsize;

	int flags;
	unsigned int blocksize;
	unsigned int stride;
	unsigned int alignmask;
};

extern const struct crypto_type crypto_skcipher_type2;

extern "C" {
[[nodiscard]] int crypto_register_skcipher(struct skcipher_alg *alg);
void crypto_unregister_skcipher(struct skcipher_alg *alg);
[[nodiscard]] int crypto_register_skciphers(struct skcipher_alg *algs, int count);
void crypto_unregister_skciphers(struct skcipher_alg *algs, int count);
[[nodiscard]] int skcipher_register_instance(struct crypto_template *tmpl,
					     struct skcipher_instance *inst);
int crypto_grab_skcipher(struct crypto_skcipher_spawn *spawn, const char *name, u32 type,
			 u32 mask);

int skcipher_walk_done(struct skcipher_walk *walk, int err);
int skcipher_walk_virt(struct skcipher_walk *walk, struct skcipher_request *req, bool atomic);
void skcipher_walk_atomise(struct skcipher_walk *walk);
int skcipher_walk_async(struct skcipher_walk *walk, struct skcipher_request *req);
int skcipher_walk_aead(struct skcipher_walk *walk, struct aead_request *req, bool atomic);
int skcipher_walk_aead_encrypt(struct skcipher_walk *walk, struct aead_request *req, bool atomic);
int skcipher_walk_aead_decrypt(struct skcipher_walk *walk, struct aead_request *req, bool atomic);
void skcipher_walk_complete(struct skcipher_walk *walk, int err);
}

static inline struct crypto_instance *skcipher_crypto_instance(struct skcipher_instance *inst)
{
	return container_of(&inst->alg.base, struct crypto_instance, alg);
}

static inline struct skcipher_instance *skcipher_alg_instance(struct crypto_skcipher *skcipher)
{
	return container_of(crypto_skcipher_alg(skcipher), struct skcipher_instance, alg);
}

static inline void *skcipher_instance_ctx(struct skcipher_instance *inst)
{
	return crypto_instance_ctx(skcipher_crypto_instance(inst));
}

static inline void crypto_set_skcipher_spawn(struct crypto_skcipher_spawn *spawn,
					     struct crypto_instance *inst)
{
	crypto_set_spawn(&spawn->base, inst);
}

static inline void crypto_drop_skcipher(struct crypto_skcipher_spawn *spawn)
{
	crypto_drop_spawn(&spawn->base);
}

static inline struct crypto_skcipher *crypto_spawn_skcipher(struct crypto_skcipher_spawn *spawn)
{
	return (struct crypto_skcipher *)crypto_spawn_tfm2(&spawn->base);
}

static inline void crypto_skcipher_set_reqsize(struct crypto_skcipher *skcipher,
					       unsigned int reqsize)
{
	skcipher->reqsize = reqsize;
}

static inline void *crypto_skcipher_ctx(struct crypto_skcipher *tfm)
{
	return crypto_tfm_ctx(&tfm->base);
}

static inline u32 skcipher_request_flags(struct skcipher_request *req)
{
	return req->base.flags;
}

static inline void skcipher_request_complete(struct skcipher_request *req, int err)
{
	req->base.complete(&req->base, err);
}

/* The granularity of a legacy algorithm is its block size. */
static inline unsigned int crypto_skcipher_alg_chunksize(struct skcipher_alg *alg)
{
	if (alg->base.cra_type == &crypto_blkcipher_type ||
	    alg->base.cra_type == &crypto_ablkcipher_type ||
	    alg->base.cra_type == &crypto_givcipher_type)
		return alg->base.cra_blocksize;

	return alg->chunksize;
}

static inline unsigned int crypto_skcipher_alg_walksize(struct skcipher_alg *alg)
{
	if (alg->base.cra_type == &crypto_blkcipher_type ||
	    alg->base.cra_type == &crypto_ablkcipher_type ||
	    alg->base.cra_type == &crypto_givcipher_type)
		return alg->base.cra_blocksize;

	return alg->walksize;
}

static inline unsigned int crypto_skcipher_chunksize(struct crypto_skcipher *tfm)
{
	return crypto_skcipher_alg_chunksize(crypto_skcipher_alg(tfm));
}

static inline unsigned int crypto_skcipher_walksize(struct crypto_skcipher *tfm)
{
	return crypto_skcipher_alg_walksize(crypto_skcipher_alg(tfm));
}

#endif
