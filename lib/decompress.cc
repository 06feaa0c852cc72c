/* Picks the decompressor of an initial archive by its first two bytes. */
#include <tarel/decompress/generic.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/string.h>

struct compress_format {
	unsigned char magic[2];
	const char *name;
	decompress_fn *decompressor;
};

/* Searched in order; the row with no name ends the table.  0x1f 0x9e (old
 * gzip "packed" data) is routed to gunzip, which refuses it. */
static const struct compress_format compressed_formats[] __initconst = {
	{ { 0x1f, 0x8b }, "gzip", gunzip },
	{ { 0x1f, 0x9e }, "gzip", gunzip },
	{ { 0x42, 0x5a }, "bzip2", bunzip2 },
	{ { 0x5d, 0x00 }, "lzma", unlzma },
	{ { 0xfd, 0x37 }, "xz", unxz },
	{ { 0x89, 0x4c }, "lzo", unlzo },
	{ { 0x02, 0x21 }, "lz4", unlz4 },
	{ { 0, 0 }, NULL, NULL },
};

decompress_fn *__init decompress_method(const unsigned char *inbuf, long len, const char **name)
{
	const struct compress_format *cf;

	if (len < 2) {
		if (name)
			*name = NULL;
		return NULL;
	}

	pr_debug("Compressed data magic: %#.2x %#.2x\n", inbuf[0], inbuf[1]);

	for (cf = compressed_formats; cf->name; cf++)
		if (!memcmp(inbuf, cf->magic, 2))
			break;
	if (name)
		*name = cf->name;
	return cf->decompressor;
}
