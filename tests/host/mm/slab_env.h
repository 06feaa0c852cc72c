/* Start-up of the real slab allocator for one test program, and the kernel
 * log its messages go to: include in exactly one file of the program. */
#ifndef TAREL_TEST_SLAB_ENV_H
#define TAREL_TEST_SLAB_ENV_H

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include <tarel/console.h>

extern "C" {
extern unsigned int nr_cpu_ids;
void kmem_cache_init(void);
}

namespace klog {
inline std::string text;

inline void clear()
{
	text.clear();
}

/* Messages printed with interrupts off reach the consoles at the next
 * release of the console lock. */
inline const std::string &flushed()
{
	console_lock();
	console_unlock();
	return text;
}

/* Also echoed to standard error, which death tests match. */
inline void write(struct console *, const char *s, unsigned int count)
{
	text.append(s, count);
	fwrite(s, 1, count, stderr);
}

inline struct console con = {"slabtest", write};
} // namespace klog

/* One allocator per test program, brought up as start-up does, on four
 * possible processors (only the log for programs that define
 * SLAB_ENV_LOG_ONLY). */
class SlabEnv : public ::testing::Environment {
public:
	void SetUp() override
	{
		klog::con.flags = CON_ENABLED;
		register_console(&klog::con);
#ifndef SLAB_ENV_LOG_ONLY
		nr_cpu_ids = 4;
		kmem_cache_init();
#endif
	}
};
inline const auto *const slab_env = ::testing::AddGlobalTestEnvironment(new SlabEnv);

#endif
