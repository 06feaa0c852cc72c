/* Escaping, unescaping, quoting and human-readable sizes. */
#ifndef _TAREL_STRING_HELPERS_H
#define _TAREL_STRING_HELPERS_H

#include <tarel/types.h>

/* Size units of string_get_size. */
enum string_size_units {
	STRING_UNITS_10, /* 1000: B, kB, MB, ... */
	STRING_UNITS_2,  /* 1024: B, KiB, MiB, ... */
};

/* Escape classes of string_escape_mem. */
#define ESC_SPACE 0x01   /* \f \n \r \t \v */
#define ESC_SPECIAL 0x02 /* \\ \a \e */
#define ESC_NULL 0x04    /* \0 */
#define ESC_OCTAL 0x08   /* any byte as \ooo */
#define ESC_ANY (ESC_SPACE | ESC_SPECIAL | ESC_NULL | ESC_OCTAL)
#define ESC_NP 0x10      /* only bytes that are not printable */
#define ESC_ANY_NP (ESC_ANY | ESC_NP)
#define ESC_HEX 0x20     /* any byte as \xhh */

/* Unescape classes of string_unescape. */
#define UNESC_SPACE 0x01   /* \f \n \r \t \v */
#define UNESC_OCTAL 0x02   /* \ and 1 to 3 octal digits */
#define UNESC_HEX 0x04     /* \x and 1 or 2 hexadecimal digits */
#define UNESC_SPECIAL 0x08 /* \" \\ \a \e */
#define UNESC_ANY (UNESC_SPACE | UNESC_OCTAL | UNESC_HEX | UNESC_SPECIAL)

extern "C" {
/* size * blk_size bytes with three significant digits ("4.00 KiB"). */
void string_get_size(u64 size, u64 blk_size, enum string_size_units units, char *buf,
		     int len);

/* Unescapes the NUL-terminated src into dst of size bytes (src and dst may
 * be the same); terminates dst when size is not 0; returns the bytes
 * written without the terminator. */
int string_unescape(char *src, char *dst, size_t size, unsigned int flags);

/* Escapes isz bytes of src into dst, writing at most osz bytes and no
 * terminator; returns the length the whole output needs.  only, when not
 * NULL and not empty, is the set of bytes that may be escaped at all. */
int string_escape_mem(const char *src, size_t isz, char *dst, size_t osz,
		      unsigned int flags, const char *only);

/* A copy of src with the control bytes, backslash and double quote written
 * as \xhh; NULL for a NULL src or when memory is short. */
char *kstrdup_quotable(const char *src, gfp_t gfp);
}

#endif
