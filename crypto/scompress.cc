/* The synchronous compression kind of the new interface, and the adapter
 * that serves asynchronous requests with it.
 *
 * All adapter transforms share one pair of 128 KiB scratch buffers per
 * processor, allocated by the first synchronous transform and freed with
 * the last (scomp_lock guards the sets and their user count; it is taken
 * only when transforms come and go).  An operation pins itself to its
 * processor and takes that processor's scomp_scratches_lock, a sleeping
 * per-CPU lock, for the whole copy-in, call and copy-out. */
#include <crypto/internal/acompress.h>
#include <crypto/internal/scompress.h>
#include <crypto/scatterwalk.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/locallock.h>
#include <tarel/mutex.h>
#include <tarel/percpu.h>
#include <tarel/scatterlist.h>
#include <tarel/seq_file.h>
#include <tarel/slab.h>
#include <asm/topology.h>
#include <tarel/vmalloc.h>

#include "internal.h"

static void *__percpu *scomp_src_scratches;
static void *__percpu *scomp_dst_scratches;
static int scomp_scratch_users;
static DEFINE_MUTEX(scomp_lock);
static DEFINE_LOCAL_IRQ_LOCK(scomp_scratches_lock);

static void crypto_scomp_show(struct seq_file *m, struct crypto_alg *alg)
{
	seq_printf(m, "type         : scomp\n");
}

static void crypto_scomp_free_scratches(void *__percpu *scratches)
{
	int i;

	if (!scratches)
		return;

	for_each_possible_cpu(i)
		vfree(*per_cpu_ptr(scratches, i));

	free_percpu(scratches);
}

static void *__percpu *crypto_scomp_alloc_scratches(void)
{
	void *__percpu *scratches;
	int i;

	scratches = (void *__percpu *)alloc_percpu(void *);
	if (!scratches)
		return nullptr;

	for_each_possible_cpu(i) {
		void *scratch = vmalloc_node(SCOMP_SCRATCH_SIZE, cpu_to_node(i));

		if (!scratch)
			goto error;
		*per_cpu_ptr(scratches, i) = scratch;
	}

	return scratches;

error:
	crypto_scomp_free_scratches(scratches);
	return nullptr;
}

static void crypto_scomp_free_all_scratches(void)
{
	if (!--scomp_scratch_users) {
		crypto_scomp_free_scratches(scomp_src_scratches);
		crypto_scomp_free_scratches(scomp_dst_scratches);
		scomp_src_scratches = nullptr;
		scomp_dst_scratches = nullptr;
	}
}

static int crypto_scomp_alloc_all_scratches(void)
{
	if (!scomp_scratch_users++) {
		scomp_src_scratches = crypto_scomp_alloc_scratches();
		if (!scomp_src_scratches)
			goto err;
		scomp_dst_scratches = crypto_scomp_alloc_scratches();
		if (!scomp_dst_scratches) {
			crypto_scomp_free_scratches(scomp_src_scratches);
			scomp_src_scratches = nullptr;
			goto err;
		}
	}
	return 0;

err:
	scomp_scratch_users--;
	return -ENOMEM;
}

static int crypto_scomp_init_tfm(struct crypto_tfm *tfm)
{
	int ret;

	mutex_lock(&scomp_lock);
	ret = crypto_scomp_alloc_all_scratches();
	mutex_unlock(&scomp_lock);

	return ret;
}

const struct crypto_type crypto_scomp_type = {
	.extsize = crypto_alg_extsize,
	.init_tfm = crypto_scomp_init_tfm,
	.show = crypto_scomp_show,
	.type = CRA_TYPE_SCOMPRESS,
	.maskclear = ~CRA_TYPE_MASK,
	.maskset = CRA_TYPE_MASK,
	.tfmsize = offsetof(struct crypto_scomp, base),
};

static int scomp_acomp_comp_decomp(struct acomp_req *req, bool dir)
{
	struct crypto_acomp *tfm = crypto_acomp_reqtfm(req);
	struct crypto_scomp **tfm_ctx = (struct crypto_scomp **)acomp_tfm_ctx(tfm);
	struct crypto_scomp *scomp = *tfm_ctx;
	void **ctx = (void **)acomp_request_ctx(req);
	u8 *scratch_src, *scratch_dst;
	int ret;

	local_lock(scomp_scratches_lock);
	scratch_src = (u8 *)*this_cpu_ptr(scomp_src_scratches);
	scratch_dst = (u8 *)*this_cpu_ptr(scomp_dst_scratches);

	if (!req->src || !req->slen || req->slen > SCOMP_SCRATCH_SIZE) {
		ret = -EINVAL;
		goto out;
	}

	if (req->dst && !req->dlen) {
		ret = -EINVAL;
		goto out;
	}

	if (!req->dlen || req->dlen > SCOMP_SCRATCH_SIZE)
		req->dlen = SCOMP_SCRATCH_SIZE;

	scatterwalk_map_and_copy(scratch_src, req->src, 0, req->slen, 0);
	if (dir)
		ret = crypto_scomp_alg(scomp)->compress(scomp, scratch_src, req->slen, scratch_dst,
							&req->dlen, *ctx);
	else
		ret = crypto_scomp_alg(scomp)->decompress(scomp, scratch_src, req->slen,
							  scratch_dst, &req->dlen, *ctx);
	if (!ret) {
		if (!req->dst) {
			req->dst = sgl_alloc(req->dlen, GFP_ATOMIC, nullptr);
			if (!req->dst) {
				ret = -ENOMEM;
				goto out;
			}
		}
		scatterwalk_map_and_copy(scratch_dst, req->dst, 0, req->dlen, 1);
	}
out:
	local_unlock(scomp_scratches_lock);
	return ret;
}

static int scomp_acomp_compress(struct acomp_req *req)
{
	return scomp_acomp_comp_decomp(req, true);
}

static int scomp_acomp_decompress(struct acomp_req *req)
{
	return scomp_acomp_comp_decomp(req, false);
}

/* Synchronous transforms exist only behind the adapter: its teardown
 * gives the inner transform's scratch use back. */
static void crypto_exit_scomp_ops_async(struct crypto_tfm *tfm)
{
	struct crypto_scomp **ctx = (struct crypto_scomp **)crypto_tfm_ctx(tfm);

	crypto_free_scomp(*ctx);

	mutex_lock(&scomp_lock);
	crypto_scomp_free_all_scratches();
	mutex_unlock(&scomp_lock);
}

extern "C" {

int crypto_init_scomp_ops_async(struct crypto_tfm *tfm)
{
	struct crypto_alg *calg = tfm->__crt_alg;
	struct crypto_acomp *crt = __crypto_acomp_tfm(tfm);
	struct crypto_scomp **ctx = (struct crypto_scomp **)crypto_tfm_ctx(tfm);
	struct crypto_scomp *scomp;

	if (!crypto_mod_get(calg))
		return -EAGAIN;

	scomp = (struct crypto_scomp *)crypto_create_tfm(calg, &crypto_scomp_type);
	if (IS_ERR(scomp)) {
		crypto_mod_put(calg);
		return PTR_ERR(scomp);
	}

	*ctx = scomp;
	tfm->exit = crypto_exit_scomp_ops_async;

	crt->compress = scomp_acomp_compress;
	crt->decompress = scomp_acomp_decompress;
	crt->dst_free = sgl_free;
	crt->reqsize = sizeof(void *);

	return 0;
}

struct acomp_req *crypto_acomp_scomp_alloc_ctx(struct acomp_req *req)
{
	struct crypto_acomp *acomp = crypto_acomp_reqtfm(req);
	struct crypto_scomp **tfm_ctx = (struct crypto_scomp **)acomp_tfm_ctx(acomp);
	struct crypto_scomp *scomp = *tfm_ctx;
	void *ctx;

	ctx = crypto_scomp_alg(scomp)->alloc_ctx(scomp);
	if (IS_ERR(ctx)) {
		kfree(req);
		return nullptr;
	}

	*(void **)req->__ctx = ctx;

	return req;
}

void crypto_acomp_scomp_free_ctx(struct acomp_req *req)
{
	struct crypto_acomp *acomp = crypto_acomp_reqtfm(req);
	struct crypto_scomp **tfm_ctx = (struct crypto_scomp **)acomp_tfm_ctx(acomp);
	struct crypto_scomp *scomp = *tfm_ctx;
	void *ctx = *(void **)req->__ctx;

	if (ctx)
		crypto_scomp_alg(scomp)->free_ctx(scomp, ctx);
}

int crypto_register_scomp(struct scomp_alg *alg)
{
	struct crypto_alg *base = &alg->base;

	base->cra_type = &crypto_scomp_type;
	base->cra_flags &= ~CRA_TYPE_MASK;
	base->cra_flags |= CRA_TYPE_SCOMPRESS;

	return crypto_register_alg(base);
}
EXPORT_SYMBOL_GPL(crypto_register_scomp);

int crypto_unregister_scomp(struct scomp_alg *alg)
{
	return crypto_unregister_alg(&alg->base);
}
EXPORT_SYMBOL_GPL(crypto_unregister_scomp);

int crypto_register_scomps(struct scomp_alg *algs, int count)
{
	int i, ret;

	for (i = 0; i < count; i++) {
		ret = crypto_register_scomp(&algs[i]);
		if (ret)
			goto err;
	}

	return 0;

err:
	for (--i; i >= 0; --i)
		crypto_unregister_scomp(&algs[i]);

	return ret;
}
EXPORT_SYMBOL_GPL(crypto_register_scomps);

void crypto_unregister_scomps(struct scomp_alg *algs, int count)
{
	for (int i = count - 1; i >= 0; --i)
		crypto_unregister_scomp(&algs[i]);
}
EXPORT_SYMBOL_GPL(crypto_unregister_scomps);

} /* extern "C" */
