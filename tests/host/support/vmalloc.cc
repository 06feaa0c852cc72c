/* Host stand-in for virtually contiguous memory (mm/vmalloc.cc), for units
 * that fall back to it or free through it (kvmalloc_node, kvfree): blocks
 * come from the C library and are remembered, so is_vmalloc_addr answers
 * for them exactly as the kernel's answers for its window.  The real
 * allocator needs kernel page tables and is tested in the image. */
#include <tarel/gfp.h>
#include <tarel/nodemask.h>
#include <tarel/vmalloc.h>

extern "C" {
void *aligned_alloc(size_t alignment, size_t size);
void free(void *ptr);
void *k_memset(void *s, int c, size_t n);
}

namespace {

struct host_vblock {
	char *mem;
	unsigned long size;
};

constexpr int MAX_HOST_VBLOCKS = 64;
host_vblock host_vblocks[MAX_HOST_VBLOCKS];

int find_block(const void *x)
{
	for (int i = 0; i < MAX_HOST_VBLOCKS; i++) {
		const char *p = (const char *)x;

		if (host_vblocks[i].mem && p >= host_vblocks[i].mem &&
		    p < host_vblocks[i].mem + host_vblocks[i].size)
			return i;
	}
	return -1;
}

} // namespace

extern "C" {

/* Blocks handed out and not yet freed. */
unsigned int tarel_host_vmalloc_live(void)
{
	unsigned int n = 0;

	for (const host_vblock &b : host_vblocks)
		n += b.mem != nullptr;
	return n;
}

void *__vmalloc_node_flags_caller(unsigned long size, int node, gfp_t flags, void *caller)
{
	unsigned long rounded = (size + PAGE_SIZE - 1) & PAGE_MASK;

	if (!size || !rounded)
		return nullptr;
	for (host_vblock &b : host_vblocks) {
		if (b.mem)
			continue;
		b.mem = (char *)aligned_alloc(PAGE_SIZE, rounded);
		if (!b.mem)
			return nullptr;
		b.size = rounded;
		/* Fresh memory is not zero unless asked for. */
		k_memset(b.mem, (flags & __GFP_ZERO) ? 0 : 0x6b, rounded);
		return b.mem;
	}
	return nullptr;
}

void *vmalloc(unsigned long size)
{
	return __vmalloc_node_flags_caller(size, NUMA_NO_NODE, GFP_KERNEL, nullptr);
}

void *vmalloc_node(unsigned long size, int node)
{
	return __vmalloc_node_flags_caller(size, node, GFP_KERNEL, nullptr);
}

void *vzalloc(unsigned long size)
{
	return __vmalloc_node_flags_caller(size, NUMA_NO_NODE, GFP_KERNEL | __GFP_ZERO, nullptr);
}

void *vzalloc_node(unsigned long size, int node)
{
	return __vmalloc_node_flags_caller(size, node, GFP_KERNEL | __GFP_ZERO, nullptr);
}

bool is_vmalloc_addr(const void *x)
{
	return find_block(x) >= 0;
}

/* The blocks have no page records of the kernel's page map. */
struct page *vmalloc_to_page(const void *addr)
{
	return nullptr;
}

void vfree(const void *addr)
{
	int i;

	if (!addr)
		return;
	i = find_block(addr);
	if (i < 0 || host_vblocks[i].mem != addr)
		__builtin_trap();
	free(host_vblocks[i].mem);
	host_vblocks[i].mem = nullptr;
}

} /* extern "C" */

/* One page-table world on the host: nothing to copy. */
extern "C" void vmalloc_sync_mappings(void)
{
}
