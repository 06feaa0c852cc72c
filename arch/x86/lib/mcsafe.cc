/* The byte-wise end of the machine-check-safe copy. */
#include <asm/string.h>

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
