/* Raw RSA as a public-key cipher ("rsa", driver "rsa-generic"): keys in
 * the DER forms of PKCS #1, m^e mod n and c^d mod n over scatter lists,
 * no padding (the "pkcs1pad" template, registered with it, adds that).
 * Nothing here is constant-time.  A transform's key must not change
 * while requests on it run. */
#include <crypto/internal/akcipher.h>
#include <crypto/internal/rsa.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/mpi.h>

struct rsa_mpi_key {
	MPI n;
	MPI e;
	MPI d;
};

static struct rsa_mpi_key *rsa_get_key(struct crypto_akcipher *tfm)
{
	return (struct rsa_mpi_key *)akcipher_tfm_ctx(tfm);
}

static void rsa_free_mpi_key(struct rsa_mpi_key *key)
{
	mpi_free(key->d);
	mpi_free(key->e);
	mpi_free(key->n);
	key->d = nullptr;
	key->e = nullptr;
	key->n = nullptr;
}

/* Key sizes counted in whole 64-bit limbs: 512, 1024, 1536, 2048, 3072 and
 * 4096 bits. */
static int rsa_check_key_length(unsigned int nlimbs)
{
	switch (nlimbs) {
	case 8:
	case 16:
	case 24:
	case 32:
	case 48:
	case 64:
		return 0;
	}
	return -EINVAL;
}

enum rsa_op { RSA_ENCRYPT, RSA_DECRYPT, RSA_SIGN, RSA_VERIFY };

/* The one core of the four operations: the public exponent for encrypt
 * and verify, the private one for decrypt and sign. */
static int rsa_crypt(struct akcipher_request *req, enum rsa_op op)
{
	struct rsa_mpi_key *pkey = rsa_get_key(crypto_akcipher_reqtfm(req));
	const bool private_op = op == RSA_DECRYPT || op == RSA_SIGN;
	MPI m, c = mpi_alloc(0);
	MPI exp;
	int ret = 0;
	int sign;

	if (!c)
		return -ENOMEM;

	exp = private_op ? pkey->d : pkey->e;
	if (unlikely(!pkey->n || !exp)) {
		ret = -EINVAL;
		goto err_free_c;
	}

	ret = -ENOMEM;
	m = mpi_read_raw_from_sgl(req->src, req->src_len);
	if (!m)
		goto err_free_c;

	/* 0 <= m < n. */
	if (mpi_cmp_ui(m, 0) < 0 || mpi_cmp(m, pkey->n) >= 0) {
		ret = -EINVAL;
		goto err_free_m;
	}

	ret = mpi_powm(c, m, exp, pkey->n);
	if (ret)
		goto err_free_m;

	ret = mpi_write_to_sgl(c, req->dst, req->dst_len, &sign);
	if (ret)
		goto err_free_m;

	if (sign)
		ret = -EBADMSG;

err_free_m:
	mpi_free(m);
err_free_c:
	mpi_free(c);
	return ret;
}

static int rsa_enc(struct akcipher_request *req)
{
	return rsa_crypt(req, RSA_ENCRYPT);
}

static int rsa_dec(struct akcipher_request *req)
{
	return rsa_crypt(req, RSA_DECRYPT);
}

static int rsa_sign(struct akcipher_request *req)
{
	return rsa_crypt(req, RSA_SIGN);
}

static int rsa_verify(struct akcipher_request *req)
{
	return rsa_crypt(req, RSA_VERIFY);
}

/* Reads one key component; leading zero bytes (the sign byte) drop. */
static MPI rsa_read_part(const u8 *p, size_t sz)
{
	return mpi_read_raw_data(p, sz);
}

static int rsa_set_key(struct crypto_akcipher *tfm, const void *key, unsigned int keylen,
		       bool private_key)
{
	struct rsa_mpi_key *mpi_key = rsa_get_key(tfm);
	struct rsa_key raw_key = {};
	int ret;

	/* A rejected key leaves the transform without one. */
	rsa_free_mpi_key(mpi_key);

	if (private_key)
		ret = rsa_parse_priv_key(&raw_key, key, keylen);
	else
		ret = rsa_parse_pub_key(&raw_key, key, keylen);
	if (ret)
		return ret;

	if (private_key) {
		mpi_key->d = rsa_read_part(raw_key.d, raw_key.d_sz);
		if (!mpi_key->d)
			goto err;
	}

	mpi_key->e = rsa_read_part(raw_key.e, raw_key.e_sz);
	if (!mpi_key->e)
		goto err;

	mpi_key->n = rsa_read_part(raw_key.n, raw_key.n_sz);
	if (!mpi_key->n)
		goto err;

	if (rsa_check_key_length(mpi_get_size(mpi_key->n) / BYTES_PER_MPI_LIMB)) {
		rsa_free_mpi_key(mpi_key);
		return -EINVAL;
	}

	return 0;

err:
	rsa_free_mpi_key(mpi_key);
	return -ENOMEM;
}

static int rsa_set_pub_key(struct crypto_akcipher *tfm, const void *key, unsigned int keylen)
{
	return rsa_set_key(tfm, key, keylen, false);
}

static int rsa_set_priv_key(struct crypto_akcipher *tfm, const void *key, unsigned int keylen)
{
	return rsa_set_key(tfm, key, keylen, true);
}

static unsigned int rsa_max_size(struct crypto_akcipher *tfm)
{
	struct rsa_mpi_key *pkey = rsa_get_key(tfm);

	return pkey->n ? mpi_get_size(pkey->n) : 0;
}

static void rsa_exit_tfm(struct crypto_akcipher *tfm)
{
	rsa_free_mpi_key(rsa_get_key(tfm));
}

static struct akcipher_alg rsa = {
	.sign = rsa_sign,
	.verify = rsa_verify,
	.encrypt = rsa_enc,
	.decrypt = rsa_dec,
	.set_pub_key = rsa_set_pub_key,
	.set_priv_key = rsa_set_priv_key,
	.max_size = rsa_max_size,
	.exit = rsa_exit_tfm,
	.base = {
		.cra_ctxsize = sizeof(struct rsa_mpi_key),
		.cra_priority = 100,
		.cra_name = "rsa",
		.cra_driver_name = "rsa-generic",
	},
};

extern "C" {

int __init rsa_init(void)
{
	int err;

	err = crypto_register_akcipher(&rsa);
	if (err)
		return err;

	err = crypto_register_template(&rsa_pkcs1pad_tmpl);
	if (err) {
		crypto_unregister_akcipher(&rsa);
		return err;
	}

	return 0;
}

void __exit rsa_exit(void)
{
	crypto_unregister_template(&rsa_pkcs1pad_tmpl);
	crypto_unregister_akcipher(&rsa);
}

} /* extern "C" */

device_initcall(rsa_init);
