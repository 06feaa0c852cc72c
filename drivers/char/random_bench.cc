/* The generator's hot paths once it is ready: a value from the
 * processor's batch (one array read, a refill every 12th call), a short
 * request (one ChaCha20 block with the key replaced), and the two
 * primitives under them. */
#include <crypto/blake2s.h>
#include <crypto/chacha.h>
#include <tarel/kbench.h>
#include <tarel/random.h>

static int wait_ready(struct kbench *b)
{
	return wait_for_random_bytes();
}

static void draw_u64(struct kbench *b)
{
	(void)get_random_u64();
}
KBENCH(get_random_u64, .op = draw_u64, .iters = 12000, .setup = wait_ready);

static void draw_bytes(struct kbench *b)
{
	u8 buf[64];

	get_random_bytes(buf, b->arg);
}
KBENCH(get_random_bytes_32, .op = draw_bytes, .arg = 32, .iters = 1000, .setup = wait_ready);

static void chacha_block(struct kbench *b)
{
	static u32 state[CHACHA_STATE_WORDS];
	u8 out[CHACHA_BLOCK_SIZE];

	chacha20_block(state, out);
}
KBENCH(chacha20_block, .op = chacha_block, .iters = 1000);

static void blake2s_block(struct kbench *b)
{
	static const u8 in[BLAKE2S_BLOCK_SIZE] = {};
	u8 out[BLAKE2S_HASH_SIZE];

	blake2s(out, in, nullptr, sizeof(out), sizeof(in), 0);
}
KBENCH(blake2s_64, .op = blake2s_block, .iters = 1000);
