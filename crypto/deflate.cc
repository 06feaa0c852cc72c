/* Deflate over the zlib library: raw deflate through the old compression
 * interface and the new synchronous one ("deflate-scomp"), and the zlib
 * stream format through the new one ("zlib-deflate-scomp").  Every call
 * starts from a reset stream; each stream takes its memory from its own
 * zeroed work area (zlib_workspace_attach).  Every library error, corrupt
 * input and too small a destination is -EINVAL. */
#include <tarel/zlib.h>

#include <crypto/internal/scompress.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

#include "internal.h"

#define DEFLATE_DEF_LEVEL Z_DEFAULT_COMPRESSION
#define DEFLATE_DEF_WINBITS 11
#define DEFLATE_DEF_MEMLEVEL 8

/* Each stream's work area is its allocation record (the stream's opaque
 * pointer, set by zlib_workspace_attach). */
struct deflate_ctx {
	z_stream comp_stream;
	z_stream decomp_stream;
};

static int deflate_comp_init(struct deflate_ctx *ctx, int format)
{
	z_stream *stream = &ctx->comp_stream;
	unsigned long size = zlib_deflate_workspacesize();
	void *work = vzalloc(size);
	int ret;

	if (!work)
		return -ENOMEM;
	zlib_workspace_attach(stream, work, size);

	if (format)
		ret = deflateInit2(stream, 3, Z_DEFLATED, MAX_WBITS, DEFLATE_DEF_MEMLEVEL,
				   Z_DEFAULT_STRATEGY);
	else
		ret = deflateInit2(stream, DEFLATE_DEF_LEVEL, Z_DEFLATED, -DEFLATE_DEF_WINBITS,
				   DEFLATE_DEF_MEMLEVEL, Z_DEFAULT_STRATEGY);
	if (ret != Z_OK) {
		vfree(work);
		return -EINVAL;
	}
	return 0;
}

static int deflate_decomp_init(struct deflate_ctx *ctx, int format)
{
	z_stream *stream = &ctx->decomp_stream;
	unsigned long size = zlib_inflate_workspacesize();
	void *work = vzalloc(size);
	int ret;

	if (!work)
		return -ENOMEM;
	zlib_workspace_attach(stream, work, size);

	ret = inflateInit2(stream, format ? MAX_WBITS : -DEFLATE_DEF_WINBITS);
	if (ret != Z_OK) {
		vfree(work);
		return -EINVAL;
	}
	return 0;
}

static void deflate_comp_exit(struct deflate_ctx *ctx)
{
	deflateEnd(&ctx->comp_stream);
	vfree(ctx->comp_stream.opaque);
}

static void deflate_decomp_exit(struct deflate_ctx *ctx)
{
	inflateEnd(&ctx->decomp_stream);
	vfree(ctx->decomp_stream.opaque);
}

/* format 0: raw deflate; 1: the zlib stream format. */
static int __deflate_init(struct deflate_ctx *ctx, int format)
{
	int ret;

	ret = deflate_comp_init(ctx, format);
	if (ret)
		return ret;
	ret = deflate_decomp_init(ctx, format);
	if (ret)
		deflate_comp_exit(ctx);
	return ret;
}

static void *gen_deflate_alloc_ctx(struct crypto_scomp *tfm, int format)
{
	struct deflate_ctx *ctx;
	int ret;

	ctx = (struct deflate_ctx *)kzalloc(sizeof(*ctx), GFP_KERNEL);
	if (!ctx)
		return ERR_PTR(-ENOMEM);

	ret = __deflate_init(ctx, format);
	if (ret) {
		kfree(ctx);
		return ERR_PTR(ret);
	}

	return ctx;
}

static void __deflate_exit(struct deflate_ctx *ctx)
{
	deflate_comp_exit(ctx);
	deflate_decomp_exit(ctx);
}

static int __deflate_compress(const u8 *src, unsigned int slen, u8 *dst, unsigned int *dlen,
			      struct deflate_ctx *dctx)
{
	z_stream *stream = &dctx->comp_stream;
	int ret;

	ret = deflateReset(stream);
	if (ret != Z_OK)
		return -EINVAL;

	stream->next_in = (Bytef *)src;
	stream->avail_in = slen;
	stream->next_out = (Bytef *)dst;
	stream->avail_out = *dlen;

	ret = deflate(stream, Z_FINISH);
	if (ret != Z_STREAM_END)
		return -EINVAL;

	*dlen = stream->total_out;
	return 0;
}

static int __deflate_decompress(const u8 *src, unsigned int slen, u8 *dst, unsigned int *dlen,
				struct deflate_ctx *dctx)
{
	z_stream *stream = &dctx->decomp_stream;
	int ret;

	ret = inflateReset(stream);
	if (ret != Z_OK)
		return -EINVAL;

	stream->next_in = (Bytef *)src;
	stream->avail_in = slen;
	stream->next_out = (Bytef *)dst;
	stream->avail_out = *dlen;

	ret = inflate(stream, Z_SYNC_FLUSH);
	/* A raw stream may need one more byte before the inflater reports
	 * its end. */
	if (ret == Z_OK && !stream->avail_in && stream->avail_out) {
		static const Bytef zerostuff = 0;

		stream->next_in = (Bytef *)&zerostuff;
		stream->avail_in = 1;
		ret = inflate(stream, Z_FINISH);
	}
	if (ret != Z_STREAM_END)
		return -EINVAL;

	*dlen = stream->total_out;
	return 0;
}

static struct deflate_ctx *deflate_tfm_ctx(struct crypto_tfm *tfm)
{
	return (struct deflate_ctx *)crypto_tfm_ctx(tfm);
}

extern "C" {

int deflate_init(struct crypto_tfm *tfm)
{
	return __deflate_init(deflate_tfm_ctx(tfm), 0);
}

void deflate_exit(struct crypto_tfm *tfm)
{
	__deflate_exit(deflate_tfm_ctx(tfm));
}

void *deflate_alloc_ctx(struct crypto_scomp *tfm)
{
	return gen_deflate_alloc_ctx(tfm, 0);
}

void *zlib_deflate_alloc_ctx(struct crypto_scomp *tfm)
{
	return gen_deflate_alloc_ctx(tfm, 1);
}

void deflate_free_ctx(struct crypto_scomp *tfm, void *ctx)
{
	__deflate_exit((struct deflate_ctx *)ctx);
	kzfree(ctx);
}

int deflate_compress(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
		     unsigned int *dlen)
{
	return __deflate_compress(src, slen, dst, dlen, deflate_tfm_ctx(tfm));
}

int deflate_scompress(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
		      unsigned int *dlen, void *ctx)
{
	return __deflate_compress(src, slen, dst, dlen, (struct deflate_ctx *)ctx);
}

int deflate_decompress(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
		       unsigned int *dlen)
{
	return __deflate_decompress(src, slen, dst, dlen, deflate_tfm_ctx(tfm));
}

int deflate_sdecompress(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
			unsigned int *dlen, void *ctx)
{
	return __deflate_decompress(src, slen, dst, dlen, (struct deflate_ctx *)ctx);
}

} /* extern "C" */

static struct crypto_alg alg = {
	.cra_flags = CRA_TYPE_COMPRESS,
	.cra_ctxsize = sizeof(struct deflate_ctx),
	.cra_name = "deflate",
	.cra_u = { .compress = { .coa_compress = deflate_compress,
				 .coa_decompress = deflate_decompress } },
	.cra_init = deflate_init,
	.cra_exit = deflate_exit,
};

static struct scomp_alg scomp[] = {
	{
		.alloc_ctx = deflate_alloc_ctx,
		.free_ctx = deflate_free_ctx,
		.compress = deflate_scompress,
		.decompress = deflate_sdecompress,
		.base = {
			.cra_name = "deflate",
			.cra_driver_name = "deflate-scomp",
		},
	},
	{
		.alloc_ctx = zlib_deflate_alloc_ctx,
		.free_ctx = deflate_free_ctx,
		.compress = deflate_scompress,
		.decompress = deflate_sdecompress,
		.base = {
			.cra_name = "zlib-deflate",
			.cra_driver_name = "zlib-deflate-scomp",
		},
	},
};

extern "C" {

int __init deflate_mod_init(void)
{
	int ret;

	ret = crypto_register_alg(&alg);
	if (ret)
		return ret;

	ret = crypto_register_scomps(scomp, ARRAY_SIZE(scomp));
	if (ret) {
		crypto_unregister_alg(&alg);
		return ret;
	}

	return ret;
}

void __exit deflate_mod_fini(void)
{
	crypto_unregister_alg(&alg);
	crypto_unregister_scomps(scomp, ARRAY_SIZE(scomp));
}

} /* extern "C" */

device_initcall(deflate_mod_init);
