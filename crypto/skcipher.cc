/* The symmetric-key cipher kind, its adapters over the legacy block-cipher
 * kinds, and the skcipher walk.
 *
 * The walk hands an implementation a request in steps: the fast path maps
 * the caller's pages in place, the copy path bounces misaligned data
 * through one page, and the slow path assembles a step shorter than a
 * stride (it crosses a page or entry boundary) in a small buffer.  With
 * SKCIPHER_WALK_SLEEP clear every allocation is made without sleeping.
 * In physical mode the copy and slow results are queued and written back
 * by skcipher_walk_complete. */
#include <crypto/aead.h>
#include <crypto/internal/aead.h>
#include <crypto/internal/skcipher.h>
#include <crypto/scatterwalk.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/mm.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/seq_file.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"

/* A physical-mode write-back: len processed bytes at data (or, for a slow
 * step, in the inline buffer) go to dst. */
struct skcipher_walk_buffer {
	struct list_head entry;
	struct scatter_walk dst;
	unsigned int len;
	u8 *data;
	u8 buffer[];
};

static gfp_t skcipher_walk_gfp(struct skcipher_walk *walk)
{
	return walk->flags & SKCIPHER_WALK_SLEEP ? GFP_KERNEL : GFP_ATOMIC;
}

/* start itself, or the start of the page where len bytes from it would
 * end when they would cross a page. */
static u8 *skcipher_get_spot(u8 *start, unsigned int len)
{
	u8 *end_page = (u8 *)(((unsigned long)(start + len - 1)) & PAGE_MASK);

	return max(start, end_page);
}

static void skcipher_map_src(struct skcipher_walk *walk)
{
	walk->src.virt.addr = scatterwalk_map(&walk->in);
}

static void skcipher_map_dst(struct skcipher_walk *walk)
{
	walk->dst.virt.addr = scatterwalk_map(&walk->out);
}

static void skcipher_unmap_src(struct skcipher_walk *walk)
{
	scatterwalk_unmap(walk->src.virt.addr);
}

static void skcipher_unmap_dst(struct skcipher_walk *walk)
{
	scatterwalk_unmap(walk->dst.virt.addr);
}

/* Reports a buffer address as page and in-page offset. */
static void skcipher_set_phys(struct skcipher_walk *walk, u8 *src, u8 *dst)
{
	walk->src.phys.page = virt_to_page(src);
	walk->src.phys.offset = offset_in_page(src);
	walk->dst.phys.page = virt_to_page(dst);
	walk->dst.phys.offset = offset_in_page(dst);
}

static void skcipher_queue_write(struct skcipher_walk *walk, struct skcipher_walk_buffer *p)
{
	p->dst = walk->out;
	list_add_tail(&p->entry, &walk->buffers);
}

/* The slow step's result goes to the destination now (virtual mode) or
 * through the write-back list (physical mode: the position only moves). */
static void skcipher_done_slow(struct skcipher_walk *walk, unsigned int bsize)
{
	u8 *addr = PTR_ALIGN(walk->buffer, walk->alignmask + 1);

	addr = skcipher_get_spot(addr, bsize);
	scatterwalk_copychunks(addr, &walk->out, bsize, (walk->flags & SKCIPHER_WALK_PHYS) ? 2 : 1);
}

static int skcipher_walk_next(struct skcipher_walk *walk);

extern "C" int skcipher_walk_done(struct skcipher_walk *walk, int err)
{
	unsigned int n = walk->nbytes;
	unsigned int nbytes = 0;

	if (!n)
		goto finish;

	if (likely(err >= 0)) {
		n -= err;
		nbytes = walk->total - n;
	}

	if (likely(!(walk->flags & (SKCIPHER_WALK_PHYS | SKCIPHER_WALK_SLOW | SKCIPHER_WALK_COPY |
				    SKCIPHER_WALK_DIFF)))) {
		skcipher_unmap_src(walk);
	} else if (walk->flags & SKCIPHER_WALK_DIFF) {
		skcipher_unmap_dst(walk);
		skcipher_unmap_src(walk);
	} else if (walk->flags & SKCIPHER_WALK_COPY) {
		if (!(walk->flags & SKCIPHER_WALK_PHYS)) {
			skcipher_map_dst(walk);
			memcpy(walk->dst.virt.addr, walk->page, n);
			skcipher_unmap_dst(walk);
		}
	} else if (unlikely(walk->flags & SKCIPHER_WALK_SLOW)) {
		if (err > 0) {
			/* The block was not consumed whole: a broken
			 * algorithm, or a last piece that is not a whole
			 * number of blocks. */
			err = -EINVAL;
			nbytes = 0;
		} else {
			/* Both positions moved with the copies. */
			skcipher_done_slow(walk, n);
			n = 0;
		}
	}

	if (err > 0)
		err = 0;

	walk->total = nbytes;
	walk->nbytes = 0;

	scatterwalk_advance(&walk->in, n);
	scatterwalk_advance(&walk->out, n);
	scatterwalk_done(&walk->in, 0, nbytes);
	scatterwalk_done(&walk->out, 1, nbytes);

	if (nbytes)
		return skcipher_walk_next(walk);

finish:
	/* The common case has neither buffer nor page. */
	if (!((unsigned long)walk->buffer | (unsigned long)walk->page))
		goto out;

	if (walk->flags & SKCIPHER_WALK_PHYS)
		goto out;

	if (walk->iv != walk->oiv)
		memcpy(walk->oiv, walk->iv, walk->ivsize);
	if (walk->buffer != walk->page)
		kfree(walk->buffer);
	if (walk->page)
		free_page((unsigned long)walk->page);

out:
	return err;
}
EXPORT_SYMBOL_GPL(skcipher_walk_done);

extern "C" void skcipher_walk_complete(struct skcipher_walk *walk, int err)
{
	struct skcipher_walk_buffer *p, *tmp;

	list_for_each_entry_safe(p, tmp, &walk->buffers, entry) {
		u8 *data = p->data;

		if (!err) {
			if (!data) {
				data = PTR_ALIGN(&p->buffer[0], walk->alignmask + 1);
				data = skcipher_get_spot(data, p->len);
			}
			scatterwalk_copychunks(data, &p->dst, p->len, 1);
		}

		/* A bounce page given up by the copy path goes with its
		 * last write-back, whether or not the bytes were wanted. */
		if (p->data && offset_in_page(p->data) + p->len + walk->stride > PAGE_SIZE)
			free_page((unsigned long)p->data & PAGE_MASK);

		list_del(&p->entry);
		kfree(p);
	}

	if (!err && walk->iv != walk->oiv)
		memcpy(walk->oiv, walk->iv, walk->ivsize);
	if (walk->buffer != walk->page)
		kfree(walk->buffer);
	if (walk->page)
		free_page((unsigned long)walk->page);
}
EXPORT_SYMBOL_GPL(skcipher_walk_complete);

static int skcipher_next_slow(struct skcipher_walk *walk, unsigned int bsize)
{
	bool phys = walk->flags & SKCIPHER_WALK_PHYS;
	unsigned alignmask = walk->alignmask;
	struct skcipher_walk_buffer *p;
	unsigned a;
	unsigned n;
	u8 *buffer;
	void *v;

	if (!phys) {
		if (!walk->buffer)
			walk->buffer = walk->page;
		buffer = walk->buffer;
		if (buffer)
			goto ok;
	}

	/* The allocator's own alignment. */
	a = crypto_tfm_ctx_alignment() - 1;
	n = bsize;

	if (phys) {
		/* The alignment the inline buffer has after the header. */
		a &= (sizeof(*p) ^ (sizeof(*p) - 1)) >> 1;
		n += sizeof(*p);
	}

	/* Room to align, and to keep the block within one page. */
	n += alignmask & ~a;
	n += (bsize - 1) & ~(alignmask | a);

	v = kzalloc(n, skcipher_walk_gfp(walk));
	if (!v)
		return skcipher_walk_done(walk, -ENOMEM);

	if (phys) {
		p = (struct skcipher_walk_buffer *)v;
		p->len = bsize;
		skcipher_queue_write(walk, p);
		buffer = p->buffer;
	} else {
		walk->buffer = (u8 *)v;
		buffer = (u8 *)v;
	}

ok:
	walk->dst.virt.addr = skcipher_get_spot(PTR_ALIGN(buffer, alignmask + 1), bsize);
	walk->src.virt.addr = walk->dst.virt.addr;

	scatterwalk_copychunks(walk->src.virt.addr, &walk->in, bsize, 0);

	walk->nbytes = bsize;
	walk->flags |= SKCIPHER_WALK_SLOW;

	if (phys)
		skcipher_set_phys(walk, (u8 *)walk->src.virt.addr, (u8 *)walk->dst.virt.addr);
	return 0;
}

static int skcipher_next_copy(struct skcipher_walk *walk)
{
	struct skcipher_walk_buffer *p;
	u8 *tmp = walk->page;

	skcipher_map_src(walk);
	memcpy(tmp, walk->src.virt.addr, walk->nbytes);
	skcipher_unmap_src(walk);

	walk->src.virt.addr = tmp;
	walk->dst.virt.addr = tmp;

	if (!(walk->flags & SKCIPHER_WALK_PHYS))
		return 0;

	p = (struct skcipher_walk_buffer *)kmalloc(sizeof(*p), skcipher_walk_gfp(walk));
	if (!p)
		return -ENOMEM;

	p->data = walk->page;
	p->len = walk->nbytes;
	skcipher_queue_write(walk, p);
	skcipher_set_phys(walk, tmp, tmp);

	/* The page is given up (its last write-back frees it) when no
	 * further stride fits after this step. */
	if (offset_in_page(walk->page) + walk->nbytes + walk->stride > PAGE_SIZE)
		walk->page = nullptr;
	else
		walk->page += walk->nbytes;

	return 0;
}

static int skcipher_next_fast(struct skcipher_walk *walk)
{
	struct page *src_page = scatterwalk_page(&walk->in);
	struct page *dst_page = scatterwalk_page(&walk->out);
	unsigned long src_off = offset_in_page(walk->in.offset);
	unsigned long dst_off = offset_in_page(walk->out.offset);

	if (walk->flags & SKCIPHER_WALK_PHYS) {
		walk->src.phys.page = src_page;
		walk->src.phys.offset = src_off;
		walk->dst.phys.page = dst_page;
		walk->dst.phys.offset = dst_off;
		return 0;
	}

	skcipher_map_src(walk);
	walk->dst.virt.addr = walk->src.virt.addr;

	if (src_page != dst_page || src_off != dst_off) {
		walk->flags |= SKCIPHER_WALK_DIFF;
		skcipher_map_dst(walk);
	}

	return 0;
}

static int skcipher_walk_next(struct skcipher_walk *walk)
{
	unsigned int bsize;
	unsigned int n;

	walk->flags &= ~(SKCIPHER_WALK_SLOW | SKCIPHER_WALK_COPY | SKCIPHER_WALK_DIFF);

	n = walk->total;
	bsize = min(walk->stride, max(n, walk->blocksize));
	n = scatterwalk_clamp(&walk->in, n);
	n = scatterwalk_clamp(&walk->out, n);

	if (unlikely(n < bsize)) {
		if (unlikely(walk->total < walk->blocksize))
			return skcipher_walk_done(walk, -EINVAL);
		return skcipher_next_slow(walk, bsize);
	}

	if (unlikely((walk->in.offset | walk->out.offset) & walk->alignmask)) {
		if (!walk->page) {
			walk->page = (u8 *)__get_free_page(skcipher_walk_gfp(walk));
			if (!walk->page)
				return skcipher_next_slow(walk, bsize);
		}

		walk->nbytes = min(n, (unsigned int)(PAGE_SIZE - offset_in_page(walk->page)));
		walk->flags |= SKCIPHER_WALK_COPY;
		return skcipher_next_copy(walk);
	}

	walk->nbytes = n;
	return skcipher_next_fast(walk);
}

/* The IV is worked on in an aligned copy.  In virtual mode the buffer
 * also serves the slow path: its block comes first, the IV after it. */
static int skcipher_copy_iv(struct skcipher_walk *walk)
{
	unsigned a = crypto_tfm_ctx_alignment() - 1;
	unsigned alignmask = walk->alignmask;
	unsigned ivsize = walk->ivsize;
	unsigned bs = walk->stride;
	unsigned aligned_bs;
	unsigned size;
	u8 *iv;

	aligned_bs = ALIGN(bs, alignmask + 1);

	size = alignmask & ~a;

	if (walk->flags & SKCIPHER_WALK_PHYS) {
		size += ivsize;
	} else {
		size += aligned_bs + ivsize;
		size += (bs - 1) & ~(alignmask | a);
	}

	walk->buffer = (u8 *)kmalloc(size, skcipher_walk_gfp(walk));
	if (!walk->buffer)
		return -ENOMEM;

	iv = PTR_ALIGN(walk->buffer, alignmask + 1);
	if (!(walk->flags & SKCIPHER_WALK_PHYS))
		iv = skcipher_get_spot(iv, bs) + aligned_bs;

	walk->iv = memcpy(iv, walk->iv, walk->ivsize);
	return 0;
}

static int skcipher_walk_first(struct skcipher_walk *walk)
{
	if (WARN_ONCE(in_irq(), "skcipher: walk started in hard interrupt context\n"))
		return -EDEADLK;

	walk->buffer = nullptr;
	if (unlikely(((unsigned long)walk->iv & walk->alignmask))) {
		int err = skcipher_copy_iv(walk);

		if (err)
			return err;
	}

	walk->page = nullptr;

	return skcipher_walk_next(walk);
}

static int skcipher_walk_skcipher(struct skcipher_walk *walk, struct skcipher_request *req)
{
	struct crypto_skcipher *tfm = crypto_skcipher_reqtfm(req);

	walk->total = req->cryptlen;
	walk->nbytes = 0;
	walk->iv = req->iv;
	walk->oiv = req->iv;
	walk->buffer = nullptr;
	walk->page = nullptr;

	if (unlikely(!walk->total))
		return 0;

	scatterwalk_start(&walk->in, req->src);
	scatterwalk_start(&walk->out, req->dst);

	if (req->base.flags & TFM_REQ_MAY_SLEEP)
		walk->flags |= SKCIPHER_WALK_SLEEP;

	walk->blocksize = crypto_skcipher_blocksize(tfm);
	walk->stride = crypto_skcipher_walksize(tfm);
	walk->ivsize = crypto_skcipher_ivsize(tfm);
	walk->alignmask = crypto_skcipher_alignmask(tfm);

	return skcipher_walk_first(walk);
}

extern "C" {

int skcipher_walk_virt(struct skcipher_walk *walk, struct skcipher_request *req, bool atomic)
{
	int err;

	walk->flags = 0;
	err = skcipher_walk_skcipher(walk, req);
	if (atomic)
		walk->flags &= ~SKCIPHER_WALK_SLEEP;

	return err;
}
EXPORT_SYMBOL_GPL(skcipher_walk_virt);

void skcipher_walk_atomise(struct skcipher_walk *walk)
{
	walk->flags &= ~SKCIPHER_WALK_SLEEP;
}
EXPORT_SYMBOL_GPL(skcipher_walk_atomise);

/* An AEAD request's text follows its associated data in both lists. */
static int skcipher_walk_aead_common(struct skcipher_walk *walk, struct aead_request *req,
				     bool atomic)
{
	struct crypto_aead *tfm = crypto_aead_reqtfm(req);
	int err;

	walk->nbytes = 0;
	walk->iv = req->iv;
	walk->oiv = req->iv;
	walk->buffer = nullptr;
	walk->page = nullptr;
	walk->flags = 0;

	if (unlikely(!walk->total))
		return 0;

	scatterwalk_start(&walk->in, req->src);
	scatterwalk_start(&walk->out, req->dst);

	scatterwalk_copychunks(nullptr, &walk->in, req->assoclen, 2);
	scatterwalk_copychunks(nullptr, &walk->out, req->assoclen, 2);

	scatterwalk_done(&walk->in, 0, walk->total);
	scatterwalk_done(&walk->out, 0, walk->total);

	if (req->base.flags & TFM_REQ_MAY_SLEEP)
		walk->flags |= SKCIPHER_WALK_SLEEP;

	walk->blocksize = crypto_aead_blocksize(tfm);
	walk->stride = crypto_aead_chunksize(tfm);
	walk->ivsize = crypto_aead_ivsize(tfm);
	walk->alignmask = crypto_aead_alignmask(tfm);

	err = skcipher_walk_first(walk);

	if (atomic)
		walk->flags &= ~SKCIPHER_WALK_SLEEP;

	return err;
}

int skcipher_walk_aead(struct skcipher_walk *walk, struct aead_request *req, bool atomic)
{
	walk->total = req->cryptlen;

	return skcipher_walk_aead_common(walk, req, atomic);
}
EXPORT_SYMBOL_GPL(skcipher_walk_aead);

int skcipher_walk_aead_encrypt(struct skcipher_walk *walk, struct aead_request *req, bool atomic)
{
	walk->total = req->cryptlen;

	return skcipher_walk_aead_common(walk, req, atomic);
}
EXPORT_SYMBOL_GPL(skcipher_walk_aead_encrypt);

/* The tag at the text's end is not walked. */
int skcipher_walk_aead_decrypt(struct skcipher_walk *walk, struct aead_request *req, bool atomic)
{
	struct crypto_aead *tfm = crypto_aead_reqtfm(req);

	walk->total = req->cryptlen - crypto_aead_authsize(tfm);

	return skcipher_walk_aead_common(walk, req, atomic);
}
EXPORT_SYMBOL_GPL(skcipher_walk_aead_decrypt);

int skcipher_walk_async(struct skcipher_walk *walk, struct skcipher_request *req)
{
	walk->flags = SKCIPHER_WALK_PHYS;
	INIT_LIST_HEAD(&walk->buffers);

	return skcipher_walk_skcipher(walk, req);
}
EXPORT_SYMBOL_GPL(skcipher_walk_async);

} /* extern "C" */

/* --- The kind and its adapters over the legacy kinds --- */

static void skcipher_set_needkey(struct crypto_skcipher *tfm)
{
	if (tfm->keysize)
		crypto_skcipher_set_flags(tfm, TFM_NEED_KEY);
}

static int skcipher_setkey_blkcipher(struct crypto_skcipher *tfm, const u8 *key,
				     unsigned int keylen)
{
	struct crypto_blkcipher *blkcipher = *(struct crypto_blkcipher **)crypto_skcipher_ctx(tfm);
	int err;

	crypto_blkcipher_clear_flags(blkcipher, ~0u);
	crypto_blkcipher_set_flags(blkcipher, crypto_skcipher_get_flags(tfm) & TFM_REQ_MASK);
	err = crypto_blkcipher_setkey(blkcipher, key, keylen);
	crypto_skcipher_set_flags(tfm, crypto_blkcipher_get_flags(blkcipher) & TFM_RES_MASK);
	if (err) {
		skcipher_set_needkey(tfm);
		return err;
	}

	crypto_skcipher_clear_flags(tfm, TFM_NEED_KEY);
	return 0;
}

template <bool encrypt>
static int skcipher_crypt_blkcipher(struct skcipher_request *req)
{
	struct crypto_skcipher *tfm = crypto_skcipher_reqtfm(req);
	struct crypto_blkcipher *blkcipher = *(struct crypto_blkcipher **)crypto_skcipher_ctx(tfm);
	struct blkcipher_desc desc = {
		.tfm = blkcipher,
		.info = req->iv,
		.flags = req->base.flags,
	};
	struct blkcipher_tfm *crt = crypto_blkcipher_crt(blkcipher);

	return (encrypt ? crt->encrypt : crt->decrypt)(&desc, req->dst, req->src, req->cryptlen);
}

static void crypto_exit_skcipher_ops_blkcipher(struct crypto_tfm *tfm)
{
	crypto_free_blkcipher(*(struct crypto_blkcipher **)crypto_tfm_ctx(tfm));
}

static int crypto_init_skcipher_ops_blkcipher(struct crypto_tfm *tfm)
{
	struct crypto_alg *calg = tfm->__crt_alg;
	struct crypto_skcipher *skcipher = __crypto_skcipher_cast(tfm);
	struct crypto_blkcipher **ctx = (struct crypto_blkcipher **)crypto_tfm_ctx(tfm);
	struct crypto_blkcipher *blkcipher;
	struct crypto_tfm *btfm;

	if (!crypto_mod_get(calg))
		return -EAGAIN;

	btfm = __crypto_alloc_tfm(calg, CRA_TYPE_BLKCIPHER, CRA_TYPE_MASK);
	if (IS_ERR(btfm)) {
		crypto_mod_put(calg);
		return PTR_ERR(btfm);
	}

	blkcipher = __crypto_blkcipher_cast(btfm);
	*ctx = blkcipher;
	tfm->exit = crypto_exit_skcipher_ops_blkcipher;

	skcipher->setkey = skcipher_setkey_blkcipher;
	skcipher->encrypt = skcipher_crypt_blkcipher<true>;
	skcipher->decrypt = skcipher_crypt_blkcipher<false>;

	skcipher->ivsize = crypto_blkcipher_ivsize(blkcipher);
	skcipher->keysize = calg->cra_blkcipher.max_keysize;

	skcipher_set_needkey(skcipher);

	return 0;
}

static int skcipher_setkey_ablkcipher(struct crypto_skcipher *tfm, const u8 *key,
				      unsigned int keylen)
{
	struct crypto_ablkcipher *ablkcipher =
		*(struct crypto_ablkcipher **)crypto_skcipher_ctx(tfm);
	int err;

	crypto_ablkcipher_clear_flags(ablkcipher, ~0u);
	crypto_ablkcipher_set_flags(ablkcipher, crypto_skcipher_get_flags(tfm) & TFM_REQ_MASK);
	err = crypto_ablkcipher_setkey(ablkcipher, key, keylen);
	crypto_skcipher_set_flags(tfm, crypto_ablkcipher_get_flags(ablkcipher) & TFM_RES_MASK);
	if (err) {
		skcipher_set_needkey(tfm);
		return err;
	}

	crypto_skcipher_clear_flags(tfm, TFM_NEED_KEY);
	return 0;
}

/* The inner request lives in the outer one's context and completes
 * straight to the caller. */
template <bool encrypt>
static int skcipher_crypt_ablkcipher(struct skcipher_request *req)
{
	struct crypto_skcipher *tfm = crypto_skcipher_reqtfm(req);
	struct crypto_ablkcipher *ablkcipher =
		*(struct crypto_ablkcipher **)crypto_skcipher_ctx(tfm);
	struct ablkcipher_request *subreq = (struct ablkcipher_request *)skcipher_request_ctx(req);
	struct ablkcipher_tfm *crt = crypto_ablkcipher_crt(ablkcipher);

	ablkcipher_request_set_tfm(subreq, ablkcipher);
	ablkcipher_request_set_callback(subreq, skcipher_request_flags(req), req->base.complete,
					req->base.data);
	ablkcipher_request_set_crypt(subreq, req->src, req->dst, req->cryptlen, req->iv);

	return (encrypt ? crt->encrypt : crt->decrypt)(subreq);
}

static void crypto_exit_skcipher_ops_ablkcipher(struct crypto_tfm *tfm)
{
	crypto_free_ablkcipher(*(struct crypto_ablkcipher **)crypto_tfm_ctx(tfm));
}

static int crypto_init_skcipher_ops_ablkcipher(struct crypto_tfm *tfm)
{
	struct crypto_alg *calg = tfm->__crt_alg;
	struct crypto_skcipher *skcipher = __crypto_skcipher_cast(tfm);
	struct crypto_ablkcipher **ctx = (struct crypto_ablkcipher **)crypto_tfm_ctx(tfm);
	struct crypto_ablkcipher *ablkcipher;
	struct crypto_tfm *abtfm;

	if (!crypto_mod_get(calg))
		return -EAGAIN;

	abtfm = __crypto_alloc_tfm(calg, 0, 0);
	if (IS_ERR(abtfm)) {
		crypto_mod_put(calg);
		return PTR_ERR(abtfm);
	}

	ablkcipher = __crypto_ablkcipher_cast(abtfm);
	*ctx = ablkcipher;
	tfm->exit = crypto_exit_skcipher_ops_ablkcipher;

	skcipher->setkey = skcipher_setkey_ablkcipher;
	skcipher->encrypt = skcipher_crypt_ablkcipher<true>;
	skcipher->decrypt = skcipher_crypt_ablkcipher<false>;

	skcipher->ivsize = crypto_ablkcipher_ivsize(ablkcipher);
	skcipher->reqsize = crypto_ablkcipher_reqsize(ablkcipher) + sizeof(struct ablkcipher_request);
	skcipher->keysize = calg->cra_ablkcipher.max_keysize;

	skcipher_set_needkey(skcipher);

	return 0;
}

static int skcipher_setkey_unaligned(struct crypto_skcipher *tfm, const u8 *key,
				     unsigned int keylen)
{
	unsigned long alignmask = crypto_skcipher_alignmask(tfm);
	struct skcipher_alg *cipher = crypto_skcipher_alg(tfm);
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

static int skcipher_setkey(struct crypto_skcipher *tfm, const u8 *key, unsigned int keylen)
{
	struct skcipher_alg *cipher = crypto_skcipher_alg(tfm);
	unsigned long alignmask = crypto_skcipher_alignmask(tfm);
	int err;

	if (keylen < cipher->min_keysize || keylen > cipher->max_keysize) {
		crypto_skcipher_set_flags(tfm, TFM_RES_BAD_KEY_LEN);
		return -EINVAL;
	}

	if ((unsigned long)key & alignmask)
		err = skcipher_setkey_unaligned(tfm, key, keylen);
	else
		err = cipher->setkey(tfm, key, keylen);

	if (unlikely(err)) {
		skcipher_set_needkey(tfm);
		return err;
	}

	crypto_skcipher_clear_flags(tfm, TFM_NEED_KEY);
	return 0;
}

static void crypto_skcipher_exit_tfm(struct crypto_tfm *tfm)
{
	struct crypto_skcipher *skcipher = __crypto_skcipher_cast(tfm);

	crypto_skcipher_alg(skcipher)->exit(skcipher);
}

static int crypto_skcipher_init_tfm(struct crypto_tfm *tfm)
{
	struct crypto_skcipher *skcipher = __crypto_skcipher_cast(tfm);
	struct skcipher_alg *alg;

	if (tfm->__crt_alg->cra_type == &crypto_blkcipher_type)
		return crypto_init_skcipher_ops_blkcipher(tfm);

	if (tfm->__crt_alg->cra_type == &crypto_ablkcipher_type ||
	    tfm->__crt_alg->cra_type == &crypto_givcipher_type)
		return crypto_init_skcipher_ops_ablkcipher(tfm);

	alg = crypto_skcipher_alg(skcipher);
	skcipher->setkey = skcipher_setkey;
	skcipher->encrypt = alg->encrypt;
	skcipher->decrypt = alg->decrypt;
	skcipher->ivsize = alg->ivsize;
	skcipher->keysize = alg->max_keysize;

	skcipher_set_needkey(skcipher);

	if (alg->exit)
		skcipher->base.exit = crypto_skcipher_exit_tfm;

	if (alg->init)
		return alg->init(skcipher);

	return 0;
}

static unsigned int crypto_skcipher_extsize(struct crypto_alg *alg)
{
	if (alg->cra_type == &crypto_blkcipher_type)
		return sizeof(struct crypto_blkcipher *);

	if (alg->cra_type == &crypto_ablkcipher_type || alg->cra_type == &crypto_givcipher_type)
		return sizeof(struct crypto_ablkcipher *);

	return crypto_alg_extsize(alg);
}

static void crypto_skcipher_free_instance(struct crypto_instance *inst)
{
	struct skcipher_alg *alg = container_of(&inst->alg, struct skcipher_alg, base);
	struct skcipher_instance *skcipher = container_of(alg, struct skcipher_instance, alg);

	skcipher->free(skcipher);
}

static void crypto_skcipher_show(struct seq_file *m, struct crypto_alg *alg)
{
	struct skcipher_alg *skcipher = container_of(alg, struct skcipher_alg, base);

	seq_printf(m, "type         : skcipher\n");
	seq_printf(m, "async        : %s\n", alg->cra_flags & CRA_ASYNC ? "yes" : "no");
	seq_printf(m, "blocksize    : %u\n", alg->cra_blocksize);
	seq_printf(m, "min keysize  : %u\n", skcipher->min_keysize);
	seq_printf(m, "max keysize  : %u\n", skcipher->max_keysize);
	seq_printf(m, "ivsize       : %u\n", skcipher->ivsize);
	seq_printf(m, "chunksize    : %u\n", skcipher->chunksize);
	seq_printf(m, "walksize     : %u\n", skcipher->walksize);
}

const struct crypto_type crypto_skcipher_type2 = {
	.extsize = crypto_skcipher_extsize,
	.init_tfm = crypto_skcipher_init_tfm,
	.show = crypto_skcipher_show,
	.free = crypto_skcipher_free_instance,
	.type = CRA_TYPE_SKCIPHER,
	.maskclear = ~CRA_TYPE_MASK,
	.maskset = CRA_TYPE_BLKCIPHER_MASK,
	.tfmsize = offsetof(struct crypto_skcipher, base),
};

static int skcipher_prepare_alg(struct skcipher_alg *alg)
{
	struct crypto_alg *base = &alg->base;

	if (alg->ivsize > PAGE_SIZE / 8 || alg->chunksize > PAGE_SIZE / 8 ||
	    alg->walksize > PAGE_SIZE / 8)
		return -EINVAL;

	if (!alg->chunksize)
		alg->chunksize = base->cra_blocksize;
	if (!alg->walksize)
		alg->walksize = alg->chunksize;

	base->cra_type = &crypto_skcipher_type2;
	base->cra_flags &= ~CRA_TYPE_MASK;
	base->cra_flags |= CRA_TYPE_SKCIPHER;

	return 0;
}

extern "C" {

struct crypto_skcipher *crypto_alloc_skcipher(const char *alg_name, u32 type, u32 mask)
{
	return (struct crypto_skcipher *)crypto_alloc_tfm(alg_name, &crypto_skcipher_type2, type,
							  mask);
}
EXPORT_SYMBOL_GPL(crypto_alloc_skcipher);

int crypto_has_skcipher2(const char *alg_name, u32 type, u32 mask)
{
	return crypto_type_has_alg(alg_name, &crypto_skcipher_type2, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_has_skcipher2);

int crypto_grab_skcipher(struct crypto_skcipher_spawn *spawn, const char *name, u32 type,
			 u32 mask)
{
	spawn->base.frontend = &crypto_skcipher_type2;
	return crypto_grab_spawn(&spawn->base, name, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_grab_skcipher);

int crypto_register_skcipher(struct skcipher_alg *alg)
{
	int err = skcipher_prepare_alg(alg);

	return err ?: crypto_register_alg(&alg->base);
}
EXPORT_SYMBOL_GPL(crypto_register_skcipher);

void crypto_unregister_skcipher(struct skcipher_alg *alg)
{
	crypto_unregister_alg(&alg->base);
}
EXPORT_SYMBOL_GPL(crypto_unregister_skcipher);

int crypto_register_skciphers(struct skcipher_alg *algs, int count)
{
	int i, ret;

	for (i = 0; i < count; i++) {
		ret = crypto_register_skcipher(&algs[i]);
		if (ret)
			goto err;
	}

	return 0;

err:
	for (--i; i >= 0; --i)
		crypto_unregister_skcipher(&algs[i]);

	return ret;
}
EXPORT_SYMBOL_GPL(crypto_register_skciphers);

void crypto_unregister_skciphers(struct skcipher_alg *algs, int count)
{
	for (int i = count - 1; i >= 0; --i)
		crypto_unregister_skcipher(&algs[i]);
}
EXPORT_SYMBOL_GPL(crypto_unregister_skciphers);

int skcipher_register_instance(struct crypto_template *tmpl, struct skcipher_instance *inst)
{
	int err = skcipher_prepare_alg(&inst->alg);

	return err ?: crypto_register_instance(tmpl, skcipher_crypto_instance(inst));
}
EXPORT_SYMBOL_GPL(skcipher_register_instance);

} /* extern "C" */
