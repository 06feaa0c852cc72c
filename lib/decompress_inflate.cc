/* gzip-compressed initial archives, inflated by zlib.
 *
 * The gzip header is read here: its fixed 10 bytes and, when flagged, the
 * file name; the other optional fields are not interpreted, and the
 * trailer's CRC and length are not checked (its 8 bytes only count in the
 * reported position).  The deflate data is inflated raw. */
#include <tarel/decompress/generic.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/zlib.h>

#define GZIP_IOBUF_SIZE (16 * 1024)
#define GZIP_OUTBUF_SIZE 0x8000
/* The header's file-name flag. */
#define GZIP_FNAME 0x08

static long __init nofill(void *buffer, unsigned long len)
{
	return -1;
}

/* zlib counts in 32-bit units: a whole input or an unlimited output area is
 * handed over in pieces of at most this many bytes. */
static uInt __init zchunk(unsigned long left)
{
	return left > 0xffffffffUL ? 0xffffffffU : (uInt)left;
}

/* out_len 0 means no limit: the output may run to the end of the address
 * space. */
static int __init __gunzip(unsigned char *buf, long len,
			   long (*fill)(void *, unsigned long),
			   long (*flush)(void *, unsigned long),
			   unsigned char *out_buf, unsigned long out_len, long *pos,
			   void (*error)(const char *x))
{
	unsigned char *zbuf;
	z_stream *strm;
	void *workspace;
	unsigned long in_left, out_left;
	int rc = -1;

	if (flush) {
		out_len = GZIP_OUTBUF_SIZE;
		out_buf = (unsigned char *)kmalloc(out_len, GFP_KERNEL);
	} else if (!out_len) {
		out_len = ~0UL - (unsigned long)out_buf;
	}
	if (!out_buf) {
		error("Out of memory while allocating output buffer");
		goto gunzip_nomem1;
	}

	if (buf) {
		zbuf = buf;
	} else {
		zbuf = (unsigned char *)kmalloc(GZIP_IOBUF_SIZE, GFP_KERNEL);
		len = 0;
	}
	if (!zbuf) {
		error("Out of memory while allocating input buffer");
		goto gunzip_nomem2;
	}

	/* Zeroed: inflateEnd looks at the state pointer even when init failed. */
	strm = (z_stream *)kzalloc(sizeof(*strm), GFP_KERNEL);
	if (!strm) {
		error("Out of memory while allocating z_stream");
		goto gunzip_nomem3;
	}

	/* The state and a 32 KiB window in both modes: zlib keeps its window
	 * apart from the output whenever a call does not finish the stream,
	 * and this loop inflates without flushing. */
	workspace = kmalloc(zlib_inflate_workspacesize(), GFP_KERNEL);
	if (!workspace) {
		error("Out of memory while allocating workspace");
		goto gunzip_nomem4;
	}

	if (!fill)
		fill = nofill;

	if (len == 0)
		len = fill(zbuf, GZIP_IOBUF_SIZE);

	/* The whole fixed header must be in the first piece: magic 1f 8b and
	 * method 8 (deflate). */
	if (len < 10 || zbuf[0] != 0x1f || zbuf[1] != 0x8b || zbuf[2] != 0x08) {
		if (pos)
			*pos = 0;
		error("Not a gzip file");
		goto gunzip_5;
	}

	strm->next_in = zbuf + 10;
	in_left = len - 10;
	if (zbuf[3] & GZIP_FNAME) {
		do {
			if (in_left == 0) {
				error("header error");
				goto gunzip_5;
			}
			--in_left;
		} while (*strm->next_in++);
	}
	strm->avail_in = zchunk(in_left);
	in_left -= strm->avail_in;

	strm->next_out = out_buf;
	strm->avail_out = zchunk(out_len);
	out_left = out_len - strm->avail_out;

	rc = zlib_workspace_attach(strm, workspace, zlib_inflate_workspacesize());
	if (rc == Z_OK)
		rc = inflateInit2(strm, -MAX_WBITS);
	if (rc != Z_OK) {
		error("uncompression error");
		rc = -1;
	}

	while (rc == Z_OK) {
		if (strm->avail_in == 0) {
			if (in_left) {
				strm->avail_in = zchunk(in_left);
				in_left -= strm->avail_in;
			} else {
				/* The zlib stream has not ended: more input. */
				len = fill(zbuf, GZIP_IOBUF_SIZE);
				if (len < 0) {
					rc = -1;
					error("read error");
					break;
				}
				strm->next_in = zbuf;
				strm->avail_in = len;
			}
		}
		if (!flush && strm->avail_out == 0 && out_left) {
			strm->avail_out = zchunk(out_left);
			out_left -= strm->avail_out;
		}
		rc = inflate(strm, Z_NO_FLUSH);

		/* Write any data generated. */
		if (flush && strm->next_out > out_buf) {
			long l = strm->next_out - out_buf;

			if (l != flush(out_buf, l)) {
				rc = -1;
				error("write error");
				break;
			}
			strm->next_out = out_buf;
			strm->avail_out = out_len;
		}

		if (rc == Z_STREAM_END) {
			rc = 0;
			break;
		} else if (rc != Z_OK) {
			error("uncompression error");
			rc = -1;
		}
	}

	inflateEnd(strm);
	if (pos)
		/* Add 8 bytes for the trailer (CRC-32 and length). */
		*pos = strm->next_in - zbuf + 8;

gunzip_5:
	kfree(workspace);
gunzip_nomem4:
	kfree(strm);
gunzip_nomem3:
	if (!buf)
		kfree(zbuf);
gunzip_nomem2:
	if (flush)
		kfree(out_buf);
gunzip_nomem1:
	return rc;
}

int __init gunzip(unsigned char *buf, long len, long (*fill)(void *, unsigned long),
		  long (*flush)(void *, unsigned long), unsigned char *out_buf, long *pos,
		  void (*error)(const char *x))
{
	return __gunzip(buf, len, fill, flush, out_buf, 0, pos, error);
}
