/* The block buffering and padding that SHA-1 and SHA-256 share: data is
 * gathered into a 64-byte block, whole blocks of the input are compressed
 * in place, and the end is padded with 0x80, zeros and the bit count as a
 * big-endian 64-bit number in the last 8 bytes. */
#ifndef _CRYPTO_SHA_BASE_H
#define _CRYPTO_SHA_BASE_H

#include <tarel/string.h>
#include <tarel/types.h>
#include <tarel/unaligned.h>

#define SHA_BASE_BLOCK 64

/* blocks(data, n) compresses n whole blocks at data. */
template <typename Blocks>
static inline void sha_base_do_update(u64 *count, u8 *buf, const u8 *data, unsigned int len,
				      Blocks blocks)
{
	unsigned int partial = *count % SHA_BASE_BLOCK;

	*count += len;

	if (partial + len >= SHA_BASE_BLOCK) {
		int nblocks;

		if (partial) {
			int p = SHA_BASE_BLOCK - partial;

			memcpy(buf + partial, data, p);
			data += p;
			len -= p;

			blocks(buf, 1);
		}

		nblocks = len / SHA_BASE_BLOCK;
		len %= SHA_BASE_BLOCK;

		if (nblocks) {
			blocks(data, nblocks);
			data += nblocks * SHA_BASE_BLOCK;
		}
		partial = 0;
	}
	if (len)
		memcpy(buf + partial, data, len);
}

template <typename Blocks>
static inline void sha_base_do_finalize(u64 count, u8 *buf, Blocks blocks)
{
	const unsigned int bit_offset = SHA_BASE_BLOCK - sizeof(u64);
	unsigned int partial = count % SHA_BASE_BLOCK;

	buf[partial++] = 0x80;
	if (partial > bit_offset) {
		memset(buf + partial, 0x0, SHA_BASE_BLOCK - partial);
		partial = 0;

		blocks(buf, 1);
	}

	memset(buf + partial, 0x0, bit_offset - partial);
	put_unaligned_be64(count << 3, buf + bit_offset);
	blocks(buf, 1);
}

/* The first words of the chaining value, big-endian, as the digest. */
static inline void sha_base_write_digest(const u32 *state, unsigned int digest_size, u8 *out)
{
	for (unsigned int i = 0; i < digest_size / sizeof(u32); i++)
		put_unaligned_be32(state[i], out + 4 * i);
}

#endif
