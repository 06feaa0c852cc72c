/* The .xz stream decoder behind XZ Embedded's interface.  The decoding is
 * liblzma's (Debian's xz-utils, decoder side only, lib/deps/xz/config.h):
 * streams whose blocks use LZMA2, alone or after the x86 branch converter,
 * checked by CRC32 or CRC64 or not at all.  Any other filter or check is
 * an options error.  Memory comes from kmalloc, large pieces (the
 * dictionary) from vmalloc. */
#ifndef _TAREL_XZ_H
#define _TAREL_XZ_H

#include <tarel/types.h>

enum xz_mode {
	XZ_SINGLE,	/* one call decodes the whole stream */
	XZ_PREALLOC,	/* multi-call, taken as XZ_DYNALLOC here */
	XZ_DYNALLOC,	/* multi-call; memory is allocated as the stream needs it */
};

enum xz_ret {
	XZ_OK,			/* progress made; call again */
	XZ_STREAM_END,		/* the stream ended and its check matched */
	XZ_UNSUPPORTED_CHECK,	/* not returned: unsupported checks are XZ_OPTIONS_ERROR */
	XZ_MEM_ERROR,		/* memory could not be allocated */
	XZ_MEMLIMIT_ERROR,	/* the memory limit was exceeded, or the library underneath was misused */
	XZ_FORMAT_ERROR,	/* not the .xz format (wrong magic bytes) */
	XZ_OPTIONS_ERROR,	/* a filter, check or option this decoder does not support */
	XZ_DATA_ERROR,		/* the data is corrupt */
	XZ_BUF_ERROR,		/* no progress is possible: the input was truncated or,
				 * in single-call mode, the output area is too small */
};

/* Input and output positions of one call; in_pos and out_pos advance. */
struct xz_buf {
	const u8 *in;
	size_t in_pos;
	size_t in_size;
	u8 *out;
	size_t out_pos;
	size_t out_size;
};

struct xz_dec;

extern "C" {
/* A decoder in the given mode, or NULL when memory runs out.  dict_max
 * bounds the decoder's memory in the multi-call modes; (u32)-1 sets no
 * limit.  May sleep. */
struct xz_dec *xz_dec_init(enum xz_mode mode, u32 dict_max);
/* Decodes what b allows.  XZ_SINGLE: b holds the whole stream and room for
 * all of its output.  May sleep. */
enum xz_ret xz_dec_run(struct xz_dec *s, struct xz_buf *b);
/* Frees the decoder (NULL is allowed). */
void xz_dec_end(struct xz_dec *s);
}

#endif
