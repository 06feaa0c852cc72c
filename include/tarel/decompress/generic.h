/* The start-up decompressors of initial archives: one streaming interface
 * over every method, chosen by the data's first two bytes.
 *
 * A decompress_fn takes
 *   inbuf   the whole compressed input, or NULL when fill supplies it;
 *   len     the length of inbuf;
 *   fill    NULL, or reads up to size more input bytes into a buffer and
 *           returns the count, 0 at the end, negative on error;
 *   flush   NULL, or consumes size output bytes and must return size;
 *   outbuf  the output area when there is no flush (it has no limit);
 *   posp    NULL, or receives the number of input bytes consumed (with
 *           fill, for some methods only within the current input buffer);
 *   error   called with a message on every failure;
 * and returns 0 on success, a negative value on failure.  Every
 * decompressor frees what it allocated on every path.  All of this is
 * start-up code. */
#ifndef _TAREL_DECOMPRESS_GENERIC_H
#define _TAREL_DECOMPRESS_GENERIC_H

typedef int decompress_fn(unsigned char *inbuf, long len,
			  long (*fill)(void *buffer, unsigned long size),
			  long (*flush)(void *buffer, unsigned long size),
			  unsigned char *outbuf, long *posp,
			  void (*error)(const char *x));

extern "C" {
/* The decompressor for the input, or NULL; the method's name (or NULL)
 * goes to *name when name is given. */
decompress_fn *decompress_method(const unsigned char *inbuf, long len, const char **name);

decompress_fn gunzip;
decompress_fn bunzip2;
decompress_fn unlzma;
decompress_fn unxz;
decompress_fn unlzo;
decompress_fn unlz4;
}

#endif
