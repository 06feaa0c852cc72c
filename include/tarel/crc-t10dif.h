/* The 16-bit CRC of the T10 Data Integrity Field (polynomial 0x8BB7, MSB
 * first, no inversion).  It is computed through the "crct10dif" hash when
 * one is registered, so an accelerated form can serve it, and by table
 * otherwise. */
#ifndef _TAREL_CRC_T10DIF_H
#define _TAREL_CRC_T10DIF_H

#include <tarel/types.h>

#define CRC_T10DIF_DIGEST_SIZE 2

extern "C" {
u16 crc_t10dif_generic(u16 crc, const unsigned char *buffer, size_t len);
u16 crc_t10dif_update(u16 crc, const unsigned char *buffer, size_t len);
u16 crc_t10dif(const unsigned char *buffer, size_t len);
int crc_t10dif_mod_init(void);
}

#endif
