/* State and helpers shared by the kernel log units: the log buffer and its
 * reader positions, record rendering, the printk-safe context and the
 * console side.  Not for use outside kernel/printk (host tests excepted). */
#ifndef _KERNEL_PRINTK_INTERNAL_H
#define _KERNEL_PRINTK_INTERNAL_H

#include <tarel/bug.h>
#include <tarel/compiler.h>
#include <tarel/console.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/spinlock.h>
#include <tarel/stdarg.h>
#include <tarel/types.h>

/* The per-CPU printk context word. */
#define PRINTK_SAFE_CONTEXT_MASK 0x3fffffff
#define PRINTK_NMI_DIRECT_CONTEXT_MASK 0x40000000
#define PRINTK_NMI_CONTEXT_MASK 0x80000000

/* Record flags; bit 0 is unused. */
enum log_flags {
	LOG_NEWLINE = 2,	/* the text ended with a newline */
	LOG_PREFIX = 4,		/* the text started with a level prefix, or had a dictionary */
	LOG_CONT = 8,		/* a fragment of a continued line */
};

/* One record header.  Records are 4-byte aligned in the buffer, so the
 * header is too; its layout is published in the crash-dump information. */
struct printk_log {
	u64 ts_nsec;	/* time stamp in nanoseconds */
	u16 len;	/* whole record: header, text, dictionary, padding; 0 = wrap marker */
	u16 text_len;
	u16 dict_len;
	u8 facility;	/* syslog facility */
	u8 flags : 5;	/* enum log_flags */
	u8 level : 3;	/* syslog level */
} __packed __aligned(4);

static_assert(sizeof(struct printk_log) == 16, "record header is 16 bytes");
static_assert(offsetof(struct printk_log, len) == 8);
static_assert(offsetof(struct printk_log, text_len) == 10);
static_assert(offsetof(struct printk_log, dict_len) == 12);
static_assert(offsetof(struct printk_log, facility) == 14);

#define LOG_ALIGN 4
#define __LOG_BUF_LEN (1U << 17)	/* the built-in buffer */
#define PREFIX_MAX 32			/* room for "<%u>[%5lu.%06lu] " */
#define LOG_LINE_MAX (1024 - PREFIX_MAX)	/* one message, NUL included */
#define CONSOLE_EXT_LOG_MAX 8192	/* one record in the extended form */
#define LOG_BUF_LEN_FACTOR 4		/* a cut record keeps 1/4 of the buffer */
/* The largest record the 16-bit len field can describe, kept 4-aligned. */
#define LOG_RECORD_MAX 0xfffcU

#define LOG_LEVEL(v) ((v) & 0x07)
#define LOG_FACILITY(v) ((v) >> 3 & 0xff)

extern "C" {

/* The buffer and every position in it are guarded by logbuf_lock, taken
 * with interrupts off and in printk-safe context (logbuf_lock_irqsave). */
extern raw_spinlock_t logbuf_lock;
extern char *log_buf;
extern u32 log_buf_len;
extern u64 log_first_seq;
extern u32 log_first_idx;
extern u64 log_next_seq;
extern u32 log_next_idx;
extern u64 clear_seq;
extern u32 clear_idx;
extern u64 syslog_seq;
extern u32 syslog_idx;
extern size_t syslog_partial;
extern u64 console_seq;
extern u32 console_idx;
extern u64 exclusive_console_stop_seq;

extern int console_printk[4];
#define console_loglevel (console_printk[0])
#define default_message_loglevel (console_printk[1])
#define minimum_console_loglevel (console_printk[2])
#define default_console_loglevel (console_printk[3])

extern bool ignore_loglevel;
extern bool printk_time;
extern bool printk_killswitch;
extern int printk_delay_msec;
extern int boot_delay;
extern unsigned long long loops_per_msec;
extern bool __printk_percpu_data_ready;

/* Console state shared with the entry code. */
extern int nr_ext_console_drivers;
extern struct console *exclusive_console;
extern int console_suspended;
extern int console_msg_format;
extern struct console_cmdline console_cmdline[MAX_CMDLINECONSOLES];
extern int preferred_console;
extern int keep_bootcon;

/* Log buffer. */
u32 log_store(int facility, int level, enum log_flags flags, u64 ts_nsec, const char *dict,
	      u16 dict_len, const char *text, u16 text_len);
[[nodiscard]] int log_make_free_space(u32 msg_size);
struct printk_log *log_from_idx(u32 idx);
u32 log_next(u32 idx);
bool logbuf_has_space(u32 msg_size, bool empty);
u32 msg_used_size(u16 text_len, u16 dict_len, u32 *pad_len);
char *log_buf_addr_get(void);
u32 log_buf_len_get(void);
void log_buf_len_update(u64 size);
void setup_log_buf(int early);
void log_buf_vmcoreinfo_setup(void);
extern unsigned long new_log_buf_len;

/* Rendering. */
size_t print_time(u64 ts, char *buf);
size_t print_prefix(const struct printk_log *msg, bool syslog, char *buf);
size_t msg_print_text(const struct printk_log *msg, bool syslog, char *buf, size_t size);
size_t msg_print_ext_header(char *buf, size_t size, const struct printk_log *msg, u64 seq);
size_t msg_print_ext_body(char *buf, size_t size, const char *dict, size_t dict_len,
			  const char *text, size_t text_len);

/* Entry. */
__printf(5, 0) int vprintk_store(int facility, int level, const char *dict, size_t dictlen,
				 const char *fmt, va_list args);
__printf(1, 0) int vprintk_default(const char *fmt, va_list args);
__printf(1, 0) int vprintk_func(const char *fmt, va_list args);
bool printk_percpu_data_ready(void);
void defer_console_output(void);
void wake_up_klogd(void);
bool suppress_message_printing(int level);

/* printk-safe context. */
void __printk_safe_enter(void);
void __printk_safe_exit(void);
void printk_safe_init(void);

/* Console side. */
int __add_preferred_console(char *name, int idx, char *options, char *brl_options);
int console_setup(char *str);
}

static inline char *log_text(const struct printk_log *msg)
{
	return (char *)msg + sizeof(struct printk_log);
}

static inline char *log_dict(const struct printk_log *msg)
{
	return (char *)msg + sizeof(struct printk_log) + msg->text_len;
}

#define printk_safe_enter_irqsave(flags)                                         \
	do {                                                                     \
		local_irq_save(flags);                                           \
		__printk_safe_enter();                                           \
	} while (0)
#define printk_safe_exit_irqrestore(flags)                                       \
	do {                                                                     \
		__printk_safe_exit();                                            \
		local_irq_restore(flags);                                        \
	} while (0)
#define printk_safe_enter_irq()                                                  \
	do {                                                                     \
		local_irq_disable();                                             \
		__printk_safe_enter();                                           \
	} while (0)
#define printk_safe_exit_irq()                                                   \
	do {                                                                     \
		__printk_safe_exit();                                            \
		local_irq_enable();                                              \
	} while (0)

/* logbuf_lock is only ever taken this way, so that a printk from inside
 * the locked region goes to the per-CPU safe buffer instead of
 * recursing on the lock. */
#define logbuf_lock_irq()                                                        \
	do {                                                                     \
		printk_safe_enter_irq();                                         \
		raw_spin_lock(&logbuf_lock);                                     \
	} while (0)
#define logbuf_unlock_irq()                                                      \
	do {                                                                     \
		raw_spin_unlock(&logbuf_lock);                                   \
		printk_safe_exit_irq();                                          \
	} while (0)
#define logbuf_lock_irqsave(flags)                                               \
	do {                                                                     \
		printk_safe_enter_irqsave(flags);                                \
		raw_spin_lock(&logbuf_lock);                                     \
	} while (0)
#define logbuf_unlock_irqrestore(flags)                                          \
	do {                                                                     \
		raw_spin_unlock(&logbuf_lock);                                   \
		printk_safe_exit_irqrestore(flags);                              \
	} while (0)

#endif
