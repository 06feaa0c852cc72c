/* Error sequences: each opener learns of each new error exactly once. */
#include <gtest/gtest.h>

#include <tarel/errseq.h>

#include <string>

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

namespace {

TEST(Errseq, SetSampleCheckAndAdvance)
{
	errseq_t e = 0;
	errseq_t since;

	EXPECT_EQ(errseq_set(&e, -5), 5u);
	/* Nobody has seen it: a new opener must still learn of it. */
	EXPECT_EQ(errseq_sample(&e), 0u);
	since = 0;
	EXPECT_EQ(errseq_check(&e, since), -5);
	EXPECT_EQ(errseq_check_and_advance(&e, &since), -5);
	EXPECT_EQ(e, 0x1005u);
	EXPECT_EQ(since, 0x1005u);
	EXPECT_EQ(errseq_check_and_advance(&e, &since), 0);
	EXPECT_EQ(errseq_sample(&e), 0x1005u);

	/* The same error again after it was seen: counter bumped, unseen. */
	EXPECT_EQ(errseq_set(&e, -5), 0x2005u);
	EXPECT_EQ(errseq_check(&e, since), -5);
	EXPECT_EQ(errseq_check_and_advance(&e, &since), -5);
	EXPECT_EQ(since, 0x3005u);
	EXPECT_EQ(e, 0x3005u);
}

TEST(Errseq, RepeatedUnseenErrorChangesNothing)
{
	errseq_t e = 0;

	EXPECT_EQ(errseq_set(&e, -5), 5u);
	EXPECT_EQ(errseq_set(&e, -5), 5u);
	EXPECT_EQ(e, 5u);
	/* A different error replaces the number, still unseen, no bump. */
	EXPECT_EQ(errseq_set(&e, -28), 28u);
}

TEST(Errseq, CounterWrapsInThirtyTwoBits)
{
	errseq_t e = 0xFFFFF000u | 0x1000u | 5u; /* top counter value, seen */

	EXPECT_EQ(errseq_set(&e, -5), 0x00000005u);
}

TEST(Errseq, InvalidErrorsWarnEveryTimeAndChangeNothing)
{
	struct {
		int err;
		const char *text;
	} cases[] = {
		{ 0, "err = 0\n" },
		{ -4096, "err = -4096\n" },
		{ 5, "err = 5\n" },
		{ -2147483647 - 1, "err = -2147483648\n" },
		{ 0, "err = 0\n" }, /* again: not a once-only warning */
	};
	errseq_t e = 0x1005;

	for (const auto &c : cases) {
		unsigned int warns = tarel_host_warn_count;

		EXPECT_EQ(errseq_set(&e, c.err), 0x1005u);
		EXPECT_EQ(tarel_host_warn_count, warns + 1);
		EXPECT_EQ(std::string(tarel_host_warn_text[warns % 16]), c.text);
	}
	EXPECT_EQ(e, 0x1005u);
	EXPECT_EQ(errseq_set(&e, -4095), 0x2fffu);
}

} // namespace
