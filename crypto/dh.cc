/* Finite-field Diffie-Hellman as a key-agreement algorithm ("dh", driver
 * "dh-generic"): the private value and the group come in one packed
 * secret; the public value is g^x mod p, the shared secret y^x mod p for
 * a peer value y that lies in 2..p-1 and, with a subgroup order q, in the
 * subgroup.  The context keeps its own copies of the numbers.  Nothing
 * here is constant-time; the caller must not set a secret while requests
 * on the transform run. */
#include <crypto/dh.h>
#include <crypto/kpp.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/mpi.h>

struct dh_ctx {
	MPI p;  /* prime */
	MPI q;  /* subgroup order, or none */
	MPI g;  /* generator */
	MPI xa; /* private value */
};

static struct dh_ctx *dh_get_ctx(struct crypto_kpp *tfm)
{
	return (struct dh_ctx *)kpp_tfm_ctx(tfm);
}

static void dh_clear_ctx(struct dh_ctx *ctx)
{
	mpi_free(ctx->p);
	mpi_free(ctx->q);
	mpi_free(ctx->g);
	mpi_free(ctx->xa);
	ctx->p = nullptr;
	ctx->q = nullptr;
	ctx->g = nullptr;
	ctx->xa = nullptr;
}

/* The prime's size as given, leading zero bytes included. */
static int dh_check_params_length(unsigned int p_len)
{
	return (p_len < 1536) ? -EINVAL : 0;
}

static int dh_set_params(struct dh_ctx *ctx, struct dh *params)
{
	if (dh_check_params_length(params->p_size << 3))
		return -EINVAL;

	ctx->p = mpi_read_raw_data(params->p, params->p_size);
	if (!ctx->p)
		return -EINVAL;

	if (params->q && params->q_size) {
		ctx->q = mpi_read_raw_data(params->q, params->q_size);
		if (!ctx->q)
			return -EINVAL;
	}

	ctx->g = mpi_read_raw_data(params->g, params->g_size);
	if (!ctx->g)
		return -EINVAL;

	return 0;
}

static int dh_set_secret(struct crypto_kpp *tfm, const void *buf, unsigned int len)
{
	struct dh_ctx *ctx = dh_get_ctx(tfm);
	struct dh params;

	/* A failed or repeated set discards the old values first. */
	dh_clear_ctx(ctx);

	if (crypto_dh_decode_key((const char *)buf, len, &params) < 0)
		goto err_clear_ctx;

	if (dh_set_params(ctx, &params) < 0)
		goto err_clear_ctx;

	ctx->xa = mpi_read_raw_data(params.key, params.key_size);
	if (!ctx->xa)
		goto err_clear_ctx;

	return 0;

err_clear_ctx:
	dh_clear_ctx(ctx);
	return -EINVAL;
}

/* A peer value must lie in 2..p-1 and, with q, satisfy y^q mod p = 1. */
static int dh_is_pubkey_valid(struct dh_ctx *ctx, MPI y)
{
	if (unlikely(!ctx->p))
		return -EINVAL;

	if (mpi_cmp_ui(y, 1) < 1 || mpi_cmp(y, ctx->p) >= 0)
		return -EINVAL;

	if (ctx->q) {
		MPI val = mpi_alloc(0);
		int ret;

		if (!val)
			return -ENOMEM;

		ret = mpi_powm(val, y, ctx->q, ctx->p);
		if (ret) {
			mpi_free(val);
			return ret;
		}

		ret = mpi_cmp_ui(val, 1);
		mpi_free(val);
		if (ret != 0)
			return -EINVAL;
	}

	return 0;
}

static int dh_compute_value(struct kpp_request *req)
{
	struct dh_ctx *ctx = dh_get_ctx(crypto_kpp_reqtfm(req));
	MPI base, val = mpi_alloc(0);
	int ret = 0;
	int sign;

	if (!val)
		return -ENOMEM;

	if (unlikely(!ctx->xa)) {
		ret = -EINVAL;
		goto err_free_val;
	}

	if (req->src) {
		base = mpi_read_raw_from_sgl(req->src, req->src_len);
		if (!base) {
			ret = -EINVAL;
			goto err_free_val;
		}
		ret = dh_is_pubkey_valid(ctx, base);
		if (ret)
			goto err_free_base;
	} else {
		base = ctx->g;
	}

	ret = mpi_powm(val, base, ctx->xa, ctx->p);
	if (ret)
		goto err_free_base;

	ret = mpi_write_to_sgl(val, req->dst, req->dst_len, &sign);
	if (ret)
		goto err_free_base;

	if (sign)
		ret = -EBADMSG;

err_free_base:
	if (req->src)
		mpi_free(base);
err_free_val:
	mpi_free(val);
	return ret;
}

/* Asked only once a secret was set. */
static unsigned int dh_max_size(struct crypto_kpp *tfm)
{
	struct dh_ctx *ctx = dh_get_ctx(tfm);

	return ctx->p ? mpi_get_size(ctx->p) : 0;
}

static void dh_exit_tfm(struct crypto_kpp *tfm)
{
	dh_clear_ctx(dh_get_ctx(tfm));
}

static struct kpp_alg dh = {
	.set_secret = dh_set_secret,
	.generate_public_key = dh_compute_value,
	.compute_shared_secret = dh_compute_value,
	.max_size = dh_max_size,
	.exit = dh_exit_tfm,
	.base = {
		.cra_ctxsize = sizeof(struct dh_ctx),
		.cra_priority = 100,
		.cra_name = "dh",
		.cra_driver_name = "dh-generic",
	},
};

extern "C" {

int __init dh_init(void)
{
	return crypto_register_kpp(&dh);
}

void __exit dh_exit(void)
{
	crypto_unregister_kpp(&dh);
}

} /* extern "C" */

device_initcall(dh_init);
