/* The sparse memory model of x86-64: 128-MiB sections over 46 bits of
 * physical address space, their memory maps in the virtual memory map. */
#ifndef _ASM_X86_SPARSEMEM_H
#define _ASM_X86_SPARSEMEM_H

#include <tarel/types.h>

#define SECTION_SIZE_BITS 27
#define MAX_PHYSMEM_BITS 46

struct page;
struct mem_section;
struct vmem_altmap;

extern "C" {
/* Highest section number marked present. */
extern int __highest_present_section_nr;

void memory_present(int nid, unsigned long start, unsigned long end);
void sparse_memory_present_with_active_regions(int nid);
void mminit_validate_memmodel_limits(unsigned long *start_pfn, unsigned long *end_pfn);
void sparse_init(void);
int sparse_index_init(unsigned long section_nr, int nid);
bool present_section_nr(unsigned long nr);
/* The section number of a descriptor of the section table. */
unsigned long __section_nr(struct mem_section *ms);
struct page *sparse_decode_mem_map(unsigned long coded_mem_map, unsigned long pnum);
unsigned long usemap_size(void);
void *sparse_buffer_alloc(unsigned long size);
struct page *sparse_mem_map_populate(unsigned long pnum, int nid, struct vmem_altmap *altmap);

void *vmemmap_alloc_block(unsigned long size, int node);
void *vmemmap_alloc_block_buf(unsigned long size, int node);
int vmemmap_populate_basepages(unsigned long start, unsigned long end, int node);
int vmemmap_populate(unsigned long start, unsigned long end, int node, struct vmem_altmap *altmap);
void vmemmap_populate_print_last(void);
void vmemmap_verify(void *pte, int node, unsigned long start, unsigned long end);
}

#endif
