/* WARN and BUG.  Until the trap-based bug table exists (x86 traps), a
 * warning reports through __warn_printk and a BUG stops in panic. */
#ifndef _LINUX_BUG_H
#define _LINUX_BUG_H

#include <linux/compiler.h>
#include <linux/printk.h>

extern "C" {
__printf(1, 2) void __warn_printk(const char *fmt, ...);
__printf(1, 2) __noreturn __cold void panic(const char *fmt, ...);
}

#define BUG()                                                                    \
	panic("kernel BUG at %s:%d!\n", __FILE__, __LINE__)
#define BUG_ON(cond)                                                             \
	do {                                                                     \
		if (unlikely(cond))                                              \
			BUG();                                                   \
	} while (0)

#define WARN(cond, fmt...)                                                       \
	({                                                                       \
		bool __ret_warn_on = !!(cond);                                  \
		if (unlikely(__ret_warn_on))                                     \
			__warn_printk(fmt);                                      \
		unlikely(__ret_warn_on);                                         \
	})
#define WARN_ON(cond)                                                            \
	({                                                                       \
		bool __ret_warn_on = !!(cond);                                  \
		if (unlikely(__ret_warn_on))                                     \
			__warn_printk("WARNING: at %s:%d\n", __FILE__, __LINE__); \
		unlikely(__ret_warn_on);                                         \
	})
#define WARN_ONCE(cond, fmt...)                                                  \
	({                                                                       \
		static bool __section(".data.once") __warned;                   \
		bool __ret_warn_once = !!(cond);                                \
		if (unlikely(__ret_warn_once && !__warned)) {                    \
			__warned = true;                                         \
			WARN(1, fmt);                                            \
		}                                                                \
		unlikely(__ret_warn_once);                                       \
	})
#define WARN_ON_ONCE(cond)                                                       \
	({                                                                       \
		static bool __section(".data.once") __warned;                   \
		bool __ret_warn_once = !!(cond);                                \
		if (unlikely(__ret_warn_once && !__warned)) {                    \
			__warned = true;                                         \
			WARN_ON(1);                                              \
		}                                                                \
		unlikely(__ret_warn_once);                                       \
	})

/* A detected corruption of a kernel data structure: report it and stop,
 * because going on would spread it.  Evaluates to whether it was found
 * (callers skip the damaging operation when stopping is not possible). */
#define CHECK_DATA_CORRUPTION(condition, fmt, ...)                               \
	({                                                                       \
		bool __corrupt = !!(condition);                                  \
		if (unlikely(__corrupt)) {                                       \
			printk(KERN_ERR fmt, ##__VA_ARGS__);                     \
			BUG();                                                   \
		}                                                                \
		unlikely(__corrupt);                                             \
	})

#define BUILD_BUG_ON(cond) static_assert(!(cond), "BUILD_BUG_ON(" #cond ")")

#endif
