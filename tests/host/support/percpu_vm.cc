/* Host stand-in for the memory behind run-time per-CPU chunks
 * (mm/percpu-vm.cc): a chunk's units are one malloc'd block laid out by
 * the group offsets, and each unit page has a fake page that is "mapped"
 * while populated.  Population fills the pages with a poison byte, as
 * fresh memory is not zero, and depopulation checks that every page was
 * mapped.  Controls in percpu_vm.h. */
#include <tarel/errno.h>
#include <tarel/mm_types.h>
#include <tarel/slab.h>

#include "../../../mm/percpu-internal.h"
#include "percpu_vm.h"

extern "C" {
void *aligned_alloc(size_t alignment, size_t size);
void *calloc(size_t nmemb, size_t size);
void free(void *ptr);
}

namespace {

struct fake_chunk {
	struct pcpu_chunk *chunk;
	char *mem;
	size_t size;
	struct page *pages; /* one per page of mem */
	bool *mapped;
};

/* Chunks of the test's layout, in creation order; unused slots NULL. */
constexpr int MAX_FAKE_CHUNKS = 32;
fake_chunk *fake_chunks[MAX_FAKE_CHUNKS];

fake_chunk *fake_of_chunk(const struct pcpu_chunk *chunk)
{
	for (fake_chunk *f : fake_chunks)
		if (f && f->chunk == chunk)
			return f;
	return nullptr;
}

} // namespace

extern "C" {

bool tarel_host_pcpu_fail_create;
long tarel_host_pcpu_populate_fail_after = -1;
unsigned int tarel_host_pcpu_bad_depopulate;

unsigned int tarel_host_pcpu_chunks_live(void)
{
	unsigned int n = 0;

	for (fake_chunk *f : fake_chunks)
		n += f != nullptr;
	return n;
}

void *pcpu_mem_zalloc(size_t size, gfp_t gfp)
{
	if (!slab_is_available())
		return NULL;
	return kzalloc(size, gfp);
}

void pcpu_mem_free(void *ptr)
{
	kfree(ptr);
}

struct pcpu_chunk *pcpu_create_chunk(gfp_t gfp)
{
	size_t span = 0;

	/* A test layout without groups has no room for chunks. */
	if (tarel_host_pcpu_fail_create || !pcpu_nr_groups)
		return NULL;
	for (int g = 0; g < pcpu_nr_groups; g++)
		if (pcpu_group_offsets[g] + pcpu_group_sizes[g] > span)
			span = pcpu_group_offsets[g] + pcpu_group_sizes[g];

	fake_chunk **slot = nullptr;
	for (fake_chunk *&f : fake_chunks)
		if (!f && !slot)
			slot = &f;
	if (!slot)
		return NULL;

	struct pcpu_chunk *chunk = pcpu_alloc_chunk(gfp);
	if (!chunk)
		return NULL;

	auto *f = (fake_chunk *)calloc(1, sizeof(fake_chunk));
	f->chunk = chunk;
	f->size = span;
	f->mem = (char *)aligned_alloc(4096, span);
	f->pages = (struct page *)calloc(span / 4096, sizeof(struct page));
	f->mapped = (bool *)calloc(span / 4096, sizeof(bool));
	*slot = f;

	chunk->base_addr = f->mem;
	return chunk;
}

void pcpu_destroy_chunk(struct pcpu_chunk *chunk)
{
	fake_chunk *f = fake_of_chunk(chunk);

	if (!chunk)
		return;
	if (f) {
		for (size_t i = 0; i < f->size / 4096; i++)
			if (f->mapped[i])
				tarel_host_pcpu_bad_depopulate++;
		for (fake_chunk *&slot : fake_chunks)
			if (slot == f)
				slot = nullptr;
		free(f->mem);
		free(f->pages);
		free(f->mapped);
		free(f);
	}
	pcpu_free_chunk(chunk);
}

int pcpu_populate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end, gfp_t gfp)
{
	fake_chunk *f = fake_of_chunk(chunk);
	unsigned int cpu;

	if (!f)
		return -ENOMEM;
	if (tarel_host_pcpu_populate_fail_after == 0)
		return -ENOMEM;
	if (tarel_host_pcpu_populate_fail_after > 0)
		tarel_host_pcpu_populate_fail_after--;

	for_each_possible_cpu(cpu) {
		for (int i = page_start; i < page_end; i++) {
			unsigned long addr = pcpu_chunk_addr(chunk, cpu, i);
			size_t idx = (addr - (unsigned long)f->mem) / 4096;

			if (f->mapped[idx])
				tarel_host_pcpu_bad_depopulate++;
			f->mapped[idx] = true;
			f->pages[idx].index = (unsigned long)chunk;
			__builtin_memset((void *)addr, TAREL_HOST_PCPU_POISON, 4096);
		}
	}
	return 0;
}

void pcpu_depopulate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end)
{
	fake_chunk *f = fake_of_chunk(chunk);
	unsigned int cpu;

	if (!f) {
		tarel_host_pcpu_bad_depopulate++;
		return;
	}
	for_each_possible_cpu(cpu) {
		for (int i = page_start; i < page_end; i++) {
			size_t idx = (pcpu_chunk_addr(chunk, cpu, i) - (unsigned long)f->mem) / 4096;

			if (!f->mapped[idx])
				tarel_host_pcpu_bad_depopulate++;
			f->mapped[idx] = false;
		}
	}
}

struct page *pcpu_addr_to_page(void *addr)
{
	unsigned long va = (unsigned long)addr;

	for (fake_chunk *f : fake_chunks) {
		if (!f)
			continue;
		unsigned long start = (unsigned long)f->mem;

		if (va >= start && va < start + f->size) {
			size_t idx = (va - start) / 4096;

			return f->mapped[idx] ? &f->pages[idx] : nullptr;
		}
	}
	return nullptr;
}

bool tarel_host_pcpu_mapped(const void *addr)
{
	return pcpu_addr_to_page((void *)addr) != nullptr;
}

} /* extern "C" */
