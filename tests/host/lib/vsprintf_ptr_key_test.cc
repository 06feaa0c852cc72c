// Plain %p through the pointer key's life: the placeholder until the key is
// filled, SipHash-2-4 under the key afterwards, and the weak debugging hash
// once the "debug_boot_weak_hash" option is given.  The state only moves
// forward, so this program has one test that walks it in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "khost.h"
#include "support/host_services.h"
#include <tarel/init.h>
#include <tarel/random.h>
#include <tarel/siphash.h>

extern "C" int fill_random_ptr_key(struct notifier_block *nb, unsigned long action, void *data);

namespace {

std::string fmt(const char *f, const void *p)
{
	char buf[64];

	k_snprintf(buf, sizeof(buf), f, p);
	return buf;
}

void enable_weak_hash()
{
	for (const obs_kernel_param *p = __setup_start; p < __setup_end; p++) {
		if (!strcmp(p->str, "debug_boot_weak_hash")) {
			ASSERT_TRUE(p->early);
			EXPECT_EQ(p->setup_func(nullptr), 0);
			return;
		}
	}
	FAIL() << "no debug_boot_weak_hash option";
}

// The published SipHash-2-4 reference vector: key 00 01 .. 0f, message
// 00 01 .. 07.
TEST(PointerHash, SiphashReferenceVector)
{
	siphash_key_t key;

	for (int i = 0; i < 16; i++)
		reinterpret_cast<unsigned char *>(&key)[i] = static_cast<unsigned char>(i);
	EXPECT_EQ(siphash_1u64(0x0706050403020100ULL, &key), 0x93f5f5799a932462ULL);
}

TEST(PointerHash, KeyLifecycle)
{
	// The 8 bytes 00 01 .. 07 as a little-endian address.
	const void *p = reinterpret_cast<const void *>(0x0706050403020100UL);

	// Before the key: the placeholder, whatever the width.
	EXPECT_EQ(fmt("%p", p), "(____ptrval____)");
	EXPECT_EQ(fmt("%40p", p), "(____ptrval____)");
	EXPECT_EQ(fmt("%px", p), "0706050403020100");

	// The random pool reports ready: the fill waits in a work item.
	tarel_host_random_seed(42);
	EXPECT_EQ(fill_random_ptr_key(nullptr, 0, nullptr), 0);
	EXPECT_EQ(fmt("%p", p), "(____ptrval____)");
	EXPECT_EQ(tarel_host_run_work(), 1u);

	// The key is the pool's next 16 bytes; %p keeps the low 32 bits of
	// the SipHash-2-4 of the address under it.
	siphash_key_t key;
	tarel_host_random_seed(42);
	get_random_bytes(&key, sizeof(key));
	char expect[32];
	snprintf(expect, sizeof(expect), "%016llx", siphash_1u64(0x0706050403020100ULL, &key) & 0xffffffffULL);
	EXPECT_EQ(fmt("%p", p), expect);
	EXPECT_EQ(fmt("%p", p).substr(0, 8), "00000000");
	EXPECT_EQ(fmt("%-12p|", p), std::string(expect + 8) + "    |"); // a width: no zero padding
	EXPECT_EQ(fmt("%pZ", p), expect); // unknown extensions hash too
	EXPECT_EQ(fmt("%p", nullptr), "          (null)");
	EXPECT_EQ(fmt("%px", p), "0706050403020100");
	EXPECT_NE(fmt("%p", reinterpret_cast<const void *>(0x1000)), fmt("%p", p));

	// The weak hash, when asked for, wins over the key:
	// (address * 0x61C8864680B583EB) >> 32.
	enable_weak_hash();
	EXPECT_EQ(fmt("%p", p), "00000000bb810f23");
	EXPECT_EQ(fmt("%px", p), "0706050403020100");
}

} // namespace
