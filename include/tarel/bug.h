/* WARN and BUG.
 *
 * In the image every site is a trapping instruction plus a bug-table entry
 * (asm/bug.h): a WARN costs two bytes of code on its fast path and reports
 * through the invalid-opcode trap (report_bug, then __warn); a BUG reports
 * and dies there.  A WARN with a message prints the message first
 * (__warn_printk) and then traps.
 *
 * Host test programs have no trap handler: there a warning calls
 * __warn_printk directly (a test stand-in records it) and a BUG panics. */
#ifndef _TAREL_BUG_H
#define _TAREL_BUG_H

#include <tarel/compiler.h>
#include <tarel/printk.h>
#include <tarel/types.h>

struct pt_regs;

enum bug_trap_type {
	BUG_TRAP_TYPE_NONE = 0,	/* not a WARN or BUG site */
	BUG_TRAP_TYPE_WARN = 1,	/* warned: go on after the instruction */
	BUG_TRAP_TYPE_BUG = 2,	/* a bug: the caller dies or panics */
};

#define CUT_HERE "------------[ cut here ]------------\n"

/* Taint flag of an ordinary warning (also in tarel/panic.h). */
#define __BUG_TAINT_WARN 9

extern "C" {
__printf(1, 2) void __warn_printk(const char *fmt, ...);
__printf(1, 2) __noreturn __cold void panic(const char *fmt, ...);
}

#ifndef TAREL_HOSTED
#include <asm/bug.h>

extern "C" {
/* The entry for the trapping instruction at bugaddr, or NULL. */
struct bug_entry *find_bug(unsigned long bugaddr);
/* Reports the WARN or BUG site at bug_addr; what the trap handler does
 * next follows from the result. */
enum bug_trap_type report_bug(unsigned long bug_addr, struct pt_regs *regs);
/* Lets every WARN_ON_ONCE site warn again. */
void generic_bug_clear_once(void);
}

static inline bool is_warning_bug(const struct bug_entry *bug)
{
	return bug->flags & BUGFLAG_WARNING;
}

#define __WARN()                                                                 \
	do {                                                                     \
		printk(KERN_WARNING CUT_HERE);                                   \
		__WARN_FLAGS(BUGFLAG_TAINT(__BUG_TAINT_WARN));                   \
	} while (0)
#define __WARN_printf_taint(taint, arg...)                                       \
	do {                                                                     \
		__warn_printk(arg);                                              \
		__WARN_FLAGS(BUGFLAG_TAINT(taint));                              \
	} while (0)
#define __WARN_printf(arg...) __WARN_printf_taint(__BUG_TAINT_WARN, arg)

#define WARN_ON(condition)                                                       \
	({                                                                       \
		bool __ret_warn_on = !!(condition);                              \
		if (unlikely(__ret_warn_on))                                     \
			__WARN();                                                \
		unlikely(__ret_warn_on);                                         \
	})
#define WARN(condition, format...)                                               \
	({                                                                       \
		bool __ret_warn_on = !!(condition);                              \
		if (unlikely(__ret_warn_on))                                     \
			__WARN_printf(format);                                   \
		unlikely(__ret_warn_on);                                         \
	})
#define WARN_TAINT(condition, taint, format...)                                  \
	({                                                                       \
		bool __ret_warn_on = !!(condition);                              \
		if (unlikely(__ret_warn_on))                                     \
			__WARN_printf_taint(taint, format);                      \
		unlikely(__ret_warn_on);                                         \
	})
/* The once bit lives in the site's own table entry. */
#define WARN_ON_ONCE(condition)                                                  \
	({                                                                       \
		bool __ret_warn_on = !!(condition);                              \
		if (unlikely(__ret_warn_on))                                     \
			__WARN_FLAGS(BUGFLAG_ONCE |                              \
				     BUGFLAG_TAINT(__BUG_TAINT_WARN));           \
		unlikely(__ret_warn_on);                                         \
	})

#else /* TAREL_HOSTED */

#define BUG() panic("kernel BUG at %s:%d!\n", __FILE__, __LINE__)

#define WARN(cond, fmt...)                                                       \
	({                                                                       \
		bool __ret_warn_on = !!(cond);                                  \
		if (unlikely(__ret_warn_on))                                     \
			__warn_printk(fmt);                                      \
		unlikely(__ret_warn_on);                                         \
	})
#define WARN_TAINT(cond, taint, fmt...) WARN(cond, fmt)
#define WARN_ON(cond)                                                            \
	({                                                                       \
		bool __ret_warn_on = !!(cond);                                  \
		if (unlikely(__ret_warn_on))                                     \
			__warn_printk("WARNING: at %s:%d\n", __FILE__, __LINE__); \
		unlikely(__ret_warn_on);                                         \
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

#endif /* TAREL_HOSTED */

#define BUG_ON(cond)                                                             \
	do {                                                                     \
		if (unlikely(cond))                                              \
			BUG();                                                   \
	} while (0)

/* A once flag in the print-once section, which clear_warn_once zeroes. */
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
#define WARN_TAINT_ONCE(cond, taint, fmt...)                                     \
	({                                                                       \
		static bool __section(".data.once") __warned;                   \
		bool __ret_warn_once = !!(cond);                                \
		if (unlikely(__ret_warn_once && !__warned)) {                    \
			__warned = true;                                         \
			WARN_TAINT(1, taint, fmt);                               \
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
