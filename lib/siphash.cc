/* SipHash-2-4: two compression rounds per 8-byte little-endian block, the
 * length in the top byte of the final block, four finalisation rounds.
 * Pure function of its arguments; the key is only read. */
#include <tarel/siphash.h>

namespace {

constexpr u64 rol64(u64 word, unsigned int shift)
{
	return (word << shift) | (word >> (64 - shift));
}

struct sip_state {
	u64 v0, v1, v2, v3;

	/* The published initialisation constants ("somepseudorandomlygeneratedbytes"). */
	explicit sip_state(const siphash_key_t *key)
		: v0(0x736f6d6570736575ULL ^ key->key[0]), v1(0x646f72616e646f6dULL ^ key->key[1]),
		  v2(0x6c7967656e657261ULL ^ key->key[0]), v3(0x7465646279746573ULL ^ key->key[1])
	{
	}

	void round()
	{
		v0 += v1;
		v1 = rol64(v1, 13);
		v1 ^= v0;
		v0 = rol64(v0, 32);
		v2 += v3;
		v3 = rol64(v3, 16);
		v3 ^= v2;
		v0 += v3;
		v3 = rol64(v3, 21);
		v3 ^= v0;
		v2 += v1;
		v1 = rol64(v1, 17);
		v1 ^= v2;
		v2 = rol64(v2, 32);
	}

	/* Two compression rounds per block. */
	void block(u64 m)
	{
		v3 ^= m;
		round();
		round();
		v0 ^= m;
	}

	/* Four finalisation rounds. */
	u64 finish()
	{
		v2 ^= 0xff;
		round();
		round();
		round();
		round();
		return (v0 ^ v1) ^ (v2 ^ v3);
	}
};

} // namespace

extern "C" u64 siphash_1u64(const u64 first, const siphash_key_t *key)
{
	sip_state s(key);

	s.block(first);
	/* Final block: only the length (8 bytes) in the top byte. */
	s.block(u64{8} << 56);
	return s.finish();
}
