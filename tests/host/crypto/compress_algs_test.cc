// Deflate and LZO over the host build of the compression libraries: the two
// deflate formats, the raw stream's extra byte, too small a destination,
// and the LZO compressor, which never gets to write past the capacity it is
// given (ASan watches the heap copies of exactly that size).
#include <gtest/gtest.h>

#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/types.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

struct crypto_scomp;

extern "C" {
void *deflate_alloc_ctx(struct crypto_scomp *tfm);
void *zlib_deflate_alloc_ctx(struct crypto_scomp *tfm);
void deflate_free_ctx(struct crypto_scomp *tfm, void *ctx);
int deflate_scompress(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
		      unsigned int *dlen, void *ctx);
int deflate_sdecompress(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
			unsigned int *dlen, void *ctx);
void *lzo_alloc_ctx(struct crypto_scomp *tfm);
void lzo_free_ctx(struct crypto_scomp *tfm, void *ctx);
int lzo_scompress(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
		  unsigned int *dlen, void *ctx);
int lzo_sdecompress(struct crypto_scomp *tfm, const u8 *src, unsigned int slen, u8 *dst,
		    unsigned int *dlen, void *ctx);
}

namespace {

using Bytes = std::vector<u8>;

Bytes compressible(size_t n)
{
	static const char text[] = "the quick brown fox jumps over the lazy dog; ";
	Bytes b(n);
	for (size_t i = 0; i < n; i++)
		b[i] = (u8)text[i % (sizeof(text) - 1)];
	return b;
}

Bytes random_bytes(size_t n, unsigned seed)
{
	std::mt19937 gen(seed);
	Bytes b(n);
	for (auto &c : b)
		c = (u8)gen();
	return b;
}

u32 adler32(const Bytes &b)
{
	u32 a = 1, s = 0;
	for (u8 c : b) {
		a = (a + c) % 65521;
		s = (s + a) % 65521;
	}
	return s << 16 | a;
}

// One algorithm's context and operations.
struct Alg {
	void *(*alloc)(crypto_scomp *);
	void (*free)(crypto_scomp *, void *);
	int (*comp)(crypto_scomp *, const u8 *, unsigned int, u8 *, unsigned int *, void *);
	int (*decomp)(crypto_scomp *, const u8 *, unsigned int, u8 *, unsigned int *, void *);
};

const Alg raw_deflate = { deflate_alloc_ctx, deflate_free_ctx, deflate_scompress,
			  deflate_sdecompress };
const Alg zlib_deflate = { zlib_deflate_alloc_ctx, deflate_free_ctx, deflate_scompress,
			   deflate_sdecompress };
const Alg lzo = { lzo_alloc_ctx, lzo_free_ctx, lzo_scompress, lzo_sdecompress };

struct Ctx {
	const Alg &alg;
	void *ctx;

	explicit Ctx(const Alg &a) : alg(a), ctx(a.alloc(nullptr))
	{
		EXPECT_FALSE(IS_ERR_OR_NULL(ctx));
	}
	~Ctx() { alg.free(nullptr, ctx); }

	// Operation into a heap buffer of exactly cap bytes; out gets the
	// produced bytes on success.
	int run(bool compress, const Bytes &in, unsigned int cap, Bytes *out,
		unsigned int *dlen_out = nullptr)
	{
		std::unique_ptr<u8[]> dst(new u8[cap ? cap : 1]);
		unsigned int dlen = cap;
		int ret = (compress ? alg.comp : alg.decomp)(nullptr, in.data(), in.size(),
							      dst.get(), &dlen, ctx);
		if (dlen_out)
			*dlen_out = dlen;
		if (!ret && out)
			out->assign(dst.get(), dst.get() + dlen);
		return ret;
	}
};

TEST(DeflateAlgs, RawAndZlibFormatsRoundTrip)
{
	Bytes in = compressible(3000);

	for (const Alg *alg : { &raw_deflate, &zlib_deflate }) {
		Ctx c(*alg);
		Bytes z, back;
		ASSERT_EQ(c.run(true, in, 4096, &z), 0);
		ASSERT_LT(z.size(), in.size());
		ASSERT_EQ(c.run(false, z, 4096, &back), 0);
		EXPECT_EQ(back, in);

		if (alg == &zlib_deflate) {
			// 32 KiB window, deflate method, header check.
			EXPECT_EQ(z[0], 0x78);
			EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0);
			u32 a = adler32(in);
			size_t n = z.size();
			EXPECT_EQ((u32)z[n - 4] << 24 | z[n - 3] << 16 | z[n - 2] << 8 | z[n - 1], a);
		} else {
			// A raw stream: neither a zlib header nor an Adler-32 tail.
			EXPECT_FALSE(z[0] == 0x78 && (z[0] << 8 | z[1]) % 31 == 0);
			Bytes zz;
			Ctx zc(zlib_deflate);
			ASSERT_EQ(zc.run(true, in, 4096, &zz), 0);
			EXPECT_NE(z.size(), zz.size());
		}
	}
}

// A raw stream whose end-of-block code lies in its last byte's low bits,
// with that all-zero byte cut off: the input ends exactly where the data
// do, and only the extra zero byte lets the inflater report the end.
TEST(DeflateAlgs, RawStreamEndingAtInputEndDecompresses)
{
	Ctx c(raw_deflate);
	struct Case {
		Bytes in;
		Bytes stream;
	} cases[] = {
		{ { 'a' }, { 0x4b, 0x04, 0x00 } },
		{ {}, { 0x03, 0x00 } },
	};

	for (const Case &k : cases) {
		Bytes z, back;
		if (!k.in.empty()) {
			ASSERT_EQ(c.run(true, k.in, 64, &z), 0);
			EXPECT_EQ(z, k.stream);
		}
		Bytes cut(k.stream.begin(), k.stream.end() - 1);
		ASSERT_EQ(c.run(false, cut, 64, &back), 0);
		EXPECT_EQ(back, k.in);
	}
}

TEST(DeflateAlgs, DestinationOneByteShortIsRefusedWithLengthUnchanged)
{
	Bytes in = compressible(1000);

	for (const Alg *alg : { &raw_deflate, &zlib_deflate }) {
		Ctx c(*alg);
		Bytes z, back;
		ASSERT_EQ(c.run(true, in, 4096, &z), 0);
		unsigned int dlen = 0;
		EXPECT_EQ(c.run(true, in, z.size() - 1, nullptr, &dlen), -EINVAL);
		EXPECT_EQ(dlen, z.size() - 1);
		// The library wants a byte to spare to report the stream's end.
		EXPECT_EQ(c.run(true, in, z.size() + 1, &back), 0);
		EXPECT_EQ(back, z);

		// Decompression into one byte too few, and corrupt input.
		EXPECT_EQ(c.run(false, z, in.size() - 1, nullptr, &dlen), -EINVAL);
		EXPECT_EQ(dlen, in.size() - 1);
		Bytes bad = z;
		bad[bad.size() / 2] ^= 0xff;
		bad.resize(bad.size() - 3);
		EXPECT_EQ(c.run(false, bad, 4096, nullptr), -EINVAL);
	}
}

TEST(LzoAlgs, RoundTripAndDecompressionPastCapacity)
{
	Ctx c(lzo);
	Bytes in = compressible(5000);
	Bytes z, back;
	ASSERT_EQ(c.run(true, in, 8192, &z), 0);
	ASSERT_LT(z.size(), in.size());
	ASSERT_EQ(c.run(false, z, 5000, &back), 0);
	EXPECT_EQ(back, in);

	unsigned int dlen = 0;
	EXPECT_EQ(c.run(false, z, 4999, nullptr, &dlen), -EINVAL);
	EXPECT_EQ(dlen, 4999u);
}

// The compressor may write input + input/16 + 67 bytes whatever the
// capacity: a smaller destination goes through a private buffer, and only
// a result that fits is copied out.
TEST(LzoAlgs, CompressionNeverWritesPastTheCapacity)
{
	struct Case {
		size_t len;
		bool random;
		int want;
	} cases[] = {
		{ 512, true, -EINVAL },
		{ 131072, true, -EINVAL },
		{ 512, false, 0 },
		{ 131072, false, 0 },
	};
	Ctx c(lzo);

	for (const Case &k : cases) {
		Bytes in = k.random ? random_bytes(k.len, 7) : compressible(k.len);
		Bytes z, back;
		unsigned int dlen = 0;
		ASSERT_EQ(c.run(true, in, k.len, &z, &dlen), k.want) << k.len << " " << k.random;
		if (k.want) {
			EXPECT_EQ(dlen, k.len);
			continue;
		}
		ASSERT_EQ(c.run(false, z, k.len, &back), 0);
		EXPECT_EQ(back, in);
	}

	// A destination of the worst case takes the library's output directly.
	Bytes in = random_bytes(512, 9);
	Bytes z, back;
	ASSERT_EQ(c.run(true, in, 512 + 512 / 16 + 64 + 3, &z), 0);
	EXPECT_GT(z.size(), 512u);
	ASSERT_EQ(c.run(false, z, 512, &back), 0);
	EXPECT_EQ(back, in);
}

} // namespace
