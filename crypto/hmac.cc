/* The "hmac" template: RFC 2104 over any unkeyed synchronous hash.
 *
 * setkey precomputes the inner hash's states after the inner and the
 * outer padded key, so a message costs its own blocks plus one hash of a
 * digest.  A transform's context holds the two states (aligned for the
 * inner hash), then the inner transform; a descriptor's context is an
 * inner descriptor. */
#include <crypto/internal/hash.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/string.h>

#include "internal.h"

struct hmac_ctx {
	struct crypto_shash *hash;
};

static struct hmac_ctx *hmac_ctx(struct crypto_shash *tfm)
{
	return PTR_ALIGN((struct hmac_ctx *)((u8 *)crypto_shash_ctx_aligned(tfm) +
					     crypto_shash_statesize(tfm) * 2),
			 crypto_tfm_ctx_alignment());
}

static int hmac_setkey(struct crypto_shash *parent, const u8 *inkey, unsigned int keylen)
{
	unsigned int bs = crypto_shash_blocksize(parent);
	unsigned int ds = crypto_shash_digestsize(parent);
	unsigned int ss = crypto_shash_statesize(parent);
	u8 *ipad = (u8 *)crypto_shash_ctx_aligned(parent);
	u8 *opad = ipad + ss;
	struct crypto_shash *hash = hmac_ctx(parent)->hash;
	SHASH_DESC_ON_STACK(shash, HASH_MAX_DESCSIZE);
	int err;

	shash->tfm = hash;
	shash->flags = crypto_shash_get_flags(parent) & TFM_REQ_MAY_SLEEP;

	/* A key longer than a block is replaced by its digest. */
	if (keylen > bs) {
		err = crypto_shash_digest(shash, inkey, keylen, ipad);
		if (err)
			goto out;
		keylen = ds;
	} else {
		memcpy(ipad, inkey, keylen);
	}

	memset(ipad + keylen, 0, bs - keylen);
	memcpy(opad, ipad, bs);

	for (unsigned int i = 0; i < bs; i++) {
		ipad[i] ^= 0x36;
		opad[i] ^= 0x5c;
	}

	err = crypto_shash_init(shash) ?: crypto_shash_update(shash, ipad, bs) ?:
	      crypto_shash_export(shash, ipad) ?: crypto_shash_init(shash) ?:
	      crypto_shash_update(shash, opad, bs) ?: crypto_shash_export(shash, opad);
out:
	shash_desc_zero(shash);
	return err;
}

/* The inner descriptor, with the caller's permission to sleep. */
static struct shash_desc *hmac_inner(struct shash_desc *pdesc)
{
	struct shash_desc *desc = (struct shash_desc *)shash_desc_ctx(pdesc);

	desc->flags = pdesc->flags & TFM_REQ_MAY_SLEEP;
	return desc;
}

static int hmac_export(struct shash_desc *pdesc, void *out)
{
	return crypto_shash_export(hmac_inner(pdesc), out);
}

static int hmac_import(struct shash_desc *pdesc, const void *in)
{
	struct shash_desc *desc = hmac_inner(pdesc);

	desc->tfm = hmac_ctx(pdesc->tfm)->hash;
	return crypto_shash_import(desc, in);
}

static int hmac_init(struct shash_desc *pdesc)
{
	return hmac_import(pdesc, crypto_shash_ctx_aligned(pdesc->tfm));
}

static int hmac_update(struct shash_desc *pdesc, const u8 *data, unsigned int nbytes)
{
	return crypto_shash_update(hmac_inner(pdesc), data, nbytes);
}

/* The outer hash over the inner digest in out. */
static int hmac_outer(struct shash_desc *pdesc, struct shash_desc *desc, u8 *out)
{
	struct crypto_shash *parent = pdesc->tfm;
	unsigned int ds = crypto_shash_digestsize(parent);
	unsigned int ss = crypto_shash_statesize(parent);
	u8 *opad = (u8 *)crypto_shash_ctx_aligned(parent) + ss;

	return crypto_shash_import(desc, opad) ?: crypto_shash_finup(desc, out, ds, out);
}

static int hmac_final(struct shash_desc *pdesc, u8 *out)
{
	struct shash_desc *desc = hmac_inner(pdesc);

	return crypto_shash_final(desc, out) ?: hmac_outer(pdesc, desc, out);
}

static int hmac_finup(struct shash_desc *pdesc, const u8 *data, unsigned int nbytes, u8 *out)
{
	struct shash_desc *desc = hmac_inner(pdesc);

	return crypto_shash_finup(desc, data, nbytes, out) ?: hmac_outer(pdesc, desc, out);
}

static int hmac_init_tfm(struct crypto_tfm *tfm)
{
	struct crypto_shash *parent = __crypto_shash_cast(tfm);
	struct crypto_instance *inst = crypto_tfm_alg_instance(tfm);
	struct crypto_shash_spawn *spawn = (struct crypto_shash_spawn *)crypto_instance_ctx(inst);
	struct crypto_shash *hash;

	hash = crypto_spawn_shash(spawn);
	if (IS_ERR(hash))
		return PTR_ERR(hash);

	parent->descsize = sizeof(struct shash_desc) + crypto_shash_descsize(hash);
	hmac_ctx(parent)->hash = hash;
	return 0;
}

static void hmac_exit_tfm(struct crypto_tfm *tfm)
{
	crypto_free_shash(hmac_ctx(__crypto_shash_cast(tfm))->hash);
}

static int hmac_create(struct crypto_template *tmpl, struct rtattr **tb)
{
	struct shash_instance *inst;
	struct crypto_alg *alg;
	struct shash_alg *salg;
	unsigned int ds, ss;
	int err;

	err = crypto_check_attr_type(tb, CRA_TYPE_SHASH);
	if (err)
		return err;

	salg = shash_attr_alg(tb[1], 0, 0);
	if (IS_ERR(salg))
		return PTR_ERR(salg);
	alg = &salg->base;

	/* The inner hash must be unkeyed, its digest fit in a block and
	 * its state hold a block. */
	err = -EINVAL;
	if (crypto_shash_alg_has_setkey(salg))
		goto out_put_alg;

	ds = salg->digestsize;
	ss = salg->statesize;
	if (ds > alg->cra_blocksize || ss < alg->cra_blocksize)
		goto out_put_alg;

	inst = shash_alloc_instance("hmac", alg);
	err = PTR_ERR_OR_ZERO(inst);
	if (err)
		goto out_put_alg;

	err = crypto_init_shash_spawn((struct crypto_shash_spawn *)shash_instance_ctx(inst), salg,
				      shash_crypto_instance(inst));
	if (err)
		goto out_free_inst;

	inst->alg.base.cra_priority = alg->cra_priority;
	inst->alg.base.cra_blocksize = alg->cra_blocksize;
	inst->alg.base.cra_alignmask = alg->cra_alignmask;

	ss = ALIGN(ss, alg->cra_alignmask + 1);
	inst->alg.digestsize = ds;
	inst->alg.statesize = ss;
	inst->alg.descsize = sizeof(struct shash_desc) + salg->descsize;

	inst->alg.base.cra_ctxsize = sizeof(struct hmac_ctx) + ALIGN(ss * 2, crypto_tfm_ctx_alignment());

	inst->alg.base.cra_init = hmac_init_tfm;
	inst->alg.base.cra_exit = hmac_exit_tfm;

	inst->alg.init = hmac_init;
	inst->alg.update = hmac_update;
	inst->alg.final = hmac_final;
	inst->alg.finup = hmac_finup;
	inst->alg.export_ = hmac_export;
	inst->alg.import = hmac_import;
	inst->alg.setkey = hmac_setkey;

	err = shash_register_instance(tmpl, inst);
	if (err) {
out_free_inst:
		shash_free_instance(shash_crypto_instance(inst));
	}

out_put_alg:
	crypto_mod_put(alg);
	return err;
}

static struct crypto_template hmac_tmpl = {
	.free = shash_free_instance,
	.create = hmac_create,
	.name = "hmac",
};

extern "C" {

int __init hmac_module_init(void)
{
	return crypto_register_template(&hmac_tmpl);
}

void __exit hmac_module_exit(void)
{
	crypto_unregister_template(&hmac_tmpl);
}

} /* extern "C" */

device_initcall(hmac_module_init);
