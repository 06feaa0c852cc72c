/* The stack-protector canary. */
#ifndef _ASM_STACKPROTECTOR_H
#define _ASM_STACKPROTECTOR_H

#include <tarel/percpu-defs.h>

DECLARE_PER_CPU(unsigned long, stack_canary);

#endif
