// Multi-precision integers: reading and writing bytes at the size limit
// and around buffer and scatter-list bounds, products and modular powers
// against answers computed once with Python's integers (operands from the
// same xorshift generator, see scripts/gen-mpi-vectors.py), products of
// every size up to 70 limbs and long division against a plain reference,
// comparisons, and the release of a record with a bad flag.
#include <gtest/gtest.h>

#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/mpi.h>
#include <tarel/scatterlist.h>
#include <tarel/slab.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../lib/mpi/mpi-internal.h"
#include "klog_capture.h"
#include "mpi_vectors.h"

namespace {

using Bytes = std::vector<u8>;
using Limbs = std::vector<mpi_limb_t>;

struct MpiDeleter {
	void operator()(gcry_mpi *a) const { mpi_free(a); }
};
using Num = std::unique_ptr<gcry_mpi, MpiDeleter>;

struct Xorshift {
	unsigned long s;

	unsigned long next()
	{
		s ^= s << 13;
		s ^= s >> 7;
		s ^= s << 17;
		return s;
	}

	Limbs number(int nlimbs)
	{
		Limbs v(nlimbs);
		for (int i = 0; i < nlimbs; i++)
			v[i] = next();
		if (!v[nlimbs - 1])
			v[nlimbs - 1] = 1;
		return v;
	}

	Limbs bits_number(int bits)
	{
		Limbs v = number((bits + 63) / 64);
		if (bits % 64)
			v.back() &= (1UL << (bits % 64)) - 1;
		v.back() |= 1UL << ((bits - 1) % 64);
		return v;
	}
};

Num from_limbs(const Limbs &l, int sign = 0)
{
	Num a(mpi_alloc(l.size()));
	EXPECT_TRUE(a);
	std::copy(l.begin(), l.end(), a->d);
	a->nlimbs = l.size();
	a->sign = sign;
	mpi_normalize(a.get());
	return a;
}

std::string to_hex(const u8 *p, size_t n)
{
	static const char digits[] = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < n; i++) {
		s += digits[p[i] >> 4];
		s += digits[p[i] & 15];
	}
	return s;
}

// Limbs (little-endian) as big-endian hex of exactly nlimbs * 8 bytes.
std::string limbs_hex(const mpi_limb_t *d, int nlimbs)
{
	Bytes b;
	for (int i = nlimbs - 1; i >= 0; i--)
		for (int sh = 56; sh >= 0; sh -= 8)
			b.push_back((u8)(d[i] >> sh));
	return to_hex(b.data(), b.size());
}

// The number's significant bytes as hex ("00" for zero).
std::string num_hex(MPI a)
{
	Bytes b(mpi_get_size(a) + 1);
	unsigned n = 0;
	EXPECT_EQ(mpi_read_buffer(a, b.data(), b.size(), &n, nullptr), 0);
	return n ? to_hex(b.data(), n) : "00";
}

// Plain schoolbook product, independent of the code under test.
Limbs ref_mul(const Limbs &u, const Limbs &v)
{
	Limbs w(u.size() + v.size(), 0);
	for (size_t i = 0; i < u.size(); i++) {
		unsigned __int128 cy = 0;
		for (size_t j = 0; j < v.size(); j++) {
			cy += (unsigned __int128)u[i] * v[j] + w[i + j];
			w[i + j] = (mpi_limb_t)cy;
			cy >>= 64;
		}
		w[i + v.size()] = (mpi_limb_t)cy;
	}
	return w;
}

// A heap copy of exactly n bytes, so ASan sees any read past it.
struct ExactBuf {
	std::unique_ptr<u8[]> p;
	size_t n;
	explicit ExactBuf(const Bytes &b) : p(new u8[b.size() ? b.size() : 1]), n(b.size())
	{
		if (n)
			memcpy(p.get(), b.data(), n);
	}
};

// --- Reading and writing bytes ---

TEST(MpiCoder, ReadRawData)
{
	struct Case {
		const char *what;
		Bytes bytes;
		bool ok;
		int nlimbs;
		int nbits;
		const char *log;
	};
	Bytes too_large(2049, 0xff);
	too_large[0] = 0x01;
	Bytes top(2048, 0xff);
	Bytes zero_led(2049, 0xff);
	zero_led[0] = 0;
	Bytes odd = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09 };

	const Case cases[] = {
		{ "2049 bytes starting 0x01 are over the limit before the zero bits count",
		  too_large, false, 0, 0, "MPI: mpi too large (16392 bits)" },
		{ "2048 bytes of 0xff are exactly the limit", top, true, 256, 16384, nullptr },
		{ "a leading zero byte is skipped before the limit", zero_led, true, 256, 16384,
		  nullptr },
		{ "00 00 01 is one limb of one bit", { 0, 0, 1 }, true, 1, 1, nullptr },
		{ "empty input is zero without limbs", {}, true, 0, 0, nullptr },
		{ "all-zero input is zero without limbs", Bytes(40, 0), true, 0, 0, nullptr },
		{ "nine bytes fill a partial top limb", odd, true, 2, 65, nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		klog::clear();
		ExactBuf in(c.bytes);
		Num a(mpi_read_raw_data(in.p.get(), in.n));
		ASSERT_EQ((bool)a, c.ok);
		if (c.log) {
			EXPECT_NE(klog::text.find(c.log), std::string::npos) << klog::text;
		}
		if (!a) {
			continue;
		}
		EXPECT_EQ(a->nlimbs, c.nlimbs);
		EXPECT_EQ(a->nbits, c.nbits);
		EXPECT_EQ((int)mpi_get_nbits(a.get()), c.nbits);
	}

	Num a(mpi_read_raw_data(odd.data(), odd.size()));
	ASSERT_TRUE(a);
	EXPECT_EQ(a->d[1], 0x01UL);
	EXPECT_EQ(a->d[0], 0x0203040506070809UL);
}

TEST(MpiCoder, ReadFromBufferHeader)
{
	struct Case {
		const char *what;
		Bytes bytes;
		long err; // 0: success
		unsigned nread;
		const char *log;
	};
	Bytes max(2 + 2048, 0xff);
	max[0] = 0x40;
	max[1] = 0x00;
	const Case cases[] = {
		{ "one byte is no header", { 0x00 }, -EINVAL, 1, nullptr },
		{ "16385 bits are too large", { 0x40, 0x01, 0xff }, -EINVAL, 3,
		  "MPI: mpi too large (16385 bits)" },
		{ "a header claiming more bytes than given", { 0x00, 0x11, 0x01, 0x02 }, -EINVAL, 4,
		  "MPI: mpi larger than buffer nbytes=3 ret_nread=4" },
		{ "17 bits take three bytes, the rest is left", { 0x00, 0x11, 0x01, 0x02, 0x03, 0xee },
		  0, 5, nullptr },
		{ "16384 bits exactly", max, 0, 2050, nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		klog::clear();
		ExactBuf in(c.bytes);
		unsigned nread = in.n;
		MPI a = mpi_read_from_buffer(in.p.get(), &nread);
		if (c.err) {
			ASSERT_TRUE(IS_ERR(a));
			EXPECT_EQ(PTR_ERR(a), c.err);
		} else {
			ASSERT_FALSE(IS_ERR(a));
			mpi_free(a);
		}
		EXPECT_EQ(nread, c.nread);
		if (c.log) {
			EXPECT_NE(klog::text.find(c.log), std::string::npos) << klog::text;
		}
	}
}

TEST(MpiCoder, ReadBufferBounds)
{
	Xorshift rng{ 7 };
	Num a = from_limbs(rng.bits_number(2047));
	Bytes out(257, 0xaa);
	unsigned n = 0;
	int sign = 5;

	ASSERT_EQ(mpi_read_buffer(a.get(), out.data(), 256, &n, &sign), 0);
	EXPECT_EQ(n, 256u);
	EXPECT_EQ(sign, 0);
	EXPECT_LT(out[0], 0x80);
	EXPECT_GE(out[0], 0x40);
	EXPECT_EQ(out[256], 0xaa) << "nothing written past the length";

	n = 0;
	EXPECT_EQ(mpi_read_buffer(a.get(), out.data(), 255, &n, nullptr), -EOVERFLOW);
	EXPECT_EQ(n, 256u) << "the needed length is stored";
	EXPECT_EQ(mpi_read_buffer(a.get(), nullptr, 256, &n, nullptr), -EINVAL);
	EXPECT_EQ(mpi_read_buffer(a.get(), out.data(), 256, nullptr, nullptr), -EINVAL);

	// A stored number with zero top limbs writes only its significant
	// bytes; mpi_get_buffer of zero writes none.
	Num b(mpi_alloc(3));
	b->d[0] = 0x1234;
	b->d[1] = b->d[2] = 0;
	b->nlimbs = 3;
	ASSERT_EQ(mpi_read_buffer(b.get(), out.data(), 2, &n, nullptr), 0);
	EXPECT_EQ(n, 2u);
	EXPECT_EQ(to_hex(out.data(), 2), "1234");

	Num z(mpi_alloc(0));
	void *zb = mpi_get_buffer(z.get(), &n, nullptr);
	ASSERT_TRUE(zb);
	EXPECT_EQ(n, 0u);
	kfree(zb);
}

TEST(MpiCoder, WriteToScatterList)
{
	Bytes num(256);
	for (size_t i = 0; i < num.size(); i++)
		num[i] = (u8)(0x80 + i);
	Num a(mpi_read_raw_data(num.data(), num.size()));
	ASSERT_TRUE(a);

	// 257 bytes over three fragments: one leading zero, then the number.
	std::vector<u8> f1(100, 0xaa), f2(57, 0xaa), f3(100, 0xaa);
	struct scatterlist sg[3];
	sg_init_table(sg, 3);
	sg_set_buf(&sg[0], f1.data(), f1.size());
	sg_set_buf(&sg[1], f2.data(), f2.size());
	sg_set_buf(&sg[2], f3.data(), f3.size());

	int sign = 3;
	ASSERT_EQ(mpi_write_to_sgl(a.get(), sg, 257, &sign), 0);
	EXPECT_EQ(sign, 0);
	Bytes got;
	got.insert(got.end(), f1.begin(), f1.end());
	got.insert(got.end(), f2.begin(), f2.end());
	got.insert(got.end(), f3.begin(), f3.end());
	EXPECT_EQ(got[0], 0);
	EXPECT_TRUE(std::equal(num.begin(), num.end(), got.begin() + 1));

	EXPECT_EQ(mpi_write_to_sgl(a.get(), sg, 255, nullptr), -EOVERFLOW);
	EXPECT_EQ(mpi_write_to_sgl(a.get(), sg, 258, nullptr), -EINVAL)
		<< "the list does not cover the length";

	// And back, from a list whose leading zeros span fragments.
	std::vector<u8> z1(3, 0), z2(5, 0), z3 = { 0, 0x01, 0x02 }, z4 = { 0x03 };
	struct scatterlist rs[4];
	sg_init_table(rs, 4);
	sg_set_buf(&rs[0], z1.data(), z1.size());
	sg_set_buf(&rs[1], z2.data(), z2.size());
	sg_set_buf(&rs[2], z3.data(), z3.size());
	sg_set_buf(&rs[3], z4.data(), z4.size());
	Num r(mpi_read_raw_from_sgl(rs, 12));
	ASSERT_TRUE(r);
	EXPECT_EQ(r->nlimbs, 1);
	EXPECT_EQ(r->d[0], 0x010203UL);
	EXPECT_EQ(r->nbits, 17);
	EXPECT_FALSE(mpi_read_raw_from_sgl(rs, 13)) << "the list is shorter than the length";

	// The limit holds across fragments too.
	Bytes big(2049, 0xff);
	big[0] = 1;
	struct scatterlist bs;
	sg_init_one(&bs, big.data(), big.size());
	EXPECT_FALSE(mpi_read_raw_from_sgl(&bs, big.size()));
}

// --- Arithmetic ---

TEST(MpiArith, ProductsMatchPython)
{
	for (const mpi_product_vec &v : mpi_product_vecs) {
		SCOPED_TRACE(testing::Message() << v.usize << " x " << v.vsize);
		Xorshift rng{ v.seed };
		Limbs u = rng.number(v.usize);
		Limbs w = rng.number(v.vsize);
		Limbs prod(v.usize + v.vsize);
		mpi_limb_t top = 0;

		ASSERT_EQ(mpihelp_mul(prod.data(), u.data(), u.size(), w.data(), w.size(), &top), 0);
		EXPECT_EQ(top, prod.back());
		EXPECT_EQ(limbs_hex(prod.data(), prod.size()), v.product);

		// The MPI layer's view of the same numbers, through powm's
		// product path: u * w mod (big modulus) = u * w.
		if (v.usize == v.vsize) {
			Limbs t(2 * v.usize);
			std::fill(prod.begin(), prod.end(), 0);
			mpihelp_mul_n(prod.data(), u.data(), w.data(), v.usize, t.data());
			EXPECT_EQ(limbs_hex(prod.data(), prod.size()), v.product);
		}
	}
}

TEST(MpiArith, EveryProductSizeUpTo70Limbs)
{
	Xorshift rng{ 99 };
	for (int usize = 1; usize <= 70; usize++) {
		for (int vsize : { 1, usize / 3 + 1, usize - 1 > 0 ? usize - 1 : 1, usize }) {
			if (vsize > usize)
				continue;
			SCOPED_TRACE(testing::Message() << usize << " x " << vsize);
			Limbs u = rng.number(usize), v = rng.number(vsize);
			// All-ones limbs stress the carries.
			if (usize % 5 == 0)
				std::fill(u.begin(), u.end(), ~0UL);
			Limbs want = ref_mul(u, v);
			Limbs got(usize + vsize, 0x5a5a);
			mpi_limb_t top;
			ASSERT_EQ(mpihelp_mul(got.data(), u.data(), usize, v.data(), vsize, &top), 0);
			ASSERT_EQ(got, want);
		}
		Limbs u = rng.number(usize);
		if (usize % 4 == 0)
			std::fill(u.begin(), u.end(), ~0UL);
		Limbs want = ref_mul(u, u);
		Limbs got(2 * usize), t(2 * usize);
		mpih_sqr_n(got.data(), u.data(), usize, t.data());
		ASSERT_EQ(got, want) << "square of " << usize;
	}
}

TEST(MpiArith, DivisionAgainstProduct)
{
	// n = q * d + r with r < d, for divisors of 1, 2, 3 and 17 limbs and
	// dividends where the estimate saturates (top limbs equal).
	Xorshift rng{ 5 };
	for (int dsize : { 1, 2, 3, 17 }) {
		for (int extra : { 0, 1, 4 }) {
			for (bool saturate : { false, true }) {
				SCOPED_TRACE(testing::Message() << dsize << " + " << extra << " "
								<< saturate);
				Limbs d = rng.number(dsize);
				d.back() |= 1UL << 63;
				const int nsize = dsize + extra;
				Limbs n = rng.number(nsize);
				if (saturate && nsize > dsize)
					n[nsize - 1] = n[nsize - 2] = d.back();
				Limbs work = n;
				work.push_back(0);
				Limbs q(nsize - dsize + 1, 0);
				q.back() = mpihelp_divrem(q.data(), 0, work.data(), nsize, d.data(),
							  dsize);
				Limbs r(work.begin(), work.begin() + dsize);
				ASSERT_LT(mpihelp_cmp(r.data(), d.data(), dsize), 0);
				Limbs back = ref_mul(q, d);
				mpi_limb_t cy = mpihelp_add_n(back.data(), back.data(), r.data(), dsize);
				mpihelp_add_1(back.data() + dsize, back.data() + dsize,
					      back.size() - dsize, cy);
				back.resize(nsize);
				ASSERT_EQ(back, n);
			}
		}
	}
}

TEST(MpiArith, PowersMatchPython)
{
	for (const mpi_power_vec &v : mpi_power_vecs) {
		SCOPED_TRACE(testing::Message() << v.base_bits << "^" << v.exp_bits << " mod "
						<< v.mod_bits);
		Xorshift rng{ v.seed };
		Limbs bl = rng.bits_number(v.base_bits);
		Limbs el = rng.bits_number(v.exp_bits);
		Limbs ml = rng.bits_number(v.mod_bits);
		ml[0] |= 1;
		Num b = from_limbs(bl, v.negative_base), e = from_limbs(el), m = from_limbs(ml);
		Num r(mpi_alloc(0));

		ASSERT_EQ(mpi_powm(r.get(), b.get(), e.get(), m.get()), 0);
		EXPECT_EQ(num_hex(r.get()), v.result);
		EXPECT_EQ(r->sign, 0);

		// Aliasing, on the cheaper sizes.
		if (v.negative_base || v.mod_bits > 1024) {
			continue;
		}
		// The result may be any operand.
		Num b2 = from_limbs(bl);
		ASSERT_EQ(mpi_powm(b2.get(), b2.get(), e.get(), m.get()), 0);
		EXPECT_EQ(num_hex(b2.get()), v.result) << "result is the base";
		Num e2 = from_limbs(el);
		ASSERT_EQ(mpi_powm(e2.get(), b.get(), e2.get(), m.get()), 0);
		EXPECT_EQ(num_hex(e2.get()), v.result) << "result is the exponent";
		Num m2 = from_limbs(ml);
		ASSERT_EQ(mpi_powm(m2.get(), b.get(), e.get(), m2.get()), 0);
		EXPECT_EQ(num_hex(m2.get()), v.result) << "result is the modulus";
	}
}

TEST(MpiArith, PowerEdgeCases)
{
	auto small = [](unsigned long x) {
		return x ? from_limbs(Limbs{ x }) : Num(mpi_alloc(0));
	};
	struct Case {
		const char *what;
		unsigned long b, e, m;
		int err;
		const char *result;
	} const cases[] = {
		{ "exponent 0 modulo 1 is 0", 5, 0, 1, 0, "00" },
		{ "exponent 0 modulo 7 is 1", 5, 0, 7, 0, "01" },
		{ "zero base", 0, 3, 7, 0, "00" },
		{ "modulus without limbs", 5, 3, 0, -EINVAL, nullptr },
		{ "a base that is a multiple of the modulus", 14, 5, 7, 0, "00" },
		{ "exponent 1 reduces the base", 9, 1, 7, 0, "02" },
		{ "one-limb modulus with its top bit set", 3, 200, 0xffffffffffffffc5UL, 0,
		  nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Num b = small(c.b), e = small(c.e), m = small(c.m), r(mpi_alloc(0));
		ASSERT_EQ(mpi_powm(r.get(), b.get(), e.get(), m.get()), c.err);
		if (c.result) {
			EXPECT_EQ(num_hex(r.get()), c.result);
		}
	}

	// 3^200 mod (2^64 - 59), computed by repeated squaring here.
	unsigned __int128 acc = 1, base = 3;
	const unsigned long p = 0xffffffffffffffc5UL;
	for (unsigned k = 200; k; k >>= 1) {
		if (k & 1)
			acc = acc * base % p;
		base = base * base % p;
	}
	Num b = small(3), e = small(200), m = small(p), r(mpi_alloc(0));
	ASSERT_EQ(mpi_powm(r.get(), b.get(), e.get(), m.get()), 0);
	ASSERT_EQ(r->nlimbs, 1);
	EXPECT_EQ(r->d[0], (unsigned long)acc);
}

TEST(MpiArith, Compare)
{
	auto num = [](std::initializer_list<mpi_limb_t> l, int sign = 0) {
		return l.size() ? from_limbs(Limbs(l), sign) : Num(mpi_alloc(0));
	};
	Num zero = num({}), five = num({ 5 }), minus5 = num({ 5 }, 1), big = num({ 1, 1 }),
	    minus_big = num({ 1, 1 }, 1), big3 = num({ 0, 0, 1 });

	EXPECT_EQ(mpi_cmp_ui(zero.get(), 5), -1);
	EXPECT_EQ(mpi_cmp_ui(zero.get(), 0), 0);
	EXPECT_EQ(mpi_cmp_ui(five.get(), 5), 0);
	EXPECT_EQ(mpi_cmp_ui(five.get(), 6), -1);
	EXPECT_EQ(mpi_cmp_ui(five.get(), 4), 1);
	EXPECT_EQ(mpi_cmp_ui(minus5.get(), 0), -1);
	EXPECT_EQ(mpi_cmp_ui(big.get(), ~0UL), 1);

	EXPECT_EQ(mpi_cmp(zero.get(), zero.get()), 0);
	EXPECT_EQ(mpi_cmp(five.get(), minus5.get()), 1);
	EXPECT_EQ(mpi_cmp(minus5.get(), five.get()), -1);
	EXPECT_EQ(mpi_cmp(big3.get(), five.get()), 2) << "the difference of limb counts";
	EXPECT_EQ(mpi_cmp(five.get(), big.get()), -1);
	EXPECT_EQ(mpi_cmp(minus_big.get(), minus5.get()), -1) << "reversed for negatives";
	EXPECT_EQ(mpi_cmp(minus5.get(), minus_big.get()), 1);
	EXPECT_EQ(mpi_cmp(big.get(), big.get()), 0);
	EXPECT_LT(mpi_cmp(five.get(), num({ 6 }).get()), 0);
	EXPECT_GT(mpi_cmp(minus5.get(), num({ 6 }, 1).get()), 0);

	// Leading zero limbs do not count.
	Num padded(mpi_alloc(4));
	padded->d[0] = 5;
	padded->d[1] = padded->d[2] = padded->d[3] = 0;
	padded->nlimbs = 4;
	EXPECT_EQ(mpi_cmp(padded.get(), five.get()), 0);
	EXPECT_EQ(padded->nlimbs, 1);
}

TEST(MpiUtil, FreeWithInvalidFlag)
{
	klog::clear();
	MPI a = mpi_alloc(2);
	ASSERT_TRUE(a);
	a->flags = 8;
	mpi_free(a); // ASan reports a leak if the record is kept
	EXPECT_NE(klog::text.find("invalid flag value in mpi"), std::string::npos);

	mpi_free(nullptr);

	Num b(mpi_alloc(1));
	b->d[0] = 7;
	b->nlimbs = 1;
	ASSERT_EQ(mpi_resize(b.get(), 4), 0);
	EXPECT_EQ(b->alloced, 4);
	EXPECT_EQ(b->d[0], 7UL);
	EXPECT_EQ(b->d[3], 0UL);
	ASSERT_EQ(mpi_resize(b.get(), 2), 0);
	EXPECT_EQ(b->alloced, 4) << "never shrinks";
}

} // namespace
