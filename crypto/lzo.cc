/* LZO1X-1 over the LZO library, through the old compression interface and
 * the new synchronous one ("lzo-scomp").
 *
 * The library's compressor does not read the destination's capacity: it
 * may write up to the LZO1X worst case for the input (input + input / 16 +
 * 64 + 3 bytes).  A destination smaller than that gets the output through
 * a private buffer of the worst-case size, copied out only when it fits;
 * otherwise -EINVAL with the destination length unchanged.  The library
 * never writes past the capacity it was given. */
#include <tarel/lzo.h>

#include <crypto/internal/scompress.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "internal.h"

/* The library's own start-up check is named like this file's transform
 * constructor; it needs no call here. */
#undef lzo_init

struct lzo_ctx {
	void *lzo_comp_mem;
};

/* The library's bound on the output for an input of len bytes. */
static size_t lzo1x_worst_compress(size_t len)
{
	return len + len / 16 + 64 + 3;
}

static void *lzo_alloc_ctx_mem(void)
{
	void *ctx = kvmalloc(LZO1X_1_MEM_COMPRESS, GFP_KERNEL);

	return ctx ? ctx : ERR_PTR(-ENOMEM);
}

static int __lzo_compress(const u8 *src, unsigned int slen, u8 *dst, unsigned int *dlen,
			  void *ctx)
{
	size_t worst = lzo1x_worst_compress(slen);
	u8 *out = dst;
	lzo_uint tmp_len;
	int err;

	if (*dlen < worst) {
		out = (u8 *)kvmalloc(worst, GFP_KERNEL);
		if (!out)
			return -ENOMEM;
	}

	err = lzo1x_1_compress(src, slen, out, &tmp_len, ctx);
	if (err != LZO_E_OK || tmp_len > *dlen) {
		err = -EINVAL;
		goto out;
	}

	if (out != dst)
		memcpy(dst, out, tmp_len);
	*dlen = tmp_len;
	err = 0;

out:
	if (out != dst)
		kvfree_sensitive(out, worst);
	return err;
}

static int __lzo_decompress(const u8 *src, unsigned int slen, u8 *dst, unsigned int *dlen)
{
	lzo_uint tmp_len = *dlen;
	int err;

	err = lzo1x_decompress_safe(src, slen, dst, &tmp_len, nullptr);
	if (err != LZO_E_OK)
		return -EINVAL;

	*dlen = tmp_len;
	return 0;
}

static struct lzo_ctx *lzo_tfm_ctx(struct crypto_tfm *tfm)
{
	return (struct lzo_ctx *)crypto_tfm_ctx(tfm);
}

extern "C" {

void *lzo_alloc_ctx(struct crypto_scomp *tfm)
{
	return lzo_alloc_ctx_mem();
}

void lzo_free_ctx(struct crypto_scomp *tfm, void *ctx)
{
	kvfree(ctx);
}

int lzo_init(struct crypto_tfm *tfm)
{
	void *mem = lzo_alloc_ctx_mem();

	if (IS_ERR(mem))
		return -ENOMEM;
	lzo_tfm_ctx(tfm)->lzo_comp_mem = mem;
	return 0;
}

void lzo_exit(struct crypto_tfm *tfm)
{
	kvfree(lzo_tfm_ctx(tfm)->lzo_comp_mem);
}

int lzo_compress(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
		 unsigned int *dlen)
{
	return __lzo_compress(src, slen, dst, dlen, lzo_tfm_ctx(tfm)->lzo_comp_mem);
}

int lzo_scompress(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
		  unsigned int *dlen, void *ctx)
{
	return __lzo_compress(src, slen, dst, dlen, ctx);
}

int lzo_decompress(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
		   unsigned int *dlen)
{
	return __lzo_decompress(src, slen, dst, dlen);
}

int lzo_sdecompress(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
		    unsigned int *dlen, void *ctx)
{
	return __lzo_decompress(src, slen, dst, dlen);
}

} /* extern "C" */

static struct crypto_alg alg = {
	.cra_flags = CRA_TYPE_COMPRESS,
	.cra_ctxsize = sizeof(struct lzo_ctx),
	.cra_name = "lzo",
	.cra_u = { .compress = { .coa_compress = lzo_compress,
				 .coa_decompress = lzo_decompress } },
	.cra_init = lzo_init,
	.cra_exit = lzo_exit,
};

static struct scomp_alg scomp = {
	.alloc_ctx = lzo_alloc_ctx,
	.free_ctx = lzo_free_ctx,
	.compress = lzo_scompress,
	.decompress = lzo_sdecompress,
	.base = {
		.cra_name = "lzo",
		.cra_driver_name = "lzo-scomp",
	},
};

extern "C" {

int __init lzo_mod_init(void)
{
	int ret;

	ret = crypto_register_alg(&alg);
	if (ret)
		return ret;

	ret = crypto_register_scomp(&scomp);
	if (ret) {
		crypto_unregister_alg(&alg);
		return ret;
	}

	return ret;
}

void __exit lzo_mod_fini(void)
{
	crypto_unregister_alg(&alg);
	crypto_unregister_scomp(&scomp);
}

} /* extern "C" */

device_initcall(lzo_mod_init);
