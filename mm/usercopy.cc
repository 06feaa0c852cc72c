/* Checks of the kernel side of user copies.
 *
 * Every copy between user space and a kernel buffer whose size the
 * compiler does not know checks that the buffer is a sane object: not a
 * wrapped or null range, wholly inside the current task's stack if it
 * touches it, inside one slab object and within that cache's user-copy
 * window, and not kernel text.  A copy that fails is a kernel bug or an
 * attack: it is reported and the task stops before the copy is done.
 *
 * The stack check knows the stack's bounds only; checking the frames of
 * the calling function comes with the unwinder's frame walk. */
#define pr_fmt(fmt) "usercopy: " fmt

#include <asm/page.h>
#include <asm/sections.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/jump_label.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/mm.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/slub_def.h>

#include "slab.h"

/* Results of the stack check. */
enum {
	BAD_STACK = -1,
	NOT_STACK = 0,
	GOOD_FRAME,
	GOOD_STACK,
};

extern "C" {

/* On when "hardened_usercopy=" turned the checks off (set at the late
 * initcall level, so early copies are always checked). */
DEFINE_STATIC_KEY_FALSE(bypass_usercopy_checks);
static bool enable_checks __initdata = true;

/* Whether [obj, obj + len) is on the current task's stack. */
static int check_stack_object(const void *obj, unsigned long len)
{
	const char *stack = (const char *)current->stack;
	const char *stackend = stack + THREAD_SIZE;
	const char *o = (const char *)obj;

	if (o + len <= stack || stackend <= o)
		return NOT_STACK;
	/* Partly on the stack. */
	if (o < stack || stackend < o + len)
		return BAD_STACK;
	return GOOD_STACK;
}

void usercopy_warn(const char *name, const char *detail, bool to_user, unsigned long offset,
		   unsigned long len)
{
	WARN_ONCE(1,
		  "Bad or missing usercopy whitelist? Kernel memory %s attempt detected %s %s%s%s%s (offset %lu, size %lu)!\n",
		  to_user ? "exposure" : "overwrite", to_user ? "from" : "to",
		  name ? name : "unknown?!", detail ? " '" : "", detail ? detail : "",
		  detail ? "'" : "", offset, len);
}

void usercopy_abort(const char *name, const char *detail, bool to_user, unsigned long offset,
		    unsigned long len)
{
	pr_emerg("Kernel memory %s attempt detected %s %s%s%s%s (offset %lu, size %lu)!\n",
		 to_user ? "exposure" : "overwrite", to_user ? "from" : "to",
		 name ? name : "unknown?!", detail ? " '" : "", detail ? detail : "",
		 detail ? "'" : "", offset, len);
	BUG();
	__builtin_unreachable();
}

/* Whether [ptr, ptr + n) overlaps [low, high). */
static bool overlaps(unsigned long ptr, unsigned long n, unsigned long low, unsigned long high)
{
	return ptr < high && low < ptr + n;
}

static void check_kernel_text_object(unsigned long ptr, unsigned long n, bool to_user)
{
	unsigned long textlow = (unsigned long)_stext;
	unsigned long texthigh = (unsigned long)_etext;
	unsigned long textlow_linear, texthigh_linear;

	if (overlaps(ptr, n, textlow, texthigh))
		usercopy_abort("kernel text", NULL, to_user, ptr - textlow, n);

	/* The direct map has a second view of the image's text. */
	if (textlow < __START_KERNEL_map)
		return;
	textlow_linear = (unsigned long)__va(__pa_symbol(textlow));
	if (textlow_linear == textlow)
		return;
	texthigh_linear = (unsigned long)__va(__pa_symbol(texthigh));
	if (overlaps(ptr, n, textlow_linear, texthigh_linear))
		usercopy_abort("linear kernel text", NULL, to_user, ptr - textlow_linear, n);
}

void __check_heap_object(const void *ptr, unsigned long n, struct page *page, bool to_user)
{
	struct kmem_cache *s = page->slab_cache;
	unsigned long offset, object_size;
	const char *base = (const char *)page_address(page);

	if ((const char *)ptr < base)
		usercopy_abort("SLUB object not in SLUB page?!", NULL, to_user, 0, n);

	offset = (unsigned long)((const char *)ptr - base) % s->size;

	if ((s->flags & SLAB_DEBUG_FLAGS) && (s->flags & SLABF_RED_ZONE)) {
		if (offset < s->red_left_pad)
			usercopy_abort("SLUB object in left red zone", s->name, to_user, offset, n);
		offset -= s->red_left_pad;
	}

	/* Inside the window: fine. */
	if (offset >= s->useroffset && offset - s->useroffset <= s->usersize &&
	    n <= s->useroffset - offset + s->usersize)
		return;

	if (s->flags & (SLABF_RED_ZONE | SLABF_POISON))
		object_size = s->object_size;
	else if (s->flags & (SLABF_DESTROY_BY_RCU | SLABF_STORE_USER))
		object_size = s->inuse;
	else
		object_size = s->size;
	if (usercopy_fallback && offset <= object_size && n <= object_size - offset) {
		usercopy_warn("SLUB object", s->name, to_user, offset, n);
		return;
	}

	usercopy_abort("SLUB object", s->name, to_user, offset, n);
}

/* The page behind a kernel address, when it has one in the memory map. */
static struct page *usercopy_page(const void *ptr)
{
	unsigned long x = (unsigned long)ptr, pa;

	if (x >= __START_KERNEL_map) {
		if (x >= __START_KERNEL_map + KERNEL_IMAGE_SIZE)
			return NULL;
		pa = __pa_symbol(x);
	} else {
		if (x < PAGE_OFFSET)
			return NULL;
		pa = x - PAGE_OFFSET;
	}
	if ((pa >> PAGE_SHIFT) > highest_memmap_pfn)
		return NULL;
	return pfn_to_page(pa >> PAGE_SHIFT);
}

void __check_object_size(const void *ptr, unsigned long n, bool to_user)
{
	unsigned long p = (unsigned long)ptr;
	struct page *page;

	if (static_branch_unlikely(&bypass_usercopy_checks))
		return;
	if (!n)
		return;

	if (p + n - 1 < p)
		usercopy_abort("wrapped address", NULL, to_user, 0, p + n);
	if (ZERO_OR_NULL_PTR(ptr))
		usercopy_abort("null address", NULL, to_user, p, n);

	switch (check_stack_object(ptr, n)) {
	case NOT_STACK:
		break;
	case GOOD_FRAME:
	case GOOD_STACK:
		/* Nothing else can be wrong with a stack object. */
		return;
	default:
		usercopy_abort("process stack", NULL, to_user, 0, n);
	}

	page = usercopy_page(ptr);
	if (page) {
		page = compound_head(page);
		if (PageSlab(page))
			__check_heap_object(ptr, n, page, to_user);
	}

	check_kernel_text_object(p, n, to_user);
}

static int __init parse_hardened_usercopy(char *str)
{
	bool v;

	if (kstrtobool(str, &v))
		pr_warn("Invalid option string for hardened_usercopy: '%s'\n", str);
	else
		enable_checks = v;
	return 1;
}
__setup("hardened_usercopy=", parse_hardened_usercopy);

static int __init set_hardened_usercopy(void)
{
	if (enable_checks == false)
		static_branch_enable(&bypass_usercopy_checks);
	return 1;
}
late_initcall(set_hardened_usercopy);

} /* extern "C" */
