/* The PC's timer start-up. */
#ifndef _ASM_X86_TIME_H
#define _ASM_X86_TIME_H

struct pt_regs;

extern "C" {
/* The default timer set-up: the HPET, else the PIT, on interrupt 0. */
void hpet_time_init(void);
unsigned long profile_pc(struct pt_regs *regs);
}

#endif
