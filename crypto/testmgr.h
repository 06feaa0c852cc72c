/* The self-test manager's records: the known-answer vector formats, the
 * per-kind suites, the table row, and the test functions that run them
 * (exported to the in-kernel suites, which run them on fakes with their
 * own vectors). */
#ifndef _CRYPTO_TESTMGR_H
#define _CRYPTO_TESTMGR_H

#include <tarel/types.h>

/* Chunks per vector, of the text and of the associated data. */
#define MAX_TAP 8
/* Bytes of the key buffer, the IV buffer and the compression buffers. */
#define MAX_KEYLEN 160
#define MAX_IVLEN 32
#define COMP_BUF_SIZE 512

struct hash_testvec {
	const char *key;
	const char *plaintext;
	const char *digest;
	unsigned char tap[MAX_TAP];
	unsigned short psize;
	unsigned char np;
	unsigned char ksize;
};

struct cipher_testvec {
	const char *key;
	const char *iv;
	const char *ptext;
	const char *ctext;
	unsigned short tap[MAX_TAP];
	int np;
	unsigned char also_non_np;
	bool fail;
	unsigned char wk;
	unsigned char klen;
	unsigned short len;
	bool fips_skip;
	bool generates_iv;
};

struct aead_testvec {
	const char *key;
	const char *iv;
	const char *input;
	const char *assoc;
	const char *result;
	unsigned char tap[MAX_TAP];
	unsigned char atap[MAX_TAP];
	int np;
	int anp;
	bool fail;
	unsigned char novrfy;
	unsigned char wk;
	unsigned char klen;
	unsigned short ilen;
	unsigned short alen;
	unsigned short rlen;
};

struct comp_testvec {
	int inlen, outlen;
	char input[COMP_BUF_SIZE];
	char output[COMP_BUF_SIZE];
};

struct cprng_testvec {
	const char *key;
	const char *dt;
	const char *v;
	const char *result;
	unsigned char klen;
	unsigned short dtlen;
	unsigned short vlen;
	unsigned short rlen;
	unsigned short loops;
};

struct drbg_testvec {
	const unsigned char *entropy;
	size_t entropylen;
	const unsigned char *entpra;
	const unsigned char *entprb;
	size_t entprlen;
	const unsigned char *addtla;
	const unsigned char *addtlb;
	size_t addtllen;
	const unsigned char *pers;
	size_t perslen;
	const unsigned char *expected;
	size_t expectedlen;
};

struct akcipher_testvec {
	const unsigned char *key;
	const unsigned char *m;
	const unsigned char *c;
	unsigned int key_len;
	unsigned int m_size;
	unsigned int c_size;
	bool public_key_vec;
	bool siggen_sigver_test;
};

struct kpp_testvec {
	const unsigned char *secret;
	const unsigned char *b_secret;
	const unsigned char *b_public;
	const unsigned char *expected_a_public;
	const unsigned char *expected_ss;
	unsigned short secret_size;
	unsigned short b_secret_size;
	unsigned short b_public_size;
	unsigned short expected_a_public_size;
	unsigned short expected_ss_size;
	bool genkey;
};

template <typename Vec>
struct test_vecs {
	const Vec *vecs;
	unsigned int count;
};

struct aead_test_suite {
	test_vecs<aead_testvec> enc, dec;
};

struct comp_test_suite {
	test_vecs<comp_testvec> comp, decomp;
};

struct alg_test_desc {
	const char *alg;
	int (*test)(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
	/* Approval for a FIPS-restricted mode, which this system lacks:
	 * carried, never read. */
	int fips_allowed;

	union {
		struct aead_test_suite aead;
		test_vecs<cipher_testvec> cipher;
		struct comp_test_suite comp;
		test_vecs<hash_testvec> hash;
		test_vecs<cprng_testvec> cprng;
		test_vecs<drbg_testvec> drbg;
		test_vecs<akcipher_testvec> akcipher;
		test_vecs<kpp_testvec> kpp;
	} suite;
};

/* The modes of the hash driver. */
enum hash_test {
	HASH_TEST_DIGEST,
	HASH_TEST_FINAL,
	HASH_TEST_FINUP,
};

#define ALG_TEST_DESCS_COUNT 183

struct crypto_cipher;

extern "C" {
extern const struct alg_test_desc alg_test_descs[ALG_TEST_DESCS_COUNT];

int alg_find_test(const char *alg);
/* The table's order check: warns about neighbours out of order or equal;
 * the number of faults. */
int alg_check_test_descs_order(const struct alg_test_desc *descs, unsigned int count);

int alg_test_null(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_hash(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_crc32c(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_skcipher(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_aead(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_comp(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_cprng(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_drbg(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_akcipher(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);
int alg_test_kpp(const struct alg_test_desc *desc, const char *driver, u32 type, u32 mask);

int test_cipher(struct crypto_cipher *tfm, int enc, const struct cipher_testvec *template_,
		unsigned int tcount);
int drbg_cavs_test(const struct drbg_testvec *test, int pr, const char *driver, u32 type,
		   u32 mask);
}

#endif
