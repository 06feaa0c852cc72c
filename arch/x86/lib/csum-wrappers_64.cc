/* The Internet checksum folded into copies from and to user memory.
 *
 * Both align the user side first (bits 1 and 2 of its address; an odd
 * address stays odd) with single 16-bit accesses, so that the bulk copy
 * reads or writes aligned words, then run csum_partial_copy_generic
 * inside the user-access window with the user side's error pointer.  They
 * may sleep while a user page is brought in. */
#include <asm/checksum.h>
#include <asm/smap.h>
#include <tarel/export.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

extern "C" {

/* On a fault *errp is -EFAULT and the rest of dst from the unit that
 * faulted is zeroed: the kernel buffer never keeps stale bytes. */
__wsum csum_partial_copy_from_user(const void __user *src, void *dst, int len, __wsum isum,
				   int *errp)
{
	const char __user *s = (const char __user *)src;
	char *d = (char *)dst;

	*errp = 0;
	if (unlikely(!access_ok(s, len)))
		goto out_err;

	while (((unsigned long)s & 6) && len >= 2) {
		u16 val16;

		if (__get_user(val16, (const u16 __user *)s))
			goto out_err;
		memcpy(d, &val16, 2);
		isum = add32_with_carry(isum, val16);
		s += 2;
		d += 2;
		len -= 2;
	}

	stac();
	isum = csum_partial_copy_generic((const void *)s, d, len, isum, errp, NULL);
	clac();
	if (likely(!*errp))
		return isum;

out_err:
	*errp = -EFAULT;
	if (len > 0)
		memset(d, 0, len);
	return isum;
}
EXPORT_SYMBOL(csum_partial_copy_from_user);

/* A range outside user space writes nothing: 0 with -EFAULT. */
__wsum csum_partial_copy_to_user(const void *src, void __user *dst, int len, __wsum isum,
				 int *errp)
{
	const char *s = (const char *)src;
	char __user *d = (char __user *)dst;
	__wsum ret;

	if (unlikely(!access_ok(d, len))) {
		*errp = -EFAULT;
		return 0;
	}

	while (((unsigned long)d & 6) && len >= 2) {
		u16 val16;

		memcpy(&val16, s, 2);
		isum = add32_with_carry(isum, val16);
		*errp = __put_user(val16, (u16 __user *)d);
		if (*errp)
			return isum;
		s += 2;
		d += 2;
		len -= 2;
	}

	*errp = 0;
	stac();
	ret = csum_partial_copy_generic(s, (void *)d, len, isum, NULL, errp);
	clac();
	return ret;
}
EXPORT_SYMBOL(csum_partial_copy_to_user);

} /* extern "C" */
