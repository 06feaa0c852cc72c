/* The RSAPrivateKey grammar and its actions:
 *	RsaPrivKey ::= SEQUENCE {
 *		version		INTEGER,
 *		n		INTEGER ({ rsa_get_n }),
 *		e		INTEGER ({ rsa_get_e }),
 *		d		INTEGER ({ rsa_get_d }),
 *		prime1		INTEGER ({ rsa_get_p }),
 *		prime2		INTEGER ({ rsa_get_q }),
 *		exponent1	INTEGER ({ rsa_get_dp }),
 *		exponent2	INTEGER ({ rsa_get_dq }),
 *		coefficient	INTEGER ({ rsa_get_qinv })
 *	}
 */
#ifndef _CRYPTO_RSAPRIVKEY_ASN1_H
#define _CRYPTO_RSAPRIVKEY_ASN1_H

#include <tarel/asn1_ber_bytecode.h>

#include "rsapubkey.asn1.h" /* rsa_get_n, rsa_get_e */

extern const struct asn1_decoder rsaprivkey_decoder;

extern "C" {
int rsa_get_d(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen);
int rsa_get_p(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen);
int rsa_get_q(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen);
int rsa_get_dp(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen);
int rsa_get_dq(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen);
int rsa_get_qinv(void *context, size_t hdrlen, unsigned char tag, const void *value,
		 size_t vlen);
}

#endif
