/* Safe and NMI printk side buffers.
 *
 * printk takes logbuf_lock.  A message printed by code that already holds
 * it (or the console semaphore's internals) on this processor would
 * deadlock, and an NMI may have interrupted the lock holder.  In those
 * contexts printk appends the formatted text, without any lock, to a
 * per-CPU side buffer, and an irq_work later moves it into the log line by
 * line.
 *
 * Only the owning processor appends.  The flush copies out the text and
 * empties the buffer with a compare-and-exchange on len, so a message that
 * an NMI appended meanwhile is either flushed whole in the next pass or
 * kept for the next flush; nothing is printed twice. */
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/irq_work.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/smp.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "internal.h"

#define SAFE_LOG_BUF_LEN 8160

struct printk_safe_seq_buf {
	atomic_t len;		/* bytes of text, the NUL not counted */
	atomic_t message_lost;	/* messages that did not fit since the last flush */
	struct irq_work work;	/* runs __printk_safe_flush */
	unsigned char buffer[SAFE_LOG_BUF_LEN];
};

static_assert(sizeof(struct printk_safe_seq_buf) == 8192, "a side buffer is 8 KiB in all");

extern "C" {

static DEFINE_PER_CPU(struct printk_safe_seq_buf, safe_print_seq);
static DEFINE_PER_CPU(int, printk_context);
static DEFINE_PER_CPU(struct printk_safe_seq_buf, nmi_print_seq);

/* Serialises all flushing, which also keeps the lines of different
 * processors apart. */
static DEFINE_RAW_SPINLOCK(safe_read_lock);

static void printk_context_or(unsigned int bits)
{
	int *ctx = this_cpu_ptr(&printk_context);

	WRITE_ONCE(*ctx, (int)((unsigned int)*ctx | bits));
}

static void printk_context_andnot(unsigned int bits)
{
	int *ctx = this_cpu_ptr(&printk_context);

	WRITE_ONCE(*ctx, (int)((unsigned int)*ctx & ~bits));
}

static unsigned int printk_context_get(void)
{
	return (unsigned int)this_cpu_read(printk_context);
}

/* Before the per-CPU data is ready the flush work is not set up; the text
 * waits for printk_safe_init. */
static void queue_flush_work(struct printk_safe_seq_buf *s)
{
	if (printk_percpu_data_ready())
		irq_work_queue(&s->work);
}

/* Appends one message; returns the characters added, 0 when nothing was. */
static __printf(2, 0) int printk_safe_log_store(struct printk_safe_seq_buf *s, const char *fmt,
						 va_list args)
{
	int add;
	size_t len;
	va_list ap;

again:
	len = atomic_read(&s->len);

	/* The trailing NUL always needs room. */
	if (len >= sizeof(s->buffer) - 1) {
		atomic_inc(&s->message_lost);
		queue_flush_work(s);
		return 0;
	}

	/* Make sure that all old data have been read before the buffer is
	 * reused: a flush that emptied it did so after reading. */
	if (!len)
		smp_rmb();

	va_copy(ap, args);
	add = vscnprintf((char *)s->buffer + len, sizeof(s->buffer) - len, fmt, ap);
	va_end(ap);
	if (!add)
		return 0;

	/* A flush on another processor emptied the buffer meanwhile: format
	 * again at the new end. */
	if (atomic_cmpxchg(&s->len, (int)len, (int)(len + add)) != (int)len)
		goto again;

	queue_flush_work(s);
	return add;
}

static void printk_safe_flush_line(const char *text, int len)
{
	/* The deferred form never calls a console driver from here. */
	printk_deferred("%.*s", len, text);
}

static bool is_level_prefix(const char *c, const char *end)
{
	if (c + 1 >= end || c[0] != KERN_SOH_ASCII)
		return false;
	switch (c[1]) {
	case '0' ... '7':
	case 'c':
	case 'd':
		return true;
	}
	return false;
}

/* Prints the bytes start..start+len one line at a time; a level prefix in
 * the middle of a line starts a new message.  Returns len. */
static int printk_safe_flush_buffer(const char *start, size_t len)
{
	const char *c, *end;
	bool header;

	c = start;
	end = start + len;
	header = true;

	while (c < end) {
		if (*c == '\n') {
			printk_safe_flush_line(start, c - start + 1);
			start = ++c;
			header = true;
			continue;
		}

		if (is_level_prefix(c, end)) {
			if (header) {
				/* Stays part of the printed text. */
				c += 2;
				continue;
			}
			printk_safe_flush_line(start, c - start);
			start = c++;
			header = true;
			continue;
		}

		header = false;
		c++;
	}

	/* A partial line: print it, then end it as a continuation. */
	if (start < end && !header) {
		static const char newline[] = KERN_CONT "\n";

		printk_safe_flush_line(start, end - start);
		printk_safe_flush_line(newline, sizeof(newline) - 1);
	}

	return len;
}

static void report_message_lost(struct printk_safe_seq_buf *s)
{
	int lost = atomic_xchg(&s->message_lost, 0);

	if (lost)
		printk_deferred("Lost %d message(s)!\n", lost);
}

/* Moves one side buffer into the log. */
static void __printk_safe_flush(struct irq_work *work)
{
	struct printk_safe_seq_buf *s = container_of(work, struct printk_safe_seq_buf, work);
	unsigned long flags;
	size_t len;
	size_t i;

	raw_spin_lock_irqsave(&safe_read_lock, flags);

	i = 0;
more:
	len = atomic_read(&s->len);

	/* Already printed more than there is, or more than fits: the
	 * bookkeeping is broken; drop the buffer rather than read past it. */
	if ((i && i >= len) || len > sizeof(s->buffer)) {
		static const char msg[] = "printk_safe_flush: internal error\n";

		printk_safe_flush_line(msg, sizeof(msg) - 1);
		len = 0;
	}

	if (!len)
		goto out; /* Someone else has already flushed the buffer. */

	/* Make sure the data are read after len. */
	smp_rmb();
	i += printk_safe_flush_buffer((const char *)s->buffer + i, len - i);

	/* More text arrived meanwhile: print it too before emptying. */
	if (atomic_cmpxchg(&s->len, (int)len, 0) != (int)len)
		goto more;

out:
	report_message_lost(s);
	raw_spin_unlock_irqrestore(&safe_read_lock, flags);
}

/* Flushes the NMI and the safe buffer of every possible processor. */
void printk_safe_flush(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		__printk_safe_flush(&per_cpu(nmi_print_seq, cpu).work);
		__printk_safe_flush(&per_cpu(safe_print_seq, cpu).work);
	}
}

/* The flush for panic and crash-dump paths.  The locks may be held by a
 * processor that has been stopped; they are broken only when this is the
 * only processor left online, since otherwise their holder may still be
 * running. */
void printk_safe_flush_on_panic(void)
{
	if (raw_spin_is_locked(&logbuf_lock)) {
		if (num_online_cpus() > 1)
			return;
		/* Lock debugging would be switched off here, once it exists. */
		raw_spin_lock_init(&logbuf_lock);
	}

	if (raw_spin_is_locked(&safe_read_lock)) {
		if (num_online_cpus() > 1)
			return;
		raw_spin_lock_init(&safe_read_lock);
	}

	printk_safe_flush();
}

static __printf(1, 0) int vprintk_nmi(const char *fmt, va_list args)
{
	return printk_safe_log_store(this_cpu_ptr(&nmi_print_seq), fmt, args);
}

static __printf(1, 0) int vprintk_safe(const char *fmt, va_list args)
{
	return printk_safe_log_store(this_cpu_ptr(&safe_print_seq), fmt, args);
}

void printk_nmi_enter(void)
{
	printk_context_or(PRINTK_NMI_CONTEXT_MASK);
}

void printk_nmi_exit(void)
{
	printk_context_andnot(PRINTK_NMI_CONTEXT_MASK);
}

/* For large dumps from NMI context: store straight into the log while its
 * lock is free, so the side buffer does not overflow. */
void printk_nmi_direct_enter(void)
{
	if (printk_context_get() & PRINTK_NMI_CONTEXT_MASK)
		printk_context_or(PRINTK_NMI_DIRECT_CONTEXT_MASK);
}

void printk_nmi_direct_exit(void)
{
	printk_context_andnot(PRINTK_NMI_DIRECT_CONTEXT_MASK);
}

/* Callers keep interrupts disabled around the pair. */
void __printk_safe_enter(void)
{
	this_cpu_inc(printk_context);
}

void __printk_safe_exit(void)
{
	this_cpu_dec(printk_context);
}

/* The routing of every printk. */
int vprintk_func(const char *fmt, va_list args)
{
	unsigned int ctx = printk_context_get();

	/* NMI with the log lock free: straight into the log; the consoles
	 * are left to the deferred work. */
	if ((ctx & PRINTK_NMI_DIRECT_CONTEXT_MASK) && raw_spin_trylock(&logbuf_lock)) {
		int len;

		len = vprintk_store(0, LOGLEVEL_DEFAULT, nullptr, 0, fmt, args);
		raw_spin_unlock(&logbuf_lock);
		defer_console_output();
		return len;
	}

	if (ctx & PRINTK_NMI_CONTEXT_MASK)
		return vprintk_nmi(fmt, args);

	if (ctx & PRINTK_SAFE_CONTEXT_MASK)
		return vprintk_safe(fmt, args);

	return vprintk_default(fmt, args);
}

void __init printk_safe_init(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		init_irq_work(&per_cpu(safe_print_seq, cpu).work, __printk_safe_flush);
		init_irq_work(&per_cpu(nmi_print_seq, cpu).work, __printk_safe_flush);
	}

	/* Move what was stored before the flush work existed. */
	printk_safe_flush();
}

} /* extern "C" */
