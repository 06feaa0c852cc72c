/* Formatted output: the bounded writers, the allocating wrappers and the
 * digit tables shared by every text producer.
 *
 * Bounded writers never store beyond the buffer they are given and return
 * the length the complete text would have had; the scn forms return what
 * was actually stored.  There is no %n. */
#ifndef _TAREL_SPRINTF_H
#define _TAREL_SPRINTF_H

#include <tarel/compiler.h>
#include <tarel/stdarg.h>
#include <tarel/types.h>

extern "C" {
/* "0123456789abcdef" and "0123456789ABCDEF". */
extern const char hex_asc[];
extern const char hex_asc_upper[];

/* The unbounded and bounded writers share their names with the C library;
 * a host test program reaches the kernel's versions through khost.h, so
 * they are declared here only for kernel units. */
#if !defined(TAREL_HOSTED) || defined(TAREL_KERNEL_RENAME_H)
__printf(3, 4) int snprintf(char *buf, size_t size, const char *fmt, ...);
__printf(3, 0) int vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
__printf(2, 3) int sprintf(char *buf, const char *fmt, ...);
__printf(2, 0) int vsprintf(char *buf, const char *fmt, va_list args);
#endif

/* Binary printf: vbin_printf captures a format's arguments into size
 * 32-bit words and returns the words the whole capture needs (nothing is
 * stored past size); bstr_printf renders such a capture later, with the
 * same format, like vsnprintf. */
int vbin_printf(u32 *bin_buf, size_t size, const char *fmt, va_list args);
__printf(3, 4) int bprintf(u32 *bin_buf, size_t size, const char *fmt, ...);
int bstr_printf(char *buf, size_t size, const char *fmt, const u32 *bin_buf);

/* Formatted input (lib/vsscanf.cc); the same naming rule as above.  The
 * result is the number of conversions assigned before the format ended or
 * the first mismatch. */
#if !defined(TAREL_HOSTED) || defined(TAREL_KERNEL_RENAME_H)
__scanf(2, 3) int sscanf(const char *buf, const char *fmt, ...);
__scanf(2, 0) int vsscanf(const char *buf, const char *fmt, va_list args);
#endif

__printf(3, 4) int scnprintf(char *buf, size_t size, const char *fmt, ...);
__printf(3, 0) int vscnprintf(char *buf, size_t size, const char *fmt, va_list args);

/* Newly allocated text of exactly the needed size, or NULL; free with kfree. */
__printf(2, 3) char *kasprintf(gfp_t gfp, const char *fmt, ...);
__printf(2, 0) char *kvasprintf(gfp_t gfp, const char *fmt, va_list ap);
/* The same, or the text itself when it is a constant in read-only data;
 * free with kfree_const. */
__printf(2, 0) const char *kvasprintf_const(gfp_t gfp, const char *fmt, va_list ap);

/* num in decimal, right-aligned in width columns, no NUL; 0 if it does not
 * fit in size bytes. */
int num_to_str(char *buf, int size, unsigned long long num, unsigned int width);
}

#endif
