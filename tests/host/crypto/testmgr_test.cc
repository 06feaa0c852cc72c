// The self-test table and the manager's entry: the table's order and size,
// its search, the order check on doctored copies, the single-block path's
// name bound, and the DRBG driver's entropy rule on a fake generator.
#include <gtest/gtest.h>

#include "../lib/klog_capture.h"
#include "../../../crypto/internal.h"
#include "../../../crypto/testmgr.h"

#include <crypto/rng.h>
#include <tarel/crypto.h>
#include <tarel/errno.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" unsigned int tarel_host_warn_count;

namespace {

TEST(TestmgrTable, StrictlyAscendingWithRowsPerDriver)
{
	std::map<const void *, int> per_test;

	for (int i = 0; i < ALG_TEST_DESCS_COUNT; i++) {
		if (i)
			ASSERT_LT(strcmp(alg_test_descs[i - 1].alg, alg_test_descs[i].alg), 0)
				<< alg_test_descs[i - 1].alg << " / " << alg_test_descs[i].alg;
		per_test[(const void *)alg_test_descs[i].test]++;
	}

	struct {
		const void *test;
		int rows;
	} want[] = {
		{ (const void *)alg_test_hash, 44 },	 { (const void *)alg_test_crc32c, 1 },
		{ (const void *)alg_test_skcipher, 56 }, { (const void *)alg_test_aead, 27 },
		{ (const void *)alg_test_comp, 6 },	 { (const void *)alg_test_cprng, 1 },
		{ (const void *)alg_test_drbg, 8 },	 { (const void *)alg_test_akcipher, 2 },
		{ (const void *)alg_test_kpp, 2 },	 { (const void *)alg_test_null, 36 },
	};
	for (auto &w : want)
		EXPECT_EQ(per_test[w.test], w.rows);
	EXPECT_EQ(per_test.size(), std::size(want));
}

// The rows the image's algorithms meet carry their vectors.
TEST(TestmgrTable, RowsOfTheImageHaveTheirVectors)
{
	struct {
		const char *alg;
		unsigned int count, count2;
	} rows[] = {
		{ "md5", 7 },	       { "sha1", 6 },	       { "sha224", 5 },
		{ "sha256", 5 },       { "hmac(md5)", 7 },    { "hmac(sha1)", 7 },
		{ "hmac(sha224)", 4 }, { "hmac(sha256)", 10 }, { "ecb(aes)", 4 },
		{ "crct10dif", 6 },    { "deflate", 2, 2 },    { "zlib-deflate", 2, 2 },
		{ "lzo", 2, 2 },
	};

	for (auto &r : rows) {
		int i = alg_find_test(r.alg);
		ASSERT_GE(i, 0) << r.alg;
		const alg_test_desc &d = alg_test_descs[i];
		if (d.test == alg_test_comp) {
			EXPECT_EQ(d.suite.comp.comp.count, r.count) << r.alg;
			EXPECT_EQ(d.suite.comp.decomp.count, r.count2) << r.alg;
		} else if (d.test == alg_test_hash) {
			EXPECT_EQ(d.suite.hash.count, r.count) << r.alg;
			// Unkeyed vectors first: the hash driver refuses others.
			bool keyed = false;
			for (unsigned int v = 0; v < d.suite.hash.count; v++) {
				EXPECT_FALSE(keyed && !d.suite.hash.vecs[v].ksize) << r.alg << v;
				keyed |= d.suite.hash.vecs[v].ksize != 0;
			}
		} else {
			EXPECT_EQ(d.suite.cipher.count, r.count) << r.alg;
		}
	}
}

TEST(TestmgrTable, FindFirstMiddleLastAndMisses)
{
	struct {
		const char *name;
		int want;
	} cases[] = {
		{ "aegis128", 0 },
		{ "zstd", ALG_TEST_DESCS_COUNT - 1 },
		{ "aegis", -1 },
		{ "zzzz", -1 },
		{ "", -1 },
	};
	for (auto &c : cases)
		EXPECT_EQ(alg_find_test(c.name), c.want) << c.name;

	int mid = alg_find_test("ecb(cipher_null)");
	ASSERT_GT(mid, 0);
	EXPECT_STREQ(alg_test_descs[mid].alg, "ecb(cipher_null)");
	EXPECT_EQ(alg_test_descs[mid].test, alg_test_null);
}

TEST(TestmgrTable, OrderCheckReportsDoctoredCopies)
{
	std::vector<alg_test_desc> copy(alg_test_descs, alg_test_descs + ALG_TEST_DESCS_COUNT);
	std::swap(copy[10], copy[11]);
	copy[50] = copy[49];

	unsigned int warns = tarel_host_warn_count;
	klog::clear();
	int faults = alg_check_test_descs_order(copy.data(), copy.size());
	std::string err = klog::text;

	EXPECT_EQ(faults, 2);
	EXPECT_EQ(tarel_host_warn_count - warns, 2u);
	std::string wrong = std::string("testmgr: alg_test_descs entries in wrong order: '") +
			    copy[10].alg + "' before '" + copy[11].alg + "'";
	std::string dup = std::string("testmgr: duplicate alg_test_descs entry: '") +
			  copy[50].alg + "'";
	EXPECT_NE(err.find(wrong), std::string::npos) << err;
	EXPECT_NE(err.find(dup), std::string::npos) << err;

	klog::clear();
	EXPECT_EQ(alg_check_test_descs_order(alg_test_descs, ALG_TEST_DESCS_COUNT), 0);
	EXPECT_EQ(klog::text, "");
}

// "ecb(" + name + ")" must fit the 128-byte name buffer.
TEST(TestmgrAlgTest, SingleBlockCipherNameBound)
{
	std::string n122(122, 'c'), n123(123, 'c');

	klog::clear();
	EXPECT_EQ(alg_test("drv", n122.c_str(), CRA_TYPE_CIPHER, CRA_TESTED), 0);
	std::string err = klog::text;
	EXPECT_NE(err.find("alg: No test for " + n122 + " (drv)"), std::string::npos) << err;

	klog::clear();
	EXPECT_EQ(alg_test("drv", n123.c_str(), CRA_TYPE_CIPHER, CRA_TESTED), -ENAMETOOLONG);
	EXPECT_EQ(klog::text, "");
}

// --- DRBG driver on a fake generator ---

std::string calls;

void fake_set_ent(crypto_rng *, const u8 *data, unsigned int len)
{
	calls += "E" + std::string((const char *)data, len) + " ";
}

int fake_seed(crypto_rng *, const u8 *seed, unsigned int slen)
{
	calls += "S" + std::string((const char *)seed, slen) + " ";
	return 0;
}

int fake_generate(crypto_rng *, const u8 *src, unsigned int slen, u8 *dst, unsigned int dlen)
{
	calls += "G" + std::string((const char *)src, slen) + " ";
	memset(dst, 'x', dlen);
	return 0;
}

rng_alg fake_drbg(const char *driver)
{
	rng_alg a = {};
	a.generate = fake_generate;
	a.seed = fake_seed;
	a.set_ent = fake_set_ent;
	a.base.cra_priority = 100;
	strcpy(a.base.cra_name, "fake_drbg");
	strcpy(a.base.cra_driver_name, driver);
	return a;
}

TEST(TestmgrDrbg, PredictionResistanceGetsEntropyBeforeEachDraw)
{
	static const u8 ent[] = "e0", pra[] = "ea", prb[] = "eb", adda[] = "a1",
			addb[] = "b2", pers[] = "pp", expected[] = "xxxx";
	static const drbg_testvec vec = {
		.entropy = ent,	 .entropylen = 2, .entpra = pra,     .entprb = prb,
		.entprlen = 2,	 .addtla = adda,  .addtlb = addb,    .addtllen = 2,
		.pers = pers,	 .perslen = 2,	  .expected = expected, .expectedlen = 4,
	};
	alg_test_desc desc = {};
	desc.alg = "fake_drbg";
	desc.test = alg_test_drbg;
	desc.suite.drbg = { &vec, 1 };

	static rng_alg pr = fake_drbg("drbg_pr_fake"), nopr = fake_drbg("drbg_nopr_fake");
	ASSERT_EQ(crypto_register_rng(&pr), 0);
	ASSERT_EQ(crypto_register_rng(&nopr), 0);

	struct {
		const char *driver;
		const char *log;
	} cases[] = {
		{ "drbg_pr_fake", "Ee0 Spp Eea Ga1 Eeb Gb2 " },
		{ "drbg_nopr_fake", "Ee0 Spp Ga1 Gb2 " },
	};
	for (auto &c : cases) {
		calls.clear();
		EXPECT_EQ(alg_test_drbg(&desc, c.driver, 0, 0), 0) << c.driver;
		EXPECT_EQ(calls, c.log) << c.driver;
	}

	// A wrong draw is a failed vector.
	static const u8 wrong[] = "xxxy";
	drbg_testvec bad = vec;
	bad.expected = wrong;
	desc.suite.drbg = { &bad, 1 };
	klog::clear();
	EXPECT_EQ(alg_test_drbg(&desc, "drbg_nopr_fake", 0, 0), -EINVAL);
	EXPECT_NE(klog::text.find("alg: drbg: Test 0 failed for drbg_nopr_fake"), std::string::npos)
		<< klog::text;

	crypto_unregister_rng(&nopr);
	crypto_unregister_rng(&pr);
}

} // namespace
