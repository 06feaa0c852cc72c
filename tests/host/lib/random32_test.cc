// The pseudo-random generators: the Tausworthe step against its equations,
// seeding of zero seeds, byte filling order for both generators, and the
// SipHash state's step.  Host per-CPU data is one copy, so the per-processor
// properties are checked in the in-kernel suite.
#include <tarel/cpumask.h>
#include <tarel/percpu.h>
#include <tarel/prandom.h>

#include <gtest/gtest.h>

#include "support/host_services.h"

#include <cstring>
#include <vector>

namespace {

u32 taus_model(rnd_state &s)
{
	s.s1 = ((s.s1 & 0xfffffffeU) << 18) ^ (((s.s1 << 6) ^ s.s1) >> 13);
	s.s2 = ((s.s2 & 0xfffffff8U) << 2) ^ (((s.s2 << 2) ^ s.s2) >> 27);
	s.s3 = ((s.s3 & 0xfffffff0U) << 7) ^ (((s.s3 << 13) ^ s.s3) >> 21);
	s.s4 = ((s.s4 & 0xffffff80U) << 13) ^ (((s.s4 << 3) ^ s.s4) >> 12);
	return s.s1 ^ s.s2 ^ s.s3 ^ s.s4;
}

TEST(Prandom, TauswortheStepFollowsItsEquations)
{
	rnd_state a = { 0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321 }, m = a;
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(prandom_u32_state(&a), taus_model(m));
	// A pure function of the state: equal states give equal streams.
	rnd_state b = a;
	for (int i = 0; i < 100; i++)
		ASSERT_EQ(prandom_u32_state(&a), prandom_u32_state(&b));
}

TEST(Prandom, BytesOfAStateStoreOutputsLittleEndianThenTheLowBytes)
{
	for (size_t n : { 0, 1, 3, 4, 5, 8, 13 }) {
		rnd_state a = { 11, 22, 33, 444 }, m = a;
		std::vector<unsigned char> buf(n + 1, 0xcc);
		prandom_bytes_state(&a, buf.data(), n);

		std::vector<unsigned char> expect;
		while (expect.size() < n) {
			u32 v = taus_model(m);
			for (int i = 0; i < 4 && expect.size() < n; i++)
				expect.push_back((unsigned char)(v >> (8 * i)));
		}
		EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + n), expect) << n;
		EXPECT_EQ(buf[n], 0xcc) << n;
		// Exactly ceil(n / 4) outputs were drawn.
		EXPECT_EQ(a.s1, m.s1) << n;
	}
}

TEST(Prandom, FullSeedingRaisesSmallSeedsToTheirMinimum)
{
	// The host per-CPU block serves every processor: one state.
	rnd_state __percpu *pcpu = alloc_percpu(struct rnd_state);
	ASSERT_NE(pcpu, nullptr);
	prandom_seed_full_state(pcpu);
	rnd_state *s = per_cpu_ptr(pcpu, 0);
	EXPECT_GE(s->s1, 2U);
	EXPECT_GE(s->s2, 8U);
	EXPECT_GE(s->s3, 16U);
	EXPECT_GE(s->s4, 128U);
	free_percpu(pcpu);
}

// Seeds 0 become 2, 8, 16 and 128 (a zero component would stay zero), and
// ten warm-up steps follow.
TEST(Prandom, ZeroSeedsBecomeTheMinimums)
{
	rnd_state __percpu *pcpu = alloc_percpu(struct rnd_state);
	ASSERT_NE(pcpu, nullptr);
	// Every possible processor's seeds, all in the one host copy.
	tarel_host_random_zeros(16 * num_possible_cpus());
	prandom_seed_full_state(pcpu);

	rnd_state expect = { 2, 8, 16, 128 };
	for (int i = 0; i < 10; i++)
		taus_model(expect);
	rnd_state *s = per_cpu_ptr(pcpu, 0);
	EXPECT_EQ(memcmp(s, &expect, sizeof(expect)), 0);
	free_percpu(pcpu);
}

TEST(Prandom, BytesOfFiveDrawTwoOutputsAndEndWithTheSecondsLowestByte)
{
	siprand_state saved = *this_cpu_ptr(&net_rand_state);
	u32 first = prandom_u32(), second = prandom_u32();
	*this_cpu_ptr(&net_rand_state) = saved;

	unsigned char buf[6];
	memset(buf, 0xcc, sizeof(buf));
	prandom_bytes(buf, 5);
	EXPECT_EQ(buf[0] | buf[1] << 8 | buf[2] << 16 | (u32)buf[3] << 24, first);
	EXPECT_EQ(buf[4], (unsigned char)second);
	EXPECT_EQ(buf[5], 0xcc);
	// And nothing more was drawn.
	siprand_state after = *this_cpu_ptr(&net_rand_state);
	*this_cpu_ptr(&net_rand_state) = saved;
	prandom_u32();
	prandom_u32();
	EXPECT_EQ(memcmp(&after, this_cpu_ptr(&net_rand_state), sizeof(after)), 0);

	// Zero bytes draw nothing.
	prandom_bytes(buf, 0);
	EXPECT_EQ(memcmp(&after, this_cpu_ptr(&net_rand_state), sizeof(after)), 0);
}

TEST(Prandom, SeedLeavesNoZeroWordAndChangesTheStream)
{
	// A zero word: seeding goes on until none is left.
	*this_cpu_ptr(&net_rand_state) = siprand_state{ 0, 0, 0, 0 };
	prandom_seed(0x9e3779b9);
	siprand_state *s = this_cpu_ptr(&net_rand_state);
	EXPECT_TRUE(s->v0 && s->v1 && s->v2 && s->v3);
	u32 a = prandom_u32();
	prandom_seed(12345);
	EXPECT_NE(prandom_u32(), a);
}

} // namespace
