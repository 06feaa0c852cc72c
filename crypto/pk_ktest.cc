/* In-kernel suite of the public-key algorithms: "rsa-generic",
 * "dh-generic" and "pkcs1pad(rsa,sha256)" passed their self-tests at
 * start-up; RSA key sizes, message bounds and round trips; the PKCS #1
 * v1.5 blocks pkcs1pad builds, checked by opening them with raw RSA, and
 * hand-made blocks it must refuse; a fake inner cipher whose blocks are
 * too large; Diffie-Hellman prime sizes, peer-value checks and a shared
 * secret of two parties; and the /proc/crypto lines of both kinds. */
#include <crypto/dh.h>
#include <crypto/internal/akcipher.h>
#include <crypto/kpp.h>
#include <tarel/err.h>
#include <tarel/gfp.h>
#include <tarel/ktest.h>
#include <tarel/scatterlist.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

#include "pk_ktest_keys.h"
#include "proc_text_ktest.h"

/* --- Helpers --- */

enum ak_op { AK_ENCRYPT, AK_DECRYPT, AK_SIGN, AK_VERIFY };

/* Runs one request from src (slen bytes) into dst (room *dlen bytes, the
 * output length on return), both copied through heap buffers so the
 * scatter lists map them. */
static int ak_run(struct crypto_akcipher *tfm, enum ak_op op, const void *src, unsigned int slen,
		  void *dst, unsigned int *dlen)
{
	struct akcipher_request *req = akcipher_request_alloc(tfm, GFP_KERNEL);
	u8 *in = (u8 *)kmalloc(slen + 1, GFP_KERNEL);
	u8 *out = (u8 *)kmalloc(*dlen + 1, GFP_KERNEL);
	struct scatterlist sg_in, sg_out;
	struct crypto_wait wait;
	int err = -ENOMEM;

	if (!req || !in || !out)
		goto out;

	memcpy(in, src, slen);
	memcpy(out, dst, *dlen);
	sg_init_one(&sg_in, in, slen);
	sg_init_one(&sg_out, out, *dlen);
	crypto_init_wait(&wait);
	akcipher_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);
	akcipher_request_set_crypt(req, &sg_in, &sg_out, slen, *dlen);

	switch (op) {
	case AK_ENCRYPT:
		err = crypto_akcipher_encrypt(req);
		break;
	case AK_DECRYPT:
		err = crypto_akcipher_decrypt(req);
		break;
	case AK_SIGN:
		err = crypto_akcipher_sign(req);
		break;
	case AK_VERIFY:
		err = crypto_akcipher_verify(req);
		break;
	}
	err = crypto_wait_req(err, &wait);
	memcpy(dst, out, *dlen);
	*dlen = req->dst_len;
out:
	kfree(out);
	kfree(in);
	akcipher_request_free(req);
	return err;
}

static struct crypto_akcipher *ak_with_key(const char *name, const u8 *key, unsigned int len,
					   bool priv, int *err)
{
	struct crypto_akcipher *tfm = crypto_alloc_akcipher(name, 0, 0);

	if (IS_ERR(tfm)) {
		*err = PTR_ERR(tfm);
		return nullptr;
	}
	*err = priv ? crypto_akcipher_set_priv_key(tfm, key, len) :
		      crypto_akcipher_set_pub_key(tfm, key, len);
	return tfm;
}

/* The block a 256-byte RSA result holds: raw RSA over the whole block. */
struct rsa_pair {
	struct crypto_akcipher *raw, *pad;

	rsa_pair() : raw(nullptr), pad(nullptr) {}
	~rsa_pair()
	{
		if (raw)
			crypto_free_akcipher(raw);
		if (pad)
			crypto_free_akcipher(pad);
	}
	bool init(struct ktest_case *tc)
	{
		int err;

		raw = ak_with_key("rsa", pk_rsa2048_priv, sizeof(pk_rsa2048_priv), true, &err);
		KTEST_EXPECT_EQ(tc, err, 0);
		if (!raw || err)
			return false;
		pad = ak_with_key("pkcs1pad(rsa,sha256)", pk_rsa2048_priv, sizeof(pk_rsa2048_priv),
				  true, &err);
		KTEST_EXPECT_EQ(tc, err, 0);
		return pad && !err;
	}
};

/* Leading zeros then a message, in n bytes. */
static bool zeros_then(const u8 *buf, unsigned int n, const u8 *msg, unsigned int mlen)
{
	return mlen <= n && !memchr_inv(buf, 0, n - mlen) && !memcmp(buf + n - mlen, msg, mlen);
}

static const u8 sha256_prefix[19] = { 0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
				      0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
				      0x01, 0x05, 0x00, 0x04, 0x20 };

/* --- Start-up --- */

static void startup_algorithms_tested_and_usable(struct ktest_case *tc)
{
	static const struct {
		const char *name, *driver;
		bool kpp;
	} algs[] = {
		{ "rsa", "rsa-generic", false },
		{ "dh", "dh-generic", true },
		{ "pkcs1pad(rsa,sha256)", "pkcs1pad(rsa-generic,sha256)", false },
	};
	char *text = (char *)vmalloc(TEXT_SIZE);

	for (const auto &a : algs) {
		struct crypto_tfm *base;

		if (a.kpp) {
			struct crypto_kpp *tfm = crypto_alloc_kpp(a.name, 0, 0);

			KTEST_ASSERT(tc, !IS_ERR(tfm));
			base = crypto_kpp_tfm(tfm);
			KTEST_EXPECT(tc, !strcmp(crypto_tfm_alg_driver_name(base), a.driver));
			crypto_free_kpp(tfm);
		} else {
			struct crypto_akcipher *tfm = crypto_alloc_akcipher(a.name, 0, 0);

			KTEST_ASSERT(tc, !IS_ERR(tfm));
			base = crypto_akcipher_tfm(tfm);
			if (strcmp(crypto_tfm_alg_driver_name(base), a.driver))
				ktest_note(tc, "%s is %s", a.name, crypto_tfm_alg_driver_name(base));
			KTEST_EXPECT(tc, !strcmp(crypto_tfm_alg_driver_name(base), a.driver));
			crypto_free_akcipher(tfm);
		}
	}

	static const struct {
		const char *driver, *lines;
	} rows[] = {
		{ "rsa-generic", "type         : akcipher\n" },
		{ "rsa-generic", "priority     : 100\n" },
		{ "rsa-generic", "selftest     : passed\n" },
		{ "dh-generic", "type         : kpp\n" },
		{ "dh-generic", "priority     : 100\n" },
		{ "dh-generic", "selftest     : passed\n" },
		{ "pkcs1pad(rsa-generic,sha256)", "selftest     : passed\n" },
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

/* --- RSA --- */

static void rsa_key_sizes_by_whole_limbs(struct ktest_case *tc)
{
	static const struct {
		const char *what;
		const u8 *key;
		unsigned int len;
		int err;
		unsigned int max_size;
	} keys[] = {
		{ "2047-bit modulus is a 2048-bit key", pk_rsa2047_pub, sizeof(pk_rsa2047_pub), 0, 256 },
		{ "2112-bit modulus (33 limbs)", pk_rsa2112_pub, sizeof(pk_rsa2112_pub), -EINVAL, 0 },
		{ "exponent longer than the modulus", pk_rsa_long_e_pub, sizeof(pk_rsa_long_e_pub),
		  -EINVAL, 0 },
		{ "a truncated key", pk_rsa1024_pub, 40, -EBADMSG, 0 },
	};
	struct crypto_akcipher *tfm = crypto_alloc_akcipher("rsa", 0, 0);
	u8 *buf = (u8 *)kzalloc(512, GFP_KERNEL);

	KTEST_ASSERT(tc, !IS_ERR(tfm) && buf);
	for (const auto &k : keys) {
		int err = crypto_akcipher_set_pub_key(tfm, k.key, k.len);

		if (err != k.err)
			ktest_note(tc, "%s: %d", k.what, err);
		KTEST_EXPECT_EQ(tc, err, k.err);
		KTEST_EXPECT_EQ(tc, crypto_akcipher_maxsize(tfm), k.max_size);
		if (k.err) {
			/* The transform keeps no key. */
			unsigned int dlen = 512;

			buf[0] = 1;
			KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_ENCRYPT, buf, 8, buf, &dlen), -EINVAL);
		}
	}
	crypto_free_akcipher(tfm);
	kfree(buf);
}

static void rsa_message_bounds_and_padding(struct ktest_case *tc)
{
	int err;
	struct crypto_akcipher *tfm = ak_with_key("rsa", pk_rsa2048_pub, sizeof(pk_rsa2048_pub),
						  false, &err);
	u8 *msg = (u8 *)kzalloc(256, GFP_KERNEL);
	u8 *out = (u8 *)kmalloc(256, GFP_KERNEL);
	unsigned int dlen;

	KTEST_ASSERT(tc, tfm && !err && msg && out);

	/* m = n is out of range. */
	dlen = 256;
	KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_ENCRYPT, pk_rsa2048_n, 256, out, &dlen), -EINVAL);

	/* 0^e = 0 and 1^e = 1, left-padded to the destination. */
	static const u8 small[] = { 0, 1 };
	for (u8 m : small) {
		msg[255] = m;
		memset(out, 0xaa, 256);
		dlen = 256;
		KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_ENCRYPT, msg, 256, out, &dlen), 0);
		KTEST_EXPECT_EQ(tc, dlen, 256u);
		KTEST_EXPECT(tc, zeros_then(out, 256, &m, 1));
	}

	/* Only a public key: the private operations refuse. */
	dlen = 256;
	KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_DECRYPT, msg, 256, out, &dlen), -EINVAL);
	dlen = 256;
	KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_SIGN, msg, 256, out, &dlen), -EINVAL);

	/* A destination shorter than the result's limbs: 2^e mod n is
	 * full-size for this key. */
	msg[255] = 2;
	dlen = 255;
	KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_ENCRYPT, msg, 256, out, &dlen), -EOVERFLOW);

	crypto_free_akcipher(tfm);
	kfree(out);
	kfree(msg);
}

static void rsa_round_trips_by_key_size(struct ktest_case *tc)
{
	static const struct {
		const u8 *key;
		unsigned int len, size;
	} keys[] = {
		{ pk_rsa1024_priv, sizeof(pk_rsa1024_priv), 128 },
		{ pk_rsa2048_priv, sizeof(pk_rsa2048_priv), 256 },
		{ pk_rsa2047_priv, sizeof(pk_rsa2047_priv), 256 },
		{ pk_rsa4096_priv, sizeof(pk_rsa4096_priv), 512 },
	};
	static const u8 msg[] = "round trip through both exponents";
	u8 *c = (u8 *)kmalloc(512, GFP_KERNEL);
	u8 *m = (u8 *)kmalloc(512, GFP_KERNEL);

	KTEST_ASSERT(tc, c && m);
	for (const auto &k : keys) {
		int err;
		struct crypto_akcipher *tfm = ak_with_key("rsa", k.key, k.len, true, &err);
		unsigned int dlen = k.size;

		KTEST_ASSERT(tc, tfm && !err);
		KTEST_EXPECT_EQ(tc, crypto_akcipher_maxsize(tfm), k.size);
		KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_ENCRYPT, msg, sizeof(msg), c, &dlen), 0);
		KTEST_EXPECT(tc, memcmp(c + k.size - sizeof(msg), msg, sizeof(msg)));
		dlen = k.size;
		KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_DECRYPT, c, k.size, m, &dlen), 0);
		KTEST_EXPECT(tc, zeros_then(m, k.size, msg, sizeof(msg)));
		crypto_free_akcipher(tfm);
	}
	kfree(m);
	kfree(c);
}

/* --- pkcs1pad --- */

static void pkcs1pad_encryption_blocks(struct ktest_case *tc)
{
	rsa_pair p;
	u8 *msg = (u8 *)kmalloc(300, GFP_KERNEL);
	u8 *c = (u8 *)kmalloc(300, GFP_KERNEL);
	u8 *block = (u8 *)kmalloc(256, GFP_KERNEL);
	unsigned int dlen;

	KTEST_ASSERT(tc, msg && c && block && p.init(tc));
	KTEST_EXPECT_EQ(tc, crypto_akcipher_maxsize(p.pad), 256u);
	for (int i = 0; i < 300; i++)
		msg[i] = (u8)(i * 7 + 1);

	dlen = 256;
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_ENCRYPT, msg, 246, c, &dlen), -EOVERFLOW);
	dlen = 255;
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_ENCRYPT, msg, 245, c, &dlen), -EOVERFLOW);
	KTEST_EXPECT_EQ(tc, dlen, 256u);

	/* 245 bytes leave exactly 8 padding bytes; 16 leave 237. */
	static const unsigned int lens[] = { 245, 16 };
	for (unsigned int mlen : lens) {
		dlen = 256;
		KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_ENCRYPT, msg, mlen, c, &dlen), 0);
		KTEST_EXPECT_EQ(tc, dlen, 256u);

		/* Opened with raw RSA: 00 02, non-zero padding, 00, message. */
		unsigned int blen = 256;
		KTEST_ASSERT(tc, ak_run(p.raw, AK_DECRYPT, c, 256, block, &blen) == 0);
		const unsigned int ps = 256 - 3 - mlen;
		KTEST_EXPECT_EQ(tc, block[0], 0);
		KTEST_EXPECT_EQ(tc, block[1], 2);
		KTEST_EXPECT(tc, !memchr(block + 2, 0, ps));
		KTEST_EXPECT_EQ(tc, block[2 + ps], 0);
		KTEST_EXPECT(tc, !memcmp(block + 3 + ps, msg, mlen));

		/* And back through pkcs1pad. */
		u8 out[16];
		dlen = sizeof(out);
		int err = ak_run(p.pad, AK_DECRYPT, c, 256, out, &dlen);
		if (mlen > sizeof(out)) {
			KTEST_EXPECT_EQ(tc, err, -EOVERFLOW);
			KTEST_EXPECT_EQ(tc, dlen, mlen);
		} else {
			KTEST_EXPECT_EQ(tc, err, 0);
			KTEST_EXPECT_EQ(tc, dlen, mlen);
			KTEST_EXPECT(tc, !memcmp(out, msg, mlen));
		}
	}

	/* A longer destination: the block is the first 256 bytes, the rest
	 * is untouched, and the reported length is the key size. */
	memset(c, 0xaa, 300);
	dlen = 300;
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_ENCRYPT, msg, 20, c, &dlen), 0);
	KTEST_EXPECT_EQ(tc, dlen, 256u);
	KTEST_EXPECT(tc, !memchr_inv(c + 256, 0xaa, 44));
	unsigned int blen = 256;
	KTEST_EXPECT_EQ(tc, ak_run(p.raw, AK_DECRYPT, c, 256, block, &blen), 0);
	KTEST_EXPECT(tc, block[0] == 0 && block[1] == 2 && !memcmp(block + 236, msg, 20));

	kfree(block);
	kfree(c);
	kfree(msg);
}

static void pkcs1pad_signature_blocks(struct ktest_case *tc)
{
	rsa_pair p;
	u8 digest[32];
	u8 *sig = (u8 *)kmalloc(300, GFP_KERNEL);
	u8 *block = (u8 *)kmalloc(256, GFP_KERNEL);
	unsigned int dlen;

	KTEST_ASSERT(tc, sig && block && p.init(tc));
	for (int i = 0; i < 32; i++)
		digest[i] = (u8)(0xc0 + i);

	dlen = 256;
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_SIGN, digest, 32, sig, &dlen), 0);
	KTEST_EXPECT_EQ(tc, dlen, 256u);

	/* Opened with raw RSA: 00 01, 202 x ff, 00, the prefix, the digest. */
	unsigned int blen = 256;
	KTEST_ASSERT(tc, ak_run(p.raw, AK_VERIFY, sig, 256, block, &blen) == 0);
	KTEST_EXPECT(tc, block[0] == 0 && block[1] == 1);
	KTEST_EXPECT(tc, !memchr_inv(block + 2, 0xff, 202));
	KTEST_EXPECT_EQ(tc, block[204], 0);
	KTEST_EXPECT(tc, !memcmp(block + 205, sha256_prefix, 19));
	KTEST_EXPECT(tc, !memcmp(block + 224, digest, 32));

	/* Verify hands back the digest. */
	u8 out[32];
	dlen = sizeof(out);
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_VERIFY, sig, 256, out, &dlen), 0);
	KTEST_EXPECT_EQ(tc, dlen, 32u);
	KTEST_EXPECT(tc, !memcmp(out, digest, 32));

	/* One byte short of the key. */
	dlen = sizeof(out);
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_VERIFY, sig, 255, out, &dlen), -EINVAL);

	/* Too long a digest for the block. */
	u8 *big = (u8 *)kzalloc(256, GFP_KERNEL);
	KTEST_ASSERT(tc, big);
	dlen = 256;
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_SIGN, big, 256 - 19 - 10, sig, &dlen), -EOVERFLOW);
	dlen = 256;
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_SIGN, big, 256 - 19 - 11, sig, &dlen), 0);
	kfree(big);

	/* A longer destination for sign, as for encrypt. */
	memset(sig, 0x55, 300);
	dlen = 300;
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_SIGN, digest, 32, sig, &dlen), 0);
	KTEST_EXPECT_EQ(tc, dlen, 256u);
	KTEST_EXPECT(tc, !memchr_inv(sig + 256, 0x55, 44));
	dlen = sizeof(out);
	KTEST_EXPECT_EQ(tc, ak_run(p.pad, AK_VERIFY, sig, 256, out, &dlen), 0);

	kfree(block);
	kfree(sig);
}

enum block_kind { DECRYPT_BLOCK, SIGNATURE_BLOCK };

/* Hand-made blocks, turned into ciphertexts or signatures with raw RSA. */
static void pkcs1pad_refuses_malformed_blocks(struct ktest_case *tc)
{
	struct {
		const char *what;
		enum block_kind kind;
		u8 type;
		unsigned int ps;   /* padding bytes before the separator */
		bool bad_prefix;
		int err;
		unsigned int out_len;
	} const cases[] = {
		{ "7 padding bytes", DECRYPT_BLOCK, 2, 7, false, -EINVAL, 0 },
		{ "8 padding bytes", DECRYPT_BLOCK, 2, 8, false, 0, 245 },
		{ "separator as the last byte", DECRYPT_BLOCK, 2, 253, false, 0, 0 },
		{ "no separator", DECRYPT_BLOCK, 2, 254, false, -EINVAL, 0 },
		{ "type 1 to decrypt", DECRYPT_BLOCK, 1, 20, false, -EINVAL, 0 },
		{ "type 2 in a signature", SIGNATURE_BLOCK, 2, 202, false, -EBADMSG, 0 },
		{ "7 bytes 0xff", SIGNATURE_BLOCK, 1, 7, false, -EBADMSG, 0 },
		{ "wrong DigestInfo prefix", SIGNATURE_BLOCK, 1, 202, true, -EBADMSG, 0 },
		{ "prefix cut by the block's end", SIGNATURE_BLOCK, 1, 240, false, -EBADMSG, 0 },
		{ "a good signature", SIGNATURE_BLOCK, 1, 202, false, 0, 32 },
	};
	rsa_pair p;
	u8 *block = (u8 *)kmalloc(256, GFP_KERNEL);
	u8 *c = (u8 *)kmalloc(256, GFP_KERNEL);
	u8 *out = (u8 *)kmalloc(256, GFP_KERNEL);

	KTEST_ASSERT(tc, block && c && out && p.init(tc));
	for (const auto &k : cases) {
		const u8 fill = k.kind == SIGNATURE_BLOCK ? 0xff : 0x5a;
		unsigned int pos = 2 + k.ps;
		unsigned int dlen;
		int err;

		memset(block, 0x33, 256);
		block[0] = 0;
		block[1] = k.type;
		memset(block + 2, fill, k.ps);
		if (pos < 256)
			block[pos++] = 0;
		if (k.kind == SIGNATURE_BLOCK && pos + 19 <= 256) {
			memcpy(block + pos, sha256_prefix, 19);
			if (k.bad_prefix)
				block[pos + 8] ^= 1;
		}

		dlen = 256;
		KTEST_ASSERT(tc, ak_run(p.raw, k.kind == SIGNATURE_BLOCK ? AK_SIGN : AK_ENCRYPT,
					block, 256, c, &dlen) == 0);
		dlen = 256;
		err = ak_run(p.pad, k.kind == SIGNATURE_BLOCK ? AK_VERIFY : AK_DECRYPT, c, 256, out,
			     &dlen);
		if (err != k.err)
			ktest_note(tc, "%s: %d", k.what, err);
		KTEST_EXPECT_EQ(tc, err, k.err);
		if (!k.err)
			KTEST_EXPECT_EQ(tc, dlen, k.out_len);
	}
	kfree(out);
	kfree(c);
	kfree(block);
}

static void pkcs1pad_instances_need_a_known_hash(struct ktest_case *tc)
{
	static const char *const names[] = { "pkcs1pad(rsa,sha3-256)", "pkcs1pad(rsa)" };
	for (const char *name : names) {
		struct crypto_akcipher *tfm = crypto_alloc_akcipher(name, 0, 0);

		KTEST_EXPECT(tc, IS_ERR(tfm));
		if (IS_ERR(tfm)) {
			KTEST_EXPECT_EQ(tc, PTR_ERR(tfm), -ENOENT);
		} else {
			crypto_free_akcipher(tfm);
		}
	}
}

/* An inner cipher whose blocks would not fit one page. */
static int fakebig_set_key(struct crypto_akcipher *tfm, const void *key, unsigned int len)
{
	return 0;
}

static unsigned int fakebig_max_size(struct crypto_akcipher *tfm)
{
	return 4104;
}

static int fakebig_op(struct akcipher_request *req)
{
	return -EIO;
}

static struct akcipher_alg fakebig_alg = {
	.sign = fakebig_op,
	.verify = fakebig_op,
	.encrypt = fakebig_op,
	.decrypt = fakebig_op,
	.set_pub_key = fakebig_set_key,
	.set_priv_key = fakebig_set_key,
	.max_size = fakebig_max_size,
	.base = {
		.cra_priority = 100,
		.cra_name = "fakebigrsa",
		.cra_driver_name = "fakebigrsa-ktest",
	},
};

static void pkcs1pad_refuses_blocks_over_a_page(struct ktest_case *tc)
{
	struct crypto_akcipher *tfm = crypto_alloc_akcipher("pkcs1pad(fakebigrsa,sha256)", 0, 0);
	u8 *buf = (u8 *)kzalloc(64, GFP_KERNEL);
	unsigned int dlen = 64;

	KTEST_ASSERT(tc, !IS_ERR(tfm) && buf);
	KTEST_EXPECT_EQ(tc, crypto_akcipher_set_pub_key(tfm, buf, 8), -ENOTSUPP);
	KTEST_EXPECT_EQ(tc, crypto_akcipher_maxsize(tfm), 0u);
	KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_ENCRYPT, buf, 16, buf, &dlen), -EINVAL);
	dlen = 64;
	KTEST_EXPECT_EQ(tc, ak_run(tfm, AK_VERIFY, buf, 64, buf, &dlen), -EINVAL);
	crypto_free_akcipher(tfm);
	kfree(buf);
}

/* --- Diffie-Hellman --- */

/* Packs a secret into a heap buffer; *len gets its size. */
static char *dh_pack(const void *key, unsigned int key_size, const void *p, unsigned int p_size,
		     const void *q, unsigned int q_size, const void *g, unsigned int g_size,
		     unsigned int *len)
{
	struct dh params = {};
	char *buf;

	params.key = (void *)key;
	params.key_size = key_size;
	params.p = (void *)p;
	params.p_size = p_size;
	params.q = (void *)q;
	params.q_size = q_size;
	params.g = (void *)g;
	params.g_size = g_size;
	*len = crypto_dh_key_len(&params);
	buf = (char *)kmalloc(*len, GFP_KERNEL);
	if (buf && crypto_dh_encode_key(buf, *len, &params)) {
		kfree(buf);
		return nullptr;
	}
	return buf;
}

static int dh_set(struct crypto_kpp *tfm, const void *key, unsigned int key_size, const void *p,
		  unsigned int p_size, const void *q, unsigned int q_size)
{
	static const u8 two = 2;
	const void *g = q ? (const void *)pk_dh2048_g : (const void *)&two;
	unsigned int g_size = q ? sizeof(pk_dh2048_g) : 1;
	unsigned int len;
	char *buf = dh_pack(key, key_size, p, p_size, q, q_size, g, g_size, &len);
	int err;

	if (!buf)
		return -ENOMEM;
	err = crypto_kpp_set_secret(tfm, buf, len);
	kzfree(buf);
	return err;
}

/* Computes the public value (peer NULL) or the shared secret into out
 * (len bytes). */
static int dh_compute(struct crypto_kpp *tfm, const u8 *peer, unsigned int peer_len, u8 *out,
		      unsigned int len)
{
	struct kpp_request *req = kpp_request_alloc(tfm, GFP_KERNEL);
	u8 *in = peer ? (u8 *)kmemdup(peer, peer_len, GFP_KERNEL) : nullptr;
	u8 *dst = (u8 *)kmalloc(len, GFP_KERNEL);
	struct scatterlist sg_in, sg_out;
	struct crypto_wait wait;
	int err = -ENOMEM;

	if (!req || !dst || (peer && !in))
		goto out;
	crypto_init_wait(&wait);
	if (peer) {
		sg_init_one(&sg_in, in, peer_len);
		kpp_request_set_input(req, &sg_in, peer_len);
	} else {
		kpp_request_set_input(req, nullptr, 0);
	}
	sg_init_one(&sg_out, dst, len);
	kpp_request_set_output(req, &sg_out, len);
	kpp_request_set_callback(req, TFM_REQ_MAY_BACKLOG, crypto_req_done, &wait);
	err = crypto_wait_req(peer ? crypto_kpp_compute_shared_secret(req) :
				     crypto_kpp_generate_public_key(req),
			      &wait);
	memcpy(out, dst, len);
out:
	kfree(dst);
	kfree(in);
	kpp_request_free(req);
	return err;
}

static void dh_prime_size_counts_given_bytes(struct ktest_case *tc)
{
	struct crypto_kpp *tfm = crypto_alloc_kpp("dh", 0, 0);
	u8 *p = (u8 *)kmalloc(192, GFP_KERNEL);
	static const u8 key[] = { 0x12, 0x34, 0x56 };

	KTEST_ASSERT(tc, !IS_ERR(tfm) && p);
	memcpy(p, pk_dh1536_p, 192);
	KTEST_EXPECT_EQ(tc, dh_set(tfm, key, sizeof(key), p, 192, nullptr, 0), 0);
	KTEST_EXPECT_EQ(tc, crypto_kpp_maxsize(tfm), 192u);
	/* A first byte of zero: still 192 bytes given. */
	p[0] = 0;
	KTEST_EXPECT_EQ(tc, dh_set(tfm, key, sizeof(key), p, 192, nullptr, 0), 0);
	KTEST_EXPECT_EQ(tc, dh_set(tfm, key, sizeof(key), p + 1, 191, nullptr, 0), -EINVAL);

	/* The failed set left no secret behind. */
	u8 out[8];
	KTEST_EXPECT_EQ(tc, dh_compute(tfm, nullptr, 0, out, sizeof(out)), -EINVAL);

	kfree(p);
	crypto_free_kpp(tfm);
}

static void dh_checks_peer_values(struct ktest_case *tc)
{
	struct crypto_kpp *tfm = crypto_alloc_kpp("dh", 0, 0);
	u8 *v = (u8 *)kmalloc(257, GFP_KERNEL);
	u8 *out = (u8 *)kmalloc(256, GFP_KERNEL);
	static const u8 key[] = { 0x01, 0x23, 0x45, 0x67, 0x89 };

	KTEST_ASSERT(tc, !IS_ERR(tfm) && v && out);

	/* Without q only the range 2..p-1. */
	KTEST_ASSERT(tc, dh_set(tfm, key, sizeof(key), pk_dh1536_p, 192, nullptr, 0) == 0);
	static const struct {
		const char *what;
		int delta; /* the value is p + delta, or delta itself when small */
		bool from_p;
		int err;
	} peers[] = {
		{ "0", 0, false, -EINVAL }, { "1", 1, false, -EINVAL }, { "2", 2, false, 0 },
		{ "p - 1", -1, true, 0 },   { "p", 0, true, -EINVAL },  { "p + 1", 1, true, -EINVAL },
	};
	for (const auto &pv : peers) {
		memset(v, 0, 193);
		if (pv.from_p) {
			/* p + delta over 193 bytes, carrying or borrowing. */
			memcpy(v + 1, pk_dh1536_p, 192);
			for (int i = 192; i >= 0 && pv.delta; i--) {
				u8 old = v[i];

				v[i] = (u8)(old + pv.delta);
				if (pv.delta > 0 ? v[i] > old : v[i] < old)
					break;
			}
		} else {
			v[192] = (u8)pv.delta;
		}
		int err = dh_compute(tfm, v, 193, out, 192);
		if (err != pv.err)
			ktest_note(tc, "peer %s: %d", pv.what, err);
		KTEST_EXPECT_EQ(tc, err, pv.err);
	}

	/* With q, also the subgroup: 2 is outside it, g inside. */
	KTEST_ASSERT(tc, dh_set(tfm, key, sizeof(key), pk_dh2048_p, 256, pk_dh2048_q, 32) == 0);
	memset(v, 0, 256);
	v[255] = 2;
	KTEST_EXPECT_EQ(tc, dh_compute(tfm, v, 256, out, 256), -EINVAL);
	KTEST_EXPECT_EQ(tc, dh_compute(tfm, pk_dh2048_g, 256, out, 256), 0);

	kfree(out);
	kfree(v);
	crypto_free_kpp(tfm);
}

static void dh_two_parties_share_a_secret(struct ktest_case *tc)
{
	struct crypto_kpp *a = crypto_alloc_kpp("dh", 0, 0);
	struct crypto_kpp *b = crypto_alloc_kpp("dh", 0, 0);
	u8 *ya = (u8 *)kmalloc(256, GFP_KERNEL), *yb = (u8 *)kmalloc(256, GFP_KERNEL);
	u8 *sa = (u8 *)kmalloc(256, GFP_KERNEL), *sb = (u8 *)kmalloc(256, GFP_KERNEL);
	static const u8 xa[] = { 0x3c, 0x11, 0x92, 0x07, 0xde, 0xad, 0x10, 0x21, 0x99 };
	static const u8 xb[] = { 0x01, 0x55, 0xaa, 0x42, 0x17, 0x08, 0xbe, 0xef };
	static const u8 zero = 0;

	KTEST_ASSERT(tc, !IS_ERR(a) && !IS_ERR(b) && ya && yb && sa && sb);

	/* Compute before any secret. */
	KTEST_EXPECT_EQ(tc, dh_compute(a, nullptr, 0, ya, 256), -EINVAL);

	KTEST_ASSERT(tc, dh_set(a, xa, sizeof(xa), pk_dh2048_p, 256, pk_dh2048_q, 32) == 0);
	KTEST_ASSERT(tc, dh_set(b, xb, sizeof(xb), pk_dh2048_p, 256, pk_dh2048_q, 32) == 0);
	KTEST_EXPECT_EQ(tc, crypto_kpp_maxsize(a), 256u);
	KTEST_ASSERT(tc, dh_compute(a, nullptr, 0, ya, 256) == 0);
	KTEST_ASSERT(tc, dh_compute(b, nullptr, 0, yb, 256) == 0);
	KTEST_EXPECT(tc, memcmp(ya, yb, 256));
	KTEST_ASSERT(tc, dh_compute(a, yb, 256, sa, 256) == 0);
	KTEST_ASSERT(tc, dh_compute(b, ya, 256, sb, 256) == 0);
	KTEST_EXPECT(tc, !memcmp(sa, sb, 256));
	KTEST_EXPECT(tc, memcmp(sa, ya, 256) && memcmp(sa, yb, 256));
	/* A destination shorter than p's limbs. */
	KTEST_EXPECT_EQ(tc, dh_compute(a, nullptr, 0, ya, 255), -EOVERFLOW);

	/* A public value shorter than p fills the destination from the
	 * right: the private value 0 gives g^0 = 1. */
	KTEST_ASSERT(tc, dh_set(a, &zero, 1, pk_dh2048_p, 256, pk_dh2048_q, 32) == 0);
	static const u8 one = 1;
	KTEST_ASSERT(tc, dh_compute(a, nullptr, 0, ya, 256) == 0);
	KTEST_EXPECT(tc, zeros_then(ya, 256, &one, 1));

	kfree(sb);
	kfree(sa);
	kfree(yb);
	kfree(ya);
	crypto_free_kpp(b);
	crypto_free_kpp(a);
}

static int suite_init(void)
{
	return crypto_register_akcipher(&fakebig_alg);
}

static struct ktest_case crypto_pk_cases[] = {
	KTEST_CASE(startup_algorithms_tested_and_usable),
	KTEST_CASE(rsa_key_sizes_by_whole_limbs),
	KTEST_CASE(rsa_message_bounds_and_padding),
	KTEST_CASE(rsa_round_trips_by_key_size),
	KTEST_CASE(pkcs1pad_encryption_blocks),
	KTEST_CASE(pkcs1pad_signature_blocks),
	KTEST_CASE(pkcs1pad_refuses_malformed_blocks),
	KTEST_CASE(pkcs1pad_instances_need_a_known_hash),
	KTEST_CASE(pkcs1pad_refuses_blocks_over_a_page),
	KTEST_CASE(dh_prime_size_counts_given_bytes),
	KTEST_CASE(dh_checks_peer_values),
	KTEST_CASE(dh_two_parties_share_a_secret),
};
KTEST_SUITE(crypto_pk, crypto_pk_cases, suite_init);
