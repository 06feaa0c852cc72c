/* UUID and GUID parsing and random version-4 generation. */
#include <tarel/ctype.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/hex.h>
#include <tarel/prandom.h>
#include <tarel/random.h>
#include <tarel/uuid.h>

extern "C" {

const guid_t guid_null = {};
EXPORT_SYMBOL(guid_null);
const uuid_t uuid_null = {};
EXPORT_SYMBOL(uuid_null);

const u8 guid_index[16] = { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
const u8 uuid_index[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

} /* extern "C" */

/* Text offsets of the 16 digit pairs. */
static const u8 si[16] = { 0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34 };

/* RFC 4122 variant in byte 8; version 4 in the byte that holds the
 * version field's high nibble (6 for UUIDs, 7 for little-endian GUIDs). */
static void set_v4(u8 *b, unsigned int version_byte)
{
	b[version_byte] = (b[version_byte] & 0x0F) | 0x40;
	b[8] = (b[8] & 0x3F) | 0x80;
}

static int __uuid_parse(const char *uuid, u8 b[16], const u8 ei[16])
{
	if (!uuid_is_valid(uuid))
		return -EINVAL;
	for (int i = 0; i < 16; i++) {
		int hi = hex_to_bin(uuid[si[i] + 0]);
		int lo = hex_to_bin(uuid[si[i] + 1]);

		b[ei[i]] = (u8)((hi << 4) | lo);
	}
	return 0;
}

extern "C" {

void generate_random_uuid(unsigned char uuid[16])
{
	get_random_bytes(uuid, 16);
	set_v4(uuid, 6);
}
EXPORT_SYMBOL(generate_random_uuid);

void guid_gen(guid_t *lu)
{
	prandom_bytes(lu, sizeof(*lu));
	set_v4(lu->b, 7);
}
EXPORT_SYMBOL_GPL(guid_gen);

void uuid_gen(uuid_t *bu)
{
	prandom_bytes(bu, sizeof(*bu));
	set_v4(bu->b, 6);
}
EXPORT_SYMBOL_GPL(uuid_gen);

/* Only the first 36 characters are examined. */
bool uuid_is_valid(const char *uuid)
{
	for (unsigned int i = 0; i < UUID_STRING_LEN; i++) {
		if (i == 8 || i == 13 || i == 18 || i == 23) {
			if (uuid[i] != '-')
				return false;
		} else if (!isxdigit(uuid[i])) {
			return false;
		}
	}
	return true;
}
EXPORT_SYMBOL(uuid_is_valid);

int guid_parse(const char *uuid, guid_t *u)
{
	return __uuid_parse(uuid, u->b, guid_index);
}
EXPORT_SYMBOL(guid_parse);

int uuid_parse(const char *uuid, uuid_t *u)
{
	return __uuid_parse(uuid, u->b, uuid_index);
}
EXPORT_SYMBOL(uuid_parse);

} /* extern "C" */
