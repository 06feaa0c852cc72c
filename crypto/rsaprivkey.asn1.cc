/* The RSAPrivateKey grammar compiled to decoder byte code (see
 * rsaprivkey.asn1.h for the grammar). */
#include "rsaprivkey.asn1.h"

enum rsaprivkey_actions {
	ACT_rsa_get_d = 0,
	ACT_rsa_get_dp = 1,
	ACT_rsa_get_dq = 2,
	ACT_rsa_get_e = 3,
	ACT_rsa_get_n = 4,
	ACT_rsa_get_p = 5,
	ACT_rsa_get_q = 6,
	ACT_rsa_get_qinv = 7,
	NR__rsaprivkey_actions = 8,
};

static const asn1_action_t rsaprivkey_action_table[NR__rsaprivkey_actions] = {
	rsa_get_d, rsa_get_dp, rsa_get_dq, rsa_get_e, rsa_get_n, rsa_get_p, rsa_get_q, rsa_get_qinv,
};

static const unsigned char rsaprivkey_machine[] = {
	// RsaPrivKey
	ASN1_OP_MATCH, _tag(UNIV, CONS, SEQ),
	// version
	ASN1_OP_MATCH, _tag(UNIV, PRIM, INT),
	// n
	ASN1_OP_MATCH_ACT, _tag(UNIV, PRIM, INT), _action(ACT_rsa_get_n),
	// e
	ASN1_OP_MATCH_ACT, _tag(UNIV, PRIM, INT), _action(ACT_rsa_get_e),
	// d
	ASN1_OP_MATCH_ACT, _tag(UNIV, PRIM, INT), _action(ACT_rsa_get_d),
	// prime1
	ASN1_OP_MATCH_ACT, _tag(UNIV, PRIM, INT), _action(ACT_rsa_get_p),
	// prime2
	ASN1_OP_MATCH_ACT, _tag(UNIV, PRIM, INT), _action(ACT_rsa_get_q),
	// exponent1
	ASN1_OP_MATCH_ACT, _tag(UNIV, PRIM, INT), _action(ACT_rsa_get_dp),
	// exponent2
	ASN1_OP_MATCH_ACT, _tag(UNIV, PRIM, INT), _action(ACT_rsa_get_dq),
	// coefficient
	ASN1_OP_MATCH_ACT, _tag(UNIV, PRIM, INT), _action(ACT_rsa_get_qinv),
	ASN1_OP_END_SEQ,
	ASN1_OP_COMPLETE,
};

static_assert(sizeof(rsaprivkey_machine) == 30, "the machine is 30 bytes");

const struct asn1_decoder rsaprivkey_decoder = {
	.machine = rsaprivkey_machine,
	.machlen = sizeof(rsaprivkey_machine),
	.actions = rsaprivkey_action_table,
};
