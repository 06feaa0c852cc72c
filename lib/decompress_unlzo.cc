/* LZO-compressed initial archives: the lzop file format, decoded block by
 * block with LZO1X safe decompression.
 *
 * After the lzop header, each block is a 32-bit big-endian uncompressed
 * length (0 ends the file), a 32-bit big-endian compressed length and the
 * checksum of the uncompressed data (not checked), then the data; a block
 * whose two lengths are equal is stored uncompressed. */
#include <tarel/lzo.h>	/* first: see there */

#include <asm/unaligned.h>
#include <tarel/decompress/generic.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/string.h>

static const unsigned char lzop_magic[] = { 0x89, 0x4c, 0x5a, 0x4f, 0x00,
					     0x0d, 0x0a, 0x1a, 0x0a };

#define LZO_BLOCK_SIZE (256 * 1024L)
#define HEADER_HAS_FILTER 0x00000800L
/* magic, version fields, flags, mode and mtime, name length, checksum */
#define HEADER_SIZE_MIN (9 + 7 + 4 + 8 + 1 + 4)
/* the same with level, filter, mtime high word and a 255-byte name */
#define HEADER_SIZE_MAX (9 + 7 + 1 + 8 + 8 + 4 + 1 + 255 + 4)
/* LZO1X's output bound for a block of LZO_BLOCK_SIZE bytes */
#define LZO_WORST_BLOCK (LZO_BLOCK_SIZE + LZO_BLOCK_SIZE / 16 + 64 + 3)

/* Checks an lzop header at input and stores its length in *skip; 0 when it
 * is not one or does not fit in in_len bytes.  Its checksum is not
 * verified. */
static int __init parse_header(const unsigned char *input, long *skip, long in_len)
{
	const unsigned char *parse = input;
	const unsigned char *end = input + in_len;
	unsigned int version;
	int l;

	if (in_len < HEADER_SIZE_MIN)
		return 0;

	for (l = 0; l < 9; l++)
		if (*parse++ != lzop_magic[l])
			return 0;

	/* The format version (2 bytes), then the library version (2), the
	 * version needed to extract (2) and the method (1). */
	version = get_unaligned_be16(parse);
	parse += 7;
	if (version >= 0x0940)
		parse++;	/* level */
	if (get_unaligned_be32(parse) & HEADER_HAS_FILTER)
		parse += 8;	/* flags and filter */
	else
		parse += 4;	/* flags */

	/* mode, mtime and the name length at least must follow */
	if (end - parse < 8 + 1 + 4)
		return 0;

	parse += 8;		/* mode and mtime */
	if (version >= 0x0940)
		parse += 4;	/* mtime, high word */

	l = *parse++;
	/* the name, which is not needed, and the header checksum */
	if (end - parse < l + 4)
		return 0;
	parse += l + 4;

	*skip = parse - input;
	return 1;
}

/* With fill, more input is read until `need` bytes are present. */
static void __init top_up(long (*fill)(void *, unsigned long), unsigned char *in_buf,
			  long *in_len, unsigned long need)
{
	long got;

	if (!fill || *in_len >= (long)need)
		return;
	got = fill(in_buf + *in_len, need - *in_len);
	if (got > 0)
		*in_len += got;
}

int __init unlzo(unsigned char *input, long in_len, long (*fill)(void *, unsigned long),
		 long (*flush)(void *, unsigned long), unsigned char *output, long *posp,
		 void (*error)(const char *x))
{
	long skip = 0;
	u32 src_len, dst_len;
	lzo_uint tmp;
	unsigned char *in_buf, *in_buf_save, *out_buf;
	int ret = -1;

	if (output) {
		out_buf = output;
	} else if (!flush) {
		error("NULL output pointer and no flush function provided");
		goto exit;
	} else {
		out_buf = (unsigned char *)kmalloc(LZO_BLOCK_SIZE, GFP_KERNEL);
		if (!out_buf) {
			error("Could not allocate output buffer");
			goto exit;
		}
	}

	if (input && fill) {
		error("Both input pointer and fill function provided, don't know what to do");
		goto exit_1;
	} else if (input) {
		in_buf = input;
	} else if (!fill) {
		error("NULL input pointer and missing fill function");
		goto exit_1;
	} else {
		in_buf = (unsigned char *)kmalloc(LZO_WORST_BLOCK, GFP_KERNEL);
		if (!in_buf) {
			error("Could not allocate input buffer");
			goto exit_1;
		}
	}
	in_buf_save = in_buf;

	if (posp)
		*posp = 0;

	if (fill) {
		/* The header is read HEADER_SIZE_MAX bytes into the buffer, so
		 * that what follows it can be copied down to the start. */
		in_buf += HEADER_SIZE_MAX;
		in_len = fill(in_buf, HEADER_SIZE_MAX);
	}

	if (!parse_header(in_buf, &skip, in_len)) {
		error("invalid header");
		goto exit_2;
	}
	in_buf += skip;
	in_len -= skip;

	if (fill) {
		memcpy(in_buf_save, in_buf, in_len);
		in_buf = in_buf_save;
	}

	if (posp)
		*posp = skip;

	for (;;) {
		/* the uncompressed length */
		top_up(fill, in_buf, &in_len, 4);
		if (in_len < 4) {
			error("file corrupted");
			goto exit_2;
		}
		dst_len = get_unaligned_be32(in_buf);
		in_buf += 4;
		in_len -= 4;

		/* 0 ends the file */
		if (dst_len == 0) {
			if (posp)
				*posp += 4;
			break;
		}

		if (dst_len > LZO_BLOCK_SIZE) {
			error("dest len longer than block size");
			goto exit_2;
		}

		/* the compressed length and the unchecked checksum */
		top_up(fill, in_buf, &in_len, 8);
		if (in_len < 8) {
			error("file corrupted");
			goto exit_2;
		}
		src_len = get_unaligned_be32(in_buf);
		in_buf += 8;
		in_len -= 8;

		if (src_len == 0 || src_len > dst_len) {
			error("file corrupted");
			goto exit_2;
		}

		top_up(fill, in_buf, &in_len, src_len);
		if (in_len < (long)src_len) {
			error("file corrupted");
			goto exit_2;
		}

		if (dst_len == src_len) {
			/* stored: the decoder would refuse it */
			memcpy(out_buf, in_buf, src_len);
		} else {
			tmp = dst_len;
			if (lzo1x_decompress_safe(in_buf, src_len, out_buf, &tmp, NULL) != LZO_E_OK ||
			    dst_len != tmp) {
				error("Compressed data violation");
				goto exit_2;
			}
		}

		if (flush && flush(out_buf, dst_len) != (long)dst_len)
			goto exit_2;
		if (output)
			out_buf += dst_len;

		if (posp)
			*posp += src_len + 12;

		in_buf += src_len;
		in_len -= src_len;
		if (fill) {
			/* What is left of the input moves to the buffer's start,
			 * byte by byte: the pieces may overlap. */
			for (skip = 0; skip < in_len; ++skip)
				in_buf_save[skip] = in_buf[skip];
			in_buf = in_buf_save;
		}
	}

	ret = 0;
exit_2:
	if (!input)
		kfree(in_buf_save);
exit_1:
	if (!output)
		kfree(out_buf);
exit:
	return ret;
}
