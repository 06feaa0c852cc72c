/* LZMA-compressed initial archives: the .lzma container (a 13-byte header,
 * then one raw LZMA range-coded stream), decoded here.
 *
 * The header gives the literal and position parameters (lc, lp, pb), the
 * dictionary size and the uncompressed size; decoding stops when that many
 * bytes are out or at an end marker (a match distance of 2^32 - 1), which
 * streams of unknown size carry.
 *
 * Output goes straight to the caller's area, or through a window of
 * min(uncompressed size, dictionary size) bytes that is handed to flush
 * each time it fills; matches read back across its wrap.  Every match
 * distance is checked against the dictionary size and the bytes produced,
 * so a corrupt stream never reads outside what was written. */
#include <asm/unaligned.h>
#include <tarel/decompress/generic.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/vmalloc.h>

#define LZMA_IOBUF_SIZE 0x10000

/* Range coder: 11-bit probabilities, adapted by 1/32 of the distance to
 * the bound, renormalised a byte at a time below 2^24. */
#define RC_TOP_BITS 24
#define RC_MOVE_BITS 5
#define RC_MODEL_TOTAL_BITS 11

struct rc {
	long (*fill)(void *, unsigned long);
	u8 *ptr;
	u8 *buffer;
	u8 *buffer_end;
	long buffer_size;
	u32 code;
	u32 range;
	u32 bound;
	void (*error)(const char *);
	/* The input ran out: reported once, and every later byte reads as 0
	 * until the caller notices and fails. */
	bool eof;
};

struct lzma_header {
	u8 pos;
	u32 dict_size;
	u64 dst_size;
};

struct writer {
	u8 *buffer;
	u8 previous_byte;
	size_t buffer_pos;
	size_t bufsize;		/* the window's size, with flush */
	size_t global_pos;	/* bytes already flushed */
	long (*flush)(void *, unsigned long);
	struct lzma_header *header;
};

struct cstate {
	int state;
	u32 rep0, rep1, rep2, rep3;
};

/* The probability model, in the published decoder's order.  Distances and
 * lengths are decoded through bit trees indexed from 1. */
enum {
	LZMA_NUM_POS_BITS_MAX = 4,
	LZMA_LEN_NUM_LOW_BITS = 3,
	LZMA_LEN_NUM_MID_BITS = 3,
	LZMA_LEN_NUM_HIGH_BITS = 8,
	LZMA_LEN_CHOICE = 0,
	LZMA_LEN_CHOICE_2 = 1,
	LZMA_LEN_LOW = 2,
	LZMA_LEN_MID = LZMA_LEN_LOW + (1 << (LZMA_NUM_POS_BITS_MAX + LZMA_LEN_NUM_LOW_BITS)),
	LZMA_LEN_HIGH = LZMA_LEN_MID + (1 << (LZMA_NUM_POS_BITS_MAX + LZMA_LEN_NUM_MID_BITS)),
	LZMA_NUM_LEN_PROBS = LZMA_LEN_HIGH + (1 << LZMA_LEN_NUM_HIGH_BITS),

	LZMA_NUM_STATES = 12,
	LZMA_NUM_LIT_STATES = 7,
	LZMA_START_POS_MODEL_INDEX = 4,
	LZMA_END_POS_MODEL_INDEX = 14,
	LZMA_NUM_FULL_DISTANCES = 1 << (LZMA_END_POS_MODEL_INDEX >> 1),
	LZMA_NUM_POS_SLOT_BITS = 6,
	LZMA_NUM_LEN_TO_POS_STATES = 4,
	LZMA_NUM_ALIGN_BITS = 4,
	LZMA_MATCH_MIN_LEN = 2,

	LZMA_IS_MATCH = 0,
	LZMA_IS_REP = LZMA_IS_MATCH + (LZMA_NUM_STATES << LZMA_NUM_POS_BITS_MAX),
	LZMA_IS_REP_G0 = LZMA_IS_REP + LZMA_NUM_STATES,
	LZMA_IS_REP_G1 = LZMA_IS_REP_G0 + LZMA_NUM_STATES,
	LZMA_IS_REP_G2 = LZMA_IS_REP_G1 + LZMA_NUM_STATES,
	LZMA_IS_REP_0_LONG = LZMA_IS_REP_G2 + LZMA_NUM_STATES,
	LZMA_POS_SLOT = LZMA_IS_REP_0_LONG + (LZMA_NUM_STATES << LZMA_NUM_POS_BITS_MAX),
	LZMA_SPEC_POS = LZMA_POS_SLOT + (LZMA_NUM_LEN_TO_POS_STATES << LZMA_NUM_POS_SLOT_BITS),
	LZMA_ALIGN = LZMA_SPEC_POS + LZMA_NUM_FULL_DISTANCES - LZMA_END_POS_MODEL_INDEX,
	LZMA_LEN_CODER = LZMA_ALIGN + (1 << LZMA_NUM_ALIGN_BITS),
	LZMA_REP_LEN_CODER = LZMA_LEN_CODER + LZMA_NUM_LEN_PROBS,
	LZMA_LITERAL = LZMA_REP_LEN_CODER + LZMA_NUM_LEN_PROBS,
	LZMA_LIT_SIZE = 0x300,
};
static_assert(LZMA_LITERAL == 1846, "fixed probability groups");

static long __init nofill(void *buffer, unsigned long len)
{
	return -1;
}

static void __init rc_read(struct rc *rc)
{
	if (rc->eof)
		return;
	rc->buffer_size = rc->fill(rc->buffer, LZMA_IOBUF_SIZE);
	if (rc->buffer_size <= 0) {
		rc->error("unexpected EOF");
		rc->eof = true;
		return;
	}
	rc->ptr = rc->buffer;
	rc->buffer_end = rc->buffer + rc->buffer_size;
}

static u8 __init rc_get_byte(struct rc *rc)
{
	if (rc->ptr >= rc->buffer_end)
		rc_read(rc);
	if (rc->ptr >= rc->buffer_end)
		return 0;
	return *rc->ptr++;
}

static void __init rc_init_code(struct rc *rc)
{
	rc->code = 0;
	rc->range = 0xFFFFFFFF;
	for (int i = 0; i < 5; i++)
		rc->code = (rc->code << 8) | rc_get_byte(rc);
}

static inline void __init rc_normalize(struct rc *rc)
{
	if (rc->range < (1U << RC_TOP_BITS)) {
		rc->range <<= 8;
		rc->code = (rc->code << 8) | rc_get_byte(rc);
	}
}

/* One binary decision with probability *p of a 0. */
static inline int __init rc_bit(struct rc *rc, u16 *p)
{
	rc_normalize(rc);
	rc->bound = (rc->range >> RC_MODEL_TOTAL_BITS) * *p;
	if (rc->code < rc->bound) {
		rc->range = rc->bound;
		*p += ((1 << RC_MODEL_TOTAL_BITS) - *p) >> RC_MOVE_BITS;
		return 0;
	}
	rc->range -= rc->bound;
	rc->code -= rc->bound;
	*p -= *p >> RC_MOVE_BITS;
	return 1;
}

/* A bit of even probability, for the high bits of long distances. */
static inline int __init rc_direct_bit(struct rc *rc)
{
	rc_normalize(rc);
	rc->range >>= 1;
	if (rc->code >= rc->range) {
		rc->code -= rc->range;
		return 1;
	}
	return 0;
}

/* num_bits bits, most significant first, through the tree at probs. */
static int __init rc_bit_tree(struct rc *rc, u16 *probs, int num_bits)
{
	int m = 1;

	for (int i = 0; i < num_bits; i++)
		m = (m << 1) | rc_bit(rc, &probs[m]);
	return m - (1 << num_bits);
}

/* num_bits bits, least significant first. */
static u32 __init rc_reverse_tree(struct rc *rc, u16 *probs, int num_bits)
{
	int m = 1;
	u32 sym = 0;

	for (int i = 0; i < num_bits; i++) {
		int bit = rc_bit(rc, &probs[m]);

		m = (m << 1) | bit;
		sym |= (u32)bit << i;
	}
	return sym;
}

static int __init rc_len(struct rc *rc, u16 *probs, int pos_state)
{
	if (!rc_bit(rc, probs + LZMA_LEN_CHOICE))
		return rc_bit_tree(rc, probs + LZMA_LEN_LOW + (pos_state << LZMA_LEN_NUM_LOW_BITS),
				   LZMA_LEN_NUM_LOW_BITS);
	if (!rc_bit(rc, probs + LZMA_LEN_CHOICE_2))
		return (1 << LZMA_LEN_NUM_LOW_BITS) +
		       rc_bit_tree(rc, probs + LZMA_LEN_MID + (pos_state << LZMA_LEN_NUM_MID_BITS),
				   LZMA_LEN_NUM_MID_BITS);
	return (1 << LZMA_LEN_NUM_LOW_BITS) + (1 << LZMA_LEN_NUM_MID_BITS) +
	       rc_bit_tree(rc, probs + LZMA_LEN_HIGH, LZMA_LEN_NUM_HIGH_BITS);
}

static inline u64 __init get_pos(const struct writer *wr)
{
	return wr->global_pos + wr->buffer_pos;
}

/* The byte offs back (1 is the last one written); offs has been checked
 * against the bytes produced and the dictionary. */
static inline u8 __init peek_old_byte(const struct writer *wr, u32 offs)
{
	if (!wr->flush)
		return wr->buffer[wr->buffer_pos - offs];
	if (offs <= wr->buffer_pos)
		return wr->buffer[wr->buffer_pos - offs];
	return wr->buffer[wr->buffer_pos + wr->bufsize - offs];
}

/* 0, or -1 when flush did not take a full window. */
static inline int __init write_byte(struct writer *wr, u8 byte)
{
	wr->buffer[wr->buffer_pos++] = wr->previous_byte = byte;
	if (wr->flush && wr->buffer_pos == wr->bufsize) {
		wr->global_pos += wr->bufsize;
		if (wr->flush(wr->buffer, wr->bufsize) != (long)wr->bufsize)
			return -1;
		wr->buffer_pos = 0;
	}
	return 0;
}

static inline bool __init distance_ok(const struct writer *wr, u32 offs)
{
	return offs <= get_pos(wr) && offs <= wr->header->dict_size;
}

/* Copies len bytes from offs back, stopping at the uncompressed size. */
static int __init copy_bytes(struct writer *wr, u32 offs, int len)
{
	do {
		if (write_byte(wr, peek_old_byte(wr, offs)))
			return -1;
		len--;
	} while (len != 0 && get_pos(wr) < wr->header->dst_size);
	return 0;
}

enum step_result { STEP_OK, STEP_END, STEP_CORRUPT };

static enum step_result __init process_literal(struct writer *wr, struct rc *rc, u16 *p,
					       struct cstate *cst, int lc, u32 literal_pos_mask)
{
	u16 *prob = p + LZMA_LITERAL +
		    LZMA_LIT_SIZE * (((get_pos(wr) & literal_pos_mask) << lc) +
				     (wr->previous_byte >> (8 - lc)));
	int mi = 1;

	if (cst->state >= LZMA_NUM_LIT_STATES) {
		/* After a match, the byte at rep0 steers the first bits until
		 * one differs from it. */
		int match_byte = peek_old_byte(wr, cst->rep0);

		do {
			int bit;

			match_byte <<= 1;
			bit = match_byte & 0x100;
			if (rc_bit(rc, prob + 0x100 + bit + mi)) {
				mi = (mi << 1) | 1;
				if (!bit)
					break;
			} else {
				mi <<= 1;
				if (bit)
					break;
			}
		} while (mi < 0x100);
	}
	while (mi < 0x100)
		mi = (mi << 1) | rc_bit(rc, prob + mi);

	if (cst->state < 4)
		cst->state = 0;
	else if (cst->state < 10)
		cst->state -= 3;
	else
		cst->state -= 6;
	return write_byte(wr, (u8)mi) ? STEP_CORRUPT : STEP_OK;
}

static enum step_result __init process_match(struct writer *wr, struct rc *rc, u16 *p,
					     struct cstate *cst, int pos_state)
{
	u16 *len_probs;
	bool new_match;
	int len;

	if (!rc_bit(rc, p + LZMA_IS_REP + cst->state)) {
		new_match = true;
		cst->rep3 = cst->rep2;
		cst->rep2 = cst->rep1;
		cst->rep1 = cst->rep0;
		cst->state = cst->state < LZMA_NUM_LIT_STATES ? 7 : 10;
		len_probs = p + LZMA_LEN_CODER;
	} else {
		new_match = false;
		if (!rc_bit(rc, p + LZMA_IS_REP_G0 + cst->state)) {
			if (!rc_bit(rc, p + LZMA_IS_REP_0_LONG +
					    (cst->state << LZMA_NUM_POS_BITS_MAX) + pos_state)) {
				/* a single byte from rep0 */
				cst->state = cst->state < LZMA_NUM_LIT_STATES ? 9 : 11;
				if (!distance_ok(wr, cst->rep0))
					return STEP_CORRUPT;
				return write_byte(wr, peek_old_byte(wr, cst->rep0)) ? STEP_CORRUPT
										     : STEP_OK;
			}
		} else {
			u32 distance;

			if (!rc_bit(rc, p + LZMA_IS_REP_G1 + cst->state)) {
				distance = cst->rep1;
			} else {
				if (!rc_bit(rc, p + LZMA_IS_REP_G2 + cst->state)) {
					distance = cst->rep2;
				} else {
					distance = cst->rep3;
					cst->rep3 = cst->rep2;
				}
				cst->rep2 = cst->rep1;
			}
			cst->rep1 = cst->rep0;
			cst->rep0 = distance;
		}
		cst->state = cst->state < LZMA_NUM_LIT_STATES ? 8 : 11;
		len_probs = p + LZMA_REP_LEN_CODER;
	}

	len = rc_len(rc, len_probs, pos_state);

	if (new_match) {
		int len_state = min(len, LZMA_NUM_LEN_TO_POS_STATES - 1);
		int pos_slot = rc_bit_tree(rc, p + LZMA_POS_SLOT + (len_state << LZMA_NUM_POS_SLOT_BITS),
					   LZMA_NUM_POS_SLOT_BITS);
		u32 dist;

		if (pos_slot >= LZMA_START_POS_MODEL_INDEX) {
			int num_bits = (pos_slot >> 1) - 1;

			dist = 2 | (pos_slot & 1);
			if (pos_slot < LZMA_END_POS_MODEL_INDEX) {
				dist <<= num_bits;
				dist += rc_reverse_tree(rc, p + LZMA_SPEC_POS + dist - pos_slot - 1,
							num_bits);
			} else {
				for (num_bits -= LZMA_NUM_ALIGN_BITS; num_bits > 0; num_bits--)
					dist = (dist << 1) | rc_direct_bit(rc);
				dist <<= LZMA_NUM_ALIGN_BITS;
				dist += rc_reverse_tree(rc, p + LZMA_ALIGN, LZMA_NUM_ALIGN_BITS);
			}
		} else {
			dist = pos_slot;
		}
		/* Distances are kept one up; 2^32 - 1 wraps to 0, the end
		 * marker. */
		cst->rep0 = dist + 1;
		if (cst->rep0 == 0)
			return STEP_END;
	}

	if (!distance_ok(wr, cst->rep0))
		return STEP_CORRUPT;
	return copy_bytes(wr, cst->rep0, len + LZMA_MATCH_MIN_LEN) ? STEP_CORRUPT : STEP_OK;
}

int __init unlzma(unsigned char *buf, long in_len, long (*fill)(void *, unsigned long),
		  long (*flush)(void *, unsigned long), unsigned char *output, long *posp,
		  void (*error)(const char *x))
{
	struct lzma_header header;
	int lc, pb, lp;
	u32 pos_state_mask;
	u32 literal_pos_mask;
	u16 *p;
	int num_probs;
	struct rc rc = {};
	int i, mi;
	struct writer wr = {};
	struct cstate cst;
	unsigned char *inbuf;
	u8 hdr[13];
	int ret = -1;

	rc.error = error;

	if (buf) {
		inbuf = buf;
	} else {
		inbuf = (unsigned char *)kmalloc(LZMA_IOBUF_SIZE, GFP_KERNEL);
		if (!inbuf) {
			error("Could not allocate input buffer");
			goto exit_0;
		}
	}

	/* The whole input is read in place; fill is only for more. */
	rc.fill = (fill && !buf) ? fill : nofill;
	rc.buffer = inbuf;
	rc.ptr = inbuf;
	rc.buffer_size = buf ? max(in_len, 0L) : 0;
	rc.buffer_end = inbuf + rc.buffer_size;

	for (i = 0; i < (int)sizeof(hdr); i++)
		hdr[i] = rc_get_byte(&rc);
	if (rc.eof)
		goto exit_1;
	header.pos = hdr[0];
	header.dict_size = get_unaligned_le32(hdr + 1);
	header.dst_size = get_unaligned_le64(hdr + 5);

	/* (pb * 5 + lp) * 9 + lc with pb <= 4, lp <= 4, lc <= 8 */
	if (header.pos >= (9 * 5 * 5)) {
		error("bad header");
		goto exit_1;
	}

	mi = header.pos / 9;
	lc = header.pos % 9;
	pb = mi / 5;
	lp = mi % 5;
	pos_state_mask = (1U << pb) - 1;
	literal_pos_mask = (1U << lp) - 1;

	if (header.dict_size == 0)
		header.dict_size = 1;

	wr.header = &header;
	wr.flush = flush;
	if (output) {
		wr.buffer = output;
	} else {
		wr.bufsize = (size_t)min_t(u64, header.dst_size, header.dict_size);
		if (wr.bufsize == 0)
			wr.bufsize = 1;
		wr.buffer = (u8 *)vmalloc(wr.bufsize);
	}
	if (!wr.buffer)
		goto exit_1;

	num_probs = LZMA_LITERAL + (LZMA_LIT_SIZE << (lc + lp));
	p = (u16 *)vmalloc(num_probs * sizeof(*p));
	if (!p)
		goto exit_2;
	for (i = 0; i < num_probs; i++)
		p[i] = (1 << RC_MODEL_TOTAL_BITS) >> 1;

	cst.state = 0;
	cst.rep0 = cst.rep1 = cst.rep2 = cst.rep3 = 1;

	rc_init_code(&rc);

	while (get_pos(&wr) < header.dst_size) {
		int pos_state = (int)(get_pos(&wr) & pos_state_mask);
		enum step_result r;

		if (!rc_bit(&rc, p + LZMA_IS_MATCH + (cst.state << LZMA_NUM_POS_BITS_MAX) + pos_state))
			r = process_literal(&wr, &rc, p, &cst, lc, literal_pos_mask);
		else
			r = process_match(&wr, &rc, p, &cst, pos_state);
		if (rc.eof)
			goto exit_3;
		if (r == STEP_END)
			break;
		if (r == STEP_CORRUPT) {
			error("LZMA data is corrupt");
			goto exit_3;
		}
	}
	if (rc.eof)
		goto exit_3;

	/* An encoder renormalises before its final flush as it does before
	 * every decision: when the last decision left the range below 2^24,
	 * the stream holds one more byte, which belongs to it.  Taken only
	 * from the current input, so that the position is the stream's end
	 * wherever it is. */
	if (rc.range < (1U << RC_TOP_BITS) && rc.ptr < rc.buffer_end)
		rc.ptr++;

	if (posp)
		*posp = rc.ptr - rc.buffer;
	if (!wr.flush || !wr.buffer_pos ||
	    wr.flush(wr.buffer, wr.buffer_pos) == (long)wr.buffer_pos)
		ret = 0;
exit_3:
	vfree(p);
exit_2:
	if (!output)
		vfree(wr.buffer);
exit_1:
	if (!buf)
		kfree(inbuf);
exit_0:
	return ret;
}
