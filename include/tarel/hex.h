/* Hexadecimal digits and dumps. */
#ifndef _TAREL_HEX_H
#define _TAREL_HEX_H

#include <tarel/compiler.h>
#include <tarel/sprintf.h>
#include <tarel/types.h>

#define hex_asc_lo(x) hex_asc[((x) & 0x0f)]
#define hex_asc_hi(x) hex_asc[((x) & 0xf0) >> 4]

/* Prefix of each line of print_hex_dump. */
enum {
	DUMP_PREFIX_NONE = 0,
	DUMP_PREFIX_ADDRESS = 1, /* the address, as plain %p prints it (hashed) */
	DUMP_PREFIX_OFFSET = 2,
};

extern "C" {
/* 0-15 for a hexadecimal digit in either case, -1 for anything else; the
 * time taken does not depend on the digit. */
int hex_to_bin(unsigned char ch);
/* 2 * count digits into count bytes: 0, or -EINVAL at the first byte that
 * is not a digit (the bytes before it are stored). */
[[nodiscard]] int hex2bin(u8 *dst, const char *src, size_t count);
/* 2 * count lower-case digits, no terminator; returns the end. */
char *bin2hex(char *dst, const void *src, size_t count);

/* One line of a dump: the length of the line, or, when it does not fit in
 * linebuflen (terminator included), the length it would need. */
int hex_dump_to_buffer(const void *buf, size_t len, int rowsize, int groupsize,
		       char *linebuf, size_t linebuflen, bool ascii);
/* A buffer to the kernel log, rowsize bytes a line. */
void print_hex_dump(const char *level, const char *prefix_str, int prefix_type,
		    int rowsize, int groupsize, const void *buf, size_t len, bool ascii);
}

#endif
