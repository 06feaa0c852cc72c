/* The legacy asynchronous block-cipher kinds ("ablkcipher" and
 * "givcipher") and their walk, which always works in pages and offsets:
 * a short or misaligned block is processed in a record of its own, queued
 * and written back in order by ablkcipher_walk_complete.  Every walk
 * allocation is made without sleeping. */
#include <crypto/algapi.h>
#include <crypto/scatterwalk.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/mm.h>
#include <tarel/preempt.h>
#include <tarel/seq_file.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"

struct ablkcipher_buffer {
	struct list_head entry;
	struct scatter_walk dst;
	unsigned int len;
	void *data;
};

static u8 *ablkcipher_get_spot(u8 *start, unsigned int len)
{
	u8 *end_page = (u8 *)(((unsigned long)(start + len - 1)) & PAGE_MASK);

	return max(start, end_page);
}

extern "C" void __ablkcipher_walk_complete(struct ablkcipher_walk *walk)
{
	struct ablkcipher_buffer *p, *tmp;

	list_for_each_entry_safe(p, tmp, &walk->buffers, entry) {
		scatterwalk_copychunks(p->data, &p->dst, p->len, 1);
		list_del(&p->entry);
		kzfree(p);
	}
}
EXPORT_SYMBOL_GPL(__ablkcipher_walk_complete);

static int ablkcipher_walk_next(struct ablkcipher_request *req, struct ablkcipher_walk *walk);

extern "C" int ablkcipher_walk_done(struct ablkcipher_request *req, struct ablkcipher_walk *walk,
				    int err)
{
	struct crypto_tfm *tfm = req->base.tfm;
	unsigned int n;
	bool more;

	if (unlikely(err < 0))
		goto finish;

	n = walk->nbytes - err;
	walk->total -= n;
	more = (walk->total != 0);

	if (likely(!(walk->flags & ABLKCIPHER_WALK_SLOW))) {
		scatterwalk_advance(&walk->in, n);
		scatterwalk_advance(&walk->out, n);
	} else {
		if (WARN_ON(err)) {
			err = -EINVAL;
			goto finish;
		}
		/* The block is written later: the position only moves. */
		scatterwalk_copychunks(nullptr, &walk->out, n, 2);
	}

	scatterwalk_done(&walk->in, 0, more);
	scatterwalk_done(&walk->out, 1, more);

	if (more)
		return ablkcipher_walk_next(req, walk);

	err = 0;
finish:
	walk->nbytes = 0;
	if (walk->iv != req->info)
		memcpy(req->info, walk->iv, tfm->crt_ablkcipher.ivsize);
	kfree(walk->iv_buffer);
	walk->iv_buffer = nullptr;
	return err;
}
EXPORT_SYMBOL_GPL(ablkcipher_walk_done);

static int ablkcipher_next_slow(struct ablkcipher_request *req, struct ablkcipher_walk *walk,
				unsigned int bsize, unsigned int alignmask, u8 **src_p, u8 **dst_p)
{
	unsigned aligned_bsize = ALIGN(bsize, alignmask + 1);
	struct ablkcipher_buffer *p;
	u8 *src, *dst, *base;
	unsigned int n;

	n = ALIGN(sizeof(struct ablkcipher_buffer), alignmask + 1);
	n += (aligned_bsize * 3 - (alignmask + 1) + (alignmask & ~(crypto_tfm_ctx_alignment() - 1)));

	p = (struct ablkcipher_buffer *)kmalloc(n, GFP_ATOMIC);
	if (!p)
		return ablkcipher_walk_done(req, walk, -ENOMEM);

	base = (u8 *)(p + 1);

	dst = PTR_ALIGN(base, alignmask + 1);
	src = dst = ablkcipher_get_spot(dst, bsize);

	p->len = bsize;
	p->data = dst;

	scatterwalk_copychunks(src, &walk->in, bsize, 0);

	p->dst = walk->out;
	list_add_tail(&p->entry, &walk->buffers);

	walk->nbytes = bsize;
	walk->flags |= ABLKCIPHER_WALK_SLOW;

	*src_p = src;
	*dst_p = dst;

	return 0;
}

static int ablkcipher_walk_next(struct ablkcipher_request *req, struct ablkcipher_walk *walk)
{
	struct crypto_tfm *tfm = req->base.tfm;
	unsigned int alignmask, bsize, n;
	u8 *src, *dst;
	int err;

	alignmask = crypto_tfm_alg_alignmask(tfm);
	n = walk->total;
	if (unlikely(n < crypto_tfm_alg_blocksize(tfm))) {
		req->base.flags |= TFM_RES_BAD_BLOCK_LEN;
		return ablkcipher_walk_done(req, walk, -EINVAL);
	}

	walk->flags &= ~ABLKCIPHER_WALK_SLOW;
	src = dst = nullptr;

	bsize = min(walk->blocksize, n);
	n = scatterwalk_clamp(&walk->in, n);
	n = scatterwalk_clamp(&walk->out, n);

	if (n < bsize || !scatterwalk_aligned(&walk->in, alignmask) ||
	    !scatterwalk_aligned(&walk->out, alignmask)) {
		err = ablkcipher_next_slow(req, walk, bsize, alignmask, &src, &dst);
		if (!err) {
			walk->src.page = virt_to_page(src);
			walk->dst.page = virt_to_page(dst);
			walk->src.offset = offset_in_page(src);
			walk->dst.offset = offset_in_page(dst);
		}
		return err;
	}

	walk->nbytes = n;
	walk->src.page = scatterwalk_page(&walk->in);
	walk->src.offset = offset_in_page(walk->in.offset);
	walk->dst.page = scatterwalk_page(&walk->out);
	walk->dst.offset = offset_in_page(walk->out.offset);
	return 0;
}

static int ablkcipher_copy_iv(struct ablkcipher_walk *walk, struct crypto_tfm *tfm,
			      unsigned int alignmask)
{
	unsigned bs = walk->blocksize;
	unsigned int ivsize = tfm->crt_ablkcipher.ivsize;
	unsigned aligned_bs = ALIGN(bs, alignmask + 1);
	unsigned int size = aligned_bs * 2 + ivsize + max(aligned_bs, ivsize) - (alignmask + 1);
	u8 *iv;

	size += alignmask & ~(crypto_tfm_ctx_alignment() - 1);
	walk->iv_buffer = (u8 *)kmalloc(size, GFP_ATOMIC);
	if (!walk->iv_buffer)
		return -ENOMEM;

	iv = PTR_ALIGN(walk->iv_buffer, alignmask + 1);
	iv = ablkcipher_get_spot(iv, bs) + aligned_bs;
	iv = ablkcipher_get_spot(iv, bs) + aligned_bs;
	iv = ablkcipher_get_spot(iv, ivsize);

	walk->iv = (u8 *)memcpy(iv, walk->iv, ivsize);
	return 0;
}

extern "C" int ablkcipher_walk_phys(struct ablkcipher_request *req, struct ablkcipher_walk *walk)
{
	struct crypto_tfm *tfm = req->base.tfm;
	unsigned int alignmask = crypto_tfm_alg_alignmask(tfm);

	walk->blocksize = crypto_tfm_alg_blocksize(tfm);
	walk->flags = 0;

	if (WARN_ONCE(in_irq(), "ablkcipher: walk started in hard interrupt context\n"))
		return -EDEADLK;

	walk->iv = (u8 *)req->info;
	walk->nbytes = walk->total;
	if (unlikely(!walk->total))
		return 0;

	walk->iv_buffer = nullptr;
	if (unlikely(((unsigned long)walk->iv & alignmask))) {
		int err = ablkcipher_copy_iv(walk, tfm, alignmask);

		if (err)
			return err;
	}

	scatterwalk_start(&walk->in, walk->in.sg);
	scatterwalk_start(&walk->out, walk->out.sg);

	return ablkcipher_walk_next(req, walk);
}
EXPORT_SYMBOL_GPL(ablkcipher_walk_phys);

/* --- The kinds --- */

static int setkey_unaligned(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen)
{
	struct ablkcipher_alg *cipher = &crypto_ablkcipher_tfm(tfm)->__crt_alg->cra_ablkcipher;
	unsigned long alignmask = crypto_ablkcipher_alignmask(tfm);
	u8 *buffer, *alignbuffer;
	int ret;

	buffer = (u8 *)kmalloc(keylen + alignmask, GFP_ATOMIC);
	if (!buffer)
		return -ENOMEM;

	alignbuffer = PTR_ALIGN(buffer, alignmask + 1);
	memcpy(alignbuffer, key, keylen);
	ret = cipher->setkey(tfm, alignbuffer, keylen);
	kzfree(buffer);
	return ret;
}

static int setkey(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen)
{
	struct ablkcipher_alg *cipher = &crypto_ablkcipher_tfm(tfm)->__crt_alg->cra_ablkcipher;
	unsigned long alignmask = crypto_ablkcipher_alignmask(tfm);

	if (keylen < cipher->min_keysize || keylen > cipher->max_keysize) {
		crypto_ablkcipher_set_flags(tfm, TFM_RES_BAD_KEY_LEN);
		return -EINVAL;
	}

	if ((unsigned long)key & alignmask)
		return setkey_unaligned(tfm, key, keylen);

	return cipher->setkey(tfm, key, keylen);
}

static unsigned int crypto_ablkcipher_ctxsize(struct crypto_alg *alg, u32 type, u32 mask)
{
	return alg->cra_ctxsize;
}

static int crypto_init_ablkcipher_ops(struct crypto_tfm *tfm, u32 type, u32 mask)
{
	struct ablkcipher_alg *alg = &tfm->__crt_alg->cra_ablkcipher;
	struct ablkcipher_tfm *crt = &tfm->crt_ablkcipher;

	if (alg->ivsize > PAGE_SIZE / 8)
		return -EINVAL;

	crt->setkey = setkey;
	crt->encrypt = alg->encrypt;
	crt->decrypt = alg->decrypt;
	crt->base = __crypto_ablkcipher_cast(tfm);
	crt->ivsize = alg->ivsize;

	return 0;
}

/* An IV generator's own key operation is used unchecked. */
static int crypto_init_givcipher_ops(struct crypto_tfm *tfm, u32 type, u32 mask)
{
	struct ablkcipher_alg *alg = &tfm->__crt_alg->cra_ablkcipher;
	struct ablkcipher_tfm *crt = &tfm->crt_ablkcipher;

	if (alg->ivsize > PAGE_SIZE / 8)
		return -EINVAL;

	crt->setkey = tfm->__crt_alg->cra_flags & CRA_GENIV ? alg->setkey : setkey;
	crt->encrypt = alg->encrypt;
	crt->decrypt = alg->decrypt;
	crt->base = __crypto_ablkcipher_cast(tfm);
	crt->ivsize = alg->ivsize;

	return 0;
}

static void crypto_ablkcipher_show_kind(struct seq_file *m, struct crypto_alg *alg,
					const char *kind, const char *no_geniv)
{
	struct ablkcipher_alg *ablkcipher = &alg->cra_ablkcipher;

	seq_printf(m, "type         : %s\n", kind);
	seq_printf(m, "async        : %s\n", alg->cra_flags & CRA_ASYNC ? "yes" : "no");
	seq_printf(m, "blocksize    : %u\n", alg->cra_blocksize);
	seq_printf(m, "min keysize  : %u\n", ablkcipher->min_keysize);
	seq_printf(m, "max keysize  : %u\n", ablkcipher->max_keysize);
	seq_printf(m, "ivsize       : %u\n", ablkcipher->ivsize);
	seq_printf(m, "geniv        : %s\n", ablkcipher->geniv ?: no_geniv);
}

static void crypto_ablkcipher_show(struct seq_file *m, struct crypto_alg *alg)
{
	crypto_ablkcipher_show_kind(m, alg, "ablkcipher", "<default>");
}

static void crypto_givcipher_show(struct seq_file *m, struct crypto_alg *alg)
{
	crypto_ablkcipher_show_kind(m, alg, "givcipher", "<built-in>");
}

const struct crypto_type crypto_ablkcipher_type = {
	.ctxsize = crypto_ablkcipher_ctxsize,
	.init = crypto_init_ablkcipher_ops,
	.show = crypto_ablkcipher_show,
};
EXPORT_SYMBOL_GPL(crypto_ablkcipher_type);

const struct crypto_type crypto_givcipher_type = {
	.ctxsize = crypto_ablkcipher_ctxsize,
	.init = crypto_init_givcipher_ops,
	.show = crypto_givcipher_show,
};
EXPORT_SYMBOL_GPL(crypto_givcipher_type);
