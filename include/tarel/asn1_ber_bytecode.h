/* The byte code of compiled ASN.1 grammars: an opcode byte followed by
 * one-byte operands (a tag to match, an action number, or an absolute
 * jump target, so a machine is at most 256 bytes long). */
#ifndef _TAREL_ASN1_BER_BYTECODE_H
#define _TAREL_ASN1_BER_BYTECODE_H

#include <tarel/asn1.h>
#include <tarel/types.h>

/* An action: (context, header length, tag, contents, contents length);
 * a negative result stops decoding and is returned as it is. */
typedef int (*asn1_action_t)(void *context, size_t hdrlen, unsigned char tag,
			     const void *value, size_t vlen);

struct asn1_decoder {
	const unsigned char *machine;
	size_t machlen;
	const asn1_action_t *actions;
};

enum asn1_opcode {
	/* Opcodes 0..27 match a tag; their bits: */
#define ASN1_OP_MATCH__SKIP 0x01 /* optional: skip on mismatch or end of data */
#define ASN1_OP_MATCH__ACT 0x02  /* call an action */
#define ASN1_OP_MATCH__JUMP 0x04 /* descend into a sub-grammar */
#define ASN1_OP_MATCH__ANY 0x08  /* any tag, no tag operand */
#define ASN1_OP_MATCH__COND 0x10 /* only tried if the previous match failed */

	ASN1_OP_MATCH = 0x00,
	ASN1_OP_MATCH_OR_SKIP = 0x01,
	ASN1_OP_MATCH_ACT = 0x02,
	ASN1_OP_MATCH_ACT_OR_SKIP = 0x03,
	ASN1_OP_MATCH_JUMP = 0x04,
	ASN1_OP_MATCH_JUMP_OR_SKIP = 0x05,
	ASN1_OP_MATCH_ANY = 0x08,
	ASN1_OP_MATCH_ANY_OR_SKIP = 0x09,
	ASN1_OP_MATCH_ANY_ACT = 0x0a,
	ASN1_OP_MATCH_ANY_ACT_OR_SKIP = 0x0b,
	ASN1_OP_COND_MATCH_OR_SKIP = 0x11,
	ASN1_OP_COND_MATCH_ACT_OR_SKIP = 0x13,
	ASN1_OP_COND_MATCH_JUMP_OR_SKIP = 0x15,
	ASN1_OP_COND_MATCH_ANY = 0x18,
	ASN1_OP_COND_MATCH_ANY_OR_SKIP = 0x19,
	ASN1_OP_COND_MATCH_ANY_ACT = 0x1a,
	ASN1_OP_COND_MATCH_ANY_ACT_OR_SKIP = 0x1b,
	ASN1_OP__MATCHES_TAG = 0x1b,

	ASN1_OP_COND_FAIL = 0x1c,
	ASN1_OP_COMPLETE = 0x1d,
	ASN1_OP_ACT = 0x1e,
	ASN1_OP_MAYBE_ACT = 0x1f,

	/* Opcodes 32..39 close a constructed element; their bits: */
#define ASN1_OP_END__SET 0x01
#define ASN1_OP_END__OF 0x02
#define ASN1_OP_END__ACT 0x04
	ASN1_OP_END_SEQ = 0x20,
	ASN1_OP_END_SET = 0x21,
	ASN1_OP_END_SEQ_OF = 0x22,
	ASN1_OP_END_SET_OF = 0x23,
	ASN1_OP_END_SEQ_ACT = 0x24,
	ASN1_OP_END_SET_ACT = 0x25,
	ASN1_OP_END_SEQ_OF_ACT = 0x26,
	ASN1_OP_END_SET_OF_ACT = 0x27,
	ASN1_OP_RETURN = 0x28,

	ASN1_OP__NR = 0x29,
};

#define _tag(CLASS, CP, TAG) ((ASN1_##CLASS << 6) | (ASN1_##CP << 5) | ASN1_##TAG)
#define _tagn(CLASS, CP, TAG) ((ASN1_##CLASS << 6) | (ASN1_##CP << 5) | (TAG))
#define _jump_target(N) (N)
#define _action(N) (N)

#endif
