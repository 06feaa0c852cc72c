// UUID and GUID text, random version-4 identifiers, UCS-2 strings and MAC
// address text.
#include <climits>

#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ucs2_string.h>
#include <tarel/uuid.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const char text[] = "00112233-4455-6677-8899-0a0b0c0d0e0f";

TEST(Uuid, Validity)
{
	struct {
		const char *s;
		bool valid;
	} cases[] = {
		{ text, true },
		{ "00112233-4455-6677-8899-0A0B0C0D0E0F", true },
		{ "00112233-4455-6677-8899-0a0b0c0d0e0fEXTRA", true },
		{ "0011223304455-6677-8899-0a0b0c0d0e0f", false },
		{ "00112233-4455-6677-8899-0a0b0c0d0e0g", false },
		{ "g0112233-4455-6677-8899-0a0b0c0d0e0f", false },
		{ "00112233-4455-6677-8899-0a0b0c0d0e0", false }, // one short
	};
	for (auto &c : cases)
		EXPECT_EQ(uuid_is_valid(c.s), c.valid) << c.s;
}

TEST(Uuid, ParseInBothByteOrders)
{
	uuid_t u;
	guid_t g;
	ASSERT_EQ(uuid_parse(text, &u), 0);
	ASSERT_EQ(guid_parse(text, &g), 0);
	const u8 ub[16] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
			    0x88, 0x99, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f };
	const u8 gb[16] = { 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
			    0x88, 0x99, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f };
	EXPECT_EQ(memcmp(u.b, ub, 16), 0);
	EXPECT_EQ(memcmp(g.b, gb, 16), 0);

	uuid_t untouched;
	memset(&untouched, 0x5a, sizeof(untouched));
	EXPECT_EQ(uuid_parse("00112233-4455-6677-8899+0a0b0c0d0e0f", &untouched), -EINVAL);
	for (u8 b : untouched.b)
		EXPECT_EQ(b, 0x5a);
}

TEST(Uuid, RandomIdentifiersCarryVersionAndVariant)
{
	for (int i = 0; i < 200; i++) {
		unsigned char r[16];
		uuid_t u;
		guid_t g;
		generate_random_uuid(r);
		uuid_gen(&u);
		guid_gen(&g);
		EXPECT_EQ(r[6] >> 4, 4);
		EXPECT_EQ(r[8] & 0xc0, 0x80);
		EXPECT_EQ(u.b[6] >> 4, 4);
		EXPECT_EQ(u.b[8] & 0xc0, 0x80);
		EXPECT_EQ(g.b[7] >> 4, 4); // the version field is little-endian
		EXPECT_EQ(g.b[8] & 0xc0, 0x80);
	}
}

TEST(Ucs2, LengthsAndComparison)
{
	const ucs2_char_t s[] = { 'a', 'b', 'c', 0 };
	EXPECT_EQ(ucs2_strlen(s), 3UL);
	EXPECT_EQ(ucs2_strnlen(s, 2), 2UL);
	EXPECT_EQ(ucs2_strsize(s, 4), 4UL);
	EXPECT_EQ(ucs2_strsize(s, 100), 6UL);

	const ucs2_char_t t[] = { 'a', 'b', 0xe000, 0 }, u[] = { 'a', 'b', 0, 'x' };
	EXPECT_EQ(ucs2_strncmp(s, t, 3), -1); // compared as unsigned units
	EXPECT_EQ(ucs2_strncmp(t, s, 3), 1);
	EXPECT_EQ(ucs2_strncmp(s, t, 2), 0);
	EXPECT_EQ(ucs2_strncmp(u, u, 10), 0); // stops after the terminator
}

TEST(Ucs2, Utf8Conversion)
{
	const ucs2_char_t s[] = { 0x41, 0xe9, 0x20ac, 0 };
	EXPECT_EQ(ucs2_utf8size(s), 6UL);

	u8 out[8];
	memset(out, 0xee, sizeof(out));
	EXPECT_EQ(ucs2_as_utf8(out, s, 6), 6UL);
	const u8 all[] = { 0x41, 0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xee };
	EXPECT_EQ(memcmp(out, all, 7), 0); // no terminator

	memset(out, 0xee, sizeof(out));
	EXPECT_EQ(ucs2_as_utf8(out, s, 5), 3UL);
	const u8 cut[] = { 0x41, 0xc3, 0xa9, 0x00, 0xee };
	EXPECT_EQ(memcmp(out, cut, 5), 0);

	memset(out, 0xee, sizeof(out));
	EXPECT_EQ(ucs2_as_utf8(out, s, 0), 0UL);
	EXPECT_EQ(out[0], 0xee);
	const ucs2_char_t empty[] = { 0 };
	EXPECT_EQ(ucs2_as_utf8(out, empty, 3), 0UL);
	EXPECT_EQ(out[0], 0);
}

TEST(MacPton, Forms)
{
	u8 mac[6];
	ASSERT_TRUE(mac_pton("00:1a:2B:3c:4d:5e", mac));
	const u8 expect[6] = { 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e };
	EXPECT_EQ(memcmp(mac, expect, 6), 0);
	EXPECT_TRUE(mac_pton("00:1a:2b:3c:4d:5e:ff", mac));

	memset(mac, 0x77, sizeof(mac));
	for (const char *bad : { "00-1a-2b-3c-4d-5e", "00:1a:2b:3c:4d:5", "00:1a:2b:3c:4d:5g", "" }) {
		// Exact-size copies: nothing may be read past the text.
		std::vector<char> exact(bad, bad + strlen(bad) + 1);
		EXPECT_FALSE(mac_pton(exact.data(), mac)) << bad;
	}
	for (u8 b : mac)
		EXPECT_EQ(b, 0x77);
}

} // namespace
