/* In-kernel suite of the self-tests and of the remaining kinds: what the
 * start-up tests left behind, the test drivers on fakes that break one rule
 * each (with vectors of the suite's own), the AEAD, random-generator,
 * public-key and compression kinds, the null algorithms and the kinds'
 * /proc/crypto lines. */
#include <crypto/acompress.h>
#include <crypto/akcipher.h>
#include <crypto/internal/acompress.h>
#include <crypto/internal/aead.h>
#include <crypto/internal/akcipher.h>
#include <crypto/internal/hash.h>
#include <crypto/internal/skcipher.h>
#include <crypto/kpp.h>
#include <crypto/null.h>
#include <crypto/rng.h>
#include <crypto/scatterwalk.h>
#include <tarel/crc-t10dif.h>
#include <tarel/err.h>
#include <tarel/gfp.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/random.h>
#include <tarel/scatterlist.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

#include "internal.h"
#include "proc_text_ktest.h"
#include "testmgr.h"

/* --- What start-up left --- */

static void start_up_algorithms_passed_their_tests(struct ktest_case *tc)
{
	static const char *const drivers[] = {
		"aes-generic",	      "sha1-generic",	       "sha224-generic",
		"sha256-generic",     "md5-generic",	       "crct10dif-generic",
		"deflate-generic",    "deflate-scomp",	       "zlib-deflate-scomp",
		"lzo-generic",	      "lzo-scomp",	       "cipher_null-generic",
		"ecb-cipher_null",    "compress_null-generic", "digest_null-generic",
		"hmac(sha256-generic)",
	};
	char *text = (char *)vmalloc(TEXT_SIZE);
	struct crypto_ahash *hmac = crypto_alloc_ahash("hmac(sha256)", 0, 0);

	KTEST_ASSERT(tc, text);
	KTEST_EXPECT(tc, !IS_ERR(hmac));
	KTEST_EXPECT(tc, crypto_text(text, TEXT_SIZE));
	KTEST_EXPECT(tc, !strstr(text, "type         : larval"));
	for (const char *driver : drivers) {
		if (!block_has(text, driver, "selftest     : passed\n")) {
			ktest_note(tc, "%s not passed", driver);
			KTEST_EXPECT(tc, false);
		}
	}
	/* The on-demand instance met its own row of ten keyed vectors. */
	KTEST_EXPECT_EQ(tc, alg_test_descs[alg_find_test("hmac(sha256)")].suite.hash.count, 10u);
	KTEST_EXPECT_EQ(tc, alg_test("hmac(sha256-generic)", "hmac(sha256)", CRA_TYPE_SHASH, 0), 0);
	if (!IS_ERR(hmac))
		crypto_free_ahash(hmac);
	vfree(text);
}

/* --- Hash driver on fakes of the CRC-T10DIF row --- */

/* Each fake computes the right CRC and breaks one rule. */
enum crc_fault { CRC_SOUND, CRC_INIT_WRITES_RESULT, CRC_EXPORT_OVERRUNS };

struct crc_fake {
	enum crc_fault fault;
	struct ahash_alg alg;
};

static struct {
	unsigned int inits, digests, imports;
	unsigned int offsets_seen; /* bit n: data at page offset n */
} crc_calls;

static struct crc_fake *crc_fake_of(struct ahash_request *req)
{
	struct crypto_ahash *tfm = crypto_ahash_reqtfm(req);
	struct ahash_alg *alg =
		container_of(__crypto_hash_alg_common(crypto_ahash_tfm(tfm)->__crt_alg),
			     struct ahash_alg, halg);

	return container_of(alg, struct crc_fake, alg);
}

static u16 *crc_state(struct ahash_request *req)
{
	return (u16 *)ahash_request_ctx(req);
}

static int crc_init(struct ahash_request *req)
{
	crc_calls.inits++;
	*crc_state(req) = 0;
	if (crc_fake_of(req)->fault == CRC_INIT_WRITES_RESULT)
		req->result[0] ^= 0xff;
	return 0;
}

static int crc_update(struct ahash_request *req)
{
	struct crypto_hash_walk walk;
	int nbytes;

	if (req->nbytes && req->src)
		crc_calls.offsets_seen |= 1u << (req->src->offset & 31);
	for (nbytes = crypto_hash_walk_first(req, &walk); nbytes > 0;
	     nbytes = crypto_hash_walk_done(&walk, 0))
		*crc_state(req) = crc_t10dif_generic(*crc_state(req), (const u8 *)walk.data, nbytes);
	return nbytes;
}

static int crc_final(struct ahash_request *req)
{
	u16 crc = *crc_state(req);

	req->result[0] = (u8)crc;
	req->result[1] = (u8)(crc >> 8);
	return 0;
}

static int crc_finup(struct ahash_request *req)
{
	return crc_update(req) ?: crc_final(req);
}

static int crc_digest(struct ahash_request *req)
{
	crc_calls.digests++;
	*crc_state(req) = 0;
	return crc_update(req) ?: crc_final(req);
}

static int crc_export(struct ahash_request *req, void *out)
{
	memcpy(out, crc_state(req), 2);
	if (crc_fake_of(req)->fault == CRC_EXPORT_OVERRUNS)
		((u8 *)out)[2] = 0x5a;
	return 0;
}

static int crc_import(struct ahash_request *req, const void *in)
{
	crc_calls.imports++;
	memcpy(crc_state(req), in, 2);
	return 0;
}

static int crc_init_tfm(struct crypto_tfm *tfm)
{
	crypto_ahash_set_reqsize(__crypto_ahash_cast(tfm), sizeof(u16));
	return 0;
}

static struct crc_fake crc_fakes[4];

static void crc_fake_fill(struct crc_fake *f, const char *driver, enum crc_fault fault,
			  unsigned int alignmask)
{
	f->fault = fault;
	f->alg.init = crc_init;
	f->alg.update = crc_update;
	f->alg.final = crc_final;
	f->alg.finup = crc_finup;
	f->alg.digest = crc_digest;
	f->alg.export_ = crc_export;
	f->alg.import = crc_import;
	f->alg.halg.digestsize = 2;
	f->alg.halg.statesize = 2;
	f->alg.halg.base.cra_blocksize = 1;
	f->alg.halg.base.cra_alignmask = alignmask;
	f->alg.halg.base.cra_priority = 1;
	f->alg.halg.base.cra_init = crc_init_tfm;
	strlcpy(f->alg.halg.base.cra_name, "crct10dif", CRYPTO_MAX_ALG_NAME);
	strlcpy(f->alg.halg.base.cra_driver_name, driver, CRYPTO_MAX_ALG_NAME);
}

static const struct alg_test_desc *row(const char *name)
{
	int i = alg_find_test(name);

	return i < 0 ? nullptr : &alg_test_descs[i];
}

static void hash_driver_on_crc_fakes(struct ktest_case *tc)
{
	const struct alg_test_desc *crc_row = row("crct10dif");
	struct crypto_ahash *tfm;

	KTEST_ASSERT(tc, crc_row);
	crc_fake_fill(&crc_fakes[0], "crc-initw", CRC_INIT_WRITES_RESULT, 0);
	crc_fake_fill(&crc_fakes[1], "crc-exporter", CRC_EXPORT_OVERRUNS, 0);
	crc_fake_fill(&crc_fakes[2], "crc-align3", CRC_SOUND, 3);
	crc_fake_fill(&crc_fakes[3], "crc-counted", CRC_SOUND, 0);

	/* Registration runs the row: right digests, but init wrote the
	 * result, so lookups refuse the driver. */
	ktest_log_start();
	KTEST_ASSERT_EQ(tc, crypto_register_ahash(&crc_fakes[0].alg), 0);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("alg: hash: init failed on test 1 for crc-initw: used "
				       "req->result"));
	tfm = crypto_alloc_ahash("crc-initw", 0, 0);
	KTEST_EXPECT_EQ(tc, PTR_ERR(tfm), -ELIBBAD);
	KTEST_EXPECT_EQ(tc, alg_test("crc-initw", "crct10dif", CRA_TYPE_AHASH, CRA_TESTED),
			-EINVAL);
	crypto_unregister_ahash(&crc_fakes[0].alg);

	/* One byte past the state trips the guard, and the test still passes. */
	ktest_log_start();
	KTEST_ASSERT_EQ(tc, crypto_register_ahash(&crc_fakes[1].alg), 0);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("WARNING: CPU: ") && ktest_log_has(" at crypto/testmgr.cc:"));
	tfm = crypto_alloc_ahash("crc-exporter", 0, 0);
	KTEST_EXPECT(tc, !IS_ERR(tfm));
	if (!IS_ERR(tfm))
		crypto_free_ahash(tfm);
	crypto_unregister_ahash(&crc_fakes[1].alg);

	/* Alignment mask 3: data at offsets 0, 1 and 4 only. */
	KTEST_ASSERT_EQ(tc, crypto_register_ahash(&crc_fakes[2].alg), 0);
	crc_calls = {};
	KTEST_EXPECT_EQ(tc, alg_test_hash(crc_row, "crc-align3", 0, 0), 0);
	KTEST_EXPECT_EQ(tc, crc_calls.offsets_seen, (1u << 0) | (1u << 1) | (1u << 4));
	crypto_unregister_ahash(&crc_fakes[2].alg);

	/* The row: 3 flat vectors in three modes at offsets 0 and 1 (12
	 * inits, 6 digests), 3 chunked ones (2, 8, 4 chunks) in the chunk
	 * pass (3 digests) and the partial-update pass (3 inits, 1 + 7 + 3
	 * imports). */
	KTEST_ASSERT_EQ(tc, crypto_register_ahash(&crc_fakes[3].alg), 0);
	crc_calls = {};
	KTEST_EXPECT_EQ(tc, alg_test_hash(crc_row, "crc-counted", 0, 0), 0);
	KTEST_EXPECT_EQ(tc, crc_calls.inits, 15u);
	KTEST_EXPECT_EQ(tc, crc_calls.digests, 9u);
	KTEST_EXPECT_EQ(tc, crc_calls.imports, 11u);
	crypto_unregister_ahash(&crc_fakes[3].alg);
}

/* --- Symmetric cipher driver on XOR fakes --- */

enum xor_fault { XOR_SOUND, XOR_ANY_KEY, XOR_WRITES_PAST };

struct xor_fake {
	enum xor_fault fault;
	struct skcipher_alg alg;
};

static unsigned int xor_encrypts, xor_decrypts;

static struct xor_fake *xor_fake_of(struct crypto_skcipher *tfm)
{
	struct skcipher_alg *alg = crypto_skcipher_alg(tfm);

	return container_of(alg, struct xor_fake, alg);
}

static int xor_setkey(struct crypto_skcipher *tfm, const u8 *key, unsigned int keylen)
{
	/* A key of all zero bytes is weak: refused unless the fake is lax. */
	if (xor_fake_of(tfm)->fault != XOR_ANY_KEY && !memchr_inv(key, 0, keylen))
		return -EINVAL;
	memcpy(crypto_skcipher_ctx(tfm), key, 16);
	return 0;
}

/* XORs the text with the key, through a flat copy. */
static int xor_crypt(struct skcipher_request *req)
{
	struct crypto_skcipher *tfm = crypto_skcipher_reqtfm(req);
	const u8 *key = (const u8 *)crypto_skcipher_ctx(tfm);
	u8 *buf = (u8 *)kmalloc(req->cryptlen + 1, GFP_KERNEL);

	if (!buf)
		return -ENOMEM;
	scatterwalk_map_and_copy(buf, req->src, 0, req->cryptlen, 0);
	for (unsigned int i = 0; i < req->cryptlen; i++)
		buf[i] ^= key[i % 16];
	scatterwalk_map_and_copy(buf, req->dst, 0, req->cryptlen, 1);
	kfree(buf);

	/* Three bytes behind every output entry that has room for them,
	 * ended by a zero so that the count does not run on into whatever
	 * the page held before. */
	if (xor_fake_of(tfm)->fault == XOR_WRITES_PAST) {
		for (struct scatterlist *sg = req->dst; sg; sg = sg_next(sg)) {
			if (sg->offset + sg->length + 4 <= PAGE_SIZE) {
				memset((u8 *)sg_virt(sg) + sg->length, 0x55, 3);
				((u8 *)sg_virt(sg))[sg->length + 3] = 0;
			}
		}
	}
	return 0;
}

static int xor_encrypt(struct skcipher_request *req)
{
	xor_encrypts++;
	return xor_crypt(req);
}

static int xor_decrypt(struct skcipher_request *req)
{
	xor_decrypts++;
	return xor_crypt(req);
}

static struct xor_fake xor_fakes[3];

static void xor_fake_fill(struct xor_fake *f, const char *driver, enum xor_fault fault)
{
	f->fault = fault;
	f->alg.setkey = xor_setkey;
	f->alg.encrypt = xor_encrypt;
	f->alg.decrypt = xor_decrypt;
	f->alg.min_keysize = 16;
	f->alg.max_keysize = 16;
	f->alg.base.cra_blocksize = 1;
	f->alg.base.cra_ctxsize = 16;
	strlcpy(f->alg.base.cra_name, "xorfake", CRYPTO_MAX_ALG_NAME);
	strlcpy(f->alg.base.cra_driver_name, driver, CRYPTO_MAX_ALG_NAME);
}

static const char xor_key[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
static const char zero_key[16] = {};
static char xor_ptext[40], xor_ctext[40];

static void xor_vectors_fill(void)
{
	for (int i = 0; i < 40; i++) {
		xor_ptext[i] = (char)(i + 0x20);
		xor_ctext[i] = (char)(xor_ptext[i] ^ xor_key[i % 16]);
	}
}

static void skcipher_driver_on_xor_fakes(struct ktest_case *tc)
{
	/* A weak key the vector expects refused, then a sound one. */
	const struct cipher_testvec weak[] = {
		{ .key = zero_key, .ptext = xor_ptext, .ctext = xor_ptext, .fail = true, .wk = 1,
		  .klen = 16, .len = 16 },
	};
	const struct cipher_testvec chunked[] = {
		{ .key = xor_key, .ptext = xor_ptext, .ctext = xor_ctext, .tap = { 24, 16 }, .np = 2,
		  .klen = 16, .len = 40 },
	};
	struct alg_test_desc desc = {};

	xor_vectors_fill();
	xor_fake_fill(&xor_fakes[0], "xor-sound", XOR_SOUND);
	xor_fake_fill(&xor_fakes[1], "xor-anykey", XOR_ANY_KEY);
	xor_fake_fill(&xor_fakes[2], "xor-spill", XOR_WRITES_PAST);
	KTEST_ASSERT_EQ(tc, crypto_register_skciphers(&xor_fakes[0].alg, 1), 0);
	KTEST_ASSERT_EQ(tc, crypto_register_skcipher(&xor_fakes[1].alg), 0);
	KTEST_ASSERT_EQ(tc, crypto_register_skcipher(&xor_fakes[2].alg), 0);

	desc.alg = "xorfake";
	desc.test = alg_test_skcipher;
	desc.suite.cipher = { weak, 1 };
	KTEST_EXPECT_EQ(tc, alg_test_skcipher(&desc, "xor-sound", 0, 0), 0);
	ktest_log_start();
	KTEST_EXPECT_EQ(tc, alg_test_skcipher(&desc, "xor-anykey", 0, 0), -EINVAL);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("alg: skcipher: setkey failed on test 1 for xor-anykey: "
				       "flags="));

	/* A chunked vector without also_non_np: the chunk pass of the two
	 * layouts at offset 0, in each direction. */
	desc.suite.cipher = { chunked, 1 };
	xor_encrypts = xor_decrypts = 0;
	KTEST_EXPECT_EQ(tc, alg_test_skcipher(&desc, "xor-sound", 0, 0), 0);
	KTEST_EXPECT_EQ(tc, xor_encrypts, 2u);
	KTEST_EXPECT_EQ(tc, xor_decrypts, 2u);

	ktest_log_start();
	KTEST_EXPECT_EQ(tc, alg_test_skcipher(&desc, "xor-spill", 0, 0), -EINVAL);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("alg: skcipher: Result buffer corruption in chunk test 1 on "
				       "encryption at page 0 for xor-spill: 3 bytes:"));

	crypto_unregister_skcipher(&xor_fakes[2].alg);
	crypto_unregister_skcipher(&xor_fakes[1].alg);
	crypto_unregister_skciphers(&xor_fakes[0].alg, 1);
}

/* --- AEAD kind and driver on a summing fake --- */

/* Copies the associated data and the text, and appends a tag of authsize
 * bytes, each the key byte plus the sum of the text. */
struct sum_aead_ctx {
	u8 key;
};

static unsigned int aead_encrypts, aead_decrypts;
static bool aead_lax; /* decryption accepts any tag */

static int sum_setkey(struct crypto_aead *tfm, const u8 *key, unsigned int keylen)
{
	if (keylen != 1)
		return -EINVAL;
	((struct sum_aead_ctx *)crypto_aead_ctx(tfm))->key = key[0];
	return 0;
}

static int sum_setauthsize(struct crypto_aead *tfm, unsigned int authsize)
{
	return authsize == 5 ? -EINVAL : 0;
}

static u8 sum_tag(struct crypto_aead *tfm, const u8 *text, unsigned int len)
{
	u8 t = ((struct sum_aead_ctx *)crypto_aead_ctx(tfm))->key;

	for (unsigned int i = 0; i < len; i++)
		t += text[i];
	return t;
}

static int sum_run(struct aead_request *req, bool enc)
{
	struct crypto_aead *tfm = crypto_aead_reqtfm(req);
	unsigned int as = crypto_aead_authsize(tfm);
	unsigned int text = enc ? req->cryptlen : req->cryptlen - as;
	unsigned int total = req->assoclen + req->cryptlen + (enc ? as : 0);
	u8 *buf = (u8 *)kmalloc(total + 1, GFP_KERNEL);
	int err = 0;

	if (!buf)
		return -ENOMEM;
	scatterwalk_map_and_copy(buf, req->src, 0, req->assoclen + req->cryptlen, 0);
	u8 t = sum_tag(tfm, buf + req->assoclen, text);
	if (enc) {
		memset(buf + req->assoclen + text, t, as);
		scatterwalk_map_and_copy(buf, req->dst, 0, total, 1);
	} else {
		if (!aead_lax && memchr_inv(buf + req->assoclen + text, t, as))
			err = -EBADMSG;
		else
			scatterwalk_map_and_copy(buf, req->dst, 0, req->assoclen + text, 1);
	}
	kfree(buf);
	return err;
}

static int sum_encrypt(struct aead_request *req)
{
	aead_encrypts++;
	return sum_run(req, true);
}

static int sum_decrypt(struct aead_request *req)
{
	aead_decrypts++;
	return sum_run(req, false);
}

static struct aead_alg sum_aeads[3];

static void sum_aead_fill(struct aead_alg *a, const char *name, unsigned int ivsize, u32 flags)
{
	a->setkey = sum_setkey;
	a->setauthsize = sum_setauthsize;
	a->encrypt = sum_encrypt;
	a->decrypt = sum_decrypt;
	a->ivsize = ivsize;
	a->maxauthsize = 8;
	a->base.cra_flags = flags;
	a->base.cra_blocksize = 1;
	a->base.cra_ctxsize = sizeof(struct sum_aead_ctx);
	strlcpy(a->base.cra_name, name, CRYPTO_MAX_ALG_NAME);
	strlcpy(a->base.cra_driver_name, name, CRYPTO_MAX_ALG_NAME);
}

static void aead_driver_and_kind_on_a_summing_fake(struct ktest_case *tc)
{
	static const char key[1] = { 7 };
	static const char assoc[4] = { 1, 2, 3, 4 };
	static char input[12], result[16], forged[16];
	u8 t = 7;

	for (int i = 0; i < 12; i++) {
		input[i] = (char)(0x30 + i);
		t += (u8)input[i];
	}
	memcpy(result, input, 12);
	memset(result + 12, t, 4);
	memcpy(forged, result, 16);
	forged[15] ^= 1;

	const struct aead_testvec enc[] = {
		{ .key = key, .iv = nullptr, .input = input, .assoc = assoc, .result = result,
		  .klen = 1, .ilen = 12, .alen = 4, .rlen = 16 },
	};
	const struct aead_testvec dec_forged[] = {
		{ .key = key, .iv = nullptr, .input = forged, .assoc = assoc, .result = input,
		  .novrfy = 1, .klen = 1, .ilen = 16, .alen = 4, .rlen = 12 },
	};
	struct alg_test_desc desc = {};
	struct crypto_aead *tfm;

	sum_aead_fill(&sum_aeads[0], "sumaead", 8, 0);
	KTEST_ASSERT_EQ(tc, crypto_register_aead(&sum_aeads[0]), 0);

	/* A row without decryption vectors: the three encryption layouts. */
	desc.alg = "sumaead";
	desc.test = alg_test_aead;
	desc.suite.aead.enc = { enc, 1 };
	aead_encrypts = aead_decrypts = 0;
	KTEST_EXPECT_EQ(tc, alg_test_aead(&desc, "sumaead", 0, 0), 0);
	KTEST_EXPECT_EQ(tc, aead_encrypts, 3u);
	KTEST_EXPECT_EQ(tc, aead_decrypts, 0u);

	/* A forged message must fail verification. */
	desc.suite.aead.dec = { dec_forged, 1 };
	KTEST_EXPECT_EQ(tc, alg_test_aead(&desc, "sumaead", 0, 0), 0);
	aead_lax = true;
	ktest_log_start();
	KTEST_EXPECT_EQ(tc, alg_test_aead(&desc, "sumaead", 0, 0), -EBADMSG);
	ktest_log_stop();
	aead_lax = false;
	KTEST_EXPECT(tc, ktest_log_has("alg: aead: decryption failed on test 1 for sumaead: ret "
				       "was 0, expected -EBADMSG"));

	/* The kind: full tag, a key needed, sizes checked. */
	tfm = crypto_alloc_aead("sumaead", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(tfm));
	KTEST_EXPECT_EQ(tc, crypto_aead_authsize(tfm), 8u);
	KTEST_EXPECT(tc, crypto_aead_get_flags(tfm) & TFM_NEED_KEY);
	KTEST_EXPECT_EQ(tc, crypto_aead_setauthsize(tfm, 9), -EINVAL);
	KTEST_EXPECT_EQ(tc, crypto_aead_setauthsize(tfm, 4), 0);
	KTEST_EXPECT_EQ(tc, crypto_aead_setauthsize(tfm, 5), -EINVAL);
	KTEST_EXPECT_EQ(tc, crypto_aead_authsize(tfm), 4u);
	KTEST_EXPECT_EQ(tc, crypto_aead_setkey(tfm, (const u8 *)key, 2), -EINVAL);
	KTEST_EXPECT(tc, crypto_aead_get_flags(tfm) & TFM_NEED_KEY);
	KTEST_EXPECT_EQ(tc, crypto_aead_setkey(tfm, (const u8 *)key, 1), 0);
	KTEST_EXPECT(tc, !(crypto_aead_get_flags(tfm) & TFM_NEED_KEY));
	crypto_free_aead(tfm);

	crypto_unregister_aead(&sum_aeads[0]);
}

/* --- IV-generator instances over the summing AEAD --- */

/* A generator template that only forwards to its child. */
static int geniv_encrypt(struct aead_request *req)
{
	return -EOPNOTSUPP;
}

static int geniv_create(struct crypto_template *tmpl, struct rtattr **tb)
{
	struct aead_instance *inst = aead_geniv_alloc(tmpl, tb, 0, 0);
	int err;

	if (IS_ERR(inst))
		return PTR_ERR(inst);
	inst->alg.encrypt = geniv_encrypt;
	inst->alg.decrypt = geniv_encrypt;
	inst->alg.init = aead_init_geniv;
	inst->alg.exit = aead_exit_geniv;
	inst->alg.base.cra_ctxsize += inst->alg.ivsize;
	inst->free = aead_geniv_free;
	err = aead_register_instance(tmpl, inst);
	if (err)
		aead_geniv_free(inst);
	return err;
}

static struct crypto_template geniv_tmpl = {
	.create = geniv_create,
	.name = "fakegeniv",
};

/* A counting "stdrng": each draw continues the count. */
static unsigned int rng_seeds, rng_last_slen;
static u8 rng_counter;

static int count_generate(struct crypto_rng *tfm, const u8 *src, unsigned int slen, u8 *dst,
			  unsigned int dlen)
{
	for (unsigned int i = 0; i < dlen; i++)
		dst[i] = ++rng_counter;
	return 0;
}

static int count_seed(struct crypto_rng *tfm, const u8 *seed, unsigned int slen)
{
	rng_seeds++;
	rng_last_slen = slen;
	return 0;
}

static struct rng_alg count_rng = {
	.generate = count_generate,
	.seed = count_seed,
	.seedsize = 16,
	.base = { .cra_priority = 1, .cra_name = "stdrng", .cra_driver_name = "countrng" },
};

/* Type and name attributes as the manager passes them. */
struct geniv_attrs {
	struct {
		struct rtattr rta;
		struct crypto_attr_type data;
	} type;
	struct {
		struct rtattr rta;
		struct crypto_attr_alg data;
	} alg;
	struct rtattr *tb[3];

	geniv_attrs(u32 t, u32 mask, const char *name)
	{
		memset(this, 0, sizeof(*this));
		type.rta.rta_len = sizeof(type);
		type.rta.rta_type = CRYPTOA_TYPE;
		type.data.type = t;
		type.data.mask = mask;
		alg.rta.rta_len = sizeof(alg);
		alg.rta.rta_type = CRYPTOA_ALG;
		strlcpy(alg.data.name, name, sizeof(alg.data.name));
		tb[0] = &type.rta;
		tb[1] = &alg.rta;
	}
};

static void geniv_instances_salt_and_check_the_inner_aead(struct ktest_case *tc)
{
	struct crypto_aead *a, *b;
	struct aead_instance *inst;

	sum_aead_fill(&sum_aeads[1], "sumaead4", 4, 0);
	sum_aead_fill(&sum_aeads[2], "sumaead-async", 8, CRA_ASYNC);
	sum_aead_fill(&sum_aeads[0], "sumaead", 8, 0);
	KTEST_ASSERT_EQ(tc, crypto_register_aeads(sum_aeads, 3), 0);
	KTEST_ASSERT_EQ(tc, crypto_register_rng(&count_rng), 0);
	KTEST_ASSERT_EQ(tc, crypto_register_template(&geniv_tmpl), 0);

	a = crypto_alloc_aead("fakegeniv(sumaead)", 0, 0);
	b = crypto_alloc_aead("fakegeniv(sumaead)", 0, 0);
	KTEST_EXPECT(tc, !IS_ERR(a) && !IS_ERR(b));
	if (!IS_ERR(a) && !IS_ERR(b)) {
		struct aead_geniv_ctx *ca = (struct aead_geniv_ctx *)crypto_aead_ctx(a);
		struct aead_geniv_ctx *cb = (struct aead_geniv_ctx *)crypto_aead_ctx(b);

		KTEST_EXPECT_EQ(tc, crypto_aead_ivsize(a), 8u);
		KTEST_EXPECT(tc, memcmp(ca->salt, cb->salt, 8));
		KTEST_EXPECT(tc, ca->child && ca->sknull && ca->sknull == cb->sknull);
	}
	if (!IS_ERR(a))
		crypto_free_aead(a);
	if (!IS_ERR(b))
		crypto_free_aead(b);

	/* An inner IV too short for a sequence number. */
	geniv_attrs short_iv(CRA_TYPE_AEAD, CRA_TYPE_MASK, "sumaead4");
	inst = aead_geniv_alloc(&geniv_tmpl, short_iv.tb, 0, 0);
	KTEST_EXPECT_EQ(tc, PTR_ERR(inst), -EINVAL);

	/* An asynchronous inner, where the caller asks for a synchronous one. */
	geniv_attrs sync_only(CRA_TYPE_AEAD, CRA_TYPE_MASK | CRA_ASYNC, "sumaead-async");
	inst = aead_geniv_alloc(&geniv_tmpl, sync_only.tb, 0, 0);
	KTEST_EXPECT(tc, IS_ERR(inst));
	if (!IS_ERR(inst))
		aead_geniv_free(inst);
	geniv_attrs any(CRA_TYPE_AEAD, CRA_TYPE_MASK, "sumaead-async");
	inst = aead_geniv_alloc(&geniv_tmpl, any.tb, 0, 0);
	KTEST_EXPECT(tc, !IS_ERR(inst));
	if (!IS_ERR(inst)) {
		KTEST_EXPECT(tc, inst->alg.base.cra_flags & CRA_ASYNC);
		aead_geniv_free(inst);
	}

	crypto_unregister_template(&geniv_tmpl);
	KTEST_EXPECT_EQ(tc, crypto_del_default_rng(), 0);
	crypto_unregister_rng(&count_rng);
	crypto_unregister_aeads(sum_aeads, 3);
}

/* --- Random generators --- */

static void rng_kind_and_default_generator(struct ktest_case *tc)
{
	struct rng_alg big = count_rng;
	struct crypto_rng *rng;

	big.seedsize = 513;
	strlcpy(big.base.cra_driver_name, "bigseed", CRYPTO_MAX_ALG_NAME);
	KTEST_EXPECT_EQ(tc, crypto_register_rng(&big), -EINVAL);

	KTEST_ASSERT_EQ(tc, crypto_register_rng(&count_rng), 0);
	rng = crypto_alloc_rng("stdrng", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(rng));
	rng_seeds = 0;
	rng_last_slen = 99;
	KTEST_EXPECT_EQ(tc, crypto_rng_reset(rng, nullptr, 0), 0);
	KTEST_EXPECT(tc, rng_seeds == 1 && rng_last_slen == 0);
	crypto_free_rng(rng);

	rng_seeds = 0;
	KTEST_EXPECT_EQ(tc, crypto_get_default_rng(), 0);
	KTEST_EXPECT(tc, rng_seeds == 1 && rng_last_slen == 16);
	KTEST_EXPECT_EQ(tc, crypto_get_default_rng(), 0);
	KTEST_EXPECT_EQ(tc, rng_seeds, 1u);
	KTEST_EXPECT_EQ(tc, crypto_del_default_rng(), -EBUSY);
	crypto_put_default_rng();
	KTEST_EXPECT_EQ(tc, crypto_del_default_rng(), -EBUSY);
	crypto_put_default_rng();
	KTEST_EXPECT_EQ(tc, crypto_del_default_rng(), 0);

	crypto_unregister_rng(&count_rng);
}

/* --- Public-key instances --- */

static unsigned int pk_inst_frees;

static void pk_free(struct akcipher_instance *inst)
{
	pk_inst_frees++;
	kfree(inst);
}

static unsigned int pk_max_size(struct crypto_akcipher *tfm)
{
	return 1;
}

static int pk_create(struct crypto_template *tmpl, struct rtattr **tb)
{
	/* The registry's instance record overlays the algorithm's base. */
	struct akcipher_instance *inst = (struct akcipher_instance *)kzalloc(
		offsetof(struct akcipher_instance, alg.base) + sizeof(struct crypto_instance),
		GFP_KERNEL);
	int err;

	if (!inst)
		return -ENOMEM;
	inst->alg.max_size = pk_max_size;
	inst->free = pk_free;
	strlcpy(inst->alg.base.cra_name, "fakepk(x)", CRYPTO_MAX_ALG_NAME);
	strlcpy(inst->alg.base.cra_driver_name, "fakepk(x)", CRYPTO_MAX_ALG_NAME);
	err = akcipher_register_instance(tmpl, inst);
	if (err)
		kfree(inst);
	return err;
}

static struct crypto_template pk_tmpl = {
	.create = pk_create,
	.name = "fakepk",
};

static void akcipher_instance_freed_through_its_own_free(struct ktest_case *tc)
{
	struct crypto_akcipher *tfm;

	KTEST_ASSERT_EQ(tc, crypto_register_template(&pk_tmpl), 0);
	tfm = crypto_alloc_akcipher("fakepk(x)", 0, 0);
	KTEST_EXPECT(tc, !IS_ERR(tfm));
	if (!IS_ERR(tfm)) {
		KTEST_EXPECT_EQ(tc, crypto_akcipher_maxsize(tfm), 1u);
		crypto_free_akcipher(tfm);
	}
	pk_inst_frees = 0;
	crypto_unregister_template(&pk_tmpl);
	KTEST_EXPECT_EQ(tc, pk_inst_frees, 1u);
}

/* --- Compression kinds --- */

#define SCRATCH 131072

struct comp_bufs {
	struct page *in, *out; /* order 6 each: room for SCRATCH + 1 and more */
	struct scatterlist sin, sout;
};

static int comp_bufs_get(struct comp_bufs *b)
{
	b->in = alloc_pages(GFP_KERNEL, 6);
	b->out = alloc_pages(GFP_KERNEL, 6);
	return b->in && b->out ? 0 : -ENOMEM;
}

static void comp_bufs_put(struct comp_bufs *b)
{
	if (b->in)
		__free_pages(b->in, 6);
	if (b->out)
		__free_pages(b->out, 6);
}

/* Compresses len bytes at the input into dlen bytes of room (no output
 * list when dlen is 0 and !dst). */
static int acomp_run(struct crypto_acomp *tfm, struct comp_bufs *b, unsigned int len, bool src,
		     bool dst, unsigned int dlen, unsigned int *produced,
		     unsigned int *listed = nullptr)
{
	struct acomp_req *req = acomp_request_alloc(tfm);
	int err;

	if (!req)
		return -ENOMEM;
	sg_init_table(&b->sin, 1);
	sg_set_page(&b->sin, b->in, len, 0);
	sg_init_table(&b->sout, 1);
	sg_set_page(&b->sout, b->out, dlen, 0);
	acomp_request_set_params(req, src ? &b->sin : nullptr, dst ? &b->sout : nullptr, len, dlen);
	err = crypto_acomp_compress(req);
	*produced = req->dlen;
	if (listed) {
		*listed = 0;
		for (struct scatterlist *sg = req->dst; sg && !err; sg = sg_next(sg))
			*listed += sg->length;
	}
	acomp_request_free(req);
	return err;
}

static const char *const scomp_drivers[] = { "deflate-scomp", "lzo-scomp" };

static void scomp_adapter_bounds(struct ktest_case *tc)
{
	struct comp_bufs b = {};
	unsigned int produced, listed;
	u8 *in;

	KTEST_ASSERT_EQ(tc, comp_bufs_get(&b), 0);
	in = (u8 *)page_address(b.in);
	for (unsigned int i = 0; i < SCRATCH + 1; i++)
		in[i] = (u8)"compressible text "[i % 18];

	for (const char *name : scomp_drivers) {
		struct crypto_acomp *tfm = crypto_alloc_acomp(name, 0, 0);

		KTEST_EXPECT(tc, !IS_ERR(tfm));
		if (IS_ERR(tfm))
			continue;
		KTEST_EXPECT_EQ(tc, acomp_run(tfm, &b, SCRATCH, true, true, SCRATCH, &produced), 0);
		KTEST_EXPECT_LT(tc, produced, (unsigned int)SCRATCH);
		KTEST_EXPECT_EQ(tc, acomp_run(tfm, &b, SCRATCH + 1, true, true, SCRATCH, &produced),
				-EINVAL);
		KTEST_EXPECT_EQ(tc, acomp_run(tfm, &b, 100, false, true, SCRATCH, &produced),
				-EINVAL);
		KTEST_EXPECT_EQ(tc, acomp_run(tfm, &b, 0, true, true, SCRATCH, &produced), -EINVAL);
		KTEST_EXPECT_EQ(tc, acomp_run(tfm, &b, 100, true, true, 0, &produced), -EINVAL);

		/* No output list: one of exactly the produced length. */
		KTEST_EXPECT_EQ(tc, acomp_run(tfm, &b, 5000, true, false, 0, &produced, &listed), 0);
		KTEST_EXPECT(tc, produced > 0 && produced < 5000);
		KTEST_EXPECT_EQ(tc, listed, produced);
		crypto_free_acomp(tfm);
	}

	/* Incompressible data: more than the scratch can hold comes out, even
	 * when the caller offers 200000 bytes of room. */
	get_random_bytes(in, SCRATCH);
	for (const char *name : scomp_drivers) {
		struct crypto_acomp *tfm = crypto_alloc_acomp(name, 0, 0);

		if (IS_ERR(tfm))
			continue;
		KTEST_EXPECT_EQ(tc, acomp_run(tfm, &b, SCRATCH, true, true, 200000, &produced),
				-EINVAL);
		crypto_free_acomp(tfm);
	}
	comp_bufs_put(&b);
}

/* An asynchronous compressor whose round trip loses the last byte. */
static int lossy_copy(struct acomp_req *req, unsigned int drop)
{
	unsigned int n = req->slen - drop;
	u8 *buf = (u8 *)kmalloc(req->slen, GFP_KERNEL);

	if (!buf)
		return -ENOMEM;
	if (n > req->dlen) {
		kfree(buf);
		return -EINVAL;
	}
	scatterwalk_map_and_copy(buf, req->src, 0, req->slen, 0);
	scatterwalk_map_and_copy(buf, req->dst, 0, n, 1);
	req->dlen = n;
	kfree(buf);
	return 0;
}

static int lossy_compress(struct acomp_req *req)
{
	return lossy_copy(req, 0);
}

static int lossy_decompress(struct acomp_req *req)
{
	return lossy_copy(req, 1);
}

static struct acomp_alg lossy_acomp = {
	.compress = lossy_compress,
	.decompress = lossy_decompress,
	.base = { .cra_name = "lossy", .cra_driver_name = "lossy-acomp" },
};

static void comp_driver_on_a_lossy_acomp(struct ktest_case *tc)
{
	static struct comp_testvec vec;
	struct alg_test_desc desc = {};

	vec.inlen = 70;
	for (int i = 0; i < 70; i++)
		vec.input[i] = (char)(i + 1);
	desc.alg = "lossy";
	desc.test = alg_test_comp;
	desc.suite.comp.comp = { &vec, 1 };

	KTEST_ASSERT_EQ(tc, crypto_register_acomp(&lossy_acomp), 0);
	ktest_log_start();
	KTEST_EXPECT_EQ(tc, alg_test_comp(&desc, "lossy-acomp", CRA_TYPE_ACOMPRESS, 0), -EINVAL);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("alg: acomp: Compression test 1 failed for lossy-acomp: "
				       "output len = 69"));
	crypto_unregister_acomp(&lossy_acomp);
}

/* --- Null algorithms --- */

static void null_algorithms(struct ktest_case *tc)
{
	struct crypto_comp *comp = crypto_alloc_comp("compress_null", 0, 0);
	struct crypto_skcipher *skc, *shared1, *shared2;
	struct crypto_shash *digest;
	u8 src[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, dst[10] = {};
	unsigned int dlen;

	KTEST_ASSERT(tc, !IS_ERR(comp));
	dlen = 9;
	KTEST_EXPECT_EQ(tc, crypto_comp_compress(comp, src, 10, dst, &dlen), -EINVAL);
	dlen = 10;
	KTEST_EXPECT_EQ(tc, crypto_comp_compress(comp, src, 10, dst, &dlen), 0);
	KTEST_EXPECT(tc, dlen == 10 && !memcmp(src, dst, 10));
	crypto_free_comp(comp);

	/* "ecb(cipher_null)" as a symmetric cipher: no key, in place. */
	skc = crypto_alloc_skcipher("ecb(cipher_null)", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(skc));
	KTEST_EXPECT(tc, !(crypto_skcipher_get_flags(skc) & TFM_NEED_KEY));
	{
		struct skcipher_request *req = skcipher_request_alloc(skc, GFP_KERNEL);
		struct scatterlist sg;
		u8 *data = (u8 *)kmalloc(64, GFP_KERNEL);

		KTEST_ASSERT(tc, data && req);
		for (int i = 0; i < 64; i++)
			data[i] = (u8)(i * 3);
		sg_init_one(&sg, data, 64);
		skcipher_request_set_tfm(req, skc);
		skcipher_request_set_callback(req, 0, nullptr, nullptr);
		skcipher_request_set_crypt(req, &sg, &sg, 64, nullptr);
		KTEST_EXPECT_EQ(tc, crypto_skcipher_encrypt(req), 0);
		for (int i = 0; i < 64; i++)
			KTEST_EXPECT_EQ(tc, data[i], (u8)(i * 3));
		kfree(data);
		skcipher_request_free(req);
	}
	/* What one transform holds of the algorithm. */
	struct crypto_alg *alg = crypto_skcipher_tfm(skc)->__crt_alg;
	unsigned int one = refcount_read(&alg->cra_refcnt);
	crypto_free_skcipher(skc);
	one -= refcount_read(&alg->cra_refcnt);

	/* Two holders share one transform, released at the second put. */
	shared1 = crypto_get_default_null_skcipher();
	shared2 = crypto_get_default_null_skcipher();
	KTEST_ASSERT(tc, !IS_ERR(shared1) && shared1 == shared2);
	unsigned int held = refcount_read(&alg->cra_refcnt);
	crypto_put_default_null_skcipher();
	KTEST_EXPECT_EQ(tc, refcount_read(&alg->cra_refcnt), held);
	crypto_put_default_null_skcipher();
	KTEST_EXPECT_EQ(tc, refcount_read(&alg->cra_refcnt), held - one);

	/* "digest_null" needs a key, any key. */
	digest = crypto_alloc_shash("digest_null", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(digest));
	{
		SHASH_DESC_ON_STACK(desc, HASH_MAX_DESCSIZE);
		desc->tfm = digest;
		KTEST_EXPECT_EQ(tc, crypto_shash_init(desc), -ENOKEY);
		KTEST_EXPECT_EQ(tc, crypto_shash_setkey(digest, nullptr, 0), 0);
		KTEST_EXPECT_EQ(tc, crypto_shash_init(desc), 0);
	}
	crypto_free_shash(digest);
}

/* --- /proc/crypto lines of the kinds --- */

static int nothing_kpp(struct kpp_request *req)
{
	return -EINVAL;
}

static unsigned int one_kpp(struct crypto_kpp *tfm)
{
	return 1;
}

static struct kpp_alg text_kpp = {
	.generate_public_key = nothing_kpp,
	.compute_shared_secret = nothing_kpp,
	.max_size = one_kpp,
	.base = { .cra_name = "textkpp", .cra_driver_name = "textkpp" },
};

static struct akcipher_alg text_akcipher = {
	.max_size = pk_max_size,
	.base = { .cra_name = "textpk", .cra_driver_name = "textpk" },
};

static void proc_text_shows_the_kinds(struct ktest_case *tc)
{
	static const struct {
		const char *driver, *lines;
	} rows[] = {
		{ "cipher_null-generic", "type         : cipher\nblocksize    : 1\n"
					 "min keysize  : 0\nmax keysize  : 0\n" },
		{ "countrng", "type         : rng\nseedsize     : 16\n" },
		{ "sumaead", "type         : aead\nasync        : no\nblocksize    : 1\n"
			     "ivsize       : 8\nmaxauthsize  : 8\ngeniv        : <none>\n" },
		{ "deflate-scomp", "type         : scomp\n" },
		{ "lossy-acomp", "type         : acomp\n" },
		{ "textkpp", "type         : kpp\n" },
		{ "textpk", "type         : akcipher\n" },
	};
	char *text = (char *)vmalloc(TEXT_SIZE);

	KTEST_ASSERT(tc, text);
	sum_aead_fill(&sum_aeads[0], "sumaead", 8, 0);
	KTEST_EXPECT_EQ(tc, crypto_register_aead(&sum_aeads[0]), 0);
	KTEST_EXPECT_EQ(tc, crypto_register_rng(&count_rng), 0);
	KTEST_EXPECT_EQ(tc, crypto_register_acomp(&lossy_acomp), 0);
	KTEST_EXPECT_EQ(tc, crypto_register_kpp(&text_kpp), 0);
	KTEST_EXPECT_EQ(tc, crypto_register_akcipher(&text_akcipher), 0);

	KTEST_EXPECT(tc, crypto_text(text, TEXT_SIZE));
	for (const auto &r : rows) {
		if (!block_has(text, r.driver, r.lines)) {
			ktest_note(tc, "%s lacks \"%s\"", r.driver, r.lines);
			KTEST_EXPECT(tc, false);
		}
	}

	crypto_unregister_akcipher(&text_akcipher);
	crypto_unregister_kpp(&text_kpp);
	crypto_unregister_acomp(&lossy_acomp);
	crypto_unregister_rng(&count_rng);
	crypto_unregister_aead(&sum_aeads[0]);
	vfree(text);
}

static struct ktest_case crypto_selftest_cases[] = {
	KTEST_CASE(start_up_algorithms_passed_their_tests),
	KTEST_CASE(hash_driver_on_crc_fakes),
	KTEST_CASE(skcipher_driver_on_xor_fakes),
	KTEST_CASE(aead_driver_and_kind_on_a_summing_fake),
	KTEST_CASE(geniv_instances_salt_and_check_the_inner_aead),
	KTEST_CASE(rng_kind_and_default_generator),
	KTEST_CASE(akcipher_instance_freed_through_its_own_free),
	KTEST_CASE(scomp_adapter_bounds),
	KTEST_CASE(comp_driver_on_a_lossy_acomp),
	KTEST_CASE(null_algorithms),
	KTEST_CASE(proc_text_shows_the_kinds),
};
KTEST_SUITE(crypto_selftest, crypto_selftest_cases);
