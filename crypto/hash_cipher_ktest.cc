/* In-kernel suite of the hash and cipher kinds: the registered generic
 * algorithms by name, HMAC built on demand, the synchronous hash front end
 * on a recording fake, the asynchronous hash kind with its walk, save
 * areas and callbacks on fakes that complete later, and the /proc/crypto
 * lines of the kinds. */
#include <crypto/aes.h>
#include <crypto/internal/hash.h>
#include <crypto/internal/skcipher.h>
#include <crypto/md5.h>
#include <crypto/sha.h>
#include <tarel/completion.h>
#include <tarel/crc-t10dif.h>
#include <tarel/err.h>
#include <tarel/delay.h>
#include <tarel/gfp.h>
#include <tarel/hex.h>
#include <tarel/irq_work.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/preempt.h>
#include <tarel/scatterlist.h>
#include <tarel/seq_file.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/unaligned.h>
#include <tarel/vmalloc.h>
#include <tarel/workqueue.h>

#include "internal.h"
#include "proc_text_ktest.h"

/* --- Helpers --- */

static int unhex(u8 *out, const char *hex)
{
	int n = 0;

	for (; hex[0] && hex[1]; hex += 2, n++) {
		int hi = hex_to_bin(hex[0]), lo = hex_to_bin(hex[1]);

		if (hi < 0 || lo < 0)
			return -1;
		out[n] = (u8)(hi << 4 | lo);
	}
	return n;
}

/* A descriptor with room for any context, on the stack of the caller. */
#define DESC_ON_STACK(name, transform)                                           \
	SHASH_DESC_ON_STACK(name, HASH_MAX_DESCSIZE);                            \
	name->tfm = (transform)

/* The driver name and priority a lookup by name yields. */
static int shash_driver(const char *name, char *driver, int *prio)
{
	struct crypto_shash *tfm = crypto_alloc_shash(name, 0, 0);

	if (IS_ERR(tfm))
		return PTR_ERR(tfm);
	strlcpy(driver, crypto_shash_driver_name(tfm), CRYPTO_MAX_ALG_NAME);
	*prio = crypto_tfm_alg_priority(crypto_shash_tfm(tfm));
	crypto_free_shash(tfm);
	return 0;
}

/* --- The generic algorithms --- */

static void generic_algorithms_resolve_by_name(struct ktest_case *tc)
{
	static const struct {
		const char *name, *driver;
		int prio;
	} hashes[] = {
		{ "sha256", "sha256-generic", 100 }, { "sha224", "sha224-generic", 100 },
		{ "sha1", "sha1-generic", 100 },     { "md5", "md5-generic", 0 },
		{ "crct10dif", "crct10dif-generic", 100 },
	};
	char driver[CRYPTO_MAX_ALG_NAME];
	int prio;

	for (const auto &row : hashes) {
		int err = shash_driver(row.name, driver, &prio);

		if (err || strcmp(driver, row.driver) || prio != row.prio) {
			ktest_note(tc, "%s: %d %s %d", row.name, err, err ? "" : driver, prio);
			KTEST_EXPECT(tc, false);
		}
	}

	struct crypto_cipher *aes = crypto_alloc_cipher("aes", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(aes));
	KTEST_EXPECT(tc, !strcmp(crypto_tfm_alg_driver_name(crypto_cipher_tfm(aes)), "aes-generic"));
	KTEST_EXPECT_EQ(tc, crypto_cipher_blocksize(aes), 16u);
	crypto_free_cipher(aes);
}

/* The library's CRC call found the hash at start-up and holds its
 * transform: the algorithm has a user beyond the registry. */
static void crc_library_uses_the_hash(struct ktest_case *tc)
{
	struct crypto_shash *tfm = crypto_alloc_shash("crct10dif", 0, 0);

	KTEST_EXPECT_EQ(tc, crc_t10dif((const unsigned char *)"123456789", 9), (u16)0xd0db);
	KTEST_ASSERT(tc, !IS_ERR(tfm));
	/* The registry's, the library's and this one. */
	KTEST_EXPECT(tc, refcount_read(&crypto_shash_tfm(tfm)->__crt_alg->cra_refcnt) >= 3);
	crypto_free_shash(tfm);
}

/* --- HMAC --- */

struct hmac_row {
	const char *alg;
	int keylen;
	u8 keybyte; /* 0: bytes 0, 1, 2, ... */
	const char *data;
	int datalen;
	u8 databyte;
	const char *mac;
};

static const struct hmac_row hmac_rows[] = {
	/* RFC 4231 */
	{ "hmac(sha256)", 20, 0x0b, "Hi There", 0, 0,
	  "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
	{ "hmac(sha256)", 0, 0, "what do ya want for nothing?", 0, 0,
	  "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
	{ "hmac(sha256)", 20, 0xaa, nullptr, 50, 0xdd,
	  "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe" },
	{ "hmac(sha256)", 131, 0xaa, "Test Using Larger Than Block-Size Key - Hash Key First", 0, 0,
	  "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
	{ "hmac(sha256)", 131, 0xaa,
	  "This is a test using a larger than block-size key and a larger than block-size data. "
	  "The key needs to be hashed before being used by the HMAC algorithm.",
	  0, 0, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2" },
	/* A key of exactly one block is used as it is; one byte more is
	 * hashed first. */
	{ "hmac(sha256)", 64, 0, "sixty-four", 0, 0,
	  "ddc89972fd68037feaba8b86463cb6e993dc97072bfa393bd87ef0bfa9a82028" },
	{ "hmac(sha256)", 65, 0, "sixty-five", 0, 0,
	  "3a4be673c16d7b5f5e91bf134117d5438d56aec4180d2fffb26b419ed626f75f" },
	/* RFC 2202 */
	{ "hmac(sha1)", 20, 0x0b, "Hi There", 0, 0, "b617318655057264e28bc0b6fb378c8ef146be00" },
	{ "hmac(sha1)", 0, 0, "what do ya want for nothing?", 0, 0,
	  "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
	{ "hmac(sha1)", 20, 0xaa, nullptr, 50, 0xdd, "125d7342b9ac11cd91a39af48aa17b4f63f175d3" },
	{ "hmac(sha1)", 80, 0xaa, "Test Using Larger Than Block-Size Key - Hash Key First", 0, 0,
	  "aa4ae5e15272d00e95705637ce8a3b55ed402112" },
	{ "hmac(md5)", 16, 0x0b, "Hi There", 0, 0, "9294727a3638bb1c13f48ef8158bfc9d" },
	{ "hmac(md5)", 0, 0, "what do ya want for nothing?", 0, 0,
	  "750c783e6ab0b503eaa86e310a5db738" },
	{ "hmac(md5)", 16, 0xaa, nullptr, 50, 0xdd, "56be34521d144c88dbb8c733f0e8b3f6" },
	{ "hmac(md5)", 80, 0xaa, "Test Using Larger Than Block-Size Key - Hash Key First", 0, 0,
	  "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd" },
};

static void hmac_matches_published_results(struct ktest_case *tc)
{
	u8 key[131], data[160], want[32], out[32];

	for (const struct hmac_row &row : hmac_rows) {
		struct crypto_shash *tfm = crypto_alloc_shash(row.alg, 0, 0);
		int keylen = row.keylen, datalen;

		if (IS_ERR(tfm)) {
			ktest_note(tc, "%s: %ld", row.alg, PTR_ERR(tfm));
			KTEST_EXPECT(tc, false);
			continue;
		}
		if (!keylen) {
			keylen = 4;
			memcpy(key, "Jefe", 4);
		} else {
			for (int i = 0; i < keylen; i++)
				key[i] = row.keybyte ? row.keybyte : (u8)i;
		}
		if (row.data) {
			datalen = strlen(row.data);
			memcpy(data, row.data, datalen);
		} else {
			datalen = row.datalen;
			memset(data, row.databyte, datalen);
		}
		int n = unhex(want, row.mac);

		DESC_ON_STACK(desc, tfm);
		KTEST_EXPECT_EQ(tc, crypto_shash_setkey(tfm, key, keylen), 0);
		KTEST_EXPECT_EQ(tc, crypto_shash_digest(desc, data, datalen, out), 0);
		if (memcmp(out, want, n)) {
			ktest_note(tc, "%s key %d data %d: wrong MAC", row.alg, keylen, datalen);
			KTEST_EXPECT(tc, false);
		}
		/* In two pieces, ending with final. */
		memset(out, 0, sizeof(out));
		KTEST_EXPECT(tc, !crypto_shash_init(desc) &&
					 !crypto_shash_update(desc, data, datalen / 2) &&
					 !crypto_shash_update(desc, data + datalen / 2,
							      datalen - datalen / 2) &&
					 !crypto_shash_final(desc, out));
		KTEST_EXPECT(tc, !memcmp(out, want, n));
		crypto_free_shash(tfm);
	}
}

static void hmac_needs_a_key_and_precomputes_pads(struct ktest_case *tc)
{
	struct crypto_shash *tfm = crypto_alloc_shash("hmac(sha256)", 0, 0);
	struct crypto_shash *sha;
	u8 block[64], state[sizeof(struct sha256_state)], out[32];

	KTEST_ASSERT(tc, !IS_ERR(tfm));
	KTEST_EXPECT(tc, !strcmp(crypto_shash_alg_name(tfm), "hmac(sha256)"));
	KTEST_EXPECT(tc, !strcmp(crypto_shash_driver_name(tfm), "hmac(sha256-generic)"));
	KTEST_EXPECT_EQ(tc, crypto_shash_statesize(tfm), (unsigned int)sizeof(struct sha256_state));
	/* The descriptor holds the inner one: its header and context. */
	KTEST_EXPECT_EQ(tc, crypto_shash_descsize(tfm),
			(unsigned int)(sizeof(struct shash_desc) + sizeof(struct sha256_state)));

	{
		DESC_ON_STACK(desc, tfm);
		KTEST_EXPECT_EQ(tc, crypto_shash_init(desc), -ENOKEY);
		KTEST_EXPECT_EQ(tc, crypto_shash_digest(desc, block, 1, out), -ENOKEY);
		KTEST_EXPECT_EQ(tc, crypto_shash_import(desc, block), -ENOKEY);
	}

	/* An empty key: the pads are 64 bytes of 0x36 and of 0x5c, and the
	 * context holds the states after hashing them. */
	KTEST_EXPECT_EQ(tc, crypto_shash_setkey(tfm, block, 0), 0);
	sha = crypto_alloc_shash("sha256", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(sha));
	static const u8 pads[] = { 0x36, 0x5c };
	for (u8 pad : pads) {
		DESC_ON_STACK(desc, sha);
		const u8 *ctx = (const u8 *)crypto_shash_ctx_aligned(tfm);

		memset(block, pad, sizeof(block));
		KTEST_EXPECT(tc, !crypto_shash_init(desc) &&
					 !crypto_shash_update(desc, block, sizeof(block)) &&
					 !crypto_shash_export(desc, state));
		KTEST_EXPECT(tc, !memcmp(ctx + (pad == 0x5c ? sizeof(state) : 0), state, sizeof(state)));
	}
	crypto_free_shash(sha);
	{
		DESC_ON_STACK(desc, tfm);
		u8 want[32];

		KTEST_EXPECT_EQ(tc, crypto_shash_digest(desc, (const u8 *)"abc", 3, out), 0);
		unhex(want, "fd7adb152c05ef80dccf50a1fa4c05d5a3ec6da95575fc312ae7c5d091836351");
		KTEST_EXPECT(tc, !memcmp(out, want, 32));
	}
	crypto_free_shash(tfm);

	/* Over a keyed hash: creation refused, so the name is not found. */
	KTEST_EXPECT_EQ(tc, PTR_ERR(crypto_alloc_shash("hmac(hmac(sha256))", 0, 0)), -ENOENT);
}

/* --- A recording synchronous fake: alignment mask 7, an 8-byte digest
 * summing the bytes, and a key operation that refuses 5-byte keys. --- */

struct rec_call {
	char op;
	bool aligned;
	unsigned int len;
};

static struct rec_call rec[16];
static int nrec;

static void record(char op, const void *p, unsigned int len)
{
	if (nrec < (int)ARRAY_SIZE(rec))
		rec[nrec] = { op, !((unsigned long)p & 7), len };
	nrec++;
}

struct fake_desc_ctx {
	u64 sum;
	u64 count;
};

static int fakeh_init(struct shash_desc *desc)
{
	struct fake_desc_ctx *ctx = (struct fake_desc_ctx *)shash_desc_ctx(desc);

	ctx->sum = ctx->count = 0;
	record('i', desc, 0);
	return 0;
}

static int fakeh_update(struct shash_desc *desc, const u8 *data, unsigned int len)
{
	struct fake_desc_ctx *ctx = (struct fake_desc_ctx *)shash_desc_ctx(desc);

	record('u', data, len);
	for (unsigned int i = 0; i < len; i++)
		ctx->sum = ctx->sum * 31 + data[i];
	ctx->count += len;
	return 0;
}

static int fakeh_final(struct shash_desc *desc, u8 *out)
{
	struct fake_desc_ctx *ctx = (struct fake_desc_ctx *)shash_desc_ctx(desc);

	record('f', out, 8);
	memcpy(out, &ctx->sum, 8);
	return 0;
}

static int fakeh_digest(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *out)
{
	record('d', data, len);
	return fakeh_init(desc) ?: fakeh_update(desc, data, len) ?: fakeh_final(desc, out);
}

static int fakeh_setkey(struct crypto_shash *tfm, const u8 *key, unsigned int keylen)
{
	return keylen == 5 ? -EINVAL : 0;
}

static struct shash_alg fakeh_algs[3];

static void fakeh_fill(struct shash_alg *alg, const char *driver, bool keyed, u32 flags)
{
	memset(alg, 0, sizeof(*alg));
	alg->init = fakeh_init;
	alg->update = fakeh_update;
	alg->final = fakeh_final;
	alg->digest = fakeh_digest;
	if (keyed)
		alg->setkey = fakeh_setkey;
	alg->descsize = sizeof(struct fake_desc_ctx);
	alg->digestsize = 8;
	alg->base.cra_flags = flags;
	alg->base.cra_blocksize = 8;
	alg->base.cra_alignmask = 7;
	strlcpy(alg->base.cra_name, driver, CRYPTO_MAX_ALG_NAME);
	strlcpy(alg->base.cra_driver_name, driver, CRYPTO_MAX_ALG_NAME);
}

/* The fakes, registered by the suite: unkeyed, keyed, optionally keyed. */
static int register_hash_fakes(void)
{
	fakeh_fill(&fakeh_algs[0], "fakehash", false, 0);
	fakeh_fill(&fakeh_algs[1], "fakekeyed", true, 0);
	fakeh_fill(&fakeh_algs[2], "fakeoptkey", true, CRA_OPTIONAL_KEY);
	return crypto_register_shashes(fakeh_algs, ARRAY_SIZE(fakeh_algs));
}

static bool rec_is(int i, char op, bool aligned, unsigned int len)
{
	return i < nrec && rec[i].op == op && rec[i].aligned == aligned && rec[i].len == len;
}

static void shash_front_end_fixes_alignment(struct ktest_case *tc)
{
	struct crypto_shash *tfm = crypto_alloc_shash("fakehash", 0, 0);
	u8 *buf;

	KTEST_ASSERT(tc, !IS_ERR(tfm));
	buf = (u8 *)kmalloc(128, GFP_KERNEL);
	if (!buf) {
		crypto_free_shash(tfm);
		KTEST_ASSERT(tc, false);
	}
	for (int i = 0; i < 128; i++)
		buf[i] = (u8)(i + 1);
	DESC_ON_STACK(desc, tfm);

	/* One byte past an 8-byte boundary: 7 bytes from an aligned copy,
	 * then the rest in place. */
	KTEST_EXPECT_EQ(tc, crypto_shash_init(desc), 0);
	nrec = 0;
	KTEST_EXPECT_EQ(tc, crypto_shash_update(desc, buf + 1, 20), 0);
	KTEST_EXPECT(tc, nrec == 2 && rec_is(0, 'u', true, 7) && rec_is(1, 'u', true, 13));

	/* Shorter than the head: only those bytes, once. */
	nrec = 0;
	KTEST_EXPECT_EQ(tc, crypto_shash_update(desc, buf + 1, 3), 0);
	KTEST_EXPECT(tc, nrec == 1 && rec_is(0, 'u', true, 3));

	/* A misaligned output is written through an aligned buffer. */
	u64 want = ((struct fake_desc_ctx *)shash_desc_ctx(desc))->sum;
	nrec = 0;
	memset(buf + 64, 0, 16);
	KTEST_EXPECT_EQ(tc, crypto_shash_final(desc, buf + 67), 0);
	KTEST_EXPECT(tc, nrec == 1 && rec_is(0, 'f', true, 8));
	KTEST_EXPECT(tc, !memcmp(buf + 67, &want, 8));
	KTEST_EXPECT(tc, buf[66] == 0 && buf[75] == 0);

	/* Aligned data goes straight through. */
	nrec = 0;
	KTEST_EXPECT_EQ(tc, crypto_shash_digest(desc, buf, 16, buf + 64), 0);
	KTEST_EXPECT(tc, rec_is(0, 'd', true, 16));

	/* No export of its own: the state is the descriptor, and a copy
	 * carries the computation on. */
	KTEST_EXPECT_EQ(tc, crypto_shash_statesize(tfm), (unsigned int)sizeof(struct fake_desc_ctx));
	{
		u8 state[sizeof(struct fake_desc_ctx)], a[8], b[8];
		DESC_ON_STACK(other, tfm);

		KTEST_EXPECT(tc, !crypto_shash_init(desc) && !crypto_shash_update(desc, buf, 24) &&
					 !crypto_shash_export(desc, state) &&
					 !crypto_shash_import(other, state));
		KTEST_EXPECT(tc, !crypto_shash_finup(desc, buf + 24, 8, a) &&
					 !crypto_shash_finup(other, buf + 24, 8, b));
		KTEST_EXPECT(tc, !memcmp(a, b, 8));
	}

	kfree(buf);
	crypto_free_shash(tfm);
}

static void keyed_hashes_refuse_work_without_a_key(struct ktest_case *tc)
{
	struct crypto_shash *keyed = crypto_alloc_shash("fakekeyed", 0, 0);
	struct crypto_shash *opt = crypto_alloc_shash("fakeoptkey", 0, 0);
	struct crypto_shash *plain = crypto_alloc_shash("fakehash", 0, 0);
	u8 key[8] = {}, out[8];

	KTEST_ASSERT(tc, !IS_ERR(keyed) && !IS_ERR(opt) && !IS_ERR(plain));
	{
		DESC_ON_STACK(desc, keyed);
		KTEST_EXPECT_EQ(tc, crypto_shash_init(desc), -ENOKEY);
		KTEST_EXPECT_EQ(tc, crypto_shash_digest(desc, key, 8, out), -ENOKEY);
		KTEST_EXPECT_EQ(tc, crypto_shash_setkey(keyed, key, 8), 0);
		KTEST_EXPECT_EQ(tc, crypto_shash_init(desc), 0);
		KTEST_EXPECT_EQ(tc, crypto_shash_digest(desc, key, 8, out), 0);
		/* A failed key: a key is needed again. */
		KTEST_EXPECT_EQ(tc, crypto_shash_setkey(keyed, key, 5), -EINVAL);
		KTEST_EXPECT_EQ(tc, crypto_shash_init(desc), -ENOKEY);
		/* A misaligned key still reaches the algorithm. */
		KTEST_EXPECT_EQ(tc, crypto_shash_setkey(keyed, key + 1, 6), 0);
		KTEST_EXPECT_EQ(tc, crypto_shash_init(desc), 0);
	}
	{
		DESC_ON_STACK(desc, opt);
		KTEST_EXPECT_EQ(tc, crypto_shash_digest(desc, key, 8, out), 0);
	}
	KTEST_EXPECT_EQ(tc, crypto_shash_setkey(plain, key, 8), -ENOSYS);
	crypto_free_shash(keyed);
	crypto_free_shash(opt);
	crypto_free_shash(plain);
}

/* --- Asynchronous hashes --- */

static const u8 empty_sha256[32] = {
	0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
	0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55,
};

/* The pieces a walk hands out, with their in-page offsets. */
static int walk_pieces(struct ahash_request *req, unsigned int *lens, unsigned int *offs, int max)
{
	struct crypto_hash_walk walk;
	int n = 0, nbytes;

	for (nbytes = crypto_hash_walk_first(req, &walk); nbytes > 0;
	     nbytes = crypto_hash_walk_done(&walk, 0)) {
		if (n < max) {
			lens[n] = nbytes;
			offs[n] = offset_in_page(walk.data);
		}
		n++;
	}
	return nbytes < 0 ? nbytes : n;
}

/* A fake asynchronous hash (alignment mask 15 or 3) whose operations can
 * finish at once, later from a work item, or later after a backlog. */
enum class fake_mode { now, later, backlog };

static fake_mode ah_mode;
static int ah_pending_work;

struct fake_ahash_req_ctx {
	u32 sum;
	struct work_struct work;
	int (*step)(struct ahash_request *req);
	bool backlogged;
};

static int ah_init_now(struct ahash_request *req)
{
	((struct fake_ahash_req_ctx *)ahash_request_ctx(req))->sum = 0;
	return 0;
}

static int ah_update_now(struct ahash_request *req)
{
	struct fake_ahash_req_ctx *ctx = (struct fake_ahash_req_ctx *)ahash_request_ctx(req);
	u8 *buf = (u8 *)kmalloc(req->nbytes + 1, GFP_KERNEL);

	if (!buf)
		return -ENOMEM;
	sg_copy_to_buffer(req->src, sg_nents(req->src), buf, req->nbytes);
	for (unsigned int i = 0; i < req->nbytes; i++)
		ctx->sum = ctx->sum * 31 + buf[i];
	kfree(buf);
	return 0;
}

/* Writes the sum, refusing a result the alignment mask does not allow. */
static int ah_final_now(struct ahash_request *req)
{
	struct fake_ahash_req_ctx *ctx = (struct fake_ahash_req_ctx *)ahash_request_ctx(req);

	if ((unsigned long)req->result & crypto_ahash_alignmask(crypto_ahash_reqtfm(req)))
		return -EFAULT;
	put_unaligned_le32(ctx->sum, req->result);
	return 0;
}

static int ah_digest_now(struct ahash_request *req)
{
	return ah_init_now(req) ?: ah_update_now(req) ?: ah_final_now(req);
}

static void ah_work(struct work_struct *work)
{
	struct fake_ahash_req_ctx *ctx = container_of(work, struct fake_ahash_req_ctx, work);
	struct ahash_request *req =
		(struct ahash_request *)((char *)ctx - offsetof(struct ahash_request, __ctx));

	if (ctx->backlogged) {
		ctx->backlogged = false;
		req->base.complete(&req->base, -EINPROGRESS);
	}
	int err = ctx->step(req);
	__atomic_sub_fetch(&ah_pending_work, 1, __ATOMIC_SEQ_CST);
	req->base.complete(&req->base, err);
}

/* Runs step now, or queues it and answers as a busy device would. */
static int ah_run(struct ahash_request *req, int (*step)(struct ahash_request *))
{
	struct fake_ahash_req_ctx *ctx = (struct fake_ahash_req_ctx *)ahash_request_ctx(req);

	if (ah_mode == fake_mode::now)
		return step(req);
	ctx->step = step;
	ctx->backlogged = ah_mode == fake_mode::backlog;
	INIT_WORK(&ctx->work, ah_work);
	__atomic_add_fetch(&ah_pending_work, 1, __ATOMIC_SEQ_CST);
	schedule_work(&ctx->work);
	return ctx->backlogged ? -EBUSY : -EINPROGRESS;
}

static int ah_init(struct ahash_request *req)
{
	return ah_init_now(req);
}

static int ah_update(struct ahash_request *req)
{
	return ah_run(req, ah_update_now);
}

static int ah_final(struct ahash_request *req)
{
	return ah_run(req, ah_final_now);
}

static int ah_digest(struct ahash_request *req)
{
	return ah_run(req, ah_digest_now);
}

static int ah_export(struct ahash_request *req, void *out)
{
	memcpy(out, ahash_request_ctx(req), 4);
	return 0;
}

static int ah_import(struct ahash_request *req, const void *in)
{
	memcpy(ahash_request_ctx(req), in, 4);
	return 0;
}

static int ah_init_tfm(struct crypto_tfm *tfm)
{
	crypto_ahash_set_reqsize(__crypto_ahash_cast(tfm), sizeof(struct fake_ahash_req_ctx));
	return 0;
}

static struct ahash_alg fake_ahashes[2];

static void fake_ahash_fill(struct ahash_alg *alg, const char *name, unsigned int alignmask)
{
	memset(alg, 0, sizeof(*alg));
	alg->init = ah_init;
	alg->update = ah_update;
	alg->final = ah_final;
	/* No finup: the kind's default runs. */
	alg->digest = ah_digest;
	alg->export_ = ah_export;
	alg->import = ah_import;
	alg->halg.digestsize = 4;
	alg->halg.statesize = 4;
	alg->halg.base.cra_flags = CRA_ASYNC;
	alg->halg.base.cra_blocksize = 1;
	alg->halg.base.cra_alignmask = alignmask;
	alg->halg.base.cra_init = ah_init_tfm;
	strlcpy(alg->halg.base.cra_name, name, CRYPTO_MAX_ALG_NAME);
	strlcpy(alg->halg.base.cra_driver_name, name, CRYPTO_MAX_ALG_NAME);
}

static int register_ahash_fakes(void)
{
	fake_ahash_fill(&fake_ahashes[0], "fakeahash3", 3);
	fake_ahash_fill(&fake_ahashes[1], "fakeahash15", 15);
	return crypto_register_ahashes(fake_ahashes, ARRAY_SIZE(fake_ahashes));
}

static void hash_walk_cuts_pieces_at_pages_and_alignment(struct ktest_case *tc)
{
	struct crypto_ahash *tfm = crypto_alloc_ahash("fakeahash15", 0, 0);
	struct page *pages = alloc_pages(GFP_KERNEL, 1);
	struct ahash_request *req;
	struct scatterlist sg[2];
	unsigned int lens[8], offs[8];

	KTEST_ASSERT(tc, !IS_ERR(tfm));
	req = ahash_request_alloc(tfm, GFP_KERNEL);
	if (!req || !pages) {
		ahash_request_free(req);
		if (pages)
			__free_pages(pages, 1);
		crypto_free_ahash(tfm);
		KTEST_ASSERT(tc, false);
	}

	/* No data: no piece. */
	sg_init_table(sg, 1);
	sg_set_page(sg, pages, 100, 0);
	ahash_request_set_crypt(req, sg, nullptr, 0);
	KTEST_EXPECT_EQ(tc, walk_pieces(req, lens, offs, 8), 0);

	/* 3 bytes past a 16-byte boundary: 13 bytes, then aligned pieces up
	 * to the page end, then the next page. */
	sg_set_page(sg, pages, 4000, 4000 + 3);
	ahash_request_set_crypt(req, sg, nullptr, 4000);
	KTEST_EXPECT_EQ(tc, walk_pieces(req, lens, offs, 8), 3);
	KTEST_EXPECT(tc, lens[0] == 13 && offs[0] == 4003);
	KTEST_EXPECT(tc, lens[1] == 4096 - 4016 && offs[1] == 4016);
	KTEST_EXPECT(tc, lens[2] == 4000 - 93 && offs[2] == 0);

	/* Two entries, the first crossing a page: two pieces, then one. */
	sg_init_table(sg, 2);
	sg_set_page(&sg[0], pages, 200, 4000);
	sg_set_page(&sg[1], pages, 50, 16);
	ahash_request_set_crypt(req, sg, nullptr, 250);
	KTEST_EXPECT_EQ(tc, walk_pieces(req, lens, offs, 8), 3);
	KTEST_EXPECT(tc, lens[0] == 96 && lens[1] == 104 && lens[2] == 50);
	/* nbytes below the list's length ends early. */
	ahash_request_set_crypt(req, sg, nullptr, 150);
	KTEST_EXPECT_EQ(tc, walk_pieces(req, lens, offs, 8), 2);
	KTEST_EXPECT(tc, lens[0] == 96 && lens[1] == 54);

	ahash_request_free(req);
	__free_pages(pages, 1);
	crypto_free_ahash(tfm);
}

static void shash_through_ahash_adapter(struct ktest_case *tc)
{
	struct crypto_ahash *sha = crypto_alloc_ahash("sha256", 0, 0);
	struct crypto_ahash *fake = crypto_alloc_ahash("fakehash", 0, 0);
	struct page *page = alloc_page(GFP_KERNEL);
	struct ahash_request *req = nullptr, *freq = nullptr;
	struct scatterlist sg[1];
	alignas(8) u8 out[32];

	KTEST_ASSERT(tc, !IS_ERR(sha) && !IS_ERR(fake));
	KTEST_EXPECT(tc, !strcmp(crypto_tfm_alg_driver_name(crypto_ahash_tfm(sha)), "sha256-generic"));
	req = ahash_request_alloc(sha, GFP_KERNEL);
	freq = ahash_request_alloc(fake, GFP_KERNEL);
	if (!req || !freq || !page)
		goto out;

	/* No data: finup gives the empty message's digest. */
	sg_init_one(sg, out, 0);
	ahash_request_set_callback(req, 0, nullptr, nullptr);
	ahash_request_set_crypt(req, sg, out, 0);
	KTEST_EXPECT_EQ(tc, crypto_ahash_init(req), 0);
	KTEST_EXPECT_EQ(tc, crypto_ahash_finup(req), 0);
	KTEST_EXPECT(tc, !memcmp(out, empty_sha256, 32));
	memset(out, 0, 32);
	KTEST_EXPECT_EQ(tc, crypto_ahash_digest(req), 0);
	KTEST_EXPECT(tc, !memcmp(out, empty_sha256, 32));

	/* A digest exactly to the first page's end takes the walk; one byte
	 * less is hashed in one call. */
	sg_init_table(sg, 1);
	sg_set_page(sg, page, 96, 4000);
	ahash_request_set_callback(freq, 0, nullptr, nullptr);
	ahash_request_set_crypt(freq, sg, out, 96);
	nrec = 0;
	KTEST_EXPECT_EQ(tc, crypto_ahash_digest(freq), 0);
	KTEST_EXPECT(tc, rec[0].op == 'i' && nrec >= 3 && rec[nrec - 1].op == 'f');
	ahash_request_set_crypt(freq, sg, out, 95);
	nrec = 0;
	KTEST_EXPECT_EQ(tc, crypto_ahash_digest(freq), 0);
	KTEST_EXPECT(tc, rec_is(0, 'd', true, 95));

out:
	KTEST_EXPECT(tc, req && freq && page);
	ahash_request_free(req);
	ahash_request_free(freq);
	if (page)
		__free_page(page);
	crypto_free_ahash(sha);
	crypto_free_ahash(fake);
}

struct ah_caller {
	struct completion done;
	int calls;
	int errs[4];
	u8 *seen_result;
};

static void ah_caller_done(struct crypto_async_request *base, int err)
{
	struct ah_caller *c = (struct ah_caller *)base->data;

	if (c->calls < 4)
		c->errs[c->calls] = err;
	c->calls++;
	if (err != -EINPROGRESS)
		complete(&c->done);
}

/* Runs op on a request whose result is misaligned, waits for the caller's
 * callback, and checks the request is as the caller left it. */
static void run_unaligned(struct ktest_case *tc, struct ahash_request *req,
			  int (*op)(struct ahash_request *), fake_mode mode, u8 *result,
			  struct ah_caller *c)
{
	int err;

	ah_mode = mode;
	c->calls = 0;
	init_completion(&c->done);
	ahash_request_set_callback(req, TFM_REQ_MAY_SLEEP | TFM_REQ_MAY_BACKLOG, ah_caller_done, c);
	req->result = result;
	err = op(req);
	if (mode == fake_mode::now) {
		KTEST_EXPECT_EQ(tc, err, 0);
	} else {
		KTEST_EXPECT_EQ(tc, err, mode == fake_mode::backlog ? -EBUSY : -EINPROGRESS);
		wait_for_completion(&c->done);
	}
	KTEST_EXPECT(tc, req->result == result && req->priv == nullptr);
	KTEST_EXPECT(tc, req->base.data == c && req->base.complete == ah_caller_done);
	ah_mode = fake_mode::now;
}

static void ahash_result_fixes_and_callbacks(struct ktest_case *tc)
{
	struct crypto_ahash *tfm = crypto_alloc_ahash("fakeahash3", 0, 0);
	struct ahash_request *req;
	struct scatterlist sg[1];
	struct ah_caller c;
	u8 data[40], *buf;
	u32 want = 0;

	KTEST_ASSERT(tc, !IS_ERR(tfm));
	req = ahash_request_alloc(tfm, GFP_KERNEL);
	buf = (u8 *)kzalloc(16, GFP_KERNEL);
	if (!req || !buf) {
		ahash_request_free(req);
		kfree(buf);
		crypto_free_ahash(tfm);
		KTEST_ASSERT(tc, false);
	}
	for (int i = 0; i < 40; i++) {
		data[i] = (u8)(i * 3);
		want = want * 31 + data[i];
	}
	sg_init_one(sg, data, 40);
	ahash_request_set_crypt(req, sg, buf + 1, 40);

	/* Completing later: the odd result address gets the digest only
	 * when the operation ends, and the caller's callback sees its own
	 * data. */
	memset(buf, 0, 16);
	run_unaligned(tc, req, crypto_ahash_digest, fake_mode::later, buf + 1, &c);
	KTEST_EXPECT_EQ(tc, c.calls, 1);
	KTEST_EXPECT_EQ(tc, c.errs[0], 0);
	KTEST_EXPECT_EQ(tc, get_unaligned_le32(buf + 1), want);

	/* Through the backlog: the callback runs twice, -EINPROGRESS first. */
	memset(buf, 0, 16);
	run_unaligned(tc, req, crypto_ahash_digest, fake_mode::backlog, buf + 1, &c);
	KTEST_EXPECT_EQ(tc, c.calls, 2);
	KTEST_EXPECT(tc, c.errs[0] == -EINPROGRESS && c.errs[1] == 0);
	KTEST_EXPECT_EQ(tc, get_unaligned_le32(buf + 1), want);

	/* The default finup inside the unaligned path: two save areas on
	 * one request, each restored in its turn, whether the steps finish
	 * at once, later, or through the backlog. */
	static const fake_mode modes[] = { fake_mode::now, fake_mode::later, fake_mode::backlog };
	for (fake_mode mode : modes) {
		memset(buf, 0, 16);
		KTEST_EXPECT_EQ(tc, crypto_ahash_init(req), 0);
		run_unaligned(tc, req, crypto_ahash_finup, mode, buf + 1, &c);
		KTEST_EXPECT_EQ(tc, get_unaligned_le32(buf + 1), want);
		KTEST_EXPECT(tc, buf[0] == 0 && buf[5] == 0);
		KTEST_EXPECT_EQ(tc, c.errs[c.calls - 1], 0);
	}

	for (int i = 0; i < 1000 && __atomic_load_n(&ah_pending_work, __ATOMIC_SEQ_CST); i++)
		msleep(1);
	ahash_request_free(req);
	kfree(buf);
	crypto_free_ahash(tfm);
}

/* --- Symmetric-key ciphers: fakes that record the walk's steps --- */

struct walk_step {
	unsigned int nbytes;
	int flags;
	bool aligned;
	bool iv_aligned;
};

static struct walk_step steps[64];
static int nsteps;

static void record_step(const struct skcipher_walk *walk)
{
	if (nsteps < (int)ARRAY_SIZE(steps))
		steps[nsteps] = { walk->nbytes,
				  walk->flags & (SKCIPHER_WALK_SLOW | SKCIPHER_WALK_COPY |
						 SKCIPHER_WALK_DIFF),
				  !(((unsigned long)walk->src.virt.addr |
				     (unsigned long)walk->dst.virt.addr) &
				    walk->alignmask),
				  !((unsigned long)walk->iv & walk->alignmask) };
	nsteps++;
}

/* XOR chaining on 16-byte blocks (c = p ^ iv, iv = c): simple enough to
 * compute in a case, and the chaining value must travel between steps. */
static void chain_blocks(u8 *dst, const u8 *src, unsigned int n, u8 *iv, bool enc)
{
	for (unsigned int off = 0; off < n; off += 16) {
		u8 c[16];

		for (int i = 0; i < 16; i++)
			c[i] = enc ? src[off + i] ^ iv[i] : src[off + i];
		for (int i = 0; i < 16; i++)
			dst[off + i] = enc ? c[i] : c[i] ^ iv[i];
		memcpy(iv, c, 16);
	}
}

static int fskc_crypt(struct skcipher_request *req, bool enc)
{
	struct skcipher_walk walk;
	int err = skcipher_walk_virt(&walk, req, false);

	while (walk.nbytes) {
		unsigned int n = walk.nbytes & ~15u;

		record_step(&walk);
		chain_blocks((u8 *)walk.dst.virt.addr, (const u8 *)walk.src.virt.addr, n,
			     (u8 *)walk.iv, enc);
		err = skcipher_walk_done(&walk, walk.nbytes - n);
	}
	return err;
}

static int fskc_encrypt(struct skcipher_request *req)
{
	return fskc_crypt(req, true);
}

static int fskc_decrypt(struct skcipher_request *req)
{
	return fskc_crypt(req, false);
}

static int fskc_setkey(struct crypto_skcipher *tfm, const u8 *key, unsigned int keylen)
{
	return 0;
}

/* A stream fed in chunks of 16: a tail shorter than a chunk goes whole. */
static int fstream_crypt(struct skcipher_request *req)
{
	struct skcipher_walk walk;
	int err = skcipher_walk_virt(&walk, req, false);

	while (walk.nbytes) {
		unsigned int n = walk.nbytes >= 16 ? walk.nbytes & ~15u : walk.nbytes;

		record_step(&walk);
		for (unsigned int i = 0; i < n; i++)
			((u8 *)walk.dst.virt.addr)[i] = ((const u8 *)walk.src.virt.addr)[i] ^ 0x33;
		err = skcipher_walk_done(&walk, walk.nbytes - n);
	}
	return err;
}

static struct skcipher_alg fake_skciphers[2];

static int register_skcipher_fakes(void)
{
	struct skcipher_alg *blk = &fake_skciphers[0], *stream = &fake_skciphers[1];

	memset(fake_skciphers, 0, sizeof(fake_skciphers));
	blk->setkey = fskc_setkey;
	blk->encrypt = fskc_encrypt;
	blk->decrypt = fskc_decrypt;
	blk->min_keysize = 16;
	blk->max_keysize = 32;
	blk->ivsize = 16;
	blk->base.cra_blocksize = 16;
	blk->base.cra_alignmask = 15;
	strlcpy(blk->base.cra_name, "fakeskc", CRYPTO_MAX_ALG_NAME);
	strlcpy(blk->base.cra_driver_name, "fakeskc", CRYPTO_MAX_ALG_NAME);

	stream->setkey = fskc_setkey;
	stream->encrypt = fstream_crypt;
	stream->decrypt = fstream_crypt;
	stream->min_keysize = 16;
	stream->max_keysize = 16;
	stream->chunksize = 16;
	stream->base.cra_blocksize = 1;
	strlcpy(stream->base.cra_name, "fakestream", CRYPTO_MAX_ALG_NAME);
	strlcpy(stream->base.cra_driver_name, "fakestream", CRYPTO_MAX_ALG_NAME);

	return crypto_register_skciphers(fake_skciphers, ARRAY_SIZE(fake_skciphers));
}

/* A transform with its key, and a request. */
struct skc {
	struct crypto_skcipher *tfm = nullptr;
	struct skcipher_request *req = nullptr;

	explicit skc(const char *name)
	{
		static const u8 key[16] = {};

		tfm = crypto_alloc_skcipher(name, 0, 0);
		if (IS_ERR(tfm)) {
			tfm = nullptr;
			return;
		}
		req = skcipher_request_alloc(tfm, GFP_KERNEL);
		if (crypto_skcipher_setkey(tfm, key, 16))
			req = (kzfree(req), nullptr);
		if (req)
			skcipher_request_set_callback(req, TFM_REQ_MAY_SLEEP, nullptr, nullptr);
	}
	~skc()
	{
		if (req)
			skcipher_request_free(req);
		if (tfm)
			crypto_free_skcipher(tfm);
	}
	skc(const skc &) = delete;
	skc &operator=(const skc &) = delete;

	int encrypt(struct scatterlist *src, struct scatterlist *dst, unsigned int len, u8 *iv)
	{
		nsteps = 0;
		skcipher_request_set_crypt(req, src, dst, len, iv);
		return crypto_skcipher_encrypt(req);
	}
};

static bool step_is(int i, unsigned int nbytes, int flags)
{
	return i < nsteps && steps[i].nbytes == nbytes && steps[i].flags == flags && steps[i].aligned;
}

static void skcipher_walk_steps(struct ktest_case *tc)
{
	skc blk("fakeskc"), stream("fakestream");
	struct page *pages = alloc_pages(GFP_KERNEL, 2);
	u8 *mem, *want, iv[17], want_iv[16];
	struct scatterlist sg[2], dsg[1];

	KTEST_ASSERT(tc, blk.req && stream.req && pages);
	mem = (u8 *)page_address(pages);
	want = (u8 *)kmalloc(PAGE_SIZE, GFP_KERNEL);
	if (!want) {
		__free_pages(pages, 2);
		KTEST_ASSERT(tc, false);
	}
	for (int i = 0; i < 4 * (int)PAGE_SIZE; i++)
		mem[i] = (u8)(i * 5 + 1);

	/* Nothing to do: finished at once. */
	memset(iv, 0, 16);
	sg_init_one(sg, mem, 0);
	KTEST_EXPECT_EQ(tc, blk.encrypt(sg, sg, 0, iv), 0);
	KTEST_EXPECT_EQ(tc, nsteps, 0);

	/* Entries of 10 and 22 bytes, in place: one slow step of 16 over
	 * both, then a fast one of 16. */
	sg_init_table(sg, 2);
	sg_set_buf(&sg[0], mem + 6, 10);
	sg_set_buf(&sg[1], mem + 42, 22);
	memcpy(want, mem + 6, 10);
	memcpy(want + 10, mem + 42, 22);
	memset(iv, 0, 16);
	memset(want_iv, 0, 16);
	chain_blocks(want, want, 32, want_iv, true);
	KTEST_EXPECT_EQ(tc, blk.encrypt(sg, sg, 32, iv), 0);
	KTEST_EXPECT(tc, nsteps == 2 && step_is(0, 16, SKCIPHER_WALK_SLOW) && step_is(1, 16, 0));
	KTEST_EXPECT(tc, !memcmp(mem + 6, want, 10) && !memcmp(mem + 42, want + 10, 22));
	KTEST_EXPECT(tc, !memcmp(iv, want_iv, 16));

	/* A misaligned source: copy steps through the bounce page, none
	 * longer than the page; the block across the source's page boundary
	 * is a slow step. */
	sg_init_one(sg, mem + 1, 6000);
	sg_init_one(dsg, mem + 2 * PAGE_SIZE, 6000);
	memset(iv, 0, 16);
	memset(want_iv, 0, 16);
	KTEST_EXPECT_EQ(tc, blk.encrypt(sg, dsg, 6000, iv), 0);
	int copies = 0;
	for (int i = 0; i < nsteps && i < (int)ARRAY_SIZE(steps); i++) {
		copies += steps[i].flags == SKCIPHER_WALK_COPY;
		KTEST_EXPECT(tc, (steps[i].flags == SKCIPHER_WALK_COPY ||
				  (steps[i].flags == SKCIPHER_WALK_SLOW && steps[i].nbytes == 16)) &&
					 steps[i].nbytes <= PAGE_SIZE && steps[i].aligned);
	}
	KTEST_EXPECT(tc, copies >= 2);
	for (unsigned int off = 0; off < 6000; off += 16) {
		u8 block[16];

		chain_blocks(block, mem + 1 + off, 16, want_iv, true);
		if (memcmp(block, mem + 2 * PAGE_SIZE + off, 16)) {
			ktest_note(tc, "copy path: block at %u differs", off);
			KTEST_EXPECT(tc, false);
			break;
		}
	}

	/* 20 contiguous bytes: 16 of the 20 offered are processed, and the
	 * 4 left are less than a block. */
	sg_init_one(sg, mem + 64, 20);
	KTEST_EXPECT_EQ(tc, blk.encrypt(sg, sg, 20, iv), -EINVAL);
	KTEST_EXPECT(tc, nsteps == 1 && step_is(0, 20, 0));

	/* A stream in chunks of 16: 20 offered, then the last 4 in place. */
	KTEST_EXPECT_EQ(tc, stream.encrypt(sg, sg, 20, nullptr), 0);
	KTEST_EXPECT(tc, nsteps == 2 && step_is(0, 20, 0) && step_is(1, 4, 0));

	/* A misaligned IV is worked on aligned; the chaining value comes
	 * back to the caller's buffer. */
	sg_init_one(sg, mem + 128, 48);
	memcpy(want, mem + 128, 48);
	memset(iv + 1, 0x21, 16);
	memset(want_iv, 0x21, 16);
	chain_blocks(want, want, 48, want_iv, true);
	KTEST_EXPECT_EQ(tc, blk.encrypt(sg, sg, 48, iv + 1), 0);
	KTEST_EXPECT(tc, nsteps == 1 && steps[0].iv_aligned);
	KTEST_EXPECT(tc, !memcmp(mem + 128, want, 48) && !memcmp(iv + 1, want_iv, 16));

	kfree(want);
	__free_pages(pages, 2);
}

static void skcipher_keys_and_hard_interrupts(struct ktest_case *tc)
{
	struct crypto_skcipher *tfm = crypto_alloc_skcipher("fakeskc", 0, 0);
	struct skcipher_request *req;
	u8 key[33] = {}, buf[16] = {}, iv[16] = {};
	struct scatterlist sg[1];

	KTEST_ASSERT(tc, !IS_ERR(tfm));
	req = skcipher_request_alloc(tfm, GFP_KERNEL);
	if (!req) {
		crypto_free_skcipher(tfm);
		KTEST_ASSERT(tc, false);
	}
	sg_init_one(sg, buf, 16);
	skcipher_request_set_callback(req, 0, nullptr, nullptr);
	skcipher_request_set_crypt(req, sg, sg, 16, iv);

	KTEST_EXPECT_EQ(tc, crypto_skcipher_encrypt(req), -ENOKEY);
	KTEST_EXPECT_EQ(tc, crypto_skcipher_setkey(tfm, key, 33), -EINVAL);
	KTEST_EXPECT(tc, crypto_skcipher_get_flags(tfm) & TFM_RES_BAD_KEY_LEN);
	KTEST_EXPECT_EQ(tc, crypto_skcipher_encrypt(req), -ENOKEY);
	KTEST_EXPECT_EQ(tc, crypto_skcipher_setkey(tfm, key + 1, 32), 0);
	KTEST_EXPECT_EQ(tc, crypto_skcipher_encrypt(req), 0);

	/* A walk from a hard-interrupt item is refused, with a warning. */
	static struct skcipher_request *irq_req;
	static int irq_err;
	static struct irq_work work = IRQ_WORK_INIT_FLAGS(
		[](struct irq_work *) {
			struct skcipher_walk walk;

			irq_err = skcipher_walk_virt(&walk, irq_req, true);
		},
		IRQWORK_HARDIRQ);

	irq_req = req;
	irq_err = 1;
	ktest_log_start();
	migrate_disable();
	irq_work_queue(&work);
	irq_work_sync(&work);
	migrate_enable();
	ktest_log_stop();
	KTEST_EXPECT_EQ(tc, irq_err, -EDEADLK);
	KTEST_EXPECT(tc, ktest_log_has("walk started in hard interrupt context"));

	skcipher_request_free(req);
	crypto_free_skcipher(tfm);
}

/* --- Legacy kinds on fakes --- */

struct fake_blk_ctx {
	u8 key[32];
};

static int fblk_setkey(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen)
{
	return 0;
}

static bool fblk_saw_slow;

static int fblk_crypt(struct blkcipher_desc *desc, struct scatterlist *dst, struct scatterlist *src,
		      unsigned int nbytes, bool enc)
{
	struct blkcipher_walk walk;
	int err;

	blkcipher_walk_init(&walk, dst, src, nbytes);
	err = blkcipher_walk_virt(desc, &walk);
	while (walk.nbytes) {
		unsigned int n = walk.nbytes & ~15u;

		if (walk.flags & BLKCIPHER_WALK_SLOW)
			fblk_saw_slow = true;
		chain_blocks(walk.dst.virt.addr, walk.src.virt.addr, n, walk.iv, enc);
		err = blkcipher_walk_done(desc, &walk, walk.nbytes - n);
	}
	return err;
}

static int fblk_encrypt(struct blkcipher_desc *desc, struct scatterlist *dst,
			struct scatterlist *src, unsigned int nbytes)
{
	return fblk_crypt(desc, dst, src, nbytes, true);
}

static int fblk_decrypt(struct blkcipher_desc *desc, struct scatterlist *dst,
			struct scatterlist *src, unsigned int nbytes)
{
	return fblk_crypt(desc, dst, src, nbytes, false);
}

static int fablk_setkey(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen)
{
	return 0;
}

static int fablk_queued;
static int fablk_slow_steps;

/* Physical steps: the pages are reached through the direct mapping. */
static int fablk_encrypt(struct ablkcipher_request *req)
{
	struct ablkcipher_walk walk;
	int err;

	ablkcipher_walk_init(&walk, req->dst, req->src, req->nbytes);
	err = ablkcipher_walk_phys(req, &walk);
	fablk_slow_steps = 0;
	while (!err && walk.nbytes) {
		u8 *src = (u8 *)page_address(walk.src.page) + walk.src.offset;
		u8 *dst = (u8 *)page_address(walk.dst.page) + walk.dst.offset;
		unsigned int n = walk.nbytes & ~15u;

		if (walk.flags & ABLKCIPHER_WALK_SLOW)
			fablk_slow_steps++;
		chain_blocks(dst, src, n, walk.iv, true);
		err = ablkcipher_walk_done(req, &walk, walk.nbytes - n);
	}
	fablk_queued = 0;
	struct list_head *pos;
	list_for_each(pos, &walk.buffers)
		fablk_queued++;
	ablkcipher_walk_complete(&walk);
	return err;
}

static struct crypto_alg fake_legacy[2];

static int register_legacy_fakes(void)
{
	struct crypto_alg *blk = &fake_legacy[0], *ablk = &fake_legacy[1];

	memset(fake_legacy, 0, sizeof(fake_legacy));
	blk->cra_flags = CRA_TYPE_BLKCIPHER;
	blk->cra_blocksize = 16;
	blk->cra_ctxsize = sizeof(struct fake_blk_ctx);
	blk->cra_type = &crypto_blkcipher_type;
	blk->cra_blkcipher.setkey = fblk_setkey;
	blk->cra_blkcipher.encrypt = fblk_encrypt;
	blk->cra_blkcipher.decrypt = fblk_decrypt;
	blk->cra_blkcipher.max_keysize = 32;
	blk->cra_blkcipher.ivsize = 16;
	strlcpy(blk->cra_name, "fakeblk", CRYPTO_MAX_ALG_NAME);
	strlcpy(blk->cra_driver_name, "fakeblk", CRYPTO_MAX_ALG_NAME);

	ablk->cra_flags = CRA_TYPE_ABLKCIPHER;
	ablk->cra_blocksize = 16;
	ablk->cra_alignmask = 15;
	ablk->cra_type = &crypto_ablkcipher_type;
	ablk->cra_ablkcipher.setkey = fablk_setkey;
	ablk->cra_ablkcipher.encrypt = fablk_encrypt;
	ablk->cra_ablkcipher.decrypt = fablk_encrypt;
	ablk->cra_ablkcipher.max_keysize = 32;
	ablk->cra_ablkcipher.ivsize = 16;
	strlcpy(ablk->cra_name, "fakeablk", CRYPTO_MAX_ALG_NAME);
	strlcpy(ablk->cra_driver_name, "fakeablk", CRYPTO_MAX_ALG_NAME);

	return crypto_register_algs(fake_legacy, ARRAY_SIZE(fake_legacy));
}

static void legacy_blkcipher_three_ways(struct ktest_case *tc)
{
	struct crypto_blkcipher *blk = crypto_alloc_blkcipher("fakeblk", 0, 0);
	struct crypto_ablkcipher *ablk = crypto_alloc_ablkcipher("fakeblk", 0, 0);
	skc adapted("fakeblk");
	struct ablkcipher_request *areq = nullptr;
	u8 *mem = (u8 *)kmalloc(512, GFP_KERNEL);
	u8 iv[16], key[16] = {};
	struct scatterlist sg[2], dsg[1];
	struct blkcipher_desc desc;

	KTEST_ASSERT(tc, !IS_ERR(blk) && !IS_ERR(ablk) && adapted.req && mem);
	KTEST_EXPECT_EQ(tc, crypto_blkcipher_setkey(blk, key, 16), 0);
	KTEST_EXPECT_EQ(tc, crypto_ablkcipher_setkey(ablk, key, 16), 0);
	areq = (struct ablkcipher_request *)kzalloc(
		sizeof(*areq) + crypto_ablkcipher_reqsize(ablk), GFP_KERNEL);
	KTEST_ASSERT(tc, areq);

	/* Exactly a blkcipher: an IV area of its own after the context. */
	KTEST_EXPECT(tc, crypto_blkcipher_crt(blk)->iv != nullptr);
	KTEST_EXPECT(tc, (u8 *)crypto_blkcipher_crt(blk)->iv >=
				 (u8 *)crypto_blkcipher_ctx(blk) + sizeof(struct fake_blk_ctx));
	KTEST_EXPECT(tc, !strcmp(crypto_skcipher_driver_name(adapted.tfm), "fakeblk"));

	for (int i = 0; i < 64; i++)
		mem[i] = (u8)(i * 9 + 4);
	memset(iv, 0x5a, 16);
	crypto_blkcipher_set_iv(blk, iv, 16);
	desc = { blk, nullptr, 0 };

	/* The three ways encrypt alike. */
	sg_init_one(sg, mem, 64);
	sg_init_one(dsg, mem + 64, 64);
	KTEST_EXPECT_EQ(tc, crypto_blkcipher_encrypt(&desc, dsg, sg, 64), 0);
	sg_init_one(dsg, mem + 128, 64);
	ablkcipher_request_set_tfm(areq, ablk);
	ablkcipher_request_set_callback(areq, 0, nullptr, nullptr);
	ablkcipher_request_set_crypt(areq, sg, dsg, 64, iv);
	KTEST_EXPECT_EQ(tc, crypto_ablkcipher_encrypt(areq), 0);
	memset(iv, 0x5a, 16);
	sg_init_one(dsg, mem + 192, 64);
	KTEST_EXPECT_EQ(tc, adapted.encrypt(sg, dsg, 64, iv), 0);
	KTEST_EXPECT(tc, !memcmp(mem + 64, mem + 128, 64) && !memcmp(mem + 64, mem + 192, 64));
	/* The request's IV carried the chaining value on. */
	KTEST_EXPECT(tc, !memcmp(iv, mem + 192 + 48, 16));

	/* A length that is not a multiple of the block: the whole blocks,
	 * then -EINVAL with the block-length flag. */
	memcpy(mem + 256, mem, 64);
	memset(iv, 0, 16);
	desc = { blk, iv, 0 };
	sg_init_one(sg, mem + 256, 40);
	KTEST_EXPECT_EQ(tc, crypto_blkcipher_encrypt_iv(&desc, sg, sg, 40), -EINVAL);
	KTEST_EXPECT(tc, desc.flags & TFM_RES_BAD_BLOCK_LEN);
	KTEST_EXPECT(tc, memcmp(mem + 256, mem, 32) && !memcmp(mem + 256 + 32, mem + 32, 8));

	/* A slow step (entries of 10 and 22): in place and out of place
	 * give the same bytes. */
	sg_init_table(sg, 2);
	sg_set_buf(&sg[0], mem + 320, 10);
	sg_set_buf(&sg[1], mem + 352, 22);
	memcpy(mem + 320, mem, 10);
	memcpy(mem + 352, mem + 10, 22);
	sg_init_one(dsg, mem + 384, 32);
	memset(iv, 0, 16);
	fblk_saw_slow = false;
	KTEST_EXPECT_EQ(tc, crypto_blkcipher_encrypt_iv(&desc, dsg, sg, 32), 0);
	KTEST_EXPECT(tc, fblk_saw_slow);
	memset(iv, 0, 16);
	KTEST_EXPECT_EQ(tc, crypto_blkcipher_encrypt_iv(&desc, sg, sg, 32), 0);
	KTEST_EXPECT(tc, !memcmp(mem + 320, mem + 384, 10) && !memcmp(mem + 352, mem + 394, 22));

	kfree(areq);
	kfree(mem);
	crypto_free_blkcipher(blk);
	crypto_free_ablkcipher(ablk);
}

static void ablkcipher_walk_writes_back_in_order(struct ktest_case *tc)
{
	struct crypto_ablkcipher *tfm = crypto_alloc_ablkcipher("fakeablk", 0, 0);
	u8 *mem = (u8 *)kmalloc(256, GFP_KERNEL), iv[16], want_iv[16], key[16] = {};
	struct ablkcipher_request *req = nullptr;
	struct scatterlist sg[1], dsg[1];

	KTEST_ASSERT(tc, !IS_ERR(tfm) && mem);
	KTEST_EXPECT_EQ(tc, crypto_ablkcipher_setkey(tfm, key, 16), 0);
	req = (struct ablkcipher_request *)kzalloc(sizeof(*req) + crypto_ablkcipher_reqsize(tfm),
						   GFP_KERNEL);
	KTEST_ASSERT(tc, req);

	for (int i = 0; i < 64; i++)
		mem[i] = (u8)(i * 7 + 2);
	memcpy(mem + 192, mem, 48);
	memset(iv, 0, 16);
	memset(want_iv, 0, 16);
	chain_blocks(mem + 192, mem + 192, 48, want_iv, true);

	/* A misaligned source: every block is a queued write-back. */
	sg_init_one(sg, mem + 1, 48);
	memmove(mem + 1, mem, 48);
	sg_init_one(dsg, mem + 128, 48);
	ablkcipher_request_set_tfm(req, tfm);
	ablkcipher_request_set_callback(req, 0, nullptr, nullptr);
	ablkcipher_request_set_crypt(req, sg, dsg, 48, iv);
	KTEST_EXPECT_EQ(tc, crypto_ablkcipher_encrypt(req), 0);
	KTEST_EXPECT_EQ(tc, fablk_slow_steps, 3);
	KTEST_EXPECT_EQ(tc, fablk_queued, 3);
	KTEST_EXPECT(tc, !memcmp(mem + 128, mem + 192, 48));
	KTEST_EXPECT(tc, !memcmp(iv, want_iv, 16));

	kfree(req);
	kfree(mem);
	crypto_free_ablkcipher(tfm);
}

/* --- /proc/crypto lines --- */

static void proc_text_shows_the_kinds(struct ktest_case *tc)
{
	char *text = (char *)vmalloc(TEXT_SIZE);

	static const struct {
		const char *driver, *lines;
	} rows[] = {
		{ "aes-generic", "type         : cipher\nblocksize    : 16\nmin keysize  : 16\n"
				 "max keysize  : 32\n" },
		{ "sha256-generic", "type         : shash\nblocksize    : 64\ndigestsize   : 32\n" },
		{ "sha224-generic", "digestsize   : 28\n" },
		{ "md5-generic", "priority     : 0\n" },
		{ "crct10dif-generic", "blocksize    : 1\ndigestsize   : 2\n" },
		{ "fakeahash3", "type         : ahash\nasync        : yes\nblocksize    : 1\n"
				"digestsize   : 4\n" },
		{ "fakeskc", "type         : skcipher\nasync        : no\nblocksize    : 16\n"
			     "min keysize  : 16\nmax keysize  : 32\nivsize       : 16\n"
			     "chunksize    : 16\nwalksize     : 16\n" },
		{ "fakeblk", "type         : blkcipher\nblocksize    : 16\nmin keysize  : 0\n"
			     "max keysize  : 32\nivsize       : 16\ngeniv        : <default>\n" },
		{ "fakeablk", "type         : ablkcipher\nasync        : no\nblocksize    : 16\n" },
	};

	KTEST_ASSERT(tc, text);
	KTEST_ASSERT(tc, crypto_text(text, TEXT_SIZE));
	for (const auto &row : rows) {
		if (!block_has(text, row.driver, row.lines)) {
			ktest_note(tc, "%s lacks \"%s\"", row.driver, row.lines);
			KTEST_EXPECT(tc, false);
		}
	}
	vfree(text);
}

static int suite_init(void)
{
	return register_hash_fakes() ?: register_ahash_fakes() ?: register_skcipher_fakes() ?:
	       register_legacy_fakes();
}

static struct ktest_case crypto_hash_cipher_cases[] = {
	KTEST_CASE(generic_algorithms_resolve_by_name),
	KTEST_CASE(crc_library_uses_the_hash),
	KTEST_CASE(hmac_matches_published_results),
	KTEST_CASE(hmac_needs_a_key_and_precomputes_pads),
	KTEST_CASE(shash_front_end_fixes_alignment),
	KTEST_CASE(keyed_hashes_refuse_work_without_a_key),
	KTEST_CASE(hash_walk_cuts_pieces_at_pages_and_alignment),
	KTEST_CASE(shash_through_ahash_adapter),
	KTEST_CASE(ahash_result_fixes_and_callbacks),
	KTEST_CASE(skcipher_walk_steps),
	KTEST_CASE(skcipher_keys_and_hard_interrupts),
	KTEST_CASE(legacy_blkcipher_three_ways),
	KTEST_CASE(ablkcipher_walk_writes_back_in_order),
	KTEST_CASE(proc_text_shows_the_kinds),
};
KTEST_SUITE(crypto_hash_cipher, crypto_hash_cipher_cases, suite_init);
