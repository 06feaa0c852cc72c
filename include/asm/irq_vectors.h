/* The x86 interrupt vector map.
 *
 *  0x00-0x1f  processor exceptions
 *  0x20-0xeb  device interrupts (0x20 is also the vector-move clean-up)
 *  0x30-0x3f  the ISA interrupts while the 8259 serves them
 *  0x80       the 32-bit system-call gate
 *  0xec-0xff  system vectors, from the local timer up
 */
#ifndef _ASM_X86_IRQ_VECTORS_H
#define _ASM_X86_IRQ_VECTORS_H

#define NR_VECTORS 256

#define FIRST_EXTERNAL_VECTOR 0x20
#define IRQ_MOVE_CLEANUP_VECTOR FIRST_EXTERNAL_VECTOR
#define IA32_SYSCALL_VECTOR 0x80

/* The ISA interrupts' vectors while the 8259 serves them: 0x30 + irq. */
#define ISA_IRQ_VECTOR(irq) (((FIRST_EXTERNAL_VECTOR + 16) & ~15) + (irq))

#define SPURIOUS_APIC_VECTOR 0xff
#define ERROR_APIC_VECTOR 0xfe
#define RESCHEDULE_VECTOR 0xfd
#define CALL_FUNCTION_VECTOR 0xfc
#define CALL_FUNCTION_SINGLE_VECTOR 0xfb
#define THERMAL_APIC_VECTOR 0xfa
#define THRESHOLD_APIC_VECTOR 0xf9
#define REBOOT_VECTOR 0xf8
#define X86_PLATFORM_IPI_VECTOR 0xf7
#define IRQ_WORK_VECTOR 0xf6
#define DEFERRED_ERROR_VECTOR 0xf4
#define HYPERVISOR_CALLBACK_VECTOR 0xf3
#define POSTED_INTR_VECTOR 0xf2
#define POSTED_INTR_WAKEUP_VECTOR 0xf1
#define POSTED_INTR_NESTED_VECTOR 0xf0
/* Where a device lands that fires while its interrupt holds no vector:
 * no gate of its own, so it is reported as spurious. */
#define MANAGED_IRQ_SHUTDOWN_VECTOR 0xef
#define HYPERV_REENLIGHTENMENT_VECTOR 0xee
#define HYPERV_STIMER0_VECTOR 0xed
#define LOCAL_TIMER_VECTOR 0xec

#define FIRST_SYSTEM_VECTOR LOCAL_TIMER_VECTOR

#endif
