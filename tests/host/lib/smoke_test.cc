#include <gtest/gtest.h>
#include <linux/kernel.h>
#include <linux/err.h>
#include <linux/errno.h>

TEST(Headers, ErrorPointersRoundTrip)
{
	void *p = ERR_PTR(-ENOMEM);
	EXPECT_TRUE(IS_ERR(p));
	EXPECT_EQ(PTR_ERR(p), -ENOMEM);
	EXPECT_FALSE(IS_ERR((void *)0x1000));
	EXPECT_TRUE(IS_ERR_OR_NULL(nullptr));
}
