#ifndef _TAREL_LCM_H
#define _TAREL_LCM_H

extern "C" {
/* Least common multiple; 0 when either is 0. */
unsigned long lcm(unsigned long a, unsigned long b) __attribute__((const));
/* lcm(a, b) when it is not 0, else whichever of b, a is not 0. */
unsigned long lcm_not_zero(unsigned long a, unsigned long b) __attribute__((const));
}

#endif
