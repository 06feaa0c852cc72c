// Byte-string helpers of the registry (counter increment, XOR, the
// constant-time compare) and the request queue with its backlog.
#include <gtest/gtest.h>

#include <crypto/algapi.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

std::mt19937 rng(62);

// Big-endian increment, byte by byte.
void inc_model(std::vector<u8> &v)
{
	for (size_t i = v.size(); i-- > 0;)
		if (++v[i])
			return;
}

TEST(CryptoInc, CarriesAcrossWordsAndBytes)
{
	struct Row {
		std::vector<u8> in, out;
	} rows[] = {
		{ { 0xff, 0xff, 0xff, 0xff }, { 0, 0, 0, 0 } },
		{ { 0x00, 0xff, 0xff, 0xff, 0xff }, { 0x01, 0, 0, 0, 0 } },
		{ { 0x12, 0x34, 0x56, 0x78 }, { 0x12, 0x34, 0x56, 0x79 } },
		{ { 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff }, { 0, 0, 1, 0, 0, 0, 0, 0 } },
	};
	for (auto &row : rows) {
		crypto_inc(row.in.data(), row.in.size());
		EXPECT_EQ(row.in, row.out);
	}
}

TEST(CryptoInc, MatchesBytewiseModelAtOddAddresses)
{
	for (unsigned int len = 1; len <= 9; len++) {
		for (int trial = 0; trial < 200; trial++) {
			// An exact-size buffer one byte into an allocation: odd
			// addresses, and any access past either end is caught.
			auto mem = std::make_unique<u8[]>(len + 1);
			u8 *p = mem.get() + 1;
			std::vector<u8> model(len);
			for (unsigned int i = 0; i < len; i++)
				// Runs of 0xff make the carries long.
				model[i] = p[i] = (rng() & 1) ? 0xff : (u8)rng();
			crypto_inc(p, len);
			inc_model(model);
			ASSERT_EQ(std::memcmp(p, model.data(), len), 0) << "len " << len;
		}
	}
}

TEST(CryptoXor, AllLengthsAlignmentsAndAliases)
{
	for (unsigned int len = 0; len <= 17; len++) {
		for (unsigned int off = 0; off < 3; off++) {
			std::vector<u8> a(len + 3), b(len + 3), want(len + 1);
			for (unsigned int i = 0; i < len + 3; i++) {
				a[i] = (u8)rng();
				b[i] = (u8)rng();
			}
			for (unsigned int i = 0; i < len; i++)
				want[i] = a[off + i] ^ b[1 + i];

			std::vector<u8> dst(len + 3, 0xee);
			__crypto_xor(dst.data() + off, a.data() + off, b.data() + 1, len);
			EXPECT_EQ(std::memcmp(dst.data() + off, want.data(), len), 0);
			// Nothing written beyond len.
			EXPECT_EQ(dst[off + len], 0xee);

			// dst equal to the first source, then to the second.
			std::vector<u8> a2 = a, b2 = b;
			__crypto_xor(a2.data() + off, a2.data() + off, b.data() + 1, len);
			EXPECT_EQ(std::memcmp(a2.data() + off, want.data(), len), 0);
			__crypto_xor(b2.data() + 1, a.data() + off, b2.data() + 1, len);
			EXPECT_EQ(std::memcmp(b2.data() + 1, want.data(), len), 0);
		}
	}
}

TEST(CryptoMemneq, EqualAndLastByteDifferent)
{
	for (size_t size : { 0, 1, 7, 8, 15, 16, 17, 33 }) {
		SCOPED_TRACE(size);
		auto a = std::make_unique<u8[]>(size + 1), b = std::make_unique<u8[]>(size + 1);
		for (size_t i = 0; i < size; i++)
			a[1 + i] = b[i] = (u8)rng();
		// Odd address against an aligned one.
		EXPECT_EQ(__crypto_memneq(a.get() + 1, b.get(), size), 0UL);
		EXPECT_EQ(crypto_memneq(a.get() + 1, b.get(), size), 0);
		if (!size)
			continue;
		b[size - 1] ^= 0x80;
		EXPECT_NE(__crypto_memneq(a.get() + 1, b.get(), size), 0UL);
		EXPECT_EQ(crypto_memneq(a.get() + 1, b.get(), size), 1);
		b[size - 1] ^= 0x80;
		b[0] ^= 1;
		EXPECT_NE(__crypto_memneq(a.get() + 1, b.get(), size), 0UL);
	}
}

struct Req {
	crypto_async_request base;
};

TEST(CryptoQueue, BacklogBeyondTheLimit)
{
	crypto_queue q;
	Req r[4];

	std::memset(r, 0, sizeof(r));
	crypto_init_queue(&q, 1);
	EXPECT_EQ(crypto_enqueue_request(&q, &r[0].base), -EINPROGRESS);
	EXPECT_EQ(crypto_get_backlog(&q), nullptr);

	// Full and no backlog permission: refused, not queued.
	EXPECT_EQ(crypto_enqueue_request(&q, &r[1].base), -ENOSPC);
	EXPECT_EQ(q.qlen, 1u);

	// With permission: accepted into the backlog, whose head it becomes.
	r[1].base.flags = TFM_REQ_MAY_BACKLOG;
	r[2].base.flags = TFM_REQ_MAY_BACKLOG;
	EXPECT_EQ(crypto_enqueue_request(&q, &r[1].base), -EBUSY);
	EXPECT_EQ(crypto_get_backlog(&q), &r[1].base);
	EXPECT_EQ(crypto_enqueue_request(&q, &r[2].base), -EBUSY);
	EXPECT_EQ(crypto_get_backlog(&q), &r[1].base);
	EXPECT_EQ(q.qlen, 3u);

	crypto_tfm *tfm = (crypto_tfm *)&r[3];
	EXPECT_EQ(crypto_tfm_in_queue(&q, tfm), 0);
	r[2].base.tfm = tfm;
	EXPECT_EQ(crypto_tfm_in_queue(&q, tfm), 1);

	// Oldest first; the backlog head moves along.
	EXPECT_EQ(crypto_dequeue_request(&q), &r[0].base);
	EXPECT_EQ(crypto_get_backlog(&q), &r[2].base);
	EXPECT_EQ(crypto_dequeue_request(&q), &r[1].base);
	EXPECT_EQ(crypto_get_backlog(&q), nullptr);
	EXPECT_EQ(crypto_dequeue_request(&q), &r[2].base);
	EXPECT_EQ(q.qlen, 0u);
	EXPECT_EQ(crypto_dequeue_request(&q), nullptr);
}

} // namespace
