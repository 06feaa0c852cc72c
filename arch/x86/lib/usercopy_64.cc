/* The x86-64 user-copy helpers around the assembly routines: the byte-wise
 * tail of their fix-ups, clearing user memory, the copy usable from
 * interrupt and NMI context, and the copies that must reach persistent
 * memory.
 *
 * Everything here may sleep while a user page is brought in, except
 * copy_from_user_nmi, which runs with page faults disabled: a page that
 * is not present ends its copy. */
#include <asm/processor.h>
#include <asm/smap.h>
#include <asm/tlbflush.h>
#include <asm/uaccess.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>
#include <tarel/personality.h>
#include <tarel/sched.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

extern "C" {

/* Where getuser.S and putuser.S find the address limit in a task. */
extern const unsigned long task_addr_limit_offset;
const unsigned long task_addr_limit_offset = __builtin_offsetof(struct task_struct, thread.addr_limit);

/*
 * Entered by a jump from the copy routines' fix-ups, with the window open
 * and the source and destination at the unit that faulted: retries one
 * byte at a time, stopping at the first byte that cannot be read or
 * written.  The bytes still not copied.
 */
__visible unsigned long copy_user_handle_tail(char *to, char *from, unsigned int len)
{
	for (; len; --len, to++, from++) {
		char c;

		if (__get_user(c, (const char __user *)from))
			break;
		if (__put_user(c, (char __user *)to))
			break;
	}
	clac();
	return len;
}

/* Zero quadwords, then zero bytes; a fault leaves the rest uncleared. */
unsigned long __clear_user(void __user *addr, unsigned long size)
{
	unsigned long words = size / 8, bytes = size % 8;
	void *dst = (void *)addr;

	stac();
	__asm__ __volatile__("	testq	%[words], %[words]\n"
			     "	jz	2f\n"
			     "0:	movq	$0, (%[dst])\n"
			     "	addq	$8, %[dst]\n"
			     "	decq	%[words]\n"
			     "	jnz	0b\n"
			     "2:	testq	%[bytes], %[bytes]\n"
			     "	jz	4f\n"
			     "1:	movb	$0, (%[dst])\n"
			     "	incq	%[dst]\n"
			     "	decq	%[bytes]\n"
			     "	jnz	1b\n"
			     "	jmp	4f\n"
			     /* A word faulted: the words left and the
			      * bytes after them. */
			     "3:	leaq	(%[bytes], %[words], 8), %[bytes]\n"
			     "4:\n" _ASM_EXTABLE(0b, 3b) _ASM_EXTABLE(1b, 4b)
			     : [words] "+&r"(words), [bytes] "+&r"(bytes), [dst] "+&r"(dst)
			     :
			     : "memory");
	clac();
	return bytes;
}
EXPORT_SYMBOL(__clear_user);

unsigned long clear_user(void __user *to, unsigned long n)
{
	if (access_ok(to, n))
		return __clear_user(to, n);
	return n;
}
EXPORT_SYMBOL(clear_user);

/*
 * Whether the address space loaded on this processor is the current
 * task's: an interrupt that came while a switch was under way, or while a
 * kernel thread borrows another's tables, must not read user memory
 * through them.
 */
static bool nmi_uaccess_okay(void)
{
	return this_cpu_read(cpu_tlbstate.loaded_mm) == current->mm;
}

unsigned long copy_from_user_nmi(void *to, const void __user *from, unsigned long n)
{
	unsigned long ret;

	/* The user-space size, not the address limit: a task running with
	 * kernel addresses allowed is no reason to read them here. */
	if (__chk_range_not_ok((unsigned long)from, n, TASK_SIZE))
		return n;
	if (!nmi_uaccess_okay())
		return n;

	/* Interrupt context cannot handle a fault; outside it, the copy
	 * behaves the same. */
	migrate_disable();
	pagefault_disable();
	ret = __copy_from_user_inatomic(to, from, n);
	pagefault_enable();
	migrate_enable();
	return ret;
}
EXPORT_SYMBOL_GPL(copy_from_user_nmi);

/* ---- Persistent memory ---- */

static __always_inline void movnti64(void *dst, u64 v)
{
	__asm__ __volatile__("movnti %1, %0" : "=m"(*(u64 *)dst) : "r"(v));
}

static __always_inline void movnti32(void *dst, u32 v)
{
	__asm__ __volatile__("movnti %1, %0" : "=m"(*(u32 *)dst) : "r"(v));
}

void arch_wb_cache_pmem(void *addr, size_t size)
{
	clean_cache_range(addr, size);
}
EXPORT_SYMBOL_GPL(arch_wb_cache_pmem);

long __copy_user_flushcache(void *dst, const void __user *src, unsigned int size)
{
	unsigned long dest = (unsigned long)dst, flushed = 0;
	long rc = __copy_user_nocache(dst, src, size, 0);

	/* The non-temporal stores covered whole aligned words (and one
	 * aligned 4-byte store); what went through the cache is written
	 * back: the alignment head and a tail that is not a whole word. */
	if (size < 8) {
		if (!IS_ALIGNED(dest, 4) || size != 4)
			clean_cache_range(dst, size);
		return rc;
	}
	if (!IS_ALIGNED(dest, 8)) {
		clean_cache_range(dst, 1);
		flushed = ALIGN(dest, (unsigned long)boot_cpu_data.x86_clflush_size) - dest;
	}
	if (size > flushed && !IS_ALIGNED(size - flushed, 8))
		clean_cache_range((char *)dst + size - 1, 1);
	return rc;
}

void memcpy_flushcache(void *_dst, const void *_src, size_t size)
{
	unsigned long dest = (unsigned long)_dst;
	unsigned long source = (unsigned long)_src;

	/* An ordinary copy up to the next 8-byte boundary, written back. */
	if (!IS_ALIGNED(dest, 8)) {
		size_t len = min_t(size_t, size, ALIGN(dest, 8) - dest);

		memcpy((void *)dest, (void *)source, len);
		clean_cache_range((void *)dest, len);
		dest += len;
		source += len;
		size -= len;
		if (!size)
			return;
	}

	for (; size >= 32; size -= 32, dest += 32, source += 32) {
		u64 w0, w1, w2, w3;

		memcpy(&w0, (void *)source, 8);
		memcpy(&w1, (void *)(source + 8), 8);
		memcpy(&w2, (void *)(source + 16), 8);
		memcpy(&w3, (void *)(source + 24), 8);
		movnti64((void *)dest, w0);
		movnti64((void *)(dest + 8), w1);
		movnti64((void *)(dest + 16), w2);
		movnti64((void *)(dest + 24), w3);
	}
	for (; size >= 8; size -= 8, dest += 8, source += 8) {
		u64 w;

		memcpy(&w, (void *)source, 8);
		movnti64((void *)dest, w);
	}
	if (size >= 4) {
		u32 w;

		memcpy(&w, (void *)source, 4);
		movnti32((void *)dest, w);
		dest += 4;
		source += 4;
		size -= 4;
	}
	if (size) {
		memcpy((void *)dest, (void *)source, size);
		clean_cache_range((void *)dest, size);
	}
}
EXPORT_SYMBOL_GPL(memcpy_flushcache);

void memcpy_page_flushcache(char *to, struct page *page, size_t offset, size_t len)
{
	migrate_disable();
	pagefault_disable();
	memcpy_flushcache(to, (char *)page_address(page) + offset, len);
	pagefault_enable();
	migrate_enable();
}
EXPORT_SYMBOL_GPL(memcpy_page_flushcache);

} /* extern "C" */
