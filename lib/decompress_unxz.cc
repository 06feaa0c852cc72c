/* xz-compressed initial archives, through the XZ Embedded interface
 * (tarel/xz.h).  With neither fill nor flush the decoder runs in
 * single-call mode over the whole input into the caller's area; otherwise
 * in multi-call mode with 4 KiB buffers, allocating its dictionary as the
 * stream asks, with no limit. */
#include <tarel/decompress/generic.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/xz.h>

#define XZ_IOBUF_SIZE 4096

int __init unxz(unsigned char *in, long in_size, long (*fill)(void *, unsigned long),
		long (*flush)(void *, unsigned long), unsigned char *out, long *in_used,
		void (*error)(const char *x))
{
	struct xz_buf b;
	struct xz_dec *s;
	enum xz_ret ret;
	bool must_free_in = false;

	if (in_used)
		*in_used = 0;

	if (!fill && !flush)
		s = xz_dec_init(XZ_SINGLE, 0);
	else
		s = xz_dec_init(XZ_DYNALLOC, (u32)-1);
	if (!s)
		goto error_alloc_state;

	if (!flush) {
		/* No limit: the area may run to the end of the address space. */
		b.out = out;
		b.out_size = ~(uintptr_t)0 - (uintptr_t)out;
	} else {
		b.out_size = XZ_IOBUF_SIZE;
		b.out = (u8 *)kmalloc(XZ_IOBUF_SIZE, GFP_KERNEL);
		if (!b.out)
			goto error_alloc_out;
	}

	if (!in) {
		must_free_in = true;
		in = (unsigned char *)kmalloc(XZ_IOBUF_SIZE, GFP_KERNEL);
		if (!in)
			goto error_alloc_in;
		in_size = 0;
	}

	b.in = in;
	b.in_pos = 0;
	b.in_size = in_size > 0 ? in_size : 0;
	b.out_pos = 0;

	if (!fill && !flush) {
		ret = xz_dec_run(s, &b);
	} else {
		do {
			if (b.in_pos == b.in_size && fill) {
				long got;

				if (in_used)
					*in_used += b.in_pos;
				b.in_pos = 0;
				got = fill(in, XZ_IOBUF_SIZE);
				if (got < 0) {
					/* A read error: reported as corrupt data. */
					ret = XZ_BUF_ERROR;
					break;
				}
				b.in_size = got;
			}

			ret = xz_dec_run(s, &b);

			if (flush && (b.out_pos == b.out_size || (ret != XZ_OK && b.out_pos > 0))) {
				if (flush(b.out, b.out_pos) != (long)b.out_pos)
					ret = XZ_BUF_ERROR;
				b.out_pos = 0;
			}
		} while (ret == XZ_OK);
	}

	if (must_free_in)
		kfree(in);
	if (flush)
		kfree(b.out);

	if (in_used)
		*in_used += b.in_pos;

	xz_dec_end(s);

	switch (ret) {
	case XZ_STREAM_END:
		return 0;
	case XZ_MEM_ERROR:
		error("XZ decompressor ran out of memory");
		break;
	case XZ_FORMAT_ERROR:
		error("Input is not in the XZ format (wrong magic bytes)");
		break;
	case XZ_OPTIONS_ERROR:
		error("Input was encoded with settings that are not supported by this XZ decoder");
		break;
	case XZ_DATA_ERROR:
	case XZ_BUF_ERROR:
		error("XZ-compressed data is corrupt");
		break;
	default:
		error("Bug in the XZ decompressor");
		break;
	}
	return -1;

error_alloc_in:
	if (flush)
		kfree(b.out);
error_alloc_out:
	xz_dec_end(s);
error_alloc_state:
	error("XZ decompressor ran out of memory");
	return -1;
}
