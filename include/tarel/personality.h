/* Execution-domain personality flags that user space sees (the personality
 * system call and the ELF loader use them). */
#ifndef _TAREL_PERSONALITY_H
#define _TAREL_PERSONALITY_H

/* The domains: the native one, and its 32-bit form. */
#define PER_TAREL 0x0000
#define PER_TAREL32 0x0008
#define PER_MASK 0x00ff

/* uname reports a 2.6-series release. */
#define UNAME26 0x0020000
/* The program loader does not randomise the new program's addresses. */
#define ADDR_NO_RANDOMIZE 0x0040000
/* The program loader maps page 0. */
#define MMAP_PAGE_ZERO 0x0100000
/* A readable mapping is executable too, as old 32-bit programs expect. */
#define READ_IMPLIES_EXEC 0x0400000
/* A 32-bit program's address space ends at 3 GiB. */
#define ADDR_LIMIT_3GB 0x8000000

#define personality(pers) ((pers) & PER_MASK)

#endif
