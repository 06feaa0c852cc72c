/* Control registers and other privileged single instructions. */
#ifndef _ASM_SPECIAL_INSNS_H
#define _ASM_SPECIAL_INSNS_H

#include <tarel/compiler.h>

#ifdef TAREL_HOSTED
/* A host test process keeps its "control register 0" in a variable
 * (tests/host/support/fake_cpu.cc). */
extern "C" unsigned long tarel_host_cr0;
static inline unsigned long native_read_cr0(void)
{
	return READ_ONCE(tarel_host_cr0);
}
static inline void native_write_cr0(unsigned long val)
{
	WRITE_ONCE(tarel_host_cr0, val);
}
#else
static inline unsigned long native_read_cr0(void)
{
	unsigned long val;
	__asm__ __volatile__("mov %%cr0, %0" : "=r"(val) : : "memory");
	return val;
}
static inline void native_write_cr0(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%cr0" : : "r"(val) : "memory");
}
#endif
static inline unsigned long native_read_cr2(void)
{
	unsigned long val;
	__asm__ __volatile__("mov %%cr2, %0" : "=r"(val) : : "memory");
	return val;
}
static inline unsigned long __native_read_cr3(void)
{
	unsigned long val;
	__asm__ __volatile__("mov %%cr3, %0" : "=r"(val) : : "memory");
	return val;
}
static inline void native_write_cr3(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%cr3" : : "r"(val) : "memory");
}
#ifdef TAREL_HOSTED
/* A host test process keeps its "control register 4" in a variable
 * (tests/host/support/fake_cpu.cc). */
extern "C" unsigned long tarel_host_cr4;
static inline unsigned long native_read_cr4(void)
{
	return READ_ONCE(tarel_host_cr4);
}
static inline void native_write_cr4(unsigned long val)
{
	WRITE_ONCE(tarel_host_cr4, val);
}
#else
static inline unsigned long native_read_cr4(void)
{
	unsigned long val;
	__asm__ __volatile__("mov %%cr4, %0" : "=r"(val) : : "memory");
	return val;
}
static inline void native_write_cr4(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%cr4" : : "r"(val) : "memory");
}
#endif
static inline void native_halt(void)
{
	__asm__ __volatile__("hlt" : : : "memory");
}

/* The paravirtual operation table routes these later; native for now. */
#define read_cr0() native_read_cr0()
#define write_cr0(x) native_write_cr0(x)
#define read_cr2() native_read_cr2()
#define __read_cr3() __native_read_cr3()
#define write_cr3(x) native_write_cr3(x)
#define __read_cr4() native_read_cr4()
#define __write_cr4(x) native_write_cr4(x)
#define halt() native_halt()

#endif
