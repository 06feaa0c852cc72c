// The 2.6-series release that the UNAME26 personality reports.
#include <gtest/gtest.h>

#include <tarel/utsname.h>

namespace {

TEST(Uname26, ReleaseRewrite)
{
	const struct {
		const char *release;
		size_t len;
		const char *result;
	} cases[] = {
		{ "4.19.0-0.kvn9.25-rt-amd64", 65, "2.6.79-0.kvn9.25-rt-amd64" },
		{ "4.19.0-0.kvn9.25-rt-amd64", 9, "2.6.79-0" },
		{ "0.1.0", 65, "2.6.61" },
		{ "0.1.0", 0, "" },
		{ "0.1.0", 1000, "2.6.61" },
		{ "3.2", 65, "2.6.62" },
		{ "5.10.1.7-x", 65, "2.6.70.7-x" },
		{ "7", 65, "2.6.60" },
	};

	for (const auto &c : cases) {
		char buf[80];

		memset(buf, 'x', sizeof(buf));
		size_t n = uname26_release(buf, c.len, c.release);
		EXPECT_STREQ(buf, c.result) << c.release << " in " << c.len;
		EXPECT_EQ(n, strlen(c.result));
	}
}

} // namespace
