/* The legacy synchronous block-cipher kind ("blkcipher") and its walk.
 *
 * Allocated for exactly this kind (lookup mask 0xf) a transform gets the
 * synchronous table and an IV area of its own after the context; used as
 * an asynchronous block cipher it gets adapters that build a descriptor
 * from the request.  The walk's virtual mode holds atomic mappings from a
 * step's set-up to blkcipher_walk_done: implementations must not sleep in
 * between.  Every walk allocation is made without sleeping. */
#include <crypto/aead.h>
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

static u8 *blkcipher_get_spot(u8 *start, unsigned int len)
{
	u8 *end_page = (u8 *)(((unsigned long)(start + len - 1)) & PAGE_MASK);

	return max(start, end_page);
}

static void blkcipher_map_src(struct blkcipher_walk *walk)
{
	walk->src.virt.addr = (u8 *)scatterwalk_map(&walk->in);
}

static void blkcipher_map_dst(struct blkcipher_walk *walk)
{
	walk->dst.virt.addr = (u8 *)scatterwalk_map(&walk->out);
}

static void blkcipher_unmap_src(struct blkcipher_walk *walk)
{
	scatterwalk_unmap(walk->src.virt.addr);
}

static void blkcipher_unmap_dst(struct blkcipher_walk *walk)
{
	scatterwalk_unmap(walk->dst.virt.addr);
}

/* The slow spot's block goes to the destination; both positions have then
 * moved by it. */
static unsigned int blkcipher_done_slow(struct blkcipher_walk *walk, unsigned int bsize)
{
	u8 *addr = PTR_ALIGN(walk->buffer, walk->alignmask + 1);

	addr = blkcipher_get_spot(addr, bsize);
	scatterwalk_copychunks(addr, &walk->out, bsize, 1);
	return bsize;
}

/* Undoes a fast or copy step's mappings. */
static void blkcipher_unmap_step(struct blkcipher_walk *walk)
{
	if (walk->flags & (BLKCIPHER_WALK_PHYS | BLKCIPHER_WALK_SLOW | BLKCIPHER_WALK_COPY))
		return;
	if (walk->flags & BLKCIPHER_WALK_DIFF)
		blkcipher_unmap_dst(walk);
	blkcipher_unmap_src(walk);
}

static unsigned int blkcipher_done_fast(struct blkcipher_walk *walk, unsigned int n)
{
	if (walk->flags & BLKCIPHER_WALK_COPY) {
		blkcipher_map_dst(walk);
		memcpy(walk->dst.virt.addr, walk->page, n);
		blkcipher_unmap_dst(walk);
	} else {
		blkcipher_unmap_step(walk);
	}

	scatterwalk_advance(&walk->in, n);
	scatterwalk_advance(&walk->out, n);

	return n;
}

static int blkcipher_walk_next(struct blkcipher_desc *desc, struct blkcipher_walk *walk);

extern "C" int blkcipher_walk_done(struct blkcipher_desc *desc, struct blkcipher_walk *walk,
				   int err)
{
	unsigned int nbytes = 0;

	if (likely(err >= 0)) {
		unsigned int n = walk->nbytes - err;

		if (likely(!(walk->flags & BLKCIPHER_WALK_SLOW))) {
			n = blkcipher_done_fast(walk, n);
		} else if (WARN_ON(err)) {
			err = -EINVAL;
			goto finish;
		} else {
			n = blkcipher_done_slow(walk, n);
		}

		nbytes = walk->total - n;
		err = 0;
	} else if (walk->nbytes) {
		/* An implementation's error: its step's mappings go too. */
		blkcipher_unmap_step(walk);
	}

	scatterwalk_done(&walk->in, 0, nbytes);
	scatterwalk_done(&walk->out, 1, nbytes);

finish:
	/* nbytes is 0 whenever no step is set up (nothing is mapped). */
	walk->total = nbytes;
	walk->nbytes = 0;

	if (nbytes)
		return blkcipher_walk_next(desc, walk);

	if (walk->iv != desc->info)
		memcpy(desc->info, walk->iv, walk->ivsize);
	if (walk->buffer != walk->page)
		kfree(walk->buffer);
	if (walk->page)
		free_page((unsigned long)walk->page);

	return err;
}
EXPORT_SYMBOL_GPL(blkcipher_walk_done);

/* A step shorter than a block: the source block is gathered into one spot
 * and the result comes out of another, so in-place and out-of-place
 * ciphers behave alike. */
static int blkcipher_next_slow(struct blkcipher_desc *desc, struct blkcipher_walk *walk,
			       unsigned int bsize, unsigned int alignmask)
{
	unsigned int n;
	unsigned aligned_bsize = ALIGN(bsize, alignmask + 1);

	if (walk->buffer)
		goto ok;

	walk->buffer = (u8 *)walk->page;
	if (walk->buffer)
		goto ok;

	n = aligned_bsize * 3 - (alignmask + 1) + (alignmask & ~(crypto_tfm_ctx_alignment() - 1));
	walk->buffer = (u8 *)kmalloc(n, GFP_ATOMIC);
	if (!walk->buffer)
		return blkcipher_walk_done(desc, walk, -ENOMEM);

ok:
	walk->dst.virt.addr = blkcipher_get_spot(PTR_ALIGN(walk->buffer, alignmask + 1), bsize);
	walk->src.virt.addr = blkcipher_get_spot(walk->dst.virt.addr + aligned_bsize, bsize);

	scatterwalk_copychunks(walk->src.virt.addr, &walk->in, bsize, 0);

	walk->nbytes = bsize;
	walk->flags |= BLKCIPHER_WALK_SLOW;

	return 0;
}

static int blkcipher_next_copy(struct blkcipher_walk *walk)
{
	u8 *tmp = (u8 *)walk->page;

	blkcipher_map_src(walk);
	memcpy(tmp, walk->src.virt.addr, walk->nbytes);
	blkcipher_unmap_src(walk);

	walk->src.virt.addr = tmp;
	walk->dst.virt.addr = tmp;

	return 0;
}

static int blkcipher_next_fast(struct blkcipher_desc *desc, struct blkcipher_walk *walk)
{
	struct page *src_page = scatterwalk_page(&walk->in);
	struct page *dst_page = scatterwalk_page(&walk->out);
	unsigned long src_off = offset_in_page(walk->in.offset);
	unsigned long dst_off = offset_in_page(walk->out.offset);

	if (walk->flags & BLKCIPHER_WALK_PHYS) {
		walk->src.phys.page = src_page;
		walk->src.phys.offset = src_off;
		walk->dst.phys.page = dst_page;
		walk->dst.phys.offset = dst_off;
		return 0;
	}

	blkcipher_map_src(walk);
	walk->dst.virt.addr = walk->src.virt.addr;

	if (src_page != dst_page || src_off != dst_off) {
		walk->flags |= BLKCIPHER_WALK_DIFF;
		blkcipher_map_dst(walk);
	}

	return 0;
}

static void blkcipher_set_phys(struct blkcipher_walk *walk)
{
	u8 *src = walk->src.virt.addr, *dst = walk->dst.virt.addr;

	walk->src.phys.page = virt_to_page(src);
	walk->src.phys.offset = offset_in_page(src);
	walk->dst.phys.page = virt_to_page(dst);
	walk->dst.phys.offset = offset_in_page(dst);
}

static int blkcipher_walk_next(struct blkcipher_desc *desc, struct blkcipher_walk *walk)
{
	unsigned int bsize;
	unsigned int n;
	int err;

	n = walk->total;
	if (unlikely(n < walk->cipher_blocksize)) {
		desc->flags |= TFM_RES_BAD_BLOCK_LEN;
		return blkcipher_walk_done(desc, walk, -EINVAL);
	}

	bsize = min(walk->walk_blocksize, n);

	walk->flags &= ~(BLKCIPHER_WALK_SLOW | BLKCIPHER_WALK_COPY | BLKCIPHER_WALK_DIFF);
	if (!scatterwalk_aligned(&walk->in, walk->alignmask) ||
	    !scatterwalk_aligned(&walk->out, walk->alignmask)) {
		walk->flags |= BLKCIPHER_WALK_COPY;
		if (!walk->page) {
			walk->page = (void *)__get_free_page(GFP_ATOMIC);
			if (!walk->page)
				n = 0;
		}
	}

	n = scatterwalk_clamp(&walk->in, n);
	n = scatterwalk_clamp(&walk->out, n);

	if (unlikely(n < bsize)) {
		err = blkcipher_next_slow(desc, walk, bsize, walk->alignmask);
		goto set_phys_lowmem;
	}

	walk->nbytes = n;
	if (walk->flags & BLKCIPHER_WALK_COPY) {
		err = blkcipher_next_copy(walk);
		goto set_phys_lowmem;
	}

	return blkcipher_next_fast(desc, walk);

set_phys_lowmem:
	if (!err && (walk->flags & BLKCIPHER_WALK_PHYS))
		blkcipher_set_phys(walk);
	return err;
}

/* The IV is worked on in an aligned copy, in the third slot of a buffer
 * whose first two serve the slow path. */
static int blkcipher_copy_iv(struct blkcipher_walk *walk)
{
	unsigned bs = walk->walk_blocksize;
	unsigned aligned_bs = ALIGN(bs, walk->alignmask + 1);
	unsigned int size =
		aligned_bs * 2 + walk->ivsize + max(aligned_bs, walk->ivsize) - (walk->alignmask + 1);
	u8 *iv;

	size += walk->alignmask & ~(crypto_tfm_ctx_alignment() - 1);
	walk->buffer = (u8 *)kmalloc(size, GFP_ATOMIC);
	if (!walk->buffer)
		return -ENOMEM;

	iv = PTR_ALIGN(walk->buffer, walk->alignmask + 1);
	iv = blkcipher_get_spot(iv, bs) + aligned_bs;
	iv = blkcipher_get_spot(iv, bs) + aligned_bs;
	iv = blkcipher_get_spot(iv, walk->ivsize);

	walk->iv = (u8 *)memcpy(iv, walk->iv, walk->ivsize);
	return 0;
}

static int blkcipher_walk_first(struct blkcipher_desc *desc, struct blkcipher_walk *walk)
{
	if (WARN_ONCE(in_irq(), "blkcipher: walk started in hard interrupt context\n"))
		return -EDEADLK;

	walk->iv = (u8 *)desc->info;
	walk->nbytes = walk->total;
	if (unlikely(!walk->total))
		return 0;

	walk->buffer = nullptr;
	if (unlikely(((unsigned long)walk->iv & walk->alignmask))) {
		int err = blkcipher_copy_iv(walk);

		if (err)
			return err;
	}

	scatterwalk_start(&walk->in, walk->in.sg);
	scatterwalk_start(&walk->out, walk->out.sg);
	walk->page = nullptr;
	walk->nbytes = 0;

	return blkcipher_walk_next(desc, walk);
}

extern "C" {

int blkcipher_walk_virt(struct blkcipher_desc *desc, struct blkcipher_walk *walk)
{
	walk->flags = 0;
	walk->walk_blocksize = crypto_blkcipher_blocksize(desc->tfm);
	walk->cipher_blocksize = walk->walk_blocksize;
	walk->ivsize = crypto_blkcipher_ivsize(desc->tfm);
	walk->alignmask = crypto_blkcipher_alignmask(desc->tfm);
	return blkcipher_walk_first(desc, walk);
}
EXPORT_SYMBOL_GPL(blkcipher_walk_virt);

int blkcipher_walk_phys(struct blkcipher_desc *desc, struct blkcipher_walk *walk)
{
	walk->flags = BLKCIPHER_WALK_PHYS;
	walk->walk_blocksize = crypto_blkcipher_blocksize(desc->tfm);
	walk->cipher_blocksize = walk->walk_blocksize;
	walk->ivsize = crypto_blkcipher_ivsize(desc->tfm);
	walk->alignmask = crypto_blkcipher_alignmask(desc->tfm);
	return blkcipher_walk_first(desc, walk);
}
EXPORT_SYMBOL_GPL(blkcipher_walk_phys);

int blkcipher_walk_virt_block(struct blkcipher_desc *desc, struct blkcipher_walk *walk,
			      unsigned int blocksize)
{
	walk->flags = 0;
	walk->walk_blocksize = blocksize;
	walk->cipher_blocksize = crypto_blkcipher_blocksize(desc->tfm);
	walk->ivsize = crypto_blkcipher_ivsize(desc->tfm);
	walk->alignmask = crypto_blkcipher_alignmask(desc->tfm);
	return blkcipher_walk_first(desc, walk);
}
EXPORT_SYMBOL_GPL(blkcipher_walk_virt_block);

/* Steps of blocksize bytes over the text of an AEAD request. */
int blkcipher_aead_walk_virt_block(struct blkcipher_desc *desc, struct blkcipher_walk *walk,
				   struct crypto_aead *tfm, unsigned int blocksize)
{
	walk->flags = 0;
	walk->walk_blocksize = blocksize;
	walk->cipher_blocksize = crypto_aead_blocksize(tfm);
	walk->ivsize = crypto_aead_ivsize(tfm);
	walk->alignmask = crypto_aead_alignmask(tfm);
	return blkcipher_walk_first(desc, walk);
}
EXPORT_SYMBOL_GPL(blkcipher_aead_walk_virt_block);

} /* extern "C" */

/* --- The kind --- */

static int setkey_unaligned(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen)
{
	struct blkcipher_alg *cipher = &tfm->__crt_alg->cra_blkcipher;
	unsigned long alignmask = crypto_tfm_alg_alignmask(tfm);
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

static int setkey(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen)
{
	struct blkcipher_alg *cipher = &tfm->__crt_alg->cra_blkcipher;
	unsigned long alignmask = crypto_tfm_alg_alignmask(tfm);

	if (keylen < cipher->min_keysize || keylen > cipher->max_keysize) {
		tfm->crt_flags |= TFM_RES_BAD_KEY_LEN;
		return -EINVAL;
	}

	if ((unsigned long)key & alignmask)
		return setkey_unaligned(tfm, key, keylen);

	return cipher->setkey(tfm, key, keylen);
}

static int async_setkey(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen)
{
	return setkey(crypto_ablkcipher_tfm(tfm), key, keylen);
}

template <bool encrypt>
static int async_crypt(struct ablkcipher_request *req)
{
	struct crypto_tfm *tfm = req->base.tfm;
	struct blkcipher_alg *alg = &tfm->__crt_alg->cra_blkcipher;
	struct blkcipher_desc desc = {
		.tfm = __crypto_blkcipher_cast(tfm),
		.info = req->info,
		.flags = req->base.flags,
	};

	return (encrypt ? alg->encrypt : alg->decrypt)(&desc, req->dst, req->src, req->nbytes);
}

static unsigned int crypto_blkcipher_ctxsize(struct crypto_alg *alg, u32 type, u32 mask)
{
	struct blkcipher_alg *cipher = &alg->cra_blkcipher;
	unsigned int len = alg->cra_ctxsize;

	if ((mask & CRA_TYPE_MASK) == CRA_TYPE_MASK && cipher->ivsize) {
		len = ALIGN(len, (unsigned long)alg->cra_alignmask + 1);
		len += cipher->ivsize;
	}

	return len;
}

static int crypto_init_blkcipher_ops_async(struct crypto_tfm *tfm)
{
	struct ablkcipher_tfm *crt = &tfm->crt_ablkcipher;
	struct blkcipher_alg *alg = &tfm->__crt_alg->cra_blkcipher;

	crt->setkey = async_setkey;
	crt->encrypt = async_crypt<true>;
	crt->decrypt = async_crypt<false>;
	crt->base = __crypto_ablkcipher_cast(tfm);
	crt->ivsize = alg->ivsize;

	return 0;
}

static int crypto_init_blkcipher_ops_sync(struct crypto_tfm *tfm)
{
	struct blkcipher_tfm *crt = &tfm->crt_blkcipher;
	struct blkcipher_alg *alg = &tfm->__crt_alg->cra_blkcipher;
	unsigned long align = crypto_tfm_alg_alignmask(tfm) + 1;
	unsigned long addr;

	crt->setkey = setkey;
	crt->encrypt = alg->encrypt;
	crt->decrypt = alg->decrypt;

	addr = (unsigned long)crypto_tfm_ctx(tfm);
	addr = ALIGN(addr, align);
	addr += ALIGN(tfm->__crt_alg->cra_ctxsize, align);
	crt->iv = (void *)addr;

	return 0;
}

static int crypto_init_blkcipher_ops(struct crypto_tfm *tfm, u32 type, u32 mask)
{
	struct blkcipher_alg *alg = &tfm->__crt_alg->cra_blkcipher;

	if (alg->ivsize > PAGE_SIZE / 8)
		return -EINVAL;

	if ((mask & CRA_TYPE_MASK) == CRA_TYPE_MASK)
		return crypto_init_blkcipher_ops_sync(tfm);
	return crypto_init_blkcipher_ops_async(tfm);
}

static void crypto_blkcipher_show(struct seq_file *m, struct crypto_alg *alg)
{
	seq_printf(m, "type         : blkcipher\n");
	seq_printf(m, "blocksize    : %u\n", alg->cra_blocksize);
	seq_printf(m, "min keysize  : %u\n", alg->cra_blkcipher.min_keysize);
	seq_printf(m, "max keysize  : %u\n", alg->cra_blkcipher.max_keysize);
	seq_printf(m, "ivsize       : %u\n", alg->cra_blkcipher.ivsize);
	seq_printf(m, "geniv        : %s\n", alg->cra_blkcipher.geniv ?: "<default>");
}

const struct crypto_type crypto_blkcipher_type = {
	.ctxsize = crypto_blkcipher_ctxsize,
	.init = crypto_init_blkcipher_ops,
	.show = crypto_blkcipher_show,
};
EXPORT_SYMBOL_GPL(crypto_blkcipher_type);
