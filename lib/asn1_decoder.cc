/* The BER decoder: walks the input and a compiled grammar's byte code
 * together and calls the grammar's actions on the elements that carry
 * one.  The input is untrusted: every length is checked against the end
 * of the enclosing element before it is used, nothing is read outside
 * the given bytes, and any malformation ends decoding with -EBADMSG.
 * The decoder allocates nothing; its state lives on the stack. */
#include <tarel/asn1_ber_bytecode.h>
#include <tarel/asn1_decoder.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/printk.h>

/* Instruction lengths, 0 for the reserved opcodes. */
static const unsigned char asn1_op_lengths[ASN1_OP__NR] = {
	2, /* ASN1_OP_MATCH: tag */
	2, /* ASN1_OP_MATCH_OR_SKIP: tag */
	3, /* ASN1_OP_MATCH_ACT: tag, action */
	3, /* ASN1_OP_MATCH_ACT_OR_SKIP: tag, action */
	3, /* ASN1_OP_MATCH_JUMP: tag, target */
	3, /* ASN1_OP_MATCH_JUMP_OR_SKIP: tag, target */
	0, 0,
	1, /* ASN1_OP_MATCH_ANY */
	1, /* ASN1_OP_MATCH_ANY_OR_SKIP */
	2, /* ASN1_OP_MATCH_ANY_ACT: action */
	2, /* ASN1_OP_MATCH_ANY_ACT_OR_SKIP: action */
	0, 0, 0, 0, 0,
	2, /* ASN1_OP_COND_MATCH_OR_SKIP: tag */
	0,
	3, /* ASN1_OP_COND_MATCH_ACT_OR_SKIP: tag, action */
	0,
	3, /* ASN1_OP_COND_MATCH_JUMP_OR_SKIP: tag, target */
	0, 0,
	1, /* ASN1_OP_COND_MATCH_ANY */
	1, /* ASN1_OP_COND_MATCH_ANY_OR_SKIP */
	2, /* ASN1_OP_COND_MATCH_ANY_ACT: action */
	2, /* ASN1_OP_COND_MATCH_ANY_ACT_OR_SKIP: action */
	1, /* ASN1_OP_COND_FAIL */
	1, /* ASN1_OP_COMPLETE */
	2, /* ASN1_OP_ACT: action */
	2, /* ASN1_OP_MAYBE_ACT: action */
	1, /* ASN1_OP_END_SEQ */
	1, /* ASN1_OP_END_SET */
	2, /* ASN1_OP_END_SEQ_OF: target */
	2, /* ASN1_OP_END_SET_OF: target */
	2, /* ASN1_OP_END_SEQ_ACT: action */
	2, /* ASN1_OP_END_SET_ACT: action */
	3, /* ASN1_OP_END_SEQ_OF_ACT: target, action */
	3, /* ASN1_OP_END_SET_OF_ACT: target, action */
	1, /* ASN1_OP_RETURN */
};
static_assert(sizeof(asn1_op_lengths) == ASN1_OP__NR, "one length per opcode");

#define NR_CONS_STACK 10
#define NR_JUMP_STACK 10

#define FLAG_INDEFINITE_LENGTH 0x01
#define FLAG_MATCHED 0x02
#define FLAG_LAST_MATCHED 0x04
#define FLAG_CONS 0x20 /* the constructed bit of a tag */

/* Finds the end of an indefinite-length element delivered whole: from its
 * contents at *_dp, walks nested elements until the end-of-contents pair
 * that closes it.  On success *_len is the contents' length (before that
 * pair) and *_dp the position after the pair. */
static int asn1_find_indefinite_length(const unsigned char *data, size_t datalen, size_t *_dp,
				       size_t *_len, const char **_errmsg)
{
	unsigned char tag, tmp;
	size_t dp = *_dp, len, n;
	int indef_level = 1;

next_tag:
	if (unlikely(datalen - dp < 2)) {
		if (datalen == dp)
			goto missing_eoc;
		goto data_overrun_error;
	}

	tag = data[dp++];
	if (tag == ASN1_EOC) {
		if (data[dp++] != 0)
			goto invalid_eoc;
		if (--indef_level <= 0) {
			*_len = dp - *_dp - 2;
			*_dp = dp;
			return 0;
		}
		goto next_tag;
	}

	if (unlikely((tag & 0x1f) == ASN1_LONG_TAG)) {
		do {
			if (unlikely(datalen - dp < 2))
				goto data_overrun_error;
			tmp = data[dp++];
		} while (tmp & 0x80);
	}

	len = data[dp++];
	if (len <= 0x7f)
		goto check_length;

	if (unlikely(len == ASN1_INDEFINITE_LENGTH)) {
		if (unlikely(!(tag & ASN1_CONS_BIT)))
			goto indefinite_len_primitive;
		indef_level++;
		goto next_tag;
	}

	n = len - 0x80;
	if (unlikely(n > sizeof(len) - 1))
		goto length_too_long;
	if (unlikely(n > datalen - dp))
		goto data_overrun_error;
	len = 0;
	for (; n > 0; n--) {
		len <<= 8;
		len |= data[dp++];
	}
check_length:
	if (len > datalen - dp)
		goto data_overrun_error;
	dp += len;
	goto next_tag;

length_too_long:
	*_errmsg = "Unsupported length";
	goto error;
indefinite_len_primitive:
	*_errmsg = "Indefinite len primitive not permitted";
	goto error;
invalid_eoc:
	*_errmsg = "Invalid length EOC";
	goto error;
data_overrun_error:
	*_errmsg = "Data overrun error";
	goto error;
missing_eoc:
	*_errmsg = "Missing EOC in indefinite len cons";
error:
	*_dp = dp;
	return -1;
}

extern "C" int asn1_ber_decoder(const struct asn1_decoder *decoder, void *context,
				const unsigned char *data, size_t datalen)
{
	const unsigned char *machine = decoder->machine;
	const asn1_action_t *actions = decoder->actions;
	const size_t machlen = decoder->machlen;
	unsigned char op;
	unsigned char tag = 0, csp = 0, jsp = 0, optag = 0, hdr = 0;
	const char *errmsg;
	size_t pc = 0, dp = 0, tdp = 0, len = 0;
	int ret;

	unsigned char flags = 0;

	unsigned short cons_dp_stack[NR_CONS_STACK];
	unsigned short cons_datalen_stack[NR_CONS_STACK];
	unsigned char cons_hdrlen_stack[NR_CONS_STACK];
	unsigned char jump_stack[NR_JUMP_STACK];

	if (datalen > 65535)
		return -EMSGSIZE;

next_op:
	if (unlikely(pc >= machlen))
		goto machine_overrun_error;
	op = machine[pc];
	/* A reserved or unknown opcode has no operands to fetch: it is
	 * refused before anything reads past it. */
	if (unlikely(op >= ASN1_OP__NR || !asn1_op_lengths[op]))
		goto reserved_opcode;
	if (unlikely(pc + asn1_op_lengths[op] > machlen))
		goto machine_overrun_error;

	/* Match a tag and read the element's header. */
	if (op <= ASN1_OP__MATCHES_TAG) {
		unsigned char tmp;

		if ((op & ASN1_OP_MATCH__COND && flags & FLAG_MATCHED) ||
		    (op & ASN1_OP_MATCH__SKIP && dp == datalen)) {
			flags &= ~FLAG_LAST_MATCHED;
			pc += asn1_op_lengths[op];
			goto next_op;
		}

		flags = 0;
		hdr = 2;

		if (unlikely(datalen - dp < 2))
			goto data_overrun_error;
		tag = data[dp++];
		if (unlikely((tag & 0x1f) == ASN1_LONG_TAG))
			goto long_tag_not_supported;

		if (!(op & ASN1_OP_MATCH__ANY)) {
			optag = machine[pc + 1];
			flags |= optag & FLAG_CONS;

			/* The constructed bit is ignored when the operand has
			 * it; a primitive operand requires a primitive element. */
			tmp = optag ^ tag;
			tmp &= ~(optag & ASN1_CONS_BIT);
			if (tmp != 0) {
				if (op & ASN1_OP_MATCH__SKIP) {
					pc += asn1_op_lengths[op];
					dp--;
					goto next_op;
				}
				goto tag_mismatch;
			}
		}
		flags |= FLAG_MATCHED;

		len = data[dp++];
		if (len > 0x7f) {
			if (unlikely(len == ASN1_INDEFINITE_LENGTH)) {
				if (unlikely(!(tag & ASN1_CONS_BIT)))
					goto indefinite_len_primitive;
				flags |= FLAG_INDEFINITE_LENGTH;
				if (unlikely(2 > datalen - dp))
					goto data_overrun_error;
			} else {
				size_t n = len - 0x80;

				if (unlikely(n > 2))
					goto length_too_long;
				if (unlikely(n > datalen - dp))
					goto data_overrun_error;
				hdr += n;
				for (len = 0; n > 0; n--) {
					len <<= 8;
					len |= data[dp++];
				}
				if (unlikely(len > datalen - dp))
					goto data_overrun_error;
			}
		} else {
			if (unlikely(len > datalen - dp))
				goto data_overrun_error;
		}

		if (flags & FLAG_CONS) {
			/* Descend: remember where the contents start and where
			 * the enclosing element ends. */
			if (unlikely(csp >= NR_CONS_STACK))
				goto cons_stack_overflow;
			cons_dp_stack[csp] = dp;
			cons_hdrlen_stack[csp] = hdr;
			if (!(flags & FLAG_INDEFINITE_LENGTH)) {
				cons_datalen_stack[csp] = datalen;
				datalen = dp + len;
			} else {
				cons_datalen_stack[csp] = 0;
			}
			csp++;
		}

		tdp = dp;
	}

	switch (op) {
	case ASN1_OP_MATCH:
	case ASN1_OP_MATCH_OR_SKIP:
	case ASN1_OP_MATCH_ACT:
	case ASN1_OP_MATCH_ACT_OR_SKIP:
	case ASN1_OP_MATCH_ANY:
	case ASN1_OP_MATCH_ANY_OR_SKIP:
	case ASN1_OP_MATCH_ANY_ACT:
	case ASN1_OP_MATCH_ANY_ACT_OR_SKIP:
	case ASN1_OP_COND_MATCH_OR_SKIP:
	case ASN1_OP_COND_MATCH_ACT_OR_SKIP:
	case ASN1_OP_COND_MATCH_ANY:
	case ASN1_OP_COND_MATCH_ANY_OR_SKIP:
	case ASN1_OP_COND_MATCH_ANY_ACT:
	case ASN1_OP_COND_MATCH_ANY_ACT_OR_SKIP: {
		/* Where an element taken whole ends: after its contents, or
		 * after the end-of-contents pair of an indefinite length. */
		size_t end = dp + len;

		if (!(flags & FLAG_CONS) && (flags & FLAG_INDEFINITE_LENGTH)) {
			end = dp;
			if (asn1_find_indefinite_length(data, datalen, &end, &len, &errmsg) < 0)
				goto error;
		}

		if (op & ASN1_OP_MATCH__ACT) {
			unsigned char act;

			if (op & ASN1_OP_MATCH__ANY)
				act = machine[pc + 1];
			else
				act = machine[pc + 2];
			ret = actions[act](context, hdr, tag, data + dp, len);
			if (ret < 0)
				return ret;
		}

		if (!(flags & FLAG_CONS))
			dp = end;
		pc += asn1_op_lengths[op];
		goto next_op;
	}

	case ASN1_OP_MATCH_JUMP:
	case ASN1_OP_MATCH_JUMP_OR_SKIP:
	case ASN1_OP_COND_MATCH_JUMP_OR_SKIP:
		if (unlikely(jsp == NR_JUMP_STACK))
			goto jump_stack_overflow;
		jump_stack[jsp++] = pc + asn1_op_lengths[op];
		pc = machine[pc + 2];
		goto next_op;

	case ASN1_OP_COND_FAIL:
		if (unlikely(!(flags & FLAG_MATCHED)))
			goto tag_mismatch;
		pc += asn1_op_lengths[op];
		goto next_op;

	case ASN1_OP_COMPLETE:
		if (unlikely(jsp != 0 || csp != 0)) {
			pr_err("ASN.1 decoder error: Stacks not empty at completion (%u, %u)\n", jsp,
			       csp);
			return -EBADMSG;
		}
		return 0;

	case ASN1_OP_END_SET:
	case ASN1_OP_END_SET_ACT:
		if (unlikely(!(flags & FLAG_MATCHED)))
			goto tag_mismatch;
		fallthrough;

	case ASN1_OP_END_SEQ:
	case ASN1_OP_END_SET_OF:
	case ASN1_OP_END_SEQ_OF:
	case ASN1_OP_END_SEQ_ACT:
	case ASN1_OP_END_SET_OF_ACT:
	case ASN1_OP_END_SEQ_OF_ACT:
		if (unlikely(csp <= 0))
			goto cons_stack_underflow;
		csp--;
		tdp = cons_dp_stack[csp];
		hdr = cons_hdrlen_stack[csp];
		len = datalen;
		datalen = cons_datalen_stack[csp];
		if (datalen == 0) {
			/* Indefinite length: the contents end at the
			 * end-of-contents pair. */
			datalen = len;
			if (unlikely(datalen - dp < 2))
				goto data_overrun_error;
			if (data[dp++] != 0) {
				if (op & ASN1_OP_END__OF) {
					dp--;
					csp++;
					pc = machine[pc + 1];
					goto next_op;
				}
				goto missing_eoc;
			}
			if (data[dp++] != 0)
				goto invalid_eoc;
			len = dp - tdp - 2;
		} else {
			if (dp < len && (op & ASN1_OP_END__OF)) {
				datalen = len;
				csp++;
				pc = machine[pc + 1];
				goto next_op;
			}
			if (dp != len)
				goto cons_length_error;
			len -= tdp;
		}

		if (op & ASN1_OP_END__ACT) {
			unsigned char act;

			if (op & ASN1_OP_END__OF)
				act = machine[pc + 2];
			else
				act = machine[pc + 1];
			ret = actions[act](context, hdr, 0, data + tdp, len);
			if (ret < 0)
				return ret;
		}
		pc += asn1_op_lengths[op];
		goto next_op;

	case ASN1_OP_MAYBE_ACT:
		if (!(flags & FLAG_LAST_MATCHED)) {
			pc += asn1_op_lengths[op];
			goto next_op;
		}
		fallthrough;
	case ASN1_OP_ACT:
		ret = actions[machine[pc + 1]](context, hdr, tag, data + tdp, len);
		if (ret < 0)
			return ret;
		pc += asn1_op_lengths[op];
		goto next_op;

	case ASN1_OP_RETURN:
		if (unlikely(jsp <= 0))
			goto jump_stack_underflow;
		pc = jump_stack[--jsp];
		flags |= FLAG_MATCHED | FLAG_LAST_MATCHED;
		goto next_op;

	default:
		break;
	}

reserved_opcode:
	pr_err("ASN.1 decoder error: Found reserved opcode (%u) pc=%zu\n", op, pc);
	return -EBADMSG;

data_overrun_error:
	errmsg = "Data overrun error";
	goto error;
machine_overrun_error:
	errmsg = "Machine overrun error";
	goto error;
jump_stack_underflow:
	errmsg = "Jump stack underflow";
	goto error;
jump_stack_overflow:
	errmsg = "Jump stack overflow";
	goto error;
cons_stack_underflow:
	errmsg = "Cons stack underflow";
	goto error;
cons_stack_overflow:
	errmsg = "Cons stack overflow";
	goto error;
cons_length_error:
	errmsg = "Cons length error";
	goto error;
missing_eoc:
	errmsg = "Missing EOC in indefinite len cons";
	goto error;
invalid_eoc:
	errmsg = "Invalid length EOC";
	goto error;
length_too_long:
	errmsg = "Unsupported length";
	goto error;
indefinite_len_primitive:
	errmsg = "Indefinite len primitive not permitted";
	goto error;
tag_mismatch:
	errmsg = "Unexpected tag";
	goto error;
long_tag_not_supported:
	errmsg = "Long tag not supported";
error:
	pr_debug("\nASN1: %s [m=%zu d=%zu ot=%02x t=%02x l=%zu]\n", errmsg, pc, dp, optag, tag,
		 len);
	return -EBADMSG;
}
EXPORT_SYMBOL_GPL(asn1_ber_decoder);
