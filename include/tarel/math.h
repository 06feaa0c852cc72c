/* Integer arithmetic helpers. */
#ifndef _TAREL_MATH_H
#define _TAREL_MATH_H

extern "C" {
/* floor(sqrt(x)). */
unsigned long int_sqrt(unsigned long x) __attribute__((const));
}

#endif
