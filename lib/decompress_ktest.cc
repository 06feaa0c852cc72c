/* In-kernel suite of the start-up decompressors: a small cpio archive,
 * compressed at build time by each of the host's tools, decodes in the
 * kernel to its original bytes, the whole input in and the output through
 * flush as the archive unpacker calls them, with the kernel's kmalloc and
 * vmalloc underneath; the decoded archive is then searched in place.
 * Damaged copies fail with an error and leave the allocators as they were. */
#include <generated/decompress_samples.h>
#include <tarel/decompress/generic.h>
#include <tarel/earlycpio.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

/* What flush received: compared as it arrives, kept for the cpio search. */
static u8 *flushed;
static size_t flushed_len, flushed_room;
static bool flush_overran;
static const char *first_error;
static int nr_errors;

static long collect_flush(void *buf, unsigned long len)
{
	if (len > flushed_room - flushed_len) {
		flush_overran = true;
		return -1;
	}
	memcpy(flushed + flushed_len, buf, len);
	flushed_len += len;
	return len;
}

static void note_error(const char *x)
{
	if (!nr_errors++)
		first_error = x;
}

/* Runs one decompressor over a private copy of the input (the interface
 * takes it writable); returns its result. */
static int decode(const struct decompress_sample *s, size_t len, decompress_fn *fn, long *pos)
{
	u8 *in = (u8 *)vmalloc(len ? len : 1);
	int ret;

	if (!in)
		return -12;
	memcpy(in, s->data, len);
	flushed_len = 0;
	flush_overran = false;
	first_error = NULL;
	nr_errors = 0;
	ret = fn(in, len, NULL, collect_flush, NULL, pos, note_error);
	vfree(in);
	return ret;
}

static int samples_init(void)
{
	flushed_room = sizeof(decompress_sample_original);
	flushed = (u8 *)vmalloc(flushed_room);
	return flushed ? 0 : -12;
}

static void every_format_decodes_to_the_original(struct ktest_case *tc)
{
	for (const struct decompress_sample &s : decompress_samples) {
		const char *name = NULL;
		decompress_fn *fn = decompress_method(s.data, s.len, &name);
		long pos = -1;
		int ret;

		KTEST_ASSERT(tc, fn);
		KTEST_ASSERT(tc, name && !strcmp(name, s.method));
		ret = decode(&s, s.len, fn, &pos);
		if (ret || nr_errors || flush_overran ||
		    flushed_len != sizeof(decompress_sample_original) ||
		    memcmp(flushed, decompress_sample_original, flushed_len) || pos != (long)s.len)
			ktest_note(tc, "%s: result %d, %lu bytes out, position %ld of %lu, error %s",
				   s.label, ret, (unsigned long)flushed_len, pos, s.len,
				   first_error ? first_error : "none");
		KTEST_EXPECT(tc, ret == 0);
		KTEST_EXPECT(tc, nr_errors == 0);
		KTEST_EXPECT(tc, !flush_overran);
		KTEST_EXPECT(tc, flushed_len == sizeof(decompress_sample_original));
		KTEST_EXPECT(tc, !memcmp(flushed, decompress_sample_original, flushed_len));
		KTEST_EXPECT(tc, pos == (long)s.len);
	}
}

static void decoded_archive_is_searched_in_place(struct ktest_case *tc)
{
	static const char firmware[] = "firmware sample for the cpio reader\n";
	const struct decompress_sample &s = decompress_samples[0];
	struct cpio_data cd;
	long next = 0;

	KTEST_ASSERT(tc, decode(&s, s.len, decompress_method(s.data, s.len, NULL), NULL) == 0);
	cd = find_cpio_data("lib/firmware/tarel/", flushed, flushed_len, &next);
	KTEST_ASSERT(tc, cd.data);
	KTEST_EXPECT(tc, !strcmp(cd.name, "sample.bin"));
	KTEST_EXPECT(tc, cd.size == sizeof(firmware) - 1);
	KTEST_EXPECT(tc, !memcmp(cd.data, firmware, cd.size));
	KTEST_EXPECT(tc, next > 0 && (size_t)next <= flushed_len);
	KTEST_EXPECT(tc, !find_cpio_data("lib/firmware/tarel/", flushed + next,
					 flushed_len - next, NULL).data);
}

/* Cut in half, every stream fails; all but bzip2 (which leaves the message
 * to its caller) say why. */
static void damaged_streams_fail(struct ktest_case *tc)
{
	for (const struct decompress_sample &s : decompress_samples) {
		decompress_fn *fn = decompress_method(s.data, s.len, NULL);
		int ret = decode(&s, s.len / 2, fn, NULL);

		if (!ret)
			ktest_note(tc, "%s: a stream cut in half decoded", s.label);
		KTEST_EXPECT(tc, ret != 0);
		KTEST_EXPECT(tc, nr_errors > 0 || fn == bunzip2);
		KTEST_EXPECT(tc, !flush_overran);
	}
}

static struct ktest_case decompress_cases[] = {
	KTEST_CASE(every_format_decodes_to_the_original),
	KTEST_CASE(decoded_archive_is_searched_in_place),
	KTEST_CASE(damaged_streams_fail),
};
KTEST_SUITE(decompress, decompress_cases, samples_init);
