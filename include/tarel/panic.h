/* Panic, oops and warning handling, and the taint flags: one word of bits
 * recording, for the rest of the boot, events that make later bug reports
 * less trustworthy. */
#ifndef _TAREL_PANIC_H
#define _TAREL_PANIC_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/stdarg.h>
#include <tarel/types.h>

/* Bit numbers in tainted_mask. */
#define TAINT_FORCED_MODULE 1
#define TAINT_CPU_OUT_OF_SPEC 2
#define TAINT_FORCED_RMMOD 3
#define TAINT_MACHINE_CHECK 4
#define TAINT_BAD_PAGE 5
#define TAINT_USER 6
#define TAINT_DIE 7
#define TAINT_OVERRIDDEN_ACPI_TABLE 8
#define TAINT_WARN 9
#define TAINT_CRAP 10
#define TAINT_FIRMWARE_WORKAROUND 11
#define TAINT_OOT_MODULE 12
#define TAINT_UNSIGNED_MODULE 13
#define TAINT_SOFTLOCKUP 14
#define TAINT_LIVEPATCH 15
#define TAINT_AUX 16
#define TAINT_RANDSTRUCT 17
#define TAINT_FLAGS_COUNT 18

enum lockdep_ok {
	LOCKDEP_STILL_OK = 0,
	LOCKDEP_NOW_UNRELIABLE = 1,
};

/* One row of the taint table: the letter shown when the bit is set or
 * clear, and whether a module's own mask may carry it.  Bit 0 has no row
 * (c_true 0) and prints nothing. */
struct taint_flag {
	char c_true;
	char c_false;
	bool module;
};

struct pt_regs;
struct notifier_block;
struct atomic_notifier_head;

/* What a WARN with a message hands to __warn. */
struct warn_args {
	const char *fmt;
	va_list args;
};

extern "C" {
extern unsigned long tainted_mask;
extern const struct taint_flag taint_flags[TAINT_FLAGS_COUNT];

/* Sets bit flag of tainted_mask; bits are never cleared.  With
 * LOCKDEP_NOW_UNRELIABLE lock debugging is switched off first. */
void add_taint(unsigned int flag, enum lockdep_ok lockdep_ok);
int test_taint(unsigned int flag);
unsigned long get_taint(void);
/* "Not tainted" or "Tainted: " and one letter per flag, in a static
 * buffer that the next call overwrites. */
const char *print_tainted(void);

__printf(1, 2) __noreturn __cold void panic(const char *fmt, ...);
void nmi_panic(struct pt_regs *regs, const char *msg);
__noreturn void panic_smp_self_stop(void);
void oops_enter(void);
void oops_exit(void);
int oops_may_print(void);
void print_oops_end_marker(void);
void __warn(const char *file, int line, void *caller, unsigned int taint,
	    struct pt_regs *regs, struct warn_args *args);
__printf(1, 2) void __warn_printk(const char *fmt, ...);
void check_panic_on_warn(const char *origin);
void refcount_error_report(struct pt_regs *regs, const char *err);
/* Lets every once-only warning print again. */
void clear_warn_once_set(void);
__noreturn void __stack_chk_fail(void);

extern int panic_timeout;
extern int panic_on_oops;
extern int panic_on_warn;
extern unsigned int warn_limit;
extern int pause_on_oops;
extern bool crash_kexec_post_notifiers;
extern atomic_t panic_cpu;	/* -1 while no panic is in progress */
extern long (*panic_blink)(int state);
extern struct atomic_notifier_head panic_notifier_list;
extern u64 oops_id;
}

#define PANIC_CPU_INVALID -1

#endif
