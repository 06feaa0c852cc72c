/* bzip2-compressed initial archives, decoded here.
 *
 * A stream is "BZh" and a level digit (the block size in units of 100,000
 * bytes), then blocks, then an end-of-stream marker with the combined CRC
 * of the blocks.  A block undoes, in turn: multi-table Huffman coding of
 * symbols (tables switched every 50 symbols by a selector list), the
 * zero-run coding and move-to-front coding of those symbols, and the
 * Burrows-Wheeler transform, whose inverse is a chain through the block
 * buffer; while the chain is walked, runs of four equal bytes are followed
 * by a count of further copies.  Every block's CRC and the stream's CRC are
 * checked.
 *
 * Results: 0 success, or one of the negative RETVAL_ codes; only a CRC
 * mismatch and a refused write report a message themselves. */
#include <tarel/decompress/generic.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

#define MAX_GROUPS 6
#define GROUP_SIZE 50		/* symbols decoded per selector */
#define MAX_HUFCODE_BITS 20	/* longest Huffman code */
#define MAX_SYMBOLS 258		/* 256 bytes, RUNA/RUNB replacing 0, and end of block */
#define SYMBOL_RUNA 0
#define SYMBOL_RUNB 1
#define MAX_SELECTORS 32768

#define RETVAL_OK 0
#define RETVAL_LAST_BLOCK (-1)
#define RETVAL_NOT_BZIP_DATA (-2)
#define RETVAL_UNEXPECTED_INPUT_EOF (-3)
#define RETVAL_UNEXPECTED_OUTPUT_EOF (-4)
#define RETVAL_DATA_ERROR (-5)
#define RETVAL_OUT_OF_MEMORY (-6)
#define RETVAL_OBSOLETE_INPUT (-7)

#define BZIP2_IOBUF_SIZE 4096

/* The stream header: "BZh" and the level digit '1'..'9'. */
#define BZH0 (('B' << 24) + ('Z' << 16) + ('h' << 8) + '0')

/* One Huffman table, canonical: codes of each length are consecutive,
 * ordered by symbol.  limit[L - 1] is the largest maxLen-bit value whose top
 * L bits are a code of length L or shorter (limit[maxLen] stops the length
 * search); base[L - 1] turns an L-bit code into its index in permute. */
struct group_data {
	int limit[MAX_HUFCODE_BITS + 1];
	int base[MAX_HUFCODE_BITS];
	int permute[MAX_SYMBOLS];
	int minLen, maxLen;
};

struct bunzip_data {
	/* output side */
	int writeCopies, writePos, writeRunCountdown, writeCount, writeCurrent;
	/* input side */
	long (*fill)(void *, unsigned long);
	long inbufCount, inbufPos;
	unsigned char *inbuf;
	unsigned int inbufBitCount, inbufBits;
	/* checks */
	unsigned int crc32Table[256], headerCRC, totalCRC, writeCRC;
	/* the block */
	unsigned int *dbuf, dbufSize;
	unsigned char selectors[MAX_SELECTORS];
	struct group_data groups[MAX_GROUPS];
	int io_error;
	int byteCount[256];
	unsigned char symToByte[256], mtfSymbol[256];
	/* no block decoded yet: an empty stream's CRC is not compared */
	bool no_block;
};

/* Reads count (at most 32) bits, most significant first.  When the input
 * runs out, io_error is set and 0 is returned from then on. */
static unsigned int __init get_bits(struct bunzip_data *bd, unsigned int bits_wanted)
{
	unsigned int bits = 0;

	while (bd->inbufBitCount < bits_wanted) {
		if (bd->inbufPos >= bd->inbufCount) {
			long got;

			if (bd->io_error)
				return 0;
			got = bd->fill(bd->inbuf, BZIP2_IOBUF_SIZE);
			if (got <= 0) {
				bd->io_error = RETVAL_UNEXPECTED_INPUT_EOF;
				return 0;
			}
			bd->inbufCount = got;
			bd->inbufPos = 0;
		}
		/* Keep the reservoir below 32 bits: what it holds goes to the
		 * result first. */
		if (bd->inbufBitCount >= 24) {
			bits = bd->inbufBits & ((1U << bd->inbufBitCount) - 1);
			bits_wanted -= bd->inbufBitCount;
			bits <<= bits_wanted;
			bd->inbufBitCount = 0;
		}
		bd->inbufBits = (bd->inbufBits << 8) | bd->inbuf[bd->inbufPos++];
		bd->inbufBitCount += 8;
	}

	bd->inbufBitCount -= bits_wanted;
	bits |= (bd->inbufBits >> bd->inbufBitCount) & ((1U << bits_wanted) - 1);
	return bits;
}

/* Reads one table's code lengths and builds its decoding tables. */
static int __init read_huffman_table(struct bunzip_data *bd, struct group_data *hufGroup,
				     int symCount)
{
	unsigned char length[MAX_SYMBOLS];
	int count[MAX_HUFCODE_BITS + 1] = {};
	int minLen, maxLen, len, pp, code, offset;

	/* A starting length, then per symbol 2-bit steps: "10" one longer,
	 * "11" one shorter, a 0 bit ends the symbol. */
	len = get_bits(bd, 5);
	for (int i = 0; i < symCount; i++) {
		for (;;) {
			if (len < 1 || len > MAX_HUFCODE_BITS)
				return RETVAL_DATA_ERROR;
			if (!get_bits(bd, 1))
				break;
			len += get_bits(bd, 1) ? -1 : 1;
		}
		length[i] = len;
		count[len]++;
	}
	if (bd->io_error)
		return bd->io_error;

	minLen = maxLen = length[0];
	for (int i = 1; i < symCount; i++) {
		if (length[i] > maxLen)
			maxLen = length[i];
		else if (length[i] < minLen)
			minLen = length[i];
	}
	hufGroup->minLen = minLen;
	hufGroup->maxLen = maxLen;

	/* Symbols in code order: by length, then by value. */
	pp = 0;
	for (int l = minLen; l <= maxLen; l++)
		for (int s = 0; s < symCount; s++)
			if (length[s] == l)
				hufGroup->permute[pp++] = s;

	/* Canonical codes: each length's first code follows the last code of
	 * the length before, shifted up a bit.  The bounds keep every value
	 * within int: at most 258 codes, lengths at most 20. */
	code = 0;
	offset = 0;
	for (int l = minLen; l <= maxLen; l++) {
		int last = code + count[l];	/* one past the last code of length l */

		hufGroup->base[l - 1] = code - offset;
		hufGroup->limit[l - 1] = (last << (maxLen - l)) - 1;
		offset += count[l];
		code = last << 1;
	}
	/* Beyond the longest code: a value no table entry matched. */
	hufGroup->limit[maxLen] = INT_MAX;
	return RETVAL_OK;
}

/* Decodes the next symbol with table g. */
static int __init get_symbol(struct bunzip_data *bd, const struct group_data *g, int *sym)
{
	int maxLen = g->maxLen, len = g->minLen, j;

	/* Peek maxLen bits: whole bytes are taken into the reservoir, and
	 * the bits beyond the code's length are given back. */
	while (bd->inbufBitCount < (unsigned int)maxLen) {
		if (bd->inbufPos >= bd->inbufCount) {
			j = get_bits(bd, maxLen);
			goto got_bits;
		}
		bd->inbufBits = (bd->inbufBits << 8) | bd->inbuf[bd->inbufPos++];
		bd->inbufBitCount += 8;
	}
	bd->inbufBitCount -= maxLen;
	j = (bd->inbufBits >> bd->inbufBitCount) & ((1U << maxLen) - 1);
got_bits:
	if (bd->io_error)
		return bd->io_error;
	while (j > g->limit[len - 1])
		len++;
	if (len > maxLen)
		return RETVAL_DATA_ERROR;	/* no code of this table */
	bd->inbufBitCount += maxLen - len;
	j = (j >> (maxLen - len)) - g->base[len - 1];
	if (j < 0 || j >= MAX_SYMBOLS)
		return RETVAL_DATA_ERROR;
	*sym = g->permute[j];
	return RETVAL_OK;
}

/* Decodes the next block into dbuf and prepares the output chain.  0, or
 * RETVAL_LAST_BLOCK at the end-of-stream marker (headerCRC then holds the
 * stream's CRC), or an error. */
static int __init get_next_block(struct bunzip_data *bd)
{
	struct group_data *hufGroup = NULL;
	int dbufCount, nextSym, dbufSize, groupCount, selector, i, j, t, runPos, symCount,
		symTotal, nSelectors, origPtr;
	unsigned char uc;
	unsigned int *dbuf = bd->dbuf;
	int *byteCount = bd->byteCount;
	unsigned char *symToByte = bd->symToByte, *mtfSymbol = bd->mtfSymbol,
		      *selectors = bd->selectors;

	dbufSize = bd->dbufSize;

	/* The 48-bit block or end-of-stream marker, then a CRC. */
	i = get_bits(bd, 24);
	j = get_bits(bd, 24);
	bd->headerCRC = get_bits(bd, 32);
	if (bd->io_error)
		return bd->io_error;
	if (i == 0x177245 && j == 0x385090)
		return RETVAL_LAST_BLOCK;
	if (i != 0x314159 || j != 0x265359)
		return RETVAL_NOT_BZIP_DATA;

	/* Randomised blocks come only from very old encoders. */
	if (get_bits(bd, 1))
		return RETVAL_OBSOLETE_INPUT;
	origPtr = get_bits(bd, 24);
	if (origPtr >= dbufSize)
		return RETVAL_DATA_ERROR;

	/* The bytes used in the block: a 16-bit map of 16-byte ranges, then
	 * one 16-bit map per range used. */
	t = get_bits(bd, 16);
	symTotal = 0;
	for (i = 0; i < 16; i++) {
		if (t & (1 << (15 - i))) {
			int k = get_bits(bd, 16);

			for (j = 0; j < 16; j++)
				if (k & (1 << (15 - j)))
					symToByte[symTotal++] = (16 * i) + j;
		}
	}

	/* The Huffman tables and the selectors, the latter move-to-front
	 * coded in unary. */
	groupCount = get_bits(bd, 3);
	if (groupCount < 2 || groupCount > MAX_GROUPS)
		return RETVAL_DATA_ERROR;
	nSelectors = get_bits(bd, 15);
	if (!nSelectors)
		return RETVAL_DATA_ERROR;
	for (i = 0; i < groupCount; i++)
		mtfSymbol[i] = i;
	for (i = 0; i < nSelectors; i++) {
		for (j = 0; get_bits(bd, 1); j++)
			if (j >= groupCount - 1)
				return RETVAL_DATA_ERROR;
		uc = mtfSymbol[j];
		for (; j; j--)
			mtfSymbol[j] = mtfSymbol[j - 1];
		mtfSymbol[0] = selectors[i] = uc;
	}
	if (bd->io_error)
		return bd->io_error;

	symCount = symTotal + 2;
	for (j = 0; j < groupCount; j++) {
		int r = read_huffman_table(bd, bd->groups + j, symCount);

		if (r)
			return r;
	}

	/* The symbols: zero runs in bijective base 2 (RUNA adds the place
	 * value, RUNB twice it), move-to-front indexes, end of block. */
	for (i = 0; i < 256; i++) {
		byteCount[i] = 0;
		mtfSymbol[i] = (unsigned char)i;
	}
	runPos = dbufCount = selector = 0;
	t = 0;
	symCount = 0;
	for (;;) {
		int r;

		if (!symCount--) {
			symCount = GROUP_SIZE - 1;
			if (selector >= nSelectors)
				return RETVAL_DATA_ERROR;
			hufGroup = bd->groups + selectors[selector++];
		}

		r = get_symbol(bd, hufGroup, &nextSym);
		if (r)
			return r;
		if (nextSym > MAX_SYMBOLS - 1)
			return RETVAL_DATA_ERROR;

		if (nextSym <= SYMBOL_RUNB) {
			if (!runPos) {
				runPos = 1;
				t = 0;
			}
			t += runPos << nextSym;
			runPos <<= 1;
			/* a run this long cannot fit: stop before the
			 * arithmetic overflows */
			if (t >= dbufSize)
				return RETVAL_DATA_ERROR;
			continue;
		}

		if (runPos) {
			runPos = 0;
			if (dbufCount + t >= dbufSize)
				return RETVAL_DATA_ERROR;
			uc = symToByte[mtfSymbol[0]];
			byteCount[uc] += t;
			while (t--)
				dbuf[dbufCount++] = uc;
		}

		if (nextSym > symTotal)
			break;	/* end of block */

		if (dbufCount >= dbufSize)
			return RETVAL_DATA_ERROR;
		i = nextSym - 1;
		uc = mtfSymbol[i];
		memmove(mtfSymbol + 1, mtfSymbol, i);
		mtfSymbol[0] = uc;
		uc = symToByte[uc];
		byteCount[uc]++;
		dbuf[dbufCount++] = uc;
	}

	/* The inverse transform: each entry keeps its byte in the low 8 bits
	 * and gets the index of its successor in the upper 24. */
	j = 0;
	for (i = 0; i < 256; i++) {
		int k = j + byteCount[i];

		byteCount[i] = j;
		j = k;
	}
	for (i = 0; i < dbufCount; i++) {
		uc = (unsigned char)(dbuf[i] & 0xff);
		dbuf[byteCount[uc]] |= (unsigned int)i << 8;
		byteCount[uc]++;
	}

	if (dbufCount) {
		if (origPtr >= dbufCount)
			return RETVAL_DATA_ERROR;
		bd->writePos = dbuf[origPtr] >> 8;
		bd->writeRunCountdown = 4;
	}
	bd->writeCount = dbufCount;
	return RETVAL_OK;
}

static inline void __init put_byte(struct bunzip_data *bd, unsigned char *outbuf, int *got,
				   unsigned char c)
{
	outbuf[(*got)++] = c;
	bd->writeCRC = (bd->writeCRC << 8) ^ bd->crc32Table[(bd->writeCRC >> 24) ^ c];
}

/* Writes up to len decoded bytes to outbuf and returns how many, moving on
 * to the next block as each ends; returns a negative result once the
 * stream or the data ends (RETVAL_LAST_BLOCK at the end-of-stream marker or
 * on a block CRC mismatch). */
static int __init read_bunzip(struct bunzip_data *bd, unsigned char *outbuf, int len)
{
	int got = 0;

	if (bd->writeCount < 0)
		return bd->writeCount;

	for (;;) {
		unsigned int e;
		unsigned char c;

		while (bd->writeCopies > 0) {
			if (got == len)
				return got;
			put_byte(bd, outbuf, &got, bd->writeCurrent);
			bd->writeCopies--;
		}

		if (bd->writeCount == 0) {
			int r;

			if (!bd->no_block) {
				/* The block is done: check it and fold it into
				 * the stream's CRC. */
				bd->writeCRC = ~bd->writeCRC;
				bd->totalCRC = ((bd->totalCRC << 1) | (bd->totalCRC >> 31)) ^
					       bd->writeCRC;
				if (bd->writeCRC != bd->headerCRC) {
					/* makes the stream check fail too */
					bd->totalCRC = bd->headerCRC + 1;
					bd->writeCount = RETVAL_LAST_BLOCK;
					return got ? got : RETVAL_LAST_BLOCK;
				}
			}
			r = get_next_block(bd);
			if (r) {
				if (r == RETVAL_LAST_BLOCK && bd->no_block)
					bd->totalCRC = bd->headerCRC;
				bd->writeCount = r;
				return got ? got : r;
			}
			bd->no_block = false;
			bd->writeCRC = 0xffffffff;
			continue;
		}

		if (got == len)
			return got;

		bd->writeCount--;
		e = bd->dbuf[bd->writePos];
		c = (unsigned char)(e & 0xff);
		bd->writePos = e >> 8;

		if (bd->writeRunCountdown == 0) {
			/* After four equal bytes, a count of more copies. */
			bd->writeCopies = c;
			bd->writeRunCountdown = 4;
			continue;
		}
		if (bd->writeRunCountdown < 4 && c == bd->writeCurrent)
			bd->writeRunCountdown--;
		else
			bd->writeRunCountdown = 3;
		bd->writeCurrent = c;
		put_byte(bd, outbuf, &got, c);
	}
}

static long __init nofill(void *buf, unsigned long len)
{
	return -1;
}

/* Allocates the decoder state over the input and reads the stream
 * header. */
static int __init start_bunzip(struct bunzip_data **bdp, unsigned char *inbuf, long len,
			       long (*fill)(void *, unsigned long))
{
	struct bunzip_data *bd;
	unsigned int i, j, c;

	bd = *bdp = (struct bunzip_data *)kzalloc(sizeof(*bd), GFP_KERNEL);
	if (!bd)
		return RETVAL_OUT_OF_MEMORY;
	bd->inbuf = inbuf;
	bd->inbufCount = len > 0 ? len : 0;
	bd->fill = fill ? fill : nofill;
	bd->no_block = true;

	/* CRC-32, polynomial 0x04C11DB7, most significant bit first. */
	for (i = 0; i < 256; i++) {
		c = i << 24;
		for (j = 8; j; j--)
			c = c & 0x80000000 ? (c << 1) ^ 0x04c11db7 : (c << 1);
		bd->crc32Table[i] = c;
	}

	i = get_bits(bd, 32);
	if (bd->io_error)
		return bd->io_error;
	if (i - BZH0 - 1 >= 9)
		return RETVAL_NOT_BZIP_DATA;

	bd->dbufSize = 100000 * (i - BZH0);
	bd->dbuf = (unsigned int *)vmalloc(bd->dbufSize * sizeof(int));
	if (!bd->dbuf)
		return RETVAL_OUT_OF_MEMORY;
	return RETVAL_OK;
}

int __init bunzip2(unsigned char *buf, long len, long (*fill)(void *, unsigned long),
		   long (*flush)(void *, unsigned long), unsigned char *outbuf, long *pos,
		   void (*error)(const char *x))
{
	struct bunzip_data *bd = NULL;
	unsigned char *inbuf;
	int i;

	if (flush)
		outbuf = (unsigned char *)kmalloc(BZIP2_IOBUF_SIZE, GFP_KERNEL);
	if (!outbuf) {
		error("Could not allocate output buffer");
		return RETVAL_OUT_OF_MEMORY;
	}
	if (buf) {
		inbuf = buf;
	} else {
		inbuf = (unsigned char *)kmalloc(BZIP2_IOBUF_SIZE, GFP_KERNEL);
		len = 0;
	}
	if (!inbuf) {
		error("Could not allocate input buffer");
		i = RETVAL_OUT_OF_MEMORY;
		goto exit_0;
	}

	i = start_bunzip(&bd, inbuf, len, buf ? nofill : fill);
	if (!i) {
		for (;;) {
			i = read_bunzip(bd, outbuf, BZIP2_IOBUF_SIZE);
			if (i <= 0)
				break;
			if (!flush) {
				outbuf += i;
			} else if (i != flush(outbuf, i)) {
				i = RETVAL_UNEXPECTED_OUTPUT_EOF;
				break;
			}
		}
	}

	if (i == RETVAL_LAST_BLOCK) {
		if (bd->headerCRC != bd->totalCRC)
			error("Data integrity error when decompressing.");
		else
			i = RETVAL_OK;
	} else if (i == RETVAL_UNEXPECTED_OUTPUT_EOF) {
		error("Compressed file ends unexpectedly");
	}

	if (bd) {
		vfree(bd->dbuf);
		if (pos)
			*pos = bd->inbufPos;
		kfree(bd);
	}
	if (!buf)
		kfree(inbuf);
exit_0:
	if (flush)
		kfree(outbuf);
	return i;
}
