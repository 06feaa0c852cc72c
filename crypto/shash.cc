/* The synchronous hash kind: registration with its defaults, the key
 * requirement, bouncing misaligned keys, input and output through aligned
 * buffers, and the adapter that serves asynchronous hash requests with a
 * synchronous hash.
 *
 * No operation sleeps by itself.  Every bounce buffer is cleared after use:
 * it held key material, data or a digest. */
#include <crypto/internal/hash.h>
#include <crypto/scatterwalk.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/highmem.h>
#include <tarel/printk.h>
#include <tarel/seq_file.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"

/* The largest alignment mask a hash may ask for: the stack buffers that
 * fix a misaligned head or digest are sized by it. */
#define MAX_HASH_ALIGNMASK 63

static int shash_no_setkey(struct crypto_shash *tfm, const u8 *key, unsigned int keylen)
{
	return -ENOSYS;
}

extern "C" bool crypto_shash_alg_has_setkey(struct shash_alg *alg)
{
	return alg->setkey != shash_no_setkey;
}
EXPORT_SYMBOL_GPL(crypto_shash_alg_has_setkey);

static void shash_set_needkey(struct crypto_shash *tfm, struct shash_alg *alg)
{
	if (crypto_shash_alg_has_setkey(alg) && !(alg->base.cra_flags & CRA_OPTIONAL_KEY))
		crypto_shash_set_flags(tfm, TFM_NEED_KEY);
}

static int shash_setkey_unaligned(struct crypto_shash *tfm, const u8 *key, unsigned int keylen)
{
	struct shash_alg *shash = crypto_shash_alg(tfm);
	unsigned long alignmask = crypto_shash_alignmask(tfm);
	u8 *buffer, *alignbuffer;
	int err;

	buffer = (u8 *)kmalloc(keylen + (alignmask & ~(CRYPTO_MINALIGN - 1)), GFP_ATOMIC);
	if (!buffer)
		return -ENOMEM;

	alignbuffer = PTR_ALIGN(buffer, alignmask + 1);
	memcpy(alignbuffer, key, keylen);
	err = shash->setkey(tfm, alignbuffer, keylen);
	kzfree(buffer);
	return err;
}

/* A misaligned head goes through an aligned copy on the stack; the rest
 * then starts aligned. */
static int shash_update_unaligned(struct shash_desc *desc, const u8 *data, unsigned int len)
{
	struct crypto_shash *tfm = desc->tfm;
	struct shash_alg *shash = crypto_shash_alg(tfm);
	unsigned long alignmask = crypto_shash_alignmask(tfm);
	unsigned int unaligned_len = alignmask + 1 - ((unsigned long)data & alignmask);
	alignas(16) u8 ubuf[2 * (MAX_HASH_ALIGNMASK + 1)];
	u8 *buf = PTR_ALIGN(&ubuf[0], alignmask + 1);
	int err;

	if (unaligned_len > len)
		unaligned_len = len;

	memcpy(buf, data, unaligned_len);
	err = shash->update(desc, buf, unaligned_len);
	memzero_explicit(buf, unaligned_len);

	if (err || unaligned_len == len)
		return err;
	return shash->update(desc, data + unaligned_len, len - unaligned_len);
}

static int shash_final_unaligned(struct shash_desc *desc, u8 *out)
{
	struct crypto_shash *tfm = desc->tfm;
	unsigned long alignmask = crypto_shash_alignmask(tfm);
	struct shash_alg *shash = crypto_shash_alg(tfm);
	unsigned int ds = crypto_shash_digestsize(tfm);
	alignas(16) u8 ubuf[HASH_MAX_DIGESTSIZE + MAX_HASH_ALIGNMASK + 1];
	u8 *buf = PTR_ALIGN(&ubuf[0], alignmask + 1);
	int err;

	err = shash->final(desc, buf);
	if (!err)
		memcpy(out, buf, ds);
	memzero_explicit(buf, ds);
	return err;
}

static int shash_finup_unaligned(struct shash_desc *desc, const u8 *data, unsigned int len,
				 u8 *out)
{
	return crypto_shash_update(desc, data, len) ?: crypto_shash_final(desc, out);
}

static int shash_digest_unaligned(struct shash_desc *desc, const u8 *data, unsigned int len,
				  u8 *out)
{
	return crypto_shash_init(desc) ?: crypto_shash_finup(desc, data, len, out);
}

static int shash_default_export(struct shash_desc *desc, void *out)
{
	memcpy(out, shash_desc_ctx(desc), crypto_shash_descsize(desc->tfm));
	return 0;
}

static int shash_default_import(struct shash_desc *desc, const void *in)
{
	memcpy(shash_desc_ctx(desc), in, crypto_shash_descsize(desc->tfm));
	return 0;
}

extern "C" {

int crypto_shash_setkey(struct crypto_shash *tfm, const u8 *key, unsigned int keylen)
{
	struct shash_alg *shash = crypto_shash_alg(tfm);
	unsigned long alignmask = crypto_shash_alignmask(tfm);
	int err;

	if ((unsigned long)key & alignmask)
		err = shash_setkey_unaligned(tfm, key, keylen);
	else
		err = shash->setkey(tfm, key, keylen);

	if (unlikely(err)) {
		shash_set_needkey(tfm, shash);
		return err;
	}

	crypto_shash_clear_flags(tfm, TFM_NEED_KEY);
	return 0;
}
EXPORT_SYMBOL_GPL(crypto_shash_setkey);

int crypto_shash_update(struct shash_desc *desc, const u8 *data, unsigned int len)
{
	struct crypto_shash *tfm = desc->tfm;
	struct shash_alg *shash = crypto_shash_alg(tfm);
	unsigned long alignmask = crypto_shash_alignmask(tfm);

	if ((unsigned long)data & alignmask)
		return shash_update_unaligned(desc, data, len);

	return shash->update(desc, data, len);
}
EXPORT_SYMBOL_GPL(crypto_shash_update);

int crypto_shash_final(struct shash_desc *desc, u8 *out)
{
	struct crypto_shash *tfm = desc->tfm;
	struct shash_alg *shash = crypto_shash_alg(tfm);
	unsigned long alignmask = crypto_shash_alignmask(tfm);

	if ((unsigned long)out & alignmask)
		return shash_final_unaligned(desc, out);

	return shash->final(desc, out);
}
EXPORT_SYMBOL_GPL(crypto_shash_final);

int crypto_shash_finup(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *out)
{
	struct crypto_shash *tfm = desc->tfm;
	struct shash_alg *shash = crypto_shash_alg(tfm);
	unsigned long alignmask = crypto_shash_alignmask(tfm);

	if (((unsigned long)data | (unsigned long)out) & alignmask)
		return shash_finup_unaligned(desc, data, len, out);

	return shash->finup(desc, data, len, out);
}
EXPORT_SYMBOL_GPL(crypto_shash_finup);

int crypto_shash_digest(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *out)
{
	struct crypto_shash *tfm = desc->tfm;
	struct shash_alg *shash = crypto_shash_alg(tfm);
	unsigned long alignmask = crypto_shash_alignmask(tfm);

	if (crypto_shash_get_flags(tfm) & TFM_NEED_KEY)
		return -ENOKEY;

	if (((unsigned long)data | (unsigned long)out) & alignmask)
		return shash_digest_unaligned(desc, data, len, out);

	return shash->digest(desc, data, len, out);
}
EXPORT_SYMBOL_GPL(crypto_shash_digest);

} /* extern "C" */

/* --- The adapter for asynchronous requests --- */

static struct crypto_shash **shash_async_inner(struct crypto_ahash *tfm)
{
	return (struct crypto_shash **)crypto_ahash_ctx(tfm);
}

/* The request's context is the inner descriptor. */
static struct shash_desc *shash_async_desc(struct ahash_request *req)
{
	struct shash_desc *desc = (struct shash_desc *)ahash_request_ctx(req);

	desc->tfm = *shash_async_inner(crypto_ahash_reqtfm(req));
	desc->flags = req->base.flags;
	return desc;
}

static int shash_async_setkey(struct crypto_ahash *tfm, const u8 *key, unsigned int keylen)
{
	return crypto_shash_setkey(*shash_async_inner(tfm), key, keylen);
}

static int shash_async_init(struct ahash_request *req)
{
	return crypto_shash_init(shash_async_desc(req));
}

static int shash_async_update(struct ahash_request *req)
{
	return shash_ahash_update(req, (struct shash_desc *)ahash_request_ctx(req));
}

static int shash_async_final(struct ahash_request *req)
{
	return crypto_shash_final((struct shash_desc *)ahash_request_ctx(req), req->result);
}

static int shash_async_finup(struct ahash_request *req)
{
	return shash_ahash_finup(req, (struct shash_desc *)ahash_request_ctx(req));
}

static int shash_async_digest(struct ahash_request *req)
{
	return shash_ahash_digest(req, shash_async_desc(req));
}

static int shash_async_export(struct ahash_request *req, void *out)
{
	return crypto_shash_export((struct shash_desc *)ahash_request_ctx(req), out);
}

static int shash_async_import(struct ahash_request *req, const void *in)
{
	return crypto_shash_import(shash_async_desc(req), in);
}

static void crypto_exit_shash_ops_async(struct crypto_tfm *tfm)
{
	crypto_free_shash(*(struct crypto_shash **)crypto_tfm_ctx(tfm));
}

extern "C" {

int shash_ahash_update(struct ahash_request *req, struct shash_desc *desc)
{
	struct crypto_hash_walk walk;
	int nbytes;

	for (nbytes = crypto_hash_walk_first(req, &walk); nbytes > 0;
	     nbytes = crypto_hash_walk_done(&walk, nbytes))
		nbytes = crypto_shash_update(desc, (const u8 *)walk.data, nbytes);

	return nbytes;
}
EXPORT_SYMBOL_GPL(shash_ahash_update);

int shash_ahash_finup(struct ahash_request *req, struct shash_desc *desc)
{
	struct crypto_hash_walk walk;
	int nbytes;

	nbytes = crypto_hash_walk_first(req, &walk);
	if (!nbytes)
		return crypto_shash_final(desc, req->result);

	do {
		nbytes = crypto_hash_walk_last(&walk) ?
				 crypto_shash_finup(desc, (const u8 *)walk.data, nbytes,
						    req->result) :
				 crypto_shash_update(desc, (const u8 *)walk.data, nbytes);
		nbytes = crypto_hash_walk_done(&walk, nbytes);
	} while (nbytes > 0);

	return nbytes;
}
EXPORT_SYMBOL_GPL(shash_ahash_finup);

/* Data within the first entry's first page is hashed in one call. */
int shash_ahash_digest(struct ahash_request *req, struct shash_desc *desc)
{
	unsigned int nbytes = req->nbytes;
	struct scatterlist *sg = req->src;
	int err;

	if (nbytes && nbytes < min(sg->length, (unsigned int)PAGE_SIZE - sg->offset)) {
		void *data = kmap_atomic(sg_page(sg));

		err = crypto_shash_digest(desc, (const u8 *)data + sg->offset, nbytes,
					  req->result);
		kunmap_atomic(data);
	} else {
		err = crypto_shash_init(desc) ?: shash_ahash_finup(req, desc);
	}

	return err;
}
EXPORT_SYMBOL_GPL(shash_ahash_digest);

int crypto_init_shash_ops_async(struct crypto_tfm *tfm)
{
	struct crypto_alg *calg = tfm->__crt_alg;
	struct shash_alg *alg = __crypto_shash_alg(calg);
	struct crypto_ahash *crt = __crypto_ahash_cast(tfm);
	struct crypto_shash **ctx = (struct crypto_shash **)crypto_tfm_ctx(tfm);
	struct crypto_shash *shash;

	if (!crypto_mod_get(calg))
		return -EAGAIN;

	shash = (struct crypto_shash *)crypto_create_tfm(calg, &crypto_shash_type);
	if (IS_ERR(shash)) {
		crypto_mod_put(calg);
		return PTR_ERR(shash);
	}

	*ctx = shash;
	tfm->exit = crypto_exit_shash_ops_async;

	crt->init = shash_async_init;
	crt->update = shash_async_update;
	crt->final = shash_async_final;
	crt->finup = shash_async_finup;
	crt->digest = shash_async_digest;
	if (crypto_shash_alg_has_setkey(alg))
		crt->setkey = shash_async_setkey;

	crypto_ahash_set_flags(crt, crypto_shash_get_flags(shash) & TFM_NEED_KEY);

	if (alg->export_)
		crt->export_ = shash_async_export;
	if (alg->import)
		crt->import = shash_async_import;

	crt->reqsize = sizeof(struct shash_desc) + crypto_shash_descsize(shash);

	return 0;
}

} /* extern "C" */

/* --- The kind --- */

static int crypto_shash_init_tfm(struct crypto_tfm *tfm)
{
	struct crypto_shash *hash = __crypto_shash_cast(tfm);
	struct shash_alg *alg = crypto_shash_alg(hash);

	hash->descsize = alg->descsize;
	shash_set_needkey(hash, alg);
	return 0;
}

static void crypto_shash_show(struct seq_file *m, struct crypto_alg *alg)
{
	struct shash_alg *salg = __crypto_shash_alg(alg);

	seq_printf(m, "type         : shash\n");
	seq_printf(m, "blocksize    : %u\n", alg->cra_blocksize);
	seq_printf(m, "digestsize   : %u\n", salg->digestsize);
}

const struct crypto_type crypto_shash_type = {
	.extsize = crypto_alg_extsize,
	.init_tfm = crypto_shash_init_tfm,
	.show = crypto_shash_show,
	.type = CRA_TYPE_SHASH,
	.maskclear = ~CRA_TYPE_MASK,
	.maskset = CRA_TYPE_MASK,
	.tfmsize = offsetof(struct crypto_shash, base),
};

static int shash_prepare_alg(struct shash_alg *alg)
{
	struct crypto_alg *base = &alg->base;

	if (alg->digestsize > HASH_MAX_DIGESTSIZE || alg->descsize > HASH_MAX_DESCSIZE ||
	    alg->statesize > HASH_MAX_STATESIZE)
		return -EINVAL;

	/* The stack buffers that fix misalignment are sized for this. */
	if (base->cra_alignmask > MAX_HASH_ALIGNMASK)
		return -EINVAL;

	base->cra_type = &crypto_shash_type;
	base->cra_flags &= ~CRA_TYPE_MASK;
	base->cra_flags |= CRA_TYPE_SHASH;

	if (!alg->finup)
		alg->finup = shash_finup_unaligned;
	if (!alg->digest)
		alg->digest = shash_digest_unaligned;
	if (!alg->export_) {
		alg->export_ = shash_default_export;
		alg->import = shash_default_import;
		alg->statesize = alg->descsize;
	}
	if (!alg->setkey)
		alg->setkey = shash_no_setkey;

	return 0;
}

extern "C" {

struct crypto_shash *crypto_alloc_shash(const char *alg_name, u32 type, u32 mask)
{
	return (struct crypto_shash *)crypto_alloc_tfm(alg_name, &crypto_shash_type, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_alloc_shash);

int crypto_register_shash(struct shash_alg *alg)
{
	int err = shash_prepare_alg(alg);

	if (err)
		return err;
	return crypto_register_alg(&alg->base);
}
EXPORT_SYMBOL_GPL(crypto_register_shash);

int crypto_unregister_shash(struct shash_alg *alg)
{
	return crypto_unregister_alg(&alg->base);
}
EXPORT_SYMBOL_GPL(crypto_unregister_shash);

int crypto_register_shashes(struct shash_alg *algs, int count)
{
	int i, ret;

	for (i = 0; i < count; i++) {
		ret = crypto_register_shash(&algs[i]);
		if (ret)
			goto err;
	}

	return 0;

err:
	for (--i; i >= 0; --i)
		crypto_unregister_shash(&algs[i]);

	return ret;
}
EXPORT_SYMBOL_GPL(crypto_register_shashes);

void crypto_unregister_shashes(struct shash_alg *algs, int count)
{
	int i, ret;

	for (i = count - 1; i >= 0; --i) {
		ret = crypto_unregister_shash(&algs[i]);
		if (ret)
			pr_err("Failed to unregister %s %s: %d\n", algs[i].base.cra_driver_name,
			       algs[i].base.cra_name, ret);
	}
}
EXPORT_SYMBOL_GPL(crypto_unregister_shashes);

int shash_register_instance(struct crypto_template *tmpl, struct shash_instance *inst)
{
	int err = shash_prepare_alg(&inst->alg);

	if (err)
		return err;
	return crypto_register_instance(tmpl, shash_crypto_instance(inst));
}
EXPORT_SYMBOL_GPL(shash_register_instance);

void shash_free_instance(struct crypto_instance *inst)
{
	crypto_drop_spawn((struct crypto_spawn *)crypto_instance_ctx(inst));
	kfree(shash_instance(inst));
}
EXPORT_SYMBOL_GPL(shash_free_instance);

int crypto_init_shash_spawn(struct crypto_shash_spawn *spawn, struct shash_alg *alg,
			    struct crypto_instance *inst)
{
	return crypto_init_spawn2(&spawn->base, &alg->base, inst, &crypto_shash_type);
}
EXPORT_SYMBOL_GPL(crypto_init_shash_spawn);

struct shash_alg *shash_attr_alg(struct rtattr *rta, u32 type, u32 mask)
{
	struct crypto_alg *alg = crypto_attr_alg2(rta, &crypto_shash_type, type, mask);

	return IS_ERR(alg) ? (struct shash_alg *)alg : __crypto_shash_alg(alg);
}
EXPORT_SYMBOL_GPL(shash_attr_alg);

} /* extern "C" */
