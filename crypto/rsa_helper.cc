/* The actions of the two PKCS #1 key grammars: each records where an
 * INTEGER's contents lie in the key blob.  An empty value, and any value
 * longer than the modulus, is refused; the exponents also need the
 * modulus first. */
#include <crypto/internal/rsa.h>
#include <tarel/asn1_decoder.h>
#include <tarel/errno.h>
#include <tarel/export.h>

#include "rsaprivkey.asn1.h"
#include "rsapubkey.asn1.h"

/* A component other than the modulus: present, and no longer than n. */
static int rsa_note_part(void *context, const void *value, size_t vlen, const u8 **part,
			 size_t *part_sz)
{
	struct rsa_key *key = (struct rsa_key *)context;

	if (!value || !vlen || vlen > key->n_sz)
		return -EINVAL;

	*part = (const u8 *)value;
	*part_sz = vlen;
	return 0;
}

extern "C" {

int rsa_get_n(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen)
{
	struct rsa_key *key = (struct rsa_key *)context;

	if (!value || !vlen)
		return -EINVAL;

	key->n = (const u8 *)value;
	key->n_sz = vlen;
	return 0;
}

int rsa_get_e(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen)
{
	struct rsa_key *key = (struct rsa_key *)context;

	if (!key->n)
		return -EINVAL;
	return rsa_note_part(context, value, vlen, &key->e, &key->e_sz);
}

int rsa_get_d(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen)
{
	struct rsa_key *key = (struct rsa_key *)context;

	if (!key->n)
		return -EINVAL;
	return rsa_note_part(context, value, vlen, &key->d, &key->d_sz);
}

int rsa_get_p(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen)
{
	struct rsa_key *key = (struct rsa_key *)context;

	return rsa_note_part(context, value, vlen, &key->p, &key->p_sz);
}

int rsa_get_q(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen)
{
	struct rsa_key *key = (struct rsa_key *)context;

	return rsa_note_part(context, value, vlen, &key->q, &key->q_sz);
}

int rsa_get_dp(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen)
{
	struct rsa_key *key = (struct rsa_key *)context;

	return rsa_note_part(context, value, vlen, &key->dp, &key->dp_sz);
}

int rsa_get_dq(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen)
{
	struct rsa_key *key = (struct rsa_key *)context;

	return rsa_note_part(context, value, vlen, &key->dq, &key->dq_sz);
}

int rsa_get_qinv(void *context, size_t hdrlen, unsigned char tag, const void *value, size_t vlen)
{
	struct rsa_key *key = (struct rsa_key *)context;

	return rsa_note_part(context, value, vlen, &key->qinv, &key->qinv_sz);
}

int rsa_parse_pub_key(struct rsa_key *rsa_key, const void *key, unsigned int key_len)
{
	return asn1_ber_decoder(&rsapubkey_decoder, rsa_key, (const unsigned char *)key, key_len);
}
EXPORT_SYMBOL_GPL(rsa_parse_pub_key);

int rsa_parse_priv_key(struct rsa_key *rsa_key, const void *key, unsigned int key_len)
{
	return asn1_ber_decoder(&rsaprivkey_decoder, rsa_key, (const unsigned char *)key, key_len);
}
EXPORT_SYMBOL_GPL(rsa_parse_priv_key);

} /* extern "C" */
