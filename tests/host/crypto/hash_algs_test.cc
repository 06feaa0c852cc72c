// SHA-256, SHA-224, SHA-1, MD5 and the CRC-T10DIF hash through the real
// registry (with no manager on the host, every registration passes at
// once): published digests at the padding boundaries (generated once with
// Python's hashlib), split updates, export and import, and the state left
// behind.
#include <gtest/gtest.h>

#include <crypto/hash.h>
#include <crypto/md5.h>
#include <crypto/sha.h>
#include <tarel/crc-t10dif.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern "C" int crct10dif_mod_init(void);

namespace {

std::mt19937 rng(63);

void register_algorithms()
{
	static bool done = [] {
		EXPECT_EQ(sha256_generic_mod_init(), 0);
		EXPECT_EQ(sha1_generic_mod_init(), 0);
		EXPECT_EQ(md5_mod_init(), 0);
		EXPECT_EQ(crct10dif_mod_init(), 0);
		return true;
	}();
	(void)done;
}

std::vector<u8> msg(size_t n)
{
	std::vector<u8> m(n);
	for (size_t i = 0; i < n; i++)
		m[i] = (u8)(i * 7 + 3);
	return m;
}

std::string hex(const u8 *p, size_t n)
{
	static const char d[] = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < n; i++) {
		s += d[p[i] >> 4];
		s += d[p[i] & 15];
	}
	return s;
}

// A transform and a heap descriptor of exactly its size.
struct Hash {
	crypto_shash *tfm;
	std::vector<u8> mem;
	shash_desc *desc;

	explicit Hash(const char *name)
	{
		register_algorithms();
		tfm = crypto_alloc_shash(name, 0, 0);
		EXPECT_FALSE(IS_ERR(tfm)) << name;
		mem.assign(sizeof(shash_desc) + crypto_shash_descsize(tfm), 0);
		desc = (shash_desc *)mem.data();
		desc->tfm = tfm;
	}
	~Hash() { crypto_free_shash(tfm); }

	unsigned int ds() const { return crypto_shash_digestsize(tfm); }
	u8 *ctx() { return (u8 *)shash_desc_ctx(desc); }
	size_t ctxlen() const { return crypto_shash_descsize(tfm); }

	// Hashes m in the pieces given by cuts, then finishes.
	std::string pieces(const std::vector<u8> &m, const std::vector<size_t> &cuts)
	{
		std::vector<u8> out(ds());
		size_t at = 0;
		EXPECT_EQ(crypto_shash_init(desc), 0);
		for (size_t c : cuts) {
			EXPECT_EQ(crypto_shash_update(desc, m.data() + at, c - at), 0);
			at = c;
		}
		EXPECT_EQ(crypto_shash_update(desc, m.data() + at, m.size() - at), 0);
		EXPECT_EQ(crypto_shash_final(desc, out.data()), 0);
		return hex(out.data(), out.size());
	}
};

struct Vec {
	size_t len;
	const char *digest;
};

struct AlgVectors {
	const char *name;
	const u8 *zero;
	std::vector<Vec> vecs;
};

const AlgVectors algs[] = {
	{ "sha256", sha256_zero_message_hash,
	  { { 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
	    { 55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b" },
	    { 56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27" },
	    { 63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055" },
	    { 64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241" },
	    { 65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e" },
	    { 1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371" } } },
	{ "sha224", sha224_zero_message_hash,
	  { { 0, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f" },
	    { 55, "703a7d6e61c83903b5db54ddf6dda2268211b47c90bbdac2ed306d8a" },
	    { 56, "850fef35478d7a94a417713dbded4a39c18be2b40e6f20f47066d306" },
	    { 63, "246a939bfdd1eedb1ad51b53a250d197b5752aab09580b7f1df50df7" },
	    { 64, "e480c1c21ffd3f109fc0cde0daf967c748932b64f8e259d98db17420" },
	    { 65, "574507bf89b5d3a0b5dcf4a684a645f27f058f3b11fde279d5b0e462" },
	    { 1000, "23729dacbd480285c5c68439e2fe22ca5611a63cd6c14d2ec5ae2c85" } } },
	{ "sha1", sha1_zero_message_hash,
	  { { 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
	    { 55, "ddf57317ef34bfee3b6df83d359098930eb278bc" },
	    { 56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369" },
	    { 63, "c55856749bef509bdfe6bfebfc7bf4e793e82132" },
	    { 64, "bede92be29c3874e1b54ddc77988d606fc857a8e" },
	    { 65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f" },
	    { 1000, "4231a8a50a10fa9758db8ec71fdef855b751048a" } } },
	{ "md5", md5_zero_message_hash,
	  { { 0, "d41d8cd98f00b204e9800998ecf8427e" },
	    { 55, "52c0e574e1198de5fe3f8f11440dcb1b" },
	    { 56, "46c9907fc908ee68b1e7b8e71286a518" },
	    { 63, "a62f6d59e837867693f042f5b8f5a236" },
	    { 64, "7160b8fb5e9e4023d549c3971fbaeead" },
	    { 65, "70bd662e7aefbda85a0f7244167b7897" },
	    { 1000, "10046f077f2082ac19676b8079f1cb1a" } } },
};

TEST(HashAlgs, DigestsAtPaddingBoundariesInAnyPieces)
{
	for (const AlgVectors &a : algs) {
		SCOPED_TRACE(a.name);
		Hash h(a.name);
		ASSERT_FALSE(IS_ERR(h.tfm));
		EXPECT_EQ(hex(a.zero, h.ds()), a.vecs[0].digest);
		for (const Vec &v : a.vecs) {
			SCOPED_TRACE(v.len);
			std::vector<u8> m = msg(v.len);
			EXPECT_EQ(h.pieces(m, {}), v.digest);

			// Byte by byte.
			std::vector<size_t> cuts;
			for (size_t i = 1; i < v.len; i++)
				cuts.push_back(i);
			EXPECT_EQ(h.pieces(m, cuts), v.digest);

			// Random splits.
			for (int trial = 0; trial < 5; trial++) {
				cuts.clear();
				for (size_t i = 1; i < v.len; i++)
					if (rng() % 7 == 0)
						cuts.push_back(i);
				EXPECT_EQ(h.pieces(m, cuts), v.digest);
			}

			// One digest call, and finup after an update.
			std::vector<u8> out(h.ds());
			EXPECT_EQ(crypto_shash_digest(h.desc, m.data(), m.size(), out.data()), 0);
			EXPECT_EQ(hex(out.data(), out.size()), v.digest);
			EXPECT_EQ(crypto_shash_init(h.desc), 0);
			EXPECT_EQ(crypto_shash_update(h.desc, m.data(), m.size() / 2), 0);
			EXPECT_EQ(crypto_shash_finup(h.desc, m.data() + m.size() / 2,
						     m.size() - m.size() / 2, out.data()),
				  0);
			EXPECT_EQ(hex(out.data(), out.size()), v.digest);
		}
	}
}

TEST(HashAlgs, StateIsClearedByFinal)
{
	for (const AlgVectors &a : algs) {
		SCOPED_TRACE(a.name);
		Hash h(a.name);
		std::vector<u8> m = msg(100), out(h.ds());
		ASSERT_EQ(crypto_shash_init(h.desc), 0);
		ASSERT_EQ(crypto_shash_update(h.desc, m.data(), m.size()), 0);
		ASSERT_EQ(crypto_shash_final(h.desc, out.data()), 0);
		for (size_t i = 0; i < h.ctxlen(); i++)
			ASSERT_EQ(h.ctx()[i], 0) << "byte " << i;
	}
}

// A state exported part-way and imported into a fresh descriptor goes on
// to the same digest.
TEST(HashAlgs, ExportImportContinues)
{
	struct {
		const char *name;
		size_t at;
	} rows[] = { { "sha256", 3 }, { "sha1", 64 }, { "md5", 70 } };

	for (auto &row : rows) {
		SCOPED_TRACE(row.name);
		Hash a(row.name), b(row.name);
		std::vector<u8> m = msg(200), state(crypto_shash_statesize(a.tfm));
		std::vector<u8> want(a.ds()), got(a.ds());

		ASSERT_EQ(crypto_shash_digest(a.desc, m.data(), m.size(), want.data()), 0);
		ASSERT_EQ(crypto_shash_init(a.desc), 0);
		ASSERT_EQ(crypto_shash_update(a.desc, m.data(), row.at), 0);
		ASSERT_EQ(crypto_shash_export(a.desc, state.data()), 0);
		ASSERT_EQ(crypto_shash_import(b.desc, state.data()), 0);
		ASSERT_EQ(crypto_shash_finup(b.desc, m.data() + row.at, m.size() - row.at, got.data()),
			  0);
		EXPECT_EQ(got, want);

		if (!strcmp(row.name, "md5")) {
			// The export is the raw state record.
			ASSERT_EQ(state.size(), sizeof(md5_state));
			md5_state st;
			std::memcpy(&st, state.data(), sizeof(st));
			EXPECT_EQ(st.byte_count, 70u);
			EXPECT_EQ(std::memcmp(st.block, m.data() + 64, 6), 0);
		}
		if (!strcmp(row.name, "sha256"))
			EXPECT_EQ(state.size(), sizeof(sha256_state));
	}
}

TEST(HashAlgs, CrcT10difHash)
{
	Hash h("crct10dif");
	ASSERT_FALSE(IS_ERR(h.tfm));
	EXPECT_STREQ(crypto_shash_driver_name(h.tfm), "crct10dif-generic");
	EXPECT_EQ(h.ds(), 2u);
	const u8 *check = (const u8 *)"123456789";
	u8 out[2];

	EXPECT_EQ(crypto_shash_digest(h.desc, check, 9, out), 0);
	EXPECT_EQ(out[0], 0xdb);
	EXPECT_EQ(out[1], 0xd0);

	// A descriptor full of garbage: a digest still starts from 0.
	std::memset(h.ctx(), 0xa5, h.ctxlen());
	out[0] = out[1] = 0;
	EXPECT_EQ(crypto_shash_digest(h.desc, check, 9, out), 0);
	EXPECT_EQ(out[0] | out[1] << 8, 0xd0db);

	// Zero-byte updates change nothing; any split gives the same.
	std::vector<u8> m = msg(300);
	u8 whole[2];
	ASSERT_EQ(crypto_shash_digest(h.desc, m.data(), m.size(), whole), 0);
	EXPECT_EQ(whole[0] | whole[1] << 8, crc_t10dif_generic(0, m.data(), m.size()));
	for (int trial = 0; trial < 20; trial++) {
		size_t a = rng() % 301, b = rng() % 301;
		if (a > b)
			std::swap(a, b);
		ASSERT_EQ(crypto_shash_init(h.desc), 0);
		ASSERT_EQ(crypto_shash_update(h.desc, m.data(), a), 0);
		ASSERT_EQ(crypto_shash_update(h.desc, m.data() + a, 0), 0);
		ASSERT_EQ(crypto_shash_update(h.desc, m.data() + a, b - a), 0);
		ASSERT_EQ(crypto_shash_finup(h.desc, m.data() + b, m.size() - b, out), 0);
		EXPECT_EQ(std::memcmp(out, whole, 2), 0);
	}
}

} // namespace
