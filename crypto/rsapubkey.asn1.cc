/* The RSAPublicKey grammar compiled to decoder byte code (see
 * rsapubkey.asn1.h for the grammar). */
#include "rsapubkey.asn1.h"

enum rsapubkey_actions {
	ACT_rsa_get_e = 0,
	ACT_rsa_get_n = 1,
	NR__rsapubkey_actions = 2,
};

static const asn1_action_t rsapubkey_action_table[NR__rsapubkey_actions] = {
	rsa_get_e, rsa_get_n,
};

static const unsigned char rsapubkey_machine[] = {
	// RSAPublicKey
	ASN1_OP_MATCH,
	_tag(UNIV, CONS, SEQ),
	// n
	ASN1_OP_MATCH_ACT,
	_tag(UNIV, PRIM, INT),
	_action(ACT_rsa_get_n),
	// e
	ASN1_OP_MATCH_ACT,
	_tag(UNIV, PRIM, INT),
	_action(ACT_rsa_get_e),
	ASN1_OP_END_SEQ,
	ASN1_OP_COMPLETE,
};

static_assert(sizeof(rsapubkey_machine) == 10, "the machine is 10 bytes");

const struct asn1_decoder rsapubkey_decoder = {
	.machine = rsapubkey_machine,
	.machlen = sizeof(rsapubkey_machine),
	.actions = rsapubkey_action_table,
};
