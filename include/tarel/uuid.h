/* 128-bit identifiers in their two byte orders: RFC 4122 UUIDs (big-endian
 * fields) and the GUIDs of firmware interfaces (the first three fields
 * little-endian).  The text form is 36 characters: hex digit pairs with
 * '-' at offsets 8, 13, 18 and 23. */
#ifndef _TAREL_UUID_H
#define _TAREL_UUID_H

#include <tarel/types.h>

#define UUID_SIZE 16
#define UUID_STRING_LEN 36

typedef struct {
	__u8 b[UUID_SIZE];
} uuid_t;

typedef struct {
	__u8 b[UUID_SIZE];
} guid_t;

extern "C" {
extern const uuid_t uuid_null;
extern const guid_t guid_null;
/* Where the digit pair at each text position goes in the 16 bytes. */
extern const u8 uuid_index[16];
extern const u8 guid_index[16];

bool uuid_is_valid(const char *uuid);
[[nodiscard]] int uuid_parse(const char *uuid, uuid_t *u);
[[nodiscard]] int guid_parse(const char *uuid, guid_t *u);
/* Random version-4 identifiers: from the kernel's random pool, or (the
 * _gen forms) from the fast per-processor generator. */
void generate_random_uuid(unsigned char uuid[16]);
void uuid_gen(uuid_t *u);
void guid_gen(guid_t *u);
}

#endif
