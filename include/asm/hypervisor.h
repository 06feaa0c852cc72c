/* What the kernel asks of the hypervisor it may run under. */
#ifndef _ASM_X86_HYPERVISOR_H
#define _ASM_X86_HYPERVISOR_H

extern "C" {
/* Pins this virtual processor to physical processor cpu (-1 unpins); does
 * nothing on bare metal and under hypervisors without the operation. */
void hypervisor_pin_vcpu(int cpu);
}

#endif
