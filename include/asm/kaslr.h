/* Kernel address-space randomisation. */
#ifndef _ASM_X86_KASLR_H
#define _ASM_X86_KASLR_H

extern "C" {
/* A random value from the early sources (the load offset, RDRAND, the
 * TSC, or the legacy timer), mixed; purpose names it in the early log. */
unsigned long kaslr_get_random_long(const char *purpose);
}

#endif
