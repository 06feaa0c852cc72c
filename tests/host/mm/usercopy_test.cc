/* The user-copy object checks: null and wrapped ranges, the task's stack,
 * slab objects and their user-copy windows, with and without the
 * fall-back. */
#include <gtest/gtest.h>

#include "mm/slab_env.h"

#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/slub_def.h>

extern "C" {
extern unsigned int tarel_host_warn_count;
}

namespace {

using UsercopyDeath = ::testing::Test;

TEST(Usercopy, AcceptedCopies)
{
	char *p = (char *)kmalloc(64, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	const char *stack = (const char *)current->stack;

	__check_object_size(nullptr, 0, true);	      /* nothing to copy */
	__check_object_size(p, 64, true);	      /* the whole object */
	__check_object_size(p + 60, 4, false);	      /* its tail */
	__check_object_size(stack + 100, 200, true);  /* wholly on the stack */
	__check_object_size(&tarel_host_warn_count, 4, true); /* not a slab page */
	kfree(p);
}

TEST(UsercopyDeath, BadRangesStopTheTask)
{
	char *p = (char *)kmalloc(64, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	const char *stack = (const char *)current->stack;

	EXPECT_DEATH(__check_object_size((void *)16, 8, true),
		     "Kernel memory exposure attempt detected from null address \\(offset 16, size 8\\)!");
	EXPECT_DEATH(__check_object_size((void *)-8UL, 16, false),
		     "Kernel memory overwrite attempt detected to wrapped address");
	EXPECT_DEATH(__check_object_size(stack + THREAD_SIZE - 8, 24, true),
		     "from process stack \\(offset 0, size 24\\)");
	/* The window of a kmalloc object is the whole object: 8 bytes past
	 * it fail with or without the fall-back. */
	EXPECT_DEATH(__check_object_size(p + 8, 64, true),
		     "from SLUB object 'kmalloc-64' \\(offset 8, size 64\\)");
	usercopy_fallback = true;
	EXPECT_DEATH(__check_object_size(p + 8, 64, true), "SLUB object 'kmalloc-64'");
	usercopy_fallback = false;
	kfree(p);
}

TEST(UsercopyDeath, WindowAndFallback)
{
	struct kmem_cache *s = kmem_cache_create_usercopy("window", 64, 0, 0, 16, 16, nullptr);
	ASSERT_NE(s, nullptr);
	char *p = (char *)kmem_cache_alloc(s, GFP_KERNEL);
	ASSERT_NE(p, nullptr);

	__check_object_size(p + 16, 16, true);
	__check_object_size(p + 20, 8, false);
	EXPECT_DEATH(__check_object_size(p + 40, 8, true),
		     "from SLUB object 'window' \\(offset 40, size 8\\)");
	EXPECT_DEATH(__check_object_size(p + 24, 16, false), "to SLUB object 'window'");

	/* With the fall-back a copy inside the object only warns, once. */
	unsigned int warns = tarel_host_warn_count;
	usercopy_fallback = true;
	__check_object_size(p + 40, 8, true);
	__check_object_size(p + 40, 8, true);
	usercopy_fallback = false;
	EXPECT_EQ(tarel_host_warn_count, warns + 1);

	kmem_cache_free(s, p);
	kmem_cache_destroy(s);
}

} // namespace
