/* The algorithm self-tests: every registration is tested against
 * known-answer vectors before lookups hand it out.
 *
 * alg_test_descs maps algorithm names (in strcmp order) to a test
 * function and its suite; alg_test finds the rows of an implementation's
 * generic and driver names and combines their verdicts, or tests a
 * single-block cipher through its "ecb(...)" row.  The drivers feed the
 * vectors in several layouts: misaligned and aligned flat buffers, chunks
 * at odd offsets of different pages, in place and to a separate output,
 * and (hashes) a computation carried across an export and an import.
 * Each prints one error line at its first failure and returns its error;
 * nothing here stops the system.
 *
 * Several test threads may run at once; they share nothing mutable but
 * the order-check and print-once flags, whose races only repeat
 * warnings.  All drivers may sleep. */
#define MODULE_PARAM_PREFIX "cryptomgr."

#include <crypto/acompress.h>
#include <crypto/aead.h>
#include <crypto/akcipher.h>
#include <crypto/hash.h>
#include <crypto/internal/hash.h>
#include <crypto/kpp.h>
#include <crypto/rng.h>
#include <crypto/skcipher.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/hex.h>
#include <tarel/mm.h>
#include <tarel/moduleparam.h>
#include <tarel/printk.h>
#include <tarel/scatterlist.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "internal.h"
#include "testmgr.h"

static bool notests;
module_param(notests, bool, 0644);

#define XBUFSIZE 8

#define ENCRYPT 1
#define DECRYPT 0

/* Chunk k of a chunked vector lies at IDX[k] of a page set. */
static const unsigned int IDX[8] = { 32, 32400, 1511, 8193, 22222, 17101, 27333, 3000 };

/* The distance between two lengths, whichever is larger. */
static unsigned int len_diff(unsigned int a, unsigned int b)
{
	return a > b ? a - b : b - a;
}

static void hexdump(const void *buf, unsigned int len)
{
	print_hex_dump(KERN_CONT, "", DUMP_PREFIX_OFFSET, 16, 1, buf, len, false);
}

/* The chunk's place in a page set. */
static char *chunk_at(char *const xbuf[XBUFSIZE], unsigned int k)
{
	return xbuf[IDX[k] >> PAGE_SHIFT] + offset_in_page(IDX[k]);
}

extern "C" int testmgr_alloc_buf(char *buf[XBUFSIZE])
{
	int i;

	for (i = 0; i < XBUFSIZE; i++) {
		buf[i] = (char *)__get_free_page(GFP_KERNEL);
		if (!buf[i])
			goto err_free_buf;
	}

	return 0;

err_free_buf:
	while (i-- > 0)
		free_page((unsigned long)buf[i]);

	return -ENOMEM;
}

static void testmgr_free_buf(char *buf[XBUFSIZE])
{
	for (int i = 0; i < XBUFSIZE; i++)
		free_page((unsigned long)buf[i]);
}

/* --- Hashes --- */

static int ahash_guard_result(char *result, char c, int size)
{
	for (int i = 0; i < size; i++) {
		if (result[i] != c)
			return -EINVAL;
	}

	return 0;
}

/* Carries the computation of *preq across an export and an import into a
 * fresh request, which then takes chunk k.  On failure the request is
 * freed and *preq cleared. */
static int ahash_partial_update(struct ahash_request **preq, struct crypto_ahash *tfm,
				const struct hash_testvec *tv, void *hash_buff, int k, int temp,
				struct scatterlist *sg, const char *algo, char *result,
				struct crypto_wait *wait)
{
	static const unsigned char guard[] = { 0x00, 0xba, 0xad, 0x00 };
	int digestsize = crypto_ahash_digestsize(tfm);
	struct ahash_request *req = *preq;
	int statesize, ret = -EINVAL;
	char *state;

	statesize = crypto_ahash_statesize(crypto_ahash_reqtfm(req));
	state = (char *)kmalloc(statesize + sizeof(guard), GFP_KERNEL);
	if (!state) {
		pr_err("alg: hash: Failed to alloc state for %s\n", algo);
		goto out;
	}
	memcpy(state + statesize, guard, sizeof(guard));
	memset(result, 1, digestsize);
	ret = crypto_ahash_export(req, state);
	WARN_ON(memcmp(state + statesize, guard, sizeof(guard)));
	if (ret) {
		pr_err("alg: hash: Failed to export() for %s\n", algo);
		goto out;
	}
	ret = ahash_guard_result(result, 1, digestsize);
	if (ret) {
		pr_err("alg: hash: Failed, export used req->result for %s\n", algo);
		goto out;
	}
	ahash_request_free(req);
	req = ahash_request_alloc(tfm, GFP_KERNEL);
	if (!req) {
		pr_err("alg: hash: Failed to alloc request for %s\n", algo);
		ret = -ENOMEM;
		goto out;
	}
	ahash_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, wait);

	memcpy(hash_buff, tv->plaintext + temp, tv->tap[k]);
	sg_init_one(&sg[0], hash_buff, tv->tap[k]);
	ahash_request_set_crypt(req, sg, (u8 *)result, tv->tap[k]);
	ret = crypto_ahash_import(req, state);
	if (ret) {
		pr_err("alg: hash: Failed to import() for %s\n", algo);
		goto out;
	}
	ret = ahash_guard_result(result, 1, digestsize);
	if (ret) {
		pr_err("alg: hash: Failed, import used req->result for %s\n", algo);
		goto out;
	}
	ret = crypto_wait_req(crypto_ahash_update(req), wait);
	if (ret)
		goto out;
	*preq = req;
	kfree(state);
	return 0;

out:
	ahash_request_free(req);
	*preq = nullptr;
	kfree(state);
	return ret;
}

/* Sets a vector's key: 0, or the error after its message. */
static int hash_setkey(struct crypto_ahash *tfm, const struct hash_testvec *tv, char *key,
		       unsigned int j, const char *algo, const char *what)
{
	int ret;

	crypto_ahash_clear_flags(tfm, ~0u);
	if (tv->ksize > MAX_KEYLEN) {
		pr_err("alg: hash: setkey failed on test %d for %s: key size %d > %d\n", j, algo,
		       tv->ksize, MAX_KEYLEN);
		return -EINVAL;
	}
	memcpy(key, tv->key, tv->ksize);
	ret = crypto_ahash_setkey(tfm, (const u8 *)key, tv->ksize);
	if (ret)
		pr_err("alg: hash: setkey failed on %s %d for %s: ret=%d\n", what, j, algo, -ret);
	return ret;
}

/* init, with the check that it left the result alone. */
static int hash_init_checked(struct ahash_request *req, struct crypto_wait *wait, char *result,
			     unsigned int digest_size, unsigned int j, const char *algo)
{
	int ret;

	memset(result, 1, digest_size);
	ret = crypto_wait_req(crypto_ahash_init(req), wait);
	if (ret) {
		pr_err("alg: hash: init failed on test %d for %s: ret=%d\n", j, algo, -ret);
		return ret;
	}
	ret = ahash_guard_result(result, 1, digest_size);
	if (ret)
		pr_err("alg: hash: init failed on test %d for %s: used req->result\n", j, algo);
	return ret;
}

static int __test_hash(struct crypto_ahash *tfm, const struct hash_testvec *tv_template,
		       unsigned int tcount, enum hash_test test_type, const int align_offset)
{
	const char *algo = crypto_tfm_alg_driver_name(crypto_ahash_tfm(tfm));
	size_t digest_size = crypto_ahash_digestsize(tfm);
	unsigned int i, j, k, temp;
	struct scatterlist sg[8];
	char *result;
	char *key;
	struct ahash_request *req;
	struct crypto_wait wait;
	char *hash_buff;
	char *xbuf[XBUFSIZE];
	int ret = -ENOMEM;

	result = (char *)kmalloc(digest_size, GFP_KERNEL);
	if (!result)
		return ret;
	key = (char *)kmalloc(MAX_KEYLEN, GFP_KERNEL);
	if (!key)
		goto out_nobuf;
	if (testmgr_alloc_buf(xbuf))
		goto out_nobuf;

	crypto_init_wait(&wait);

	req = ahash_request_alloc(tfm, GFP_KERNEL);
	if (!req) {
		pr_err("alg: hash: Failed to allocate request for %s\n", algo);
		goto out_noreq;
	}
	ahash_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);

	j = 0;
	for (i = 0; i < tcount; i++) {
		const struct hash_testvec *tv = &tv_template[i];

		if (tv->np)
			continue;

		ret = -EINVAL;
		if (WARN_ON(align_offset + tv->psize > PAGE_SIZE))
			goto out;

		j++;
		memset(result, 0, digest_size);

		hash_buff = xbuf[0] + align_offset;
		memcpy(hash_buff, tv->plaintext, tv->psize);
		sg_init_one(&sg[0], hash_buff, tv->psize);

		if (tv->ksize) {
			ret = hash_setkey(tfm, tv, key, j, algo, "test");
			if (ret)
				goto out;
		}

		ahash_request_set_crypt(req, sg, (u8 *)result, tv->psize);
		switch (test_type) {
		case HASH_TEST_DIGEST:
			ret = crypto_wait_req(crypto_ahash_digest(req), &wait);
			if (ret) {
				pr_err("alg: hash: digest failed on test %d for %s: ret=%d\n", j, algo,
				       -ret);
				goto out;
			}
			break;

		case HASH_TEST_FINAL:
			ret = hash_init_checked(req, &wait, result, digest_size, j, algo);
			if (ret)
				goto out;
			ret = crypto_wait_req(crypto_ahash_update(req), &wait);
			if (ret) {
				pr_err("alg: hash: update failed on test %d for %s: ret=%d\n", j, algo,
				       -ret);
				goto out;
			}
			ret = ahash_guard_result(result, 1, digest_size);
			if (ret) {
				pr_err("alg: hash: update failed on test %d for %s: used req->result\n",
				       j, algo);
				goto out;
			}
			ret = crypto_wait_req(crypto_ahash_final(req), &wait);
			if (ret) {
				pr_err("alg: hash: final failed on test %d for %s: ret=%d\n", j, algo,
				       -ret);
				goto out;
			}
			break;

		case HASH_TEST_FINUP:
			ret = hash_init_checked(req, &wait, result, digest_size, j, algo);
			if (ret)
				goto out;
			ret = crypto_wait_req(crypto_ahash_finup(req), &wait);
			if (ret) {
				pr_err("alg: hash: final failed on test %d for %s: ret=%d\n", j, algo,
				       -ret);
				goto out;
			}
			break;
		}

		if (memcmp(result, tv->digest, crypto_ahash_digestsize(tfm))) {
			pr_err("alg: hash: Test %d failed for %s\n", j, algo);
			hexdump(result, crypto_ahash_digestsize(tfm));
			ret = -EINVAL;
			goto out;
		}
	}

	ret = 0;
	if (test_type != HASH_TEST_DIGEST || align_offset)
		goto out;

	j = 0;
	for (i = 0; i < tcount; i++) {
		const struct hash_testvec *tv = &tv_template[i];

		if (!tv->np)
			continue;

		j++;
		memset(result, 0, digest_size);

		temp = 0;
		sg_init_table(sg, tv->np);
		ret = -EINVAL;
		for (k = 0; k < tv->np; k++) {
			if (WARN_ON(offset_in_page(IDX[k]) + tv->tap[k] > PAGE_SIZE))
				goto out;
			sg_set_buf(&sg[k], memcpy(chunk_at(xbuf, k), tv->plaintext + temp, tv->tap[k]),
				   tv->tap[k]);
			temp += tv->tap[k];
		}

		if (tv->ksize) {
			ret = hash_setkey(tfm, tv, key, j, algo, "chunking test");
			if (ret)
				goto out;
		}

		ahash_request_set_crypt(req, sg, (u8 *)result, tv->psize);
		ret = crypto_wait_req(crypto_ahash_digest(req), &wait);
		if (ret) {
			pr_err("alg: hash: digest failed on chunking test %d for %s: ret=%d\n", j,
			       algo, -ret);
			goto out;
		}

		if (memcmp(result, tv->digest, crypto_ahash_digestsize(tfm))) {
			pr_err("alg: hash: Chunking test %d failed for %s\n", j, algo);
			hexdump(result, crypto_ahash_digestsize(tfm));
			ret = -EINVAL;
			goto out;
		}
	}

	/* The partial-update pass: a computation carried on in fresh
	 * requests. */
	j = 0;
	for (i = 0; i < tcount; i++) {
		const struct hash_testvec *tv = &tv_template[i];

		if (tv->np < 2)
			continue;

		j++;
		memset(result, 0, digest_size);

		ret = -EINVAL;
		hash_buff = xbuf[0];
		memcpy(hash_buff, tv->plaintext, tv->tap[0]);
		sg_init_one(&sg[0], hash_buff, tv->tap[0]);

		if (tv->ksize) {
			ret = hash_setkey(tfm, tv, key, j, algo, "test");
			if (ret)
				goto out;
		}

		ahash_request_set_crypt(req, sg, (u8 *)result, tv->tap[0]);
		ret = crypto_wait_req(crypto_ahash_init(req), &wait);
		if (ret) {
			pr_err("alg: hash: init failed on test %d for %s: ret=%d\n", j, algo, -ret);
			goto out;
		}
		ret = crypto_wait_req(crypto_ahash_update(req), &wait);
		if (ret) {
			pr_err("alg: hash: update failed on test %d for %s: ret=%d\n", j, algo, -ret);
			goto out;
		}

		temp = tv->tap[0];
		for (k = 1; k < tv->np; k++) {
			ret = ahash_partial_update(&req, tfm, tv, hash_buff, k, temp, &sg[0], algo,
						   result, &wait);
			if (ret) {
				pr_err("alg: hash: partial update failed on test %d for %s: ret=%d\n",
				       j, algo, -ret);
				goto out;
			}
			temp += tv->tap[k];
		}

		ret = crypto_wait_req(crypto_ahash_final(req), &wait);
		if (ret) {
			pr_err("alg: hash: final failed on test %d for %s: ret=%d\n", j, algo, -ret);
			goto out;
		}
		if (memcmp(result, tv->digest, crypto_ahash_digestsize(tfm))) {
			pr_err("alg: hash: Partial Test %d failed for %s\n", j, algo);
			hexdump(result, crypto_ahash_digestsize(tfm));
			ret = -EINVAL;
			goto out;
		}
	}

	ret = 0;

out:
	if (req)
		ahash_request_free(req);
out_noreq:
	testmgr_free_buf(xbuf);
out_nobuf:
	kfree(key);
	kfree(result);
	return ret;
}

static int test_hash(struct crypto_ahash *tfm, const struct hash_testvec *tv_template,
		     unsigned int tcount, enum hash_test test_type)
{
	unsigned int alignmask;
	int ret;

	ret = __test_hash(tfm, tv_template, tcount, test_type, 0);
	if (ret)
		return ret;

	/* One byte past an aligned address. */
	ret = __test_hash(tfm, tv_template, tcount, test_type, 1);
	if (ret)
		return ret;

	alignmask = crypto_tfm_alg_alignmask(&tfm->base);
	if (alignmask) {
		/* At the alignment the implementation declares. */
		ret = __test_hash(tfm, tv_template, tcount, test_type, alignmask + 1);
		if (ret)
			return ret;
	}

	return 0;
}

static int __alg_test_hash(const struct hash_testvec *template_, unsigned int tcount,
			   const char *driver, u32 type, u32 mask)
{
	struct crypto_ahash *tfm;
	int err;

	tfm = crypto_alloc_ahash(driver, type, mask);
	if (IS_ERR(tfm)) {
		pr_err("alg: hash: Failed to load transform for %s: %ld\n", driver, PTR_ERR(tfm));
		return PTR_ERR(tfm);
	}

	err = test_hash(tfm, template_, tcount, HASH_TEST_DIGEST);
	if (!err)
		err = test_hash(tfm, template_, tcount, HASH_TEST_FINAL);
	if (!err)
		err = test_hash(tfm, template_, tcount, HASH_TEST_FINUP);
	crypto_free_ahash(tfm);
	return err;
}

extern "C" int alg_test_hash(const struct alg_test_desc *desc, const char *driver, u32 type,
			     u32 mask)
{
	const struct hash_testvec *template_ = desc->suite.hash.vecs;
	unsigned int tcount = desc->suite.hash.count;
	unsigned int nr_unkeyed, nr_keyed;
	int err;

	/* The unkeyed vectors come first, so that an optionally keyed
	 * algorithm is tested without a key on a fresh transform. */
	for (nr_unkeyed = 0; nr_unkeyed < tcount; nr_unkeyed++) {
		if (template_[nr_unkeyed].ksize)
			break;
	}
	for (nr_keyed = 0; nr_unkeyed + nr_keyed < tcount; nr_keyed++) {
		if (!template_[nr_unkeyed + nr_keyed].ksize) {
			pr_err("alg: hash: test vectors for %s out of order, "
			       "unkeyed ones must come first\n",
			       desc->alg);
			return -EINVAL;
		}
	}

	err = 0;
	if (nr_unkeyed) {
		err = __alg_test_hash(template_, nr_unkeyed, driver, type, mask);
		template_ += nr_unkeyed;
	}

	if (!err && nr_keyed)
		err = __alg_test_hash(template_, nr_keyed, driver, type, mask);

	return err;
}

extern "C" int alg_test_crc32c(const struct alg_test_desc *desc, const char *driver, u32 type,
			       u32 mask)
{
	struct crypto_shash *tfm;
	__le32 val;
	int err;

	err = alg_test_hash(desc, driver, type, mask);
	if (err)
		return err;

	tfm = crypto_alloc_shash(driver, type, mask);
	if (IS_ERR(tfm)) {
		if (PTR_ERR(tfm) == -ENOENT) {
			/* Only an asynchronous form exists. */
			return 0;
		}
		pr_err("alg: crc32c: Failed to load transform for %s: %ld\n", driver, PTR_ERR(tfm));
		return PTR_ERR(tfm);
	}

	do {
		SHASH_DESC_ON_STACK(shash, HASH_MAX_DESCSIZE);
		u32 *ctx = (u32 *)shash_desc_ctx(shash);

		shash->tfm = tfm;
		shash->flags = 0;

		*ctx = 420553207;
		err = crypto_shash_final(shash, (u8 *)&val);
		if (err) {
			pr_err("alg: crc32c: Operation failed for %s: %d\n", driver, err);
			break;
		}

		if (val != ~420553207u) {
			pr_err("alg: crc32c: Test failed for %s: %u\n", driver, val);
			err = -EINVAL;
		}
	} while (0);

	crypto_free_shash(tfm);

	return err;
}

/* --- Single-block ciphers --- */

extern "C" int test_cipher(struct crypto_cipher *tfm, int enc,
			   const struct cipher_testvec *template_, unsigned int tcount)
{
	const char *algo = crypto_tfm_alg_driver_name(crypto_cipher_tfm(tfm));
	unsigned int i, j, k;
	char *q;
	const char *e;
	const char *input, *result;
	char *data;
	char *xbuf[XBUFSIZE];
	int ret = -ENOMEM;

	if (testmgr_alloc_buf(xbuf))
		goto out_nobuf;

	e = enc == ENCRYPT ? "encryption" : "decryption";

	j = 0;
	for (i = 0; i < tcount; i++) {
		if (template_[i].np)
			continue;

		input = enc ? template_[i].ptext : template_[i].ctext;
		result = enc ? template_[i].ctext : template_[i].ptext;
		j++;

		ret = -EINVAL;
		if (WARN_ON(template_[i].len > PAGE_SIZE))
			goto out;

		data = xbuf[0];
		memcpy(data, input, template_[i].len);

		crypto_cipher_clear_flags(tfm, ~0u);
		if (template_[i].wk)
			crypto_cipher_set_flags(tfm, TFM_REQ_WEAK_KEY);

		ret = crypto_cipher_setkey(tfm, (const u8 *)template_[i].key, template_[i].klen);
		if (template_[i].fail == !ret) {
			pr_err("alg: cipher: setkey failed on test %d for %s: flags=%x\n", j, algo,
			       crypto_cipher_get_flags(tfm));
			if (!ret)
				ret = -EINVAL;
			goto out;
		} else if (ret) {
			continue;
		}

		for (k = 0; k < template_[i].len; k += crypto_cipher_blocksize(tfm)) {
			if (enc)
				crypto_cipher_encrypt_one(tfm, (u8 *)data + k, (u8 *)data + k);
			else
				crypto_cipher_decrypt_one(tfm, (u8 *)data + k, (u8 *)data + k);
		}

		q = data;
		if (memcmp(q, result, template_[i].len)) {
			pr_err("alg: cipher: Test %d failed on %s for %s\n", j, e, algo);
			hexdump(q, template_[i].len);
			ret = -EINVAL;
			goto out;
		}
	}

	ret = 0;

out:
	testmgr_free_buf(xbuf);
out_nobuf:
	return ret;
}
EXPORT_SYMBOL_GPL(test_cipher);

static int alg_test_cipher(const struct alg_test_desc *desc, const char *driver, u32 type,
			   u32 mask)
{
	const struct cipher_testvec *vecs = desc->suite.cipher.vecs;
	unsigned int count = desc->suite.cipher.count;
	struct crypto_cipher *tfm;
	int err;

	tfm = crypto_alloc_cipher(driver, type, mask);
	if (IS_ERR(tfm)) {
		pr_err("alg: cipher: Failed to load transform for %s: %ld\n", driver, PTR_ERR(tfm));
		return PTR_ERR(tfm);
	}

	err = test_cipher(tfm, ENCRYPT, vecs, count);
	if (!err)
		err = test_cipher(tfm, DECRYPT, vecs, count);

	crypto_free_cipher(tfm);
	return err;
}

/* --- Symmetric-key ciphers --- */

/* Sets a vector's key; 1 when a refusal the vector expects skips it, 0
 * when set, or the error after its message. */
template <typename Tfm, typename Setkey>
static int set_test_key(Tfm *tfm, Setkey setkey, const char *prefix,
			const char *d, const char *what, unsigned int j, const char *algo,
			const char *key, unsigned int klen, bool fail)
{
	int ret = setkey(tfm, (const u8 *)key, klen);

	if (fail == !ret) {
		pr_err("alg: %s%s: setkey failed on %s %d for %s: flags=%x\n", prefix, d, what, j,
		       algo, crypto_tfm_get_flags(&tfm->base));
		return ret ? ret : -EINVAL;
	}
	return ret ? 1 : 0;
}

static int __test_skcipher(struct crypto_skcipher *tfm, int enc,
			   const struct cipher_testvec *template_, unsigned int tcount,
			   const bool diff_dst, const int align_offset)
{
	const char *algo = crypto_tfm_alg_driver_name(crypto_skcipher_tfm(tfm));
	unsigned int i, j, k, n, temp;
	char *q;
	struct skcipher_request *req;
	struct scatterlist sg[8];
	struct scatterlist sgout[8];
	const char *e, *d;
	struct crypto_wait wait;
	const char *input, *result;
	char *data;
	char iv[MAX_IVLEN];
	char *xbuf[XBUFSIZE];
	char *xoutbuf[XBUFSIZE];
	int ret = -ENOMEM;
	unsigned int ivsize = crypto_skcipher_ivsize(tfm);

	if (testmgr_alloc_buf(xbuf))
		goto out_nobuf;

	if (diff_dst && testmgr_alloc_buf(xoutbuf))
		goto out_nooutbuf;

	d = diff_dst ? "-ddst" : "";
	e = enc == ENCRYPT ? "encryption" : "decryption";

	crypto_init_wait(&wait);

	req = skcipher_request_alloc(tfm, GFP_KERNEL);
	if (!req) {
		pr_err("alg: skcipher%s: Failed to allocate request for %s\n", d, algo);
		goto out;
	}

	skcipher_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);

	j = 0;
	for (i = 0; i < tcount; i++) {
		const struct cipher_testvec *tv = &template_[i];

		if (tv->np && !tv->also_non_np)
			continue;

		if (tv->iv && !(tv->generates_iv && enc))
			memcpy(iv, tv->iv, ivsize);
		else
			memset(iv, 0, MAX_IVLEN);

		input = enc ? tv->ptext : tv->ctext;
		result = enc ? tv->ctext : tv->ptext;
		j++;
		ret = -EINVAL;
		if (WARN_ON(align_offset + tv->len > PAGE_SIZE))
			goto out;

		data = xbuf[0] + align_offset;
		memcpy(data, input, tv->len);

		crypto_skcipher_clear_flags(tfm, ~0u);
		if (tv->wk)
			crypto_skcipher_set_flags(tfm, TFM_REQ_WEAK_KEY);

		ret = set_test_key(tfm, crypto_skcipher_setkey, "skcipher", d, "test", j, algo,
				   tv->key, tv->klen, tv->fail);
		if (ret < 0)
			goto out;
		if (ret)
			continue;

		sg_init_one(&sg[0], data, tv->len);
		if (diff_dst) {
			data = xoutbuf[0] + align_offset;
			sg_init_one(&sgout[0], data, tv->len);
		}

		skcipher_request_set_crypt(req, sg, diff_dst ? sgout : sg, tv->len, iv);
		ret = crypto_wait_req(enc ? crypto_skcipher_encrypt(req) : crypto_skcipher_decrypt(req),
				      &wait);

		if (ret) {
			pr_err("alg: skcipher%s: %s failed on test %d for %s: ret=%d\n", d, e, j, algo,
			       -ret);
			goto out;
		}

		q = data;
		if (memcmp(q, result, tv->len)) {
			pr_err("alg: skcipher%s: Test %d failed (invalid result) on %s for %s\n", d, j,
			       e, algo);
			hexdump(q, tv->len);
			ret = -EINVAL;
			goto out;
		}

		if (tv->generates_iv && enc && memcmp(iv, tv->iv, ivsize)) {
			pr_err("alg: skcipher%s: Test %d failed (invalid output IV) on %s for %s\n", d,
			       j, e, algo);
			hexdump(iv, ivsize);
			ret = -EINVAL;
			goto out;
		}
	}

	ret = 0;
	if (align_offset)
		goto out;

	j = 0;
	for (i = 0; i < tcount; i++) {
		const struct cipher_testvec *tv = &template_[i];

		if (!tv->np)
			continue;

		if (tv->iv && !(tv->generates_iv && enc))
			memcpy(iv, tv->iv, ivsize);
		else
			memset(iv, 0, MAX_IVLEN);

		input = enc ? tv->ptext : tv->ctext;
		result = enc ? tv->ctext : tv->ptext;
		j++;
		crypto_skcipher_clear_flags(tfm, ~0u);
		if (tv->wk)
			crypto_skcipher_set_flags(tfm, TFM_REQ_WEAK_KEY);

		ret = set_test_key(tfm, crypto_skcipher_setkey, "skcipher", d, "chunk test", j,
				   algo, tv->key, tv->klen, tv->fail);
		if (ret < 0)
			goto out;
		if (ret)
			continue;

		temp = 0;
		ret = -EINVAL;
		sg_init_table(sg, tv->np);
		if (diff_dst)
			sg_init_table(sgout, tv->np);
		for (k = 0; k < (unsigned int)tv->np; k++) {
			if (WARN_ON(offset_in_page(IDX[k]) + tv->tap[k] > PAGE_SIZE))
				goto out;

			q = chunk_at(xbuf, k);
			memcpy(q, input + temp, tv->tap[k]);

			/* A zero byte behind the chunk shows a write past
			 * its end. */
			if (offset_in_page(q) + tv->tap[k] < PAGE_SIZE)
				q[tv->tap[k]] = 0;

			sg_set_buf(&sg[k], q, tv->tap[k]);
			if (diff_dst) {
				q = chunk_at(xoutbuf, k);

				sg_set_buf(&sgout[k], q, tv->tap[k]);

				memset(q, 0, tv->tap[k]);
				if (offset_in_page(q) + tv->tap[k] < PAGE_SIZE)
					q[tv->tap[k]] = 0;
			}

			temp += tv->tap[k];
		}

		skcipher_request_set_crypt(req, sg, diff_dst ? sgout : sg, tv->len, iv);

		ret = crypto_wait_req(enc ? crypto_skcipher_encrypt(req) : crypto_skcipher_decrypt(req),
				      &wait);

		if (ret) {
			pr_err("alg: skcipher%s: %s failed on chunk test %d for %s: ret=%d\n", d, e, j,
			       algo, -ret);
			goto out;
		}

		temp = 0;
		ret = -EINVAL;
		for (k = 0; k < (unsigned int)tv->np; k++) {
			q = chunk_at(diff_dst ? xoutbuf : xbuf, k);

			if (memcmp(q, result + temp, tv->tap[k])) {
				pr_err("alg: skcipher%s: Chunk test %d failed on %s at page %u for %s\n",
				       d, j, e, k, algo);
				hexdump(q, tv->tap[k]);
				goto out;
			}

			q += tv->tap[k];
			for (n = 0; offset_in_page(q + n) && q[n]; n++)
				;
			if (n) {
				pr_err("alg: skcipher%s: Result buffer corruption in chunk test %d on %s "
				       "at page %u for %s: %u bytes:\n",
				       d, j, e, k, algo, n);
				hexdump(q, n);
				goto out;
			}
			temp += tv->tap[k];
		}
	}

	ret = 0;

out:
	skcipher_request_free(req);
	if (diff_dst)
		testmgr_free_buf(xoutbuf);
out_nooutbuf:
	testmgr_free_buf(xbuf);
out_nobuf:
	return ret;
}

static int test_skcipher(struct crypto_skcipher *tfm, int enc,
			 const struct cipher_testvec *template_, unsigned int tcount)
{
	unsigned int alignmask;
	int ret;

	/* In place, at offset 0. */
	ret = __test_skcipher(tfm, enc, template_, tcount, false, 0);
	if (ret)
		return ret;

	/* To a separate output, at offsets 0 and 1. */
	ret = __test_skcipher(tfm, enc, template_, tcount, true, 0);
	if (ret)
		return ret;

	ret = __test_skcipher(tfm, enc, template_, tcount, true, 1);
	if (ret)
		return ret;

	alignmask = crypto_tfm_alg_alignmask(&tfm->base);
	if (alignmask) {
		ret = __test_skcipher(tfm, enc, template_, tcount, true, alignmask + 1);
		if (ret)
			return ret;
	}

	return 0;
}

extern "C" int alg_test_skcipher(const struct alg_test_desc *desc, const char *driver,
				 u32 type, u32 mask)
{
	const struct cipher_testvec *vecs = desc->suite.cipher.vecs;
	unsigned int count = desc->suite.cipher.count;
	struct crypto_skcipher *tfm;
	int err;

	tfm = crypto_alloc_skcipher(driver, type, mask);
	if (IS_ERR(tfm)) {
		pr_err("alg: skcipher: Failed to load transform for %s: %ld\n", driver,
		       PTR_ERR(tfm));
		return PTR_ERR(tfm);
	}

	/* The IV buffer holds 32 bytes: a larger IV is refused before any
	 * copy. */
	if (crypto_skcipher_ivsize(tfm) > MAX_IVLEN) {
		pr_err("alg: skcipher: IV size %u > %d for %s\n", crypto_skcipher_ivsize(tfm),
		       MAX_IVLEN, driver);
		err = -EINVAL;
		goto out;
	}

	err = test_skcipher(tfm, ENCRYPT, vecs, count);
	if (!err)
		err = test_skcipher(tfm, DECRYPT, vecs, count);

out:
	crypto_free_skcipher(tfm);
	return err;
}


/* --- AEAD --- */

static int __test_aead(struct crypto_aead *tfm, int enc, const struct aead_testvec *template_,
		       unsigned int tcount, const bool diff_dst, const int align_offset)
{
	const char *algo = crypto_tfm_alg_driver_name(crypto_aead_tfm(tfm));
	unsigned int i, j, k, n, temp;
	int ret = -ENOMEM;
	char *q;
	char *key;
	struct aead_request *req;
	struct scatterlist *sg;
	struct scatterlist *sgout;
	const char *e, *d;
	struct crypto_wait wait;
	unsigned int authsize, iv_len;
	char *iv;
	char *xbuf[XBUFSIZE];
	char *xoutbuf[XBUFSIZE];
	char *axbuf[XBUFSIZE];

	iv = (char *)kzalloc(MAX_IVLEN, GFP_KERNEL);
	if (!iv)
		return ret;
	key = (char *)kmalloc(MAX_KEYLEN, GFP_KERNEL);
	if (!key)
		goto out_noxbuf;
	if (testmgr_alloc_buf(xbuf))
		goto out_noxbuf;
	if (testmgr_alloc_buf(axbuf))
		goto out_noaxbuf;
	if (diff_dst && testmgr_alloc_buf(xoutbuf))
		goto out_nooutbuf;

	/* Up to 8 associated-data and 8 text chunks per list; the output
	 * list is the second half. */
	sg = (struct scatterlist *)kmalloc(sizeof(*sg) * (diff_dst ? 32 : 16), GFP_KERNEL);
	if (!sg)
		goto out_nosg;
	sgout = &sg[16];

	d = diff_dst ? "-ddst" : "";
	e = enc == ENCRYPT ? "encryption" : "decryption";

	crypto_init_wait(&wait);

	req = aead_request_alloc(tfm, GFP_KERNEL);
	if (!req) {
		pr_err("alg: aead%s: Failed to allocate request for %s\n", d, algo);
		goto out;
	}

	aead_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);

	iv_len = crypto_aead_ivsize(tfm);

	for (i = 0, j = 0; i < tcount; i++) {
		const struct aead_testvec *tv = &template_[i];
		char *input, *assoc, *output;

		if (tv->np)
			continue;

		j++;

		input = xbuf[0] + align_offset;
		assoc = axbuf[0];

		ret = -EINVAL;
		if (WARN_ON(align_offset + tv->ilen > PAGE_SIZE || tv->alen > PAGE_SIZE))
			goto out;

		memcpy(input, tv->input, tv->ilen);
		memcpy(assoc, tv->assoc, tv->alen);
		if (tv->iv)
			memcpy(iv, tv->iv, iv_len);
		else
			memset(iv, 0, iv_len);

		crypto_aead_clear_flags(tfm, ~0u);
		if (tv->wk)
			crypto_aead_set_flags(tfm, TFM_REQ_WEAK_KEY);

		if (tv->klen > MAX_KEYLEN) {
			pr_err("alg: aead%s: setkey failed on test %d for %s: key size %d > %d\n", d, j,
			       algo, tv->klen, MAX_KEYLEN);
			ret = -EINVAL;
			goto out;
		}
		memcpy(key, tv->key, tv->klen);

		ret = set_test_key(tfm, crypto_aead_setkey, "aead", d, "test", j, algo, key, tv->klen,
				   tv->fail);
		if (ret < 0)
			goto out;
		if (ret)
			continue;

		authsize = len_diff(tv->rlen, tv->ilen);
		ret = crypto_aead_setauthsize(tfm, authsize);
		if (ret) {
			pr_err("alg: aead%s: Failed to set authsize to %u on test %d for %s\n", d,
			       authsize, j, algo);
			goto out;
		}

		k = !!tv->alen;
		sg_init_table(sg, k + 1);
		sg_set_buf(&sg[0], assoc, tv->alen);
		sg_set_buf(&sg[k], input, tv->ilen + (enc ? authsize : 0));
		output = input;

		if (diff_dst) {
			sg_init_table(sgout, k + 1);
			sg_set_buf(&sgout[0], assoc, tv->alen);

			output = xoutbuf[0] + align_offset;
			sg_set_buf(&sgout[k], output, tv->rlen + (enc ? 0 : authsize));
		}

		aead_request_set_crypt(req, sg, diff_dst ? sgout : sg, tv->ilen, (u8 *)iv);
		aead_request_set_ad(req, tv->alen);

		ret = crypto_wait_req(enc ? crypto_aead_encrypt(req) : crypto_aead_decrypt(req), &wait);

		switch (ret) {
		case 0:
			if (tv->novrfy) {
				pr_err("alg: aead%s: %s failed on test %d for %s: ret was 0, expected "
				       "-EBADMSG\n",
				       d, e, j, algo);
				ret = -EBADMSG;
				goto out;
			}
			break;
		default:
			if (ret == -EBADMSG && tv->novrfy)
				break;
			pr_err("alg: aead%s: %s failed on test %d for %s: ret=%d\n", d, e, j, algo, -ret);
			goto out;
		}
		if (ret)
			continue;

		q = output;
		if (memcmp(q, tv->result, tv->rlen)) {
			pr_err("alg: aead%s: Test %d failed on %s for %s\n", d, j, e, algo);
			hexdump(q, tv->rlen);
			ret = -EINVAL;
			goto out;
		}
	}

	ret = 0;
	if (align_offset)
		goto out;

	for (i = 0, j = 0; i < tcount; i++) {
		const struct aead_testvec *tv = &template_[i];

		if (!tv->np)
			continue;

		j++;

		if (tv->iv)
			memcpy(iv, tv->iv, iv_len);
		else
			memset(iv, 0, MAX_IVLEN);

		crypto_aead_clear_flags(tfm, ~0u);
		if (tv->wk)
			crypto_aead_set_flags(tfm, TFM_REQ_WEAK_KEY);
		if (tv->klen > MAX_KEYLEN) {
			pr_err("alg: aead%s: setkey failed on test %d for %s: key size %d > %d\n", d, j,
			       algo, tv->klen, MAX_KEYLEN);
			ret = -EINVAL;
			goto out;
		}
		memcpy(key, tv->key, tv->klen);

		ret = set_test_key(tfm, crypto_aead_setkey, "aead", d, "chunk test", j, algo, key,
				   tv->klen, tv->fail);
		if (ret < 0)
			goto out;
		if (ret)
			continue;

		authsize = len_diff(tv->rlen, tv->ilen);

		ret = -EINVAL;
		sg_init_table(sg, tv->anp + tv->np);
		if (diff_dst)
			sg_init_table(sgout, tv->anp + tv->np);

		for (k = 0, temp = 0; k < (unsigned int)tv->anp; k++) {
			if (WARN_ON(offset_in_page(IDX[k]) + tv->atap[k] > PAGE_SIZE))
				goto out;
			sg_set_buf(&sg[k], memcpy(chunk_at(axbuf, k), tv->assoc + temp, tv->atap[k]),
				   tv->atap[k]);
			if (diff_dst)
				sg_set_buf(&sgout[k], chunk_at(axbuf, k), tv->atap[k]);
			temp += tv->atap[k];
		}

		for (k = 0, temp = 0; k < (unsigned int)tv->np; k++) {
			n = tv->tap[k];
			if (k == (unsigned int)tv->np - 1 && enc)
				n += authsize;

			if (WARN_ON(offset_in_page(IDX[k]) + tv->tap[k] > PAGE_SIZE))
				goto out;

			q = chunk_at(xbuf, k);
			memcpy(q, tv->input + temp, tv->tap[k]);
			sg_set_buf(&sg[tv->anp + k], q, tv->tap[k]);

			if (diff_dst) {
				q = chunk_at(xoutbuf, k);

				memset(q, 0, tv->tap[k]);

				sg_set_buf(&sgout[tv->anp + k], q, tv->tap[k]);
			}

			if (offset_in_page(q) + n < PAGE_SIZE)
				q[n] = 0;

			temp += tv->tap[k];
		}

		ret = crypto_aead_setauthsize(tfm, authsize);
		if (ret) {
			pr_err("alg: aead%s: Failed to set authsize to %u on chunk test %d for %s\n", d,
			       authsize, j, algo);
			goto out;
		}

		if (enc) {
			struct scatterlist *last = &sg[tv->anp + tv->np - 1];

			if (WARN_ON(last->offset + last->length + authsize > PAGE_SIZE)) {
				ret = -EINVAL;
				goto out;
			}

			if (diff_dst)
				sgout[tv->anp + tv->np - 1].length += authsize;
			last->length += authsize;
		}

		aead_request_set_crypt(req, sg, diff_dst ? sgout : sg, tv->ilen, (u8 *)iv);
		aead_request_set_ad(req, tv->alen);

		ret = crypto_wait_req(enc ? crypto_aead_encrypt(req) : crypto_aead_decrypt(req), &wait);

		switch (ret) {
		case 0:
			if (tv->novrfy) {
				pr_err("alg: aead%s: %s failed on chunk test %d for %s: ret was 0, "
				       "expected -EBADMSG\n",
				       d, e, j, algo);
				ret = -EBADMSG;
				goto out;
			}
			break;
		default:
			if (ret == -EBADMSG && tv->novrfy)
				break;
			pr_err("alg: aead%s: %s failed on chunk test %d for %s: ret=%d\n", d, e, j, algo,
			       -ret);
			goto out;
		}
		if (ret)
			continue;

		ret = -EINVAL;
		for (k = 0, temp = 0; k < (unsigned int)tv->np; k++) {
			bool last = k == (unsigned int)tv->np - 1;

			q = chunk_at(diff_dst ? xoutbuf : xbuf, k);

			n = tv->tap[k];
			if (last)
				n = enc ? n + authsize : n - authsize;

			if (memcmp(q, tv->result + temp, n)) {
				pr_err("alg: aead%s: Chunk test %d failed on %s at page %u for %s\n", d, j,
				       e, k, algo);
				hexdump(q, n);
				goto out;
			}

			q += n;
			if (last && !enc) {
				/* In place, the tag behind the text stays. */
				if (!diff_dst && memcmp(q, tv->input + temp + n, authsize))
					n = authsize;
				else
					n = 0;
			} else {
				for (n = 0; offset_in_page(q + n) && q[n]; n++)
					;
			}
			if (n) {
				pr_err("alg: aead%s: Result buffer corruption in chunk test %d on %s at "
				       "page %u for %s: %u bytes:\n",
				       d, j, e, k, algo, n);
				hexdump(q, n);
				goto out;
			}

			temp += tv->tap[k];
		}
	}

	ret = 0;

out:
	aead_request_free(req);
	kfree(sg);
out_nosg:
	if (diff_dst)
		testmgr_free_buf(xoutbuf);
out_nooutbuf:
	testmgr_free_buf(axbuf);
out_noaxbuf:
	testmgr_free_buf(xbuf);
out_noxbuf:
	kfree(key);
	kfree(iv);
	return ret;
}

static int test_aead(struct crypto_aead *tfm, int enc, const struct aead_testvec *template_,
		     unsigned int tcount)
{
	unsigned int alignmask;
	int ret;

	ret = __test_aead(tfm, enc, template_, tcount, false, 0);
	if (ret)
		return ret;

	ret = __test_aead(tfm, enc, template_, tcount, true, 0);
	if (ret)
		return ret;

	ret = __test_aead(tfm, enc, template_, tcount, true, 1);
	if (ret)
		return ret;

	alignmask = crypto_tfm_alg_alignmask(&tfm->base);
	if (alignmask) {
		ret = __test_aead(tfm, enc, template_, tcount, true, alignmask + 1);
		if (ret)
			return ret;
	}

	return 0;
}

extern "C" int alg_test_aead(const struct alg_test_desc *desc, const char *driver, u32 type,
			     u32 mask)
{
	const struct aead_test_suite *suite = &desc->suite.aead;
	struct crypto_aead *tfm;
	int err = 0;

	tfm = crypto_alloc_aead(driver, type, mask);
	if (IS_ERR(tfm)) {
		pr_err("alg: aead: Failed to load transform for %s: %ld\n", driver, PTR_ERR(tfm));
		return PTR_ERR(tfm);
	}

	/* The IV buffer holds 32 bytes: a larger IV is refused before any
	 * copy. */
	if (crypto_aead_ivsize(tfm) > MAX_IVLEN) {
		pr_err("alg: aead: IV size %u > %d for %s\n", crypto_aead_ivsize(tfm), MAX_IVLEN,
		       driver);
		err = -EINVAL;
		goto out;
	}

	if (suite->enc.count) {
		err = test_aead(tfm, ENCRYPT, suite->enc.vecs, suite->enc.count);
		if (err)
			goto out;
	}

	if (!err && suite->dec.count)
		err = test_aead(tfm, DECRYPT, suite->dec.vecs, suite->dec.count);

out:
	crypto_free_aead(tfm);
	return err;
}

/* --- Compression --- */

static int test_comp(struct crypto_comp *tfm, const struct comp_testvec *ctemplate,
		     const struct comp_testvec *dtemplate, int ctcount, int dtcount)
{
	const char *algo = crypto_tfm_alg_driver_name(crypto_comp_tfm(tfm));
	char *output, *decomp_output;
	unsigned int i;
	int ret;

	output = (char *)kmalloc(COMP_BUF_SIZE, GFP_KERNEL);
	if (!output)
		return -ENOMEM;

	decomp_output = (char *)kmalloc(COMP_BUF_SIZE, GFP_KERNEL);
	if (!decomp_output) {
		kfree(output);
		return -ENOMEM;
	}

	for (i = 0; i < (unsigned int)ctcount; i++) {
		int ilen;
		unsigned int dlen = COMP_BUF_SIZE;

		memset(output, 0, COMP_BUF_SIZE);
		memset(decomp_output, 0, COMP_BUF_SIZE);

		ilen = ctemplate[i].inlen;
		ret = crypto_comp_compress(tfm, (const u8 *)ctemplate[i].input, ilen, (u8 *)output,
					   &dlen);
		if (ret) {
			pr_err("alg: comp: compression failed on test %d for %s: ret=%d\n", i + 1, algo,
			       -ret);
			goto out;
		}

		ilen = dlen;
		dlen = COMP_BUF_SIZE;
		ret = crypto_comp_decompress(tfm, (const u8 *)output, ilen, (u8 *)decomp_output,
					     &dlen);
		if (ret) {
			pr_err("alg: comp: compression failed: decompress: on test %d for %s failed: "
			       "ret=%d\n",
			       i + 1, algo, -ret);
			goto out;
		}

		if (dlen != (unsigned int)ctemplate[i].inlen) {
			pr_err("alg: comp: Compression test %d failed for %s: output len = %d\n", i + 1,
			       algo, dlen);
			ret = -EINVAL;
			goto out;
		}

		if (memcmp(decomp_output, ctemplate[i].input, ctemplate[i].inlen)) {
			pr_err("alg: comp: compression failed: output differs: on test %d for %s\n",
			       i + 1, algo);
			hexdump(decomp_output, dlen);
			ret = -EINVAL;
			goto out;
		}
	}

	for (i = 0; i < (unsigned int)dtcount; i++) {
		int ilen;
		unsigned int dlen = COMP_BUF_SIZE;

		memset(decomp_output, 0, COMP_BUF_SIZE);

		ilen = dtemplate[i].inlen;
		ret = crypto_comp_decompress(tfm, (const u8 *)dtemplate[i].input, ilen,
					     (u8 *)decomp_output, &dlen);
		if (ret) {
			pr_err("alg: comp: decompression failed on test %d for %s: ret=%d\n", i + 1,
			       algo, -ret);
			goto out;
		}

		if (dlen != (unsigned int)dtemplate[i].outlen) {
			pr_err("alg: comp: Decompression test %d failed for %s: output len = %d\n",
			       i + 1, algo, dlen);
			ret = -EINVAL;
			goto out;
		}

		if (memcmp(decomp_output, dtemplate[i].output, dlen)) {
			pr_err("alg: comp: Decompression test %d failed for %s\n", i + 1, algo);
			hexdump(decomp_output, dlen);
			ret = -EINVAL;
			goto out;
		}
	}

	ret = 0;

out:
	kfree(decomp_output);
	kfree(output);
	return ret;
}

/* One request over a duplicate of the vector's input; the callers free
 * both whatever happens. */
static struct acomp_req *acomp_test_request(struct crypto_acomp *tfm, struct scatterlist *src,
					    struct scatterlist *dst, unsigned int slen,
					    unsigned int dlen, struct crypto_wait *wait,
					    const char *algo)
{
	struct acomp_req *req = acomp_request_alloc(tfm);

	if (!req) {
		pr_err("alg: acomp: request alloc failed for %s\n", algo);
		return nullptr;
	}
	acomp_request_set_params(req, src, dst, slen, dlen);
	acomp_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, wait);
	return req;
}

static int test_acomp(struct crypto_acomp *tfm, const struct comp_testvec *ctemplate,
		      const struct comp_testvec *dtemplate, int ctcount, int dtcount)
{
	const char *algo = crypto_tfm_alg_driver_name(crypto_acomp_tfm(tfm));
	unsigned int i;
	char *output, *decomp_out;
	int ret;
	struct scatterlist src, dst;
	struct acomp_req *req;
	struct crypto_wait wait;

	output = (char *)kmalloc(COMP_BUF_SIZE, GFP_KERNEL);
	if (!output)
		return -ENOMEM;

	decomp_out = (char *)kmalloc(COMP_BUF_SIZE, GFP_KERNEL);
	if (!decomp_out) {
		kfree(output);
		return -ENOMEM;
	}

	for (i = 0; i < (unsigned int)ctcount; i++) {
		unsigned int dlen = COMP_BUF_SIZE;
		int ilen = ctemplate[i].inlen;
		void *input_vec;

		input_vec = kmemdup(ctemplate[i].input, ilen, GFP_KERNEL);
		if (!input_vec) {
			ret = -ENOMEM;
			goto out;
		}

		memset(output, 0, dlen);
		crypto_init_wait(&wait);
		sg_init_one(&src, input_vec, ilen);
		sg_init_one(&dst, output, dlen);

		req = acomp_test_request(tfm, &src, &dst, ilen, dlen, &wait, algo);
		if (!req) {
			kfree(input_vec);
			ret = -ENOMEM;
			goto out;
		}

		ret = crypto_wait_req(crypto_acomp_compress(req), &wait);
		if (ret) {
			pr_err("alg: acomp: compression failed on test %d for %s: ret=%d\n", i + 1, algo,
			       -ret);
			goto next_comp;
		}

		ilen = req->dlen;
		dlen = COMP_BUF_SIZE;
		sg_init_one(&src, output, ilen);
		sg_init_one(&dst, decomp_out, dlen);
		crypto_init_wait(&wait);
		acomp_request_set_params(req, &src, &dst, ilen, dlen);

		ret = crypto_wait_req(crypto_acomp_decompress(req), &wait);
		if (ret) {
			pr_err("alg: acomp: compression failed on test %d for %s: ret=%d\n", i + 1, algo,
			       -ret);
			goto next_comp;
		}

		if (req->dlen != (unsigned int)ctemplate[i].inlen) {
			pr_err("alg: acomp: Compression test %d failed for %s: output len = %d\n",
			       i + 1, algo, req->dlen);
			ret = -EINVAL;
			goto next_comp;
		}

		if (memcmp(input_vec, decomp_out, req->dlen)) {
			pr_err("alg: acomp: Compression test %d failed for %s\n", i + 1, algo);
			hexdump(decomp_out, req->dlen);
			ret = -EINVAL;
		}

next_comp:
		kfree(input_vec);
		acomp_request_free(req);
		if (ret)
			goto out;
	}

	for (i = 0; i < (unsigned int)dtcount; i++) {
		unsigned int dlen = COMP_BUF_SIZE;
		int ilen = dtemplate[i].inlen;
		void *input_vec;

		input_vec = kmemdup(dtemplate[i].input, ilen, GFP_KERNEL);
		if (!input_vec) {
			ret = -ENOMEM;
			goto out;
		}

		memset(output, 0, dlen);
		crypto_init_wait(&wait);
		sg_init_one(&src, input_vec, ilen);
		sg_init_one(&dst, output, dlen);

		req = acomp_test_request(tfm, &src, &dst, ilen, dlen, &wait, algo);
		if (!req) {
			kfree(input_vec);
			ret = -ENOMEM;
			goto out;
		}

		ret = crypto_wait_req(crypto_acomp_decompress(req), &wait);
		if (ret) {
			pr_err("alg: acomp: decompression failed on test %d for %s: ret=%d\n", i + 1,
			       algo, -ret);
			goto next_decomp;
		}

		if (req->dlen != (unsigned int)dtemplate[i].outlen) {
			pr_err("alg: acomp: Decompression test %d failed for %s: output len = %d\n",
			       i + 1, algo, req->dlen);
			ret = -EINVAL;
			goto next_decomp;
		}

		if (memcmp(output, dtemplate[i].output, req->dlen)) {
			pr_err("alg: acomp: Decompression test %d failed for %s\n", i + 1, algo);
			hexdump(output, req->dlen);
			ret = -EINVAL;
		}

next_decomp:
		kfree(input_vec);
		acomp_request_free(req);
		if (ret)
			goto out;
	}

	ret = 0;

out:
	kfree(decomp_out);
	kfree(output);
	return ret;
}

extern "C" int alg_test_comp(const struct alg_test_desc *desc, const char *driver, u32 type,
			     u32 mask)
{
	const struct comp_test_suite *suite = &desc->suite.comp;
	struct crypto_comp *comp;
	struct crypto_acomp *acomp;
	int err;
	u32 algo_type = type & CRA_TYPE_ACOMPRESS_MASK;

	if (algo_type == CRA_TYPE_ACOMPRESS) {
		acomp = crypto_alloc_acomp(driver, type, mask);
		if (IS_ERR(acomp)) {
			pr_err("alg: acomp: Failed to load transform for %s: %ld\n", driver,
			       PTR_ERR(acomp));
			return PTR_ERR(acomp);
		}
		err = test_acomp(acomp, suite->comp.vecs, suite->decomp.vecs, suite->comp.count,
				 suite->decomp.count);
		crypto_free_acomp(acomp);
	} else {
		comp = crypto_alloc_comp(driver, type, mask);
		if (IS_ERR(comp)) {
			pr_err("alg: comp: Failed to load transform for %s: %ld\n", driver,
			       PTR_ERR(comp));
			return PTR_ERR(comp);
		}

		err = test_comp(comp, suite->comp.vecs, suite->decomp.vecs, suite->comp.count,
				suite->decomp.count);

		crypto_free_comp(comp);
	}
	return err;
}

/* --- Random-number generators --- */

static int test_cprng(struct crypto_rng *tfm, const struct cprng_testvec *template_,
		      unsigned int tcount)
{
	const char *algo = crypto_tfm_alg_driver_name(crypto_rng_tfm(tfm));
	int err = 0, j, seedsize;
	unsigned int i;
	u8 *seed;
	char result[32];

	seedsize = crypto_rng_seedsize(tfm);

	seed = (u8 *)kmalloc(seedsize, GFP_KERNEL);
	if (!seed) {
		pr_err("alg: cprng: Failed to allocate seed space for %s\n", algo);
		return -ENOMEM;
	}

	for (i = 0; i < tcount; i++) {
		const struct cprng_testvec *tv = &template_[i];

		/* Bounds the buffers cannot stretch to, checked before any
		 * copy. */
		if (tv->rlen > sizeof(result) || tv->vlen + tv->klen + tv->dtlen > seedsize) {
			pr_err("alg: cprng: Test %d does not fit the buffers of %s\n", i, algo);
			err = -EINVAL;
			goto out;
		}

		memset(result, 0, 32);

		memcpy(seed, tv->v, tv->vlen);
		memcpy(seed + tv->vlen, tv->key, tv->klen);
		memcpy(seed + tv->vlen + tv->klen, tv->dt, tv->dtlen);

		err = crypto_rng_reset(tfm, seed, seedsize);
		if (err) {
			pr_err("alg: cprng: Failed to reset rng for %s\n", algo);
			goto out;
		}

		for (j = 0; j < tv->loops; j++) {
			err = crypto_rng_get_bytes(tfm, (u8 *)result, tv->rlen);
			if (err < 0) {
				pr_err("alg: cprng: Failed to obtain the correct amount of random data for "
				       "%s (requested %d)\n",
				       algo, tv->rlen);
				goto out;
			}
		}

		err = memcmp(result, tv->result, tv->rlen);
		if (err) {
			pr_err("alg: cprng: Test %d failed for %s\n", i, algo);
			hexdump(result, tv->rlen);
			err = -EINVAL;
			goto out;
		}
	}

out:
	kzfree(seed);
	return err;
}

extern "C" int alg_test_cprng(const struct alg_test_desc *desc, const char *driver, u32 type,
			      u32 mask)
{
	struct crypto_rng *rng;
	int err;

	rng = crypto_alloc_rng(driver, type, mask);
	if (IS_ERR(rng)) {
		pr_err("alg: cprng: Failed to load transform for %s: %ld\n", driver, PTR_ERR(rng));
		return PTR_ERR(rng);
	}

	err = test_cprng(rng, desc->suite.cprng.vecs, desc->suite.cprng.count);

	crypto_free_rng(rng);

	return err;
}

extern "C" int drbg_cavs_test(const struct drbg_testvec *test, int pr, const char *driver,
			      u32 type, u32 mask)
{
	int ret;
	struct crypto_rng *drng;
	unsigned char *buf = (unsigned char *)kzalloc(test->expectedlen, GFP_KERNEL);

	if (!buf)
		return -ENOMEM;

	drng = crypto_alloc_rng(driver, type, mask);
	if (IS_ERR(drng)) {
		pr_err("alg: drbg: could not allocate DRNG handle for %s\n", driver);
		kzfree(buf);
		return -ENOMEM;
	}

	crypto_rng_set_entropy(drng, test->entropy, test->entropylen);
	ret = crypto_rng_reset(drng, test->pers, test->perslen);
	if (ret) {
		pr_err("alg: drbg: Failed to reset rng\n");
		goto outbuf;
	}

	if (pr)
		crypto_rng_set_entropy(drng, test->entpra, test->entprlen);
	ret = crypto_rng_generate(drng, test->addtla, test->addtllen, buf, test->expectedlen);
	if (ret < 0) {
		pr_err("alg: drbg: could not obtain random data for driver %s\n", driver);
		goto outbuf;
	}

	if (pr)
		crypto_rng_set_entropy(drng, test->entprb, test->entprlen);
	ret = crypto_rng_generate(drng, test->addtlb, test->addtllen, buf, test->expectedlen);
	if (ret < 0) {
		pr_err("alg: drbg: could not obtain random data for driver %s\n", driver);
		goto outbuf;
	}

	ret = memcmp(test->expected, buf, test->expectedlen);

outbuf:
	crypto_free_rng(drng);
	kzfree(buf);
	return ret;
}
EXPORT_SYMBOL_GPL(drbg_cavs_test);

extern "C" int alg_test_drbg(const struct alg_test_desc *desc, const char *driver, u32 type,
			     u32 mask)
{
	const struct drbg_testvec *template_ = desc->suite.drbg.vecs;
	unsigned int tcount = desc->suite.drbg.count;
	/* Prediction resistance: fresh test entropy before every draw. */
	int pr = !strncmp(driver, "drbg_pr_", 8);
	int err = 0;

	for (unsigned int i = 0; i < tcount; i++) {
		err = drbg_cavs_test(&template_[i], pr, driver, type, mask);
		if (err) {
			pr_err("alg: drbg: Test %d failed for %s\n", i, driver);
			err = -EINVAL;
			break;
		}
	}
	return err;
}

/* --- Public-key ciphers and key agreement --- */

static int test_akcipher_one(struct crypto_akcipher *tfm, const struct akcipher_testvec *vecs)
{
	char *xbuf[XBUFSIZE];
	struct akcipher_request *req;
	void *outbuf_enc = nullptr;
	void *outbuf_dec = nullptr;
	struct crypto_wait wait;
	unsigned int out_len_max, out_len = 0;
	int err = -ENOMEM;
	struct scatterlist src, dst, src_tab[2];

	if (testmgr_alloc_buf(xbuf))
		return err;

	req = akcipher_request_alloc(tfm, GFP_KERNEL);
	if (!req)
		goto free_xbuf;

	crypto_init_wait(&wait);

	if (vecs->public_key_vec)
		err = crypto_akcipher_set_pub_key(tfm, vecs->key, vecs->key_len);
	else
		err = crypto_akcipher_set_priv_key(tfm, vecs->key, vecs->key_len);
	if (err)
		goto free_req;

	err = -ENOMEM;
	out_len_max = crypto_akcipher_maxsize(tfm);
	outbuf_enc = kzalloc(out_len_max, GFP_KERNEL);
	if (!outbuf_enc)
		goto free_req;

	if (WARN_ON(vecs->m_size > PAGE_SIZE))
		goto free_all;

	/* The message is split into two entries at 8 bytes. */
	if (vecs->m_size < 8) {
		pr_err("alg: akcipher: test message of %u bytes cannot be split\n", vecs->m_size);
		err = -EINVAL;
		goto free_all;
	}

	memcpy(xbuf[0], vecs->m, vecs->m_size);

	sg_init_table(src_tab, 2);
	sg_set_buf(&src_tab[0], xbuf[0], 8);
	sg_set_buf(&src_tab[1], xbuf[0] + 8, vecs->m_size - 8);
	sg_init_one(&dst, outbuf_enc, out_len_max);
	akcipher_request_set_crypt(req, src_tab, &dst, vecs->m_size, out_len_max);
	akcipher_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);

	err = crypto_wait_req(vecs->siggen_sigver_test ? crypto_akcipher_sign(req) :
							 crypto_akcipher_encrypt(req),
			      &wait);
	if (err) {
		pr_err("alg: akcipher: encrypt test failed. err %d\n", err);
		goto free_all;
	}
	if (req->dst_len != vecs->c_size) {
		pr_err("alg: akcipher: encrypt test failed. Invalid output len\n");
		err = -EINVAL;
		goto free_all;
	}
	if (memcmp(vecs->c, outbuf_enc, vecs->c_size)) {
		pr_err("alg: akcipher: encrypt test failed. Invalid output\n");
		hexdump(outbuf_enc, vecs->c_size);
		err = -EINVAL;
		goto free_all;
	}

	if (vecs->public_key_vec) {
		err = 0;
		goto free_all;
	}

	outbuf_dec = kzalloc(out_len_max, GFP_KERNEL);
	if (!outbuf_dec) {
		err = -ENOMEM;
		goto free_all;
	}

	if (WARN_ON(vecs->c_size > PAGE_SIZE)) {
		err = -ENOMEM;
		goto free_all;
	}

	memcpy(xbuf[0], vecs->c, vecs->c_size);

	sg_init_one(&src, xbuf[0], vecs->c_size);
	sg_init_one(&dst, outbuf_dec, out_len_max);
	crypto_init_wait(&wait);
	akcipher_request_set_crypt(req, &src, &dst, vecs->c_size, out_len_max);

	err = crypto_wait_req(vecs->siggen_sigver_test ? crypto_akcipher_verify(req) :
							 crypto_akcipher_decrypt(req),
			      &wait);
	if (err) {
		pr_err("alg: akcipher: decrypt test failed. err %d\n", err);
		goto free_all;
	}
	out_len = req->dst_len;
	if (out_len < vecs->m_size || out_len > out_len_max) {
		pr_err("alg: akcipher: decrypt test failed. Invalid output len %u\n", out_len);
		err = -EINVAL;
		goto free_all;
	}
	/* Leading zeros, then the message. */
	if (memchr_inv(outbuf_dec, 0, out_len - vecs->m_size) ||
	    memcmp(vecs->m, (char *)outbuf_dec + out_len - vecs->m_size, vecs->m_size)) {
		pr_err("alg: akcipher: decrypt test failed. Invalid output\n");
		hexdump(outbuf_dec, out_len);
		err = -EINVAL;
	}

free_all:
	kfree(outbuf_dec);
	kfree(outbuf_enc);
free_req:
	akcipher_request_free(req);
free_xbuf:
	testmgr_free_buf(xbuf);
	return err;
}

extern "C" int alg_test_akcipher(const struct alg_test_desc *desc, const char *driver,
				 u32 type, u32 mask)
{
	struct crypto_akcipher *tfm;
	int err = 0;

	tfm = crypto_alloc_akcipher(driver, type, mask);
	if (IS_ERR(tfm)) {
		pr_err("alg: akcipher: Failed to load tfm for %s: %ld\n", driver, PTR_ERR(tfm));
		return PTR_ERR(tfm);
	}

	for (unsigned int i = 0; i < desc->suite.akcipher.count; i++) {
		err = test_akcipher_one(tfm, &desc->suite.akcipher.vecs[i]);
		if (err) {
			pr_err("alg: akcipher: test %d failed for %s, err=%d\n", i + 1,
			       crypto_tfm_alg_driver_name(crypto_akcipher_tfm(tfm)), err);
			break;
		}
	}

	crypto_free_akcipher(tfm);
	return err;
}

static int do_test_kpp(struct crypto_kpp *tfm, const struct kpp_testvec *vec, const char *alg)
{
	struct kpp_request *req;
	void *input_buf = nullptr;
	void *output_buf = nullptr;
	void *a_public = nullptr;
	void *a_ss = nullptr;
	void *shared_secret = nullptr;
	struct crypto_wait wait;
	unsigned int out_len_max;
	int err = -ENOMEM;
	struct scatterlist src, dst;

	req = kpp_request_alloc(tfm, GFP_KERNEL);
	if (!req)
		return err;

	crypto_init_wait(&wait);

	err = crypto_kpp_set_secret(tfm, vec->secret, vec->secret_size);
	if (err < 0)
		goto free_req;

	out_len_max = crypto_kpp_maxsize(tfm);
	if (vec->expected_a_public_size > out_len_max || vec->expected_ss_size > out_len_max) {
		err = -EINVAL;
		goto free_req;
	}
	output_buf = kzalloc(out_len_max, GFP_KERNEL);
	if (!output_buf) {
		err = -ENOMEM;
		goto free_req;
	}

	kpp_request_set_input(req, nullptr, 0);
	sg_init_one(&dst, output_buf, out_len_max);
	kpp_request_set_output(req, &dst, out_len_max);
	kpp_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);

	err = crypto_wait_req(crypto_kpp_generate_public_key(req), &wait);
	if (err) {
		pr_err("alg: %s: Party A: generate public key test failed. err %d\n", alg, err);
		goto free_output;
	}

	if (vec->genkey) {
		a_public = kmemdup(sg_virt(req->dst), out_len_max, GFP_KERNEL);
		if (!a_public) {
			err = -ENOMEM;
			goto free_output;
		}
	} else if (memcmp(vec->expected_a_public, sg_virt(req->dst),
			  vec->expected_a_public_size)) {
		pr_err("alg: %s: Party A: generate public key test failed. Invalid output\n", alg);
		err = -EINVAL;
		goto free_output;
	}

	input_buf = kmemdup(vec->b_public, vec->b_public_size, GFP_KERNEL);
	if (!input_buf) {
		err = -ENOMEM;
		goto free_output;
	}

	sg_init_one(&src, input_buf, vec->b_public_size);
	sg_init_one(&dst, output_buf, out_len_max);
	kpp_request_set_input(req, &src, vec->b_public_size);
	kpp_request_set_output(req, &dst, out_len_max);
	kpp_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);
	err = crypto_wait_req(crypto_kpp_compute_shared_secret(req), &wait);
	if (err) {
		pr_err("alg: %s: Party A: compute shared secret test failed. err %d\n", alg, err);
		goto free_all;
	}

	if (vec->genkey) {
		a_ss = kmemdup(sg_virt(req->dst), vec->expected_ss_size, GFP_KERNEL);
		if (!a_ss) {
			err = -ENOMEM;
			goto free_all;
		}

		/* Party B's secret from A's public value. */
		err = crypto_kpp_set_secret(tfm, vec->b_secret, vec->b_secret_size);
		if (err < 0)
			goto free_all;

		sg_init_one(&src, a_public, vec->expected_a_public_size);
		sg_init_one(&dst, output_buf, out_len_max);
		kpp_request_set_input(req, &src, vec->expected_a_public_size);
		kpp_request_set_output(req, &dst, out_len_max);
		kpp_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);
		err = crypto_wait_req(crypto_kpp_compute_shared_secret(req), &wait);
		if (err) {
			pr_err("alg: %s: Party B: compute shared secret failed. err %d\n", alg, err);
			goto free_all;
		}

		shared_secret = a_ss;
	} else {
		shared_secret = (void *)vec->expected_ss;
	}

	if (memcmp(shared_secret, sg_virt(req->dst), vec->expected_ss_size)) {
		pr_err("alg: %s: compute shared secret test failed. Invalid output\n", alg);
		err = -EINVAL;
	}

free_all:
	kzfree(a_ss);
	kfree(input_buf);
free_output:
	kfree(a_public);
	kzfree(output_buf);
free_req:
	kpp_request_free(req);
	return err;
}

extern "C" int alg_test_kpp(const struct alg_test_desc *desc, const char *driver, u32 type,
			    u32 mask)
{
	struct crypto_kpp *tfm;
	int err = 0;

	tfm = crypto_alloc_kpp(driver, type, mask);
	if (IS_ERR(tfm)) {
		pr_err("alg: kpp: Failed to load tfm for %s: %ld\n", driver, PTR_ERR(tfm));
		return PTR_ERR(tfm);
	}

	for (unsigned int i = 0; i < desc->suite.kpp.count; i++) {
		err = do_test_kpp(tfm, &desc->suite.kpp.vecs[i], desc->alg);
		if (err) {
			pr_err("alg: %s: test failed on vector %d, err=%d\n", desc->alg, i + 1, err);
			break;
		}
	}

	crypto_free_kpp(tfm);
	return err;
}

extern "C" int alg_test_null(const struct alg_test_desc *desc, const char *driver, u32 type,
			     u32 mask)
{
	return 0;
}

/* --- The table --- */

#include "testmgr_vectors.h"
#include "testmgr_pk_vectors.h"

#define __VECS(tv) { tv, ARRAY_SIZE(tv) }
/* Temporary: the row's algorithm is not in the image; its n published
 * vectors come with it. */
#define NO_VECS_YET(n) { nullptr, 0 }

extern "C" const struct alg_test_desc alg_test_descs[ALG_TEST_DESCS_COUNT] = {
	{
		.alg = "aegis128",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(24), .dec = NO_VECS_YET(24) } },
	},
	{
		.alg = "aegis128l",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(24), .dec = NO_VECS_YET(24) } },
	},
	{
		.alg = "aegis256",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(24), .dec = NO_VECS_YET(24) } },
	},
	{
		.alg = "ansi_cprng",
		.test = alg_test_cprng,
		.suite = { .cprng = NO_VECS_YET(6) },
	},
	{
		.alg = "authenc(hmac(md5),ecb(cipher_null))",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(2), .dec = NO_VECS_YET(2) } },
	},
	{
		.alg = "authenc(hmac(sha1),cbc(aes))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(7), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha1),cbc(des))",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha1),cbc(des3_ede))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha1),ctr(aes))",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "authenc(hmac(sha1),ecb(cipher_null))",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(2), .dec = NO_VECS_YET(2) } },
	},
	{
		.alg = "authenc(hmac(sha1),rfc3686(ctr(aes)))",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "authenc(hmac(sha224),cbc(des))",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha224),cbc(des3_ede))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha256),cbc(aes))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(7), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha256),cbc(des))",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha256),cbc(des3_ede))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha256),ctr(aes))",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "authenc(hmac(sha256),rfc3686(ctr(aes)))",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "authenc(hmac(sha384),cbc(des))",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha384),cbc(des3_ede))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha384),ctr(aes))",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "authenc(hmac(sha384),rfc3686(ctr(aes)))",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "authenc(hmac(sha512),cbc(aes))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(7), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha512),cbc(des))",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha512),cbc(des3_ede))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(0) } },
	},
	{
		.alg = "authenc(hmac(sha512),ctr(aes))",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "authenc(hmac(sha512),rfc3686(ctr(aes)))",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "cbc(aes)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "cbc(anubis)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "cbc(blowfish)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "cbc(camellia)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(3) },
	},
	{
		.alg = "cbc(cast5)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(1) },
	},
	{
		.alg = "cbc(cast6)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(1) },
	},
	{
		.alg = "cbc(des)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(6) },
	},
	{
		.alg = "cbc(des3_ede)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "cbc(paes)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "cbc(serpent)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(1) },
	},
	{
		.alg = "cbc(twofish)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "cbcmac(aes)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "ccm(aes)",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(14), .dec = NO_VECS_YET(17) } },
	},
	{
		.alg = "cfb(aes)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "chacha20",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "cmac(aes)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "cmac(des3_ede)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "compress_null",
		.test = alg_test_null,
	},
	{
		.alg = "crc32",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(16) },
	},
	{
		.alg = "crc32c",
		.test = alg_test_crc32c,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(16) },
	},
	{
		.alg = "crct10dif",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = __VECS(crct10dif_tv_template) },
	},
	{
		.alg = "ctr(aes)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "ctr(blowfish)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(3) },
	},
	{
		.alg = "ctr(camellia)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(3) },
	},
	{
		.alg = "ctr(cast5)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "ctr(cast6)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "ctr(des)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "ctr(des3_ede)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "ctr(paes)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "ctr(serpent)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(3) },
	},
	{
		.alg = "ctr(twofish)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(3) },
	},
	{
		.alg = "cts(cbc(aes))",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(6) },
	},
	{
		.alg = "deflate",
		.test = alg_test_comp,
		.fips_allowed = 1,
		.suite = { .comp = { .comp = __VECS(deflate_comp_tv_template),
				     .decomp = __VECS(deflate_decomp_tv_template) } },
	},
	{
		.alg = "dh",
		.test = alg_test_kpp,
		.fips_allowed = 1,
		.suite = { .kpp = __VECS(dh_tv_template) },
	},
	{
		.alg = "digest_null",
		.test = alg_test_null,
	},
	{
		.alg = "drbg_nopr_ctr_aes128",
		.test = alg_test_drbg,
		.fips_allowed = 1,
		.suite = { .drbg = NO_VECS_YET(4) },
	},
	{
		.alg = "drbg_nopr_ctr_aes192",
		.test = alg_test_drbg,
		.fips_allowed = 1,
		.suite = { .drbg = NO_VECS_YET(1) },
	},
	{
		.alg = "drbg_nopr_ctr_aes256",
		.test = alg_test_drbg,
		.fips_allowed = 1,
		.suite = { .drbg = NO_VECS_YET(1) },
	},
	{
		.alg = "drbg_nopr_hmac_sha1",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_nopr_hmac_sha256",
		.test = alg_test_drbg,
		.fips_allowed = 1,
		.suite = { .drbg = NO_VECS_YET(4) },
	},
	{
		.alg = "drbg_nopr_hmac_sha384",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_nopr_hmac_sha512",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_nopr_sha1",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_nopr_sha256",
		.test = alg_test_drbg,
		.fips_allowed = 1,
		.suite = { .drbg = NO_VECS_YET(4) },
	},
	{
		.alg = "drbg_nopr_sha384",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_nopr_sha512",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_pr_ctr_aes128",
		.test = alg_test_drbg,
		.fips_allowed = 1,
		.suite = { .drbg = NO_VECS_YET(4) },
	},
	{
		.alg = "drbg_pr_ctr_aes192",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_pr_ctr_aes256",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_pr_hmac_sha1",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_pr_hmac_sha256",
		.test = alg_test_drbg,
		.fips_allowed = 1,
		.suite = { .drbg = NO_VECS_YET(4) },
	},
	{
		.alg = "drbg_pr_hmac_sha384",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_pr_hmac_sha512",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_pr_sha1",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_pr_sha256",
		.test = alg_test_drbg,
		.fips_allowed = 1,
		.suite = { .drbg = NO_VECS_YET(4) },
	},
	{
		.alg = "drbg_pr_sha384",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "drbg_pr_sha512",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "ecb(aes)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = __VECS(aes_tv_template) },
	},
	{
		.alg = "ecb(anubis)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "ecb(arc4)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(7) },
	},
	{
		.alg = "ecb(blowfish)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(7) },
	},
	{
		.alg = "ecb(camellia)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecb(cast5)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecb(cast6)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecb(cipher_null)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "ecb(des)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(13) },
	},
	{
		.alg = "ecb(des3_ede)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecb(fcrypt)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(1) },
	},
	{
		.alg = "ecb(khazad)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "ecb(paes)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "ecb(seed)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecb(serpent)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "ecb(sm4)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "ecb(tea)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecb(tnepres)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(8) },
	},
	{
		.alg = "ecb(twofish)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecb(xeta)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecb(xtea)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(4) },
	},
	{
		.alg = "ecdh",
		.test = alg_test_kpp,
		.fips_allowed = 1,
		.suite = { .kpp = NO_VECS_YET(3) },
	},
	{
		.alg = "gcm(aes)",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(9), .dec = NO_VECS_YET(8) } },
	},
	{
		.alg = "ghash",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "hmac(md5)",
		.test = alg_test_hash,
		.suite = { .hash = __VECS(hmac_md5_tv_template) },
	},
	{
		.alg = "hmac(rmd128)",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(7) },
	},
	{
		.alg = "hmac(rmd160)",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(7) },
	},
	{
		.alg = "hmac(sha1)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = __VECS(hmac_sha1_tv_template) },
	},
	{
		.alg = "hmac(sha224)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = __VECS(hmac_sha224_tv_template) },
	},
	{
		.alg = "hmac(sha256)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = __VECS(hmac_sha256_tv_template) },
	},
	{
		.alg = "hmac(sha3-224)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "hmac(sha3-256)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "hmac(sha3-384)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "hmac(sha3-512)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "hmac(sha384)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "hmac(sha512)",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "jitterentropy_rng",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "kw(aes)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(2) },
	},
	{
		.alg = "lrw(aes)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(8) },
	},
	{
		.alg = "lrw(camellia)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(8) },
	},
	{
		.alg = "lrw(cast6)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(1) },
	},
	{
		.alg = "lrw(serpent)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(8) },
	},
	{
		.alg = "lrw(twofish)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(8) },
	},
	{
		.alg = "lz4",
		.test = alg_test_comp,
		.fips_allowed = 1,
		.suite = { .comp = { .comp = NO_VECS_YET(1), .decomp = NO_VECS_YET(1) } },
	},
	{
		.alg = "lz4hc",
		.test = alg_test_comp,
		.fips_allowed = 1,
		.suite = { .comp = { .comp = NO_VECS_YET(1), .decomp = NO_VECS_YET(1) } },
	},
	{
		.alg = "lzo",
		.test = alg_test_comp,
		.fips_allowed = 1,
		.suite = { .comp = { .comp = __VECS(lzo_comp_tv_template),
				     .decomp = __VECS(lzo_decomp_tv_template) } },
	},
	{
		.alg = "md4",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(7) },
	},
	{
		.alg = "md5",
		.test = alg_test_hash,
		.suite = { .hash = __VECS(md5_tv_template) },
	},
	{
		.alg = "michael_mic",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "morus1280",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(50), .dec = NO_VECS_YET(50) } },
	},
	{
		.alg = "morus640",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(25), .dec = NO_VECS_YET(25) } },
	},
	{
		.alg = "ofb(aes)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(1) },
	},
	{
		.alg = "ofb(paes)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "pcbc(fcrypt)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "pkcs1pad(rsa,sha224)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "pkcs1pad(rsa,sha256)",
		.test = alg_test_akcipher,
		.fips_allowed = 1,
		.suite = { .akcipher = __VECS(pkcs1pad_rsa_tv_template) },
	},
	{
		.alg = "pkcs1pad(rsa,sha384)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "pkcs1pad(rsa,sha512)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "poly1305",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(12) },
	},
	{
		.alg = "rfc3686(ctr(aes))",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(7) },
	},
	{
		.alg = "rfc4106(gcm(aes))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(23), .dec = NO_VECS_YET(23) } },
	},
	{
		.alg = "rfc4309(ccm(aes))",
		.test = alg_test_aead,
		.fips_allowed = 1,
		.suite = { .aead = { .enc = NO_VECS_YET(23), .dec = NO_VECS_YET(23) } },
	},
	{
		.alg = "rfc4543(gcm(aes))",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(2) } },
	},
	{
		.alg = "rfc7539(chacha20,poly1305)",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(2), .dec = NO_VECS_YET(2) } },
	},
	{
		.alg = "rfc7539esp(chacha20,poly1305)",
		.test = alg_test_aead,
		.suite = { .aead = { .enc = NO_VECS_YET(1), .dec = NO_VECS_YET(1) } },
	},
	{
		.alg = "rmd128",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(10) },
	},
	{
		.alg = "rmd160",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(10) },
	},
	{
		.alg = "rmd256",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(8) },
	},
	{
		.alg = "rmd320",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(8) },
	},
	{
		.alg = "rsa",
		.test = alg_test_akcipher,
		.fips_allowed = 1,
		.suite = { .akcipher = __VECS(rsa_tv_template) },
	},
	{
		.alg = "salsa20",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "sha1",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = __VECS(sha1_tv_template) },
	},
	{
		.alg = "sha224",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = __VECS(sha224_tv_template) },
	},
	{
		.alg = "sha256",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = __VECS(sha256_tv_template) },
	},
	{
		.alg = "sha3-224",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "sha3-256",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "sha3-384",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "sha3-512",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(4) },
	},
	{
		.alg = "sha384",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "sha512",
		.test = alg_test_hash,
		.fips_allowed = 1,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "sm3",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "tgr128",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "tgr160",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "tgr192",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "vmac64(aes)",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(15) },
	},
	{
		.alg = "wp256",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(8) },
	},
	{
		.alg = "wp384",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(8) },
	},
	{
		.alg = "wp512",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(8) },
	},
	{
		.alg = "xcbc(aes)",
		.test = alg_test_hash,
		.suite = { .hash = NO_VECS_YET(6) },
	},
	{
		.alg = "xts(aes)",
		.test = alg_test_skcipher,
		.fips_allowed = 1,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "xts(camellia)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "xts(cast6)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(1) },
	},
	{
		.alg = "xts(paes)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "xts(serpent)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "xts(twofish)",
		.test = alg_test_skcipher,
		.suite = { .cipher = NO_VECS_YET(5) },
	},
	{
		.alg = "xts4096(paes)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "xts512(paes)",
		.test = alg_test_null,
		.fips_allowed = 1,
	},
	{
		.alg = "zlib-deflate",
		.test = alg_test_comp,
		.fips_allowed = 1,
		.suite = { .comp = { .comp = __VECS(zlib_deflate_comp_tv_template),
				     .decomp = __VECS(zlib_deflate_decomp_tv_template) } },
	},
	{
		.alg = "zstd",
		.test = alg_test_comp,
		.fips_allowed = 1,
		.suite = { .comp = { .comp = NO_VECS_YET(2), .decomp = NO_VECS_YET(2) } },
	},
};

static bool alg_test_descs_checked;

extern "C" int alg_check_test_descs_order(const struct alg_test_desc *descs, unsigned int count)
{
	int faults = 0;

	for (unsigned int i = 1; i < count; i++) {
		int diff = strcmp(descs[i - 1].alg, descs[i].alg);

		if (WARN_ON(diff > 0)) {
			pr_warn("testmgr: alg_test_descs entries in wrong order: '%s' before '%s'\n",
				descs[i - 1].alg, descs[i].alg);
			faults++;
		}

		if (WARN_ON(diff == 0)) {
			pr_warn("testmgr: duplicate alg_test_descs entry: '%s'\n", descs[i].alg);
			faults++;
		}
	}
	return faults;
}

extern "C" int alg_find_test(const char *alg)
{
	int start = 0;
	int end = ARRAY_SIZE(alg_test_descs);

	while (start < end) {
		int i = (start + end) / 2;
		int diff = strcmp(alg_test_descs[i].alg, alg);

		if (diff > 0) {
			end = i;
			continue;
		}

		if (diff < 0) {
			start = i + 1;
			continue;
		}

		return i;
	}

	return -1;
}

extern "C" int alg_test(const char *driver, const char *alg, u32 type, u32 mask)
{
	int i;
	int j;
	int rc;

	if (notests) {
		pr_info_once("alg: self-tests disabled\n");
		return 0;
	}

	if (!alg_test_descs_checked) {
		alg_test_descs_checked = true;
		alg_check_test_descs_order(alg_test_descs, ARRAY_SIZE(alg_test_descs));
	}

	/* A single-block cipher is tested through its ECB row. */
	if ((type & CRA_TYPE_MASK) == CRA_TYPE_CIPHER) {
		char nalg[CRYPTO_MAX_ALG_NAME];

		if (snprintf(nalg, sizeof(nalg), "ecb(%s)", alg) >= (int)sizeof(nalg))
			return -ENAMETOOLONG;

		i = alg_find_test(nalg);
		if (i < 0)
			goto notest;

		return alg_test_cipher(alg_test_descs + i, driver, type, mask);
	}

	i = alg_find_test(alg);
	j = alg_find_test(driver);
	if (i < 0 && j < 0)
		goto notest;

	rc = 0;
	if (i >= 0)
		rc |= alg_test_descs[i].test(alg_test_descs + i, driver, type, mask);
	if (j >= 0 && j != i)
		rc |= alg_test_descs[j].test(alg_test_descs + j, driver, type, mask);

	return rc;

notest:
	pr_info("alg: No test for %s (%s)\n", alg, driver);
	return 0;
}
EXPORT_SYMBOL_GPL(alg_test);
