/* The allocation argument the MSI domains pass down to the vector domain. */
#ifndef _ASM_X86_MSI_H
#define _ASM_X86_MSI_H

#include <asm/hw_irq.h>

typedef struct irq_alloc_info msi_alloc_info_t;

#endif
