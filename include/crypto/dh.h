/* Diffie-Hellman parameters and their packed form: the private value and
 * the group (prime p, optional subgroup order q, generator g) behind a
 * kpp secret header, all integers big-endian. */
#ifndef _CRYPTO_DH_H
#define _CRYPTO_DH_H

#include <crypto/kpp.h>

/* Pointers into a packed buffer; nothing is copied. */
struct dh {
	void *key;
	void *p;
	void *q;
	void *g;
	unsigned int key_size;
	unsigned int p_size;
	unsigned int q_size;
	unsigned int g_size;
};

extern "C" {
/* Bytes of the packed form: the header and the four pieces. */
unsigned int crypto_dh_key_len(const struct dh *params);
/* Packs params into buf of len bytes; -EINVAL unless the pieces fill it
 * exactly.  A length the 16-bit header cannot hold is refused before
 * anything is written. */
int crypto_dh_encode_key(char *buf, unsigned int len, const struct dh *params);
/* Points params into buf of len bytes; -EINVAL for a malformed header,
 * a piece longer than p, an all-zero p, or a declared length beyond len. */
int crypto_dh_decode_key(const char *buf, unsigned int len, struct dh *params);
}

#endif
