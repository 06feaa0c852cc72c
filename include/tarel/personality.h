/* Execution-domain personality flags that user space sees (the personality
 * system call and the ELF loader use them). */
#ifndef _TAREL_PERSONALITY_H
#define _TAREL_PERSONALITY_H

/* A readable mapping is executable too, as old 32-bit programs expect. */
#define READ_IMPLIES_EXEC 0x0400000
/* A 32-bit program's address space ends at 3 GiB. */
#define ADDR_LIMIT_3GB 0x8000000

#endif
