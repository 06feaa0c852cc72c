/* Host stand-in for the warning report of WARN and WARN_ONCE: the text is
 * formatted with the kernel's own engine, kept for the test to inspect and
 * echoed to standard error.  Weak, so the real report (kernel/panic.cc) or
 * a test's own capture wins when linked. */
#include <tarel/bug.h>
#include <tarel/kernel.h>
#include <tarel/stdarg.h>

extern "C" {
int dprintf(int fd, const char *fmt, ...);

/* Every warning so far, and the text of the latest ones (a ring). */
unsigned int tarel_host_warn_count;
char tarel_host_warn_text[16][256];

__weak void __warn_printk(const char *fmt, ...)
{
	char *slot = tarel_host_warn_text[tarel_host_warn_count % 16];
	va_list args;

	va_start(args, fmt);
	vsnprintf(slot, sizeof(tarel_host_warn_text[0]), fmt, args);
	va_end(args);
	tarel_host_warn_count++;
	dprintf(2, "%s", slot);
}
}
