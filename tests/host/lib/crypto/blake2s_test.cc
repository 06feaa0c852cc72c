// BLAKE2s: the RFC 7693 example, the start-up self-test over its table (and
// that a damaged entry is caught and named), the held-back last block, the
// keyed empty message, and the wiping of the state by final.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "khost.h"
#include "lib/klog_capture.h"

#include <crypto/blake2s.h>

extern "C" u8 blake2s_testvecs[256][BLAKE2S_HASH_SIZE];

namespace {

std::vector<u8> unhex(const char *s)
{
	std::vector<u8> out;
	for (; s[0] && s[1]; s += 2)
		out.push_back((u8)std::stoi(std::string(s, 2), nullptr, 16));
	return out;
}

std::vector<u8> digest_of(const blake2s_state &st)
{
	blake2s_state copy = st;
	std::vector<u8> out(copy.outlen);
	blake2s_final(&copy, out.data());
	return out;
}

// RFC 7693, appendix B: BLAKE2s-256 of "abc" without a key.
TEST(Blake2s, RfcExampleAbc)
{
	u8 out[BLAKE2S_HASH_SIZE];
	blake2s(out, (const u8 *)"abc", nullptr, sizeof(out), 3, 0);
	EXPECT_EQ(std::vector<u8>(out, out + sizeof(out)),
		  unhex("508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"));
}

TEST(Blake2s, SelfTestPassesAndNamesADamagedEntry)
{
	klog::clear();
	EXPECT_TRUE(blake2s_selftest());
	EXPECT_EQ(klog::text, "");

	// Entry 5 has a 6-byte digest: its first byte is compared by both the
	// one-shot and the incremental hash of case 6, and by nothing else.
	blake2s_testvecs[5][0] ^= 0x01;
	klog::clear();
	EXPECT_FALSE(blake2s_selftest());
	blake2s_testvecs[5][0] ^= 0x01;
	EXPECT_EQ(klog::text, "blake2s self-test 6: FAIL\n"
			      "blake2s init/update/final self-test 6: FAIL\n");

	// A byte past an entry's digest length is not part of the digest.
	blake2s_testvecs[5][6] ^= 0x01;
	EXPECT_TRUE(blake2s_selftest());
	blake2s_testvecs[5][6] ^= 0x01;
}

// The last block is held back, even a full one, until more data or final.
TEST(Blake2s, FullBlockWaitsForTheNextByte)
{
	u8 data[BLAKE2S_BLOCK_SIZE + 1];
	for (size_t i = 0; i < sizeof(data); i++)
		data[i] = (u8)(3 * i);

	blake2s_state st, fresh;
	blake2s_init(&st, BLAKE2S_HASH_SIZE);
	fresh = st;
	blake2s_update(&st, data, BLAKE2S_BLOCK_SIZE);
	EXPECT_EQ(st.buflen, 64U);
	EXPECT_EQ(st.t[0], 0U);
	EXPECT_EQ(memcmp(st.h, fresh.h, sizeof(st.h)), 0);

	blake2s_update(&st, data + BLAKE2S_BLOCK_SIZE, 1);
	EXPECT_EQ(st.t[0], 64U);
	EXPECT_EQ(st.buflen, 1U);
	EXPECT_EQ(st.buf[0], data[BLAKE2S_BLOCK_SIZE]);

	// The split changes nothing about the digest.
	u8 whole[BLAKE2S_HASH_SIZE];
	blake2s(whole, data, nullptr, sizeof(whole), sizeof(data), 0);
	EXPECT_EQ(digest_of(st), std::vector<u8>(whole, whole + sizeof(whole)));
}

// A keyed hash of nothing is one compression, in final, of the key block
// with counter 64 and the last-block flag.
TEST(Blake2s, KeyedEmptyMessageCompressesTheKeyBlockOnce)
{
	u8 key[BLAKE2S_KEY_SIZE];
	for (size_t i = 0; i < sizeof(key); i++)
		key[i] = (u8)i;

	blake2s_state st;
	blake2s_init_key(&st, BLAKE2S_HASH_SIZE, key, sizeof(key));
	EXPECT_EQ(st.buflen, 64U);
	EXPECT_EQ(st.t[0], 0U);
	blake2s_update(&st, key, 0);
	EXPECT_EQ(st.t[0], 0U);

	blake2s_state by_hand = st;
	by_hand.f[0] = 0xffffffffU;
	blake2s_compress_generic(&by_hand, by_hand.buf, 1, BLAKE2S_BLOCK_SIZE);
	EXPECT_EQ(by_hand.t[0], 64U);
	u8 expect[BLAKE2S_HASH_SIZE];
	memcpy(expect, by_hand.h, sizeof(expect));

	u8 out[BLAKE2S_HASH_SIZE];
	blake2s_final(&st, out);
	EXPECT_EQ(memcmp(out, expect, sizeof(out)), 0);
	EXPECT_EQ(std::vector<u8>(out, out + sizeof(out)),
		  unhex("48a8997da407876b3d79c0d92325ad3b89cbb754d86ab71aee047ad345fd2c49"));
}

TEST(Blake2s, FinalWipesTheState)
{
	const u8 key[3] = { 1, 2, 3 };
	blake2s_state st;
	blake2s_init_key(&st, 20, key, sizeof(key));
	blake2s_update(&st, (const u8 *)"some data", 9);

	u8 out[20];
	blake2s_final(&st, out);
	blake2s_state zero;
	memset(&zero, 0, sizeof(zero));
	EXPECT_EQ(memcmp(&st, &zero, sizeof(st)), 0);
}

} // namespace
