/* LZ4-compressed initial archives: the legacy frame format that "lz4 -l"
 * writes, decoded block by block with LZ4's safe block decoder.
 *
 * The frame is a 32-bit little-endian magic, then blocks, each a 32-bit
 * little-endian compressed length and that many bytes of one LZ4 block,
 * which decodes to at most 8 MiB.  The magic may repeat between blocks
 * (concatenated frames).  Without fill, the input ends at its end or at a
 * zero length word (zero padding after the archive); with fill, at the end
 * of the input, and a piece of a length word or a short block is corrupt. */
#include <asm/unaligned.h>
#include <tarel/decompress/generic.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/lz4.h>
#include <tarel/vmalloc.h>

#define LZ4_DEFAULT_UNCOMPRESSED_CHUNK_SIZE (8 << 20)
#define ARCHIVE_MAGICNUMBER 0x184C2102

int __init unlz4(unsigned char *input, long in_len, long (*fill)(void *, unsigned long),
			long (*flush)(void *, unsigned long), unsigned char *output, long *posp,
			void (*error)(const char *x))
{
	int ret = -1;
	const size_t uncomp_chunksize = LZ4_DEFAULT_UNCOMPRESSED_CHUNK_SIZE;
	const size_t max_chunksize = LZ4_COMPRESSBOUND(LZ4_DEFAULT_UNCOMPRESSED_CHUNK_SIZE);
	size_t chunksize = 0;
	unsigned char *inp, *inp_start, *outp;
	long size = in_len;
	int dest_len;

	if (output) {
		outp = output;
	} else if (!flush) {
		error("NULL output pointer and no flush function provided");
		goto exit_0;
	} else {
		outp = (unsigned char *)vmalloc(uncomp_chunksize);
		if (!outp) {
			error("Could not allocate output buffer");
			goto exit_0;
		}
	}

	if (input && fill) {
		error("Both input pointer and fill function provided,");
		goto exit_1;
	} else if (input) {
		inp = input;
	} else if (!fill) {
		error("NULL input pointer and missing fill function");
		goto exit_1;
	} else {
		inp = (unsigned char *)vmalloc(max_chunksize);
		if (!inp) {
			error("Could not allocate input buffer");
			goto exit_1;
		}
	}
	inp_start = inp;

	if (posp)
		*posp = 0;

	if (fill) {
		size = fill(inp, 4);
		if (size < 4) {
			error("data corrupted");
			goto exit_2;
		}
	} else if (size < 4) {
		error("data corrupted");
		goto exit_2;
	}

	chunksize = get_unaligned_le32(inp);
	if (chunksize != ARCHIVE_MAGICNUMBER) {
		error("invalid header");
		goto exit_2;
	}
	if (!fill) {
		inp += 4;
		size -= 4;
	}
	if (posp)
		*posp += 4;

	for (;;) {
		if (fill) {
			size = fill(inp, 4);
			if (size == 0)
				break;
			if (size < 4) {
				error("data corrupted");
				goto exit_2;
			}
		} else if (size < 4) {
			/* empty or end-of-file */
			goto exit_3;
		}

		chunksize = get_unaligned_le32(inp);
		if (chunksize == ARCHIVE_MAGICNUMBER) {
			if (!fill) {
				inp += 4;
				size -= 4;
			}
			if (posp)
				*posp += 4;
			continue;
		}

		if (!fill && chunksize == 0) {
			/* empty or end-of-file */
			goto exit_3;
		}

		if (posp)
			*posp += 4;

		if (!fill) {
			inp += 4;
			size -= 4;
			if (chunksize > (unsigned long)size) {
				error("data corrupted");
				goto exit_2;
			}
		} else {
			if (chunksize > max_chunksize) {
				error("chunk length is longer than allocated");
				goto exit_2;
			}
			size = fill(inp, chunksize);
			if (size < 0 || (size_t)size < chunksize) {
				error("data corrupted");
				goto exit_2;
			}
		}

		ret = LZ4_decompress_safe((const char *)inp, (char *)outp, (int)chunksize,
					  (int)uncomp_chunksize);
		dest_len = ret;
		if (ret < 0) {
			error("Decoding failed");
			goto exit_2;
		}

		ret = -1;
		if (flush && flush(outp, dest_len) != dest_len)
			goto exit_2;
		if (output)
			outp += dest_len;
		if (posp)
			*posp += chunksize;

		if (!fill) {
			size -= chunksize;
			if (size == 0)
				break;
			inp += chunksize;
		}
	}

exit_3:
	ret = 0;
exit_2:
	if (!input)
		vfree(inp_start);
exit_1:
	if (!output)
		vfree(outp);
exit_0:
	return ret;
}

