/* XZ Embedded's decoder interface over liblzma's .xz stream decoder.
 *
 * One decoder decodes one stream and stops after its footer (no
 * concatenated streams, no stream padding): what follows is the caller's.
 * Unsupported integrity checks (SHA-256 and the reserved IDs) are refused
 * when the stream header is read, like unsupported filters, rather than
 * decoded unverified.  Single-call mode is the multi-call decoder run until
 * it can make no more progress. */
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/xz.h>

#include <lzma.h>

struct xz_dec {
	lzma_stream strm;
	lzma_allocator allocator;
	enum xz_mode mode;
};

/* kvmalloc: small pieces from kmalloc, large ones (the dictionary) from
 * vmalloc. */
static void *xz_alloc(void *opaque, size_t nmemb, size_t size)
{
	if (size && nmemb > SIZE_MAX / size)
		return NULL;
	return kvmalloc(nmemb * size, GFP_KERNEL);
}

static void xz_free(void *opaque, void *ptr)
{
	kvfree(ptr);
}

extern "C" struct xz_dec *xz_dec_init(enum xz_mode mode, u32 dict_max)
{
	struct xz_dec *s = (struct xz_dec *)kzalloc(sizeof(*s), GFP_KERNEL);
	u64 memlimit = UINT64_MAX;

	if (!s)
		return NULL;
	s->mode = mode;
	s->allocator.alloc = xz_alloc;
	s->allocator.free = xz_free;
	s->strm = LZMA_STREAM_INIT;
	s->strm.allocator = &s->allocator;
	if (mode != XZ_SINGLE && dict_max != (u32)-1)
		memlimit = dict_max;
	if (lzma_stream_decoder(&s->strm, memlimit, LZMA_TELL_UNSUPPORTED_CHECK) != LZMA_OK) {
		lzma_end(&s->strm);
		kfree(s);
		return NULL;
	}
	return s;
}

static enum xz_ret xz_ret_of(lzma_ret ret)
{
	switch (ret) {
	case LZMA_OK:
		return XZ_OK;
	case LZMA_STREAM_END:
		return XZ_STREAM_END;
	case LZMA_MEM_ERROR:
		return XZ_MEM_ERROR;
	case LZMA_FORMAT_ERROR:
		return XZ_FORMAT_ERROR;
	case LZMA_OPTIONS_ERROR:
	case LZMA_UNSUPPORTED_CHECK:
		return XZ_OPTIONS_ERROR;
	case LZMA_DATA_ERROR:
		return XZ_DATA_ERROR;
	case LZMA_BUF_ERROR:
		return XZ_BUF_ERROR;
	default:
		/* The memory limit, or a call the library refuses as a
		 * programming error: either way not the data's fault. */
		return XZ_MEMLIMIT_ERROR;
	}
}

extern "C" enum xz_ret xz_dec_run(struct xz_dec *s, struct xz_buf *b)
{
	lzma_ret ret;

	if (b->in_pos > b->in_size || b->out_pos > b->out_size)
		return XZ_BUF_ERROR;

	/* Single-call mode: the library reports LZMA_BUF_ERROR after two
	 * calls that made no progress, which ends the loop. */
	do {
		size_t in_before, out_before;

		s->strm.next_in = b->in + b->in_pos;
		s->strm.avail_in = b->in_size - b->in_pos;
		s->strm.next_out = b->out + b->out_pos;
		s->strm.avail_out = b->out_size - b->out_pos;
		in_before = s->strm.avail_in;
		out_before = s->strm.avail_out;

		ret = lzma_code(&s->strm, s->mode == XZ_SINGLE ? LZMA_FINISH : LZMA_RUN);

		b->in_pos += in_before - s->strm.avail_in;
		b->out_pos += out_before - s->strm.avail_out;
	} while (s->mode == XZ_SINGLE && ret == LZMA_OK);

	return xz_ret_of(ret);
}

extern "C" void xz_dec_end(struct xz_dec *s)
{
	if (!s)
		return;
	lzma_end(&s->strm);
	kfree(s);
}
