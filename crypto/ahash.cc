/* The asynchronous hash kind and the hash walk.
 *
 * A misaligned result buffer is fixed by a save area that travels with
 * the request: the implementation writes into an aligned buffer and the
 * digest is copied out when the operation ends, at once or in the
 * completion callback.  Save areas nest (the default finup inside the
 * unaligned path keeps one of its own): each records the request's
 * previous save area and its restore reinstates it, innermost first. */
#include <crypto/internal/hash.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/highmem.h>
#include <tarel/mm.h>
#include <tarel/printk.h>
#include <tarel/scatterlist.h>
#include <tarel/seq_file.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"

struct ahash_request_priv {
	crypto_completion_t complete;
	void *data;
	u8 *result;
	u32 flags;
	/* The request's save area before this one. */
	void *prev;
	CRYPTO_MINALIGN_ATTR u8 ubuf[];
};

static struct ahash_alg *crypto_ahash_alg(struct crypto_ahash *hash)
{
	return container_of(crypto_hash_alg_common(hash), struct ahash_alg, halg);
}

/* --- The hash walk --- */

static int hash_walk_next(struct crypto_hash_walk *walk)
{
	unsigned int alignmask = walk->alignmask;
	unsigned int offset = walk->offset;
	unsigned int nbytes = min(walk->entrylen, (unsigned int)PAGE_SIZE - offset);

	if (walk->flags & CRA_ASYNC)
		walk->data = (char *)kmap(walk->pg);
	else
		walk->data = (char *)kmap_atomic(walk->pg);
	walk->data += offset;

	/* A misaligned first piece ends at the alignment boundary, so that
	 * every later piece starts aligned. */
	if (offset & alignmask) {
		unsigned int unaligned = alignmask + 1 - (offset & alignmask);

		if (nbytes > unaligned)
			nbytes = unaligned;
	}

	walk->entrylen -= nbytes;
	return nbytes;
}

static int hash_walk_new_entry(struct crypto_hash_walk *walk)
{
	struct scatterlist *sg = walk->sg;

	walk->offset = sg->offset;
	walk->pg = pfn_to_page(page_to_pfn(sg_page(sg)) + (walk->offset >> PAGE_SHIFT));
	walk->offset = offset_in_page(walk->offset);
	walk->entrylen = sg->length;

	if (walk->entrylen > walk->total)
		walk->entrylen = walk->total;
	walk->total -= walk->entrylen;

	return hash_walk_next(walk);
}

extern "C" {

int crypto_hash_walk_done(struct crypto_hash_walk *walk, int err)
{
	unsigned int alignmask = walk->alignmask;

	walk->data -= walk->offset;

	/* After a misaligned piece the rest of the page is still mapped. */
	if (walk->entrylen && (walk->offset & alignmask) && !err) {
		unsigned int nbytes;

		walk->offset = ALIGN(walk->offset, alignmask + 1);
		nbytes = min(walk->entrylen, (unsigned int)PAGE_SIZE - walk->offset);
		if (nbytes) {
			walk->entrylen -= nbytes;
			walk->data += walk->offset;
			return nbytes;
		}
	}

	if (walk->flags & CRA_ASYNC)
		kunmap(walk->pg);
	else
		kunmap_atomic(walk->data);

	if (err)
		return err;

	if (walk->entrylen) {
		walk->offset = 0;
		walk->pg = pfn_to_page(page_to_pfn(walk->pg) + 1);
		return hash_walk_next(walk);
	}

	if (!walk->total)
		return 0;

	walk->sg = sg_next(walk->sg);

	return hash_walk_new_entry(walk);
}
EXPORT_SYMBOL_GPL(crypto_hash_walk_done);

int crypto_hash_walk_first(struct ahash_request *req, struct crypto_hash_walk *walk)
{
	walk->total = req->nbytes;

	if (!walk->total) {
		walk->entrylen = 0;
		return 0;
	}

	walk->alignmask = crypto_ahash_alignmask(crypto_ahash_reqtfm(req));
	walk->sg = req->src;
	walk->flags = req->base.flags & TFM_REQ_MASK;

	return hash_walk_new_entry(walk);
}
EXPORT_SYMBOL_GPL(crypto_hash_walk_first);

/* The same with plain mappings: the caller may sleep between pieces. */
int crypto_ahash_walk_first(struct ahash_request *req, struct crypto_hash_walk *walk)
{
	walk->total = req->nbytes;

	if (!walk->total) {
		walk->entrylen = 0;
		return 0;
	}

	walk->alignmask = crypto_ahash_alignmask(crypto_ahash_reqtfm(req));
	walk->sg = req->src;
	walk->flags = req->base.flags & TFM_REQ_MASK;
	walk->flags |= CRA_ASYNC;

	return hash_walk_new_entry(walk);
}
EXPORT_SYMBOL_GPL(crypto_ahash_walk_first);

} /* extern "C" */

/* --- Keys --- */

static int ahash_nosetkey(struct crypto_ahash *tfm, const u8 *key, unsigned int keylen)
{
	return -ENOSYS;
}

static void ahash_set_needkey(struct crypto_ahash *tfm)
{
	if (tfm->setkey != ahash_nosetkey &&
	    !(crypto_ahash_tfm(tfm)->__crt_alg->cra_flags & CRA_OPTIONAL_KEY))
		crypto_ahash_set_flags(tfm, TFM_NEED_KEY);
}

static int ahash_setkey_unaligned(struct crypto_ahash *tfm, const u8 *key, unsigned int keylen)
{
	unsigned long alignmask = crypto_ahash_alignmask(tfm);
	u8 *buffer, *alignbuffer;
	int ret;

	buffer = (u8 *)kmalloc(keylen + alignmask, GFP_KERNEL);
	if (!buffer)
		return -ENOMEM;

	alignbuffer = PTR_ALIGN(buffer, alignmask + 1);
	memcpy(alignbuffer, key, keylen);
	ret = tfm->setkey(tfm, alignbuffer, keylen);
	kzfree(buffer);
	return ret;
}

extern "C" int crypto_ahash_setkey(struct crypto_ahash *tfm, const u8 *key, unsigned int keylen)
{
	unsigned long alignmask = crypto_ahash_alignmask(tfm);
	int err;

	if ((unsigned long)key & alignmask)
		err = ahash_setkey_unaligned(tfm, key, keylen);
	else
		err = tfm->setkey(tfm, key, keylen);

	if (unlikely(err)) {
		ahash_set_needkey(tfm);
		return err;
	}

	crypto_ahash_clear_flags(tfm, TFM_NEED_KEY);
	return 0;
}
EXPORT_SYMBOL_GPL(crypto_ahash_setkey);

/* --- Save areas --- */

static int ahash_save_req(struct ahash_request *req, crypto_completion_t cplt)
{
	struct crypto_ahash *tfm = crypto_ahash_reqtfm(req);
	unsigned long alignmask = crypto_ahash_alignmask(tfm);
	unsigned int ds = crypto_ahash_digestsize(tfm);
	struct ahash_request_priv *priv;

	priv = (struct ahash_request_priv *)kmalloc(
		sizeof(*priv) + ds + (alignmask & ~(CRYPTO_MINALIGN - 1)),
		(req->base.flags & TFM_REQ_MAY_SLEEP) ? GFP_KERNEL : GFP_ATOMIC);
	if (!priv)
		return -ENOMEM;

	priv->result = req->result;
	priv->complete = req->base.complete;
	priv->data = req->base.data;
	priv->flags = req->base.flags;
	priv->prev = req->priv;

	req->result = PTR_ALIGN(&priv->ubuf[0], alignmask + 1);
	req->base.complete = cplt;
	req->base.data = req;
	req->priv = priv;

	return 0;
}

/* Undoes the innermost save: the digest goes to the buffer that save
 * replaced when the operation succeeded. */
static void ahash_restore_req(struct ahash_request *req, int err)
{
	struct ahash_request_priv *priv = (struct ahash_request_priv *)req->priv;
	unsigned int ds = crypto_ahash_digestsize(crypto_ahash_reqtfm(req));

	if (!err)
		memcpy(priv->result, req->result, ds);

	req->result = priv->result;
	ahash_request_set_callback(req, priv->flags, priv->complete, priv->data);
	req->priv = priv->prev;

	kzfree(priv);
}

/* A backlogged request has started: the caller hears -EINPROGRESS with
 * its own data. */
static void ahash_notify_einprogress(struct ahash_request *req)
{
	struct ahash_request_priv *priv = (struct ahash_request_priv *)req->priv;
	struct crypto_async_request oreq;

	oreq.data = priv->data;
	oreq.tfm = req->base.tfm;
	oreq.flags = priv->flags;
	oreq.complete = priv->complete;

	/* A caller that is itself a save level finds its own save area. */
	req->priv = priv->prev;
	priv->complete(&oreq, -EINPROGRESS);
	req->priv = priv;
}

static void ahash_op_unaligned_done(struct crypto_async_request *req, int err)
{
	struct ahash_request *areq = (struct ahash_request *)req->data;

	if (err == -EINPROGRESS) {
		ahash_notify_einprogress(areq);
		return;
	}

	ahash_restore_req(areq, err);
	ahash_request_complete(areq, err);
}

static int ahash_op_unaligned(struct ahash_request *req, int (*op)(struct ahash_request *))
{
	int err;

	err = ahash_save_req(req, ahash_op_unaligned_done);
	if (err)
		return err;

	err = op(req);
	if (err == -EINPROGRESS || err == -EBUSY)
		return err;

	ahash_restore_req(req, err);
	return err;
}

static int crypto_ahash_op(struct ahash_request *req, int (*op)(struct ahash_request *))
{
	struct crypto_ahash *tfm = crypto_ahash_reqtfm(req);
	unsigned long alignmask = crypto_ahash_alignmask(tfm);

	if ((unsigned long)req->result & alignmask)
		return ahash_op_unaligned(req, op);

	return op(req);
}

extern "C" {

int crypto_ahash_final(struct ahash_request *req)
{
	return crypto_ahash_op(req, crypto_ahash_reqtfm(req)->final);
}
EXPORT_SYMBOL_GPL(crypto_ahash_final);

int crypto_ahash_finup(struct ahash_request *req)
{
	return crypto_ahash_op(req, crypto_ahash_reqtfm(req)->finup);
}
EXPORT_SYMBOL_GPL(crypto_ahash_finup);

int crypto_ahash_digest(struct ahash_request *req)
{
	struct crypto_ahash *tfm = crypto_ahash_reqtfm(req);

	if (crypto_ahash_get_flags(tfm) & TFM_NEED_KEY)
		return -ENOKEY;

	return crypto_ahash_op(req, tfm->digest);
}
EXPORT_SYMBOL_GPL(crypto_ahash_digest);

} /* extern "C" */

/* --- The default finup: update, then final, each possibly later --- */

static void ahash_def_finup_done2(struct crypto_async_request *req, int err)
{
	struct ahash_request *areq = (struct ahash_request *)req->data;

	if (err == -EINPROGRESS)
		return;

	ahash_restore_req(areq, err);
	ahash_request_complete(areq, err);
}

static int ahash_def_finup_finish1(struct ahash_request *req, int err)
{
	if (err)
		goto out;

	req->base.complete = ahash_def_finup_done2;

	err = crypto_ahash_reqtfm(req)->final(req);
	if (err == -EINPROGRESS || err == -EBUSY)
		return err;

out:
	ahash_restore_req(req, err);
	return err;
}

static void ahash_def_finup_done1(struct crypto_async_request *req, int err)
{
	struct ahash_request *areq = (struct ahash_request *)req->data;
	void *mine = areq->priv;

	if (err == -EINPROGRESS) {
		ahash_notify_einprogress(areq);
		return;
	}

	/* The callback may run where sleeping is not allowed. */
	areq->base.flags &= ~TFM_REQ_MAY_SLEEP;

	err = ahash_def_finup_finish1(areq, err);
	/* The final went asynchronous: its own callback finishes. */
	if (areq->priv == mine)
		return;

	ahash_request_complete(areq, err);
}

static int ahash_def_finup(struct ahash_request *req)
{
	struct crypto_ahash *tfm = crypto_ahash_reqtfm(req);
	int err;

	err = ahash_save_req(req, ahash_def_finup_done1);
	if (err)
		return err;

	err = tfm->update(req);
	if (err == -EINPROGRESS || err == -EBUSY)
		return err;

	return ahash_def_finup_finish1(req, err);
}

/* --- The kind --- */

static int crypto_ahash_init_tfm(struct crypto_tfm *tfm)
{
	struct crypto_ahash *hash = __crypto_ahash_cast(tfm);
	struct ahash_alg *alg;

	hash->setkey = ahash_nosetkey;

	if (tfm->__crt_alg->cra_type != &crypto_ahash_type)
		return crypto_init_shash_ops_async(tfm);

	alg = crypto_ahash_alg(hash);

	hash->init = alg->init;
	hash->update = alg->update;
	hash->final = alg->final;
	hash->finup = alg->finup ?: ahash_def_finup;
	hash->digest = alg->digest;
	hash->export_ = alg->export_;
	hash->import = alg->import;

	if (alg->setkey) {
		hash->setkey = alg->setkey;
		ahash_set_needkey(hash);
	}

	return 0;
}

static unsigned int crypto_ahash_extsize(struct crypto_alg *alg)
{
	if (alg->cra_type != &crypto_ahash_type)
		return sizeof(struct crypto_shash *);

	return crypto_alg_extsize(alg);
}

static void crypto_ahash_show(struct seq_file *m, struct crypto_alg *alg)
{
	seq_printf(m, "type         : ahash\n");
	seq_printf(m, "async        : %s\n", alg->cra_flags & CRA_ASYNC ? "yes" : "no");
	seq_printf(m, "blocksize    : %u\n", alg->cra_blocksize);
	seq_printf(m, "digestsize   : %u\n", __crypto_hash_alg_common(alg)->digestsize);
}

const struct crypto_type crypto_ahash_type = {
	.extsize = crypto_ahash_extsize,
	.init_tfm = crypto_ahash_init_tfm,
	.show = crypto_ahash_show,
	.type = CRA_TYPE_AHASH,
	.maskclear = ~CRA_TYPE_MASK,
	.maskset = CRA_TYPE_AHASH_MASK,
	.tfmsize = offsetof(struct crypto_ahash, base),
};

static int ahash_prepare_alg(struct ahash_alg *alg)
{
	struct crypto_alg *base = &alg->halg.base;

	if (alg->halg.digestsize > HASH_MAX_DIGESTSIZE ||
	    alg->halg.statesize > HASH_MAX_STATESIZE || alg->halg.statesize == 0)
		return -EINVAL;

	base->cra_type = &crypto_ahash_type;
	base->cra_flags &= ~CRA_TYPE_MASK;
	base->cra_flags |= CRA_TYPE_AHASH;

	return 0;
}

extern "C" {

struct crypto_ahash *crypto_alloc_ahash(const char *alg_name, u32 type, u32 mask)
{
	return (struct crypto_ahash *)crypto_alloc_tfm(alg_name, &crypto_ahash_type, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_alloc_ahash);

int crypto_has_ahash(const char *alg_name, u32 type, u32 mask)
{
	return crypto_type_has_alg(alg_name, &crypto_ahash_type, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_has_ahash);

int crypto_register_ahash(struct ahash_alg *alg)
{
	int err = ahash_prepare_alg(alg);

	if (err)
		return err;
	return crypto_register_alg(&alg->halg.base);
}
EXPORT_SYMBOL_GPL(crypto_register_ahash);

int crypto_unregister_ahash(struct ahash_alg *alg)
{
	return crypto_unregister_alg(&alg->halg.base);
}
EXPORT_SYMBOL_GPL(crypto_unregister_ahash);

int crypto_register_ahashes(struct ahash_alg *algs, int count)
{
	int i, ret;

	for (i = 0; i < count; i++) {
		ret = crypto_register_ahash(&algs[i]);
		if (ret)
			goto err;
	}

	return 0;

err:
	for (--i; i >= 0; --i)
		crypto_unregister_ahash(&algs[i]);

	return ret;
}
EXPORT_SYMBOL_GPL(crypto_register_ahashes);

void crypto_unregister_ahashes(struct ahash_alg *algs, int count)
{
	for (int i = count - 1; i >= 0; --i)
		crypto_unregister_ahash(&algs[i]);
}
EXPORT_SYMBOL_GPL(crypto_unregister_ahashes);

int ahash_register_instance(struct crypto_template *tmpl, struct ahash_instance *inst)
{
	int err = ahash_prepare_alg(&inst->alg);

	if (err)
		return err;
	return crypto_register_instance(tmpl, ahash_crypto_instance(inst));
}
EXPORT_SYMBOL_GPL(ahash_register_instance);

void ahash_free_instance(struct crypto_instance *inst)
{
	crypto_drop_spawn((struct crypto_spawn *)crypto_instance_ctx(inst));
	kfree(ahash_instance(inst));
}
EXPORT_SYMBOL_GPL(ahash_free_instance);

int crypto_init_ahash_spawn(struct crypto_ahash_spawn *spawn, struct hash_alg_common *alg,
			    struct crypto_instance *inst)
{
	return crypto_init_spawn2(&spawn->base, &alg->base, inst, &crypto_ahash_type);
}
EXPORT_SYMBOL_GPL(crypto_init_ahash_spawn);

struct hash_alg_common *ahash_attr_alg(struct rtattr *rta, u32 type, u32 mask)
{
	struct crypto_alg *alg = crypto_attr_alg2(rta, &crypto_ahash_type, type, mask);

	return IS_ERR(alg) ? (struct hash_alg_common *)alg : __crypto_hash_alg_common(alg);
}
EXPORT_SYMBOL_GPL(ahash_attr_alg);

bool crypto_hash_alg_has_setkey(struct hash_alg_common *halg)
{
	struct crypto_alg *alg = &halg->base;

	if (alg->cra_type != &crypto_ahash_type)
		return crypto_shash_alg_has_setkey(__crypto_shash_alg(alg));

	return __crypto_ahash_alg(alg)->setkey != nullptr;
}
EXPORT_SYMBOL_GPL(crypto_hash_alg_has_setkey);

} /* extern "C" */
