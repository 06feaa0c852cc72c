#include <gtest/gtest.h>
#include <tarel/kernel.h>
#include <tarel/err.h>
#include <tarel/errno.h>

TEST(Headers, ErrorPointersRoundTrip)
{
	void *p = ERR_PTR(-ENOMEM);
	EXPECT_TRUE(IS_ERR(p));
	EXPECT_EQ(PTR_ERR(p), -ENOMEM);
	EXPECT_FALSE(IS_ERR((void *)0x1000));
	EXPECT_TRUE(IS_ERR_OR_NULL(nullptr));
}
