/* Object identifiers: the registry's numbers for encoded identifiers, by
 * binary search over a table sorted by a folded hash, and the dotted
 * printing of any encoded identifier. */
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/sprintf.h>
#include <tarel/oid_registry.h>

namespace {
struct oid_search_entry {
	unsigned char hash;
	enum OID oid;
};
} // namespace

#include "oid_registry_data.h"

extern "C" {

enum OID look_up_OID(const void *data, size_t datasize)
{
	const unsigned char *octets = (const unsigned char *)data;
	enum OID oid;
	unsigned char xhash;
	unsigned i, j, k, hash;
	size_t len;

	/* The hash the table was sorted by. */
	hash = datasize - 1;
	for (i = 0; i < datasize; i++)
		hash += octets[i] * 33;
	hash = (hash >> 24) ^ (hash >> 16) ^ (hash >> 8) ^ hash;
	hash &= 0xff;

	i = 0;
	j = OID__NR;
	while (i < j) {
		k = (i + j) / 2;

		xhash = oid_search_table[k].hash;
		if (xhash > hash) {
			j = k;
			continue;
		}
		if (xhash < hash) {
			i = k + 1;
			continue;
		}

		oid = oid_search_table[k].oid;
		len = oid_index[oid + 1] - oid_index[oid];
		if (len > datasize) {
			j = k;
			continue;
		}
		if (len < datasize) {
			i = k + 1;
			continue;
		}

		/* Identifiers mostly differ at the end: compare backwards. */
		int cmp = 0;
		while (len > 0) {
			unsigned char a = oid_data[oid_index[oid] + --len];
			unsigned char b = octets[len];

			if (a != b) {
				cmp = a > b ? 1 : -1;
				break;
			}
		}
		if (cmp > 0) {
			j = k;
			continue;
		}
		if (cmp < 0) {
			i = k + 1;
			continue;
		}
		return oid;
	}

	return OID__NR;
}
EXPORT_SYMBOL_GPL(look_up_OID);

int sprint_oid(const void *data, size_t datasize, char *buffer, size_t bufsize)
{
	const unsigned char *v = (const unsigned char *)data, *end = v + datasize;
	unsigned long num;
	unsigned char n;
	size_t ret;
	int count;

	if (v >= end)
		goto bad;

	n = *v++;
	ret = count = snprintf(buffer, bufsize, "%u.%u", n / 40, n % 40);
	if ((size_t)count >= bufsize)
		return -ENOBUFS;
	buffer += count;
	bufsize -= count;

	while (v < end) {
		n = *v++;
		if (!(n & 0x80)) {
			num = n;
		} else {
			num = n & 0x7f;
			do {
				if (v >= end)
					goto bad;
				n = *v++;
				num <<= 7;
				num |= n & 0x7f;
			} while (n & 0x80);
		}
		ret += count = snprintf(buffer, bufsize, ".%lu", num);
		if ((size_t)count >= bufsize)
			return -ENOBUFS;
		buffer += count;
		bufsize -= count;
	}

	return ret;

bad:
	snprintf(buffer, bufsize, "(bad)");
	return -EBADMSG;
}
EXPORT_SYMBOL_GPL(sprint_oid);

int sprint_OID(enum OID oid, char *buffer, size_t bufsize)
{
	int ret;

	BUG_ON(oid >= OID__NR);

	ret = sprint_oid(oid_data + oid_index[oid], oid_index[oid + 1] - oid_index[oid], buffer,
			 bufsize);
	BUG_ON(ret == -EBADMSG);
	return ret;
}
EXPORT_SYMBOL_GPL(sprint_OID);

} /* extern "C" */
