/* The RSAPublicKey grammar and its actions:
 *	RSAPublicKey ::= SEQUENCE {
 *		n INTEGER ({ rsa_get_n }),
 *		e INTEGER ({ rsa_get_e })
 *	}
 */
#ifndef _CRYPTO_RSAPUBKEY_ASN1_H
#define _CRYPTO_RSAPUBKEY_ASN1_H

#include <tarel/asn1_ber_bytecode.h>

extern const struct asn1_decoder rsapubkey_decoder;

extern "C" {
int rsa_get_n(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen);
int rsa_get_e(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen);
}

#endif
