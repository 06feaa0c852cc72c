/* The ChaCha20 block function: 20 rounds as 10 double rounds (a column
 * round, then a diagonal round) over a working copy of the caller's state,
 * added back to the state and stored little-endian.  No state of its own. */
#include <crypto/chacha.h>
#include <tarel/export.h>
#include <tarel/string.h>
#include <tarel/unaligned.h>

namespace {

constexpr u32 rol32(u32 word, unsigned int shift)
{
	return (word << shift) | (word >> (32 - shift));
}

inline void quarter_round(u32 *x, int a, int b, int c, int d)
{
	x[a] += x[b];
	x[d] = rol32(x[d] ^ x[a], 16);
	x[c] += x[d];
	x[b] = rol32(x[b] ^ x[c], 12);
	x[a] += x[b];
	x[d] = rol32(x[d] ^ x[a], 8);
	x[c] += x[d];
	x[b] = rol32(x[b] ^ x[c], 7);
}

} // namespace

extern "C" void chacha20_block(u32 *state, u8 *stream)
{
	u32 x[16];

	for (int i = 0; i < 16; i++)
		x[i] = state[i];
	for (int i = 0; i < 10; i++) {
		quarter_round(x, 0, 4, 8, 12);
		quarter_round(x, 1, 5, 9, 13);
		quarter_round(x, 2, 6, 10, 14);
		quarter_round(x, 3, 7, 11, 15);
		quarter_round(x, 0, 5, 10, 15);
		quarter_round(x, 1, 6, 11, 12);
		quarter_round(x, 2, 7, 8, 13);
		quarter_round(x, 3, 4, 9, 14);
	}
	for (int i = 0; i < 16; i++)
		put_unaligned_le32(x[i] + state[i], &stream[4 * i]);
	memzero_explicit(x, sizeof(x));
	state[12]++;
}
EXPORT_SYMBOL(chacha20_block);
