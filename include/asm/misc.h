#ifndef _ASM_X86_MISC_H
#define _ASM_X86_MISC_H

extern "C" {
/* Characters in the decimal form of val, a minus sign included. */
int num_digits(int val);
}

#endif
