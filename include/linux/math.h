/* Integer arithmetic helpers. */
#ifndef _LINUX_MATH_H
#define _LINUX_MATH_H

extern "C" {
/* floor(sqrt(x)). */
unsigned long int_sqrt(unsigned long x) __attribute__((const));
}

#endif
