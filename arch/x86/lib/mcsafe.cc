/* The machine-check-safe copy's choice and its byte-wise end. */
#include <asm/string.h>
#include <tarel/export.h>
#include <tarel/jump_label.h>

/* On where the machine-check handler can recover from a poisoned load.
 * Temporary: machine-check recovery does not exist yet, so nothing turns
 * it on outside tests and memcpy_mcsafe stays a plain copy. */
DEFINE_STATIC_KEY_FALSE(mcsafe_key);
EXPORT_SYMBOL_GPL(mcsafe_key);

extern "C" unsigned long memcpy_mcsafe(void *dst, const void *src, size_t cnt)
{
	if (static_branch_unlikely(&mcsafe_key))
		return __memcpy_mcsafe(dst, src, (unsigned int)cnt);
	memcpy(dst, src, cnt);
	return 0;
}
EXPORT_SYMBOL_GPL(memcpy_mcsafe);

/* Reached from __memcpy_mcsafe when a quadword store faulted: part of that
 * quadword may still be writable (the destination turns write-protected
 * inside it), so retry one byte at a time until a byte fails.  Returns the
 * bytes still not copied. */
extern "C" unsigned long mcsafe_handle_tail(char *to, const char *from, unsigned int len)
{
	for (; len; --len, to++, from++) {
		if (__memcpy_mcsafe(to, from, 1))
			break;
	}
	return len;
}
