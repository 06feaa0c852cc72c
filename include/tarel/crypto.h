/* The cryptographic API as its users see it: algorithm records, transforms,
 * asynchronous requests, and the two oldest kinds (single-block ciphers and
 * compressors with the old interface), which have no front-end type.
 *
 * An algorithm is found by generic name ("aes") or driver name
 * ("aes-generic") with a type and a mask that restrict the kinds that
 * qualify; a transform is one user's instance of it with its own context
 * memory after the crypto_tfm. */
#ifndef _TAREL_CRYPTO_H
#define _TAREL_CRYPTO_H

#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/refcount.h>
#include <tarel/types.h>

/* Kind numbers (bits 0-3 of cra_flags). */
#define CRA_TYPE_MASK 0x0000000fu
#define CRA_TYPE_CIPHER 0x00000001u
#define CRA_TYPE_COMPRESS 0x00000002u
#define CRA_TYPE_AEAD 0x00000003u
#define CRA_TYPE_BLKCIPHER 0x00000004u
#define CRA_TYPE_ABLKCIPHER 0x00000005u
#define CRA_TYPE_SKCIPHER CRA_TYPE_ABLKCIPHER
#define CRA_TYPE_GIVCIPHER 0x00000006u
#define CRA_TYPE_KPP 0x00000008u
#define CRA_TYPE_ACOMPRESS 0x0000000au
#define CRA_TYPE_SCOMPRESS 0x0000000bu
#define CRA_TYPE_RNG 0x0000000cu
#define CRA_TYPE_AKCIPHER 0x0000000du
#define CRA_TYPE_SHASH 0x0000000eu
#define CRA_TYPE_AHASH 0x0000000fu

#define CRA_TYPE_HASH_MASK 0x0000000eu
#define CRA_TYPE_AHASH_MASK 0x0000000eu
#define CRA_TYPE_BLKCIPHER_MASK 0x0000000cu
#define CRA_TYPE_ACOMPRESS_MASK 0x0000000eu

/* State and property bits. */
#define CRA_LARVAL 0x00000010u
#define CRA_DEAD 0x00000020u
#define CRA_DYING 0x00000040u
#define CRA_ASYNC 0x00000080u
#define CRA_NEED_FALLBACK 0x00000100u
#define CRA_GENIV 0x00000200u
#define CRA_TESTED 0x00000400u
#define CRA_INSTANCE 0x00000800u
#define CRA_INTERNAL 0x00002000u
#define CRA_OPTIONAL_KEY 0x00004000u
/* Only in a lookup mask: ask for no module named after the algorithm. */
#define CRA_NOLOAD 0x00008000u

/* Transform flags: request bits set by users, result bits by operations. */
#define TFM_NEED_KEY 0x00000001u
#define TFM_REQ_MASK 0x000fff00u
#define TFM_RES_MASK 0xfff00000u
#define TFM_REQ_WEAK_KEY 0x00000100u
#define TFM_REQ_MAY_SLEEP 0x00000200u
#define TFM_REQ_MAY_BACKLOG 0x00000400u
#define TFM_RES_WEAK_KEY 0x00100000u
#define TFM_RES_BAD_KEY_LEN 0x00200000u
#define TFM_RES_BAD_KEY_SCHED 0x00400000u
#define TFM_RES_BAD_BLOCK_LEN 0x00800000u
#define TFM_RES_BAD_FLAGS 0x01000000u

#define CRYPTO_MAX_ALG_NAME 128

/* The context after a crypto_tfm is aligned to this. */
#define CRYPTO_MINALIGN 8
#define CRYPTO_MINALIGN_ATTR alignas(CRYPTO_MINALIGN)

struct crypto_tfm;
struct crypto_type;
struct module;

typedef void (*crypto_completion_t)(struct crypto_async_request *req, int err);

/* One request of an asynchronous implementation; the kinds embed it at the
 * start of their own requests. */
struct crypto_async_request {
	struct list_head list;
	crypto_completion_t complete;
	void *data;
	struct crypto_tfm *tfm;
	u32 flags;
};

struct ablkcipher_request;
struct blkcipher_desc;
struct crypto_ablkcipher;
struct scatterlist;
struct skcipher_givcrypt_request;

/* Legacy asynchronous block cipher (kinds 0x5 and 0x6). */
struct ablkcipher_alg {
	int (*setkey)(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen);
	int (*encrypt)(struct ablkcipher_request *req);
	int (*decrypt)(struct ablkcipher_request *req);
	int (*givencrypt)(struct skcipher_givcrypt_request *req);
	int (*givdecrypt)(struct skcipher_givcrypt_request *req);

	const char *geniv;

	unsigned int min_keysize;
	unsigned int max_keysize;
	unsigned int ivsize;
};

/* Legacy synchronous block cipher over scatter lists (kind 0x4). */
struct blkcipher_alg {
	int (*setkey)(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen);
	int (*encrypt)(struct blkcipher_desc *desc, struct scatterlist *dst,
		       struct scatterlist *src, unsigned int nbytes);
	int (*decrypt)(struct blkcipher_desc *desc, struct scatterlist *dst,
		       struct scatterlist *src, unsigned int nbytes);

	const char *geniv;

	unsigned int min_keysize;
	unsigned int max_keysize;
	unsigned int ivsize;
};

/* Single-block cipher: one block of cra_blocksize bytes per call. */
struct cipher_alg {
	unsigned int cia_min_keysize;
	unsigned int cia_max_keysize;
	int (*cia_setkey)(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen);
	void (*cia_encrypt)(struct crypto_tfm *tfm, u8 *dst, const u8 *src);
	void (*cia_decrypt)(struct crypto_tfm *tfm, u8 *dst, const u8 *src);
};

/* Compressor with the old flat-buffer interface.  *dlen holds the room of
 * dst on entry and the bytes produced on return. */
struct compress_alg {
	int (*coa_compress)(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
			    unsigned int *dlen);
	int (*coa_decompress)(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
			      unsigned int *dlen);
};

#define cra_ablkcipher cra_u.ablkcipher
#define cra_blkcipher cra_u.blkcipher
#define cra_cipher cra_u.cipher
#define cra_compress cra_u.compress

/* One registered implementation.  cra_refcnt is 1 while registered and
 * unused; every transform, larval adult and lookup result holds one more,
 * always together with a reference on cra_module taken first. */
struct crypto_alg {
	struct list_head cra_list;
	struct list_head cra_users;

	u32 cra_flags;
	unsigned int cra_blocksize;
	unsigned int cra_ctxsize;
	unsigned int cra_alignmask;

	int cra_priority;
	refcount_t cra_refcnt;

	char cra_name[CRYPTO_MAX_ALG_NAME];
	char cra_driver_name[CRYPTO_MAX_ALG_NAME];

	const struct crypto_type *cra_type;

	union {
		struct ablkcipher_alg ablkcipher;
		struct blkcipher_alg blkcipher;
		struct cipher_alg cipher;
		struct compress_alg compress;
	} cra_u;

	int (*cra_init)(struct crypto_tfm *tfm);
	void (*cra_exit)(struct crypto_tfm *tfm);
	void (*cra_destroy)(struct crypto_alg *alg);

	struct module *cra_module;
};

struct ablkcipher_tfm {
	int (*setkey)(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen);
	int (*encrypt)(struct ablkcipher_request *req);
	int (*decrypt)(struct ablkcipher_request *req);

	struct crypto_ablkcipher *base;

	unsigned int ivsize;
	unsigned int reqsize;
};

struct blkcipher_tfm {
	/* The transform's own IV area, when it has one. */
	void *iv;
	int (*setkey)(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen);
	int (*encrypt)(struct blkcipher_desc *desc, struct scatterlist *dst,
		       struct scatterlist *src, unsigned int nbytes);
	int (*decrypt)(struct blkcipher_desc *desc, struct scatterlist *dst,
		       struct scatterlist *src, unsigned int nbytes);
};

struct cipher_tfm {
	int (*cit_setkey)(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen);
	void (*cit_encrypt_one)(struct crypto_tfm *tfm, u8 *dst, const u8 *src);
	void (*cit_decrypt_one)(struct crypto_tfm *tfm, u8 *dst, const u8 *src);
};

struct compress_tfm {
	int (*cot_compress)(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
			    unsigned int *dlen);
	int (*cot_decompress)(struct crypto_tfm *tfm, const u8 *src, unsigned int slen, u8 *dst,
			      unsigned int *dlen);
};

#define crt_ablkcipher crt_u.ablkcipher
#define crt_blkcipher crt_u.blkcipher
#define crt_cipher crt_u.cipher
#define crt_compress crt_u.compress

/* One transform.  A kind's front-end record, if any, lies right before it
 * in the same allocation; the context follows it. */
struct crypto_tfm {
	u32 crt_flags;

	union {
		struct ablkcipher_tfm ablkcipher;
		struct blkcipher_tfm blkcipher;
		struct cipher_tfm cipher;
		struct compress_tfm compress;
	} crt_u;

	void (*exit)(struct crypto_tfm *tfm);

	struct crypto_alg *__crt_alg;

	CRYPTO_MINALIGN_ATTR void *__crt_ctx[];
};

struct crypto_ablkcipher {
	struct crypto_tfm base;
};

struct crypto_blkcipher {
	struct crypto_tfm base;
};

struct crypto_cipher {
	struct crypto_tfm base;
};

/* A request of a legacy asynchronous block cipher. */
struct ablkcipher_request {
	struct crypto_async_request base;

	unsigned int nbytes;

	void *info;

	struct scatterlist *src;
	struct scatterlist *dst;

	CRYPTO_MINALIGN_ATTR void *__ctx[];
};

/* A request of a legacy synchronous block cipher. */
struct blkcipher_desc {
	struct crypto_blkcipher *tfm;
	void *info;
	u32 flags;
};

/* A request of a cipher that generates its own IV. */
struct skcipher_givcrypt_request {
	u64 seq;
	u8 *giv;

	struct ablkcipher_request creq;
};

struct crypto_comp {
	struct crypto_tfm base;
};

/* A synchronous caller's wait for an asynchronous operation. */
struct crypto_wait {
	struct completion completion;
	int err;
};

#define DECLARE_CRYPTO_WAIT(_wait) struct crypto_wait _wait = { COMPLETION_INITIALIZER((_wait).completion), 0 }

extern "C" {
int crypto_has_alg(const char *name, u32 type, u32 mask);
struct crypto_tfm *crypto_alloc_base(const char *alg_name, u32 type, u32 mask);
/* Frees the transform given its allocation's start; NULL or an error
 * pointer is ignored. */
void crypto_destroy_tfm(void *mem, struct crypto_tfm *tfm);
void crypto_req_done(struct crypto_async_request *req, int err);
}

static inline void crypto_free_tfm(struct crypto_tfm *tfm)
{
	return crypto_destroy_tfm(tfm, tfm);
}

static inline void crypto_init_wait(struct crypto_wait *wait)
{
	init_completion(&wait->completion);
}

/* Turns an operation's result into its final one: an accepted request
 * (-EINPROGRESS, or -EBUSY for a backlogged one) is waited for. */
static inline int crypto_wait_req(int err, struct crypto_wait *wait)
{
	switch (err) {
	case -EINPROGRESS:
	case -EBUSY:
		wait_for_completion(&wait->completion);
		reinit_completion(&wait->completion);
		err = wait->err;
		break;
	}
	return err;
}

/* The transform's algorithm and context. */
static inline const char *crypto_tfm_alg_name(struct crypto_tfm *tfm)
{
	return tfm->__crt_alg->cra_name;
}

static inline const char *crypto_tfm_alg_driver_name(struct crypto_tfm *tfm)
{
	return tfm->__crt_alg->cra_driver_name;
}

static inline int crypto_tfm_alg_priority(struct crypto_tfm *tfm)
{
	return tfm->__crt_alg->cra_priority;
}

static inline u32 crypto_tfm_alg_type(struct crypto_tfm *tfm)
{
	return tfm->__crt_alg->cra_flags & CRA_TYPE_MASK;
}

static inline unsigned int crypto_tfm_alg_blocksize(struct crypto_tfm *tfm)
{
	return tfm->__crt_alg->cra_blocksize;
}

static inline unsigned int crypto_tfm_alg_alignmask(struct crypto_tfm *tfm)
{
	return tfm->__crt_alg->cra_alignmask;
}

static inline u32 crypto_tfm_get_flags(struct crypto_tfm *tfm)
{
	return tfm->crt_flags;
}

static inline void crypto_tfm_set_flags(struct crypto_tfm *tfm, u32 flags)
{
	tfm->crt_flags |= flags;
}

static inline void crypto_tfm_clear_flags(struct crypto_tfm *tfm, u32 flags)
{
	tfm->crt_flags &= ~flags;
}

static inline void *crypto_tfm_ctx(struct crypto_tfm *tfm)
{
	return tfm->__crt_ctx;
}

static inline unsigned int crypto_tfm_ctx_alignment(void)
{
	return CRYPTO_MINALIGN;
}

/* Single-block ciphers. */
static inline struct crypto_cipher *__crypto_cipher_cast(struct crypto_tfm *tfm)
{
	return container_of(tfm, struct crypto_cipher, base);
}

static inline struct crypto_cipher *crypto_alloc_cipher(const char *alg_name, u32 type, u32 mask)
{
	type &= ~CRA_TYPE_MASK;
	type |= CRA_TYPE_CIPHER;
	mask |= CRA_TYPE_MASK;

	struct crypto_tfm *tfm = crypto_alloc_base(alg_name, type, mask);
	if (IS_ERR(tfm))
		return (struct crypto_cipher *)tfm;
	return __crypto_cipher_cast(tfm);
}

static inline struct crypto_tfm *crypto_cipher_tfm(struct crypto_cipher *tfm)
{
	return &tfm->base;
}

static inline void crypto_free_cipher(struct crypto_cipher *tfm)
{
	if (IS_ERR_OR_NULL(tfm))
		return;
	crypto_free_tfm(crypto_cipher_tfm(tfm));
}

static inline int crypto_has_cipher(const char *alg_name, u32 type, u32 mask)
{
	type &= ~CRA_TYPE_MASK;
	type |= CRA_TYPE_CIPHER;
	mask |= CRA_TYPE_MASK;
	return crypto_has_alg(alg_name, type, mask);
}

static inline unsigned int crypto_cipher_blocksize(struct crypto_cipher *tfm)
{
	return crypto_tfm_alg_blocksize(crypto_cipher_tfm(tfm));
}

static inline unsigned int crypto_cipher_alignmask(struct crypto_cipher *tfm)
{
	return crypto_tfm_alg_alignmask(crypto_cipher_tfm(tfm));
}

static inline u32 crypto_cipher_get_flags(struct crypto_cipher *tfm)
{
	return crypto_tfm_get_flags(crypto_cipher_tfm(tfm));
}

static inline void crypto_cipher_set_flags(struct crypto_cipher *tfm, u32 flags)
{
	crypto_tfm_set_flags(crypto_cipher_tfm(tfm), flags);
}

static inline void crypto_cipher_clear_flags(struct crypto_cipher *tfm, u32 flags)
{
	crypto_tfm_clear_flags(crypto_cipher_tfm(tfm), flags);
}

[[nodiscard]] static inline int crypto_cipher_setkey(struct crypto_cipher *tfm, const u8 *key,
						     unsigned int keylen)
{
	struct crypto_tfm *base = crypto_cipher_tfm(tfm);

	return base->crt_cipher.cit_setkey(base, key, keylen);
}

static inline void crypto_cipher_encrypt_one(struct crypto_cipher *tfm, u8 *dst, const u8 *src)
{
	struct crypto_tfm *base = crypto_cipher_tfm(tfm);

	base->crt_cipher.cit_encrypt_one(base, dst, src);
}

static inline void crypto_cipher_decrypt_one(struct crypto_cipher *tfm, u8 *dst, const u8 *src)
{
	struct crypto_tfm *base = crypto_cipher_tfm(tfm);

	base->crt_cipher.cit_decrypt_one(base, dst, src);
}

/* Compressors with the old interface. */
static inline struct crypto_comp *__crypto_comp_cast(struct crypto_tfm *tfm)
{
	return container_of(tfm, struct crypto_comp, base);
}

static inline struct crypto_comp *crypto_alloc_comp(const char *alg_name, u32 type, u32 mask)
{
	type &= ~CRA_TYPE_MASK;
	type |= CRA_TYPE_COMPRESS;
	mask |= CRA_TYPE_MASK;

	struct crypto_tfm *tfm = crypto_alloc_base(alg_name, type, mask);
	if (IS_ERR(tfm))
		return (struct crypto_comp *)tfm;
	return __crypto_comp_cast(tfm);
}

static inline struct crypto_tfm *crypto_comp_tfm(struct crypto_comp *tfm)
{
	return &tfm->base;
}

static inline void crypto_free_comp(struct crypto_comp *tfm)
{
	if (IS_ERR_OR_NULL(tfm))
		return;
	crypto_free_tfm(crypto_comp_tfm(tfm));
}

static inline int crypto_has_comp(const char *alg_name, u32 type, u32 mask)
{
	type &= ~CRA_TYPE_MASK;
	type |= CRA_TYPE_COMPRESS;
	mask |= CRA_TYPE_MASK;
	return crypto_has_alg(alg_name, type, mask);
}

static inline const char *crypto_comp_name(struct crypto_comp *tfm)
{
	return crypto_tfm_alg_name(crypto_comp_tfm(tfm));
}

[[nodiscard]] static inline int crypto_comp_compress(struct crypto_comp *tfm, const u8 *src,
						     unsigned int slen, u8 *dst, unsigned int *dlen)
{
	struct crypto_tfm *base = crypto_comp_tfm(tfm);

	return base->crt_compress.cot_compress(base, src, slen, dst, dlen);
}

[[nodiscard]] static inline int crypto_comp_decompress(struct crypto_comp *tfm, const u8 *src,
						       unsigned int slen, u8 *dst,
						       unsigned int *dlen)
{
	struct crypto_tfm *base = crypto_comp_tfm(tfm);

	return base->crt_compress.cot_decompress(base, src, slen, dst, dlen);
}

/* Legacy asynchronous block ciphers (kinds 0x5 and 0x6, and synchronous
 * block ciphers used asynchronously). */
static inline struct crypto_ablkcipher *__crypto_ablkcipher_cast(struct crypto_tfm *tfm)
{
	return container_of(tfm, struct crypto_ablkcipher, base);
}

static inline struct crypto_tfm *crypto_ablkcipher_tfm(struct crypto_ablkcipher *tfm)
{
	return &tfm->base;
}

static inline struct crypto_ablkcipher *crypto_alloc_ablkcipher(const char *alg_name, u32 type,
								u32 mask)
{
	type &= ~CRA_TYPE_MASK;
	type |= CRA_TYPE_BLKCIPHER;
	mask |= CRA_TYPE_BLKCIPHER_MASK;

	struct crypto_tfm *tfm = crypto_alloc_base(alg_name, type, mask);
	if (IS_ERR(tfm))
		return (struct crypto_ablkcipher *)tfm;
	return __crypto_ablkcipher_cast(tfm);
}

static inline void crypto_free_ablkcipher(struct crypto_ablkcipher *tfm)
{
	crypto_free_tfm(crypto_ablkcipher_tfm(tfm));
}

static inline struct ablkcipher_tfm *crypto_ablkcipher_crt(struct crypto_ablkcipher *tfm)
{
	return &crypto_ablkcipher_tfm(tfm)->crt_ablkcipher;
}

static inline unsigned int crypto_ablkcipher_ivsize(struct crypto_ablkcipher *tfm)
{
	return crypto_ablkcipher_crt(tfm)->ivsize;
}

static inline unsigned int crypto_ablkcipher_blocksize(struct crypto_ablkcipher *tfm)
{
	return crypto_tfm_alg_blocksize(crypto_ablkcipher_tfm(tfm));
}

static inline unsigned int crypto_ablkcipher_alignmask(struct crypto_ablkcipher *tfm)
{
	return crypto_tfm_alg_alignmask(crypto_ablkcipher_tfm(tfm));
}

static inline u32 crypto_ablkcipher_get_flags(struct crypto_ablkcipher *tfm)
{
	return crypto_tfm_get_flags(crypto_ablkcipher_tfm(tfm));
}

static inline void crypto_ablkcipher_set_flags(struct crypto_ablkcipher *tfm, u32 flags)
{
	crypto_tfm_set_flags(crypto_ablkcipher_tfm(tfm), flags);
}

static inline void crypto_ablkcipher_clear_flags(struct crypto_ablkcipher *tfm, u32 flags)
{
	crypto_tfm_clear_flags(crypto_ablkcipher_tfm(tfm), flags);
}

[[nodiscard]] static inline int crypto_ablkcipher_setkey(struct crypto_ablkcipher *tfm,
							 const u8 *key, unsigned int keylen)
{
	struct ablkcipher_tfm *crt = crypto_ablkcipher_crt(tfm);

	return crt->setkey(crt->base, key, keylen);
}

static inline struct crypto_ablkcipher *crypto_ablkcipher_reqtfm(struct ablkcipher_request *req)
{
	return __crypto_ablkcipher_cast(req->base.tfm);
}

static inline unsigned int crypto_ablkcipher_reqsize(struct crypto_ablkcipher *tfm)
{
	return crypto_ablkcipher_crt(tfm)->reqsize;
}

static inline int crypto_ablkcipher_encrypt(struct ablkcipher_request *req)
{
	return crypto_ablkcipher_crt(crypto_ablkcipher_reqtfm(req))->encrypt(req);
}

static inline int crypto_ablkcipher_decrypt(struct ablkcipher_request *req)
{
	return crypto_ablkcipher_crt(crypto_ablkcipher_reqtfm(req))->decrypt(req);
}

static inline void ablkcipher_request_set_tfm(struct ablkcipher_request *req,
					      struct crypto_ablkcipher *tfm)
{
	req->base.tfm = crypto_ablkcipher_tfm(crypto_ablkcipher_crt(tfm)->base);
}

static inline void *ablkcipher_request_ctx(struct ablkcipher_request *req)
{
	return req->__ctx;
}

static inline void ablkcipher_request_set_callback(struct ablkcipher_request *req, u32 flags,
						   crypto_completion_t complete_fn, void *data)
{
	req->base.complete = complete_fn;
	req->base.data = data;
	req->base.flags = flags;
}

static inline void ablkcipher_request_set_crypt(struct ablkcipher_request *req,
						struct scatterlist *src, struct scatterlist *dst,
						unsigned int nbytes, void *iv)
{
	req->src = src;
	req->dst = dst;
	req->nbytes = nbytes;
	req->info = iv;
}

/* Legacy synchronous block ciphers.  Allocated for exactly this kind, a
 * transform has its own IV area, which the plain calls use. */
static inline struct crypto_blkcipher *__crypto_blkcipher_cast(struct crypto_tfm *tfm)
{
	return container_of(tfm, struct crypto_blkcipher, base);
}

static inline struct crypto_tfm *crypto_blkcipher_tfm(struct crypto_blkcipher *tfm)
{
	return &tfm->base;
}

static inline struct crypto_blkcipher *crypto_alloc_blkcipher(const char *alg_name, u32 type,
							      u32 mask)
{
	type &= ~CRA_TYPE_MASK;
	type |= CRA_TYPE_BLKCIPHER;
	mask |= CRA_TYPE_MASK;

	struct crypto_tfm *tfm = crypto_alloc_base(alg_name, type, mask);
	if (IS_ERR(tfm))
		return (struct crypto_blkcipher *)tfm;
	return __crypto_blkcipher_cast(tfm);
}

static inline void crypto_free_blkcipher(struct crypto_blkcipher *tfm)
{
	crypto_free_tfm(crypto_blkcipher_tfm(tfm));
}

static inline struct blkcipher_tfm *crypto_blkcipher_crt(struct crypto_blkcipher *tfm)
{
	return &crypto_blkcipher_tfm(tfm)->crt_blkcipher;
}

static inline struct blkcipher_alg *crypto_blkcipher_alg(struct crypto_blkcipher *tfm)
{
	return &crypto_blkcipher_tfm(tfm)->__crt_alg->cra_blkcipher;
}

static inline unsigned int crypto_blkcipher_ivsize(struct crypto_blkcipher *tfm)
{
	return crypto_blkcipher_alg(tfm)->ivsize;
}

static inline unsigned int crypto_blkcipher_blocksize(struct crypto_blkcipher *tfm)
{
	return crypto_tfm_alg_blocksize(crypto_blkcipher_tfm(tfm));
}

static inline unsigned int crypto_blkcipher_alignmask(struct crypto_blkcipher *tfm)
{
	return crypto_tfm_alg_alignmask(crypto_blkcipher_tfm(tfm));
}

static inline u32 crypto_blkcipher_get_flags(struct crypto_blkcipher *tfm)
{
	return crypto_tfm_get_flags(crypto_blkcipher_tfm(tfm));
}

static inline void crypto_blkcipher_set_flags(struct crypto_blkcipher *tfm, u32 flags)
{
	crypto_tfm_set_flags(crypto_blkcipher_tfm(tfm), flags);
}

static inline void crypto_blkcipher_clear_flags(struct crypto_blkcipher *tfm, u32 flags)
{
	crypto_tfm_clear_flags(crypto_blkcipher_tfm(tfm), flags);
}

[[nodiscard]] static inline int crypto_blkcipher_setkey(struct crypto_blkcipher *tfm,
							const u8 *key, unsigned int keylen)
{
	return crypto_blkcipher_crt(tfm)->setkey(crypto_blkcipher_tfm(tfm), key, keylen);
}

/* With the transform's own IV. */
static inline int crypto_blkcipher_encrypt(struct blkcipher_desc *desc, struct scatterlist *dst,
					   struct scatterlist *src, unsigned int nbytes)
{
	desc->info = crypto_blkcipher_crt(desc->tfm)->iv;
	return crypto_blkcipher_crt(desc->tfm)->encrypt(desc, dst, src, nbytes);
}

/* With the IV the descriptor carries. */
static inline int crypto_blkcipher_encrypt_iv(struct blkcipher_desc *desc,
					      struct scatterlist *dst, struct scatterlist *src,
					      unsigned int nbytes)
{
	return crypto_blkcipher_crt(desc->tfm)->encrypt(desc, dst, src, nbytes);
}

static inline int crypto_blkcipher_decrypt(struct blkcipher_desc *desc, struct scatterlist *dst,
					   struct scatterlist *src, unsigned int nbytes)
{
	desc->info = crypto_blkcipher_crt(desc->tfm)->iv;
	return crypto_blkcipher_crt(desc->tfm)->decrypt(desc, dst, src, nbytes);
}

static inline int crypto_blkcipher_decrypt_iv(struct blkcipher_desc *desc,
					      struct scatterlist *dst, struct scatterlist *src,
					      unsigned int nbytes)
{
	return crypto_blkcipher_crt(desc->tfm)->decrypt(desc, dst, src, nbytes);
}

static inline void crypto_blkcipher_set_iv(struct crypto_blkcipher *tfm, const u8 *src,
					   unsigned int len)
{
	__builtin_memcpy(crypto_blkcipher_crt(tfm)->iv, src, len);
}

static inline void crypto_blkcipher_get_iv(struct crypto_blkcipher *tfm, u8 *dst, unsigned int len)
{
	__builtin_memcpy(dst, crypto_blkcipher_crt(tfm)->iv, len);
}

#endif
