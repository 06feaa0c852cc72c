/* The "pkcs1pad" template: PKCS #1 v1.5 block formats around a raw RSA
 * cipher.  Encryption pads with random non-zero bytes (EME-PKCS1-v1_5),
 * signing with 0xff bytes and the hash's DigestInfo prefix
 * (EMSA-PKCS1-v1_5); decryption and verification check and strip them.
 * The hash named in the instance only chooses the prefix: no hashing is
 * done here, and verify hands the recovered digest back for the caller to
 * compare.  Blocks come from outside: every length is checked before it
 * is used, and nothing past the decoded block is read. */
#include <crypto/algapi.h>
#include <crypto/internal/akcipher.h>
#include <crypto/internal/rsa.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/random.h>
#include <tarel/scatterlist.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

/* DER of DigestInfo up to the digest: SEQUENCE { SEQUENCE { hash OID,
 * NULL }, OCTET STRING header }. */
static const u8 rsa_digest_info_md5[] = {
	0x30, 0x20, 0x30, 0x0c, 0x06, 0x08,
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05, /* 1.2.840.113549.2.5 */
	0x05, 0x00, 0x04, 0x10,
};

static const u8 rsa_digest_info_sha1[] = {
	0x30, 0x21, 0x30, 0x09, 0x06, 0x05,
	0x2b, 0x0e, 0x03, 0x02, 0x1a, /* 1.3.14.3.2.26 */
	0x05, 0x00, 0x04, 0x14,
};

static const u8 rsa_digest_info_rmd160[] = {
	0x30, 0x21, 0x30, 0x09, 0x06, 0x05,
	0x2b, 0x24, 0x03, 0x02, 0x01, /* 1.3.36.3.2.1 */
	0x05, 0x00, 0x04, 0x14,
};

static const u8 rsa_digest_info_sha224[] = {
	0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09,
	0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04, /* 2.16.840.1.101.3.4.2.4 */
	0x05, 0x00, 0x04, 0x1c,
};

static const u8 rsa_digest_info_sha256[] = {
	0x30, 0x31, 0x30, 0x0d, 0x06, 0x09,
	0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, /* 2.16.840.1.101.3.4.2.1 */
	0x05, 0x00, 0x04, 0x20,
};

static const u8 rsa_digest_info_sha384[] = {
	0x30, 0x41, 0x30, 0x0d, 0x06, 0x09,
	0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, /* 2.16.840.1.101.3.4.2.2 */
	0x05, 0x00, 0x04, 0x30,
};

static const u8 rsa_digest_info_sha512[] = {
	0x30, 0x51, 0x30, 0x0d, 0x06, 0x09,
	0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, /* 2.16.840.1.101.3.4.2.3 */
	0x05, 0x00, 0x04, 0x40,
};

struct rsa_asn1_template {
	const char *name;
	const u8 *data;
	size_t size;
};

#define _(X) { #X, rsa_digest_info_##X, sizeof(rsa_digest_info_##X) }
static const struct rsa_asn1_template rsa_asn1_templates[] = {
	_(md5),
	_(sha1),
	_(rmd160),
	_(sha256),
	_(sha384),
	_(sha512),
	_(sha224),
	{ nullptr, nullptr, 0 },
};
#undef _

static const struct rsa_asn1_template *rsa_lookup_asn1(const char *name)
{
	const struct rsa_asn1_template *p;

	for (p = rsa_asn1_templates; p->name; p++)
		if (strcmp(name, p->name) == 0)
			return p;
	return nullptr;
}

struct pkcs1pad_ctx {
	struct crypto_akcipher *child;
	unsigned int key_size;
};

struct pkcs1pad_inst_ctx {
	struct crypto_akcipher_spawn spawn;
	const struct rsa_asn1_template *digest_info;
};

/* Ahead of the inner request, whose own context follows it. */
struct pkcs1pad_request {
	struct scatterlist in_sg[2], out_sg[1];
	u8 *in_buf, *out_buf;
	struct akcipher_request child_req;
};

static struct pkcs1pad_ctx *pkcs1pad_tfm_ctx(struct crypto_akcipher *tfm)
{
	return (struct pkcs1pad_ctx *)akcipher_tfm_ctx(tfm);
}

static struct pkcs1pad_request *pkcs1pad_req_ctx(struct akcipher_request *req)
{
	return (struct pkcs1pad_request *)akcipher_request_ctx(req);
}

static const struct rsa_asn1_template *pkcs1pad_digest_info(struct crypto_akcipher *tfm)
{
	struct akcipher_instance *inst = akcipher_alg_instance(tfm);

	return ((struct pkcs1pad_inst_ctx *)akcipher_instance_ctx(inst))->digest_info;
}

static int pkcs1pad_set_key_size(struct pkcs1pad_ctx *ctx)
{
	unsigned int size = crypto_akcipher_maxsize(ctx->child);

	/* Blocks are handled in single buffers of one page at most. */
	if (size > PAGE_SIZE)
		return -ENOTSUPP;
	ctx->key_size = size;
	return 0;
}

static int pkcs1pad_set_pub_key(struct crypto_akcipher *tfm, const void *key, unsigned int keylen)
{
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	int err;

	ctx->key_size = 0;
	err = crypto_akcipher_set_pub_key(ctx->child, key, keylen);
	if (err)
		return err;
	return pkcs1pad_set_key_size(ctx);
}

static int pkcs1pad_set_priv_key(struct crypto_akcipher *tfm, const void *key,
				 unsigned int keylen)
{
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	int err;

	ctx->key_size = 0;
	err = crypto_akcipher_set_priv_key(ctx->child, key, keylen);
	if (err)
		return err;
	return pkcs1pad_set_key_size(ctx);
}

static unsigned int pkcs1pad_get_max_size(struct crypto_akcipher *tfm)
{
	return pkcs1pad_tfm_ctx(tfm)->key_size;
}

/* One entry over buf, chained to next when there is one. */
static void pkcs1pad_sg_set_buf(struct scatterlist *sg, void *buf, size_t len,
				struct scatterlist *next)
{
	int nsegs = next ? 2 : 1;

	sg_init_table(sg, nsegs);
	sg_set_buf(sg, buf, len);
	if (next)
		sg_chain(sg, nsegs, next);
}

static void pkcs1pad_copy_out(struct akcipher_request *req, const u8 *buf, unsigned int len)
{
	sg_copy_from_buffer(req->dst, sg_nents_for_len(req->dst, len), buf, len);
}

/* An inner request's completion: its data is the caller's request.  The
 * backlog notice (-EINPROGRESS) is passed up as it is; any other status
 * goes through the operation's completion first. */
static void pkcs1pad_complete_cb(struct crypto_async_request *child_async_req, int err,
				 int (*complete)(struct akcipher_request *req, int err))
{
	struct akcipher_request *req = (struct akcipher_request *)child_async_req->data;

	if (err != -EINPROGRESS)
		err = complete(req, err);
	akcipher_request_complete(req, err);
}

static int pkcs1pad_encrypt_sign_complete(struct akcipher_request *req, int err)
{
	struct crypto_akcipher *tfm = crypto_akcipher_reqtfm(req);
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	struct pkcs1pad_request *req_ctx = pkcs1pad_req_ctx(req);
	unsigned int len, pad_len;
	u8 *out_buf;

	if (err)
		goto out;

	/* A shorter inner result is moved to the end of key_size bytes. */
	len = req_ctx->child_req.dst_len;
	if (len >= ctx->key_size)
		goto out;
	pad_len = ctx->key_size - len;

	out_buf = (u8 *)kzalloc(ctx->key_size, GFP_KERNEL);
	err = -ENOMEM;
	if (!out_buf)
		goto out;

	sg_copy_to_buffer(req->dst, sg_nents_for_len(req->dst, len), out_buf + pad_len, len);
	pkcs1pad_copy_out(req, out_buf, ctx->key_size);
	kzfree(out_buf);
	err = 0;

out:
	req->dst_len = ctx->key_size;
	kzfree(req_ctx->in_buf);
	req_ctx->in_buf = nullptr;
	return err;
}

static void pkcs1pad_encrypt_sign_complete_cb(struct crypto_async_request *child_async_req, int err)
{
	pkcs1pad_complete_cb(child_async_req, err, pkcs1pad_encrypt_sign_complete);
}

/* Hands the block in in_buf (and the caller's source after it) to the
 * inner cipher; the result is exactly key_size bytes at the start of the
 * caller's destination, whatever its length. */
static int pkcs1pad_start_encrypt_sign(struct akcipher_request *req, unsigned int in_len,
				       bool sign)
{
	struct crypto_akcipher *tfm = crypto_akcipher_reqtfm(req);
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	struct pkcs1pad_request *req_ctx = pkcs1pad_req_ctx(req);
	int err;

	pkcs1pad_sg_set_buf(req_ctx->in_sg, req_ctx->in_buf, in_len,
			    req->src_len ? req->src : nullptr);

	akcipher_request_set_tfm(&req_ctx->child_req, ctx->child);
	akcipher_request_set_callback(&req_ctx->child_req, req->base.flags,
				      pkcs1pad_encrypt_sign_complete_cb, req);
	/* The leading 0x00 of the block is implied by the length. */
	akcipher_request_set_crypt(&req_ctx->child_req, req_ctx->in_sg, req->dst,
				   ctx->key_size - 1, ctx->key_size);

	err = sign ? crypto_akcipher_sign(&req_ctx->child_req) :
		     crypto_akcipher_encrypt(&req_ctx->child_req);
	if (err != -EINPROGRESS && err != -EBUSY)
		return pkcs1pad_encrypt_sign_complete(req, err);
	return err;
}

static int pkcs1pad_encrypt(struct akcipher_request *req)
{
	struct crypto_akcipher *tfm = crypto_akcipher_reqtfm(req);
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	struct pkcs1pad_request *req_ctx = pkcs1pad_req_ctx(req);
	unsigned int i, ps_end;

	if (!ctx->key_size)
		return -EINVAL;
	/* 0x00 0x02, at least 8 padding bytes, 0x00. */
	if ((u64)req->src_len + 11 > ctx->key_size)
		return -EOVERFLOW;
	if (req->dst_len < ctx->key_size) {
		req->dst_len = ctx->key_size;
		return -EOVERFLOW;
	}

	const unsigned int in_len = ctx->key_size - req->src_len - 1;
	req_ctx->in_buf = (u8 *)kmalloc(in_len, GFP_KERNEL);
	if (!req_ctx->in_buf)
		return -ENOMEM;

	ps_end = in_len - 1;
	req_ctx->in_buf[0] = 0x02;
	for (i = 1; i < ps_end; i++)
		req_ctx->in_buf[i] = 1 + (u8)(((u64)get_random_u32() * 255) >> 32);
	req_ctx->in_buf[ps_end] = 0x00;

	return pkcs1pad_start_encrypt_sign(req, in_len, false);
}

static int pkcs1pad_sign(struct akcipher_request *req)
{
	struct crypto_akcipher *tfm = crypto_akcipher_reqtfm(req);
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	struct pkcs1pad_request *req_ctx = pkcs1pad_req_ctx(req);
	const struct rsa_asn1_template *digest_info = pkcs1pad_digest_info(tfm);
	const unsigned int digest_size = digest_info->size;
	unsigned int ps_end;

	if (!ctx->key_size)
		return -EINVAL;
	/* 0x00 0x01, at least 8 bytes 0xff, 0x00, the prefix. */
	if ((u64)req->src_len + digest_size + 11 > ctx->key_size)
		return -EOVERFLOW;
	if (req->dst_len < ctx->key_size) {
		req->dst_len = ctx->key_size;
		return -EOVERFLOW;
	}

	const unsigned int in_len = ctx->key_size - req->src_len - 1;
	req_ctx->in_buf = (u8 *)kmalloc(in_len, GFP_KERNEL);
	if (!req_ctx->in_buf)
		return -ENOMEM;

	ps_end = in_len - digest_size - 1;
	req_ctx->in_buf[0] = 0x01;
	memset(req_ctx->in_buf + 1, 0xff, ps_end - 1);
	req_ctx->in_buf[ps_end] = 0x00;
	memcpy(req_ctx->in_buf + ps_end + 1, digest_info->data, digest_size);

	return pkcs1pad_start_encrypt_sign(req, in_len, true);
}

/* The decoded block of L bytes: key_size bytes starting 0x00, or
 * key_size - 1 bytes without it.  Returns where the block type byte is
 * and its length from there, or -EINVAL. */
static int pkcs1pad_block(struct pkcs1pad_ctx *ctx, struct pkcs1pad_request *req_ctx,
			  const u8 **block, unsigned int *len)
{
	unsigned int dst_len = req_ctx->child_req.dst_len;
	const u8 *out_buf = req_ctx->out_buf;

	if (dst_len < ctx->key_size - 1 || dst_len > ctx->key_size || !dst_len)
		return -EINVAL;
	if (dst_len == ctx->key_size) {
		if (out_buf[0] != 0x00)
			return -EINVAL;
		dst_len--;
		out_buf++;
	}
	*block = out_buf;
	*len = dst_len;
	return 0;
}

/* Copies the message (or digest) after the padding out to the caller. */
static int pkcs1pad_deliver(struct akcipher_request *req, const u8 *msg, unsigned int len)
{
	int err = 0;

	if (req->dst_len < len)
		err = -EOVERFLOW;
	req->dst_len = len;
	if (!err)
		pkcs1pad_copy_out(req, msg, len);
	return err;
}

static int pkcs1pad_decrypt_complete(struct akcipher_request *req, int err)
{
	struct crypto_akcipher *tfm = crypto_akcipher_reqtfm(req);
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	struct pkcs1pad_request *req_ctx = pkcs1pad_req_ctx(req);
	const u8 *block;
	unsigned int len, pos;

	if (err)
		goto done;

	err = pkcs1pad_block(ctx, req_ctx, &block, &len);
	if (err)
		goto done;

	err = -EINVAL;
	if (block[0] != 0x02)
		goto done;
	for (pos = 1; pos < len; pos++)
		if (block[pos] == 0x00)
			break;
	/* A separator, after at least 8 padding bytes. */
	if (pos < 9 || pos == len)
		goto done;
	pos++;

	err = pkcs1pad_deliver(req, block + pos, len - pos);

done:
	kzfree(req_ctx->out_buf);
	req_ctx->out_buf = nullptr;
	return err;
}

static void pkcs1pad_decrypt_complete_cb(struct crypto_async_request *child_async_req, int err)
{
	pkcs1pad_complete_cb(child_async_req, err, pkcs1pad_decrypt_complete);
}

static int pkcs1pad_verify_complete(struct akcipher_request *req, int err);
static void pkcs1pad_verify_complete_cb(struct crypto_async_request *child_async_req, int err);

/* Runs the inner public or private operation into out_buf. */
static int pkcs1pad_start_open(struct akcipher_request *req, bool verify)
{
	struct crypto_akcipher *tfm = crypto_akcipher_reqtfm(req);
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	struct pkcs1pad_request *req_ctx = pkcs1pad_req_ctx(req);
	int err;

	req_ctx->out_buf = (u8 *)kmalloc(ctx->key_size, GFP_KERNEL);
	if (!req_ctx->out_buf)
		return -ENOMEM;

	pkcs1pad_sg_set_buf(req_ctx->out_sg, req_ctx->out_buf, ctx->key_size, nullptr);

	akcipher_request_set_tfm(&req_ctx->child_req, ctx->child);
	akcipher_request_set_callback(&req_ctx->child_req, req->base.flags,
				      verify ? pkcs1pad_verify_complete_cb :
					       pkcs1pad_decrypt_complete_cb,
				      req);
	akcipher_request_set_crypt(&req_ctx->child_req, req->src, req_ctx->out_sg, req->src_len,
				   ctx->key_size);

	err = verify ? crypto_akcipher_verify(&req_ctx->child_req) :
		       crypto_akcipher_decrypt(&req_ctx->child_req);
	if (err != -EINPROGRESS && err != -EBUSY)
		return verify ? pkcs1pad_verify_complete(req, err) :
				pkcs1pad_decrypt_complete(req, err);
	return err;
}

static int pkcs1pad_decrypt(struct akcipher_request *req)
{
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(crypto_akcipher_reqtfm(req));

	if (!ctx->key_size || req->src_len != ctx->key_size)
		return -EINVAL;
	return pkcs1pad_start_open(req, false);
}

static int pkcs1pad_verify_complete(struct akcipher_request *req, int err)
{
	struct crypto_akcipher *tfm = crypto_akcipher_reqtfm(req);
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	struct pkcs1pad_request *req_ctx = pkcs1pad_req_ctx(req);
	const struct rsa_asn1_template *digest_info = pkcs1pad_digest_info(tfm);
	const u8 *block;
	unsigned int len, pos;

	if (err)
		goto done;

	err = pkcs1pad_block(ctx, req_ctx, &block, &len);
	if (err)
		goto done;

	err = -EBADMSG;
	if (block[0] != 0x01)
		goto done;
	for (pos = 1; pos < len; pos++)
		if (block[pos] != 0xff)
			break;
	/* At least 8 bytes 0xff, then the separator. */
	if (pos < 9 || pos == len || block[pos] != 0x00)
		goto done;
	pos++;

	/* The prefix must lie within the block before it is compared. */
	if (len - pos < digest_info->size)
		goto done;
	if (crypto_memneq(block + pos, digest_info->data, digest_info->size))
		goto done;
	pos += digest_info->size;

	err = pkcs1pad_deliver(req, block + pos, len - pos);

done:
	kzfree(req_ctx->out_buf);
	req_ctx->out_buf = nullptr;
	return err;
}

static void pkcs1pad_verify_complete_cb(struct crypto_async_request *child_async_req, int err)
{
	pkcs1pad_complete_cb(child_async_req, err, pkcs1pad_verify_complete);
}

static int pkcs1pad_verify(struct akcipher_request *req)
{
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(crypto_akcipher_reqtfm(req));

	if (!ctx->key_size || req->src_len < ctx->key_size)
		return -EINVAL;
	return pkcs1pad_start_open(req, true);
}

static int pkcs1pad_init_tfm(struct crypto_akcipher *tfm)
{
	struct akcipher_instance *inst = akcipher_alg_instance(tfm);
	struct pkcs1pad_inst_ctx *ictx = (struct pkcs1pad_inst_ctx *)akcipher_instance_ctx(inst);
	struct pkcs1pad_ctx *ctx = pkcs1pad_tfm_ctx(tfm);
	struct crypto_akcipher *child_tfm;

	child_tfm = crypto_spawn_akcipher(&ictx->spawn);
	if (IS_ERR(child_tfm))
		return PTR_ERR(child_tfm);

	ctx->child = child_tfm;
	return 0;
}

static void pkcs1pad_exit_tfm(struct crypto_akcipher *tfm)
{
	crypto_free_akcipher(pkcs1pad_tfm_ctx(tfm)->child);
}

static void pkcs1pad_free(struct akcipher_instance *inst)
{
	struct pkcs1pad_inst_ctx *ctx = (struct pkcs1pad_inst_ctx *)akcipher_instance_ctx(inst);

	crypto_drop_akcipher(&ctx->spawn);
	kfree(inst);
}

static int pkcs1pad_create(struct crypto_template *tmpl, struct rtattr **tb)
{
	const struct rsa_asn1_template *digest_info;
	struct crypto_attr_type *algt;
	struct akcipher_instance *inst;
	struct pkcs1pad_inst_ctx *ctx;
	struct crypto_akcipher_spawn *spawn;
	struct akcipher_alg *rsa_alg;
	const char *rsa_alg_name;
	const char *hash_name;
	int err;

	algt = crypto_get_attr_type(tb);
	if (IS_ERR(algt))
		return PTR_ERR(algt);

	if ((algt->type ^ CRA_TYPE_AKCIPHER) & algt->mask)
		return -EINVAL;

	rsa_alg_name = crypto_attr_alg_name(tb[1]);
	if (IS_ERR(rsa_alg_name))
		return PTR_ERR(rsa_alg_name);

	hash_name = crypto_attr_alg_name(tb[2]);
	if (IS_ERR(hash_name))
		return PTR_ERR(hash_name);

	digest_info = rsa_lookup_asn1(hash_name);
	if (!digest_info)
		return -EINVAL;

	/* The crypto_instance overlays the algorithm's base record; the
	 * instance context follows it. */
	inst = (struct akcipher_instance *)kzalloc(offsetof(struct akcipher_instance, alg.base) +
							   sizeof(struct crypto_instance) +
							   sizeof(*ctx),
						   GFP_KERNEL);
	if (!inst)
		return -ENOMEM;

	ctx = (struct pkcs1pad_inst_ctx *)akcipher_instance_ctx(inst);
	spawn = &ctx->spawn;
	ctx->digest_info = digest_info;

	crypto_set_spawn(&spawn->base, akcipher_crypto_instance(inst));
	err = crypto_grab_akcipher(spawn, rsa_alg_name, 0,
				   crypto_requires_sync(algt->type, algt->mask));
	if (err)
		goto out_free_inst;

	rsa_alg = crypto_spawn_akcipher_alg(spawn);

	err = -ENAMETOOLONG;
	if (snprintf(inst->alg.base.cra_name, CRYPTO_MAX_ALG_NAME, "pkcs1pad(%s,%s)",
		     rsa_alg->base.cra_name, hash_name) >= CRYPTO_MAX_ALG_NAME)
		goto out_drop_alg;
	if (snprintf(inst->alg.base.cra_driver_name, CRYPTO_MAX_ALG_NAME, "pkcs1pad(%s,%s)",
		     rsa_alg->base.cra_driver_name, hash_name) >= CRYPTO_MAX_ALG_NAME)
		goto out_drop_alg;

	inst->alg.base.cra_flags = rsa_alg->base.cra_flags & CRA_ASYNC;
	inst->alg.base.cra_priority = rsa_alg->base.cra_priority;
	inst->alg.base.cra_ctxsize = sizeof(struct pkcs1pad_ctx);

	inst->alg.init = pkcs1pad_init_tfm;
	inst->alg.exit = pkcs1pad_exit_tfm;

	inst->alg.encrypt = pkcs1pad_encrypt;
	inst->alg.decrypt = pkcs1pad_decrypt;
	inst->alg.sign = pkcs1pad_sign;
	inst->alg.verify = pkcs1pad_verify;
	inst->alg.set_pub_key = pkcs1pad_set_pub_key;
	inst->alg.set_priv_key = pkcs1pad_set_priv_key;
	inst->alg.max_size = pkcs1pad_get_max_size;
	inst->alg.reqsize = sizeof(struct pkcs1pad_request) + rsa_alg->reqsize;

	inst->free = pkcs1pad_free;

	err = akcipher_register_instance(tmpl, inst);
	if (err)
		goto out_drop_alg;

	return 0;

out_drop_alg:
	crypto_drop_akcipher(spawn);
out_free_inst:
	kfree(inst);
	return err;
}

struct crypto_template rsa_pkcs1pad_tmpl = {
	.create = pkcs1pad_create,
	.name = "pkcs1pad",
};
