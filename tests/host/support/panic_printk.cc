/* Host stand-ins for the kernel log and the stop on a kernel BUG, for units
 * that only report through them (string routines, ...).  Both are weak: a
 * test or a unit that brings the real log or its own capture wins.
 *
 * The log line goes to standard error without its level prefix, and a
 * panic ends the process, so a death test can match the message. */
#include <tarel/compiler.h>
#include <tarel/printk.h>
#include <tarel/stdarg.h>

extern "C" {
int vdprintf(int fd, const char *fmt, va_list ap);
__noreturn void abort(void);
}

static const char *skip_level(const char *fmt)
{
	while (fmt[0] == KERN_SOH_ASCII && fmt[1])
		fmt += 2;
	return fmt;
}

extern "C" __weak int printk(const char *fmt, ...)
{
	va_list args;
	int n;

	va_start(args, fmt);
	n = vdprintf(2, skip_level(fmt), args);
	va_end(args);
	return n;
}

/* The deferred form (the clock-event retry path) likewise. */
extern "C" __weak int printk_deferred(const char *fmt, ...)
{
	va_list args;
	int n;

	va_start(args, fmt);
	n = vdprintf(2, skip_level(fmt), args);
	va_end(args);
	return n;
}

extern "C" __weak void panic(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	vdprintf(2, fmt, args);
	va_end(args);
	abort();
}
