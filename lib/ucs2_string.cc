/* UCS-2 strings: lengths, comparison and conversion to UTF-8, one code
 * unit at a time (1 byte up to 0x7F, 2 up to 0x7FF, 3 above). */
#include <tarel/export.h>
#include <tarel/ucs2_string.h>

static unsigned int utf8_len(ucs2_char_t c)
{
	return c <= 0x7f ? 1 : c <= 0x7ff ? 2 : 3;
}

extern "C" {

unsigned long ucs2_strnlen(const ucs2_char_t *s, size_t maxlength)
{
	unsigned long length = 0;

	while (length < maxlength && s[length])
		length++;
	return length;
}
EXPORT_SYMBOL(ucs2_strnlen);

unsigned long ucs2_strlen(const ucs2_char_t *s)
{
	return ucs2_strnlen(s, ~0UL);
}
EXPORT_SYMBOL(ucs2_strlen);

unsigned long ucs2_strsize(const ucs2_char_t *data, unsigned long maxlength)
{
	return ucs2_strnlen(data, maxlength / sizeof(ucs2_char_t)) * sizeof(ucs2_char_t);
}
EXPORT_SYMBOL(ucs2_strsize);

int ucs2_strncmp(const ucs2_char_t *a, const ucs2_char_t *b, size_t len)
{
	for (; len; len--, a++, b++) {
		if (*a < *b)
			return -1;
		if (*a > *b)
			return 1;
		if (*a == 0) /* and *b == 0 */
			return 0;
	}
	return 0;
}
EXPORT_SYMBOL(ucs2_strncmp);

unsigned long ucs2_utf8size(const ucs2_char_t *src)
{
	unsigned long j = 0;

	for (unsigned long i = 0; src[i]; i++)
		j += utf8_len(src[i]);
	return j;
}
EXPORT_SYMBOL(ucs2_utf8size);

/* A unit whose encoding no longer fits ends the conversion; the NUL is
 * written only when room is left after the output. */
unsigned long ucs2_as_utf8(u8 *dest, const ucs2_char_t *src, unsigned long maxlength)
{
	unsigned long limit = ucs2_strnlen(src, maxlength);
	unsigned long j = 0;

	for (unsigned long i = 0; maxlength && i < limit; i++) {
		ucs2_char_t c = src[i];
		unsigned int n = utf8_len(c);

		if (j + n > maxlength)
			break;
		if (n == 1) {
			dest[j] = (u8)c;
		} else if (n == 2) {
			dest[j] = (u8)(0xc0 | (c >> 6));
			dest[j + 1] = (u8)(0x80 | (c & 0x3f));
		} else {
			dest[j] = (u8)(0xe0 | (c >> 12));
			dest[j + 1] = (u8)(0x80 | ((c >> 6) & 0x3f));
			dest[j + 2] = (u8)(0x80 | (c & 0x3f));
		}
		j += n;
	}
	if (j < maxlength)
		dest[j] = '\0';
	return j;
}
EXPORT_SYMBOL(ucs2_as_utf8);

} /* extern "C" */
