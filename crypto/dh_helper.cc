/* Packing and unpacking of Diffie-Hellman secrets: a kpp secret header,
 * the four sizes, then the private value, p, q and g back to back.  The
 * header's length field has 16 bits, so a packed secret is shorter than
 * 65536 bytes; unpacking reads only within the length it is given. */
#include <crypto/dh.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/string.h>

#define DH_KPP_SECRET_MIN_SIZE (sizeof(struct kpp_secret) + 4 * sizeof(int))

static char *dh_pack_data(char *dst, char *end, const void *src, size_t size)
{
	if (!dst || size > (size_t)(end - dst))
		return nullptr;
	if (size)
		memcpy(dst, src, size);
	return dst + size;
}

static const char *dh_unpack_data(void *dst, const char *src, size_t size)
{
	memcpy(dst, src, size);
	return src + size;
}

extern "C" {

unsigned int crypto_dh_key_len(const struct dh *p)
{
	return DH_KPP_SECRET_MIN_SIZE + p->key_size + p->p_size + p->q_size + p->g_size;
}
EXPORT_SYMBOL_GPL(crypto_dh_key_len);

int crypto_dh_encode_key(char *buf, unsigned int len, const struct dh *params)
{
	char *ptr = buf;
	char *const end = buf + len;
	struct kpp_secret secret = {
		.type = CRYPTO_KPP_SECRET_TYPE_DH,
		.len = (unsigned short)len,
	};

	/* The header could not tell this length. */
	if (unlikely(!len || len > 0xffff))
		return -EINVAL;

	ptr = dh_pack_data(ptr, end, &secret, sizeof(secret));
	ptr = dh_pack_data(ptr, end, &params->key_size, sizeof(params->key_size));
	ptr = dh_pack_data(ptr, end, &params->p_size, sizeof(params->p_size));
	ptr = dh_pack_data(ptr, end, &params->q_size, sizeof(params->q_size));
	ptr = dh_pack_data(ptr, end, &params->g_size, sizeof(params->g_size));
	ptr = dh_pack_data(ptr, end, params->key, params->key_size);
	ptr = dh_pack_data(ptr, end, params->p, params->p_size);
	ptr = dh_pack_data(ptr, end, params->q, params->q_size);
	ptr = dh_pack_data(ptr, end, params->g, params->g_size);
	if (ptr != end)
		return -EINVAL;
	return 0;
}
EXPORT_SYMBOL_GPL(crypto_dh_encode_key);

int crypto_dh_decode_key(const char *buf, unsigned int len, struct dh *params)
{
	const char *ptr = buf;
	struct kpp_secret secret;
	u64 total;

	if (unlikely(!buf || len < DH_KPP_SECRET_MIN_SIZE))
		return -EINVAL;

	ptr = dh_unpack_data(&secret, ptr, sizeof(secret));
	if (secret.type != CRYPTO_KPP_SECRET_TYPE_DH)
		return -EINVAL;

	ptr = dh_unpack_data(&params->key_size, ptr, sizeof(params->key_size));
	ptr = dh_unpack_data(&params->p_size, ptr, sizeof(params->p_size));
	ptr = dh_unpack_data(&params->q_size, ptr, sizeof(params->q_size));
	ptr = dh_unpack_data(&params->g_size, ptr, sizeof(params->g_size));

	/* In 64 bits: four 32-bit sizes cannot wrap the sum. */
	total = (u64)DH_KPP_SECRET_MIN_SIZE + params->key_size + params->p_size +
		params->q_size + params->g_size;
	if (secret.len != total)
		return -EINVAL;
	/* The pieces must lie within what the caller handed over. */
	if (secret.len > len)
		return -EINVAL;

	/* Nothing in the group is longer than its prime. */
	if (params->key_size > params->p_size || params->g_size > params->p_size ||
	    params->q_size > params->p_size)
		return -EINVAL;

	params->key = (void *)ptr;
	params->p = (void *)(ptr + params->key_size);
	params->q = (void *)(ptr + params->key_size + params->p_size);
	params->g = (void *)(ptr + params->key_size + params->p_size + params->q_size);

	/* An all-zero or empty prime is no group. */
	if (!memchr_inv(params->p, 0, params->p_size))
		return -EINVAL;

	if (params->q_size == 0)
		params->q = nullptr;

	return 0;
}
EXPORT_SYMBOL_GPL(crypto_dh_decode_key);

} /* extern "C" */
