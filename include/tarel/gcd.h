#ifndef _TAREL_GCD_H
#define _TAREL_GCD_H

extern "C" {
/* Greatest common divisor; a | b when either is 0. */
unsigned long gcd(unsigned long a, unsigned long b) __attribute__((const));
}

#endif
