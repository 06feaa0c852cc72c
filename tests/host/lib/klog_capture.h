/* Captures the kernel log of a test program: include in exactly one file
 * of the program.  The units under test print through printk and
 * printk_deferred; these definitions take precedence over the weak host
 * stand-ins, format with the kernel's own engine (so %px prints as in the
 * kernel), keep the text without level prefixes for the test to inspect,
 * and echo it to standard error (which death tests match). */
#ifndef TAREL_TEST_KLOG_CAPTURE_H
#define TAREL_TEST_KLOG_CAPTURE_H

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "khost.h"

namespace klog {
inline std::string text;

inline void clear() { text.clear(); }

inline int vlog(const char *fmt, va_list args)
{
	char buf[1024];
	int n = k_vsnprintf(buf, sizeof(buf), fmt, args);
	const char *p = buf;

	/* Drop the level markers ("\001" followed by one character). */
	while (p[0] == '\001' && p[1])
		p += 2;
	text += p;
	fputs(p, stderr);
	return n;
}
} // namespace klog

extern "C" int printk(const char *fmt, ...)
{
	va_list args;
	int n;

	va_start(args, fmt);
	n = klog::vlog(fmt, args);
	va_end(args);
	return n;
}

extern "C" int printk_deferred(const char *fmt, ...)
{
	va_list args;
	int n;

	va_start(args, fmt);
	n = klog::vlog(fmt, args);
	va_end(args);
	return n;
}

#endif
