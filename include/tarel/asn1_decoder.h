/* The table-driven BER decoder every ASN.1 parser runs its compiled
 * grammar through. */
#ifndef _TAREL_ASN1_DECODER_H
#define _TAREL_ASN1_DECODER_H

#include <tarel/asn1.h>
#include <tarel/types.h>

struct asn1_decoder;

extern "C" {
/* 0, -EMSGSIZE for more than 65535 bytes (nothing decoded), -EBADMSG for
 * any format or machine error, or an action's negative result. */
[[nodiscard]] int asn1_ber_decoder(const struct asn1_decoder *decoder, void *context,
				   const unsigned char *data, size_t datalen);
}

#endif
