/* The kernel log: the record buffer, printk and its message levels, and
 * the text forms in which readers see records.
 *
 * Every message printk accepts becomes at most one record in one byte
 * buffer used as a ring.  The consoles, syslog, /dev/kmsg and the dumpers
 * read the same records, each from a position of its own; a reader that
 * finds its position below log_first_seq has lost records and moves
 * itself forward. */
#define MODULE_PARAM_PREFIX "printk."

#include <tarel/cpumask.h>
#include <tarel/crash_core.h>
#include <tarel/delay.h>
#include <tarel/init.h>
#include <tarel/irq_work.h>
#include <tarel/jiffies.h>
#include <tarel/memblock.h>
#include <tarel/moduleparam.h>
#include <tarel/nmi.h>
#include <tarel/percpu.h>
#include <tarel/ratelimit.h>
#include <tarel/sched.h>
#include <tarel/sched/clock.h>
#include <tarel/sprintf.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/wait.h>

#include "internal.h"

extern "C" {

/* ---- The log buffer ---------------------------------------------------- */

static char __log_buf[__LOG_BUF_LEN] __aligned(LOG_ALIGN);
char *log_buf = __log_buf;
u32 log_buf_len = __LOG_BUF_LEN;
unsigned long __initdata new_log_buf_len;

DEFINE_RAW_SPINLOCK(logbuf_lock);

u64 log_first_seq;
u32 log_first_idx;
u64 log_next_seq;
u32 log_next_idx;
u64 clear_seq;
u32 clear_idx;
u64 syslog_seq;
u32 syslog_idx;
size_t syslog_partial;
u64 console_seq;
u32 console_idx;
u64 exclusive_console_stop_seq;

static const char trunc_msg[] = "<truncated>";
#define TRUNC_MSG_LEN ((u16)(sizeof(trunc_msg) - 1))

bool __printk_percpu_data_ready;

char *log_buf_addr_get(void)
{
	return log_buf;
}

u32 log_buf_len_get(void)
{
	return log_buf_len;
}

/* The record at idx, following a wrap marker to the start of the buffer. */
struct printk_log *log_from_idx(u32 idx)
{
	struct printk_log *msg = (struct printk_log *)(log_buf + idx);

	if (!msg->len)
		return (struct printk_log *)log_buf;
	return msg;
}

/* The index just behind the record at idx. */
u32 log_next(u32 idx)
{
	struct printk_log *msg = (struct printk_log *)(log_buf + idx);

	if (!msg->len) {
		msg = (struct printk_log *)log_buf;
		return msg->len;
	}
	return idx + msg->len;
}

/* A record always leaves room for one more header, so that a wrap marker
 * can be written behind it. */
bool logbuf_has_space(u32 msg_size, bool empty)
{
	u32 free;

	if (log_next_idx > log_first_idx || empty)
		free = max(log_buf_len - log_next_idx, log_first_idx);
	else
		free = log_first_idx - log_next_idx;

	return free >= msg_size + sizeof(struct printk_log);
}

int log_make_free_space(u32 msg_size)
{
	while (log_first_seq < log_next_seq && !logbuf_has_space(msg_size, false)) {
		/* Drop the oldest record. */
		log_first_idx = log_next(log_first_idx);
		log_first_seq++;
	}

	if (clear_seq < log_first_seq) {
		clear_seq = log_first_seq;
		clear_idx = log_first_idx;
	}

	if (logbuf_has_space(msg_size, log_first_seq == log_next_seq))
		return 0;
	return -ENOMEM;
}

/* Size of a record with this text and dictionary, padded to LOG_ALIGN. */
u32 msg_used_size(u16 text_len, u16 dict_len, u32 *pad_len)
{
	u32 size = sizeof(struct printk_log) + text_len + dict_len;

	*pad_len = (-size) & (LOG_ALIGN - 1);
	size += *pad_len;
	return size;
}

/* A record that does not fit even into the empty buffer keeps a quarter of
 * the buffer's worth of text, followed by trunc_msg, and loses its
 * dictionary.  The text is also kept short enough for the 16-bit record
 * length to describe it. */
static u32 truncate_msg(u16 *text_len, u16 *trunc_msg_len, u16 *dict_len, u32 *pad_len)
{
	u32 max_text_len = log_buf_len / LOG_BUF_LEN_FACTOR;

	max_text_len = min(max_text_len,
			   (u32)(LOG_RECORD_MAX - sizeof(struct printk_log) - TRUNC_MSG_LEN));
	if (*text_len > max_text_len)
		*text_len = max_text_len;
	*trunc_msg_len = TRUNC_MSG_LEN;
	*dict_len = 0;
	return msg_used_size(*text_len + *trunc_msg_len, 0, pad_len);
}

/* Stores one record; the caller holds logbuf_lock.  Returns the stored
 * text length (trunc_msg included), or 0 when nothing was stored. */
u32 log_store(int facility, int level, enum log_flags flags, u64 ts_nsec, const char *dict,
	      u16 dict_len, const char *text, u16 text_len)
{
	struct printk_log *msg;
	u32 size, pad_len;
	u16 trunc_msg_len = 0;

	size = msg_used_size(text_len, dict_len, &pad_len);

	/* A record too long for the 16-bit length is treated like one that
	 * does not fit: it is cut. */
	if (size > LOG_RECORD_MAX || log_make_free_space(size)) {
		size = truncate_msg(&text_len, &trunc_msg_len, &dict_len, &pad_len);
		if (log_make_free_space(size))
			return 0;
	}

	if (log_next_idx + size + sizeof(struct printk_log) > log_buf_len) {
		/* No room before the end: leave a wrap marker, start at 0. */
		memset(log_buf + log_next_idx, 0, sizeof(struct printk_log));
		log_next_idx = 0;
	}

	msg = (struct printk_log *)(log_buf + log_next_idx);
	memcpy(log_text(msg), text, text_len);
	msg->text_len = text_len;
	if (trunc_msg_len) {
		memcpy(log_text(msg) + text_len, trunc_msg, trunc_msg_len);
		msg->text_len += trunc_msg_len;
	}
	if (dict_len)
		memcpy(log_dict(msg), dict, dict_len);
	msg->dict_len = dict_len;
	msg->facility = facility;
	msg->level = level & 7;
	msg->flags = flags & 0x1f;
	msg->ts_nsec = ts_nsec ? ts_nsec : sched_clock_cpu(raw_smp_processor_id());
	memset(log_dict(msg) + dict_len, 0, pad_len);
	msg->len = size;

	log_next_idx += msg->len;
	log_next_seq++;

	return msg->text_len;
}

#define LOG_BUF_LEN_MAX (1UL << 31)

/* Start-up only: asks for a larger buffer; only growth counts. */
void __init log_buf_len_update(u64 size)
{
	if (size > LOG_BUF_LEN_MAX) {
		size = LOG_BUF_LEN_MAX;
		pr_err("log_buf over 2G is not supported.\n");
	}

	if (size) {
		/* Round up to a power of two. */
		u64 p = 1;
		while (p < size)
			p <<= 1;
		size = p;
	}

	if (size > log_buf_len)
		new_log_buf_len = (unsigned long)size;
}

/* "log_buf_len=": the size of the log buffer, with K/M/G suffixes. */
static int __init log_buf_len_setup(char *str)
{
	u64 size;

	if (!str)
		return -EINVAL;

	size = memparse(str, &str);
	log_buf_len_update(size);
	return 0;
}
early_param("log_buf_len", log_buf_len_setup);

} /* extern "C" */

extern "C" {

/* ---- Record text rendering ------------------------------------------- */

/* "[%5lu.%06lu] " from a nanosecond time stamp; without a buffer, its
 * length.  Nothing when time stamps are off. */
size_t print_time(u64 ts, char *buf)
{
	unsigned long rem_nsec;

	if (!printk_time)
		return 0;

	rem_nsec = ts % 1000000000ULL;
	ts /= 1000000000ULL;

	if (!buf)
		return snprintf(nullptr, 0, "[%5lu] ", (unsigned long)ts) + 7;

	return sprintf(buf, "[%5lu.%06lu] ", (unsigned long)ts, rem_nsec / 1000);
}

size_t print_prefix(const struct printk_log *msg, bool syslog, char *buf)
{
	size_t len = 0;
	unsigned int prefix = (msg->facility << 3) | msg->level;

	if (syslog) {
		if (buf) {
			len += sprintf(buf, "<%u>", prefix);
		} else {
			len += 3;
			if (prefix > 999)
				len += 3;
			else if (prefix > 99)
				len += 2;
			else if (prefix > 9)
				len++;
		}
	}

	len += print_time(msg->ts_nsec, buf ? buf + len : nullptr);
	return len;
}

/* The normal form: every line of the text with its own prefix.  With a
 * buffer only whole lines are written, never NUL-terminated; without one,
 * the length of the whole form. */
size_t msg_print_text(const struct printk_log *msg, bool syslog, char *buf, size_t size)
{
	const char *text = log_text(msg);
	size_t text_size = msg->text_len;
	size_t len = 0;

	do {
		const char *next = (const char *)memchr(text, '\n', text_size);
		size_t text_len;

		if (next) {
			text_len = next - text;
			next++;
			text_size -= next - text;
		} else {
			text_len = text_size;
		}

		if (buf) {
			/* The prefix is formatted with a NUL behind it, which the
			 * strict "<" leaves room for. */
			if (print_prefix(msg, syslog, nullptr) + text_len + 1 >= size - len)
				break;

			len += print_prefix(msg, syslog, buf + len);
			memcpy(buf + len, text, text_len);
			len += text_len;
			buf[len++] = '\n';
		} else {
			/* SYSLOG_ACTION_* buffer size only calculation */
			len += print_prefix(msg, syslog, nullptr);
			len += text_len;
			len++;
		}

		text = next;
	} while (text);

	return len;
}

size_t msg_print_ext_header(char *buf, size_t size, const struct printk_log *msg, u64 seq)
{
	u64 ts_usec = msg->ts_nsec / 1000;

	return scnprintf(buf, size, "%u,%llu,%llu,%c;", (msg->facility << 3) | msg->level,
			 (unsigned long long)seq, (unsigned long long)ts_usec,
			 msg->flags & LOG_CONT ? 'c' : '-');
}

/* Appends c, or its "\xNN" escape when it is not printable or is a
 * backslash; a cut escape never runs past the end. */
static char *ext_put_escaped(char *p, char *e, unsigned char c)
{
	if (c < ' ' || c >= 127 || c == '\\')
		p += scnprintf(p, e - p, "\\x%02x", c);
	else if (p < e)
		*p++ = c;
	return p;
}

static char *ext_put(char *p, char *e, char c)
{
	if (p < e)
		*p++ = c;
	return p;
}

size_t msg_print_ext_body(char *buf, size_t size, const char *dict, size_t dict_len,
			  const char *text, size_t text_len)
{
	char *p = buf, *e = buf + size;
	size_t i;

	for (i = 0; i < text_len; i++)
		p = ext_put_escaped(p, e, text[i]);
	p = ext_put(p, e, '\n');

	if (dict_len) {
		bool line = true;

		for (i = 0; i < dict_len; i++) {
			unsigned char c = dict[i];

			if (line) {
				p = ext_put(p, e, ' ');
				line = false;
			}
			if (c == '\0') {
				p = ext_put(p, e, '\n');
				line = true;
				continue;
			}
			p = ext_put_escaped(p, e, c);
		}
		p = ext_put(p, e, '\n');
	}

	return p - buf;
}

} /* extern "C" */

extern "C" {

/* ---- printk entry and message levels --------------------------------- */

int console_printk[4] = {
	CONSOLE_LOGLEVEL_DEFAULT,	/* console_loglevel */
	MESSAGE_LOGLEVEL_DEFAULT,	/* default_message_loglevel */
	CONSOLE_LOGLEVEL_MIN,		/* minimum_console_loglevel */
	CONSOLE_LOGLEVEL_DEFAULT,	/* default_console_loglevel */
};

bool ignore_loglevel;
bool printk_time = true;
int printk_delay_msec;
int boot_delay;
unsigned long long loops_per_msec;
bool printk_killswitch;

} /* extern "C" */

module_param(ignore_loglevel, bool, 0644);
module_param_named(time, printk_time, bool, 0644);

extern "C" {

/* Partial lines of one task are joined here until the line is complete,
 * so that a line printed in pieces becomes one record.  Guarded by
 * logbuf_lock. */
static struct cont {
	char buf[LOG_LINE_MAX];
	size_t len;
	struct task_struct *owner;
	u64 ts_nsec;
	u8 level;
	u8 facility;
	enum log_flags flags;
} cont;

/* The formatted message; used only under logbuf_lock. */
static char textbuf[LOG_LINE_MAX];

bool suppress_message_printing(int level)
{
	return level >= console_loglevel && !ignore_loglevel;
}

static void cont_flush(void)
{
	if (cont.len == 0)
		return;

	log_store(cont.facility, cont.level, cont.flags, cont.ts_nsec, nullptr, 0, cont.buf,
		  cont.len);
	cont.len = 0;
}

static bool cont_add(int facility, int level, enum log_flags flags, const char *text,
		     size_t len)
{
	/* Extended consoles get every fragment as a record of its own, and a
	 * fragment that does not fit ends the joined line. */
	if (nr_ext_console_drivers || cont.len + len > sizeof(cont.buf)) {
		cont_flush();
		return false;
	}

	if (!cont.len) {
		cont.facility = facility;
		cont.level = level;
		cont.owner = current;
		cont.ts_nsec = local_clock();
		cont.flags = flags;
	}

	memcpy(cont.buf + cont.len, text, len);
	cont.len += len;

	if (flags & LOG_NEWLINE) {
		cont.flags = (enum log_flags)(cont.flags | LOG_NEWLINE);
		cont_flush();
	}

	/* Long joined lines are stored early, at 80% of the buffer. */
	if (cont.len > (sizeof(cont.buf) * 80) / 100)
		cont_flush();

	return true;
}

static size_t log_output(int facility, int level, enum log_flags lflags, const char *dict,
			 size_t dictlen, const char *text, size_t text_len)
{
	if (cont.len) {
		if (cont.owner == current && (lflags & LOG_CONT)) {
			if (cont_add(facility, level, lflags, text, text_len))
				return text_len;
		}
		cont_flush();
	}

	/* An empty continuation only ended the previous line. */
	if (!text_len && (lflags & LOG_CONT))
		return 0;

	if (!(lflags & LOG_NEWLINE)) {
		if (cont_add(facility, level, lflags, text, text_len))
			return text_len;
	}

	return log_store(facility, level, lflags, 0, dict, (u16)min_t(size_t, dictlen, U16_MAX),
			 text, (u16)text_len);
}

/* A level prefix at the start of text: its character, or 0. */
static char printk_get_level(const char *text, size_t len)
{
	if (len >= 2 && text[0] == KERN_SOH_ASCII && text[1]) {
		switch (text[1]) {
		case '0' ... '7':
		case 'c':
		case 'd':
			return text[1];
		}
	}
	return 0;
}

/* Formats and stores one message; the caller holds logbuf_lock. */
int vprintk_store(int facility, int level, const char *dict, size_t dictlen, const char *fmt,
		  va_list args)
{
	char *text = textbuf;
	size_t text_len;
	enum log_flags lflags = (enum log_flags)0;

	text_len = vscnprintf(text, sizeof(textbuf), fmt, args);

	if (text_len && text[text_len - 1] == '\n') {
		text_len--;
		lflags = (enum log_flags)(lflags | LOG_NEWLINE);
	}

	/* Only kernel messages carry level prefixes; /dev/kmsg lines of other
	 * facilities are stored as written. */
	if (facility == 0) {
		char kern_level;

		while ((kern_level = printk_get_level(text, text_len)) != 0) {
			switch (kern_level) {
			case '0' ... '7':
				if (level == LOGLEVEL_DEFAULT)
					level = kern_level - '0';
				lflags = (enum log_flags)(lflags | LOG_PREFIX);
				break;
			case 'd':
				lflags = (enum log_flags)(lflags | LOG_PREFIX);
				break;
			case 'c':
				lflags = (enum log_flags)(lflags | LOG_CONT);
				break;
			}
			text_len -= 2;
			text += 2;
		}
	}

	if (level == LOGLEVEL_DEFAULT)
		level = default_message_loglevel;

	if (dict)
		lflags = (enum log_flags)(lflags | LOG_PREFIX | LOG_NEWLINE);

	return log_output(facility, level, lflags, dict, dictlen, text, text_len);
}

static void boot_delay_msec(int level)
{
	unsigned long long k;
	unsigned long timeout;

	if (boot_delay == 0 ||
	    !(system_state == SYSTEM_BOOTING || system_state == SYSTEM_SCHEDULING))
		return;
	if (suppress_message_printing(level))
		return;

	k = loops_per_msec * (unsigned long long)boot_delay;
	timeout = jiffies + msecs_to_jiffies(boot_delay);
	while (k) {
		k--;
		cpu_relax();
		/* A quick one: this may run before the clock ticks, in which
		 * case the loop count alone ends the wait. */
		if (time_after(jiffies, timeout))
			break;
		touch_nmi_watchdog();
	}
}

static void printk_delay(void)
{
	int m = READ_ONCE(printk_delay_msec);

	if (unlikely(m > 0)) {
		while (m--) {
			udelay(1000);
			touch_nmi_watchdog();
		}
	}
}

int vprintk_emit(int facility, int level, const char *dict, size_t dictlen, const char *fmt,
		 va_list args)
{
	int printed_len;
	bool in_sched = false, pending_output;
	unsigned long flags;
	u64 curr_log_seq;

	/* After the kill switch nothing is stored: the early console is the
	 * only way out. */
	if (unlikely(printk_killswitch)) {
		early_vprintk(fmt, args);
		return 1;
	}

	if (level == LOGLEVEL_SCHED) {
		level = LOGLEVEL_DEFAULT;
		in_sched = true;
	}

	boot_delay_msec(level);
	printk_delay();

	logbuf_lock_irqsave(flags);
	curr_log_seq = log_next_seq;
	printed_len = vprintk_store(facility, level, dict, dictlen, fmt, args);
	pending_output = (curr_log_seq != log_next_seq);
	logbuf_unlock_irqrestore(flags);

	/* Console drivers may take sleeping locks here, so only a caller that
	 * could sleep prints; everybody else leaves the records pending for
	 * the next holder of the console lock or the deferred work. */
	if (!in_sched && pending_output) {
		migrate_disable();
		if (preempt_count() == 0 && !irqs_disabled()) {
			if (console_trylock())
				console_unlock();
		}
		migrate_enable();
	}

	if (pending_output)
		wake_up_klogd();
	return printed_len;
}

int vprintk_default(const char *fmt, va_list args)
{
	return vprintk_emit(0, LOGLEVEL_DEFAULT, nullptr, 0, fmt, args);
}

int vprintk(const char *fmt, va_list args)
{
	return vprintk_func(fmt, args);
}

int printk_emit(int facility, int level, const char *dict, size_t dictlen, const char *fmt, ...)
{
	va_list args;
	int r;

	va_start(args, fmt);
	r = vprintk_emit(facility, level, dict, dictlen, fmt, args);
	va_end(args);
	return r;
}

int printk(const char *fmt, ...)
{
	va_list args;
	int r;

	va_start(args, fmt);
	r = vprintk_func(fmt, args);
	va_end(args);
	return r;
}

/* ---- Deferred work: waking log readers, deferred console output ------ */

#define PRINTK_PENDING_WAKEUP 0x01
#define PRINTK_PENDING_OUTPUT 0x02

static DEFINE_PER_CPU(int, printk_pending);

DECLARE_WAIT_QUEUE_HEAD(log_wait);

static void wake_up_klogd_work_func(struct irq_work *irq_work)
{
	int pending = __atomic_exchange_n(this_cpu_ptr(&printk_pending), 0, __ATOMIC_SEQ_CST);

	if (pending & PRINTK_PENDING_OUTPUT) {
		/* If trylock fails, someone else is doing the printing. */
		if (console_trylock())
			console_unlock();
	}

	if (pending & PRINTK_PENDING_WAKEUP)
		wake_up_interruptible(&log_wait);
}

static DEFINE_PER_CPU(struct irq_work, wake_up_klogd_work) =
	IRQ_WORK_INIT_FLAGS(wake_up_klogd_work_func, IRQWORK_LAZY);

bool printk_percpu_data_ready(void)
{
	return __printk_percpu_data_ready;
}

void wake_up_klogd(void)
{
	if (!printk_percpu_data_ready())
		return;

	preempt_disable();
	if (waitqueue_active(&log_wait)) {
		__atomic_fetch_or(this_cpu_ptr(&printk_pending), PRINTK_PENDING_WAKEUP,
				  __ATOMIC_SEQ_CST);
		irq_work_queue(this_cpu_ptr(&wake_up_klogd_work));
	}
	preempt_enable();
}

void defer_console_output(void)
{
	if (!printk_percpu_data_ready())
		return;

	preempt_disable();
	__atomic_fetch_or(this_cpu_ptr(&printk_pending), PRINTK_PENDING_OUTPUT, __ATOMIC_SEQ_CST);
	irq_work_queue(this_cpu_ptr(&wake_up_klogd_work));
	preempt_enable();
}

int vprintk_deferred(const char *fmt, va_list args)
{
	int r;

	r = vprintk_emit(0, LOGLEVEL_SCHED, nullptr, 0, fmt, args);
	defer_console_output();
	return r;
}

int printk_deferred(const char *fmt, ...)
{
	va_list args;
	int r;

	va_start(args, fmt);
	r = vprintk_deferred(fmt, args);
	va_end(args);
	return r;
}

void printk_kill(void)
{
	WRITE_ONCE(printk_killswitch, true);
}

/* ---- Early console output -------------------------------------------- */

struct console *early_console;

void early_vprintk(const char *fmt, va_list ap)
{
	if (early_console) {
		char buf[512];
		int n = vscnprintf(buf, sizeof(buf), fmt, ap);

		early_console->write(early_console, buf, n);
	}
}

void early_printk(const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	early_vprintk(fmt, ap);
	va_end(ap);
}

/* ---- Rate limits -------------------------------------------------------- */

/* The shared limit of printk_ratelimit(): 10 messages per 5 seconds. */
DEFINE_RATELIMIT_STATE(printk_ratelimit_state, 5 * HZ, 10);

int __printk_ratelimit(const char *func)
{
	return ___ratelimit(&printk_ratelimit_state, func);
}

/* True when no message was printed under this stamp within the last
 * interval_msec; then the stamp becomes now. */
bool printk_timed_ratelimit(unsigned long *caller_jiffies, unsigned int interval_msec)
{
	unsigned long elapsed = jiffies - *caller_jiffies;

	if (*caller_jiffies && elapsed <= msecs_to_jiffies(interval_msec))
		return false;

	*caller_jiffies = jiffies;
	return true;
}

void copy_overflow(int size, unsigned long count)
{
	WARN(1, "Buffer overflow detected (%d < %lu)!\n", size, count);
}

/* ---- Boot options of the log ------------------------------------------ */

static int __init ignore_loglevel_setup(char *str)
{
	ignore_loglevel = true;
	pr_info("debug: ignoring loglevel setting.\n");
	return 0;
}
early_param("ignore_loglevel", ignore_loglevel_setup);

static int __init force_early_printk_setup(char *str)
{
	printk_killswitch = true;
	return 0;
}
early_param("force_early_printk", force_early_printk_setup);

#define BOOT_DELAY_MAX 10000

static int __init boot_delay_setup(char *str)
{
	unsigned long lpj;

	lpj = preset_lpj ? preset_lpj : 1000000; /* some guess */
	loops_per_msec = (unsigned long long)lpj / 1000 * HZ;

	get_option(&str, &boot_delay);
	/* Out of range either way: no delay.  A negative one would make
	 * every message wait almost for ever. */
	if (boot_delay < 0 || boot_delay > BOOT_DELAY_MAX)
		boot_delay = 0;

	pr_debug("boot_delay: %u, preset_lpj: %ld, lpj: %lu, HZ: %d, loops_per_msec: %llu\n",
		 boot_delay, preset_lpj, lpj, HZ, loops_per_msec);
	return 0;
}
early_param("boot_delay", boot_delay_setup);

} /* extern "C" */

extern "C" {

/* ---- Replacing the built-in buffer at start-up ----------------------- */

#define __LOG_CPU_MAX_BUF_LEN (1 << 12) /* each extra CPU's share */

static void __init log_buf_add_cpu(void)
{
	unsigned int cpu_extra;

	/* Only boot-time possible CPUs count: hot-plugged ones find the
	 * buffer as it is. */
	if (num_possible_cpus() == 1)
		return;

	cpu_extra = (num_possible_cpus() - 1) * __LOG_CPU_MAX_BUF_LEN;

	/* Only grow by default beyond half the built-in buffer. */
	if (cpu_extra <= __LOG_BUF_LEN / 2)
		return;

	pr_info("log_buf_len individual max cpu contribution: %d bytes\n", __LOG_CPU_MAX_BUF_LEN);
	pr_info("log_buf_len total cpu_extra contributions: %d bytes\n", cpu_extra);
	pr_info("log_buf_len min size: %d bytes\n", __LOG_BUF_LEN);

	log_buf_len_update(cpu_extra + __LOG_BUF_LEN);
}

void __init setup_log_buf(int early)
{
	unsigned long flags;
	char *new_log_buf;
	unsigned int free;

	/* From the late call on, the per-CPU data exists: the side buffers
	 * can be flushed and the deferred work queued. */
	if (!early) {
		printk_safe_init();
		WRITE_ONCE(__printk_percpu_data_ready, true);
	}

	if (log_buf != __log_buf)
		return;

	if (!early && !new_log_buf_len)
		log_buf_add_cpu();

	if (!new_log_buf_len)
		return;

	if (early)
		new_log_buf = (char *)memblock_virt_alloc(new_log_buf_len, LOG_ALIGN);
	else
		new_log_buf = (char *)memblock_virt_alloc_nopanic(new_log_buf_len, LOG_ALIGN);

	if (unlikely(!new_log_buf)) {
		pr_err("log_buf_len: %lu bytes not available\n", new_log_buf_len);
		return;
	}

	logbuf_lock_irqsave(flags);
	log_buf_len = new_log_buf_len;
	log_buf = new_log_buf;
	new_log_buf_len = 0;
	free = __LOG_BUF_LEN - log_next_idx;
	/* Indexes and sequence numbers stay valid: the old contents move to
	 * the start of the new buffer unchanged. */
	memcpy(log_buf, __log_buf, __LOG_BUF_LEN);
	logbuf_unlock_irqrestore(flags);

	pr_info("log_buf_len: %u bytes\n", log_buf_len);
	pr_info("early log buf free: %u(%u%%)\n", free, (free * 100) / __LOG_BUF_LEN);
}

/* The buffer's location and record layout, for reading the log out of a
 * memory dump. */
void log_buf_vmcoreinfo_setup(void)
{
	VMCOREINFO_SYMBOL(log_buf);
	VMCOREINFO_SYMBOL(log_buf_len);
	VMCOREINFO_SYMBOL(log_first_idx);
	VMCOREINFO_SYMBOL(clear_idx);
	VMCOREINFO_SYMBOL(log_next_idx);
	VMCOREINFO_STRUCT_SIZE(printk_log);
	VMCOREINFO_OFFSET(printk_log, ts_nsec);
	VMCOREINFO_OFFSET(printk_log, len);
	VMCOREINFO_OFFSET(printk_log, text_len);
	VMCOREINFO_OFFSET(printk_log, dict_len);
}

} /* extern "C" */
