// Packing Diffie-Hellman secrets: round trips, every malformed header the
// decoder must refuse, and the two bounds the 16-bit header imposes: a
// declared length beyond the buffer is refused without reading past it
// (the buffer is an exact heap copy, watched by ASan), and a length of
// 65536 or more is refused before anything is written.
#include <gtest/gtest.h>

#include <crypto/dh.h>
#include <tarel/errno.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<char>;

struct Params {
	Bytes key, p, q, g;

	dh get()
	{
		dh d = {};
		d.key = key.data();
		d.key_size = key.size();
		d.p = p.data();
		d.p_size = p.size();
		d.q = q.empty() ? nullptr : q.data();
		d.q_size = q.size();
		d.g = g.data();
		d.g_size = g.size();
		return d;
	}
};

Params sample(size_t psize = 16, bool with_q = true)
{
	Params s;
	s.p.assign(psize, 0);
	for (size_t i = 0; i < psize; i++)
		s.p[i] = (char)(0x80 + i);
	s.key.assign(psize - 2, 0x11);
	if (with_q)
		s.q.assign(psize / 2, 0x22);
	s.g = { 2 };
	return s;
}

Bytes encode(Params &s)
{
	dh d = s.get();
	Bytes buf(crypto_dh_key_len(&d));
	EXPECT_EQ(crypto_dh_encode_key(buf.data(), buf.size(), &d), 0);
	return buf;
}

// Decodes from a heap block of exactly buf's size.
int decode(const Bytes &buf, unsigned int len, dh *out)
{
	std::unique_ptr<char[]> copy(new char[buf.size()]);
	memcpy(copy.get(), buf.data(), buf.size());
	return crypto_dh_decode_key(copy.get(), len, out);
}

TEST(DhPacking, RoundTripWithAndWithoutQ)
{
	for (bool with_q : { true, false }) {
		Params s = sample(16, with_q);
		dh d = s.get();
		Bytes buf = encode(s);
		ASSERT_EQ(buf.size(), 20 + 14 + 16 + (with_q ? 8 : 0) + 1u);
		unsigned short hdr[2];
		memcpy(hdr, buf.data(), 4);
		EXPECT_EQ(hdr[0], CRYPTO_KPP_SECRET_TYPE_DH);
		EXPECT_EQ(hdr[1], buf.size());

		dh out = {};
		ASSERT_EQ(crypto_dh_decode_key(buf.data(), buf.size(), &out), 0);
		EXPECT_EQ(out.key_size, d.key_size);
		EXPECT_EQ(out.p_size, d.p_size);
		EXPECT_EQ(out.q_size, d.q_size);
		EXPECT_EQ(out.g_size, d.g_size);
		EXPECT_EQ(memcmp(out.key, s.key.data(), d.key_size), 0);
		EXPECT_EQ(memcmp(out.p, s.p.data(), d.p_size), 0);
		EXPECT_EQ(memcmp(out.g, s.g.data(), d.g_size), 0);
		if (with_q)
			EXPECT_EQ(memcmp(out.q, s.q.data(), d.q_size), 0);
		else
			EXPECT_EQ(out.q, nullptr);
		// Pointers into the buffer, nothing copied.
		EXPECT_EQ((char *)out.key, buf.data() + 20);
	}
}

TEST(DhPacking, MalformedSecretsAreRefused)
{
	Params s = sample();
	Bytes good = encode(s);

	struct Case {
		const char *what;
		void (*doctor)(Bytes &);
	} cases[] = {
		{ "length one byte short", [](Bytes &b) { b[2]--; } },
		{ "length one byte long", [](Bytes &b) { b[2]++; } },
		{ "type 2", [](Bytes &b) { b[0] = 2; } },
		{ "type 0", [](Bytes &b) { b[0] = 0; } },
		// key_size and g_size grow into p's room: their sum stays right.
		{ "key longer than p",
		  [](Bytes &b) {
			  unsigned int sz[4] = {}, rest = b.size() - 20;
			  sz[0] = rest / 2 + 1;
			  sz[1] = rest - sz[0];
			  memcpy(b.data() + 4, sz, 16);
		  } },
		{ "g longer than p",
		  [](Bytes &b) {
			  unsigned int sz[4];
			  memcpy(sz, b.data() + 4, 16);
			  unsigned int rest = b.size() - 20;
			  sz[0] = 0;
			  sz[2] = 0;
			  sz[1] = rest / 2 - 1;
			  sz[3] = rest - sz[1];
			  memcpy(b.data() + 4, sz, 16);
		  } },
		{ "all-zero p",
		  [](Bytes &b) { memset(b.data() + 20 + 14, 0, 16); } },
	};

	for (const Case &c : cases) {
		Bytes b = good;
		c.doctor(b);
		dh out = {};
		EXPECT_EQ(decode(b, b.size(), &out), -EINVAL) << c.what;
	}

	dh out = {};
	EXPECT_EQ(crypto_dh_decode_key(nullptr, 100, &out), -EINVAL);
	EXPECT_EQ(decode(good, 19, &out), -EINVAL);
	EXPECT_EQ(decode(good, good.size(), &out), 0);
}

// The header declares more than the caller handed over: refused, and
// nothing behind the given bytes is read (the copy ends there).
TEST(DhPacking, DeclaredLengthBeyondTheBufferIsRefused)
{
	Params s = sample();
	Bytes good = encode(s);
	Bytes cut(good.begin(), good.end() - 5);
	dh out = {};

	EXPECT_EQ(decode(cut, cut.size(), &out), -EINVAL);
	// A header alone claiming the whole secret.
	Bytes head(good.begin(), good.begin() + 20);
	EXPECT_EQ(decode(head, head.size(), &out), -EINVAL);
}

TEST(DhPacking, EncodingBounds)
{
	Params s = sample();
	dh d = s.get();
	unsigned int need = crypto_dh_key_len(&d);

	// One byte more: every piece is written, then -EINVAL.
	Bytes big(need + 1, 0x7f);
	EXPECT_EQ(crypto_dh_encode_key(big.data(), big.size(), &d), -EINVAL);
	EXPECT_EQ(memcmp(big.data() + need - 1, s.g.data(), 1), 0);
	EXPECT_EQ(big[need], 0x7f);

	// One byte fewer: packing stops at the piece that does not fit.
	Bytes small(need - 1, 0x7f);
	EXPECT_EQ(crypto_dh_encode_key(small.data(), small.size(), &d), -EINVAL);
	EXPECT_EQ(crypto_dh_encode_key(small.data(), 0, &d), -EINVAL);

	// 65536 bytes: the 16-bit header cannot say so; nothing is written.
	Params huge;
	huge.p.assign(32768, 1);
	huge.key.assign(32768 - 20, 3);
	dh hd = huge.get();
	ASSERT_EQ(crypto_dh_key_len(&hd), 65536u);
	Bytes out(65536, 0x7f);
	EXPECT_EQ(crypto_dh_encode_key(out.data(), out.size(), &hd), -EINVAL);
	EXPECT_EQ(out, Bytes(65536, 0x7f));

	// 65535 bytes still fit.
	huge.key.pop_back();
	hd = huge.get();
	Bytes fits(crypto_dh_key_len(&hd));
	EXPECT_EQ(crypto_dh_encode_key(fits.data(), fits.size(), &hd), 0);
	dh back = {};
	EXPECT_EQ(decode(fits, fits.size(), &back), 0);
	EXPECT_EQ(back.p_size, 32768u);
}

} // namespace
