/* Protection keys of user pages: the rights register's default. */
#ifndef _ASM_X86_PKEYS_H
#define _ASM_X86_PKEYS_H

#include <tarel/types.h>

/* The rights bits of one key in PKRU, and what pkey_alloc's rights ask. */
#define PKRU_AD_BIT 0x1
#define PKRU_WD_BIT 0x2
#define PKRU_BITS_PER_PKEY 2
#define PKEY_DISABLE_ACCESS 0x1
#define PKEY_DISABLE_WRITE 0x2

extern "C" {
/* Every key but key 0 access-disabled. */
extern u32 init_pkru_value;
/* Loads init_pkru_value into PKRU when the processor has OSPKE. */
void copy_init_pkru_to_fpregs(void);
}

#endif
