/* Kernel log entry points and message levels. */
#ifndef _TAREL_PRINTK_H
#define _TAREL_PRINTK_H

#include <tarel/compiler.h>
#include <tarel/stdarg.h>
#include <tarel/types.h>

#define KERN_SOH "\001"
#define KERN_SOH_ASCII '\001'
#define KERN_EMERG KERN_SOH "0"
#define KERN_ALERT KERN_SOH "1"
#define KERN_CRIT KERN_SOH "2"
#define KERN_ERR KERN_SOH "3"
#define KERN_WARNING KERN_SOH "4"
#define KERN_NOTICE KERN_SOH "5"
#define KERN_INFO KERN_SOH "6"
#define KERN_DEBUG KERN_SOH "7"
#define KERN_DEFAULT KERN_SOH "d"
#define KERN_CONT KERN_SOH "c"

#define LOGLEVEL_SCHED -2
#define LOGLEVEL_DEFAULT -1
#define LOGLEVEL_EMERG 0
#define LOGLEVEL_ALERT 1
#define LOGLEVEL_CRIT 2
#define LOGLEVEL_ERR 3
#define LOGLEVEL_WARNING 4
#define LOGLEVEL_NOTICE 5
#define LOGLEVEL_INFO 6
#define LOGLEVEL_DEBUG 7

/* Messages with a level numerically below the console level reach the
 * consoles; messages without a level get the default message level. */
#define CONSOLE_LOGLEVEL_DEFAULT 7
#define MESSAGE_LOGLEVEL_DEFAULT 4
#define CONSOLE_LOGLEVEL_MIN 1
#define CONSOLE_LOGLEVEL_SILENT 0
#define CONSOLE_LOGLEVEL_QUIET 4
#define CONSOLE_LOGLEVEL_DEBUG 10	/* everything, and more */

struct console;

/* A format and its arguments, printed nested inside another with %pV. */
struct va_format {
	const char *fmt;
	va_list *va;
};

extern "C" {
/* Who may see the real value of %pK: 0 everyone (hashed like %p), 1 readers
 * with CAP_SYSLOG, 2 nobody. */
extern int kptr_restrict;

__printf(1, 2) __cold int printk(const char *fmt, ...);
__printf(1, 0) int vprintk(const char *fmt, va_list args);
__printf(5, 0) int vprintk_emit(int facility, int level, const char *dict, size_t dictlen,
				const char *fmt, va_list args);
__printf(1, 2) __cold int printk_deferred(const char *fmt, ...);
__printf(1, 2) void early_printk(const char *fmt, ...);
__printf(1, 0) void early_vprintk(const char *fmt, va_list ap);
__printf(5, 6) int printk_emit(int facility, int level, const char *dict, size_t dictlen,
			       const char *fmt, ...);
__printf(1, 0) int vprintk_deferred(const char *fmt, va_list args);
void printk_kill(void);
void wake_up_klogd(void);
void defer_console_output(void);
bool printk_percpu_data_ready(void);
int __printk_ratelimit(const char *func);
bool printk_timed_ratelimit(unsigned long *caller_jiffies, unsigned int interval_msec);
void copy_overflow(int size, unsigned long count);
void setup_log_buf(int early);
char *log_buf_addr_get(void);
u32 log_buf_len_get(void);
void log_buf_vmcoreinfo_setup(void);

/* Safe and NMI side buffers. */
__printf(1, 0) int vprintk_func(const char *fmt, va_list args);
void printk_nmi_enter(void);
void printk_nmi_exit(void);
void printk_nmi_direct_enter(void);
void printk_nmi_direct_exit(void);
void printk_safe_flush(void);
void printk_safe_flush_on_panic(void);
extern struct console *early_console;

/* The processor and task, then the call trace of the current task. */
void dump_stack(void);
void dump_stack_print_info(const char *log_lvl);
void show_regs_print_info(const char *log_lvl);
__printf(1, 2) void dump_stack_set_arch_desc(const char *fmt, ...);
/* Non-zero while an oops, panic or BUG is being reported. */
extern int oops_in_progress;
extern int console_printk[];
}

#ifndef pr_fmt
#define pr_fmt(fmt) fmt
#endif

#define pr_emerg(fmt, ...) printk(KERN_EMERG pr_fmt(fmt), ##__VA_ARGS__)
#define pr_alert(fmt, ...) printk(KERN_ALERT pr_fmt(fmt), ##__VA_ARGS__)
#define pr_crit(fmt, ...) printk(KERN_CRIT pr_fmt(fmt), ##__VA_ARGS__)
#define pr_err(fmt, ...) printk(KERN_ERR pr_fmt(fmt), ##__VA_ARGS__)
#define pr_warn(fmt, ...) printk(KERN_WARNING pr_fmt(fmt), ##__VA_ARGS__)
#define pr_warning pr_warn
#define pr_notice(fmt, ...) printk(KERN_NOTICE pr_fmt(fmt), ##__VA_ARGS__)
#define pr_info(fmt, ...) printk(KERN_INFO pr_fmt(fmt), ##__VA_ARGS__)
#define pr_cont(fmt, ...) printk(KERN_CONT fmt, ##__VA_ARGS__)
#define printk_ratelimit() __printk_ratelimit(__func__)
/* Print at most once per call site and boot; true when this call printed. */
#define printk_once(fmt, ...)                                                    \
	({                                                                       \
		static bool __print_once;                                        \
		bool __ret_print_once = !__print_once;                           \
		if (!__print_once) {                                             \
			__print_once = true;                                     \
			printk(fmt, ##__VA_ARGS__);                              \
		}                                                                \
		__ret_print_once;                                                \
	})
#define pr_err_once(fmt, ...) printk_once(KERN_ERR pr_fmt(fmt), ##__VA_ARGS__)
#define pr_warn_once(fmt, ...) printk_once(KERN_WARNING pr_fmt(fmt), ##__VA_ARGS__)
#define pr_notice_once(fmt, ...) printk_once(KERN_NOTICE pr_fmt(fmt), ##__VA_ARGS__)
#define pr_info_once(fmt, ...) printk_once(KERN_INFO pr_fmt(fmt), ##__VA_ARGS__)
/* Debug prints are compiled in but off until dynamic debug exists. */
#define pr_debug(fmt, ...)                                                       \
	do {                                                                     \
		if (0)                                                           \
			printk(KERN_DEBUG pr_fmt(fmt), ##__VA_ARGS__);           \
	} while (0)
#define no_printk(fmt, ...)                                                      \
	do {                                                                     \
		if (0)                                                           \
			printk(fmt, ##__VA_ARGS__);                              \
	} while (0)

#endif
