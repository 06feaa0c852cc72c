/* Port I/O, memory-mapped register access and ioremap: kernel virtual
 * addresses for device memory with a chosen cache mode. */
#ifndef _ASM_IO_H
#define _ASM_IO_H

#include <asm/pgtable_types.h>
#include <tarel/types.h>

#ifdef TAREL_HOSTED
/* A host test process cannot execute IN/OUT: host builds reach a fake
 * port space instead (tests/host/support/fake_ports.cc), little-endian
 * bytes that tests fill and inspect. */
extern "C" u32 tarel_host_inport(u16 port, int size);
extern "C" void tarel_host_outport(u16 port, u32 value, int size);

static inline void outb(u8 value, u16 port) { tarel_host_outport(port, value, 1); }
static inline u8 inb(u16 port) { return (u8)tarel_host_inport(port, 1); }
static inline void outw(u16 value, u16 port) { tarel_host_outport(port, value, 2); }
static inline u16 inw(u16 port) { return (u16)tarel_host_inport(port, 2); }
static inline void outl(u32 value, u16 port) { tarel_host_outport(port, value, 4); }
static inline u32 inl(u16 port) { return tarel_host_inport(port, 4); }
#else
static inline void outb(u8 value, u16 port)
{
	__asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port));
}
static inline u8 inb(u16 port)
{
	u8 value;
	__asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(port));
	return value;
}
static inline void outw(u16 value, u16 port)
{
	__asm__ __volatile__("outw %w0, %w1" : : "a"(value), "Nd"(port));
}
static inline u16 inw(u16 port)
{
	u16 value;
	__asm__ __volatile__("inw %w1, %w0" : "=a"(value) : "Nd"(port));
	return value;
}
static inline void outl(u32 value, u16 port)
{
	__asm__ __volatile__("outl %0, %w1" : : "a"(value), "Nd"(port));
}
static inline u32 inl(u16 port)
{
	u32 value;
	__asm__ __volatile__("inl %w1, %0" : "=a"(value) : "Nd"(port));
	return value;
}
#endif
#ifdef TAREL_HOSTED
/* Host tests may answer register reads of a fake device themselves
 * (tests/host/support/fake_ports.cc); false means plain memory. */
extern "C" bool (*tarel_host_mmio_readl)(const volatile void *addr, u32 *val);
#endif

static inline u32 readl(const volatile void *addr)
{
#ifdef TAREL_HOSTED
	u32 val;

	if (tarel_host_mmio_readl && tarel_host_mmio_readl(addr, &val))
		return val;
#endif
	return *(const volatile u32 *)addr;
}
static inline void writel(u32 value, volatile void *addr)
{
	*(volatile u32 *)addr = value;
}

extern "C" {
/* 32-bit big-endian access through an I/O cookie (lib/iomap.cc): a cookie
 * of 0x40000 or more is a mapped address, one above 0x10000 a port (its
 * low 16 bits); anything else is reported as a bad access, and reads give
 * all ones. */
u32 ioread32be(const void *addr);
void iowrite32be(u32 val, void *addr);
}

/*
 * ioremap family: map [phys, phys + size) into the vmalloc space with one
 * cache mode.  The result keeps the offset of phys within its page; NULL
 * when the range is empty, wraps, lies beyond the physical address width,
 * holds RAM in use, conflicts with the memory type already reserved for it,
 * or memory runs out.  Each reserves the memory type until iounmap.  They
 * may sleep.
 *
 *   ioremap_nocache / ioremap   uncached-minus (write-combining MTRRs win)
 *   ioremap_uc                  uncached, whatever the MTRRs say
 *   ioremap_wc                  write-combining
 *   ioremap_wt                  write-through
 *   ioremap_cache               write-back
 *   ioremap_prot                the mode that prot's PWT, PCD and PAT select
 */
extern "C" {
void *__ioremap_caller(resource_size_t phys_addr, unsigned long size, enum page_cache_mode pcm,
		       void *caller);
void *ioremap_nocache(resource_size_t phys_addr, unsigned long size);
void *ioremap_uc(resource_size_t phys_addr, unsigned long size);
void *ioremap_wc(resource_size_t phys_addr, unsigned long size);
void *ioremap_wt(resource_size_t phys_addr, unsigned long size);
void *ioremap_cache(resource_size_t phys_addr, unsigned long size);
void *ioremap_prot(resource_size_t phys_addr, unsigned long size, unsigned long prot_val);
/* Undoes any of the above; addresses in the direct mapping are ignored. */
void iounmap(volatile void *addr);

/* Changes the direct mapping of [vaddr, vaddr + size) to mode without
 * reserving it (the caller holds the reservation).  0 or an error. */
[[nodiscard]] int ioremap_change_attr(unsigned long vaddr, unsigned long size, enum page_cache_mode pcm);

/* The physical-memory device's view of a page: a write-back mapping of it
 * (the direct mapping for RAM), or NULL. */
void *xlate_dev_mem_ptr(phys_addr_t phys);
void unxlate_dev_mem_ptr(phys_addr_t phys, void *addr);
/* No memory encryption: every access is in the clear, always true. */
bool phys_mem_access_encrypted(unsigned long phys_addr, unsigned long size);
}

static inline void *ioremap(resource_size_t offset, unsigned long size)
{
	return ioremap_nocache(offset, size);
}

#endif
