/* Allocation helpers shared by the allocators: string and buffer copies
 * into kmalloc blocks, and large buffers that may fall back to virtually
 * contiguous memory. */
#include <asm/sections.h>
#include <tarel/err.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>
#include <tarel/mman.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>
#include <tarel/vmalloc.h>

extern "C" {

/* Strings in the image's read-only data live as long as the kernel. */
static inline bool is_kernel_rodata(unsigned long addr)
{
	return addr >= (unsigned long)__start_rodata && addr < (unsigned long)__end_rodata;
}

void kfree_const(const void *x)
{
	if (!is_kernel_rodata((unsigned long)x))
		kfree(x);
}
EXPORT_SYMBOL(kfree_const);

char *kstrdup(const char *s, gfp_t gfp)
{
	size_t len;
	char *buf;

	if (!s)
		return NULL;
	len = strlen(s) + 1;
	buf = (char *)__kmalloc_track_caller(len, gfp, _RET_IP_);
	if (buf)
		memcpy(buf, s, len);
	return buf;
}
EXPORT_SYMBOL(kstrdup);

const char *kstrdup_const(const char *s, gfp_t gfp)
{
	if (is_kernel_rodata((unsigned long)s))
		return s;
	return kstrdup(s, gfp);
}
EXPORT_SYMBOL(kstrdup_const);

char *kstrndup(const char *s, size_t max, gfp_t gfp)
{
	size_t len;
	char *buf;

	if (!s)
		return NULL;
	len = strnlen(s, max);
	buf = (char *)__kmalloc_track_caller(len + 1, gfp, _RET_IP_);
	if (buf) {
		memcpy(buf, s, len);
		buf[len] = '\0';
	}
	return buf;
}
EXPORT_SYMBOL(kstrndup);

void *kmemdup(const void *src, size_t len, gfp_t gfp)
{
	void *p = __kmalloc_track_caller(len, gfp, _RET_IP_);

	if (p)
		memcpy(p, src, len);
	return p;
}
EXPORT_SYMBOL(kmemdup);

char *kmemdup_nul(const char *s, size_t len, gfp_t gfp)
{
	char *buf;

	if (!s)
		return NULL;
	buf = (char *)__kmalloc_track_caller(len + 1, gfp, _RET_IP_);
	if (buf) {
		memcpy(buf, s, len);
		buf[len] = '\0';
	}
	return buf;
}
EXPORT_SYMBOL(kmemdup_nul);

/* ---- Copies of user memory ----
 *
 * Each returns an error pointer: -ENOMEM, or -EFAULT with the block
 * already freed.  They may sleep. */

void *memdup_user(const void __user *src, size_t len)
{
	void *p = __kmalloc_track_caller(len, GFP_USER, _RET_IP_);

	if (!p)
		return ERR_PTR(-ENOMEM);
	if (copy_from_user(p, src, len)) {
		kfree(p);
		return ERR_PTR(-EFAULT);
	}
	return p;
}
EXPORT_SYMBOL(memdup_user);

/* As memdup_user, in a virtually contiguous block when a large one is
 * short (freed with kvfree). */
void *vmemdup_user(const void __user *src, size_t len)
{
	void *p = kvmalloc_node(len, GFP_USER, NUMA_NO_NODE);

	if (!p)
		return ERR_PTR(-ENOMEM);
	if (copy_from_user(p, src, len)) {
		kvfree(p);
		return ERR_PTR(-EFAULT);
	}
	return p;
}
EXPORT_SYMBOL(vmemdup_user);

/* len bytes and a terminating zero. */
char *memdup_user_nul(const void __user *src, size_t len)
{
	char *p = (char *)__kmalloc_track_caller(len + 1, GFP_KERNEL, _RET_IP_);

	if (!p)
		return (char *)ERR_PTR(-ENOMEM);
	if (copy_from_user(p, src, len)) {
		kfree(p);
		return (char *)ERR_PTR(-EFAULT);
	}
	p[len] = '\0';
	return p;
}
EXPORT_SYMBOL(memdup_user_nul);

/* A user string of at most n bytes with its terminator: -EINVAL when it
 * is longer.  The terminator is set here too, so a string the program
 * changes between the measure and the copy still ends inside the block. */
char *strndup_user(const char __user *s, long n)
{
	long length = strnlen_user(s, n);
	char *p;

	if (!length)
		return (char *)ERR_PTR(-EFAULT);
	if (length > n)
		return (char *)ERR_PTR(-EINVAL);
	p = (char *)memdup_user(s, length);
	if (IS_ERR(p))
		return p;
	p[length - 1] = '\0';
	return p;
}
EXPORT_SYMBOL(strndup_user);

void *kvmalloc_node(size_t size, gfp_t flags, int node)
{
	gfp_t kmalloc_flags = flags;
	void *ret;

	/* The virtually contiguous allocator builds page tables with
	 * GFP_KERNEL: callers that cannot allow that get kmalloc alone. */
	if ((flags & GFP_KERNEL) != GFP_KERNEL)
		return kmalloc_node(size, flags, node);

	/* Above a page, the physically contiguous attempt may fail quietly
	 * and quickly: there is a fall-back. */
	if (size > PAGE_SIZE) {
		kmalloc_flags |= __GFP_NOWARN;
		if (!(kmalloc_flags & __GFP_RETRY_MAYFAIL))
			kmalloc_flags |= __GFP_NORETRY;
	}

	ret = kmalloc_node(size, kmalloc_flags, node);
	if (ret || size <= PAGE_SIZE)
		return ret;

	return __vmalloc_node_flags_caller(size, node, flags, __builtin_return_address(0));
}
EXPORT_SYMBOL(kvmalloc_node);

void kvfree(const void *addr)
{
	if (is_vmalloc_addr(addr))
		vfree(addr);
	else
		kfree(addr);
}
EXPORT_SYMBOL(kvfree);

void kvfree_sensitive(const void *addr, size_t len)
{
	if (likely(!ZERO_OR_NULL_PTR(addr))) {
		memzero_explicit((void *)addr, len);
		kvfree(addr);
	}
}
EXPORT_SYMBOL(kvfree_sensitive);

/* --- Page queries --- */

/* Swap-cache pages are swap-backed with the swap-cache mark. */
static bool page_in_swap_cache(struct page *page)
{
	return PageSwapBacked(page) && PageSwapCache(page);
}

void *page_rmapping(struct page *page)
{
	page = compound_head(page);
	return (void *)((unsigned long)page->mapping & ~PAGE_MAPPING_FLAGS);
}

struct anon_vma *page_anon_vma(struct page *page)
{
	unsigned long mapping;

	page = compound_head(page);
	mapping = (unsigned long)page->mapping;
	if ((mapping & PAGE_MAPPING_FLAGS) != PAGE_MAPPING_ANON)
		return NULL;
	return (struct anon_vma *)(mapping - PAGE_MAPPING_ANON);
}

struct address_space *page_mapping(struct page *page)
{
	unsigned long mapping;

	page = compound_head(page);
	/* slab_cache overlays mapping on slab pages. */
	if (unlikely(PageSlab(page)))
		return NULL;
	/* Swap-cache pages answer with their swap device's address space
	 * once swap exists; none can be in the swap cache before. */
	if (unlikely(page_in_swap_cache(page)))
		return NULL;

	mapping = (unsigned long)page->mapping;
	if (mapping & PAGE_MAPPING_ANON)
		return NULL;
	return (struct address_space *)(mapping & ~PAGE_MAPPING_FLAGS);
}
EXPORT_SYMBOL(page_mapping);

struct address_space *page_mapping_file(struct page *page)
{
	if (unlikely(page_in_swap_cache(compound_head(page))))
		return NULL;
	return page_mapping(page);
}

bool page_mapped(struct page *page)
{
	unsigned int i, nr;

	if (likely(!PageCompound(page)))
		return atomic_read(&page->_mapcount) >= 0;
	page = compound_head(page);
	if (atomic_read(compound_mapcount_ptr(page)) >= 0)
		return true;
	if (PageHuge(page))
		return false;
	nr = 1U << compound_order(page);
	for (i = 0; i < nr; i++) {
		if (atomic_read(&page[i]._mapcount) >= 0)
			return true;
	}
	return false;
}
EXPORT_SYMBOL(page_mapped);

int __page_mapcount(struct page *page)
{
	int ret = atomic_read(&page->_mapcount) + 1;
	struct page *head = compound_head(page);

	if (!PageAnon(head) && !PageHuge(head))
		return ret;
	ret += atomic_read(compound_mapcount_ptr(head)) + 1;
	/* Mapped whole and in pieces: the whole mapping is counted in each
	 * page's own count as well. */
	if (test_bit(PG_double_map, &head->flags))
		ret--;
	return ret;
}
EXPORT_SYMBOL_GPL(__page_mapcount);

/* Temporary: commit accounting and the overcommit policy come with the
 * address spaces; until then every request fits. */
int __vm_enough_memory(struct mm_struct *mm, long pages, int cap_sys_admin)
{
	return 0;
}

} /* extern "C" */
