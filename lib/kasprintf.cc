/* Formatted text in an allocation of exactly the needed size. */
#include <tarel/bug.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

extern "C" {

/*
 * Formats twice: once to learn the length, once into an allocation of
 * exactly that size.  An argument that changes in between (a string another
 * processor rewrites) makes the lengths differ; the result is then still a
 * terminated string of the first length at most.
 */
char *kvasprintf(gfp_t gfp, const char *fmt, va_list ap)
{
	unsigned int first, second;
	char *p;
	va_list aq;

	va_copy(aq, ap);
	first = vsnprintf(nullptr, 0, fmt, aq);
	va_end(aq);

	/* Attributed to the allocator's caller once the slab allocator
	 * records call sites. */
	p = static_cast<char *>(kmalloc(first + 1, gfp));
	if (!p)
		return nullptr;

	second = vsnprintf(p, first + 1, fmt, ap);
	WARN(first != second, "different return values (%u and %u) from vsnprintf(\"%s\", ...)",
	     first, second, fmt);
	return p;
}

/*
 * Like kvasprintf, but a result that is a constant string is not built: a
 * format without any conversion, or a lone "%s", gives its text through
 * kstrdup_const, which copies nothing when the text lies in the image's
 * read-only data.  Free the result with kfree_const.
 */
const char *kvasprintf_const(gfp_t gfp, const char *fmt, va_list ap)
{
	if (!strchr(fmt, '%'))
		return kstrdup_const(fmt, gfp);
	if (!strcmp(fmt, "%s"))
		return kstrdup_const(va_arg(ap, const char *), gfp);
	return kvasprintf(gfp, fmt, ap);
}

char *kasprintf(gfp_t gfp, const char *fmt, ...)
{
	va_list ap;
	char *p;

	va_start(ap, fmt);
	p = kvasprintf(gfp, fmt, ap);
	va_end(ap);
	return p;
}

} // extern "C"
