/* SipHash-2-4 (siphash) and SipHash-1-3 cut to 32 bits (hsiphash).
 *
 * The input is cut into 8-byte little-endian blocks; the final block holds
 * the length's low 8 bits in its top byte and the 0-7 remaining bytes
 * below.  The fixed-arity forms feed the same blocks without a buffer.
 * Pure functions of their arguments; the key is only read, and nothing is
 * read outside the caller's buffer (the tail is gathered byte by byte). */
#include <tarel/export.h>
#include <tarel/siphash.h>
#include <tarel/unaligned.h>

namespace {

/* c compression rounds per block, d finalisation rounds. */
template <int c, int d> struct sip_state {
	u64 v0, v1, v2, v3;

	sip_state(u64 k0, u64 k1)
		: v0(SIPHASH_CONST_0 ^ k0), v1(SIPHASH_CONST_1 ^ k1), v2(SIPHASH_CONST_2 ^ k0),
		  v3(SIPHASH_CONST_3 ^ k1)
	{
	}

	void block(u64 m)
	{
		v3 ^= m;
		for (int i = 0; i < c; i++)
			SIPHASH_ROUND(v0, v1, v2, v3);
		v0 ^= m;
	}

	u64 finish(u64 last)
	{
		block(last);
		v2 ^= 0xff;
		for (int i = 0; i < d; i++)
			SIPHASH_ROUND(v0, v1, v2, v3);
		return (v0 ^ v1) ^ (v2 ^ v3);
	}

	/* The whole buffer: blocks, then the tail with the length on top. */
	u64 buffer(const u8 *data, size_t len)
	{
		const u8 *end = data + (len - (len % 8));
		u64 last = (u64)len << 56;

		for (; data != end; data += 8)
			block(get_unaligned_le64(data));
		for (unsigned int i = 0; i < len % 8; i++)
			last |= (u64)data[i] << (8 * i);
		return finish(last);
	}
};

using siphash24 = sip_state<2, 4>;
using hsiphash13 = sip_state<1, 3>;

constexpr u64 len_word(unsigned int len)
{
	return (u64)len << 56;
}

} // namespace

extern "C" {

u64 __siphash_unaligned(const void *data, size_t len, const siphash_key_t *key)
{
	return siphash24(key->key[0], key->key[1]).buffer(static_cast<const u8 *>(data), len);
}
EXPORT_SYMBOL(__siphash_unaligned);

u64 siphash_1u64(const u64 first, const siphash_key_t *key)
{
	siphash24 s(key->key[0], key->key[1]);

	s.block(first);
	return s.finish(len_word(8));
}
EXPORT_SYMBOL(siphash_1u64);

u64 siphash_2u64(const u64 first, const u64 second, const siphash_key_t *key)
{
	siphash24 s(key->key[0], key->key[1]);

	s.block(first);
	s.block(second);
	return s.finish(len_word(16));
}
EXPORT_SYMBOL(siphash_2u64);

u64 siphash_3u64(const u64 first, const u64 second, const u64 third, const siphash_key_t *key)
{
	siphash24 s(key->key[0], key->key[1]);

	s.block(first);
	s.block(second);
	s.block(third);
	return s.finish(len_word(24));
}
EXPORT_SYMBOL(siphash_3u64);

u64 siphash_4u64(const u64 first, const u64 second, const u64 third, const u64 forth,
		 const siphash_key_t *key)
{
	siphash24 s(key->key[0], key->key[1]);

	s.block(first);
	s.block(second);
	s.block(third);
	s.block(forth);
	return s.finish(len_word(32));
}
EXPORT_SYMBOL(siphash_4u64);

u64 siphash_1u32(const u32 first, const siphash_key_t *key)
{
	siphash24 s(key->key[0], key->key[1]);

	return s.finish(len_word(4) | first);
}
EXPORT_SYMBOL(siphash_1u32);

u64 siphash_3u32(const u32 first, const u32 second, const u32 third, const siphash_key_t *key)
{
	siphash24 s(key->key[0], key->key[1]);

	s.block((u64)second << 32 | first);
	return s.finish(len_word(12) | third);
}
EXPORT_SYMBOL(siphash_3u32);

u32 __hsiphash_unaligned(const void *data, size_t len, const hsiphash_key_t *key)
{
	return (u32)hsiphash13(key->key[0], key->key[1]).buffer(static_cast<const u8 *>(data), len);
}
EXPORT_SYMBOL(__hsiphash_unaligned);

u32 hsiphash_1u32(const u32 first, const hsiphash_key_t *key)
{
	hsiphash13 s(key->key[0], key->key[1]);

	return (u32)s.finish(len_word(4) | first);
}
EXPORT_SYMBOL(hsiphash_1u32);

u32 hsiphash_2u32(const u32 first, const u32 second, const hsiphash_key_t *key)
{
	hsiphash13 s(key->key[0], key->key[1]);

	s.block((u64)second << 32 | first);
	return (u32)s.finish(len_word(8));
}
EXPORT_SYMBOL(hsiphash_2u32);

u32 hsiphash_3u32(const u32 first, const u32 second, const u32 third, const hsiphash_key_t *key)
{
	hsiphash13 s(key->key[0], key->key[1]);

	s.block((u64)second << 32 | first);
	return (u32)s.finish(len_word(12) | third);
}
EXPORT_SYMBOL(hsiphash_3u32);

u32 hsiphash_4u32(const u32 first, const u32 second, const u32 third, const u32 forth,
		  const hsiphash_key_t *key)
{
	hsiphash13 s(key->key[0], key->key[1]);

	s.block((u64)second << 32 | first);
	s.block((u64)forth << 32 | third);
	return (u32)s.finish(len_word(16));
}
EXPORT_SYMBOL(hsiphash_4u32);

} /* extern "C" */
