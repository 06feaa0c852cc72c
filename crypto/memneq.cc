/* Comparing secrets in time that depends only on their length: every byte
 * is read and the differences are OR-ed together with no early exit.  The
 * accumulator passes through an empty assembler statement after each step,
 * so the compiler cannot see its value and turn the loop into a compare
 * that stops at the first difference. */
#include <crypto/algapi.h>
#include <tarel/export.h>
#include <tarel/unaligned.h>

#define OPTIMIZER_HIDE_VAR(var) __asm__("" : "=r"(var) : "0"(var))

static unsigned long crypto_memneq_generic(const u8 *a, const u8 *b, size_t size)
{
	unsigned long neq = 0;

	while (size >= sizeof(unsigned long)) {
		neq |= get_unaligned_le64(a) ^ get_unaligned_le64(b);
		OPTIMIZER_HIDE_VAR(neq);
		a += sizeof(unsigned long);
		b += sizeof(unsigned long);
		size -= sizeof(unsigned long);
	}
	while (size > 0) {
		neq |= *a ^ *b;
		OPTIMIZER_HIDE_VAR(neq);
		a++;
		b++;
		size--;
	}
	return neq;
}

/* The common size of authentication tags. */
static unsigned long crypto_memneq_16(const u8 *a, const u8 *b)
{
	unsigned long neq = 0;

	neq |= get_unaligned_le64(a) ^ get_unaligned_le64(b);
	OPTIMIZER_HIDE_VAR(neq);
	neq |= get_unaligned_le64(a + 8) ^ get_unaligned_le64(b + 8);
	OPTIMIZER_HIDE_VAR(neq);
	return neq;
}

extern "C" unsigned long __crypto_memneq(const void *a, const void *b, size_t size)
{
	if (size == 16)
		return crypto_memneq_16((const u8 *)a, (const u8 *)b);
	return crypto_memneq_generic((const u8 *)a, (const u8 *)b, size);
}
EXPORT_SYMBOL(__crypto_memneq);
