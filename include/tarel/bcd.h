/* Binary-coded decimal bytes (real-time clocks, firmware tables). */
#ifndef _TAREL_BCD_H
#define _TAREL_BCD_H

#include <tarel/types.h>

extern "C" {
unsigned _bcd2bin(unsigned char val) __attribute__((const));
unsigned char _bin2bcd(unsigned val) __attribute__((const));
}

#define const_bcd2bin(x) (((x) & 0x0f) + ((x) >> 4) * 10)
#define const_bin2bcd(x) ((((x) / 10) << 4) + (x) % 10)

#define bcd2bin(x) (__builtin_constant_p((u8)(x)) ? const_bcd2bin((u8)(x)) : _bcd2bin(x))
#define bin2bcd(x) (__builtin_constant_p(x) ? const_bin2bcd(x) : _bin2bcd(x))

#endif
